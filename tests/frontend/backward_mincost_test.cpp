// The backward minimum-cost search on backward zones, checked against the
// forward searches on split cost classes and on polyhedral cost classes
// ("cost_mode"="poly") and against the least cost over concrete runs with
// integer dates, on the oracle's table of small timed
// models with non-negative costs (the goal never holds initially and every
// bound is closed, so no optimum is an infimum).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/cost_oracle_models.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "properties/control_result.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::cost_text;
using parse_test::run_job;
using namespace cost_oracle;

// The backward search answers with the controller's result over a cost.
const PResult& verdict(const PResult& r) {
  const auto& c = static_cast<const ControlResult&>(r);
  EXPECT_TRUE(c.controller());
  return c.inner();
}

TEST(BackwardMincostOracle, ForwardPolyhedralBackwardAndIntegerDatesAgree) {
  use_colors = false;
  int reached = 0;
  for (const OModel& m : all_models()) {
    const int64_t expected = brute_min_cost(m);
    const std::string goal = "(s == " + std::to_string(m.goal) + ")";
    SCOPED_TRACE(m.name + "\n" + model_text(m) + "brute force: " + std::to_string(expected));
    Parsed p(model_text(m) + "check [no_trace] mincost " + goal +
             "\ncheck [zones, no_abstract, no_trace] mincost " + goal +
             "\ncheck [cost_mode = poly, no_trace] mincost " + goal + "\n");
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.job(2).cost_mode, 0);
    std::unique_ptr<PResult> fwd = run_job(p, 0);
    std::unique_ptr<PResult> bwd = run_job(p, 1);
    std::unique_ptr<PResult> poly = run_job(p, 2);
    EXPECT_EQ(verdict(*bwd).status(), 2);
    const std::string want = expected < 0 ? "undefined" : std::to_string(expected);
    EXPECT_EQ(cost_text(*fwd), want);
    EXPECT_EQ(cost_text(verdict(*bwd)), want);
    EXPECT_EQ(cost_text(*poly), want);
    if (expected >= 0) ++reached;
  }
  EXPECT_GT(reached, 20);
}

}  // namespace
}  // namespace tivak
