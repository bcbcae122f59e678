/*
 * Cuts aligned regions out of larger mappings and builds byte blocks on them. Mapping and
 * unmapping pass the byte count through the same rounding, and LargeBlock repeats its
 * constructor's size test when destroyed, so bytes_ must not change in between.
 */
#include "driver/page_memory.hpp"

#include <sys/mman.h>

#include <cstdint>

#include "driver/console.hpp"

namespace tivak {

namespace {

size_t rounded(size_t bytes) { return (bytes + huge_page_size - 1) / huge_page_size * huge_page_size; }

}  // namespace

void* map_huge_region(size_t bytes) {
  const size_t size = rounded(bytes);
  // One huge page more than needed, so an aligned start lies inside; the
  // unaligned head and the tail go back at once.
  const size_t mapped = size + huge_page_size;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) out_of_memory();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  // With 2 MiB requested and begin at 3 MiB, the mapping ends at 7 MiB and start is 4 MiB: the
  // first and the last 1 MiB go back, leaving 4 to 6 MiB.
  const uintptr_t start = (begin + huge_page_size - 1) / huge_page_size * huge_page_size;
  if (start > begin) munmap(p, start - begin);
  const uintptr_t end = begin + mapped;
  if (end > start + size) munmap(reinterpret_cast<void*>(start + size), end - (start + size));
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}

void unmap_huge_region(void* region, size_t bytes) {
  if (region != nullptr) munmap(region, rounded(bytes));
}

LargeBlock::LargeBlock(size_t bytes)
    : bytes_(bytes),
      data_(bytes < huge_page_size ? new uint8_t[bytes]
                                   : static_cast<uint8_t*>(map_huge_region(bytes))) {}

LargeBlock::~LargeBlock() {
  if (bytes_ < huge_page_size) {
    delete[] data_;
  } else {
    unmap_huge_region(data_, bytes_);
  }
}

}  // namespace tivak
