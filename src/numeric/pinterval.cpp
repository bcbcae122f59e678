/*
 * Keeps the possible values of one parameter as a pair of extended rationals, with strictness in
 * their epsilon parts. Reading a polyhedron, adding a constraint and intersecting share one
 * mechanism: a candidate bound replaces the stored one when it is tighter. The sides move
 * independently, so contradictory constraints show up as crossed bounds, which is_empty recognises
 * later. Minimizing then needs a single bound, as a linear function over an interval is smallest
 * at an end.
 */
#include "numeric/pinterval.hpp"

#include "driver/console.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

namespace {

// Epsilon parts take part in the comparison, so at equal rational parts the strict bound wins: of
// 3 and 3 + epsilon the greater lower bound is the strict one.
const Avalue& greater(const Avalue& a, const Avalue& b) { return b > a ? b : a; }
const Avalue& smaller(const Avalue& a, const Avalue& b) { return b < a ? b : a; }

}  // namespace

PInterval::PInterval(unsigned, bool universe)
    : lower_(universe ? Avalue::minus_infinity : Avalue(1)),
      upper_(universe ? Avalue::infinity : Avalue(0)) {}

PInterval::PInterval(const Polyhedron& p)
    : lower_(Avalue::minus_infinity), upper_(Avalue::infinity) {
  if (p.size() > 1)
    fatal("a parameter constraint of several disjuncts cannot be held by an interval");
  // Must precede begin() below, since an empty powerset may have no disjunct to look at.
  if (p.is_empty()) {
    make_empty();
    return;
  }
  const NNCPowerset ps = p.powerset();
  const char* what = "reading a parameter interval";
  const PPL::Constraint_System& cs = ps.begin()->pointset().minimized_constraints();
  for (PPL::Constraint_System::const_iterator c = cs.begin(); c != cs.end(); ++c) {
    const int a = coefficient_to_int(coefficient_of(*c, 0), what);
    const int b = coefficient_to_int(c->inhomogeneous_term(), what);
    if (a == 0) continue;
    if (c->is_equality()) {
      lower_ = upper_ = Avalue(-b, 0, 0, a);
    } else if (a > 0) {
      // Solves a*p + b >= 0 for p: 2p - 3 >= 0 gives the lower bound 3/2, and -2p + 7 > 0 gives,
      // in the next branch, the strict upper bound 7/2.
      lower_ = greater(lower_, Avalue(-b, c->is_strict_inequality() ? 1 : 0, 0, a));
    } else {
      upper_ = smaller(upper_, Avalue(b, c->is_strict_inequality() ? -1 : 0, 0, -a));
    }
  }
}

void PInterval::make_empty() {
  lower_ = Avalue(1);
  upper_ = Avalue(0);
}

bool PInterval::contains(const PInterval& other) const {
  // Needed because the bounds of an empty interval may lie anywhere: [1, 0] would fail the
  // comparison against [5, 6].
  if (other.is_empty()) return true;
  return other.lower_ >= lower_ && other.upper_ <= upper_;
}

void PInterval::intersection_assign(const PInterval& other) {
  lower_ = greater(lower_, other.lower_);
  upper_ = smaller(upper_, other.upper_);
}

void PInterval::add_constraint(const LinearExpression& e, int op) {
  const Avalue k = e.constant();
  if (k.is_infinite()) {
    const bool holds = k == Avalue::infinity ? (op == 0 || op == 1) : (op == 3 || op == 4);
    if (!holds) make_empty();
    return;
  }
  const int a = e.coefficient(0);
  if (a == 0) {
    const Avalue zero(0);
    const bool fails = op == 0   ? k < zero
                       : op == 1 ? k <= zero
                       : op == 2 ? k != zero
                       : op == 3 ? k > zero
                                 : k >= zero;
    if (fails) make_empty();
    return;
  }
  // The root of a*p + n/d: -n / (a*d), with a positive denominator.
  const int n = k.numerator();
  const int d = k.denominator();
  // The sign is moved to the numerator: for 2p - 3/4, n = -3 and d = 4 give 3/8.
  const int num = a > 0 ? -n : n;
  const int den = a > 0 ? a * d : -a * d;
  // For a > 0 the constraint e >= 0 bounds p below; for a < 0 above.
  const bool below = (op == 0 || op == 1) == (a > 0);
  const bool strict = op == 1 || op == 4;
  if (op == 2) {
    const Avalue root(num, 0, 0, den);
    lower_ = greater(lower_, root);
    upper_ = smaller(upper_, root);
  } else if (below) {
    lower_ = greater(lower_, Avalue(num, strict ? 1 : 0, 0, den));
  } else {
    upper_ = smaller(upper_, Avalue(num, strict ? -1 : 0, 0, den));
  }
}

Avalue PInterval::minimize(const LinearExpression& e) const {
  const Avalue k = e.constant();
  if (k.is_infinite()) return k;
  const int a = e.coefficient(0);
  // Returning here also keeps an infinite bound from being multiplied by 0.
  if (a == 0) return k;
  return (a < 0 ? upper_ : lower_) * a + k;
}

namespace {

// floor and ceiling of n/d, d > 0.
int floor_div(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
int ceil_div(int n, int d) { return -floor_div(-n, d); }

}  // namespace

void PInterval::integer_hull_assign() {
  if (!lower_.is_infinite()) {
    // A fraction needs no look at its epsilon: above 7/2, strict or not, comes 4. With no integer
    // inside the bounds cross: [7/3, 8/3] becomes [3, 2], which is empty.
    if (lower_.denominator() != 1)
      lower_ = Avalue(ceil_div(lower_.numerator(), lower_.denominator()));
    else if (lower_.has_epsilon())
      lower_ = Avalue(lower_.numerator() + 1);
  }
  if (!upper_.is_infinite()) {
    if (upper_.denominator() != 1)
      upper_ = Avalue(floor_div(upper_.numerator(), upper_.denominator()));
    else if (upper_.has_epsilon())
      upper_ = Avalue(upper_.numerator() - 1);
  }
}

std::string PInterval::to_string_labels(const std::vector<std::string>& labels, unsigned) const {
  return "\n" + lower_.to_string() + " <= " + labels[0] + " <= " + upper_.to_string();
}

}  // namespace tivak
