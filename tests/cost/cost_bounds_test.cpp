// Cost lower bounds over a firing domain: normalisation (minimum and the
// bounds that stay), the bounds of a firing variable and of the delay, the
// pair combination and the elimination of one variable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cost/cost_bounds.hpp"
#include "numeric/dbm.hpp"

namespace tivak {
namespace {

LinearExpression theta(int i) { return LinearExpression(Var(i)); }

// The domain of dimension n with lo_i <= θ_i <= hi_i (hi < 0: unbounded),
// closed.
DBM box(const std::vector<std::pair<int, int>>& bounds, bool strict_lower = false) {
  DBM d(unsigned(bounds.size()) + 1);
  for (unsigned i = 1; i <= bounds.size(); ++i) {
    d(0, i) = time_bound(-bounds[i - 1].first, !strict_lower);
    if (bounds[i - 1].second >= 0) d(i, 0) = time_bound(bounds[i - 1].second, true);
  }
  d.close();
  return d;
}

std::vector<std::string> texts(const CostBounds& l) {
  std::vector<std::string> r;
  for (const LinearExpression& e : l) r.push_back(e.to_string());
  return r;
}

TEST(CostBounds, Normalisation) {
  struct Case {
    DBM domain;
    CostBounds bounds;
    const char* minimum;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      // Two bounds meeting inside: both stay, the minimum is attained.
      {box({{0, 4}}), {theta(1), 2 - theta(1)}, "1", {"2 - B", "B"}},
      {box({{0, 1}}), {theta(1), 1 - theta(1)}, "1/2", {"1 - B", "B"}},
      // A strict lower bound: the infimum is not reached.
      {box({{2, -1}}, true), {theta(1)}, "2+", {"B"}},
      // A dominated bound goes.
      {box({{0, 4}}), {theta(1), theta(1) - 1}, "0", {"B"}},
      {box({{0, 4}, {1, 3}}), {theta(1) + theta(2), LinearExpression(1)}, "1", {"B + C"}},
      // No bound: no lower bound on the cost.
      {box({{0, 4}}), {}, "-inf", {}},
  };
  for (const Case& c : cases) {
    const auto [bounds, minimum] = normalize_cost_bounds(c.domain, c.bounds);
    EXPECT_EQ(minimum.to_string(), c.minimum);
    std::vector<std::string> kept = texts(bounds);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << c.minimum;
  }
}

TEST(CostBoundsDeathTest, OverflowingMinimumIsFatal) {
  EXPECT_EXIT(normalize_cost_bounds(box({{1000000000, -1}}), {2 * theta(1) + 1000000000}),
              testing::ExitedWithCode(1), "overflow in reading a cost bound: 3000000000");
}

TEST(CostBounds, EliminationUsesTheBoundsOnTheRightSide) {
  // θ_1 = j, θ_2 = k, θ_3 the fired variable (not a candidate). θ_k >= 2,
  // θ_k >= θ_j - 1, θ_k <= 5.
  DBM D(4);
  D(0, 2) = time_bound(-2, true);
  D(1, 2) = time_bound(1, true);
  D(2, 0) = time_bound(5, true);
  const std::vector<char> eliminated = {1, 0, 0, 0};
  const CostBounds r = eliminate_cost_variable(D, 2, {3 * theta(2)}, 3, eliminated);
  EXPECT_EQ(texts(r), (std::vector<std::string>{"6", "-3 + 3*B"}));
  // With a negative coefficient the upper bound is used.
  const CostBounds u = eliminate_cost_variable(D, 2, {10 - theta(2)}, 3, eliminated);
  EXPECT_EQ(texts(u), (std::vector<std::string>{"5"}));
}

TEST(CostBounds, PairCombinationAndDuplicates) {
  const CostBounds pair = combine_cost_bounds({2 - theta(1), 3 * theta(1)}, 1);
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(normalize_cost_bounds(DBM(1), {}).second.to_string(), "-inf");
  EXPECT_EQ(pair[0].to_string(), "3 ( /2 )");
  // Both bounds lead to 4 once θ_1 takes its lower bound 2.
  DBM D = box({{2, 6}});
  const CostBounds r =
      eliminate_cost_variable(D, 1, {theta(1) + 2, 2 * theta(1)}, 2, {1, 0, 1});
  EXPECT_EQ(texts(r), (std::vector<std::string>{"4"}));
}

TEST(CostBounds, DelayBoundsInTheSuccessorsVariables) {
  // Parent domain: θ_1 in [1, 3] (fired), θ_2 in [2, 5].
  const DBM d = box({{1, 3}, {2, 5}});
  const auto [lower, upper] = delay_bounds(d, 1, {1, 0, 0});
  EXPECT_EQ(texts(lower), (std::vector<std::string>{"1", "2 - C"}));
  EXPECT_EQ(texts(upper), (std::vector<std::string>{"3", "5 - C"}));
}

}  // namespace
}  // namespace tivak
