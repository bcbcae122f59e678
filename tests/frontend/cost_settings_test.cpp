// Which checks of a model with costs run on the states with costs (the
// analysis reads the cost), and when the cost of a run may fall later, so
// that no cost limit nor least cost found bounds the search.

#include <gtest/gtest.h>

#include <string>

#include "frontend/parse_helper.hpp"
#include "jobs/job.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// a costs 2 and takes 1 to 2 units; time costs 1.
const char* const priced =
    "initially { int x = 0; }\n"
    "transition [cost = 2] a [1, 2] when (x == 0) { x = 1; }\n"
    "transition [control = u] b [0, 3] when (x == 0) { x = 2; }\n"
    "cost_rate 1\n";

TEST(CostSettings, OnlyAnalysesThatReadTheCostCarryIt) {
  struct Case {
    const char* check;
    bool has_cost;
  };
  const Case cases[] = {
      {"check EF (x == 1)", false},
      {"check AG (x <= 2)", false},
      {"check AF (x == 1)", false},
      {"check deadlock", false},
      {"check minc a", false},
      {"check maxv x when (x > 0) while (x < 2)", false},
      {"check avoid (x == 2)", false},
      {"check [timed_trace] AF (x >= 1)", false},
      {"check EF (x == 1 and cost <= 3)", true},
      {"check E (x == 0) U (cost < 3 and x == 1)", true},
      {"check maxv x while (cost <= 3)", true},
      {"check mincost (x == 1)", true},
      {"check [zones] mincost (x == 1)", true},
      {"check control (x == 1)", true},
      {"check [timed_trace] EF (x == 1)", true},
      {"check [hpa] EF (x == 1)", true},
  };
  for (const Case& c : cases) {
    Parsed p(std::string(priced) + c.check + "\n");
    ASSERT_TRUE(p.ok()) << c.check;
    EXPECT_EQ(p.job(0).has_cost, c.has_cost) << c.check;
  }
}

TEST(CostSettings, CostsFallWithNegCostsAndACostThatMayBeNegative) {
  struct Case {
    const char* name;
    const char* costs;  // a's cost and the cost rate
    const char* check;
    bool falling;
  };
  const Case cases[] = {
      {"a negative transition cost", "[cost = -2] a [1, 2]", "check [neg_costs] mincost (x == 1)",
       true},
      {"a cost read from the state", "[cost = x] a [1, 2]", "check [neg_costs] mincost (x == 1)",
       true},
      {"a negative cost rate", "a [1, 2] | cost_rate 0 - 1", "check [neg_costs] mincost (x == 1)",
       true},
      {"constants at least 0", "[cost = 2] a [1, 2] | cost_rate 1",
       "check [neg_costs] mincost (x == 1)", false},
      {"without neg_costs", "[cost = -2] a [1, 2]", "check mincost (x == 1)", false},
      {"a check that reads no cost", "[cost = -2] a [1, 2]", "check [neg_costs] EF (x == 1)",
       false},
      {"without time the rate counts for nothing", "[cost = 2] a | cost_rate 0 - 1",
       "check [neg_costs] mincost (x == 1)", false},
  };
  for (const Case& c : cases) {
    std::string costs = c.costs;
    std::string rate;
    const size_t bar = costs.find(" | ");
    if (bar != std::string::npos) {
      rate = costs.substr(bar + 3) + "\n";
      costs.resize(bar);
    }
    Parsed p("initially { int x = 0; }\ntransition " + costs + " when (x == 0) { x = 1; }\n" +
             rate + c.check + "\n");
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(p.job(0).falling_costs, c.falling) << c.name;
  }
}

}  // namespace
}  // namespace tivak
