/*
 * Hands GMP allocation functions under which a failed request ends in out_of_memory instead of
 * returning null.
 */
#include "numeric/gmp_memory.hpp"

#include <gmp.h>

#include <cstddef>
#include <cstdlib>

#include "driver/console.hpp"

namespace tivak {

namespace {

void* gmp_allocate(size_t bytes) { return allocate_or_report(bytes == 0 ? 1 : bytes); }

void* gmp_reallocate(void* block, size_t, size_t bytes) {
  // A realloc to size 0 may free the block and return null, which would pass for exhaustion.
  void* p = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (p == nullptr) out_of_memory();
  return p;
}

void gmp_free(void* block, size_t) { std::free(block); }

}  // namespace

void route_gmp_allocation_failures() {
  mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free);
}

}  // namespace tivak
