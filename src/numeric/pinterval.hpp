#pragma once
// PInterval: the parameter domain of the parametric DBM classes when the
// model has at most one parameter: an interval of parameter 0, bounded below
// and above by extended rationals. It offers the operations the parametric
// DBM templates ask of a parameter domain (the same names and relation codes
// as Polyhedron), so that PDBM<PInterval> and PDBM<Polyhedron> share one
// text.
//
// Bounds: lower then upper. Avalue::minus_infinity below and
// Avalue::infinity above mean an unbounded side; epsilon +1 on the lower
// bound and -1 on the upper one make it strict. The interval is empty
// exactly when lower > upper (Avalue order); operations that decide
// emptiness outright store the canonical empty interval [1, 0], bounds that
// merely cross are left as they are.
//
// Every linear expression is read through its coefficient on parameter 0
// and its constant. Plain value, copied by value, allocates nothing.

#include <string>
#include <vector>

#include "numeric/avalue.hpp"

namespace tivak {

class LinearExpression;
class Polyhedron;

class PInterval {
 public:
  PInterval(const Avalue& lower, const Avalue& upper) : lower_(lower), upper_(upper) {}
  // The universal interval, or [1, 0]; the dimension count is not used.
  PInterval(unsigned dimension, bool universe);
  // The interval of a polyhedron of at most one disjunct over parameter 0
  // (more disjuncts end the process): [1, 0] when it is empty, otherwise
  // the bounds its minimized constraints give.
  explicit PInterval(const Polyhedron& p);
  PInterval(const PInterval&) = default;
  PInterval& operator=(const PInterval&) = default;

  const Avalue& lower() const { return lower_; }
  const Avalue& upper() const { return upper_; }

  bool is_empty() const { return lower_ > upper_; }
  // Every value of other lies in this one (an empty other always does).
  bool contains(const PInterval& other) const;
  // The greater lower bound and the smaller upper bound; not canonicalised.
  void intersection_assign(const PInterval& other);
  // Intersects with e op 0, op as for Polyhedron::add_constraint (0 >=,
  // 1 >, 2 =, 3 <=, 4 <). The constant's denominator divides the bound; its
  // epsilon part is not read, except that a constraint without parameter
  // term compares the whole constant with 0.
  void add_constraint(const LinearExpression& e, int op);
  // The infimum of e: its constant when it has no term or is infinite,
  // otherwise the bound on the side the coefficient's sign selects, times
  // the coefficient, plus the constant (epsilon parts included). The
  // expression's denominator is not applied.
  Avalue minimize(const LinearExpression& e) const;
  // Bounds narrowed to the integers inside: a fraction moves to the next
  // integer inwards, a strict integer bound k to k + 1 (lower) or k - 1
  // (upper), both non-strict.
  void integer_hull_assign();
  // A line break, then "lower <= name <= upper" with labels[0] as the name
  // (labels must not be empty; first is not used).
  std::string to_string_labels(const std::vector<std::string>& labels, unsigned first) const;

 private:
  void make_empty();

  Avalue lower_;
  Avalue upper_;
};

}  // namespace tivak
