// Cost zones as polyhedra on parsed models: the initial zone and its cost
// dimension, the cost of a successor (an infimum, with its epsilon part),
// the text, the cost folded from a graph node's winning part, and priced
// games where every transition is controllable, whose optimum must be the
// minimum cost of the forward searches: the polyhedral cost classes on
// stopwatch models, the split cost classes on models without stopwatches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/cvscpoly.hpp"
#include "cost/cvszpoly.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/cost_oracle_models.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "numeric/polyhedron.hpp"
#include "properties/control_result.hpp"
#include "states/graph_node.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::cost_text;
using parse_test::run_job;

JobSettings settings(Parsed& p, bool control) {
  JobSettings s = p.job(0);
  s.mode = 2;
  s.zones = true;
  s.no_abstract = true;
  s.has_cost = true;
  s.control = control;
  return s;
}

bool same_set(const Polyhedron& a, const Polyhedron& b) { return a.contains(b) && b.contains(a); }

// a at speed 1 with [1, 3], b suspended with [0, 2], rate 2. Dimensions: a,
// b, cost.
TEST(CVSZPoly, InitialZoneHasCostZeroAndABudgetOrASpentCost) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a [1, 3] when (x == 0) { x = 1; }\n"
      "transition [speed = 0] b [0, 2] when (x == 0) { x = 2; }\n"
      "cost_rate 2\n"
      "check EF (x == 9)\n");
  ASSERT_TRUE(p.ok());
  for (const bool control : {true, false}) {
    SCOPED_TRACE(control ? "control" : "no control");
    const JobSettings job = settings(p, control);
    std::unique_ptr<CVSZPoly> s(CVSZPoly::init(job));
    EXPECT_EQ(s->cost(), Avalue(0));
    // a = t, b = 0, cost = c0 -+ 2t with c0 >= 0.
    Polyhedron want(3, true);
    want.add_constraint(LinearExpression(Var(0)), 0);
    want.add_constraint(Var(0) - 3, 3);
    want.add_constraint(LinearExpression(Var(1)), 2);
    want.add_constraint(control ? Var(2) + 2 * Var(0) : Var(2) - 2 * Var(0), 0);
    EXPECT_TRUE(same_set(s->polyhedron(), want)) << s->to_string();
  }
}

// The cost of the successor by a, at rate 1 before and 0 after, with a's
// cost 2: the extreme of 2 + the time spent in [lower, upper], negated
// under control.
TEST(CVSZPoly, SuccessorCostIsTheInfimumOfTheCostDimension) {
  struct Case {
    const char* interval;
    const char* speed;
    bool control;
    Avalue cost;
  };
  const Case cases[] = {
      {"[1, 3]", "1", true, Avalue(-5)},
      {"[1, 3)", "1", true, Avalue(-5, 1)},
      {"[1, 3]", "1", false, Avalue(3)},
      {"(1, 3]", "1", false, Avalue(3, 1)},
      // The clock runs at 2: a is due at time 1.5.
      {"[1, 3]", "2", true, Avalue(-7, 0, 0, 2)},
      {"[1, inf)", "1", true, Avalue::minus_infinity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + " speed " + c.speed + (c.control ? " control" : ""));
    Parsed p(std::string("initially { int x = 0; }\n") + "transition [cost = 2, speed = " +
             c.speed + "] a " + c.interval + " when (x == 0) { x = 1; }\n" +
             "transition [speed = 0] w [0, 0] when (x == 9) { }\n" + "cost_rate 1 - x\n" +
             "check EF (x == 9)\n");
    ASSERT_TRUE(p.ok());
    const JobSettings job = settings(p, c.control);
    std::unique_ptr<CVSZPoly> s(CVSZPoly::init(job));
    ASSERT_EQ(s->enabled_count(), 1u);
    std::unique_ptr<VSState> next(s->successor(0));
    EXPECT_EQ(next->cost(), c.cost) << next->to_string();
    EXPECT_EQ(s->cost(), Avalue(0));
  }
}

TEST(CVSZPoly, TextNamesParametersTransitionsAndTheCost) {
  Parsed p(
      "parameters (a >= 1 and a <= 2)\n"
      "initially { int x = 0; }\n"
      "transition [speed = 2] t1 [1, 3] when (x == 0) { x = 1; }\n"
      "transition t2 [0, 4] when (x == 0) { x = 2; }\n"
      "cost_rate 1\n"
      "check EF (x == 9)\n");
  ASSERT_TRUE(p.ok());
  const JobSettings job = settings(p, true);
  std::unique_ptr<CVSZPoly> s(CVSZPoly::init(job));
  ASSERT_EQ(s->nparams(), 1u);
  EXPECT_EQ(cost_labels(*s), (std::vector<std::string>{"a", "t1", "t2", "#cost"}));
  const std::string text = s->to_string();
  EXPECT_EQ(text.find("x=0 \n"), 0u) << text;
  EXPECT_NE(text.find("t1 in [0, 3]"), std::string::npos) << text;
  EXPECT_NE(text.find("t2 in [0, 3/2]"), std::string::npos) << text;
  EXPECT_NE(text.find("#cost"), std::string::npos) << text;
}

// Folding a node's winning part into a cost result: the least budget with
// every clock at 0, or nothing when no such point wins.
TEST(CVSZPoly, WinningResultIsTheLeastBudgetOfTheWinningStart) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition [speed = 2] a [1, 3] when (x == 0) { x = 1; }\n"
      "cost_rate 1\n"
      "check EF (x == 9)\n");
  ASSERT_TRUE(p.ok());
  const JobSettings job = settings(p, true);
  std::unique_ptr<CVSZPoly> s(CVSZPoly::init(job));
  // Dimensions a, cost. A budget of 4 from the start, a budget at a = 2 only,
  // a start that needs no budget, nothing.
  Polyhedron from_start(2, true), later(2, true), free(2, true), none(2, false);
  from_start.add_constraint(Var(1) - 4, 0);
  from_start.add_constraint(LinearExpression(Var(0)), 2);
  later.add_constraint(Var(0) - 2, 2);
  later.add_constraint(LinearExpression(Var(1)), 0);
  free.add_constraint(LinearExpression(Var(1)), 0);
  struct Case {
    const char* name;
    const Polyhedron* winning;  // null: the goal node's own winning part
    bool goal;
    bool previous_defined;  // previous result 7, else undefined
    const char* text;
  };
  const Case cases[] = {
      {"goal node", nullptr, true, false, "0"},
      {"non-goal node: empty", nullptr, false, false, "undefined"},
      {"budget 4", &from_start, false, false, "4"},
      {"budget 4 beats 7", &from_start, false, true, "4"},
      {"no winning start", &later, false, false, "undefined"},
      {"no winning start keeps 7", &later, false, true, "7"},
      {"empty keeps 7", &none, false, true, "7"},
      {"free start", &free, false, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphNode n(s.get(), c.goal);
    if (c.winning != nullptr) *static_cast<Polyhedron*>(n.winning().get()) = *c.winning;
    PResult* previous = c.previous_defined ? new CostResult(Avalue(7)) : new CostResult();
    std::unique_ptr<PResult> r(s->winning_result(n, previous));
    const auto& cost = static_cast<const CostResult&>(*r);
    EXPECT_EQ(cost.is_undefined() ? "undefined" : cost.cost().to_string(), c.text);
  }
  // A non-goal node's winning part stays empty.
  GraphNode n(s.get(), false);
  EXPECT_TRUE(static_cast<Polyhedron*>(n.winning().get())->is_empty());
}

// The polyhedral cost classes count the time spent before a firing in
// real time: a at speed 2 needs 2 time units for its 4 units of work.
TEST(CVSCPoly, TimeCostOfAFiringAtAnotherSpeedIsRealTime) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition [speed = 2, cost = 1] a [4, 4] when (x == 0) { x = 1; }\n"
      "transition [speed = 0] w [0, 0] when (x == 9) { }\n"
      "cost_rate 3 - 3 * x\n"
      "check EF (x == 9)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = settings(p, false);
  job.zones = false;
  std::unique_ptr<CVSCPoly> s(CVSCPoly::init(job));
  std::unique_ptr<VSState> next(s->successor(0));
  EXPECT_EQ(next->cost(), Avalue(7)) << next->to_string();
}

// --- all-controllable games against the forward minimum cost --------------------------

// The optimum of the game (a control result over a cost result).
std::string game_text(const PResult& r) {
  return cost_text(static_cast<const ControlResult&>(r).inner());
}

// Stopwatch models without cycles (every forward search ends), all
// transitions controllable, non-negative costs; goal x == 2.
struct Game {
  const char* name;
  const char* text;
  const char* optimum;
};
const Game kStopwatchGames[] = {
    {"b suspended until a",
     "transition a [2, 2] when (x == 0) { x = 1; }\n"
     "transition [speed = x] b [3, 3] when (x <= 1) { x = 2; }\n"
     "cost_rate 1\n",
     "5"},
    {"the same at rate 2 then 1",
     "transition a [2, 2] when (x == 0) { x = 1; }\n"
     "transition [speed = x] b [3, 3] when (x <= 1) { x = 2; }\n"
     "cost_rate 2 - x\n",
     "7"},
    {"a fast clock beats a firing cost",
     "transition [speed = 2] a [4, 4] when (x == 0) { x = 1; }\n"
     "transition [cost = 5] b [0, 3] when (x == 0) { x = 2; }\n"
     "transition c [1, 1] when (x == 1) { x = 2; }\n"
     "transition [speed = 0] w [0, 0] when (x == 9) { }\n"
     "cost_rate 1\n",
     "3"},
    {"a detour where the job is suspended",
     "transition [speed = 1 - x] job [4, 4] when (y == 1 && x <= 1) { x = 2; }\n"
     "transition [cost = 1] p [1, 2] when (x == 0 && y == 0) { x = 1; y = 1; }\n"
     "transition q [0, 3] when (x == 1) { x = 0; }\n"
     "cost_rate 1 + 2 * x\n",
     "6"},
    {"racing clocks at two speeds",
     "transition [speed = 2, cost = 1] a [2, 4] when (x == 0) { x = 1; }\n"
     "transition [cost = 3] b [1, 5] when (x == 0) { x = 1; }\n"
     "transition c [1, 1] when (x == 1) { x = 2; }\n"
     "transition [speed = 0] w [0, 0] when (x == 9) { }\n"
     "cost_rate 3 - x\n",
     "6"},
    {"a choice after a delay paid at rate 2",
     "transition [cost = 4] a [1, 3] when (x == 0) { x = 1; }\n"
     "transition [speed = 2] b [4, 6] when (x <= 1) { x = 2; }\n"
     "transition [cost = 1] c [0, 2] when (x == 1) { x = 2; }\n"
     "cost_rate 2 - x\n",
     "4"},
    {"goal out of reach",
     "transition a [1, 2] when (x == 0) { x = 1; }\n"
     "transition [speed = 2] b [0, 1] when (x == 1) { x = 3; }\n"
     "cost_rate 1\n",
     "undefined"},
};

TEST(CVSZPolyGames, AllControllableGamesCostTheForwardMinimumOnStopwatchModels) {
  use_colors = false;
  for (const Game& g : kStopwatchGames) {
    SCOPED_TRACE(g.name);
    Parsed p(std::string("initially { int x = 0; int y = 0; }\n") + g.text +
             "check [no_trace] mincost (x == 2)\n"
             "check [zones, no_trace] control (x == 2)\n");
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.job(0).mode, 2);
    std::unique_ptr<PResult> forward = run_job(p, 0);
    std::unique_ptr<PResult> game = run_job(p, 1);
    EXPECT_EQ(cost_text(*forward), g.optimum);
    EXPECT_EQ(game_text(*game), g.optimum);
  }
}

// Models over s without stopwatches whose every firing raises s (no
// cycle): the oracle's that qualify and these.
std::vector<cost_oracle::OModel> rising_models() {
  using namespace cost_oracle;
  std::vector<OModel> models = {
      {"two routes",
       {{"a", 0, 0, 1, 3, 2, 1}, {"b", 0, 0, 2, 4, 0, 2}, {"c", 1, 1, 0, 2, 1, 2},
        {"d", 1, 2, 1, 5, 0, 3}},
       1, 1, 3},
      {"persistent clock into the goal",
       {{"a", 0, 0, 1, 1, 0, 1}, {"p", 0, 1, 3, 4, 0, 2}, {"q", 1, 1, 0, 5, 3, 2}}, 2, 0, 2},
      {"paid wait or paid firing",
       {{"a", 0, 0, 0, 4, 5, 1}, {"b", 0, 0, 4, 4, 0, 1}, {"c", 1, 1, 1, 2, 0, 2}}, 2, 1, 2},
      {"goal out of reach", {{"a", 0, 0, 1, 2, 0, 1}, {"b", 1, 1, 0, 1, 0, 3}}, 1, 0, 2},
      {"three steps or one dear one",
       {{"a", 0, 0, 1, 2, 1, 1}, {"b", 1, 1, 1, 2, 1, 2}, {"c", 2, 2, 1, 2, 1, 3},
        {"e", 0, 2, 0, 9, 9, 3}},
       1, 0, 3},
  };
  for (const OModel& m : all_models()) {
    bool rising = true;
    for (const OTransition& t : m.transitions) rising = rising && t.target > t.guard_hi;
    if (rising) models.push_back(m);
  }
  return models;
}

// Run as stopwatch models (mode 2) with speeds 1: the game's optimum is the
// split classes' minimum cost and the least cost over integer dates.
TEST(CVSZPolyGames, AllControllableGamesCostTheSplitClassesMinimumWithoutStopwatches) {
  using namespace cost_oracle;
  use_colors = false;
  int games = 0, reached = 0;
  for (const OModel& m : rising_models()) {
    ++games;
    const int64_t expected = brute_min_cost(m);
    SCOPED_TRACE(m.name + "\n" + model_text(m) + "brute force: " + std::to_string(expected));
    const std::string goal = "(s == " + std::to_string(m.goal) + ")";
    Parsed p(model_text(m) + "check [no_trace] mincost " + goal +
             "\ncheck [zones, no_trace] control " + goal + "\n");
    ASSERT_TRUE(p.ok());
    std::unique_ptr<PResult> forward = run_job(p, 0);
    std::unique_ptr<PResult> game = run_job(p, 1, 2);
    const std::string want = expected < 0 ? "undefined" : std::to_string(expected);
    EXPECT_EQ(cost_text(*forward), want);
    EXPECT_EQ(game_text(*game), want);
    if (expected >= 0) ++reached;
  }
  EXPECT_GE(games, 6);
  EXPECT_GE(reached, 5);
}

}  // namespace
}  // namespace tivak
