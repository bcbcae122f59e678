// Abstraction of a parametric polyhedron into a DBM, and DBM-shaped
// polyhedra against the DBM operations (random zones, fixed seed).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fatal_check.hpp"
#include "numeric/dbm.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "polyhedron_test_util.hpp"

using tivak::DBM;
using tivak::LinearExpression;
using tivak::NNCPowerset;
using tivak::Polyhedron;
using tivak::time_bound;
using tivak::Var;
using tivak_test::convex;
using tivak_test::same_set;
namespace PPL = Parma_Polyhedra_Library;

namespace {

// With one parameter the clocks are X1 and X2; with two, X2 alone.
const PPL::Variable P0(0), P1(1), X1(1), X2(2);

// The zone of d as a polyhedron: clock k >= 1 is dimension k - 1, x_0 = 0.
Polyhedron zone(const DBM& d) {
  const unsigned n = d.dimension();
  // Starts as the universe or as no disjunct at all, so an empty zone returns before its entries
  // are read.
  Polyhedron p(n - 1, !d.is_empty());
  if (d.is_empty()) return p;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound b = d(i, j);
      if (i == j || !b.is_finite()) continue;
      // b.value() - x_i + x_j (op) 0
      LinearExpression e(b.value());
      // Entry (i, j) bounds x_i - x_j from above, and index 0 adds no term as x_0 is 0. An entry
      // (1, 0) of 5 gives 5 - x_1 >= 0; an entry (0, 1) of -2 gives x_1 - 2 >= 0.
      if (i > 0) e = e - Var(int(i) - 1);
      if (j > 0) e = e + Var(int(j) - 1);
      p.add_constraint(e, b.is_strict() ? 1 : 0);
    }
  return p;
}

// The DBM read back from a clock-only polyhedron.
DBM abstracted(const Polyhedron& p) {
  // With zero parameters there are no parameter bounds to supply, hence the null arrays.
  return p.abstract_parameters(0, nullptr, nullptr, nullptr, nullptr);
}

// Takes copies because closing modifies a DBM. Closing tightens every entry to its canonical
// value, so zones built from different constraints compare by their entries. Empty zones count as
// equal whatever their entries hold.
bool same_zone(DBM a, DBM b) {
  a.close();
  b.close();
  if (a.is_empty() || b.is_empty()) return a.is_empty() == b.is_empty();
  return a.relation(b) == tivak::DBM_EQUAL;
}

}  // namespace

TEST(PolyAbstract, Entries) {
  const bool lo[] = {true, true}, up[] = {true, true}, no_up[] = {false, false};
  // The parameters range over [2, 5] and [0, 3]. An upper clock bound uses the parameters' upper
  // bounds and a lower one their lower bounds, so x = p0 + p1 yields x <= 5 + 3 = 8 and x >= 2 +
  // 0, stored as -2. Without an upper bound on p, x <= p leaves no entry.
  const int lower[] = {2, 0}, upper[] = {5, 3};
  struct Case {
    const char* what;
    Polyhedron p;
    unsigned np;
    const bool* has_upper;
    // Expected finite entries (i, j, value, non-strict), the others infinite.
    std::vector<std::tuple<unsigned, unsigned, int, bool>> entries;
  } cases[] = {
      {"x <= p", convex(2, {X1 - P0 <= 0}), 1, up, {{1, 0, 5, true}}},
      {"x >= p", convex(2, {X1 - P0 >= 0}), 1, up, {{0, 1, -2, true}}},
      {"x <= p without upper bound", convex(2, {X1 - P0 <= 0}), 1, no_up, {}},
      {"x < p", convex(2, {X1 - P0 < 0}), 1, up, {{1, 0, 5, false}}},
      {"parameters only", convex(2, {P0 <= 4}), 1, up, {}},
      {"rounded up", convex(3, {2 * X1 - 2 * X2 + 3 >= 0}), 1, up, {{2, 1, 2, true}}},
      {"rounded up below zero", convex(3, {2 * X1 - 2 * X2 - 3 >= 0}), 1, up, {{2, 1, -1, true}}},
      {"equality over two parameters", convex(3, {X2 == P0 + P1}), 2, up,
       {{1, 0, 8, true}, {0, 1, -2, true}}},
      {"scaled clock", convex(2, {3 * X1 <= 7}), 1, up, {{1, 0, 3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DBM d = c.p.abstract_parameters(c.np, lo, c.has_upper, lower, upper);
    ASSERT_EQ(d.dimension(), c.p.space_dimension() - c.np + 1);
    EXPECT_FALSE(d.is_empty());
    DBM expected(d.dimension());
    for (const auto& e : c.entries)
      expected.constrain(std::get<0>(e), std::get<1>(e), time_bound(std::get<2>(e), std::get<3>(e)));
    EXPECT_TRUE(same_zone(d, expected)) << d.to_string() << "\nexpected\n" << expected.to_string();
  }
}

TEST(PolyAbstract, FirstDisjunctAndNoDisjunct) {
  const bool has[] = {true};
  const int lower[] = {0}, upper[] = {4};
  // The disjunct added first is the one read, so x >= 3 leaves no trace in the result.
  Polyhedron two(2, false);
  two.union_assign(convex(2, {X1 <= 1}));
  two.union_assign(convex(2, {X1 >= 3}));
  DBM first(2);
  first.constrain(1, 0, time_bound(1, true));
  EXPECT_TRUE(same_zone(two.abstract_parameters(1, has, has, lower, upper), first));

  // No disjunct: clock 1 fixed at 0.
  DBM zero(3);
  // The two entries together force x_1 = 0, while clock 2 gets no constraint.
  zero.constrain(1, 0, time_bound::le_zero);
  zero.constrain(0, 1, time_bound::le_zero);
  EXPECT_TRUE(same_zone(Polyhedron(3, false).abstract_parameters(1, has, has, lower, upper), zero));
  // No disjunct and no clock: the empty one-dimensional DBM.
  const DBM none = Polyhedron(1, false).abstract_parameters(1, has, has, lower, upper);
  EXPECT_EQ(none.dimension(), 1u);
  EXPECT_TRUE(none.is_empty());
}

TEST(PolyAbstract, NonDifferenceConstraintsAreFatal) {
  const bool has[] = {true};
  // A DBM entry can hold only a difference of two clocks, so a sum of clocks or unequal
  // coefficients such as 2 and -1 must end the run instead of being approximated.
  const int bounds[] = {1};
  using tivak_test::FatalCase;
  const FatalCase cases[] = {
      {"two positive clocks",
       [&] { convex(3, {X1 + X2 >= 1}).abstract_parameters(1, has, has, bounds, bounds); },
       "Polyhedron parameter abstracting found non DBM constraint"},
      {"different magnitudes",
       [&] { convex(3, {2 * X1 - X2 >= 0}).abstract_parameters(1, has, has, bounds, bounds); },
       "Polyhedron parameter abstracting found non DBM constraint"},
      {"bound out of range",
       [&] {
         // The coefficient is given as text because 4000000000 does not fit a 32-bit int. The next
         // case, 2000000000, does fit one and fails only in the later conversion to a DBM entry,
         // hence its different message.
         convex(2, {X1 <= PPL::Coefficient("4000000000")})
             .abstract_parameters(1, has, has, bounds, bounds);
       },
       "overflow in abstracting a polyhedron bound: 4000000000"},
      {"bound beyond the DBM range",
       [&] { convex(2, {X1 <= 2000000000}).abstract_parameters(1, has, has, bounds, bounds); },
       "overflow in converting int to DBM coefficient: 2000000000"},
  };
  for (const FatalCase& c : cases) tivak_test::expect_fatal(c);
}

TEST(PolyAbstract, ZonesAgreeWithDBMOperations) {
  std::mt19937 rng(5150);
  std::uniform_int_distribution<int> idx(0, 2), val(-3, 5), coin(0, 1), count(1, 4);
  auto random_zone = [&]() {
    DBM d(3);
    d.constrain(0, 1, time_bound::le_zero);
    d.constrain(0, 2, time_bound::le_zero);
    // The one to four extra constraints may contradict the non-negative clocks, for instance x_1
    // <= -1, so some rounds cover empty zones.
    for (int k = count(rng); k > 0; --k) {
      const unsigned i = unsigned(idx(rng)), j = unsigned(idx(rng));
      if (i != j) d.constrain(i, j, time_bound(val(rng), coin(rng) == 1));
    }
    return d;
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const DBM a = random_zone(), b = random_zone();
    const Polyhedron pa = zone(a), pb = zone(b);
    EXPECT_EQ(pa.is_empty(), a.is_empty());
    // The round trip holds for non-empty zones only: a polyhedron without disjunct is abstracted
    // to clock 1 fixed at 0, not to an empty DBM.
    if (!a.is_empty()) {
      EXPECT_TRUE(same_zone(abstracted(pa), a));
    }

    DBM i(a);
    i.intersect(b);
    Polyhedron pi(pa);
    pi.intersection_assign(pb);
    EXPECT_TRUE(same_set(pi, zone(i)));

    // Intersection is checked for empty zones as well; the operations below start from a non-empty
    // zone, each on its own copy of a.
    if (a.is_empty()) continue;
    // Both clocks advance at rate 1, matching the uniform delay of up().
    const int ones[] = {1, 1};
    DBM u(a);
    u.up();
    Polyhedron pu(pa);
    pu.time_elapse_assign(ones);
    EXPECT_TRUE(same_set(pu, zone(u)));
    EXPECT_TRUE(same_zone(abstracted(pu), u));

    DBM r(a);
    r.reset(2);
    Polyhedron pr(pa);
    // Clock 2 is dimension 1, since the polyhedron has no dimension for the reference clock.
    pr.affine_image(Var(1), LinearExpression(0), 1);
    EXPECT_TRUE(same_set(pr, zone(r)));

    DBM f(a);
    f.free_clock(1);
    Polyhedron pf(pa);
    pf.unconstrain(0);
    // Unconstraining the dimension also drops x_1 >= 0, which free_clock keeps, so the bound is
    // put back before comparing.
    pf.add_constraint(LinearExpression(Var(0)), 0);
    EXPECT_TRUE(same_set(pf, zone(f)));
  }
}
