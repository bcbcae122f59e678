/*
 * Reads two page counts from the kernel's text and scales them by the system's page size, with
 * both outputs zeroed first so that each failing return leaves them at 0.
 */
#include "driver/memory.hpp"

#include <unistd.h>

#include <cstdio>

namespace tivak {

bool process_memory(uint64_t& resident, uint64_t& virtual_size) {
  resident = 0;
  virtual_size = 0;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return false;
  // The first two fields: total program size, resident set size (pages).
  unsigned long long size_pages = 0, resident_pages = 0;
  const int read = std::fscanf(f, "%llu %llu", &size_pages, &resident_pages);
  std::fclose(f);
  if (read != 2) return false;
  // With 4096-byte pages, 300 resident pages give 1228800 bytes.
  resident = static_cast<uint64_t>(resident_pages) * static_cast<uint64_t>(page);
  virtual_size = static_cast<uint64_t>(size_pages) * static_cast<uint64_t>(page);
  return true;
}

}  // namespace tivak
