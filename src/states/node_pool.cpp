/*
 * Hands out blocks whose 16-byte header records a size class, so release finds the right free
 * list, or the heap, from the pointer alone. Allocation reuses a freed block of the class before
 * it cuts a new one, and releasing the last live block rewinds the pool. The functions at the end
 * send node memory to one shared pool or to plain operator new, depending on the build.
 */
#include "states/node_pool.hpp"

#include <cassert>
#include <new>

#include "driver/page_memory.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TIVAK_NODES_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIVAK_NODES_ON_HEAP 1
#endif
#endif

namespace tivak {

static_assert(BlockPool::largest <= (size_t(2) << 20), "a pooled block fits a region");

BlockPool::~BlockPool() {
  for (void* r : regions_) unmap_huge_region(r, region_size);
}

void* BlockPool::allocate(size_t n) {
  const size_t total = n + header;
  uint8_t* block;
  if (total > largest) {
    block = static_cast<uint8_t*>(::operator new(total));
    *reinterpret_cast<uint32_t*>(block) = 0;
  } else {
    // Rounds up to whole granules: n = 100 gives total 116 and class 8, a 128-byte block. The
    // header makes total at least 16, so class 0 stays free to mark heap blocks.
    const size_t cls = (total + granule - 1) / granule;
    if (Free* f = free_[cls]) {
      free_[cls] = f->next;
      block = reinterpret_cast<uint8_t*>(f);
    } else {
      block = static_cast<uint8_t*>(carve(cls));
    }
    *reinterpret_cast<uint32_t*>(block) = uint32_t(cls);
  }
  ++live_;
  return block + header;
}

void BlockPool::release(void* p) {
  if (p == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(p) - header;
  const uint32_t cls = *reinterpret_cast<const uint32_t*>(block);
  assert(live_ > 0 && cls < classes);
  if (cls == 0) {
    ::operator delete(block);
  } else {
    // The link overwrites the header, so the class must be read before this; allocate writes it
    // anew on reuse.
    Free* f = reinterpret_cast<Free*>(block);
    f->next = free_[cls];
    free_[cls] = f;
  }
  if (--live_ == 0) reset();
}

void* BlockPool::carve(size_t cls) {
  const size_t size = cls * granule;
  // Both pointers start null, so the first call maps a region. The tail of a region too short for
  // the request is not cut further.
  if (size_t(end_ - cursor_) < size) {
    void* r = map_huge_region(region_size);
    regions_.push_back(r);
    cursor_ = static_cast<uint8_t*>(r);
    end_ = cursor_ + region_size;
  }
  void* block = cursor_;
  cursor_ += size;
  return block;
}

void BlockPool::reset() {
  // The free lists point into regions about to be unmapped or cut again from the start.
  for (Free*& f : free_) f = nullptr;
  if (regions_.empty()) return;
  for (size_t i = 1; i < regions_.size(); ++i) unmap_huge_region(regions_[i], region_size);
  regions_.resize(1);
  cursor_ = static_cast<uint8_t*>(regions_[0]);
  end_ = cursor_ + region_size;
}

#ifdef TIVAK_NODES_ON_HEAP

void* allocate_node_memory(size_t n) { return ::operator new(n); }
void release_node_memory(void* p) { ::operator delete(p); }

#else

namespace {
// Never destroyed: nodes kept to the end of the process (a result's
// traces) are freed after static destructors may have run.
BlockPool& node_pool() {
  static BlockPool* pool = new BlockPool;
  return *pool;
}
}  // namespace

void* allocate_node_memory(size_t n) { return node_pool().allocate(n); }
void release_node_memory(void* p) { node_pool().release(p); }

#endif

}  // namespace tivak
