#pragma once
// Shared builders for the DBM tests: bounds by value and strictness, and
// zones from a list of difference constraints.

#include <initializer_list>

#include "numeric/dbm.hpp"

namespace tivak_test {

inline tivak::time_bound le(int v) { return tivak::time_bound(v, true); }
inline tivak::time_bound lt(int v) { return tivak::time_bound(v, false); }

// x_i - x_j bounded by b.
struct Con {
  unsigned i, j;
  tivak::time_bound b;
};

// The universe of dimension n cut by each constraint in turn (closed).
inline tivak::DBM zone(unsigned n, std::initializer_list<Con> cs) {
  tivak::DBM d(n);
  for (const Con& c : cs) d.constrain(c.i, c.j, c.b);
  return d;
}

}  // namespace tivak_test
