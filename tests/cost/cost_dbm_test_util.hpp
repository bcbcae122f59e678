#pragma once
// Shared builders and point checks for the priced-zone tests: priced zones
// with given rates and offset, grid points in units of 1/G, membership and
// cost at a point, random zones.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "cost/cost_dbm.hpp"
#include "cost/cost_dbm_union.hpp"
#include "numeric/dbm.hpp"
#include "numeric/dbm_test_util.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak_test {

using tivak::CostDBM;
using tivak::CostDBMUnion;
using tivak::DBM;
using tivak::time_bound;

// A priced zone with the given rates (rates[0] unused) and offset, which
// the caller gives as the cost at the zone's lowest corner.
class PricedZone : public CostDBM {
 public:
  PricedZone(const DBM& zone, const std::vector<int>& rates, time_bound offset) : CostDBM(zone) {
    for (unsigned i = 1; i < rates.size(); ++i) set_rate(i, rates[i]);
    set_offset(offset);
  }
};

inline CostDBM priced(const DBM& zone, const std::vector<int>& rates, time_bound offset) {
  return PricedZone(zone, rates, offset);
}

// One clock: lo <= x <= hi (non-strict), or with strict bounds.
inline DBM interval(int lo, int hi, bool strict = false) {
  return zone(2, {{0, 1, time_bound(-lo, !strict)}, {1, 0, time_bound(hi, !strict)}});
}

// ---- points of the grid of step 1/G -------------------------------------

using Point = std::vector<int64_t>;  // entry 0 is the reference (0)

inline bool satisfies(time_bound b, int64_t diff, int64_t G) {
  if (b == time_bound::infinity) return true;
  const int64_t v = int64_t(b.value()) * G;
  return diff < v || (diff == v && !b.is_strict());
}

inline bool in(const DBM& d, const Point& p, int64_t G) {
  if (d.is_empty()) return false;
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      if (i != j && !satisfies(d(i, j), p[i] - p[j], G)) return false;
  return true;
}

inline bool in(const tivak::DBMUnion& u, const Point& p, int64_t G) {
  for (const auto& m : u)
    if (in(*m, p, G)) return true;
  return false;
}

// G times the cost of c at p, by value (infinitesimals dropped).
inline int64_t cost_at(const CostDBM& c, const Point& p, int64_t G) {
  int64_t v = int64_t(c.offset().value()) * G;
  for (unsigned i = 1; i < c.dimension(); ++i)
    v += int64_t(c.rate(i)) * (p[i] + int64_t(c(0, i).value()) * G);
  return v;
}

// The invariant of priced zones, read through the cost expression: its
// coefficients are the rates and its value at the zone's lowest corner is
// the offset (by value; the constant carries the infinitesimal parts of
// strict bounds). A cached expression left stale by an operation fails it.
inline ::testing::AssertionResult offset_at_corner(const CostDBM& c) {
  const tivak::LinearExpression e = c.cost_expression();
  if (e.denominator() != 1 || e.constant().denominator() != 1 || e.constant().is_infinite())
    return ::testing::AssertionFailure() << "expression " << e.to_string();
  int64_t at = e.constant().numerator();
  for (unsigned i = 1; i < c.dimension(); ++i) {
    if (e.coefficient(i) != c.rate(i))
      return ::testing::AssertionFailure() << "coefficient " << i << " of " << e.to_string()
                                           << " is not the rate " << c.rate(i);
    at -= int64_t(e.coefficient(i)) * c(0, i).value();
  }
  if (at != c.offset().value())
    return ::testing::AssertionFailure() << e.to_string() << " is " << at
                                         << " at the lowest corner, the offset " << c.offset();
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult offsets_at_corners(const CostDBMUnion& u) {
  for (const auto& p : u) {
    ::testing::AssertionResult r = offset_at_corner(*p);
    if (!r) return r << "\n" << p->to_string();
  }
  return ::testing::AssertionSuccess();
}

// Every point with clocks in [0, hi], in units of 1/G.
inline std::vector<Point> grid(unsigned n, int64_t hi, int64_t G) {
  std::vector<Point> pts;
  Point p(n, 0);
  std::function<void(unsigned)> rec = [&](unsigned i) {
    if (i == n) {
      pts.push_back(p);
      return;
    }
    for (int64_t v = 0; v <= hi * G; ++v) {
      p[i] = v;
      rec(i + 1);
    }
  };
  rec(1);
  return pts;
}

// ---- random zones ---------------------------------------------------------

struct Rand {
  std::mt19937 gen;
  explicit Rand(unsigned seed) : gen(seed) {}
  int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
  bool coin() { return range(0, 1) == 1; }
};

// A non-empty closed zone with clocks >= 0 and bounds in [0, top]: upper
// bounds on every clock when `bounded`, else on some; a few random lower
// bounds and differences; strict bounds only when `strict`.
inline DBM random_zone(Rand& r, unsigned n, int top, bool bounded, bool strict) {
  for (;;) {
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound::le_zero);
      if (bounded || r.coin())
        d.constrain(i, 0, time_bound(r.range(1, top), !(strict && r.coin())));
      if (r.coin()) d.constrain(0, i, time_bound(-r.range(0, top - 1), !(strict && r.coin())));
    }
    const int extra = r.range(0, int(n) - 1);
    for (int t = 0; t < extra && n > 2; ++t) {
      const unsigned i = unsigned(r.range(1, int(n) - 1));
      unsigned j = unsigned(r.range(1, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(r.range(-top / 2, top / 2), !(strict && r.coin())));
    }
    if (!d.is_empty()) return d;
  }
}

inline std::vector<int> random_rates(Rand& r, unsigned n, int lo, int hi) {
  std::vector<int> rates(n, 0);
  for (unsigned i = 1; i < n; ++i) rates[i] = r.range(lo, hi);
  return rates;
}

}  // namespace tivak_test
