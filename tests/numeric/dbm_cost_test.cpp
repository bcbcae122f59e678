#include <gtest/gtest.h>

#include "numeric/ppl.hpp"
#include <random>
#include <unistd.h>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_test_util.hpp"
#include "numeric/linear_expression.hpp"

namespace PPL = Parma_Polyhedra_Library;
using tivak::Avalue;
using tivak::DBM;
using tivak::LinearExpression;
using tivak::time_bound;
using tivak_test::le;
using tivak_test::lt;
using tivak_test::zone;
using tivak::Var;

namespace {

// The rational parts of a valuation satisfy every entry, non-strictly
// (in_closure); the valuation, without epsilon parts, satisfies every entry,
// strict ones strictly (in_zone).
bool satisfies(const DBM& d, const std::vector<Avalue>& x, bool strictly) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound b = d(i, j);
      if (i == j || b == time_bound::infinity) continue;
      if (strictly && (x[i].has_epsilon() || x[j].has_epsilon())) return false;
      // x_i - x_j <= value (< for a strict bound), cross-multiplied.
      const int64_t ni = x[i].numerator(), di = x[i].denominator();
      const int64_t nj = x[j].numerator(), dj = x[j].denominator();
      const int64_t lhs = ni * dj - nj * di, rhs = int64_t(b.value()) * di * dj;
      if ((strictly && b.is_strict()) ? lhs >= rhs : lhs > rhs) return false;
    }
  return true;
}

bool in_closure(const DBM& d, const std::vector<Avalue>& x) { return satisfies(d, x, false); }
bool in_zone(const DBM& d, const std::vector<Avalue>& x) { return satisfies(d, x, true); }

// sum c_i x_i at the rational parts of a valuation.
Avalue objective_at(const std::vector<Avalue>& x, const std::vector<int>& c) {
  Avalue sum(0);
  for (size_t i = 1; i < x.size(); ++i)
    sum = sum + Avalue(x[i].numerator(), 0, 0, x[i].denominator()) * c[i];
  return sum;
}

}  // namespace

TEST(DBMCost, Examples) {
  const DBM closed = zone(2, {{1, 0, le(5)}, {0, 1, le(-2)}});
  const DBM open_low = zone(2, {{1, 0, le(5)}, {0, 1, lt(-2)}});
  const DBM open_high = zone(2, {{1, 0, lt(5)}, {0, 1, le(-2)}});
  const DBM from3 = zone(2, {{0, 1, le(-3)}});
  const DBM pair =
      zone(3, {{1, 0, le(4)}, {0, 1, le(-1)}, {2, 0, le(5)}, {0, 2, le(0)}, {2, 1, le(1)}});
  // 1 < x <= 5, 0 <= y < 4, y - x < -1: -x - 2y approaches -13 at (5, 4)
  // without reaching it, through two strict bounds.
  const DBM strict2 =
      zone(3, {{1, 0, le(5)}, {0, 1, lt(-1)}, {2, 0, lt(4)}, {0, 2, le(0)}, {2, 1, lt(-1)}});
  const LinearExpression x(Var(1)), y(Var(2));
  struct Case {
    const char* what;
    const DBM& d;
    LinearExpression e;
    Avalue value;
    std::vector<Avalue> at;
  } cases[] = {
      {"min x", closed, x, Avalue(2), {0, 2}},
      {"min -x", closed, (-1) * x, Avalue(-5), {0, 5}},
      {"open lower end", open_low, x, Avalue(2, 1), {0, Avalue(2, 1)}},
      {"open upper end", open_high, (-1) * x, Avalue(-5, 1), {0, Avalue(5, -1)}},
      {"no upper bound", from3, 2 * x, Avalue(6), {0, 3}},
      {"zero coefficients: constant, lowest corner",
       pair,
       LinearExpression(7),
       Avalue(7),
       {0, 1, 0}},
      {"two clocks", pair, x - 2 * y, Avalue(-6), {0, 4, 5}},
      {"constant added", closed, x + 7, Avalue(9), {0, 2}},
      {"two strict bounds", strict2, (-1) * x - 2 * y, Avalue(-13, 1), {0, 5, Avalue(4, -1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Avalue> out;
    EXPECT_EQ(c.d.minimize_at(c.e, out), c.value);
    EXPECT_EQ(c.d.minimize(c.e), c.value);
    ASSERT_EQ(out.size(), c.at.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.at[i]) << i;
  }
  EXPECT_EQ(open_low.minimize(x).to_string(), "2+");
  EXPECT_EQ(closed.maximize(x), Avalue(5));
  EXPECT_EQ(open_high.maximize(x), Avalue(5, -1));
  EXPECT_EQ(from3.maximize(x), Avalue::infinity);
  const int c[] = {0, 1, -2};
  EXPECT_EQ(pair.minimize_coefficients(c), Avalue(-6));
}

// Objectives unbounded below, and bounded objectives over unbounded zones
// where a clock with a negative coefficient has no upper bound.
TEST(DBMCost, UnboundedZones) {
  const LinearExpression x(Var(1)), y(Var(2)), z(Var(3));
  // x, y, z >= 0, x <= z, y <= z: moving all three up lowers -2x - 2y + 3z
  // although each clock's own upper closure does not.
  const DBM cone =
      zone(4, {{0, 1, le(0)}, {0, 2, le(0)}, {0, 3, le(0)}, {1, 3, le(0)}, {2, 3, le(0)}});
  // x, y >= 0 and x - y <= 3, nothing else.
  const DBM strip = zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {1, 2, le(3)}});
  const DBM strict_strip = zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {1, 2, lt(3)}});
  struct Case {
    const char* what;
    const DBM& d;
    LinearExpression e;
    Avalue value;
  } cases[] = {
      {"-x over x >= 0", strip, (-1) * x, Avalue::minus_infinity},
      {"a direction of three clocks", cone, (-2) * x - 2 * y + 3 * z, Avalue::minus_infinity},
      {"the same, bounded", cone, (-2) * x - 2 * y + 5 * z, Avalue(0)},
      {"y - x bounded by the difference", strip, y - x, Avalue(-3)},
      {"strict difference", strict_strip, y - x, Avalue(-3, 1)},
      {"y - 2x unbounded", strip, y - 2 * x, Avalue::minus_infinity},
      {"2y - x reaches -3 at x = 3, y = 0", strip, 2 * y - x, Avalue(-3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Avalue> out;
    EXPECT_EQ(c.d.minimize_at(c.e, out), c.value);
    if (!c.value.is_infinite()) {
      EXPECT_TRUE(in_closure(c.d, out));
      Avalue sum(0);
      for (const auto& t : c.e.terms()) sum = sum + out[t.first] * t.second;
      EXPECT_EQ(sum.numerator(), c.value.numerator());
      EXPECT_EQ(sum.denominator(), c.value.denominator());
    }
  }
  EXPECT_EQ(strip.maximize(x - y), Avalue(3));
  EXPECT_EQ(strip.maximize(x), Avalue::infinity);
  EXPECT_EQ(DBM(2).maximize(LinearExpression(Var(1))), Avalue::infinity);
  DBM empty = zone(2, {{1, 0, le(1)}, {0, 1, le(-2)}});
  ASSERT_TRUE(empty.is_empty());
  EXPECT_EQ(empty.minimize(x), Avalue::infinity);
}

// Random zones against the polyhedra library: value, whether it is reached,
// and a valuation of the closure reaching it.
TEST(DBMCost, AgreesWithPolyhedra) {
  std::mt19937 gen(31);
  auto range = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };
  int unbounded = 0, open = 0;
  for (int t = 0; t < 4000; ++t) {
    const unsigned n = unsigned(range(2, 6));
    const bool boxed = t % 3 != 0;
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound::le_zero);
      if (boxed) d.constrain(i, 0, le(5));
    }
    for (int k = range(0, int(n) + 2); k > 0; --k) {
      const unsigned i = unsigned(range(0, int(n) - 1));
      unsigned j = unsigned(range(0, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(range(-5, 5), range(0, 1) == 1));
    }
    if (d.is_empty()) continue;
    std::vector<int> c(n, 0);
    for (unsigned i = 1; i < n; ++i) c[i] = range(-3, 3);

    PPL::NNC_Polyhedron ph(n - 1, PPL::UNIVERSE);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) {
        const time_bound b = d(i, j);
        if (i == j || b == time_bound::infinity) continue;
        PPL::Linear_Expression e;
        if (i > 0) e += PPL::Variable(i - 1);
        if (j > 0) e -= PPL::Variable(j - 1);
        if (b.is_strict())
          ph.add_constraint(e < PPL::Coefficient(b.value()));
        else
          ph.add_constraint(e <= PPL::Coefficient(b.value()));
      }
    PPL::Linear_Expression obj;
    for (unsigned i = 1; i < n; ++i) obj += c[i] * PPL::Variable(i - 1);
    PPL::Coefficient num, den;
    bool reached = false;
    PPL::Generator g = PPL::point();
    const bool bounded = ph.minimize(obj, num, den, reached, g);

    std::vector<Avalue> out;
    const Avalue m = d.min_cost_flow(c.data(), out);
    SCOPED_TRACE(d.to_string());
    if (!bounded) {
      ++unbounded;
      ASSERT_EQ(m, Avalue::minus_infinity);
      continue;
    }
    ASSERT_FALSE(m.is_infinite());
    EXPECT_EQ(int64_t(m.numerator()) * den.get_si(), num.get_si() * m.denominator());
    EXPECT_EQ(m.has_epsilon(), !reached);
    if (!reached) {
      ++open;
      EXPECT_EQ(m, Avalue(m.numerator(), 1, 0, m.denominator()));  // epsilon +1
    }
    ASSERT_EQ(out.size(), n);
    EXPECT_EQ(out[0], Avalue(0));
    EXPECT_TRUE(in_closure(d, out));
    EXPECT_EQ(objective_at(out, c), Avalue(m.numerator(), 0, 0, m.denominator()));
  }
  EXPECT_GT(unbounded, 20);
  EXPECT_GT(open, 20);
}

namespace {

Avalue value_at(const std::vector<int>& c, const std::vector<Avalue>& x) {
  Avalue sum(0);
  for (size_t i = 1; i < c.size(); ++i) sum = sum + x[i] * c[i];
  return sum;
}

}  // namespace

TEST(DBMCost, PointOfLeastCostExamples) {
  struct Case {
    const char* name;
    DBM d;
    std::vector<int> c;
    const char* value;
    const char* point;  // x_1 .. x_{n-1}, space separated
  };
  const Case cases[] = {
      // Reached at a closed bound.
      {"closed", zone(2, {{0, 1, le(-2)}, {1, 0, le(5)}}), {0, 1}, "2", "2"},
      // 2 < x <= 5: 3 costs 3, not below 2 + 1; 5/2 does.
      {"open lower bound", zone(2, {{0, 1, lt(-2)}, {1, 0, le(5)}}), {0, 1}, "5/2", "5/2"},
      // Reached although the lowest corner is on a strict bound: y costs
      // nothing and may not be 0.
      {"reached off the corner", zone(3, {{0, 1, le(-1)}, {1, 0, le(4)}, {0, 2, lt(0)},
                                          {2, 0, le(3)}}),
       {0, 2, 0}, "2", "1 1"},
      // 0 < x < 2, y > x, y <= 2, cost x - y: just above -2, not reached.
      {"two strict bounds", zone(3, {{0, 1, lt(0)}, {1, 0, lt(2)}, {1, 2, lt(0)},
                                     {2, 0, le(2)}}),
       {0, 1, -1}, "-3/2", "1/2 2"},
  };
  for (const Case& t : cases) {
    std::vector<Avalue> out;
    const Avalue v = t.d.min_cost_point(t.c.data(), out);
    EXPECT_EQ(v.to_string(), t.value) << t.name;
    std::string point;
    for (size_t i = 1; i < out.size(); ++i) point += (i > 1 ? " " : "") + out[i].to_string();
    EXPECT_EQ(point, t.point) << t.name;
    EXPECT_TRUE(in_zone(t.d, out)) << t.name;
  }
}

// Random zones: the point lies in the zone with its strict bounds, its
// value is the infimum where the infimum is reached, else above it by less
// than 1; an objective unbounded below gives minus infinity and some point
// of the zone.
TEST(DBMCost, PointOfLeastCostOnRandomZones) {
  std::mt19937 gen(37);
  auto range = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };
  int open = 0, unbounded = 0;
  for (int t = 0; t < 1500; ++t) {
    const unsigned n = unsigned(range(2, 4));
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound::le_zero);
      if (t % 3 != 0) d.constrain(i, 0, le(5));
    }
    for (int k = range(0, int(n) + 2); k > 0; --k) {
      const unsigned i = unsigned(range(0, int(n) - 1));
      unsigned j = unsigned(range(0, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(range(-5, 5), range(0, 1) == 1));
    }
    if (d.is_empty()) continue;
    std::vector<int> c(n, 0);
    for (unsigned i = 1; i < n; ++i) c[i] = range(-3, 3);
    std::vector<Avalue> corner, out;
    const Avalue infimum = d.min_cost_flow(c.data(), corner);
    const Avalue v = d.min_cost_point(c.data(), out);
    SCOPED_TRACE(d.to_string());
    ASSERT_EQ(out.size(), n);
    EXPECT_EQ(out[0], Avalue(0));
    EXPECT_TRUE(in_zone(d, out));
    if (infimum.is_infinite()) {
      ++unbounded;
      EXPECT_EQ(v, Avalue::minus_infinity);
      continue;
    }
    EXPECT_EQ(v, value_at(c, out));
    const Avalue below(infimum.numerator(), 0, 0, infimum.denominator());
    if (!infimum.has_epsilon()) {
      EXPECT_EQ(v, infimum);
    } else {
      ++open;
      EXPECT_LT(below, v);
      EXPECT_LT(v, below + Avalue(1));
    }
  }
  EXPECT_GT(open, 20);
  EXPECT_GT(unbounded, 20);
}

namespace {

// The minimum by clock groups agrees with the flow on d and c: same value
// (epsilon included); a finite one is reached by a valuation of the closure.
void expect_same_minimum(const DBM& d, const std::vector<int>& c) {
  std::vector<Avalue> by_groups, by_flow;
  const Avalue m = d.min_cost_by_clock_groups(c.data(), by_groups);
  ASSERT_EQ(m, d.min_cost_flow(c.data(), by_flow));
  LinearExpression e(0);
  for (unsigned i = 1; i < c.size(); ++i) e = e + c[i] * LinearExpression(Var(i));
  EXPECT_EQ(m, d.minimize(e));
  ASSERT_EQ(by_groups.size(), d.dimension());
  EXPECT_EQ(by_groups[0], Avalue(0));
  if (m.is_infinite()) return;
  EXPECT_TRUE(in_closure(d, by_groups));
  EXPECT_EQ(objective_at(by_groups, c), Avalue(m.numerator(), 0, 0, m.denominator()));
}

}  // namespace

TEST(DBMCost, ClockGroupsOnFixedZones) {
  const DBM closed = zone(2, {{1, 0, le(5)}, {0, 1, le(-2)}});
  const DBM open_high = zone(2, {{1, 0, lt(5)}, {0, 1, le(-2)}});
  const DBM pair =
      zone(3, {{1, 0, le(4)}, {0, 1, le(-1)}, {2, 0, le(5)}, {0, 2, le(0)}, {2, 1, le(1)}});
  const DBM strict2 =
      zone(3, {{1, 0, le(5)}, {0, 1, lt(-1)}, {2, 0, lt(4)}, {0, 2, le(0)}, {2, 1, lt(-1)}});
  const DBM cone =
      zone(4, {{0, 1, le(0)}, {0, 2, le(0)}, {0, 3, le(0)}, {1, 3, le(0)}, {2, 3, le(0)}});
  const DBM strip = zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {1, 2, le(3)}});
  // No bound relative to the reference: x - y = 2 may shift as a whole.
  const DBM floating = zone(3, {{1, 2, le(2)}, {2, 1, le(-2)}});
  struct Case {
    const char* what;
    const DBM& d;
    std::vector<int> c;
    Avalue value;
  } cases[] = {
      {"min x", closed, {0, 1}, Avalue(2)},
      {"min -x, open upper end", open_high, {0, -1}, Avalue(-5, 1)},
      {"two clocks", pair, {0, 1, -2}, Avalue(-6)},
      {"all zero", pair, {0, 0, 0}, Avalue(0)},
      {"two strict bounds", strict2, {0, -1, -2}, Avalue(-13, 1)},
      {"three clocks rise together", cone, {0, -2, -2, 3}, Avalue::minus_infinity},
      {"the same, bounded", cone, {0, -2, -2, 5}, Avalue(0)},
      {"2y - x over a strip", strip, {0, -1, 2}, Avalue(-3)},
      {"y - 2x over a strip", strip, {0, -2, 1}, Avalue::minus_infinity},
      {"a floating pair, the shift ignored", floating, {0, 1, -1}, Avalue(2)},
      {"a floating pair, the shift counted", floating, {0, 1, 0}, Avalue::minus_infinity},
      {"no clock", DBM(1), {0}, Avalue(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Avalue> out;
    EXPECT_EQ(c.d.min_cost_by_clock_groups(c.c.data(), out), c.value);
    expect_same_minimum(c.d, c.c);
  }
}

// Random closed zones, bounded or not, with and without x >= 0, strict
// bounds among them, and random costs: the two minimisations agree.
TEST(DBMCost, ClockGroupsAgreeWithTheFlow) {
  std::mt19937 gen(4242);
  auto range = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };
  int unbounded = 0, open = 0, finite = 0;
  for (int t = 0; t < 3000; ++t) {
    const unsigned n = unsigned(range(2, 7));
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      if (t % 5 != 0) d.constrain(0, i, time_bound::le_zero);
      if (t % 3 != 0) d.constrain(i, 0, le(range(2, 8)));
    }
    // Half of the zones get many constraints between clocks, where the
    // starting vertex is seldom the best.
    const bool dense = t % 2 == 0 && n >= 3;
    for (int k = range(0, dense ? 3 * int(n) : int(n) + 3); k > 0; --k) {
      const unsigned low = dense ? 1 : 0;
      const unsigned i = unsigned(range(int(low), int(n) - 1));
      unsigned j = unsigned(range(int(low), int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(range(-5, 5), range(0, 1) == 1));
    }
    if (d.is_empty()) continue;
    std::vector<int> c(n, 0);
    for (unsigned i = 1; i < n; ++i) c[i] = range(-3, 3);
    SCOPED_TRACE(d.to_string());
    expect_same_minimum(d, c);
    std::vector<Avalue> out;
    const Avalue m = d.min_cost_by_clock_groups(c.data(), out);
    if (m.is_infinite()) ++unbounded;
    else if (m.has_epsilon()) ++open;
    else ++finite;
  }
  EXPECT_GT(unbounded, 100);
  EXPECT_GT(open, 100);
  EXPECT_GT(finite, 100);
}

// On a matrix that is not closed (x2 <= 10 where x2 <= x1 <= 5 implies
// x2 <= 5), x2 - x1 is tight although the bound x2 <= 10 is not, and the
// group {0, x1} finds no room against x2.
TEST(DBMCostDeathTest, ClockGroupsRefuseAZeroGap) {
  DBM d(3);
  d(1, 0) = le(5);
  d(0, 1) = le(0);
  d(2, 0) = le(10);
  d(0, 2) = le(0);
  d(2, 1) = le(0);
  const int c[] = {0, 0, -1};
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the message goes to stdout
        std::vector<Avalue> out;
        d.min_cost_by_clock_groups(c, out);
      },
      testing::ExitedWithCode(1), "^Error: zero gap: 2 1\n5 5\n$");
}
