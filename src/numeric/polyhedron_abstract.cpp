// Abstraction of a polyhedron over parameters and clocks into a DBM over
// the clocks, each parameter replaced by the bound that loosens the
// constraint it appears in.

#include <cassert>

#include "driver/console.hpp"
#include "numeric/dbm.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

namespace {

[[noreturn]] void not_a_difference_bound() {
  fatal("Polyhedron parameter abstracting found non DBM constraint");
}

}  // namespace

void constraint_to_difference_bound(const PPL::Linear_Expression& e, unsigned np, unsigned D,
                                    const bool has_lower[], const bool has_upper[],
                                    const int lower[], const int upper[], unsigned& i,
                                    unsigned& j, int& bound, bool& missing) {
  auto coefficient = [&e](unsigned k) {
    return k < e.space_dimension() ? PPL::Coefficient(e.coefficient(PPL::Variable(k)))
                                   : PPL::Coefficient(0);
  };
  PPL::Coefficient b = e.inhomogeneous_term();
  missing = false;
  // Each parameter takes the bound that makes e largest.
  for (unsigned k = 0; k < np && !missing; ++k) {
    const PPL::Coefficient a = coefficient(k);
    if (a > 0) {
      if (has_upper[k])
        b += a * upper[k];
      else
        missing = true;
    } else if (a < 0) {
      if (has_lower[k])
        b += a * lower[k];
      else
        missing = true;
    }
  }
  // At most one clock of each sign.
  unsigned positive = 0, negative = 0;  // DBM indices, 0 for none
  PPL::Coefficient pc(0), nc(0);
  for (unsigned k = np; k < D; ++k) {
    const PPL::Coefficient a = coefficient(k);
    if (a > 0) {
      if (positive != 0) not_a_difference_bound();
      positive = k - np + 1;
      pc = a;
    } else if (a < 0) {
      if (negative != 0) not_a_difference_bound();
      negative = k - np + 1;
      nc = -a;
    }
  }
  i = j = 0;
  bound = 0;
  if (missing || (positive == 0 && negative == 0)) return;
  if (positive != 0 && negative != 0 && pc != nc) not_a_difference_bound();
  // From m*x_j - m*x_i + b >= 0: x_i - x_j <= b/m, rounded up.
  const PPL::Coefficient m = negative != 0 ? nc : pc;
  PPL::Coefficient q;
  mpz_cdiv_q(q.get_mpz_t(), b.get_mpz_t(), m.get_mpz_t());
  bound = coefficient_to_int(q, "abstracting a polyhedron bound");
  i = negative;
  j = positive;
}

DBM Polyhedron::abstract_parameters(unsigned np, const bool has_lower[], const bool has_upper[],
                                    const int lower[], const int upper[]) const {
  const unsigned D = space_dimension();
  assert(np <= D);
  DBM r(D - np + 1);
  if (ps_->size() == 0) {
    if (D == np) {
      // No clock to fix: the empty DBM (a negative diagonal).
      r.constrain(0, 0, time_bound(0, false));
      assert(r.is_empty());
    } else {
      r.constrain(1, 0, time_bound::le_zero);
      r.constrain(0, 1, time_bound::le_zero);
    }
    return r;
  }
  const PPL::Constraint_System& cs = ps_->begin()->pointset().minimized_constraints();
  for (PPL::Constraint_System::const_iterator c = cs.begin(); c != cs.end(); ++c) {
    const PPL::Linear_Expression e = linear_expression_of(*c);
    unsigned i, j;
    int bound;
    bool missing;
    constraint_to_difference_bound(e, np, D, has_lower, has_upper, lower, upper, i, j, bound,
                                   missing);
    if (i != j) r.constrain(i, j, time_bound(bound, !c->is_strict_inequality()));
    if (c->is_equality()) {
      constraint_to_difference_bound(-e, np, D, has_lower, has_upper, lower, upper, i, j, bound,
                                     missing);
      if (i != j) r.constrain(i, j, time_bound(bound, true));
    }
  }
  return r;
}

}  // namespace tivak
