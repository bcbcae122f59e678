#pragma once
// Memory for search nodes. A search makes and frees one node per
// successor; most die after their expansion while the stores grow, so
// general-purpose allocation spends its time on bins and fresh pages.
// The pool keeps a free list per size class (multiples of 16 bytes up to
// 4 KiB) and cuts fresh blocks from huge-page regions; larger blocks come
// from the heap. When the last live block is freed (a search's nodes are
// all released at its end) the regions go back to the system, the first
// one excepted, which is reused from its start.
//
// Builds with AddressSanitizer keep nodes on the heap (node_memory), so
// use-after-free and leaks of nodes are still found there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivak {

class BlockPool {
 public:
  static constexpr size_t granule = 16;
  static constexpr size_t largest = 4096;  // bytes of the largest pooled block, header included

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();

  // At least n bytes aligned as operator new aligns; never null (throws
  // std::bad_alloc when the system refuses).
  void* allocate(size_t n);
  // A block of this pool's allocate.
  void release(void* p);

  uint64_t live() const { return live_; }
  // Bytes of huge-page regions held.
  size_t mapped() const { return regions_.size() * region_size; }

 private:
  static constexpr size_t header = 16;  // keeps the payload 16-aligned
  static constexpr size_t classes = largest / granule + 1;
  static constexpr size_t region_size = size_t(2) << 20;
  struct Free {
    Free* next;
  };

  void* carve(size_t cls);
  void reset();

  Free* free_[classes] = {};
  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  std::vector<void*> regions_;
  uint64_t live_ = 0;
};

// The nodes' allocation: the process's pool, or the heap in sanitizer
// builds.
void* allocate_node_memory(size_t n);
void release_node_memory(void* p);

// The same memory for the containers of an expansion.
template <typename T>
struct NodePoolAllocator {
  using value_type = T;
  NodePoolAllocator() = default;
  template <typename U>
  NodePoolAllocator(const NodePoolAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_node_memory(n * sizeof(T))); }
  void deallocate(T* p, size_t) { release_node_memory(p); }
  template <typename U>
  bool operator==(const NodePoolAllocator<U>&) const { return true; }
  template <typename U>
  bool operator!=(const NodePoolAllocator<U>&) const { return false; }
};

}  // namespace tivak
