// Priced timed games on backward cost zones: the per-edge caches of the
// game update, games whose transitions are all controllable (the least
// cost the controller can guarantee is then the least cost of a run, by
// the forward and the backward minimum-cost searches), games with
// uncontrollable transitions worked out by hand or never cheaper than the
// cheapest run, and safety games on models with costs (played as on the
// same model without costs).

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cost/bcvzone.hpp"
#include "cost/bvzone.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/cost_oracle_models.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "graph/state_graph.hpp"
#include "graph/waiting_gn.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "properties/control_result.hpp"
#include "states/graph_node.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::run_job;

// A game graph of backward cost zones built edge by edge by the test.
struct Graph {
  explicit Graph(const JobSettings& job)
      : forward(job), backward(job), initial(BCVZone::init(job)),
        store(initial->init_passed_gn(forward, backward)),
        root(store->put(initial->copy(nullptr), nullptr, false)) {}
  ~Graph() {
    for (GraphNode* n : expanded) n->state()->set_expanding(false);
    store.reset();
    release_state_graph(root);
  }
  // The successor of `from` by its enabled transition at `position`.
  GraphNode* put(GraphNode* from, uint32_t position, bool goal) {
    expanded.push_back(from);
    auto* s = static_cast<VSState*>(from->state())->successor(position);
    GraphNode* m = store->put(s, &from, goal);
    if (m->state() != s) s->release();
    return m;
  }
  bool update(GraphNode* n) { return n->state()->update_reach(*n); }
  std::string cost(GraphNode* n) {
    std::unique_ptr<PResult> r(n->update_result(new CostResult()));
    return r->to_string();
  }

  WaitingListGN forward;
  WaitingListGN backward;
  std::unique_ptr<BCVZone> initial;
  std::unique_ptr<PassedGN> store;
  GraphNode* root;
  std::vector<GraphNode*> expanded;
};

TEST(BCVZoneGame, EdgeCachesAreReusedUntilMarkedAndThenRebuiltFromTheSuccessor) {
  use_colors = false;
  // cheap (controllable, cost 1) reaches the goal at 2; the environment's
  // spoil may fire from 1 on and leads to s == 1, where fix costs 10. The
  // controller can only wait for cheap, so spoil at 1 makes it pay 10.
  Parsed p(
      "initially { int s = 0; }\n"
      "transition [cost = 1] cheap [2, 2] when (s == 0) { s = 2; }\n"
      "transition [control = u] spoil [1, 3] when (s == 0) { s = 1; }\n"
      "transition [cost = 10] fix [0, 0] when (s == 1) { s = 2; }\n"
      "check control (s == 2)\n");
  ASSERT_TRUE(p.ok());
  const JobSettings job = p.job(0);
  ASSERT_TRUE(job.has_cost && job.control);
  Graph g(job);
  GraphNode* root = g.root;
  g.put(root, 0, true);                    // cheap
  GraphNode* spoiled = g.put(root, 1, false);  // spoil
  g.put(spoiled, 0, true);                 // fix
  ASSERT_EQ(root->successors().size(), 2u);
  EXPECT_TRUE(g.update(spoiled));
  EXPECT_EQ(g.cost(spoiled), "10");

  EXPECT_TRUE(g.update(root));
  EXPECT_EQ(g.cost(root), "10");
  SuccInfo& by_cheap = root->successors()[0];
  SuccInfo& by_spoil = root->successors()[1];
  ASSERT_TRUE(by_cheap.up_to_date && by_spoil.up_to_date);
  ASSERT_NE(by_cheap.cache_a, nullptr);
  EXPECT_EQ(by_cheap.cache_b, nullptr);
  ASSERT_NE(by_spoil.cache_a, nullptr);
  ASSERT_NE(by_spoil.cache_b, nullptr);
  const void* cheap_priced = by_cheap.cache_a.get();
  const void* spoil_bad = by_spoil.cache_a.get();
  const void* spoil_priced = by_spoil.cache_b.get();
  // Every successor reaches its winning part: no bad zone.
  EXPECT_TRUE(static_cast<const DBMUnion*>(spoil_bad)->is_empty());

  // Nothing changed: the same caches, no change.
  EXPECT_FALSE(g.update(root));
  EXPECT_EQ(by_cheap.cache_a.get(), cheap_priced);
  EXPECT_EQ(by_spoil.cache_a.get(), spoil_bad);
  EXPECT_EQ(by_spoil.cache_b.get(), spoil_priced);

  // s == 1 becomes free (value 0 on its zone). While the edge is not marked
  // the update goes on with the old threat.
  const auto& spoiled_zone = static_cast<const BCVZone&>(*spoiled->state());
  BVZone::function_of(*spoiled).add_all_max(CostDBMUnion(CostDBM(spoiled_zone.zone())));
  EXPECT_FALSE(g.update(root));
  EXPECT_EQ(g.cost(root), "10");
  // Marked, the uncontrollable edge rebuilds both caches, the controllable
  // one keeps its own: the threat is gone and cheap's cost 1 remains.
  root->clear_pending(by_spoil);
  EXPECT_TRUE(g.update(root));
  EXPECT_EQ(g.cost(root), "1");
  EXPECT_TRUE(by_spoil.up_to_date);
  EXPECT_NE(by_spoil.cache_a.get(), spoil_bad);
  EXPECT_NE(by_spoil.cache_b.get(), spoil_priced);
  EXPECT_EQ(by_cheap.cache_a.get(), cheap_priced);
  EXPECT_FALSE(g.update(root));
}

TEST(BCVZoneGame, AnUncontrollableEdgeIntoALosingStateIsAvoided) {
  use_colors = false;
  // trap leads to a dead end; until it is reached nothing of s == 3 wins,
  // so trap's bad zones are where it can fire (its clock at 1 or more).
  Parsed p(
      "initially { int s = 0; }\n"
      "transition [cost = 5] fast [0, 5] when (s == 0) { s = 2; }\n"
      "transition [control = u] trap [1, 3] when (s == 0) { s = 3; }\n"
      "check control (s == 2)\n");
  ASSERT_TRUE(p.ok());
  Graph g(p.job(0));
  GraphNode* root = g.root;
  g.put(root, 0, true);
  g.put(root, 1, false);
  EXPECT_TRUE(g.update(root));
  const SuccInfo& by_trap = root->successors()[1];
  EXPECT_TRUE(static_cast<const CostDBMUnion*>(by_trap.cache_b.get())->empty());
  const auto& bad = *static_cast<const DBMUnion*>(by_trap.cache_a.get());
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad.to_string_labels({"0", "fast", "trap"}),
            "fast in [1, 3]\ntrap in [1, 3]\ntrap - fast = 0\n");
  EXPECT_EQ(g.cost(root), "5");
}

struct GameCase {
  const char* name;
  const char* model;  // declarations; the goal is s == 2
  const char* guaranteed;
  const char* cheapest;
};

TEST(BCVZoneGame, UncontrollableMovesMakeTheGuaranteedCostDearer) {
  use_colors = false;
  const GameCase cases[] = {
      // slow would reach the goal at 2 for 1, but the environment can trap
      // the model from 1 on: the controller fires fast (5) before 1.
      {"a trap forces the dearer move early",
       "initially { int s = 0; }\n"
       "transition [cost = 5] fast [0, 5] when (s == 0) { s = 2; }\n"
       "transition [cost = 1] slow [2, 2] when (s == 0) { s = 2; }\n"
       "transition [control = u] trap [1, 3] when (s == 0) { s = 3; }\n",
       "5", "1"},
      // The controller can only wait for cheap at 2; the environment fires
      // spoil at 1 and fix costs 10.
      {"a threat on the way",
       "initially { int s = 0; }\n"
       "transition [cost = 1] cheap [2, 2] when (s == 0) { s = 2; }\n"
       "transition [control = u] spoil [1, 3] when (s == 0) { s = 1; }\n"
       "transition [cost = 10] fix [0, 0] when (s == 1) { s = 2; }\n",
       "10", "1"},
      // spoil would make it cheaper (1): the environment does not fire it
      // and the controller pays cheap's 3.
      {"a threat the environment leaves alone",
       "initially { int s = 0; }\n"
       "transition [cost = 3] cheap [2, 2] when (s == 0) { s = 2; }\n"
       "transition [control = u] spoil [1, 3] when (s == 0) { s = 1; }\n"
       "transition [cost = 1] fix [0, 0] when (s == 1) { s = 2; }\n",
       "3", "1"},
      // Time costs 1 at s == 0. go reaches the goal at 3 for 3; spoil at t
      // in [1, 3] costs t + 1, so the environment waits until 3: 4. The
      // cheapest run takes spoil at 1: 2.
      {"a threat that grows with time",
       "initially { int s = 0; }\n"
       "transition go [3, 3] when (s == 0) { s = 2; }\n"
       "transition [control = u] spoil [1, 5] when (s == 0) { s = 1; }\n"
       "transition [cost = 1] fix [0, 0] when (s == 1) { s = 2; }\n"
       "cost_rate 1 - s\n",
       "4", "2"},
      // cheap at 2 costs 1, dear all along costs 5, and spoil from 1 on
      // leads to a fix for 9: waiting for cheap lets spoil in, so the
      // controller fires dear before 1.
      {"a threat on the way to the cheap move while a dear one is possible",
       "initially { int s = 0; }\n"
       "transition [cost = 1] cheap [2, 2] when (s == 0) { s = 2; }\n"
       "transition [cost = 5] dear [0, 5] when (s == 0) { s = 2; }\n"
       "transition [control = u] spoil [1, 5] when (s == 0) { s = 1; }\n"
       "transition [cost = 9] fix [0, 0] when (s == 1) { s = 2; }\n",
       "5", "1"},
      // trap must fire by 3: waiting for it costs at most 3 at rate 1.
      {"the environment moves by its deadline",
       "initially { int s = 0; }\n"
       "transition [control = u] trap [1, 3] when (s == 0) { s = 2; }\n"
       "cost_rate 1\n",
       "3", "1"},
      // Waiting for trap costs nothing, fast 7.
      {"waiting for the environment's forced move",
       "initially { int s = 0; }\n"
       "transition [cost = 7] fast [0, 5] when (s == 0) { s = 2; }\n"
       "transition [control = u] trap [1, 3] when (s == 0) { s = 2; }\n",
       "0", "0"},
      // At s == 1 time costs 2 until done at 4, whose clock runs on from
      // the start: go is cheaper the later it fires, 2 * (4 - t), but spoil
      // from 1 on costs 9. The controller fires go just before 1: an
      // infimum of 6 that no run reaches. Found after a cut along spoil's
      // zone, an infimum counts as a bound (the cut's strict corner may be
      // all that keeps it from being reached). done from s == 0 costs
      // nothing.
      {"a firing just before a threat",
       "initially { int s = 0; }\n"
       "transition go [0, 4] when (s == 0) { s = 1; }\n"
       "transition done [4, 4] when (s <= 1) { s = 2; }\n"
       "transition [control = u] spoil [1, 4] when (s == 0) { s = 3; }\n"
       "transition [cost = 9] fix [0, 0] when (s == 3) { s = 2; }\n"
       "cost_rate s * (3 - s)\n",
       "(Possible over-approximation)\n6+", "0"},
  };
  for (const GameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(std::string(c.model) + "check [no_trace] control (s == 2)\n" +
             "check [no_trace] mincost (s == 2)\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(run_job(p, 0)->to_string(), c.guaranteed);
    EXPECT_EQ(run_job(p, 1)->to_string(), c.cheapest);
  }
}

// The same with time costing 1 at s == 0: inside spoil's zone its threat
// falls with the delay while go's value rises, so the best firing there
// could lie between the ends of the zone. The value computed is exact
// (go just before 1: 1 + 2 * 3), but only as a bound the controller can
// guarantee, which the result says.
TEST(BCVZoneGame, AValueThatMayLieBetweenTwoWaysIsABound) {
  use_colors = false;
  Parsed p(
      "initially { int s = 0; }\n"
      "transition go [0, 4] when (s == 0) { s = 1; }\n"
      "transition done [4, 4] when (s <= 1) { s = 2; }\n"
      "transition [control = u] spoil [1, 4] when (s == 0) { s = 3; }\n"
      "transition [cost = 9] fix [0, 0] when (s == 3) { s = 2; }\n"
      "cost_rate 1 + s\n"
      "check [no_trace] control (s == 2)\n"
      "check [no_trace, zones] control (s == 2)\n");
  ASSERT_TRUE(p.ok());
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(run_job(p, i)->to_string(), "(Possible over-approximation)\n7+");
}

struct PricedModel {
  const char* name;
  const char* model;
  const char* goal;
  const char* cost;
};

// All transitions controllable: the controller chooses the whole run, so
// the guaranteed cost is the least cost of a run.
TEST(BCVZoneGame, AllControllableGamesGiveTheMinimumCost) {
  use_colors = false;
  const PricedModel models[] = {
      // Time costs 2 - x: a at 1 for 2 + 3, then c after 1 at rate 1.
      {"rates and costs",
       "initially { int x = 0; }\n"
       "transition [cost = 3] a [1, 4] when (x == 0) { x = 1; }\n"
       "transition [cost = 1] b [2, 2] when (x == 0) { x = 1; }\n"
       "transition c [1, 3] when (x == 1) { x = 2; }\n"
       "cost_rate 2 - x\n",
       "x == 2", "6"},
      // The same with c open on the left: an infimum no run reaches.
      {"an open interval end",
       "initially { int x = 0; }\n"
       "transition [cost = 3] a [1, 4] when (x == 0) { x = 1; }\n"
       "transition [cost = 1] b [2, 2] when (x == 0) { x = 1; }\n"
       "transition c (1, 3] when (x == 1) { x = 2; }\n"
       "cost_rate 2 - x\n",
       "x == 2", "6+"},
      // done needs two incs (2 each, at rate 1 from 1 on); direct is cheap
      // only while k == 0 and must go by 1.
      {"a guard on a counter",
       "initially { int x = 0; int k = 0; }\n"
       "transition [cost = 2] inc [1, 2] when (k < 3 && x == 0) { k = k + 1; }\n"
       "transition [cost = 1] done [0, 5] when (k >= 2 && x == 0) { x = 1; }\n"
       "transition [cost = 9] direct [0, 1] when (k == 0 && x == 0) { x = 1; }\n"
       "cost_rate 1\n",
       "x == 1", "7"},
      // hi and lo tie at 2 and hi has priority: only hi fires.
      {"a priority",
       "initially { int s = 0; }\n"
       "transition [priority = 1, cost = 5] hi [2, 2] when (s == 0) { s = 1; }\n"
       "transition [cost = 1] lo [2, 2] when (s == 0) { s = 1; }\n"
       "cost_rate 1\n",
       "s == 1", "7"},
      // b stays enabled across a: fire a at once and wait for b for free.
      {"waiting where time is free",
       "initially { int s = 0; int done = 0; }\n"
       "transition [cost = 2] a [0, 4] when (s == 0) { s = 1; }\n"
       "transition b [3, 3] when (done == 0) { done = 1; }\n"
       "cost_rate 3 - 3 * s\n",
       "done == 1", "2"},
      // tick returns to the same state every unit; out at 2 after one tick.
      {"a cycle",
       "initially { int s = 0; }\n"
       "transition [cost = 1] tick [1, 1] when (s == 0) { }\n"
       "transition [cost = 3] out [2, 5] when (s == 0) { s = 1; }\n"
       "cost_rate 1 - s\n",
       "s == 1", "6"},
      // Two ways through a middle state; the dearer edge is the faster.
      {"two paths",
       "initially { int s = 0; }\n"
       "transition [cost = 4] quick [0, 1] when (s == 0) { s = 1; }\n"
       "transition slow [3, 4] when (s == 0) { s = 1; }\n"
       "transition [cost = 1] last [1, 2] when (s == 1) { s = 2; }\n"
       "cost_rate 2 - s\n",
       "s == 2", "6"},
      {"no way to the goal",
       "initially { int s = 0; }\n"
       "transition [cost = 1] a [0, 1] when (s == 0) { s = 1; }\n"
       "cost_rate 1\n",
       "s == 2", "undefined"},
  };
  for (const PricedModel& m : models) {
    SCOPED_TRACE(m.name);
    const std::string goal = std::string("(") + m.goal + ")";
    // With priorities a priced game needs zones, whose rule it follows.
    const bool priorities = std::string(m.model).find("priority") != std::string::npos;
    Parsed p(std::string(m.model) + "check [no_trace" + (priorities ? ", zones" : "") +
             "] control " + goal +
             "\ncheck [no_trace] mincost " + goal +
             "\ncheck [zones, no_abstract, no_trace] mincost " + goal + "\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(run_job(p, 0)->to_string(), m.cost);
    EXPECT_EQ(run_job(p, 1)->to_string(), m.cost);
    EXPECT_EQ(run_job(p, 2)->to_string(), m.cost);
  }
}

// The same on the minimum-cost oracle's models (closed bounds, no
// priorities), against the least cost over runs with integer dates.
TEST(BCVZoneGame, AllControllableOracleModelsGiveTheMinimumCost) {
  use_colors = false;
  using namespace cost_oracle;
  for (const OModel& m : all_models()) {
    const int64_t expected = brute_min_cost(m);
    SCOPED_TRACE(m.name + "\n" + model_text(m));
    Parsed p(model_text(m) + "check [no_trace] control (s == " + std::to_string(m.goal) + ")\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(run_job(p, 0)->to_string(),
              expected < 0 ? "undefined" : std::to_string(expected));
  }
}

// The cost the controller can guarantee is never below the least cost of a
// run: the oracle's models with some transitions made uncontrollable
// (fixed seed).
TEST(BCVZoneGame, UncontrollableTransitionsNeverMakeItCheaper) {
  use_colors = false;
  using namespace cost_oracle;
  std::mt19937 rng(24);
  int compared = 0, dearer = 0;
  for (const OModel& m : all_models()) {
    for (int round = 0; round < 3; ++round) {
      std::string text = model_text(m);
      for (const OTransition& t : m.transitions) {
        if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) continue;
        const size_t at = text.find("] " + t.name + " [");
        text.insert(text.rfind("transition [", at) + 12, "control = u, ");
      }
      SCOPED_TRACE(m.name + "\n" + text);
      const std::string goal = "(s == " + std::to_string(m.goal) + ")";
      Parsed p(text + "check [no_trace] control " + goal + "\ncheck [no_trace] mincost " + goal +
               "\n");
      ASSERT_TRUE(p.ok());
      std::unique_ptr<PResult> game = run_job(p, 0);
      std::unique_ptr<PResult> run = run_job(p, 1);
      const auto& g = static_cast<const CostResult&>(static_cast<ControlResult&>(*game).inner());
      const auto& c = static_cast<const CostResult&>(*run);
      if (g.is_undefined()) continue;
      ASSERT_FALSE(c.is_undefined());
      EXPECT_GE(g.cost(), c.cost());
      ++compared;
      if (g.cost() > c.cost()) ++dearer;
    }
  }
  std::cout << compared << " games won, " << dearer << " of them dearer than the cheapest run\n";
  EXPECT_GT(compared, 40);
  EXPECT_GT(dearer, 0);
}

// A safety game on a discrete model with costs: the verdict and the
// strategy text of the same model without its costs.
TEST(BCVZoneGame, SafetyGamesIgnoreCosts) {
  use_colors = false;
  const std::string check = "check avoid (s == 2)\n";
  // One parse at a time: the parser's context is global.
  auto answer = [&](const char* model, bool costs) {
    Parsed p(model + check);
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(p.model().has_cost(), costs);
    std::unique_ptr<PResult> r = run_job(p, 0);
    return r->to_string() + "\n" + r->witness_to_string();
  };
  const std::string with = answer(
      "initially { int s = 0; }\n"
      "transition [cost = 2] a when (s == 0) { s = 1; }\n"
      "transition [control = ud] b when (s == 0) { s = 3; }\n"
      "transition c when (s == 1) { s = 2; }\n"
      "transition [control = u, cost = 4] e when (s == 1) { s = 2; }\n",
      true);
  EXPECT_EQ(with, answer("initially { int s = 0; }\n"
                         "transition a when (s == 0) { s = 1; }\n"
                         "transition [control = ud] b when (s == 0) { s = 3; }\n"
                         "transition c when (s == 1) { s = 2; }\n"
                         "transition [control = u] e when (s == 1) { s = 2; }\n",
                         false));
  EXPECT_NE(with.find("for the environment"), std::string::npos);
}

// On a timed model no representation computes a safety game: each refuses
// it at the first backward step (here the environment's b reaches s == 2
// at once, which the controller cannot avoid).
TEST(BCVZoneGame, TimedSafetyGamesAreRefused) {
  use_colors = false;
  struct Case {
    const char* name;
    const char* part;  // of both transitions
    const char* options;
  };
  const Case cases[] = {
      {"state classes", "priority = 0", ""},
      {"zones", "priority = 0", "[zones] "},
      {"polyhedral classes", "speed = one", ""},
      {"polyhedral zones", "speed = one", "[zones] "},
      {"priced zones", "cost = 1", ""},
      {"priced zones with zones", "cost = 1", "[zones] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string part = c.part;
    Parsed p("initially { int s = 0; int one = 1; }\n"
             "transition [control = u, " + part + "] b [0, 1] when (s == 0) { s = 2; }\n" +
             "transition [" + part + "] a [0, 1] when (s == 0) { s = 1; }\n" + "check " +
             c.options + "avoid (s == 2)\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EXIT(run_job(p, 0), testing::ExitedWithCode(1),
                "Safety control not implemented for timed systems\\.");
  }
}

}  // namespace
}  // namespace tivak
