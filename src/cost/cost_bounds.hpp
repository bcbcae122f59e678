#pragma once
// Cost lower bounds over a firing domain: a finite list of linear
// expressions e over the firing variables, each read as c >= e on the cost
// c. The cost function of a class is the largest of its bounds (convex,
// piecewise linear); its minimum over the firing domain is the class's
// minimum cost.
//
// Notation: the firing domain D is a DBM of dimension n, index 0 the
// reference, index i (1 <= i < n) the firing variable θ_i of the i-th
// enabled transition; variable index i of a bound is θ_i (no bound has a
// term in index 0). "The coefficient of θ_k" in a bound is that of its
// value: the stored coefficient over the bound's denominator. A bound of D
// enters an expression as the Avalue of the time_bound (epsilon -1 when
// strict); its opposite has epsilon +1.
//
// The elimination of a firing variable is Fourier-Motzkin elimination on
// the bounds; the constraints between the variable's own lower and upper
// bounds, which do not involve the cost, are left to the firing domain.

#include <utility>
#include <vector>

#include "numeric/avalue.hpp"
#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak {

using CostBounds = std::vector<LinearExpression>;

// The bounds that still matter on D, read back from the polyhedron over
// (c, θ_1, ..., θ_{n-1}) that D and the bounds define, in its minimised
// constraint order, and the infimum of c there (epsilon +1 when not
// attained; minus infinity without bound). A coefficient that does not fit
// 32 bits ends the process with an overflow message.
std::pair<CostBounds, Avalue> normalize_cost_bounds(const DBM& D, const CostBounds& bounds);

// The bounds made of pairs of bounds in which θ_k has opposite signs:
// (α2·e1 − α1·e2) / (α2 − α1) for e1 with α1 < 0, e2 with α2 > 0.
CostBounds combine_cost_bounds(const CostBounds& bounds, unsigned k);

// Lower and upper bounds of the delay θ_f of a firing, D being the parent's
// domain, in terms of the variables after the firing (θ_i then standing for
// θ_i − θ_f). `eliminated` has one flag per index of D.
std::pair<CostBounds, CostBounds> delay_bounds(const DBM& D, unsigned f,
                                               const std::vector<char>& eliminated);

// Lower and upper bounds of θ_k in terms of the other variables not yet
// eliminated (f excluded).
std::pair<CostBounds, CostBounds> firing_variable_bounds(const DBM& D, unsigned k, unsigned f,
                                                         const std::vector<char>& eliminated);

// The bounds without θ_k, duplicates merged, in LinearExpression order.
// With k = f, D is the parent's domain and θ_f the delay of the firing;
// otherwise D is the intermediate domain of the firing.
CostBounds eliminate_cost_variable(const DBM& D, unsigned k, const CostBounds& bounds, unsigned f,
                                   const std::vector<char>& eliminated);

}  // namespace tivak
