// Time predecessors and interpolated minima of priced zones: the worked
// examples on 2 <= x <= 5 (rate 2, offset 10), facets of strict and
// unbounded zones, fixed differences, brute force on grid points (least or
// largest c(y + d) - r*d over the delays d into the zone), the safe time
// predecessors against DBMUnion::safe_time_predecessor, and the integer
// rates of the interpolated minimum.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cost/cost_dbm_test_util.hpp"
#include "cost/cost_dbm_union.hpp"
#include "numeric/dbm_union.hpp"

namespace tivak_test {
namespace {

using tivak::DBMUnion;

// A piece by its zone text, rates and offset.
struct Expect {
  DBM zone;
  std::vector<int> rates;
  time_bound offset;
};

void expect_pieces(const CostDBMUnion& u, const std::vector<Expect>& want) {
  ASSERT_EQ(u.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    const CostDBM& p = *u.pieces()[k];
    EXPECT_EQ(p.DBM::to_string(), want[k].zone.to_string());
    for (unsigned i = 1; i < want[k].rates.size(); ++i) EXPECT_EQ(p.rate(i), want[k].rates[i]);
    EXPECT_EQ(p.offset(), want[k].offset);
  }
}

// 2 <= x <= 5, rate 2, offset 10: cost 10 + 2(x - 2). S = 2.
CostDBM example() { return priced(interval(2, 5), {0, 2}, le(10)); }

TEST(CostDBMPast, WorkedExamples) {
  const CostDBM z = example();
  struct Case {
    const char* what;
    bool reduced;
    int r;
    std::vector<Expect> pieces;
  };
  const Case cases[] = {
      {"r = S", false, 2, {{interval(0, 5), {0, 2}, le(6)}}},
      {"r = S, reduced", true, 2, {{interval(0, 5), {0, 2}, le(6)}}},
      {"down, r < S",
       false,
       1,
       {{interval(2, 5), {0, 2}, le(10)}, {interval(0, 2), {0, 1}, le(8)}}},
      {"down, r > S", false, 3, {{interval(0, 5), {0, 3}, le(1)}}},
      {"reduced, r < S", true, 1, {{interval(0, 5), {0, 1}, le(11)}}},
      {"reduced, r > S",
       true,
       3,
       {{interval(2, 5), {0, 2}, le(10)}, {interval(0, 2), {0, 3}, le(4)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_pieces(c.reduced ? z.down_reduced(c.r) : z.down(c.r), c.pieces);
  }
  EXPECT_EQ(z.to_string(), example().to_string());
}

// The same pieces as texts: the cost function of each (clock A printed B
// in the expression) and its offset.
TEST(CostDBMPast, WorkedExampleTexts) {
  const CostDBM z = example();
  const CostDBM strict = priced(interval(2, 5, true), {0, 2}, lt(10));
  const CostDBM open = priced(interval(2, 5, true), {0, 2}, le(10));
  struct Case {
    const char* what;
    CostDBMUnion got;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"r = S", z.down(2), {"A in [0, 5]\n6 + 2*B -- <=6"}},
      {"down, r = 1", z.down(1), {"A in [2, 5]\n6 + 2*B -- <=10", "A in [0, 2]\n8 + B -- <=8"}},
      {"down, r = 3", z.down(3), {"A in [0, 5]\n1 + 3*B -- <=1"}},
      {"down_reduced, r = 1", z.down_reduced(1), {"A in [0, 5]\n11 + B -- <=11"}},
      {"down_reduced, r = 3",
       z.down_reduced(3),
       {"A in [2, 5]\n6 + 2*B -- <=10", "A in [0, 2]\n4 + 3*B -- <=4"}},
      // The zone's values approached: so are the least ones, 16 just
      // before x = 5 (the piece keeps x = 5 out).
      {"strict zone, down, r = 3", strict.down(3), {"A in [0, 5[\n1- + 3*B -- <1"}},
      // Exact values on 2 < x < 5. What the environment forces just before
      // x = 5 counts at its value; the largest value, just before 5 or just
      // after 2, is only approached.
      {"strict bounds, down, r = 3", open.down(3), {"A in [0, 5[\n1 + 3*B -- <=1"}},
      {"strict bounds, down_reduced, r = 1", open.down_reduced(1), {"A in [0, 5[\n11- + B -- <11"}},
      {"strict bounds, down_reduced, r = 3",
       open.down_reduced(3),
       {"A in ]2, 5[\n6 + 2*B -- <=10", "A in [0, 2]\n4- + 3*B -- <4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> texts;
    for (const auto& p : c.got) texts.push_back(p->to_string());
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(CostDBMPast, FacetsOfStrictAndUnboundedZones) {
  // 2 < x < 5: the way leaves the zone just before x = 5, so the face's
  // past keeps x < 5.
  const CostDBM strict = priced(interval(2, 5, true), {0, 2}, lt(10));
  expect_pieces(strict.down(3), {{zone(2, {{0, 1, le(0)}, {1, 0, lt(5)}}), {0, 3}, lt(1)}});
  // No upper bound: no way leaves the zone.
  const CostDBM open = priced(zone(2, {{0, 1, le(-2)}}), {0, 2}, le(10));
  EXPECT_TRUE(open.down(3).empty());
  EXPECT_TRUE(open.down_reduced(1).empty());
  // A lower bound 0: the lower facet's past is the facet itself, covered by
  // the zone at equal cost.
  const CostDBM at_zero = priced(interval(0, 5), {0, 2}, le(0));
  expect_pieces(at_zero.down(1), {{interval(0, 5), {0, 2}, le(0)}});
}

TEST(CostDBMPast, ReducedSkipsClocksOfFixedDifference) {
  // 1 <= x1 <= 3 and x1 = x2, rates 1 and 1 (S = 2): the class {1, 2} is
  // represented by clock 2.
  const DBM d = zone(3, {{0, 1, le(-1)}, {1, 0, le(3)}, {1, 2, le(0)}, {2, 1, le(0)}});
  const CostDBM z = priced(d, {0, 1, 1}, le(4));
  const DBM past = zone(3, {{0, 1, le(0)}, {1, 0, le(3)}, {1, 2, le(0)}, {2, 1, le(0)}});
  const DBM below = zone(3, {{0, 1, le(0)}, {1, 0, le(1)}, {1, 2, le(0)}, {2, 1, le(0)}});
  // r = 3: the zone, then the lower facet of clock 2 (rate 1 + 3 - 2).
  expect_pieces(z.down_reduced(3), {{d, {0, 1, 1}, le(4)}, {below, {0, 1, 2}, le(1)}});
  // r = 1: the upper facet of clock 2 (rate 1 + 1 - 2); cost 8 at (3, 3).
  expect_pieces(z.down_reduced(1), {{past, {0, 1, 0}, le(5)}});
  // x fixed at 2 (the reference is absorbed), y in [0, 4]: only the facets
  // of the representative x remain.
  const DBM fixed = zone(3, {{0, 1, le(-2)}, {1, 0, le(2)}, {2, 0, le(4)}, {0, 2, le(0)}});
  const CostDBM f = priced(fixed, {0, 1, 3}, le(0));
  EXPECT_EQ(f.down_reduced(5).size(), 2u);
  EXPECT_EQ(f.down_reduced(1).size(), 1u);
}

// ---- brute force --------------------------------------------------------------

// Brute force over the delays, for a point y of the half grid: the delays
// d = 0, 1/4, 1/2, ... up to two time units past every bound of the grid
// (the quarter grid holds both ends of the delays that lead y into z, and
// a delay inside every non-empty open range of them, since y and the
// bounds lie on the half grid). `reaches`: some delay leads y into z. The
// least and the largest 4*(c(y + d) - r*d) over the delays into z's
// closure are then the infimum and the supremum over those into z;
// `least_reached` and `largest_reached` tell whether a delay into z gives
// them. A zone still held at the last delays has no upper bound, and a
// value still falling (rising) there has no least (largest) value.
struct Delays {
  bool reaches = false;
  bool least_finite = true, largest_finite = true;
  bool least_reached = false, largest_reached = false;
  int64_t least = 0, largest = 0;
};

constexpr int64_t kQ = 4;  // units of the delay grid per time unit

Delays brute_force(const CostDBM& z, int r, const Point& y, int top) {
  DBM closed(z);
  closed.make_nonstrict();
  const int64_t last = kQ * (top + 2);
  Delays e;
  Point p(y.size(), 0);
  int64_t before_last = 0, at_last = 0;
  bool held_last = false, any = false;
  std::vector<std::pair<int64_t, bool>> values;  // value, delay into z
  for (int64_t d = 0; d <= last; ++d) {
    for (unsigned i = 1; i < y.size(); ++i) p[i] = 2 * y[i] + d;
    const bool inside = in(z, p, kQ);
    e.reaches = e.reaches || inside;
    if (!in(closed, p, kQ)) continue;
    const int64_t v = cost_at(z, p, kQ) - int64_t(r) * d;
    values.push_back({v, inside});
    if (!any) e.least = e.largest = v;
    e.least = std::min(e.least, v);
    e.largest = std::max(e.largest, v);
    any = true;
    if (d == last - 1) before_last = v;
    if (d == last) {
      at_last = v;
      held_last = true;
    }
  }
  for (const auto& [v, inside] : values) {
    e.least_reached = e.least_reached || (inside && v == e.least);
    e.largest_reached = e.largest_reached || (inside && v == e.largest);
  }
  if (held_last) {
    e.least_finite = at_last >= before_last;
    e.largest_finite = at_last <= before_last;
  }
  return e;
}

// The best value at y among the pieces of u holding it, in units 1/kQ, and
// whether every piece giving it marks it as approached.
bool best_at(const CostDBMUnion& u, const Point& y, bool largest, int64_t& best,
             bool* approached = nullptr) {
  Point p(y.size(), 0);
  for (unsigned i = 1; i < y.size(); ++i) p[i] = 2 * y[i];
  bool held = false, mark = false;
  for (const auto& piece : u) {
    if (!in(*piece, p, kQ)) continue;
    const int64_t v = cost_at(*piece, p, kQ);
    const bool m = piece->offset().is_strict();
    if (!held || (largest ? v > best : v < best)) {
      best = v;
      mark = m;
    } else if (v == best) {
      mark = mark && m;
    }
    held = true;
  }
  if (approached != nullptr) *approached = mark;
  return held;
}

// down (least value, minimum rule) and down_reduced (largest value,
// maximum rule) against the brute force at every point of the half grid:
// a point is held exactly when it reaches the zone, at the value of the
// brute force. The largest value is marked as approached exactly when no
// delay into the zone gives it (or the zone's values are approached); the
// least keeps the zone's mark.
void check_past(const CostDBM& z, int r, int top) {
  const CostDBMUnion down = z.down(r), reduced = z.down_reduced(r);
  EXPECT_TRUE(offsets_at_corners(down));
  EXPECT_TRUE(offsets_at_corners(reduced));
  const bool zone_mark = z.offset().is_strict();
  for (const Point& y : grid(z.dimension(), top, 2)) {
    const Delays e = brute_force(z, r, y, top);
    for (const bool largest : {false, true}) {
      SCOPED_TRACE(largest ? "down_reduced" : "down");
      int64_t best = 0;
      bool mark = false;
      const bool held = best_at(largest ? reduced : down, y, largest, best, &mark);
      if (e.reaches && (largest ? e.largest_finite : e.least_finite)) {
        ASSERT_TRUE(held);
        ASSERT_EQ(best, largest ? e.largest : e.least);
        ASSERT_EQ(mark, zone_mark || (largest && !e.largest_reached));
      } else {
        ASSERT_FALSE(held && !e.reaches);
      }
    }
  }
}

TEST(CostDBMPast, DownAgainstBruteForce) {
  Rand rnd(114);
  for (int round = 0; round < 240; ++round) {
    const unsigned n = round < 160 ? 2u + unsigned(round % 2) : 4u;
    const bool strict = round % 3 != 2;
    const DBM d = random_zone(rnd, n, 5, rnd.range(0, 3) != 0, strict);
    const std::vector<int> rates = random_rates(rnd, n, -3, 3);
    int64_t S = 0;
    for (int v : rates) S += v;
    const CostDBM z = priced(d, rates, time_bound(rnd.range(-5, 5), rnd.range(0, 3) != 0));
    const int r = int(S) + rnd.range(-3, 3);
    SCOPED_TRACE(z.to_string() + "\nr = " + std::to_string(r));
    check_past(z, r, 6);
  }
}

// The union forms on bounded zones without strict bounds (so that every
// value is reached and no facet holds more than its zone's past): at every
// point the least (largest) value over the pieces of down (down_reduced)
// is the least (largest) over the goal pieces that the point reaches.
TEST(CostDBMPast, DownOfUnionsAgainstBruteForce) {
  Rand rnd(1148);
  for (int round = 0; round < 60; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    const int r = rnd.range(-3, 4);
    CostDBMUnion g{int(n)};
    for (int t = rnd.range(2, 3); t > 0; --t)
      g.add(priced(random_zone(rnd, n, 5, true, false), random_rates(rnd, n, -2, 3),
                   le(rnd.range(-5, 5))));
    const CostDBMUnion down = g.down(r), reduced = g.down_reduced(r);
    EXPECT_TRUE(offsets_at_corners(down));
    EXPECT_TRUE(offsets_at_corners(reduced));
    SCOPED_TRACE("r = " + std::to_string(r));
    for (const Point& y : grid(n, 6, 2)) {
      bool reaches = false;
      int64_t least = 0, largest = 0;
      for (const auto& p : g) {
        const Delays e = brute_force(*p, r, y, 6);
        if (!e.reaches) continue;
        least = reaches ? std::min(least, e.least) : e.least;
        largest = reaches ? std::max(largest, e.largest) : e.largest;
        reaches = true;
      }
      int64_t got = 0;
      ASSERT_EQ(best_at(down, y, false, got), reaches);
      if (reaches) {
        ASSERT_EQ(got, least);
      }
      ASSERT_EQ(best_at(reduced, y, true, got), reaches);
      if (reaches) {
        ASSERT_EQ(got, largest);
      }
    }
  }
}

// ---- safe time predecessors -----------------------------------------------------

// With r equal to every piece's rate sum each past is a single zone with the
// goal's own bounds, so the zones are exactly those of the DBM construction
// (one bad zone or none).
TEST(CostDBMPast, SafeTimePredecessorZones) {
  Rand rnd(1145);
  for (int round = 0; round < 200; ++round) {
    const unsigned n = unsigned(rnd.range(2, 3));
    const int r = rnd.range(-2, 4);
    CostDBMUnion g{int(n)};
    const int count = rnd.range(1, 3);
    for (int t = 0; t < count; ++t) {
      std::vector<int> rates = random_rates(rnd, n, -2, 2);
      int sum = 0;
      for (unsigned i = 1; i + 1 < n; ++i) sum += rates[i];
      rates[n - 1] = r - sum;
      g.add(priced(random_zone(rnd, n, 6, rnd.coin(), rnd.coin()), rates, le(rnd.range(0, 5))));
    }
    DBMUnion bad(n);
    if (round % 4 != 0) bad.append(random_zone(rnd, n, 6, rnd.coin(), rnd.coin()));
    const DBMUnion want = DBMUnion::safe_time_predecessor(g.zones(), bad);
    SCOPED_TRACE(g.zones().to_string() + "\navoiding\n" + bad.to_string());
    EXPECT_TRUE(CostDBMUnion::safe_time_predecessor(g, bad, r).zones().equals(want));
    EXPECT_TRUE(CostDBMUnion::safe_time_predecessor_reduced(g, bad, r).zones().equals(want));
  }
}

// With other rates the pieces come from the faces where the ways enter or
// leave each goal zone; together they hold exactly the past of the zone
// (the goal zones bounded, so that every way leaves), so the zones are
// those of the DBM construction again.
TEST(CostDBMPast, SafeTimePredecessorZonesUnderOtherRates) {
  Rand rnd(1147);
  for (int round = 0; round < 200; ++round) {
    const unsigned n = unsigned(rnd.range(2, 3));
    CostDBMUnion g{int(n)};
    for (int t = rnd.range(1, 2); t > 0; --t)
      g.add(priced(random_zone(rnd, n, 6, true, rnd.coin()), random_rates(rnd, n, -2, 2),
                   le(rnd.range(0, 5))));
    DBMUnion bad(n);
    bad.append(random_zone(rnd, n, 6, rnd.coin(), rnd.coin()));
    const int r = rnd.range(-4, 4);
    const DBMUnion want = DBMUnion::safe_time_predecessor(g.zones(), bad);
    SCOPED_TRACE(g.zones().to_string() + "\navoiding\n" + bad.to_string());
    for (const DBMUnion& got : {CostDBMUnion::safe_time_predecessor(g, bad, r).zones(),
                                CostDBMUnion::safe_time_predecessor_reduced(g, bad, r).zones()}) {
      EXPECT_TRUE(got.equals(want));
    }
  }
}

TEST(CostDBMPast, SafeTimePredecessorWithoutBadZones) {
  CostDBMUnion g(2);
  g.add(example());
  g.add(priced(interval(6, 8), {0, 1}, le(3)));
  for (int r : {1, 2, 3}) {
    SCOPED_TRACE(r);
    const CostDBMUnion a = CostDBMUnion::safe_time_predecessor(g, DBMUnion(2u), r);
    const CostDBMUnion b = g.down(r);
    for (const Point& y : grid(2, 9, 2)) {
      const auto least = [&](const CostDBMUnion& u, bool& held) {
        int64_t v = 0;
        for (const auto& p : u)
          if (in(*p, y, 2) && (!held || cost_at(*p, y, 2) < v)) {
            v = cost_at(*p, y, 2);
            held = true;
          }
        return v;
      };
      bool ha = false, hb = false;
      ASSERT_EQ(least(a, ha), least(b, hb));
      ASSERT_EQ(ha, hb);
    }
  }
}

// ---- interpolated minimum -----------------------------------------------------------

TEST(CostDBMPast, MinOfInterpolatedEqualAndDisjoint) {
  const CostDBM a = example();
  expect_pieces(a.min_of_interpolated(a), {{interval(2, 5), {0, 2}, le(10)}});
  const CostDBM b = priced(interval(7, 9), {0, -1}, le(4));
  const std::string ta = a.to_string(), tb = b.to_string();
  expect_pieces(a.min_of_interpolated(b),
                {{interval(2, 5), {0, 2}, le(10)}, {interval(7, 9), {0, -1}, le(4)}});
  EXPECT_EQ(a.to_string(), ta);
  EXPECT_EQ(b.to_string(), tb);
}

// On the overlap the piece starts at the smaller corner cost and takes, per
// clock, the largest integer rate that stays at or below both costs at the
// clock's far end: floor((min(a, b) - offset) / width).
TEST(CostDBMPast, InterpolatedRates) {
  struct Case {
    const char* what;
    int hi;  // both zones 0 <= x <= hi
    int rate_a, offset_a, rate_b, offset_b;
    time_bound offset;
    int rate;
  };
  const Case cases[] = {
      // Far end: 6 + 2*1 = 8 against 8 + 2*4 = 16, from offset 6: (8 - 6)/2.
      {"exact quotient", 2, 1, 6, 4, 8, le(6), 1},
      // Offset -1, both at most -6 at x = 2: (-6 + 1)/2 = -2.5 gives -3.
      {"negative quotient rounds down", 2, -3, 0, 0, -1, le(-1), -3},
      // (2^54 + 2^28 - 1) / 2^28: exactly 2^26 plus a fraction; in doubles
      // the numerator rounds up to 2^54 + 2^28 and the rate to 2^26 + 1.
      {"beyond double precision", 268435456, 67108864, 268435455, 67108865, 0, le(0), 67108864},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CostDBM a = priced(interval(0, c.hi), {0, c.rate_a}, le(c.offset_a));
    const CostDBM b = priced(interval(0, c.hi), {0, c.rate_b}, le(c.offset_b));
    const CostDBMUnion m = a.min_of_interpolated(b);
    ASSERT_EQ(m.size(), 1u);
    const CostDBM& p = *m.pieces()[0];
    EXPECT_EQ(p.offset(), c.offset);
    EXPECT_EQ(p.rate(1), c.rate);
    // At most both costs at x = hi, and one more would exceed one of them.
    const int64_t w = c.hi;
    const int64_t least = std::min(c.offset_a + w * c.rate_a, c.offset_b + w * c.rate_b);
    EXPECT_LE(c.offset.value() + w * p.rate(1), least);
    EXPECT_GT(c.offset.value() + w * (p.rate(1) + 1), least);
  }
  // Unbounded or fixed clocks take the smaller rate.
  const CostDBM ua = priced(zone(2, {{0, 1, le(-1)}}), {0, 4}, le(2));
  const CostDBM ub = priced(zone(2, {{0, 1, le(0)}}), {0, 3}, le(0));
  const CostDBMUnion um = ua.min_of_interpolated(ub);
  EXPECT_EQ(um.pieces().back()->rate(1), 3);
  EXPECT_EQ(um.pieces().back()->offset(), le(2));
  const CostDBM fa = priced(interval(2, 2), {0, 5}, le(1));
  EXPECT_EQ(fa.min_of_interpolated(priced(interval(0, 4), {0, -7}, le(30)))
                .pieces()
                .back()
                ->rate(1),
            -7);
}

// Randomly: the pieces hold exactly A and B; outside the overlap each zone
// keeps its own cost, on it one piece no dearer than either at its corner.
TEST(CostDBMPast, MinOfInterpolatedPieces) {
  Rand rnd(1146);
  for (int round = 0; round < 150; ++round) {
    const unsigned n = unsigned(rnd.range(2, 3));
    const CostDBM a = priced(random_zone(rnd, n, 5, true, rnd.coin()),
                             random_rates(rnd, n, -2, 3), le(rnd.range(0, 6)));
    const CostDBM b = priced(random_zone(rnd, n, 5, true, rnd.coin()),
                             random_rates(rnd, n, -2, 3), le(rnd.range(0, 6)));
    SCOPED_TRACE(a.to_string() + "\n" + b.to_string());
    const CostDBMUnion m = a.min_of_interpolated(b);
    DBM both(a);
    both.intersect(b);
    for (const Point& y : grid(n, 5, 2)) {
      const bool ia = in(a, y, 2), ib = in(b, y, 2);
      int held = 0;
      for (const auto& p : m) {
        if (!in(*p, y, 2)) continue;
        ++held;
        if (ia != ib) {
          ASSERT_EQ(cost_at(*p, y, 2), cost_at(ia ? a : b, y, 2));
        }
      }
      // The pieces of one zone outside the other may overlap.
      if (ia && ib)
        ASSERT_EQ(held, 1);
      else
        ASSERT_EQ(held > 0, ia || ib);
    }
    if (both.is_empty()) continue;
    const CostDBM& p = *m.pieces().back();
    Point corner(n, 0);
    for (unsigned i = 1; i < n; ++i) corner[i] = -2 * int64_t(p(0, i).value());
    EXPECT_EQ(cost_at(p, corner, 2), std::min(cost_at(a, corner, 2), cost_at(b, corner, 2)));
  }
}

TEST(CostDBMPast, MinWithInterpolatedOfEmptyUnions) {
  const CostDBM a = example();
  const CostDBMUnion alone = CostDBMUnion::min_with_interpolated(a, CostDBMUnion(2));
  expect_pieces(alone, {{interval(2, 5), {0, 2}, le(10)}});
  CostDBMUnion u2(2);
  u2.add(a);
  u2.add(priced(interval(6, 7), {0, 1}, le(0)));
  for (auto f : {&CostDBMUnion::min_with_interpolated_union,
                 &CostDBMUnion::min_with_interpolated_union_max}) {
    const CostDBMUnion m = f(CostDBMUnion(2), u2);
    EXPECT_EQ(m.dimension(), 0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.pieces()[0], u2.pieces()[0]);
    EXPECT_EQ(m.pieces()[1], u2.pieces()[1]);
  }
  // A union against itself: the interpolated minimum of each pair.
  const CostDBMUnion self = CostDBMUnion::min_with_interpolated_union(u2, u2);
  EXPECT_EQ(self.zones().size(), 2u);
}

}  // namespace
}  // namespace tivak_test
