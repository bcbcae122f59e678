/*
 * Works on lists of linear lower bounds of a cost: one function drops the redundant ones and finds
 * the least cost, the others project a firing variable out. The projection first pairs bounds that
 * pull in opposite directions, then replaces the variable in each bound by its own limits, read
 * from the firing domain. Those limits come from the domain's row and column 0 for the delay and
 * mostly from its differences for another variable. The functions share no state; the arithmetic
 * keeps exact fractions.
 */
#include "cost/cost_bounds.hpp"

#include <cstdlib>
#include <set>

#include "driver/console.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

namespace {

// Sign of the coefficient of θ_k in the value of e.
int value_sign(const LinearExpression& e, unsigned k) {
  const int a = e.coefficient(k);
  if (a == 0) return 0;
  // A stored denominator may be negative, so the sign of a alone is not enough: -3 over -2 counts
  // as positive.
  return (a > 0) == (e.denominator() > 0) ? 1 : -1;
}

LinearExpression bound_of(time_bound b) { return LinearExpression(Avalue(b)); }
LinearExpression opposite_of(time_bound b) { return LinearExpression(-Avalue(b)); }
LinearExpression theta(unsigned i) { return LinearExpression(Var(int(i))); }

// x op v, with v the value of b: < when b is strict, <= otherwise.
void add_upper(PPL::NNC_Polyhedron& P, const PPL::Linear_Expression& x, time_bound b) {
  const PPL::Coefficient v(b.value());
  if (b.is_strict()) {
    P.add_constraint(x < v);
  } else {
    P.add_constraint(x <= v);
  }
}

}  // namespace

std::pair<CostBounds, Avalue> normalize_cost_bounds(const DBM& D, const CostBounds& bounds) {
  const unsigned n = D.dimension();
  PPL::NNC_Polyhedron P(n, PPL::UNIVERSE);
  for (unsigned i = 1; i < n; ++i) {
    const PPL::Variable ti(i);
    if (D(i, 0).is_finite()) add_upper(P, PPL::Linear_Expression(ti), D(i, 0));
    // Entered without a finiteness test, unlike the upper bounds: D must give each variable a
    // finite lower bound.
    add_upper(P, -PPL::Linear_Expression(ti), D(0, i));
    for (unsigned j = 1; j < i; ++j) {
      const PPL::Variable tj(j);
      // A difference that the single bounds already imply is left out: with θ_i <= 5 and θ_j >= 2,
      // θ_i − θ_j <= 3 adds nothing.
      if (D(i, j).is_finite() && D(i, j) < D(i, 0) + D(0, j)) add_upper(P, ti - tj, D(i, j));
      if (D(j, i).is_finite() && D(j, i) < D(j, 0) + D(0, i)) add_upper(P, tj - ti, D(j, i));
    }
  }
  const PPL::Variable c(0);
  for (const LinearExpression& e : bounds) {
    // to_Linear_Expression is the value times |denominator| times the
    // constant's denominator.
    PPL::Coefficient scale(std::abs(e.denominator()));
    scale *= e.constant().denominator();
    // Both sides are scaled alike to keep integer coefficients: (θ_1 + 2/3) / 2 enters as 6c >=
    // 3θ_1 + 2.
    P.add_constraint(scale * c >= e.to_Linear_Expression());
  }

  const char* what = "reading a cost bound";
  Avalue minimum = Avalue::minus_infinity;
  PPL::Coefficient num, den;
  bool attained = false;
  // minimize fails on an empty polyhedron or when c has no lower bound; the minimum then stays
  // minus infinity.
  if (P.minimize(PPL::Linear_Expression(c), num, den, attained))
    minimum = Avalue(coefficient_to_int(num, what), attained ? 0 : 1, 0,
                     coefficient_to_int(den, what));

  CostBounds out;
  const PPL::Constraint_System& cs = P.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
    const int a = coefficient_to_int(coefficient_of(*it, 0), what);
    // Without c the constraint only restates the firing domain. Otherwise a is positive, as
    // nothing bounds c from above: 2c − 3θ_1 − 4 >= 0 reads back as (4 + 3θ_1) / 2.
    if (a == 0) continue;
    // Negated before they are read: -(-2^31) does not fit either.
    LinearExpression e(coefficient_to_int(-it->inhomogeneous_term(), what));
    for (unsigned i = 1; i < n; ++i) {
      const int ai = coefficient_to_int(-coefficient_of(*it, i), what);
      if (ai != 0) e.push_term(i, ai);
    }
    out.push_back(e / a);
  }
  return {std::move(out), minimum};
}

CostBounds combine_cost_bounds(const CostBounds& bounds, unsigned k) {
  CostBounds out;
  for (const LinearExpression& e1 : bounds) {
    if (value_sign(e1, k) >= 0) continue;
    const int a1 = e1.coefficient(k), d1 = e1.denominator();
    for (const LinearExpression& e2 : bounds) {
      if (value_sign(e2, k) <= 0) continue;
      const int a2 = e2.coefficient(k), d2 = e2.denominator();
      // With α = a / d: (a2·num(e1) − a1·num(e2)) / (a2·d1 − a1·d2).
      const int64_t p = int64_t(a2) * d1, q = int64_t(a1) * d2, r = p - q;
      if (p != int32_t(p) || q != int32_t(q) || r != int32_t(r))
        fatal_at_site("overflow in combining cost bounds: " + e1.to_string() + " and " +
                      e2.to_string());
      out.push_back((int(p) * e1 - int(q) * e2) / int(r));
    }
  }
  return out;
}

std::pair<CostBounds, CostBounds> delay_bounds(const DBM& D, unsigned f,
                                               const std::vector<char>& eliminated) {
  const unsigned n = D.dimension();
  CostBounds lower{opposite_of(D(0, f))}, upper;
  // A remaining θ_i was θ_i + θ_f before the firing, so its old limits also limit the delay: from
  // 2 <= θ_i + θ_f <= 5 come 2 − θ_i and 5 − θ_i.
  for (unsigned i = 1; i < n; ++i)
    if (i != f && !eliminated[i]) lower.push_back(opposite_of(D(0, i)) - theta(i));
  if (D(f, 0).is_finite()) upper.push_back(bound_of(D(f, 0)));
  for (unsigned i = 1; i < n; ++i)
    if (i != f && !eliminated[i] && D(i, 0).is_finite())
      upper.push_back(bound_of(D(i, 0)) - theta(i));
  return {std::move(lower), std::move(upper)};
}

std::pair<CostBounds, CostBounds> firing_variable_bounds(const DBM& D, unsigned k, unsigned f,
                                                         const std::vector<char>& eliminated) {
  const unsigned n = D.dimension();
  auto other = [&](unsigned i) { return i != f && i != k && !eliminated[i]; };
  CostBounds lower{opposite_of(D(0, k))}, upper;
  for (unsigned i = 1; i < n; ++i)
    if (other(i) && D(i, k).is_finite()) lower.push_back(theta(i) - bound_of(D(i, k)));
  if (D(k, 0).is_finite()) upper.push_back(bound_of(D(k, 0)));
  for (unsigned i = 1; i < n; ++i)
    if (other(i) && D(k, i).is_finite()) upper.push_back(theta(i) + bound_of(D(k, i)));
  return {std::move(lower), std::move(upper)};
}

CostBounds eliminate_cost_variable(const DBM& D, unsigned k, const CostBounds& bounds, unsigned f,
                                   const std::vector<char>& eliminated) {
  std::set<LinearExpression, ltle> S;
  for (LinearExpression& e : combine_cost_bounds(bounds, k)) S.insert(std::move(e));
  const auto [lower, upper] =
      k == f ? delay_bounds(D, f, eliminated) : firing_variable_bounds(D, k, f, eliminated);
  for (const LinearExpression& e : bounds) {
    const int sign = value_sign(e, k);
    if (sign == 0) {
      S.insert(e);
      continue;
    }
    // e − α·θ_k + α·b, with α = a / d.
    const int a = e.coefficient(k), d = e.denominator();
    // The cost is least at the lower end of θ_k when it grows with θ_k, at the upper end
    // otherwise: 1 + 2θ_k with θ_k >= 3 becomes 7. A falling bound disappears when θ_k has no
    // upper limit, since it then no longer holds the cost up.
    for (const LinearExpression& b : sign > 0 ? lower : upper)
      S.insert(e + (a * (b - theta(k))) / d);
  }
  return CostBounds(S.begin(), S.end());
}

}  // namespace tivak
