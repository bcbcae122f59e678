#pragma once
// The platform layer that measures the process's memory: the resident and
// the virtual size of the running process, in bytes. On Linux it reads
// /proc/self/statm (sizes in pages, times the page size).

#include <cstdint>

namespace tivak {

// Sizes of the running process in bytes, or false when the system cannot
// tell (both outputs are then 0).
bool process_memory(uint64_t& resident, uint64_t& virtual_size);

}  // namespace tivak
