// Backward zones of parsed models: the cost estimate they carry forwards,
// their text, the priced predecessor of an edge and the reach update, and
// the backward search's poll of the interrupt flag.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cost/bvzone.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_helper.hpp"
#include "graph/state_graph.hpp"
#include "graph/waiting_gn.hpp"
#include "jobs/property_job.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "properties/control_result.hpp"
#include "states/graph_node.hpp"
#include "states/presult.hpp"
#include "states/storage.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

JobSettings zone_settings(Parsed& p) {
  JobSettings s = p.job(0);
  s.mode = 1;
  s.zones = true;
  s.no_abstract = true;
  s.has_cost = true;
  return s;
}

// A graph of backward zones: the root, then states put by the test.
struct Graph {
  explicit Graph(const JobSettings& job)
      : forward(job), backward(job), initial(BVZone::init(job)),
        store(initial->init_passed_gn(forward, backward)),
        root(store->put(initial->copy(nullptr), nullptr, false)) {}
  ~Graph() {
    // The test fires transitions one by one, not through an iterator: the
    // root's expansion ends here.
    root->state()->set_expanding(false);
    store.reset();
    release_state_graph(root);
  }
  // The successor of `from` by its enabled transition at `position`.
  GraphNode* put(GraphNode*& from, uint32_t position, bool goal) {
    auto* s = static_cast<BVZone*>(static_cast<BVZone*>(from->state())->successor(position));
    GraphNode* m = store->put(s, &from, goal);
    if (m->state() != s) s->release();
    return m;
  }
  // The cost of the node's function at the all-zero valuation.
  Avalue cost(GraphNode* node) {
    std::unique_ptr<PResult> r(node->update_result(new CostResult()));
    const auto& c = static_cast<const CostResult&>(*r);
    EXPECT_FALSE(c.is_undefined());
    return c.cost();
  }

  WaitingListGN forward;
  WaitingListGN backward;
  std::unique_ptr<BVZone> initial;
  std::unique_ptr<PassedGN> store;
  GraphNode* root;
};

TEST(BVZoneParsed, CostEstimateAndRatesAlongAPath) {
  // At x == 0 time costs 3: firing a no earlier than 2 spends at least 6.
  // At x == 1 time costs 1; b, enabled since the start, has seen rate 1 at
  // least since then, c is new. Under a cost rate the text has no "cost:"
  // line: the zone knows only the transition costs of its path.
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a [2, 4] when (x == 0) { x = 1; }\n"
      "transition b [0, 9] when (true) { }\n"
      "transition c [1, 1] when (x == 1) { }\n"
      "cost_rate 3 - 2 * x\n"
      "check EF (x == 1)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = zone_settings(p);
  std::unique_ptr<BVZone> init(BVZone::init(job));
  EXPECT_EQ(init->to_string(),
            "x=0 \nlocal cost: 3\ncost underapproximation: 0\ncost u. rates: \n3 3 \n"
            "a in [0, 4]\nb in [0, 4]\nb - a = 0\n");
  std::unique_ptr<BVZone> s(static_cast<BVZone*>(init->successor(0)));
  EXPECT_EQ(s->cost_underapprox(), Avalue(6));
  ASSERT_EQ(s->enabled_count(), 2u);
  EXPECT_EQ(s->cost_u_rate(0), 1);  // b: the smaller of 3 and 1
  EXPECT_EQ(s->cost_u_rate(1), 1);  // c: newly enabled
  // b again, at once: its clock had not advanced, so it gets the local rate.
  std::unique_ptr<BVZone> t(static_cast<BVZone*>(s->successor(0)));
  EXPECT_EQ(t->cost_underapprox(), Avalue(6));
  EXPECT_EQ(t->cost_u_rate(0), 1);
}

// One transition a [2, 4] at the cost rate 2.
const char* const rate_two =
    "initially { int x = 0; }\n"
    "transition a [2, 4] when (x == 0) { x = 1; }\n"
    "cost_rate 2\n"
    "check EF (x == 1)\n";

// Without cost rate a zone's runs cost its path's transition costs: the
// limit reads them, and the inclusion storage of a cost question covers
// only at no higher cost. With a cost rate the limit is refused.
TEST(BVZoneParsed, CostLimitsAndStoragesReadThePathCost) {
  Parsed p(
      "initially { int s = 0; }\n"
      "transition [cost = 5] a [0, 2] when (s == 0) { s = 2; }\n"
      "transition b [0, 0] when (s == 0) { s = 1; }\n"
      "transition [cost = 1] c [0, 2] when (s == 1) { s = 2; }\n"
      "transition g [1, 1] when (s == 2) { s = 3; }\n"
      "check EF (s == 3)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = zone_settings(p);
  job.cost_question = true;
  std::unique_ptr<BVZone> init(BVZone::init(job));
  std::unique_ptr<BVZone> dear(static_cast<BVZone*>(init->successor(0)));
  std::unique_ptr<BVZone> one(static_cast<BVZone*>(init->successor(1)));
  std::unique_ptr<BVZone> cheap(static_cast<BVZone*>(one->successor(0)));
  ASSERT_EQ(dear->to_string().substr(0, 12), "s=2 \ncost: 5");
  ASSERT_EQ(cheap->to_string().substr(0, 12), "s=2 \ncost: 1");
  const SExpression bound(new lexpression::Litteral(RValue(int32_t(1), true), 1));
  std::unique_ptr<PResult> within(cheap->cost_limit(bound, false));
  std::unique_ptr<PResult> beyond(dear->cost_limit(bound, false));
  std::unique_ptr<PResult> strictly(cheap->cost_limit(bound, true));
  EXPECT_TRUE(within->is_true());
  EXPECT_TRUE(beyond->is_false());
  EXPECT_TRUE(strictly->is_false());
  const_cast<SExpression&>(bound).clear();
  // Equal zones: the dear one covers the cheap one no more.
  std::unique_ptr<RIncStorage> stored(dear->rinc_storage());
  EXPECT_FALSE(stored->contains(*cheap));
  EXPECT_TRUE(stored->is_contained_in(*cheap));
  std::unique_ptr<RIncStorage> kept(cheap->rinc_storage());
  EXPECT_TRUE(kept->contains(*dear));
  EXPECT_FALSE(kept->is_contained_in(*dear));
  // A property that reads no cost keeps the zones' inclusion.
  job.cost_question = false;
  std::unique_ptr<RIncStorage> plain(dear->rinc_storage());
  EXPECT_TRUE(plain->contains(*cheap));
  stored.reset();
  kept.reset();
  plain.reset();
  cheap.reset();
  one.reset();
  dear.reset();
}

TEST(BVZoneDeathTest, CostLimitsWithACostRateAreRefused) {
  use_colors = false;
  Parsed p(rate_two);
  ASSERT_TRUE(p.ok());
  JobSettings job = zone_settings(p);
  std::unique_ptr<BVZone> init(BVZone::init(job));
  const SExpression bound(new lexpression::Litteral(RValue(int32_t(3), true), 1));
  EXPECT_EXIT(init->cost_limit(bound, false), testing::ExitedWithCode(1),
              "^\\[error\\] Cost limits on clock zones with a cost rate are not available: check "
              "without the option zones\n$");
  const_cast<SExpression&>(bound).clear();
}

TEST(BVZoneParsed, NegCostsGiveZeroRatesButTheTextEvaluatesTheRate) {
  Parsed p(rate_two);
  ASSERT_TRUE(p.ok());
  JobSettings job = zone_settings(p);
  job.nonneg_costs = false;
  std::unique_ptr<BVZone> init(BVZone::init(job));
  EXPECT_EQ(init->cost_u_rate(0), 0);
  EXPECT_EQ(init->to_string(),
            "x=0 \nlocal cost: 2\ncost underapproximation: 0\ncost u. rates: \n0 \n"
            "a in [0, 4]\n");
}

TEST(BVZoneParsed, AnEdgeCostLowersValuesAndARepeatedUpdateChangesNothing) {
  // a costs 5 and fires at 2 at rate 0: the root's function is the value
  // -5 on its whole zone.
  Parsed p(
      "initially { int x = 0; }\n"
      "transition [cost = 5] a [2, 2] when (x == 0) { x = 1; }\n"
      "transition [cost = 1] b [0, 0] when (x == 9) { }\n"
      "check EF (x == 1)\n");
  ASSERT_TRUE(p.ok());
  const JobSettings job = zone_settings(p);
  Graph g(job);
  GraphNode* from = g.root;
  GraphNode* goal = g.put(from, 0, true);
  // The goal's zone at the value 0, waiting on the edge into it.
  ASSERT_EQ(BVZone::function_of(*goal).size(), 1u);
  ASSERT_NE(g.root->successors().at(0).pending_costs, nullptr);
  EXPECT_TRUE(g.root->state()->update_reach(*g.root));
  EXPECT_EQ(g.root->successors().at(0).pending_costs, nullptr);
  const CostDBMUnion& f = BVZone::function_of(*g.root);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f.pieces()[0]->offset(), time_bound(-5, true));
  EXPECT_EQ(f.pieces()[0]->rate(1), 0);
  EXPECT_EQ(g.cost(g.root), Avalue(5));
  // Nothing pending: no change.
  EXPECT_FALSE(g.root->state()->update_reach(*g.root));
  // The goal put again hands its zone over once more: covered, no change.
  from = g.root;
  EXPECT_EQ(g.put(from, 0, true), goal);
  ASSERT_NE(g.root->successors().at(0).pending_costs, nullptr);
  EXPECT_FALSE(g.root->state()->update_reach(*g.root));
  EXPECT_EQ(BVZone::function_of(*g.root).size(), 1u);
}

TEST(BVZoneParsed, TimeCostsAtTheLocalRateAndAGoalAwayFromTheOriginIsInfinite) {
  // Waiting 2 at rate 3, then a's cost 5: 11. In the goal b's clock is at
  // least 2: its function holds no all-zero valuation.
  Parsed p(
      "initially { int x = 0; }\n"
      "transition [cost = 5] a [2, 2] when (x == 0) { x = 1; }\n"
      "transition b [0, 9] when (true) { }\n"
      "cost_rate 3\n"
      "check EF (x == 1)\n");
  ASSERT_TRUE(p.ok());
  const JobSettings job = zone_settings(p);
  Graph g(job);
  GraphNode* from = g.root;
  GraphNode* goal = g.put(from, 0, true);
  EXPECT_EQ(g.cost(goal), Avalue::infinity);
  EXPECT_TRUE(g.root->state()->update_reach(*g.root));
  EXPECT_EQ(g.cost(g.root), Avalue(11));
}

TEST(BackwardMincostInterrupt, TheBackwardPhasePollsTheFlag) {
  // A cycle of negative cost before the goal: every turn makes the initial
  // node cheaper, so the propagation never ends by itself. Interrupted, the
  // search ends with the cost it has, as a possible under-approximation.
  Parsed p(
      "initially { int x = 0; int y = 0; }\n"
      "transition [cost = -1] a [1, 1] when (x == 0) { y = 1 - y; }\n"
      "transition b [0, 2] when (x == 0 && y == 0) { x = 1; }\n"
      "check [zones, neg_costs, no_trace] mincost (x == 1)\n");
  ASSERT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  clear_interrupt();
  std::unique_ptr<PState> s0(job.initial_state());
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    interrupted = true;
  });
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  stop.join();
  clear_interrupt();
  const auto& c = static_cast<const CostResult&>(static_cast<const ControlResult&>(*r).inner());
  EXPECT_EQ(c.status(), 1);
  ASSERT_FALSE(c.is_undefined());
  EXPECT_LT(c.cost(), Avalue(0));
}

}  // namespace
}  // namespace tivak
