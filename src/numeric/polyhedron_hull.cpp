// Disjunct-wise rewritings of a Polyhedron: normalisation by the gcd,
// closing and opening of strict constraints, bounded coefficients and the
// cutting-plane integer hull.

#include <cassert>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "driver/interrupt.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

namespace {

// Exact floor and ceiling of a / b for b > 0.
PPL::Coefficient floor_div(const PPL::Coefficient& a, const PPL::Coefficient& b) {
  PPL::Coefficient r;
  mpz_fdiv_q(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

PPL::Coefficient ceil_div(const PPL::Coefficient& a, const PPL::Coefficient& b) {
  PPL::Coefficient r;
  mpz_cdiv_q(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// Dimension n appended to the polyhedron of cs until it has dimension D.
PPL::NNC_Polyhedron polyhedron_of(const PPL::Constraint_System& cs, PPL::dimension_type D) {
  PPL::NNC_Polyhedron r(cs);
  if (r.space_dimension() < D) r.add_space_dimensions_and_embed(D - r.space_dimension());
  return r;
}

}  // namespace

// --- constraint arithmetic ----------------------------------------------------------------

PPL::Coefficient constraint_gcd(const PPL::Constraint& c) {
  PPL::Coefficient g(0);
  const PPL::Coefficient& b = c.inhomogeneous_term();
  if (b != 0) mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), b.get_mpz_t());
  for (PPL::dimension_type i = 0; i < c.space_dimension(); ++i) {
    const PPL::Coefficient& a = c.coefficient(PPL::Variable(i));
    if (a != 0) mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), a.get_mpz_t());
  }
  return g;
}

PPL::Constraint divide_constraint(const PPL::Constraint& c, const PPL::Coefficient& d,
                                  bool nonstrict) {
  assert(d > 0 && !c.is_equality());
  PPL::Linear_Expression e;
  for (PPL::dimension_type i = 0; i < c.space_dimension(); ++i) {
    const PPL::Coefficient& a = c.coefficient(PPL::Variable(i));
    if (a != 0) e += ceil_div(a, d) * PPL::Variable(i);
  }
  e += floor_div(c.inhomogeneous_term(), d);
  if (c.is_strict_inequality() && !nonstrict) return e > 0;
  return e >= 0;
}

PPL::Constraint normalize_constraint(const PPL::Constraint& c) {
  const PPL::Coefficient g = constraint_gcd(c);
  if (g == 0 || g == 1) return c;
  return divide_constraint(c, g, false);
}

PPL::Constraint close_strict_constraint(const PPL::Constraint& c) {
  if (!c.is_strict_inequality()) return c;
  return linear_expression_of(c) - 1 >= 0;
}

PPL::Constraint open_nonstrict_constraint(const PPL::Constraint& c) {
  if (!c.is_nonstrict_inequality()) return c;
  return linear_expression_of(c) + 1 > 0;
}

PPL::Constraint bound_constraint_coefficients(const PPL::Constraint& c, unsigned n) {
  PPL::Coefficient m(0);
  for (PPL::dimension_type i = 0; i < c.space_dimension(); ++i) {
    const PPL::Coefficient a = abs(c.coefficient(PPL::Variable(i)));
    if (a > m) m = a;
  }
  const PPL::Coefficient bound(n);
  if (m <= bound) return normalize_constraint(c);
  PPL::Linear_Expression e;
  for (PPL::dimension_type i = 0; i < c.space_dimension(); ++i) {
    const PPL::Coefficient& a = c.coefficient(PPL::Variable(i));
    if (a != 0) e += ceil_div(a * bound, m) * PPL::Variable(i);
  }
  e += floor_div(c.inhomogeneous_term() * bound, m);
  return e >= 0;
}

bool has_strict_inequality(const PPL::NNC_Polyhedron& P) {
  const PPL::Constraint_System& cs = P.constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it)
    if (it->is_strict_inequality()) return true;
  return false;
}

namespace {

// b*d + sum a_i*c_i for the point g = c/d.
PPL::Coefficient value_at(const PPL::Constraint& c, const PPL::Generator& g) {
  PPL::Coefficient v = c.inhomogeneous_term() * g.divisor();
  for (PPL::dimension_type i = 0; i < c.space_dimension() && i < g.space_dimension(); ++i)
    v += c.coefficient(PPL::Variable(i)) * g.coefficient(PPL::Variable(i));
  return v;
}

}  // namespace

bool saturates(const PPL::Constraint& c, const PPL::Generator& g) { return value_at(c, g) == 0; }

bool satisfies(const PPL::Constraint& c, const PPL::Generator& g) {
  const PPL::Coefficient v = value_at(c, g);
  if (c.is_equality()) return v == 0;
  return c.is_strict_inequality() ? v > 0 : v >= 0;
}

bool satisfies_all(const PPL::NNC_Polyhedron& P, const PPL::Generator& g) {
  const PPL::Constraint_System& cs = P.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it)
    if (!satisfies(*it, g)) return false;
  return true;
}

// --- disjunct transforms -------------------------------------------------------------------

namespace {

template <typename Transform>
PPL::NNC_Polyhedron map_constraints_with(const PPL::NNC_Polyhedron& P, Transform t) {
  PPL::Constraint_System cs;
  const PPL::Constraint_System& mc = P.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = mc.begin(); it != mc.end(); ++it) {
    if (it->is_equality()) {
      const PPL::Linear_Expression e = linear_expression_of(*it);
      cs.insert(t(e >= 0));
      cs.insert(t(e <= 0));
    } else {
      cs.insert(t(*it));
    }
  }
  return polyhedron_of(cs, P.space_dimension());
}

}  // namespace

PPL::NNC_Polyhedron map_constraints(const PPL::NNC_Polyhedron& P, ConstraintTransform t) {
  return map_constraints_with(P, t);
}

PPL::NNC_Polyhedron normalize_disjunct(const PPL::NNC_Polyhedron& P) {
  return map_constraints(P, normalize_constraint);
}

PPL::NNC_Polyhedron close_disjunct(const PPL::NNC_Polyhedron& P) {
  return map_constraints(P, close_strict_constraint);
}

PPL::NNC_Polyhedron open_disjunct(const PPL::NNC_Polyhedron& P) {
  return map_constraints(P, open_nonstrict_constraint);
}

PPL::NNC_Polyhedron bound_coefficients_disjunct(const PPL::NNC_Polyhedron& P, unsigned n) {
  return map_constraints_with(P, [n](const PPL::Constraint& c) { return bound_constraint_coefficients(c, n); });
}

namespace {

// The polyhedron (of dimension n) of the cut that integer_hull derives for
// the point g, which is not integral, from the constraints K of the
// polyhedron: the constraints tight at g, each inequality with its own
// slack dimension n + k (expression - s_k = 0), x_i (the first coordinate
// of g that is not integral) tied to the slacks alone, and each relation
// between them rounded.
PPL::NNC_Polyhedron point_cut(const PPL::Constraint_System& K, const PPL::Generator& g,
                              PPL::dimension_type n) {
  PPL::Constraint_System C;
  PPL::dimension_type k = 0;
  for (PPL::Constraint_System::const_iterator c = K.begin(); c != K.end(); ++c) {
    if (!saturates(*c, g)) continue;
    if (c->is_equality()) {
      C.insert(*c);
    } else {
      C.insert(linear_expression_of(*c) - PPL::Variable(n + k) == 0);
      ++k;
    }
  }
  PPL::dimension_type i = 0;
  while (i < n && g.coefficient(PPL::Variable(i)) % g.divisor() == 0) ++i;
  assert(i < n);
  PPL::NNC_Polyhedron R = polyhedron_of(C, n + k);
  PPL::Variables_Set others;
  for (PPL::dimension_type j = 0; j < n; ++j)
    if (j != i) others.insert(PPL::Variable(j));
  R.unconstrain(others);
  const PPL::Constraint_System& rc = R.minimized_constraints();
  for (PPL::Constraint_System::const_iterator c = rc.begin(); c != rc.end(); ++c) {
    const PPL::Coefficient a = coefficient_of(*c, unsigned(i));
    if (a == 0) continue;
    C.insert(divide_constraint(-linear_expression_of(*c) >= 0, abs(a), true));
  }
  PPL::NNC_Polyhedron R2 = polyhedron_of(C, n + k);
  R2.remove_higher_space_dimensions(n);
  return R2;
}

bool is_point(const PPL::Generator& g) { return g.is_point() || g.is_closure_point(); }

// Intersects P, pass after pass, with the polyhedron cut_at(K, g) for every
// non-integral vertex g, K being P's constraints at the start of the pass.
template <class CutAt>
void cut_non_integral_vertices(PPL::NNC_Polyhedron& P, CutAt cut_at) {
  for (;;) {
    // Large coefficients take as many passes: an interrupt stops them (the
    // search seeing it discards what is left).
    if (interrupt_requested()) return;
    // Both systems stay fixed for the whole pass.
    const PPL::Generator_System G = P.minimized_generators();
    const PPL::Constraint_System K = P.minimized_constraints();
    const PPL::NNC_Polyhedron before(P);
    bool cut = false;
    for (PPL::Generator_System::const_iterator g = G.begin(); g != G.end(); ++g) {
      if (!g->is_point() || g->divisor() == 1) continue;
      cut = true;
      P.intersection_assign(cut_at(K, *g));
    }
    // A pass that cuts nothing off cannot make progress: stop there.
    if (!cut || P == before) return;
  }
}

}  // namespace

void integer_hull(PPL::NNC_Polyhedron& P) {
  const PPL::dimension_type n = P.space_dimension();
  cut_non_integral_vertices(P, [n](const PPL::Constraint_System& K, const PPL::Generator& g) {
    return point_cut(K, g, n);
  });
}

// --- cuts from an integer tableau --------------------------------------------------------

namespace {

using Row = std::vector<PPL::Coefficient>;

// Divides the row by the gcd of its entries (the equation it stands for
// is unchanged).
void reduce_row(Row& row) {
  PPL::Coefficient g(0);
  for (const PPL::Coefficient& a : row)
    if (a != 0) mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), a.get_mpz_t());
  if (g > 1)
    for (PPL::Coefficient& a : row) mpz_divexact(a.get_mpz_t(), a.get_mpz_t(), g.get_mpz_t());
}

}  // namespace

std::vector<int> eliminate_columns(std::vector<std::vector<PPL::Coefficient>>& rows,
                                   unsigned first, unsigned end) {
  std::vector<int> pivot_row(end - first, -1);
  size_t current = 0;
  for (unsigned col = first; col < end && current < rows.size(); ++col) {
    size_t p = current;
    while (p < rows.size() && rows[p][col] == 0) ++p;
    if (p == rows.size()) continue;
    std::swap(rows[p], rows[current]);
    const Row& pivot = rows[current];
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r == current || rows[r][col] == 0) continue;
      const PPL::Coefficient e = rows[r][col];
      for (size_t c = 0; c < rows[r].size(); ++c) rows[r][c] = rows[r][c] * pivot[col] - pivot[c] * e;
      reduce_row(rows[r]);
    }
    pivot_row[col - first] = int(current);
    ++current;
  }
  return pivot_row;
}

namespace {

// The constraints the integer tableau of the point g (not integral) gives,
// valid on the integer points of a polyhedron with constraints K and
// dimension n. Columns: the n coordinates, one slack per tight inequality
// (expression - s = 0, s >= 0), one extra column per cut, the constant.
// The rows of the tight constraints, in echelon form on the coordinates,
// tie coordinates to the slacks: sum a_j x_j + sum b_k s_k + q = 0. With p
// the gcd of the a_j (the first one made positive), integers x_j and
// s_k >= 0, the row implies sum (a_j / p) x_j + sum floor(b_k / p) s_k +
// ceil(q / p) <= 0: the cut, a row with 1 in its own extra column e >= 0.
// At g every s_k is 0, so g violates it when p does not divide q. At a
// vertex each row holds one coordinate x_i, which is -q/p at g: that row
// cuts exactly when x_i is not integral there. Eliminating the slack and
// extra columns then leaves each row with one of them at most:
// L(x) + sigma v = 0 with v >= 0 reads L(x) <= 0 for sigma > 0 and
// L(x) >= 0 for sigma < 0; a row without any is the equality L(x) = 0.
PPL::Constraint_System tableau_cuts(const PPL::Constraint_System& K, const PPL::Generator& g,
                                    unsigned n) {
  std::vector<const PPL::Constraint*> tight;
  unsigned slacks = 0;
  for (PPL::Constraint_System::const_iterator c = K.begin(); c != K.end(); ++c)
    if (saturates(*c, g)) {
      tight.push_back(&*c);
      if (!c->is_equality()) ++slacks;
    }
  const unsigned extra0 = n + slacks;

  std::vector<Row> rows;
  unsigned s = 0;
  for (const PPL::Constraint* c : tight) {
    Row row(extra0 + 1, PPL::Coefficient(0));
    for (unsigned i = 0; i < n; ++i) row[i] = coefficient_of(*c, i);
    if (!c->is_equality()) row[n + s++] = -1;
    row[extra0] = c->inhomogeneous_term();
    rows.push_back(std::move(row));
  }
  eliminate_columns(rows, 0, n);

  std::vector<Row> cuts;
  for (Row r : rows) {
    PPL::Coefficient p(0);
    unsigned lead = n;
    for (unsigned j = 0; j < n; ++j)
      if (r[j] != 0) {
        mpz_gcd(p.get_mpz_t(), p.get_mpz_t(), r[j].get_mpz_t());
        if (lead == n) lead = j;
      }
    if (p == 0 || r[extra0] % p == 0) continue;
    if (r[lead] < 0)
      for (PPL::Coefficient& a : r) a = -a;
    Row cut(extra0 + 1);
    for (unsigned j = 0; j < extra0; ++j) cut[j] = floor_div(r[j], p);
    cut[extra0] = ceil_div(r[extra0], p);
    cuts.push_back(std::move(cut));
  }
  // The extra columns go between the slacks and the constant.
  const unsigned constant = extra0 + unsigned(cuts.size());
  for (Row& r : rows) r.insert(r.begin() + extra0, cuts.size(), PPL::Coefficient(0));
  for (size_t k = 0; k < cuts.size(); ++k) {
    cuts[k].insert(cuts[k].begin() + extra0, cuts.size(), PPL::Coefficient(0));
    cuts[k][extra0 + k] = 1;
    rows.push_back(std::move(cuts[k]));
  }
  eliminate_columns(rows, n, constant);

  PPL::Constraint_System cs;
  for (const Row& r : rows) {
    PPL::Linear_Expression e(r[constant]);
    for (unsigned i = 0; i < n; ++i)
      if (r[i] != 0) e += r[i] * PPL::Variable(i);
    unsigned v = n;
    while (v < constant && r[v] == 0) ++v;
    if (v == constant) cs.insert(e == 0);
    else if (r[v] > 0) cs.insert(e <= 0);
    else cs.insert(e >= 0);
  }
  return cs;
}

}  // namespace

void integer_hull_tableau(PPL::NNC_Polyhedron& P) {
  const PPL::dimension_type n = P.space_dimension();
  cut_non_integral_vertices(P, [n](const PPL::Constraint_System& K, const PPL::Generator& g) {
    return polyhedron_of(tableau_cuts(K, g, unsigned(n)), n);
  });
}

// --- whether a polyhedron contains an integer hull ---------------------------------------

bool disjunct_contains_integer_hull(const PPL::NNC_Polyhedron& H, const PPL::NNC_Polyhedron& P) {
  const PPL::dimension_type n = P.space_dimension();
  auto inside = [&H](const PPL::Generator& g) {
    return H.relation_with(g).implies(PPL::Poly_Gen_Relation::subsumes());
  };
  // The same integer points, and no closure point to tell apart.
  PPL::NNC_Polyhedron Q = close_disjunct(P);
  for (;;) {
    if (Q.is_empty() || interrupt_requested()) return true;
    const PPL::Generator_System G = Q.minimized_generators();
    const PPL::Constraint_System K = Q.minimized_constraints();
    std::vector<PPL::Generator> outside, fractional;
    bool integral_point = false, direction_outside = false;
    for (PPL::Generator_System::const_iterator g = G.begin(); g != G.end(); ++g) {
      if (!is_point(*g)) {
        if (!inside(*g)) direction_outside = true;
        continue;
      }
      const bool integral = g->divisor() == 1;
      // An integer point of P outside H.
      if (integral && !inside(*g)) return false;
      if (integral) integral_point = true;
      else fractional.push_back(*g);
      if (!integral && !inside(*g)) outside.push_back(*g);
    }
    if (outside.empty() && !direction_outside) return true;  // Q, hence the hull, inside H
    if (outside.empty()) {
      // Only a ray or a line leaves H: the hull leaves it along that
      // direction, from any integer point of P, unless P has none; the
      // cuts then look for one.
      if (integral_point) return false;
      outside = fractional;
    }
    for (const PPL::Generator& g : outside) {
      Q.intersection_assign(point_cut(K, g, n));
      if (Q.relation_with(g).implies(PPL::Poly_Gen_Relation::subsumes())) {
        std::cerr << "IH: not a vertex." << std::endl;
        std::exit(1);
      }
    }
  }
}

PPL::NNC_Polyhedron integer_hull_disjunct(const PPL::NNC_Polyhedron& P) {
  PPL::NNC_Polyhedron N = normalize_disjunct(P);
  if (has_strict_inequality(N)) {
    PPL::NNC_Polyhedron H(N);
    H.topological_closure_assign();
    integer_hull(H);
    N.intersection_assign(H);
  } else {
    integer_hull(N);
  }
  return N;
}

PPL::NNC_Polyhedron closed_integer_hull_disjunct(const PPL::NNC_Polyhedron& P) {
  PPL::NNC_Polyhedron N = close_disjunct(P);
  integer_hull(N);
  return N;
}

// --- on a Polyhedron -------------------------------------------------------------------------

void Polyhedron::transform_disjuncts(DisjunctTransform f) {
  std::unique_ptr<NNCPowerset> r(new NNCPowerset(ps_->space_dimension(), PPL::EMPTY));
  for (NNCPowerset::const_iterator it = ps_->begin(); it != ps_->end(); ++it) {
    const PPL::NNC_Polyhedron d = f(it->pointset());
    if (!d.is_empty()) r->add_disjunct(d);
  }
  ps_ = std::move(r);
}

void Polyhedron::normalize_assign() { transform_disjuncts(normalize_disjunct); }

void Polyhedron::integer_hull_assign() { transform_disjuncts(integer_hull_disjunct); }

void Polyhedron::integer_hull_closed_assign() { transform_disjuncts(closed_integer_hull_disjunct); }

void Polyhedron::open_assign() { transform_disjuncts(open_disjunct); }

void Polyhedron::bound_coefficients_assign(unsigned n) {
  NNCPowerset r(ps_->space_dimension(), PPL::EMPTY);
  for (NNCPowerset::const_iterator it = ps_->begin(); it != ps_->end(); ++it)
    r.add_disjunct(bound_coefficients_disjunct(it->pointset(), n));
  if (ps_->contains(r))
    *ps_ = r;
  else
    integer_hull_assign();
}

bool Polyhedron::some_disjunct_contains_integer_hull(const PPL::NNC_Polyhedron& P) const {
  for (NNCPowerset::const_iterator it = ps_->begin(); it != ps_->end(); ++it)
    if (disjunct_contains_integer_hull(it->pointset(), P)) return true;
  return false;
}

bool Polyhedron::contains_integer_hull(const Polyhedron& other) const {
  for (NNCPowerset::const_iterator it = other.ps_->begin(); it != other.ps_->end(); ++it)
    if (!some_disjunct_contains_integer_hull(it->pointset())) return false;
  return true;
}

}  // namespace tivak
