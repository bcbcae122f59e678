// Elimination of one variable from a cost piece, checked against brute
// force on random closed DBMs with small integer bounds (fixed seed): for
// every integer valuation y of the other variables that the region allows,
// the least value of the expression over the eliminated variable (at an
// integer point: the bounds are integral and closed) must be the least
// value at y of the pieces whose region allows y, and some piece must
// allow y.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "cost/cvsclass_sp.hpp"
#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak {
namespace {

bool holds_at(const DBM& d, const std::vector<int>& x) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound b = d(i, j);
      if (i == j || !b.is_finite()) continue;
      const int64_t diff = int64_t(x[i]) - x[j];
      if (b.is_strict() ? diff >= b.value() : diff > b.value()) return false;
    }
  return true;
}

int64_t value_at(const LinearExpression& e, const std::vector<int>& x) {
  int64_t v = e.constant().numerator();
  for (const auto& t : e.terms()) v += int64_t(t.second) * x[t.first];
  return v;
}

// A random closed, non-empty DBM over n - 1 variables in [0, 4] with
// non-strict integer bounds, or an empty optional.
bool random_region(std::mt19937& rng, unsigned n, DBM& d) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  d = DBM(n);
  for (unsigned i = 1; i < n; ++i) {
    const int lo = pick(0, 2);
    d(0, i) = time_bound(-lo, true);
    d(i, 0) = time_bound(lo + pick(0, 2), true);
  }
  for (unsigned i = 1; i < n; ++i)
    for (unsigned j = 1; j < n; ++j)
      if (i != j && pick(0, 2) == 0) d(i, j) = time_bound(pick(-1, 2), true);
  d.close();
  return !d.is_empty();
}

TEST(CostPieces, EliminationKeepsTheLeastCostOfEveryValuation) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int ties = 0;
  for (int round = 0; round < 3000; ++round) {
    const unsigned n = unsigned(pick(3, 4));
    DBM P(n);
    if (!random_region(rng, n, P)) continue;
    const unsigned v = unsigned(pick(1, int(n) - 1));
    // The fired variable is another one, already eliminated in the
    // successor's coordinates (its own elimination rewrites the region).
    std::vector<char> done(n, 0);
    done[0] = 1;
    const unsigned f = n;
    LinearExpression e(pick(0, 3));
    for (unsigned k = 1; k < n; ++k)
      if (done[k] == 0) e = e + pick(-2, 2) * LinearExpression(Var(int(k)));
    if (e.coefficient(v) == 0) e = e + (pick(0, 1) ? 1 : -1) * LinearExpression(Var(int(v)));
    const DBM D(P);
    DBM consumed(P);
    const std::vector<CVSClassSp::WorkPiece> out = eliminate_piece(D, consumed, v, e, f, done);
    // Every integer point of P, grouped by its valuation of the others.
    std::vector<int> x(n, 0);
    std::vector<int> lo(n), hi(n);
    for (unsigned i = 1; i < n; ++i) lo[i] = -P(0, i).value(), hi[i] = P(i, 0).value(), x[i] = lo[i];
    for (;;) {
      // Brute force: the least value over x_v at this valuation.
      int64_t least = INT64_MAX;
      std::vector<int> y = x;
      for (int t = lo[v]; t <= hi[v]; ++t) {
        y[v] = t;
        if (holds_at(P, y)) least = std::min(least, value_at(e, y));
      }
      if (least != INT64_MAX) {
        int64_t by_pieces = INT64_MAX;
        int allowing = 0;
        for (const auto& piece : out) {
          EXPECT_EQ(piece.cost.coefficient(v), 0);
          for (int t = lo[v]; t <= hi[v]; ++t) {
            y[v] = t;
            if (holds_at(piece.region, y)) {
              by_pieces = std::min(by_pieces, value_at(piece.cost, y));
              ++allowing;
              break;
            }
          }
        }
        std::string point;
        for (unsigned i = 1; i < n; ++i)
          if (i != v) point += std::to_string(x[i]) + " ";
        ASSERT_EQ(by_pieces, least) << "round " << round << " v " << v << " e " << e.to_string()
                                    << " at " << point << "\n"
                                    << P.to_string();
        if (allowing > 1) ++ties;
      }
      unsigned k = 1;
      while (k < n && (k == v || x[k] == hi[k])) {
        if (k != v) x[k] = lo[k];
        ++k;
      }
      if (k >= n) break;
      ++x[k];
    }
  }
  EXPECT_GT(ties, 100);
}

}  // namespace
}  // namespace tivak
