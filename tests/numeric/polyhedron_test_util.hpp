#pragma once
// Shared builders and set comparisons for the polyhedron tests: one-disjunct
// polyhedra from library constraints, unions by appending, and point-set
// equality and inclusion through the complement.

#include <vector>

#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak_test {

// One disjunct of dimension dim with the given library constraints.
inline tivak::Polyhedron convex(unsigned dim,
                                const std::vector<Parma_Polyhedra_Library::Constraint>& cs) {
  Parma_Polyhedra_Library::NNC_Polyhedron p(dim);
  for (const Parma_Polyhedra_Library::Constraint& c : cs) p.add_constraint(c);
  tivak::NNCPowerset ps(dim, Parma_Polyhedra_Library::EMPTY);
  ps.add_disjunct(p);
  return tivak::Polyhedron(ps);
}

// The union of the given polyhedra, by appending.
inline tivak::Polyhedron join(std::vector<tivak::Polyhedron> ps) {
  tivak::Polyhedron r(ps.front().space_dimension(), false);
  for (const tivak::Polyhedron& p : ps) r.union_assign(p);
  return r;
}

// Inclusion as point sets: a minus b is empty.
inline bool subset(const tivak::Polyhedron& a, const tivak::Polyhedron& b) {
  tivak::Polyhedron x(a), nb(b);
  nb.complement();
  x.intersection_assign(nb);
  return x.is_empty();
}

// Same point set: each side minus the other is empty.
inline bool same_set(const tivak::Polyhedron& a, const tivak::Polyhedron& b) {
  return subset(a, b) && subset(b, a);
}

}  // namespace tivak_test
