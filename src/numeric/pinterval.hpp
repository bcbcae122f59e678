#pragma once
// PInterval: the interval of the single parameter of the interval-based
// parametric classes, as the polyhedra read it.
//
// Two bounds, lower then upper. Avalue::minus_infinity below and
// Avalue::infinity above mean an unbounded side; a non-zero epsilon part
// marks a strict bound (lower + eps, upper - eps); numerator and denominator
// give the bound's value.
//
// This is the minimal form the polyhedra need; the parametric classes extend
// it with their own operations. Plain value, copied by value.

#include "numeric/avalue.hpp"

namespace tivak {

class PInterval {
 public:
  PInterval(const Avalue& lower, const Avalue& upper) : lower_(lower), upper_(upper) {}

  const Avalue& lower() const { return lower_; }
  const Avalue& upper() const { return upper_; }

 private:
  Avalue lower_;
  Avalue upper_;
};

}  // namespace tivak
