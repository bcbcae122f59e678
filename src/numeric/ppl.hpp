#pragma once
// The one way our code includes the polyhedra library.
//
// The library's initialisation switches the processor's floating-point
// rounding to upward, which its floating-point abstractions need. We use only
// its exact (integer-coefficient) polyhedra, and the modelling language's
// real values must round to nearest: every translation unit that includes the
// library restores the previous rounding once the library is initialised
// (the library's own initialiser object comes first in the unit).

#include <ppl.hh>

namespace tivak {
namespace ppl_rounding {

struct RestoreRounding {
  RestoreRounding() { Parma_Polyhedra_Library::restore_pre_PPL_rounding(); }
};
static const RestoreRounding restore_rounding;

}  // namespace ppl_rounding
}  // namespace tivak
