// Randomised checks of the DBM operations against their point sets.
//
// Zones have integer bounds (values in [-5, 5], strict or not), so with c
// clocks every region of the space holds a point of the grid of step
// 1/(c + 1): set equality and emptiness are decided on that grid (inside a
// box around the constants). Existence questions (projections, time
// successors) go to an independent Floyd-Warshall closure on scaled
// rational bounds. Fixed seeds, 1 to 3 clocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_union.hpp"

using tivak::DBM;
using tivak::DBMUnion;
using tivak::time_bound;

namespace {

const time_bound inf = time_bound::infinity;

// ---- reference difference constraints on scaled rationals --------------

// A bound on x_i - x_j in grid units (value * G), or none.
struct RBound {
  bool finite;
  int64_t v;
  bool nonstrict;
};

bool rless(const RBound& a, const RBound& b) {  // a tighter than b
  if (!b.finite) return a.finite;
  if (!a.finite) return false;
  return a.v < b.v || (a.v == b.v && !a.nonstrict && b.nonstrict);
}

RBound radd(const RBound& a, const RBound& b) {
  if (!a.finite || !b.finite) return {false, 0, true};
  return {true, a.v + b.v, a.nonstrict && b.nonstrict};
}

// A system of difference constraints over n indices (0 the reference).
struct RSystem {
  unsigned n;
  std::vector<RBound> m;
  explicit RSystem(unsigned dim) : n(dim), m(size_t(dim) * dim, RBound{false, 0, true}) {
    for (unsigned i = 0; i < n; ++i) m[i * n + i] = {true, 0, true};
  }
  RSystem(const DBM& d, int64_t G) : RSystem(d.dimension()) {
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) {
        const time_bound b = d(i, j);
        if (b != inf) add(i, j, {true, int64_t(b.value()) * G, !b.is_strict()});
      }
  }
  void add(unsigned i, unsigned j, RBound b) {
    if (rless(b, m[i * n + j])) m[i * n + j] = b;
  }
  void fix(unsigned i, int64_t v) {  // x_i = v (grid units)
    add(i, 0, {true, v, true});
    add(0, i, {true, -v, true});
  }
  // Floyd-Warshall; false when a negative cycle exists.
  bool close() {
    for (unsigned k = 0; k < n; ++k)
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
          const RBound s = radd(m[i * n + k], m[k * n + j]);
          if (rless(s, m[i * n + j])) m[i * n + j] = s;
        }
    for (unsigned i = 0; i < n; ++i)
      if (rless(m[i * n + i], RBound{true, 0, true})) return false;
    return true;
  }
};

bool ref_nonempty(const DBM& d) {
  RSystem r(d, 1);
  return r.close();
}

// ---- grid points ----------------------------------------------------------

struct Grid {
  unsigned n;                                // dimension (clocks + 1)
  int64_t G;                                 // points per unit
  int64_t lo, hi;                            // coordinate range in grid units
  std::vector<std::vector<int64_t>> points;  // entry 0 is the reference (0)
};

Grid make_grid(unsigned n, int R_lo, int R_hi) {
  Grid g{n, int64_t(n), int64_t(R_lo) * int64_t(n), int64_t(R_hi) * int64_t(n), {}};
  const unsigned c = n - 1;
  std::vector<int64_t> p(n, 0);
  std::function<void(unsigned)> rec = [&](unsigned i) {
    if (i > c) {
      g.points.push_back(p);
      return;
    }
    for (int64_t v = g.lo; v <= g.hi; ++v) {
      p[i] = v;
      rec(i + 1);
    }
  };
  if (c == 0)
    g.points.push_back(p);
  else
    rec(1);
  return g;
}

bool satisfies(time_bound b, int64_t diff, int64_t G) {
  if (b == inf) return true;
  const int64_t v = int64_t(b.value()) * G;
  return diff < v || (diff == v && !b.is_strict());
}

// Point membership: every entry holds (the empty flag is not read).
bool member(const DBM& d, const std::vector<int64_t>& p, int64_t G) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      if (i != j && !satisfies(d(i, j), p[i] - p[j], G)) return false;
  return true;
}

bool in(const DBM& d, const std::vector<int64_t>& p, int64_t G) {
  return !d.is_empty() && member(d, p, G);
}

bool in(const DBMUnion& u, const std::vector<int64_t>& p, int64_t G) {
  for (const auto& m : u)
    if (in(*m, p, G)) return true;
  return false;
}

// ---- random zones -----------------------------------------------------------

struct Rand {
  std::mt19937 gen;
  explicit Rand(unsigned seed) : gen(seed) {}
  int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
  bool coin() { return range(0, 1) == 1; }
  time_bound bound(int lo = -5, int hi = 5) { return time_bound(range(lo, hi), coin()); }
};

// A closed zone: clocks in [0, 5] when `boxed`, x >= 0 when `nonneg`, plus a
// few random constraints. Not necessarily non-empty.
DBM random_zone(Rand& r, unsigned n, bool boxed, bool nonneg = true, int extra = -1) {
  DBM d(n);
  for (unsigned i = 1; i < n; ++i) {
    if (nonneg || boxed) d.constrain(0, i, time_bound::le_zero);
    if (boxed) d.constrain(i, 0, time_bound(5, true));
  }
  const int k = extra >= 0 ? extra : r.range(1, int(n) + 2);
  for (int t = 0; t < k; ++t) {
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    unsigned j = unsigned(r.range(0, int(n) - 2));
    if (j >= i) ++j;
    d.constrain(i, j, r.bound());
  }
  return d;
}

DBM random_nonempty(Rand& r, unsigned n, bool boxed, bool nonneg = true) {
  for (;;) {
    DBM d = random_zone(r, n, boxed, nonneg);
    if (!d.is_empty()) return d;
  }
}

// A closed, non-empty zone whose clocks lie near 0 or near 4 * 10^8 (so
// that its bounds are far beyond 2^28 while every sum of two stays in
// range), with a few small differences.
DBM random_far_zone(Rand& r, unsigned n) {
  const int far = 400000000;
  for (;;) {
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      const int base = r.coin() ? far : 0;
      d.constrain(0, i, time_bound(-base - r.range(0, 3), r.coin()));
      if (r.coin()) d.constrain(i, 0, time_bound(base + r.range(3, 8), r.coin()));
    }
    for (int t = n > 2 ? r.range(0, int(n)) : 0; t > 0; --t) {
      const unsigned i = unsigned(r.range(1, int(n) - 1));
      unsigned j = unsigned(r.range(1, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(d(i, j) == inf ? r.range(-5, 5) : d(i, j).value() - r.range(0, 3),
                                   r.coin()));
    }
    if (!d.is_empty()) return d;
  }
}

unsigned random_dim(Rand& r) { return unsigned(r.range(2, 4)); }

// Cached grids: clocks in [-6, 6] and in [0, 6].
const Grid& grid(unsigned n, bool nonneg) {
  static std::vector<Grid> full, pos;
  auto& v = nonneg ? pos : full;
  if (v.empty())
    for (unsigned d = 1; d <= 4; ++d) v.push_back(make_grid(d, nonneg ? 0 : -6, 6));
  return v[n - 1];
}

// Runs f on every grid point.
template <class F>
void for_points(const Grid& g, F f) {
  for (const auto& p : g.points) f(p);
}

// Runs f on every grid point, or on `limit` random ones of a larger grid
// (three clocks), for the checks that close a reference system per point.
template <class F>
void for_some_points(const Grid& g, std::mt19937& gen, size_t limit, F f) {
  if (g.points.size() <= limit) return for_points(g, f);
  std::uniform_int_distribution<size_t> pick(0, g.points.size() - 1);
  for (size_t t = 0; t < limit; ++t) f(g.points[pick(gen)]);
}

bool closed_like_reference(const DBM& d) {
  RSystem r(d, 1);
  if (!r.close()) return false;
  for (unsigned i = 0; i < d.dimension(); ++i)
    for (unsigned j = 0; j < d.dimension(); ++j) {
      const RBound& b = r.m[i * d.dimension() + j];
      const time_bound e = d(i, j);
      if (b.finite != (e != inf)) return false;
      if (b.finite && (b.v != e.value() || b.nonstrict == e.is_strict())) return false;
    }
  return true;
}

}  // namespace

// ---- closure -------------------------------------------------------------

TEST(DBMOracle, ClosureKeepsThePointSet) {
  Rand r(11);
  int empties = 0;
  for (int t = 0; t < 300; ++t) {
    const unsigned n = random_dim(r);
    DBM raw(n);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        if (i != j && r.range(0, 3) != 0) raw(i, j) = r.bound();
    DBM full(raw);
    full.close();
    const bool nonempty = ref_nonempty(raw);
    ASSERT_EQ(full.is_empty(), !nonempty) << raw.to_string();
    if (full.is_empty()) {
      ++empties;
      continue;
    }
    EXPECT_TRUE(closed_like_reference(full)) << raw.to_string();
    const Grid& g = grid(n, false);
    for_points(g, [&](const std::vector<int64_t>& p) {
      ASSERT_EQ(member(raw, p, g.G), in(full, p, g.G));
    });
    // The same matrix built by incremental constraints from the universe.
    DBM inc(n);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        if (i != j) inc.constrain(i, j, raw(i, j));
    ASSERT_FALSE(inc.is_empty());
    EXPECT_EQ(inc.compare_bytes(full), 0);
  }
  EXPECT_GT(empties, 10);
}

namespace {

// The pivot step as defined, entry by entry on current values with the
// bound addition, stopping at the first diagonal entry that leaves <= 0.
void step_by_definition(DBM& d, bool& empty, unsigned k) {
  if (empty) return;
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound s = d(i, k) + d(k, j);
      if (s < d(i, j)) d(i, j) = s;
      if (i == j && d(i, i) != time_bound::le_zero) {
        empty = true;
        return;
      }
    }
}

bool same(const DBM& a, const DBM& b) {
  return a.is_empty() == b.is_empty() && a.compare_bytes(b) == 0;
}

// A raw (unclosed) matrix: small bounds, infinities, now and then minus
// infinity or one lower bound beyond 2^29 (the sums of the steps stay in
// range: a simple path crosses that entry once).
DBM random_raw(Rand& r, unsigned n) {
  DBM raw(n);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      if (i != j && r.range(0, 3) != 0) raw(i, j) = r.bound(-4, 9);
  if (r.range(0, 9) == 0) {
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    unsigned j = unsigned(r.range(0, int(n) - 2));
    if (j >= i) ++j;
    raw(i, j) = time_bound::minus_infinity;
  }
  if (r.range(0, 3) == 0) raw(0, unsigned(r.range(1, int(n) - 1))) = r.bound(-536870920, -536870910);
  return raw;
}

}  // namespace

// Closure and single steps against the step as defined, matrix bytes and
// flag alike, empty results (stopped part-way) included.
TEST(DBMOracle, ClosureStepsMatchTheirDefinition) {
  Rand r(19);
  int empties = 0;
  for (int t = 0; t < 3000; ++t) {
    const unsigned n = unsigned(r.range(2, 9));
    const DBM raw = random_raw(r, n);
    DBM want(raw);
    bool empty = false;
    for (unsigned k = 0; k < n; ++k) step_by_definition(want, empty, k);
    DBM got(raw);
    got.close();
    ASSERT_EQ(got.is_empty(), empty) << raw.to_string();
    ASSERT_EQ(got.compare_bytes(want), 0) << raw.to_string();
    empties += empty;
    // One step through a random index.
    const unsigned k = unsigned(r.range(0, int(n) - 1));
    DBM one(raw), one_want(raw);
    bool one_empty = false;
    one.close_through(k);
    step_by_definition(one_want, one_empty, k);
    ASSERT_EQ(one.is_empty(), one_empty);
    ASSERT_EQ(one.compare_bytes(one_want), 0) << raw.to_string() << " through " << k;
  }
  EXPECT_GT(empties, 300);
}

// Constrain closes through i and j in one pass: the same bytes and flag as
// the two steps through i then j (which also stop part-way on an empty
// result), and on a non-empty result the full closure. Zones of up to 8
// clocks, half released by time elapse, some with bounds far from 0,
// strict and non-strict bounds.
TEST(DBMOracle, ConstrainIsTheTwoStepsThroughItsIndices) {
  Rand r(20);
  int empties = 0, tightened = 0;
  for (int t = 0; t < 20000; ++t) {
    const unsigned n = unsigned(r.range(2, 9));
    DBM a = r.range(0, 3) == 0 ? random_far_zone(r, n) : random_nonempty(r, n, false, r.coin());
    if (r.coin()) a.up();
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    unsigned j = unsigned(r.range(0, int(n) - 2));
    if (j >= i) ++j;
    // Around the entry's current range so that both outcomes occur.
    const int lo = a(j, i) == inf ? -6 : -a(j, i).value();
    const time_bound c = r.range(0, 49) == 0 ? time_bound::minus_infinity
                                             : r.bound(lo - 2, lo + 6);
    DBM got(a);
    got.constrain(i, j, c);
    DBM steps(a);
    if (c < steps(i, j)) {
      ++tightened;
      steps(i, j) = c;
      steps.close_through(i);
      steps.close_through(j);
    }
    ASSERT_TRUE(same(got, steps)) << a.to_string() << i << "," << j << " by " << c;
    RSystem ref(a, 1);
    if (c != time_bound::minus_infinity) {
      ref.add(i, j, {true, c.value(), !c.is_strict()});
      ASSERT_EQ(got.is_empty(), !ref.close()) << a.to_string() << i << "," << j << " by " << c;
    }
    if (got.is_empty()) {
      ++empties;
      continue;
    }
    DBM full(a);
    if (c < full(i, j)) full(i, j) = c;
    full.close();
    ASSERT_TRUE(same(got, full)) << a.to_string() << i << "," << j << " by " << c;
  }
  EXPECT_GT(empties, 1000);
  EXPECT_GT(tightened - empties, 5000);
}

// ---- constrain and intersect -----------------------------------------------

TEST(DBMOracle, ConstrainAndIntersectAreSetIntersection) {
  Rand r(12);
  for (int t = 0; t < 300; ++t) {
    const unsigned n = random_dim(r);
    const DBM a = random_nonempty(r, n, false, r.coin());
    const DBM b = random_nonempty(r, n, false, r.coin());
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    const unsigned j = unsigned(r.range(0, int(n) - 1));
    const time_bound c = i == j ? time_bound(r.range(-1, 1), r.coin()) : r.bound();

    DBM ac(a);
    ac.constrain(i, j, c);
    DBM ab(a);
    ab.intersect(b);
    {
      RSystem ra(a, 1);
      if (c < a(i, j)) ra.add(i, j, {true, c.value(), !c.is_strict()});
      ASSERT_EQ(ac.is_empty(), !ra.close()) << a.to_string() << i << j << c;
      RSystem rb(a, 1);
      for (unsigned x = 0; x < n; ++x)
        for (unsigned y = 0; y < n; ++y)
          if (b(x, y) != inf) rb.add(x, y, {true, b(x, y).value(), !b(x, y).is_strict()});
      ASSERT_EQ(ab.is_empty(), !rb.close());
    }
    if (!ac.is_empty()) {
      EXPECT_TRUE(closed_like_reference(ac));
    }
    if (!ab.is_empty()) {
      EXPECT_TRUE(closed_like_reference(ab));
    }
    const Grid& g = grid(n, false);
    for_points(g, [&](const std::vector<int64_t>& p) {
      const bool pa = in(a, p, g.G);
      ASSERT_EQ(in(ac, p, g.G), pa && satisfies(c, p[i] - p[j], g.G));
      ASSERT_EQ(in(ab, p, g.G), pa && in(b, p, g.G));
    });
  }
}

// ---- relation ---------------------------------------------------------------------

TEST(DBMOracle, RelationIsSetInclusion) {
  Rand r(13);
  int seen[5] = {0, 0, 0, 0, 0};
  for (int t = 0; t < 600; ++t) {
    const unsigned n = unsigned(r.range(2, 3 + (t % 4 == 0)));
    const DBM a = random_nonempty(r, n, true);
    DBM b(a);
    // Related pairs: b a tightening, a loosening, a neighbour or unrelated.
    switch (r.range(0, 3)) {
      case 0:
        b.constrain(unsigned(r.range(1, int(n) - 1)), 0, r.bound(0, 5));
        if (b.is_empty()) b = a;
        break;
      case 1: {
        const unsigned i = unsigned(r.range(1, int(n) - 1));
        b(i, 0) = time_bound(std::min(5, b(i, 0).value() + r.range(0, 2)), true);
        b.close();
        break;
      }
      case 2: {
        const unsigned i = unsigned(r.range(1, int(n) - 1));
        const int lo = -a(0, i).value(), hi = a(i, 0).value();
        b = a;
        b(0, i) = time_bound(-std::max(0, lo + r.range(-1, 2)), r.coin());
        b(i, 0) = time_bound(std::min(5, hi + r.range(-1, 2)), r.coin());
        for (unsigned x = 0; x < n; ++x)
          for (unsigned y = 0; y < n; ++y)
            if (x != y && (x == i || y == i) && x != 0 && y != 0) b(x, y) = inf;
        b.close();
        if (b.is_empty()) b = a;
        break;
      }
      default:
        b = random_nonempty(r, n, true);
    }
    const tivak::DBMRelation rel = a.relation(b);
    ++seen[rel];
    ASSERT_EQ(a.inclusion(b), rel == tivak::DBM_CONVEX_UNION ? tivak::DBM_INCOMPARABLE : rel);
    const Grid& g = grid(n, true);
    DBM hull(a);
    hull.hull_assign(b);
    bool a_in_b = true, b_in_a = true, hull_covered = true;
    for_points(g, [&](const std::vector<int64_t>& p) {
      const bool pa = in(a, p, g.G), pb = in(b, p, g.G);
      if (pa && !pb) a_in_b = false;
      if (pb && !pa) b_in_a = false;
      if (in(hull, p, g.G) && !pa && !pb) hull_covered = false;
    });
    tivak::DBMRelation want;
    if (a_in_b && b_in_a)
      want = tivak::DBM_EQUAL;
    else if (a_in_b)
      want = tivak::DBM_INCLUDED;
    else if (b_in_a)
      want = tivak::DBM_INCLUDES;
    else
      want = hull_covered ? tivak::DBM_CONVEX_UNION : tivak::DBM_INCOMPARABLE;
    // The hull test only runs for the one-row-one-column patterns; other
    // convex pairs may be reported incomparable.
    if (want == tivak::DBM_CONVEX_UNION && rel == tivak::DBM_INCOMPARABLE) continue;
    ASSERT_EQ(rel, want) << a.to_string() << "vs\n" << b.to_string();
  }
  for (int k = 0; k < 5; ++k) EXPECT_GT(seen[k], 5) << "relation " << k;
}

// ---- complement ---------------------------------------------------------------------

TEST(DBMOracle, ComplementMembersCoverExactlyTheComplement) {
  Rand r(14);
  for (int t = 0; t < 200; ++t) {
    const unsigned n = random_dim(r);
    const DBM a = random_zone(r, n, false, r.coin());
    const DBMUnion c = a.complement();
    const Grid& g = grid(n, false);
    for (const auto& m : c) ASSERT_FALSE(m->is_empty());
    for_points(g, [&](const std::vector<int64_t>& p) {
      ASSERT_NE(in(c, p, g.G), in(a, p, g.G)) << a.to_string();
    });
  }
}

// ---- time and clock operations -------------------------------------------------------

namespace {

// Is there a point of d whose coordinates satisfy the extra constraints?
using Extra = std::function<void(RSystem&)>;
bool exists(const DBM& d, int64_t G, const Extra& extra) {
  if (d.is_empty()) return false;
  RSystem s(d, G);
  extra(s);
  return s.close();
}

}  // namespace

TEST(DBMOracle, TimeAndClockOperationsMatchTheirDefinitions) {
  Rand r(15);
  for (int t = 0; t < 120; ++t) {
    const unsigned n = random_dim(r);
    const bool nonneg = r.coin();
    const DBM a = random_nonempty(r, n, false, nonneg);
    const unsigned k = unsigned(r.range(1, int(n) - 1));
    const Grid& g = grid(n, false);
    const int64_t G = g.G;

    DBM up(a), down(a), reset(a), freed(a), uncon(a);
    up.up();
    reset.reset(k);
    freed.free_clock(k);
    uncon.unconstrain_clock(k);
    // Time predecessors are defined for zones of non-negative clocks.
    const bool check_down = nonneg;
    down.down();
    for (const DBM* d : {&up, &down, &reset, &freed})
      if (d != &down || check_down) {
        EXPECT_TRUE(closed_like_reference(*d)) << a.to_string();
      }

    for_some_points(g, r.gen, 4000, [&](const std::vector<int64_t>& p) {
      // up: some p - t, t >= 0, lies in a.
      const bool want_up = exists(a, G, [&](RSystem& s) {
        for (unsigned i = 1; i < n; ++i) {
          s.add(i, 0, {true, p[i], true});
          for (unsigned j = 1; j < n; ++j) s.add(i, j, {true, p[i] - p[j], true});
        }
      });
      ASSERT_EQ(in(up, p, G), want_up) << a.to_string();
      if (check_down) {
        bool nonneg_p = true;
        for (unsigned i = 1; i < n; ++i) nonneg_p = nonneg_p && p[i] >= 0;
        const bool want_down = nonneg_p && exists(a, G, [&](RSystem& s) {
                                 for (unsigned i = 1; i < n; ++i) {
                                   s.add(0, i, {true, -p[i], true});
                                   for (unsigned j = 1; j < n; ++j)
                                     s.add(i, j, {true, p[i] - p[j], true});
                                 }
                               });
        ASSERT_EQ(in(down, p, G), want_down) << a.to_string();
      }
      // Points of a with clock k replaced.
      const bool others = exists(a, G, [&](RSystem& s) {
        for (unsigned i = 1; i < n; ++i)
          if (i != k) s.fix(i, p[i]);
      });
      ASSERT_EQ(in(reset, p, G), p[k] == 0 && others) << a.to_string() << k;
      ASSERT_EQ(in(freed, p, G), p[k] >= 0 && others) << a.to_string() << k;
      ASSERT_EQ(in(uncon, p, G), others) << a.to_string() << k;
    });
  }
}

TEST(DBMOracle, RemapMatchesItsDefinition) {
  Rand r(16);
  for (int t = 0; t < 150; ++t) {
    const unsigned n = random_dim(r);
    const DBM a = random_nonempty(r, n, false, r.coin());
    // A new dimension of 1 to 4: the reference, then distinct old clocks in
    // random order or new clocks (map value n).
    const unsigned m = unsigned(r.range(1, 4));
    std::vector<unsigned> old;
    for (unsigned i = 1; i < n; ++i) old.push_back(i);
    std::shuffle(old.begin(), old.end(), r.gen);
    std::vector<int> map(m);
    map[0] = 0;
    size_t next = 0;
    for (unsigned i = 1; i < m; ++i)
      map[i] = (next < old.size() && r.range(0, 3) != 0) ? int(old[next++]) : int(n);
    DBM b(a);
    b.remap(map.data(), m);
    ASSERT_EQ(b.dimension(), m);
    // Renaming and dropping clocks of a closed DBM gives a closed one.
    EXPECT_TRUE(closed_like_reference(b));
    const Grid& g = grid(m, false);
    const int64_t G = grid(n, false).G;  // a's constants on a's grid scale
    const int64_t H = g.G;
    for_some_points(g, r.gen, 4000, [&](const std::vector<int64_t>& p) {
      // Compare on the common scale G*H.
      const bool want = exists(a, G * H, [&](RSystem& s) {
        for (unsigned i = 1; i < m; ++i)
          if (unsigned(map[i]) != n) s.fix(unsigned(map[i]), p[i] * G);
      });
      ASSERT_EQ(in(b, p, H), want) << a.to_string();
    });
  }
}

namespace {

// p and q are equivalent for the clock regions of constant M (non-negative
// clocks): the same integer parts up to M, the same order of fractional
// parts among the clocks up to M. Coordinates in grid units of G.
struct Region {
  bool above;    // value > M
  int64_t ip;    // integer part
  int64_t frac;  // fractional part in grid units
};

Region region_of(int64_t v, int64_t G, int M) {
  if (v > int64_t(M) * G) return {true, 0, 0};
  return {false, v / G, v % G};
}

}  // namespace

TEST(DBMOracle, ExtrapolationIsARegionAbstraction) {
  Rand r(17);
  for (int t = 0; t < 120; ++t) {
    const unsigned n = random_dim(r);
    const DBM a = random_nonempty(r, n, false, true);
    const int M = r.range(0, 5);
    DBM e(a);
    e.extrapolate(M);
    const Grid& g = grid(n, true);
    const int64_t G = g.G;
    for_points(g, [&](const std::vector<int64_t>& p) {
      if (in(a, p, G)) {
        ASSERT_TRUE(in(e, p, G)) << a.to_string() << M;
      }
      if (!in(e, p, G)) return;
      // Some point of a lies in p's region: fix integer parts and the order
      // of the fractional parts of the clocks up to M, keep the others > M.
      std::vector<Region> rg(n);
      for (unsigned i = 1; i < n; ++i) rg[i] = region_of(p[i], G, M);
      const bool ok = exists(a, G, [&](RSystem& s) {
        for (unsigned i = 1; i < n; ++i) {
          if (rg[i].above) {
            s.add(0, i, {true, -int64_t(M) * G, false});
          } else if (rg[i].frac == 0) {
            s.fix(i, rg[i].ip * G);
          } else {
            s.add(i, 0, {true, (rg[i].ip + 1) * G, false});
            s.add(0, i, {true, -rg[i].ip * G, false});
          }
        }
        for (unsigned i = 1; i < n; ++i)
          for (unsigned j = 1; j < n; ++j) {
            if (i == j || rg[i].above || rg[j].above) continue;
            if (rg[i].frac == 0 || rg[j].frac == 0) continue;
            const int64_t d = (rg[i].ip - rg[j].ip) * G;
            if (rg[i].frac == rg[j].frac)
              s.add(i, j, {true, d, true});
            else if (rg[i].frac < rg[j].frac)
              s.add(i, j, {true, d, false});
          }
      });
      ASSERT_TRUE(ok) << a.to_string() << "M " << M << " point " << p[1];
    });
  }
}

namespace {

// The entry rules of the two extrapolations, as defined, without closing.
void rule_with_constant(DBM& d, int M) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      if (d(i, j).value() > M) d(i, j) = inf;
      if (d(i, j).value() < -M) d(i, j) = time_bound(-M, false);
    }
}

void rule_with_bounds(DBM& d, const std::vector<time_bound>& B) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      if (i == j) continue;
      // An open lower end a forgets only bounds that let the clock pass a.
      const time_bound from =
          B[i].is_strict() ? time_bound(-B[i].value() + 1, false) : -B[i];
      if (B[i] != inf && d(i, j) >= from) d(i, j) = inf;
      if (B[j] != inf && d(i, j) <= B[j]) d(i, j) = B[j];
    }
}

}  // namespace

// The extrapolations re-close only the rows their rule loosened: the
// result is the rule followed by the full closure, byte for byte.
TEST(DBMOracle, ExtrapolationReclosesLikeTheFullClosure) {
  Rand r(25);
  int unchanged = 0;
  for (int t = 0; t < 20000; ++t) {
    const unsigned n = unsigned(r.range(2, 9));
    DBM a = r.range(0, 4) == 0 ? random_far_zone(r, n) : random_nonempty(r, n, false, true);
    if (r.coin()) a.up();
    DBM got(a), want(a);
    if (r.range(0, 3) == 0) {
      const int M = r.range(0, 6);
      got.extrapolate(M);
      rule_with_constant(want, M);
    } else {
      std::vector<time_bound> B(n, inf);
      for (unsigned i = 1; i < n; ++i)
        if (r.coin()) B[i] = time_bound(-r.range(0, 6), r.coin());
      got.extrapolate_bounds(B);
      rule_with_bounds(want, B);
    }
    unchanged += want.compare_bytes(a) == 0;
    want.close();
    ASSERT_FALSE(want.is_empty());
    ASSERT_TRUE(same(got, want)) << a.to_string() << "\ngot\n" << got.to_string();
  }
  EXPECT_GT(unchanged, 500);
  EXPECT_LT(unchanged, 15000);
}

// Constraining after an extrapolation re-closes through two indices only;
// the empty flag must still be right.
TEST(DBMOracle, ConstrainAfterExtrapolationFindsEmptiness) {
  Rand r(18);
  int empties = 0;
  for (int t = 0; t < 20000; ++t) {
    const unsigned n = unsigned(r.range(2, 5));
    const DBM a = random_nonempty(r, n, false, true);
    DBM e(a);
    if (r.coin()) {
      e.extrapolate(r.range(0, 5));
    } else {
      std::vector<time_bound> B(n, inf);
      for (unsigned i = 1; i < n; ++i)
        if (r.coin()) B[i] = time_bound(-r.range(0, 5), r.coin());
      e.extrapolate_bounds(B);
    }
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    unsigned j = unsigned(r.range(0, int(n) - 2));
    if (j >= i) ++j;
    const time_bound c = r.bound();
    RSystem ref(e, 1);
    ref.add(i, j, {true, c.value(), !c.is_strict()});
    const bool nonempty = ref.close();
    e.constrain(i, j, c);
    if (!nonempty) ++empties;
    ASSERT_EQ(e.is_empty(), !nonempty)
        << a.to_string() << " constrained " << i << "," << j << " by " << c;
    if (!e.is_empty()) {
      EXPECT_TRUE(closed_like_reference(e));
    }
  }
  EXPECT_GT(empties, 50);
}

// ---- incremental closure against a closure from scratch --------------------------

namespace {

// Whether d is the closure of the constraints s, computed from scratch by
// the reference Floyd-Warshall: empty exactly when s has a negative
// cycle, otherwise entry by entry the same bound.
::testing::AssertionResult closes_like(const DBM& d, RSystem s) {
  const bool nonempty = s.close();
  if (d.is_empty() != !nonempty)
    return ::testing::AssertionFailure() << (nonempty ? "empty, reference is not" : "not empty");
  if (!nonempty) return ::testing::AssertionSuccess();
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const RBound& b = s.m[i * n + j];
      const time_bound e = d(i, j);
      if (b.finite != (e != inf) ||
          (b.finite && (b.v != e.value() || b.nonstrict == e.is_strict())))
        return ::testing::AssertionFailure() << "entry " << i << "," << j << " is " << e;
    }
  return ::testing::AssertionSuccess();
}

// Zones of the random oracles, from 2 to 12 clocks' dimensions: small
// bounds (strict and not) or bounds far from 0, as left by a constraint
// or released by time elapse.
struct ZoneKind {
  bool far;
  bool released;
};
const ZoneKind kZoneKinds[] = {{false, false}, {false, true}, {true, false}, {true, true}};

DBM random_kind_zone(Rand& r, unsigned n, const ZoneKind& k) {
  DBM a = k.far ? random_far_zone(r, n) : random_nonempty(r, n, false, r.coin());
  if (k.released) a.up();
  return a;
}

}  // namespace

// Constrain on closed zones of dimension 2 to 12 gives the closure from
// scratch of the zone's constraints and the new one.
TEST(DBMOracle, ConstrainGivesTheClosureFromScratch) {
  Rand r(26);
  int empties = 0, tightened = 0;
  for (unsigned n = 2; n <= 12; ++n)
    for (const ZoneKind& k : kZoneKinds)
      for (int t = 0; t < 150; ++t) {
        const DBM a = random_kind_zone(r, n, k);
        const unsigned i = unsigned(r.range(0, int(n) - 1));
        unsigned j = unsigned(r.range(0, int(n) - 2));
        if (j >= i) ++j;
        const int lo = a(j, i) == inf ? -6 : -a(j, i).value();
        const time_bound c = r.bound(lo - 2, lo + 6);
        DBM got(a);
        got.constrain(i, j, c);
        RSystem ref(a, 1);
        ref.add(i, j, {true, c.value(), !c.is_strict()});
        ASSERT_TRUE(closes_like(got, ref))
            << "dim " << n << "\n" << a.to_string() << i << "," << j << " by " << c;
        tightened += c < a(i, j);
        empties += got.is_empty();
      }
  EXPECT_GT(empties, 600);
  EXPECT_GT(tightened - empties, 2000);
}

// Both extrapolations on closed zones of dimension 2 to 12 give the
// closure from scratch of what their entry rule leaves.
TEST(DBMOracle, ExtrapolationGivesTheClosureFromScratch) {
  Rand r(27);
  int loosened = 0;
  for (unsigned n = 2; n <= 12; ++n)
    for (const ZoneKind& k : kZoneKinds)
      for (int t = 0; t < 150; ++t) {
        const DBM a = random_kind_zone(r, n, k);
        DBM got(a), rule(a);
        if (r.range(0, 3) == 0) {
          const int M = r.range(0, 6);
          got.extrapolate(M);
          rule_with_constant(rule, M);
        } else {
          std::vector<time_bound> B(n, inf);
          for (unsigned x = 1; x < n; ++x)
            if (r.coin()) B[x] = time_bound(-r.range(0, 6), r.coin());
          got.extrapolate_bounds(B);
          rule_with_bounds(rule, B);
        }
        loosened += rule.compare_bytes(a) != 0;
        ASSERT_TRUE(closes_like(got, RSystem(rule, 1))) << "dim " << n << "\n" << a.to_string();
      }
  EXPECT_GT(loosened, 3000);
}

namespace {

// Whether every point of a lies in b, from the constraints alone: a cut by
// the negation of each finite bound of b has no point.
bool reference_subset(const DBM& a, const DBM& b) {
  const unsigned n = a.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound e = b(i, j);
      if (i == j || e == inf) continue;
      // not (x_i - x_j <= v) is x_j - x_i < -v; not (x_i - x_j < v) is x_j - x_i <= -v.
      RSystem s(a, 1);
      s.add(j, i, {true, -int64_t(e.value()), e.is_strict()});
      if (s.close()) return false;
    }
  return true;
}

}  // namespace

// DBM::inclusion answers both inclusions of a pair of closed, non-empty
// zones at once; each must agree with its own reference computation.
TEST(DBMOracle, InclusionAnswersBothInclusions) {
  Rand r(28);
  int seen[5] = {0, 0, 0, 0, 0};
  for (unsigned n = 2; n <= 12; ++n)
    for (const ZoneKind& k : kZoneKinds)
      for (int t = 0; t < 60; ++t) {
        const DBM a = random_kind_zone(r, n, k);
        DBM b(a);
        switch (r.range(0, 3)) {
          case 0: {  // a tightening of a, or a itself
            const unsigned i = unsigned(r.range(0, int(n) - 1));
            unsigned j = unsigned(r.range(0, int(n) - 2));
            if (j >= i) ++j;
            const int lo = a(j, i) == inf ? -6 : -a(j, i).value();
            b.constrain(i, j, r.bound(lo, lo + 4));
            if (b.is_empty()) b = a;
            break;
          }
          case 1:  // a loosening of a
            b(unsigned(r.range(1, int(n) - 1)), 0) = inf;
            b.close();
            break;
          case 2:  // a time successor
            b.up();
            break;
          default:
            b = random_kind_zone(r, n, k);
        }
        const bool a_in_b = reference_subset(a, b), b_in_a = reference_subset(b, a);
        const tivak::DBMRelation want = a_in_b && b_in_a ? tivak::DBM_EQUAL
                                        : a_in_b         ? tivak::DBM_INCLUDED
                                        : b_in_a         ? tivak::DBM_INCLUDES
                                                         : tivak::DBM_INCOMPARABLE;
        const tivak::DBMRelation got = a.inclusion(b);
        ++seen[got];
        ASSERT_EQ(got, want) << "dim " << n << "\n" << a.to_string() << "vs\n" << b.to_string();
      }
  for (int k : {tivak::DBM_EQUAL, tivak::DBM_INCLUDES, tivak::DBM_INCLUDED, tivak::DBM_INCOMPARABLE})
    EXPECT_GT(seen[k], 100) << "inclusion " << k;
}

// ---- unions -------------------------------------------------------------------------------

TEST(DBMUnionOracle, AddReduceKeepsTheUnion) {
  Rand r(21);
  for (int t = 0; t < 300; ++t) {
    const unsigned n = unsigned(r.range(2, 3));
    const Grid& g = grid(n, true);
    DBMUnion u(n);
    std::vector<DBM> added;
    for (int s = 0; s < 6; ++s) {
      // Small boxes so that merges happen.
      DBM d(n);
      for (unsigned i = 1; i < n; ++i) {
        const int lo = r.range(0, 4);
        d.constrain(0, i, time_bound(-lo, r.range(0, 3) != 0));
        d.constrain(i, 0, time_bound(lo + r.range(0, 2), r.range(0, 3) != 0));
      }
      if (r.range(0, 2) == 0 && n > 2) d.constrain(2, 1, r.bound(-2, 2));
      const DBMUnion before(u);
      // Nothing new exactly when d is empty or lies in one member.
      bool inside = d.is_empty();
      for (const auto& m : before) {
        const auto rel = d.relation(*m);
        inside = inside || rel == tivak::DBM_EQUAL || rel == tivak::DBM_INCLUDED;
      }
      const bool fresh = u.add_reduce(d);
      ASSERT_EQ(fresh, !inside) << before.to_string() << d.to_string();
      added.push_back(d);
      for (const auto& m : u) ASSERT_FALSE(m->is_empty());
      for (auto x = u.begin(); x != u.end(); ++x)
        for (auto y = std::next(x); y != u.end(); ++y) {
          const auto rel = (*x)->relation(**y);
          ASSERT_TRUE(rel == tivak::DBM_INCOMPARABLE) << u.to_string();
        }
      for_points(g, [&](const std::vector<int64_t>& p) {
        bool want = false;
        for (const DBM& a : added) want = want || in(a, p, g.G);
        ASSERT_EQ(in(u, p, g.G), want) << u.to_string();
        if (!fresh) {
          ASSERT_EQ(in(before, p, g.G), want);
        }
      });
    }
  }
}

namespace {

DBMUnion random_union(Rand& r, unsigned n, int members) {
  DBMUnion u(n);
  for (int k = 0; k < members; ++k) u.add_reduce(random_nonempty(r, n, true));
  return u;
}

}  // namespace

TEST(DBMUnionOracle, SetOperations) {
  Rand r(22);
  for (int t = 0; t < 600; ++t) {
    const unsigned n = unsigned(r.range(2, 3));
    const Grid& g = grid(n, false);
    const DBMUnion a = random_union(r, n, r.range(0, 3));
    const DBMUnion b = random_union(r, n, r.range(0, 5));
    DBMUnion ab(a);
    ab.intersect(b);
    const DBMUnion ca = DBMUnion::complement(a);
    DBMUnion a_b(a);
    a_b.subtract(b);
    const DBM d = random_zone(r, n, true);
    DBMUnion a_d(a);
    a_d.subtract(d);
    bool covered = true, b_covered = true;
    for_points(g, [&](const std::vector<int64_t>& p) {
      const bool pa = in(a, p, g.G), pb = in(b, p, g.G);
      ASSERT_EQ(in(ab, p, g.G), pa && pb);
      ASSERT_EQ(in(ca, p, g.G), !pa);
      ASSERT_EQ(in(a_b, p, g.G), pa && !pb) << a.to_string() << "\nminus\n" << b.to_string();
      ASSERT_EQ(in(a_d, p, g.G), pa && !in(d, p, g.G));
      if (in(d, p, g.G) && !pa) covered = false;
      if (pb && !pa) b_covered = false;
    });
    // A union with no member covers nothing, not even an empty DBM.
    if (a.is_empty()) covered = false;
    EXPECT_EQ(a.contains_dbm(d), covered) << a.to_string() << "\n?\n" << d.to_string();
    EXPECT_EQ(a.contains(b), b_covered);
  }
}

TEST(DBMUnionOracle, Projections) {
  Rand r(23);
  for (int t = 0; t < 150; ++t) {
    const unsigned n = unsigned(r.range(3, 4));
    const unsigned k = unsigned(r.range(1, int(n) - 1));
    const DBMUnion U = random_union(r, n, r.range(1, 3));
    const DBMUnion D = random_union(r, n, r.range(1, 2));
    const DBMUnion P = DBMUnion::remove_clocks(D, {k});
    const DBMUnion Q = DBMUnion::universal_projection(U, {k}, D);
    ASSERT_EQ(P.dimension(), n - 1);
    const Grid& g = grid(n - 1, true);
    const int64_t G = grid(n, true).G;
    const int64_t H = g.G;
    // Extensions of p: clock k sampled between the breakpoints (grid of
    // step 1/(2 G H)), clocks in [0, 5].
    for_points(g, [&](const std::vector<int64_t>& p) {
      std::vector<int64_t> x(n);
      bool some = false, all_in_u = true;
      const int64_t S = 2 * G * H;
      for (int64_t v = -S; v <= 6 * S; ++v) {
        for (unsigned i = 0, s = 0; i < n; ++i) x[i] = i == k ? v : p[s++] * 2 * G;
        if (!in(D, x, S)) continue;
        some = true;
        if (!in(U, x, S)) all_in_u = false;
      }
      ASSERT_EQ(in(P, p, H), some);
      ASSERT_EQ(in(Q, p, H), some && all_in_u) << U.to_string() << "\nD\n" << D.to_string();
    });
  }
}

TEST(DBMUnionOracle, SafeTimePredecessor) {
  Rand r(24);
  for (int t = 0; t < 150; ++t) {
    const unsigned n = unsigned(r.range(2, 3));
    const DBMUnion G = random_union(r, n, r.range(1, 3));
    const DBMUnion B = random_union(r, n, r.range(0, 3));
    const DBMUnion P = DBMUnion::safe_time_predecessor(G, B);
    const Grid& g = grid(n, true);
    const int64_t S = 2 * g.G;
    for_points(g, [&](const std::vector<int64_t>& p) {
      // Walk p + t on the half grid: membership changes only on the grid.
      std::vector<int64_t> x(n);
      bool want = false;
      for (int64_t d = 0; d <= 12 * S && !want; ++d) {
        for (unsigned i = 0; i < n; ++i) x[i] = i == 0 ? 0 : 2 * p[i] + d;
        if (in(B, x, S)) break;
        if (in(G, x, S)) want = true;
      }
      ASSERT_EQ(in(P, p, g.G), want) << "G\n" << G.to_string() << "\nB\n" << B.to_string();
    });
  }
}
