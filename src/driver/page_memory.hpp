#pragma once
// Large zero-filled regions straight from the system, advised for huge
// pages. A search writes its stores into millions of fresh pages; with
// 2 MiB pages one fault serves what costs 512 faults with 4 KiB pages.
// On Linux: an anonymous mapping trimmed to a 2 MiB boundary, then
// madvise(MADV_HUGEPAGE) (advice only: without transparent huge pages the
// region is ordinary memory).

#include <cstddef>
#include <cstdint>

namespace tivak {

// The alignment and size granule of the regions: 2 MiB.
constexpr size_t huge_page_size = size_t(2) << 20;

// A region of `bytes` (rounded up to huge_page_size) aligned to
// huge_page_size, zero-filled; out_of_memory() (driver/console.hpp) when
// the system refuses. `bytes` must be > 0.
void* map_huge_region(size_t bytes);
// Returns a region of map_huge_region(bytes) with the same `bytes`.
void unmap_huge_region(void* region, size_t bytes);

// A block of `bytes` (> 0), not filled, for a memory as large as a model's
// variables, which a model may make larger than any system holds: below
// huge_page_size from operator new, else a region of map_huge_region. A
// size the system refuses ends the run in out_of_memory() either way.
class LargeBlock {
 public:
  explicit LargeBlock(size_t bytes);
  ~LargeBlock();
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  uint8_t* get() const { return data_; }

 private:
  size_t bytes_;
  uint8_t* data_;
};

}  // namespace tivak
