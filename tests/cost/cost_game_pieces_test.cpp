// The operations of the priced games on disjoint pieces, against brute
// force on the half grid (fixed seed): the part of a priced zone outside a
// zone, the pointwise least and largest value of a union as disjoint
// pieces (exact, or below the true value where it says so), the pointwise
// minimum of a priced zone and a union, and the ways of waiting into
// a priced zone, whose best values are down_reduced's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cost/cost_dbm_test_util.hpp"
#include "cost/cost_dbm_union.hpp"

namespace tivak_test {
namespace {

constexpr int64_t kG = 2;  // half grid

CostDBM random_piece(Rand& r, unsigned n) {
  return priced(random_zone(r, n, 4, r.coin(), r.range(0, 2) == 0), random_rates(r, n, -2, 2),
                time_bound(r.range(-4, 4), true));
}

// The pieces have pairwise disjoint zones on the grid.
void expect_disjoint(const CostDBMUnion::Pieces& pieces, unsigned n) {
  for (const Point& p : grid(n, 5, kG)) {
    int holding = 0;
    for (const auto& q : pieces) holding += in(*q, p, kG) ? 1 : 0;
    ASSERT_LE(holding, 1);
  }
}

TEST(GamePieces, SubtractKeepsThePointsOutsideInDisjointPiecesAtTheSameCost) {
  Rand rnd(3601);
  for (int round = 0; round < 120; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    const CostDBM p = random_piece(rnd, n);
    const DBM z = random_zone(rnd, n, 4, rnd.coin(), rnd.coin());
    CostDBMUnion::Pieces out;
    CostDBMUnion::subtract(p, z, out);
    SCOPED_TRACE(p.to_string() + "\nminus\n" + z.to_string());
    expect_disjoint(out, n);
    for (const Point& x : grid(n, 5, kG)) {
      const bool outside = in(p, x, kG) && !in(z, x, kG);
      bool held = false;
      for (const auto& q : out) {
        if (!in(*q, x, kG)) continue;
        held = true;
        ASSERT_EQ(cost_at(*q, x, kG), cost_at(p, x, kG));
      }
      ASSERT_EQ(held, outside);
    }
  }
}

TEST(GamePieces, LowestAndHighestAreThePointwiseExtremesOrBelowThemWhenSaid) {
  Rand rnd(3602);
  int exact = 0, bounded = 0;
  for (int round = 0; round < 150; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    CostDBMUnion u{int(n)};
    for (int k = rnd.range(1, 3); k > 0; --k) u.add(random_piece(rnd, n));
    for (const bool largest : {false, true}) {
      bool approximate = false;
      const CostDBMUnion d = largest ? CostDBMUnion::highest(u, approximate)
                                     : CostDBMUnion::lowest(u, approximate);
      SCOPED_TRACE(std::string(largest ? "highest" : "lowest") + " of " + std::to_string(round));
      expect_disjoint(d.pieces(), n);
      (approximate ? bounded : exact)++;
      for (const Point& x : grid(n, 5, kG)) {
        bool any = false;
        int64_t want = 0;
        for (const auto& q : u) {
          if (!in(*q, x, kG)) continue;
          const int64_t v = cost_at(*q, x, kG);
          want = !any ? v : largest ? std::max(want, v) : std::min(want, v);
          any = true;
        }
        bool held = false;
        for (const auto& q : d) {
          if (!in(*q, x, kG)) continue;
          held = true;
          const int64_t got = cost_at(*q, x, kG);
          if (approximate) {
            ASSERT_LE(got, want);
          } else {
            ASSERT_EQ(got, want);
          }
        }
        ASSERT_EQ(held, any);
      }
    }
  }
  EXPECT_GT(exact, 50);
  EXPECT_GT(bounded, 5);
}

TEST(GamePieces, MinWithPiecesOverTheZone) {
  Rand rnd(3603);
  for (int round = 0; round < 100; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    const CostDBM p = random_piece(rnd, n);
    CostDBMUnion u{int(n)};
    for (int k = rnd.range(1, 3); k > 0; --k) u.add(random_piece(rnd, n));
    bool approximate = false;
    CostDBMUnion::Pieces out;
    CostDBMUnion::min_with(p, u, approximate, out);
    expect_disjoint(out, n);
    for (const Point& x : grid(n, 5, kG)) {
      bool held = false;
      int64_t want = in(p, x, kG) ? cost_at(p, x, kG) : 0;
      for (const auto& q : u)
        if (in(*q, x, kG)) want = std::min(want, cost_at(*q, x, kG));
      for (const auto& q : out) {
        if (!in(*q, x, kG)) continue;
        held = true;
        if (approximate) {
          ASSERT_LE(cost_at(*q, x, kG), want);
        } else {
          ASSERT_EQ(cost_at(*q, x, kG), want);
        }
      }
      ASSERT_EQ(held, in(p, x, kG));
    }
  }
}

// The best value over the approaches, threatened or not, is down_reduced's
// best value at every point of the grid, and every approach's way holds
// the point it starts from.
TEST(GamePieces, ApproachesGiveTheBestValuesOfTheReducedPast) {
  Rand rnd(3604);
  for (int round = 0; round < 150; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    const CostDBM z = priced(random_zone(rnd, n, 4, true, false), random_rates(rnd, n, -2, 2),
                             le(rnd.range(-4, 4)));
    const int r = int(z.rate_sum()) + rnd.range(-2, 2);
    const CostDBMUnion reduced = z.down_reduced(r);
    SCOPED_TRACE(z.to_string() + "\nr = " + std::to_string(r));
    for (const bool threatened : {false, true}) {
      const std::vector<tivak::CostApproach> ways = z.approaches(r, threatened);
      for (const Point& x : grid(n, 5, kG)) {
        bool any = false, held = false;
        int64_t want = 0, got = 0;
        for (const auto& q : reduced) {
          if (!in(*q, x, kG)) continue;
          want = any ? std::max(want, cost_at(*q, x, kG)) : cost_at(*q, x, kG);
          any = true;
        }
        for (const tivak::CostApproach& a : ways) {
          if (!in(a.piece, x, kG)) continue;
          ASSERT_TRUE(in(a.way, x, kG));
          got = held ? std::max(got, cost_at(a.piece, x, kG)) : cost_at(a.piece, x, kG);
          held = true;
        }
        ASSERT_EQ(held, any);
        if (any) {
          ASSERT_EQ(got, want);
        }
      }
    }
  }
}


// The value of u at x under the minimum or maximum rule: false when no
// piece holds x.
bool value_at(const CostDBMUnion& u, const Point& x, bool largest, int64_t& v) {
  bool any = false;
  for (const auto& q : u) {
    if (!in(*q, x, kG)) continue;
    const int64_t c = cost_at(*q, x, kG);
    v = !any ? c : largest ? std::max(v, c) : std::min(v, c);
    any = true;
  }
  return any;
}

// Unions whose pieces share cost functions: a piece cut into disjoint
// fragments, other zones at its cost, and unrelated pieces.
TEST(GamePieces, CompactKeepsEveryValueAndJointCoverIsPointwise) {
  Rand rnd(3605);
  int merged = 0, covered = 0;
  for (int round = 0; round < 150; ++round) {
    const unsigned n = 2u + unsigned(round % 2);
    const CostDBM p = random_piece(rnd, n);
    const DBM cut = random_zone(rnd, n, 4, rnd.coin(), rnd.coin());
    CostDBMUnion::Pieces fragments;
    CostDBMUnion::subtract(p, cut, fragments);
    CostDBM inside(p);
    inside.intersect(cut);
    if (!inside.is_empty()) fragments.push_back(std::make_shared<CostDBM>(inside));
    CostDBMUnion u{int(n)};
    for (const auto& f : fragments) u.push(f);
    SCOPED_TRACE(p.to_string() + "\ncut by\n" + cut.to_string());

    // The fragments of one piece: one piece again, which covers p.
    CostDBMUnion whole(u);
    whole.compact();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole.pieces()[0]->DBM::to_string(), p.DBM::to_string());
    EXPECT_TRUE(u.covers_dearer_jointly(p));

    for (int k = rnd.range(0, 2); k > 0; --k)
      u.push(std::make_shared<CostDBM>(p.on_zone(random_zone(rnd, n, 4, rnd.coin(), false))));
    for (int k = rnd.range(0, 2); k > 0; --k) u.push(std::make_shared<CostDBM>(random_piece(rnd, n)));
    CostDBMUnion c(u);
    c.compact();
    ASSERT_LE(c.size(), u.size());
    if (c.size() < u.size()) ++merged;
    for (const bool largest : {false, true}) {
      for (const Point& x : grid(n, 5, kG)) {
        int64_t want = 0, got = 0;
        const bool held = value_at(u, x, largest, want);
        ASSERT_EQ(value_at(c, x, largest, got), held);
        if (held) {
          ASSERT_EQ(got, want);
        }
      }
    }
    // A joint cover is a pointwise one under the maximum rule.
    const CostDBM probe = random_piece(rnd, n);
    if (!u.covers_dearer_jointly(probe)) continue;
    ++covered;
    for (const Point& x : grid(n, 5, kG)) {
      if (!in(probe, x, kG)) continue;
      int64_t best = 0;
      ASSERT_TRUE(value_at(u, x, true, best));
      ASSERT_GE(best, cost_at(probe, x, kG));
    }
  }
  EXPECT_GT(merged, 50);
  EXPECT_GT(covered, 3);
}
}  // namespace
}  // namespace tivak_test
