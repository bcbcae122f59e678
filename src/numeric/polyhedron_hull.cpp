// Disjunct-wise rewritings of a Polyhedron: normalisation by the gcd,
// closing and opening of strict constraints, bounded coefficients and the
// cutting-plane integer hull.

#include <cassert>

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

void integer_hull(PPL::NNC_Polyhedron& P) {
  const PPL::dimension_type n = P.space_dimension();
  for (;;) {
    // Both systems stay fixed for the whole pass.
    const PPL::Generator_System G = P.minimized_generators();
    const PPL::Constraint_System K = P.minimized_constraints();
    const PPL::NNC_Polyhedron before(P);
    bool cut = false;
    for (PPL::Generator_System::const_iterator g = G.begin(); g != G.end(); ++g) {
      if (!g->is_point() || g->divisor() == 1) continue;
      cut = true;
      // The constraints tight at g, each inequality with its own slack
      // dimension n + k: expression - s_k = 0.
      PPL::Constraint_System C;
      PPL::dimension_type k = 0;
      for (PPL::Constraint_System::const_iterator c = K.begin(); c != K.end(); ++c) {
        if (!saturates(*c, *g)) continue;
        if (c->is_equality()) {
          C.insert(*c);
        } else {
          C.insert(linear_expression_of(*c) - PPL::Variable(n + k) == 0);
          ++k;
        }
      }
      // The first coordinate that is not integral.
      PPL::dimension_type i = 0;
      while (i < n && g->coefficient(PPL::Variable(i)) % g->divisor() == 0) ++i;
      assert(i < n);
      // x_i as tied to the slacks alone.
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
      P.intersection_assign(R2);
    }
    // A pass that cuts nothing off cannot make progress: stop there.
    if (!cut || P == before) return;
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

}  // namespace tivak
