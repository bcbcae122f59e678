// Priced zones: re-basing of the offset on every zone change (worked
// examples and a random oracle that keeps the cost function apart), the
// cached cost expression, remapping, the coverage tests (examples and
// brute force on grid points), the text, and overflows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cost/cost_dbm.hpp"
#include "cost/cost_dbm_test_util.hpp"
#include "numeric/fatal_check.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak_test {
namespace {

using tivak::Avalue;
using tivak::LinearExpression;

const time_bound inf = time_bound::infinity;

TEST(CostDBM, FromZoneCostsNothing) {
  const CostDBM c(interval(2, 5));
  EXPECT_EQ(c.offset(), time_bound::le_zero);
  EXPECT_EQ(c.rate(1), 0);
  EXPECT_TRUE(c.expression() == LinearExpression(0));
  EXPECT_EQ(c.to_string(), "A in [2, 5]\n0 -- <=0");
}

// x >= 0 with rate 3 and offset 0 (cost 3x), then a lower bound. The
// corner is read by value: a strict lower bound leaves the offset's mark
// alone, and an approached offset stays approached.
TEST(CostDBM, ConstrainRebasesTheOffset) {
  struct Case {
    const char* what;
    int rate;
    time_bound start;  // the offset at x = 0
    time_bound lower;  // entry (0, 1)
    time_bound offset;
    std::string text;
  };
  const Case cases[] = {
      {"x >= 2", 3, le(0), le(-2), le(6), "A in [2, inf[\n3*B -- <=6"},
      {"x > 2", 3, le(0), lt(-2), le(6), "A in ]2, inf[\n3*B -- <=6"},
      {"x > 2, rate 0", 0, le(0), lt(-2), le(0), "A in ]2, inf[\n0 -- <=0"},
      {"approached, x >= 2", 3, lt(0), le(-2), lt(6), "A in [2, inf[\n0- + 3*B -- <6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CostDBM z = priced(zone(2, {{0, 1, le(0)}}), {0, c.rate}, c.start);
    z.constrain(0, 1, c.lower);
    EXPECT_EQ(z.offset(), c.offset);
    EXPECT_EQ(z.to_string(), c.text);
    // The cost function itself is unchanged: rate 3 from 0 at the origin.
    const LinearExpression e = z.cost_expression();
    EXPECT_EQ(e.coefficient(1), c.rate);
    EXPECT_EQ(e.constant().numerator(), 0);
  }
}

TEST(CostDBM, EmptiedByIntersectionKeepsTheCostAtTheOrigin) {
  // 2 <= x <= 5, rate 2, offset 10: cost 6 + 2x.
  CostDBM z = priced(interval(2, 5), {0, 2}, le(10));
  z.intersect(interval(7, 9));
  EXPECT_TRUE(z.is_empty());
  EXPECT_EQ(z.offset(), le(6));
  // Nothing changes an empty priced zone any more.
  z.constrain(1, 0, le(1));
  EXPECT_EQ(z.offset(), le(6));
}

TEST(CostDBM, RemapMovesRatesWithTheirClocks) {
  // 1 <= x <= 4, 2 <= y <= 3; rates 5 and 7, offset 9.
  const DBM d = zone(3, {{0, 1, le(-1)}, {1, 0, le(4)}, {0, 2, le(-2)}, {2, 0, le(3)}});
  const CostDBM base = priced(d, {0, 5, 7}, le(9));
  {
    SCOPED_TRACE("swap and add a clock");
    CostDBM z(base);
    const int map[] = {0, 2, 3, 1};  // 3 is the old dimension: a new clock
    z.remap(map, 4);
    EXPECT_EQ(z.dimension(), 4u);
    EXPECT_EQ(z.rate(1), 7);
    EXPECT_EQ(z.rate(2), 0);
    EXPECT_EQ(z.rate(3), 5);
    EXPECT_EQ(z.offset(), le(9));
    EXPECT_EQ(z(0, 1), le(-2));
    EXPECT_EQ(z(2, 0), inf);
    EXPECT_EQ(z.cost_expression().coefficient(3), 5);
  }
  {
    SCOPED_TRACE("drop a clock");
    CostDBM z(base);
    const int map[] = {0, 2};
    z.remap(map, 2);
    EXPECT_EQ(z.rate(1), 7);
    EXPECT_EQ(z.offset(), le(9));
    EXPECT_EQ(z.to_string(), "A in [2, 3]\n-5 + 7*B -- <=9");
  }
}

TEST(CostDBM, AddOffset) {
  CostDBM z = priced(interval(2, 5), {0, 2}, le(10));
  const std::string before = z.to_string();
  z.add_offset(le(-4));
  EXPECT_EQ(z.offset(), le(6));
  EXPECT_EQ(z.to_string(), "A in [2, 5]\n2 + 2*B -- <=6");
  z.add_offset(lt(0));
  EXPECT_EQ(z.offset(), lt(6));
  EXPECT_NE(z.to_string(), before);
}

TEST(CostDBM, CoverageExamples) {
  const DBM d = interval(0, 4);
  struct Case {
    const char* what;
    CostDBM a, b;
    bool cheaper, dearer, same;
  };
  const Case cases[] = {
      {"b outside a, whatever the costs", priced(interval(0, 3), {0, 0}, le(-100)),
       priced(d, {0, 0}, le(100)), false, false, false},
      {"strict 5 against 5", priced(d, {0, 1}, lt(5)), priced(d, {0, 1}, le(5)), true, false,
       false},
      {"5 against strict 5", priced(d, {0, 1}, le(5)), priced(d, {0, 1}, lt(5)), false, true,
       false},
      {"4 against 5", priced(d, {0, 1}, le(4)), priced(d, {0, 1}, le(5)), true, false, false},
      {"5 against 4", priced(d, {0, 1}, le(5)), priced(d, {0, 1}, le(4)), false, true, false},
      {"equal", priced(d, {0, 2}, le(3)), priced(d, {0, 2}, le(3)), true, true, true},
      // 1 + x against 3: cheaper up to 2, dearer beyond.
      {"crossing", priced(d, {0, 1}, le(1)), priced(d, {0, 0}, le(3)), false, false, false},
      // On [0, 2] inside [0, 4]: 1 + x is at most 3 there.
      {"smaller zone decides", priced(d, {0, 1}, le(1)), priced(interval(0, 2), {0, 0}, le(3)),
       true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.covers_cheaper(c.b), c.cheaper);
    EXPECT_EQ(c.a.covers_dearer(c.b), c.dearer);
    EXPECT_EQ(c.a.covers_same_cost(c.b), c.same);
  }
}

// Random sequences of intersections, constraints, offsets and remaps. The
// test keeps the cost function K + sum rate_i x_i itself; after every step
// the offset must be its value at the lowest corner, the expression must be
// the function, and the offset strict exactly when it started strict or a
// strict offset was added (strict bounds of the zone take no part).
TEST(CostDBM, OffsetOracle) {
  Rand r(112);
  for (int round = 0; round < 300; ++round) {
    unsigned n = unsigned(r.range(2, 4));
    DBM d = random_zone(r, n, 8, false, true);
    std::vector<int64_t> rate(n, 0);
    std::vector<int> rates = random_rates(r, n, -4, 6);
    int64_t K = r.range(-20, 20);
    int64_t corner = K;
    bool strict = r.coin();
    for (unsigned i = 1; i < n; ++i) {
      rate[i] = rates[i];
      corner -= rate[i] * d(0, i).value();
    }
    CostDBM z = priced(d, rates, time_bound(int(corner), !strict));
    for (int step = 0; step < 12 && !z.is_empty(); ++step) {
      const int op = r.range(0, 3);
      if (op == 0 || op == 1) {
        if (op == 0) {
          z.intersect(random_zone(r, n, 8, false, true));
        } else {
          const unsigned i = unsigned(r.range(0, int(n) - 1));
          unsigned j = unsigned(r.range(0, int(n) - 2));
          if (j >= i) ++j;
          z.constrain(i, j, time_bound(r.range(-6, 6), r.coin()));
        }
        if (z.is_empty()) {
          EXPECT_EQ(z.offset().value(), K);
          break;
        }
      } else if (op == 2) {
        const time_bound b(r.range(-9, 9), r.coin());
        z.add_offset(b);
        K += b.value();
        strict = strict || b.is_strict();
      } else {
        // A random order of the clocks, sometimes dropping the last or
        // adding a new one.
        std::vector<int> map(n);
        for (unsigned k = 0; k < n; ++k) map[k] = int(k);
        std::shuffle(map.begin() + 1, map.end(), r.gen);
        if (n > 2 && r.coin()) {
          const unsigned gone = unsigned(map.back());
          K -= rate[gone] * z(0, gone).value();
          map.pop_back();
        } else if (n < 5 && r.coin()) {
          map.push_back(int(n));
        }
        std::vector<int64_t> moved(map.size(), 0);
        for (unsigned k = 1; k < map.size(); ++k)
          if (unsigned(map[k]) != n) moved[k] = rate[unsigned(map[k])];
        z.remap(map.data(), unsigned(map.size()));
        n = unsigned(map.size());
        rate = moved;
      }
      SCOPED_TRACE(z.to_string());
      if (!z.is_empty()) {
        EXPECT_TRUE(offset_at_corner(z));
      }
      int64_t at_corner = K;
      for (unsigned i = 1; i < n; ++i) {
        EXPECT_EQ(z.rate(i), rate[i]);
        at_corner -= rate[i] * z(0, i).value();
      }
      EXPECT_EQ(z.offset().value(), at_corner);
      EXPECT_EQ(z.offset().is_strict(), strict);
      const LinearExpression e = z.cost_expression();
      EXPECT_EQ(e.constant().numerator(), K);
      EXPECT_EQ(e.constant().denominator(), 1);
      for (unsigned i = 1; i < n; ++i) EXPECT_EQ(e.coefficient(i), rate[i]);
    }
  }
}

// With bounded non-strict zones of integer bounds and non-strict offsets the
// extreme difference of two costs lies on an integer vertex, so the
// coverage tests can be decided on the integer points of the covered zone.
TEST(CostDBM, CoverageOracle) {
  Rand r(113);
  for (int round = 0; round < 400; ++round) {
    const unsigned n = unsigned(r.range(2, 4));
    const DBM da = random_zone(r, n, 5, true, false);
    // Half of the time the covered zone is cut out of the covering one.
    DBM db = random_zone(r, n, 5, true, false);
    if (r.coin()) {
      db = da;
      db.constrain(unsigned(r.range(1, int(n) - 1)), 0, le(r.range(1, 5)));
      if (db.is_empty()) continue;
    }
    const CostDBM a = priced(da, random_rates(r, n, -2, 3), le(r.range(-5, 8)));
    CostDBM b = priced(db, random_rates(r, n, -2, 3), le(0));
    // Offsets near a's cost at b's corner, so that both answers occur.
    Point corner(n, 0);
    for (unsigned i = 1; i < n; ++i) corner[i] = -db(0, i).value();
    b.add_offset(le(int(cost_at(a, corner, 1)) + r.range(-2, 2)));
    bool inside = true, cheaper = true, dearer = true;
    for (const Point& p : grid(n, 5, 1)) {
      if (!in(db, p, 1)) continue;
      if (!in(da, p, 1)) inside = false;
      const int64_t ca = cost_at(a, p, 1), cb = cost_at(b, p, 1);
      cheaper = cheaper && ca <= cb;
      dearer = dearer && ca >= cb;
    }
    SCOPED_TRACE(a.to_string() + "\n" + b.to_string());
    EXPECT_EQ(a.covers_cheaper(b), inside && cheaper);
    EXPECT_EQ(a.covers_dearer(b), inside && dearer);
    EXPECT_EQ(a.covers_same_cost(b), inside && cheaper && dearer);
  }
}

TEST(CostDBM, Overflows) {
  const FatalCase cases[] = {
      {"offset sum",
       [] {
         CostDBM z = priced(interval(0, 1), {0, 1}, le(1000000000));
         z.add_offset(le(1000000000));
       },
       "overflow in converting int to DBM coefficient: 2000000000"},
      {"re-basing product",
       [] {
         CostDBM z = priced(interval(3, 5), {0, 1000000000}, le(0));
         z.constrain(1, 0, le(4));
       },
       "overflow in multiplying DBM coefficients: <=-3 and 1000000000"},
  };
  for (const FatalCase& c : cases) expect_fatal(c);
}

}  // namespace
}  // namespace tivak_test
