#pragma once
// The memory functions of GMP. The library's own end the process with a
// message of their own and an abort when an allocation fails; these end it
// as every other failed allocation does (out_of_memory,
// driver/console.hpp), with the line and the analysis that was running.
// They allocate with malloc, as GMP's own do, so a number made before
// they were installed is freed and grown by them alike.

namespace tivak {

// Installs the three functions. The entry point calls it before it reads
// the model.
void route_gmp_allocation_failures();

}  // namespace tivak
