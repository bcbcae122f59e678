// Reachability (E (phi U psi), EF) and invariance (AG) searches over
// explicit graphs: verdicts, traces, statuses, interruption, pruning by
// parameter conditions and restriction, and that every node a search makes
// is freed again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "properties/result.hpp"
#include "properties/search_support.hpp"
#include "properties/temporal.hpp"
#include "search_state.hpp"

namespace tivak_search_test {
namespace {

using Values = std::vector<int32_t>;

struct EdgeSpec {
  int32_t from;
  const char* name;
  int32_t to;
  bool utility;
};

struct Order {
  int32_t convergence;
  int32_t exploration;
};

// Every passed list in both orders (the "off" list only on acyclic graphs).
const Order kOrders[] = {{0, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                         {0, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};

std::string order_text(const Order& o) {
  return " (passed " + std::to_string(o.convergence) + ", exploration " +
         std::to_string(o.exploration) + ")";
}

class ReachSearchTest : public ::testing::Test {
 protected:
  ReachSearchTest() { use_colors = false; }
  ~ReachSearchTest() override { interrupted = false; }

  static void build(Graph& g, const std::vector<EdgeSpec>& edges) {
    for (const EdgeSpec& e : edges) g.edge(e.from, e.name, e.to, e.utility);
  }
  // Evaluates from vertex 0; only the initial state may be left alive.
  static std::unique_ptr<PResult> run(Graph& g, const Property& p) {
    GraphState s0(g, 0);
    std::unique_ptr<PResult> r(p.eval(s0));
    EXPECT_EQ(g.live, 1) << p.to_string();
    return r;
  }
  static property::EU* ef(Graph& g, const Values& goal) {
    return new property::EU(new lconstraint::True(1), g.x_among(goal), 1);
  }
  static property::AG* ag(Graph& g, const Values& good) {
    return new property::AG(g.x_among(good), 1);
  }
  static bool value(const PResult& r) { return static_cast<const PBool&>(r).value(); }
};

// 0 -a-> 1 -b-> 2 -c-> 3, and 0 -d-> 4 -e-> 3.
const std::vector<EdgeSpec> kDiamond = {
    {0, "a", 1, false}, {1, "b", 2, false}, {2, "c", 3, false},
    {0, "d", 4, false}, {4, "e", 3, false},
};
// 0 -a-> 1 -b-> 2 -c-> 0 and 1 -d-> 3.
const std::vector<EdgeSpec> kCycle = {
    {0, "a", 1, false}, {1, "b", 2, false}, {2, "c", 0, false}, {1, "d", 3, false}};

TEST_F(ReachSearchTest, ReachabilityVerdictsAgreeEverywhere) {
  struct Case {
    const char* what;
    std::vector<EdgeSpec> edges;
    bool cyclic;
    Values goal;
    bool holds;
    std::vector<const char*> traces;  // one of these
  };
  const std::vector<Case> cases = {
      {"goal initially", kDiamond, false, {0}, true,
       {"Trace: the result is obtained in the initial state."}},
      {"goal at depth 3 or 2", kDiamond, false, {3}, true, {"Trace: a, b, c", "Trace: d, e"}},
      {"goal on one branch", kDiamond, false, {2}, true, {"Trace: a, b"}},
      {"no goal", kDiamond, false, {7}, false, {"No trace."}},
      {"goal behind a cycle", kCycle, true, {3}, true, {"Trace: a, d"}},
      {"no goal on a cycle", kCycle, true, {9}, false, {"No trace."}},
  };
  for (const Case& c : cases) {
    for (const Order& o : kOrders) {
      if (c.cyclic && o.convergence == 4) continue;
      Graph g;
      build(g, c.edges);
      g.job.convergence = o.convergence;
      g.job.exploration = o.exploration;
      std::unique_ptr<property::EU> p(ef(g, c.goal));
      std::unique_ptr<PResult> r = run(g, *p);
      const std::string where = c.what + order_text(o);
      EXPECT_EQ(value(*r), c.holds) << where;
      EXPECT_EQ(r->status(), 2) << where;
      const std::string t = r->traces_to_string();
      bool known = false;
      for (const char* w : c.traces) known = known || t == w;
      EXPECT_TRUE(known) << where << ": " << t;
    }
  }
}

TEST_F(ReachSearchTest, BreadthFirstFindsTheShortestRun) {
  Graph g;
  build(g, kDiamond);
  g.job.exploration = 0;
  std::unique_ptr<property::EU> p(ef(g, {3}));
  EXPECT_EQ(run(g, *p)->traces_to_string(), "Trace: d, e");
}

TEST_F(ReachSearchTest, InvarianceVerdictsAgreeEverywhere) {
  struct Case {
    const char* what;
    std::vector<EdgeSpec> edges;
    bool cyclic;
    Values good;
    bool holds;
    std::vector<const char*> traces;
  };
  const std::vector<Case> cases = {
      {"false initially", kDiamond, false, {1, 2, 3}, false,
       {"Trace: the result is obtained in the initial state."}},
      {"holds everywhere", kDiamond, false, {0, 1, 2, 3, 4}, true, {"No trace."}},
      {"fails at 3", kDiamond, false, {0, 1, 2, 4}, false, {"Trace: a, b, c", "Trace: d, e"}},
      {"fails at 4", kDiamond, false, {0, 1, 2, 3}, false, {"Trace: d"}},
      {"holds on a cycle", kCycle, true, {0, 1, 2, 3}, true, {"No trace."}},
      {"fails behind a cycle", kCycle, true, {0, 1, 2}, false, {"Trace: a, d"}},
  };
  for (const Case& c : cases) {
    for (const Order& o : kOrders) {
      if (c.cyclic && o.convergence == 4) continue;
      Graph g;
      build(g, c.edges);
      g.job.convergence = o.convergence;
      g.job.exploration = o.exploration;
      std::unique_ptr<property::AG> p(ag(g, c.good));
      std::unique_ptr<PResult> r = run(g, *p);
      const std::string where = c.what + order_text(o);
      EXPECT_EQ(value(*r), c.holds) << where;
      EXPECT_EQ(r->status(), 2) << where;
      const std::string t = r->traces_to_string();
      bool known = false;
      for (const char* w : c.traces) known = known || t == w;
      EXPECT_TRUE(known) << where << ": " << t;
    }
  }
}

TEST_F(ReachSearchTest, SettledInTheInitialStateWithoutExploring) {
  Graph g;
  build(g, kDiamond);
  // EF of a formula true initially: one empty trace.
  std::unique_ptr<property::EU> p(ef(g, {0}));
  std::unique_ptr<PResult> r = run(g, *p);
  EXPECT_TRUE(value(*r));
  EXPECT_EQ(r->trace_count(), 1u);
  EXPECT_EQ(r->traces_to_string(), "Trace: the result is obtained in the initial state.");
  EXPECT_TRUE(g.expanded.empty());
  // phi and psi false initially: false after the initial state only.
  property::EU u(g.x_is(5), g.x_is(3), 1);
  r = run(g, u);
  EXPECT_FALSE(value(*r));
  EXPECT_EQ(r->traces_to_string(), "No trace.");
  EXPECT_TRUE(g.expanded.empty());
  // AG of a formula false initially: false with one empty trace.
  std::unique_ptr<property::AG> a(ag(g, {1}));
  r = run(g, *a);
  EXPECT_FALSE(value(*r));
  EXPECT_EQ(r->trace_count(), 1u);
  EXPECT_EQ(r->traces_to_string(), "Trace: the result is obtained in the initial state.");
  EXPECT_TRUE(g.expanded.empty());
}

TEST_F(ReachSearchTest, UntilStopsWherePhiFails) {
  // phi: x != 1, so the run through 1 is cut; 3 is reached through 4.
  Graph g;
  build(g, kDiamond);
  property::EU p(new property::Not(g.x_is(1), 1), g.x_is(3), 1);
  std::unique_ptr<PResult> r = run(g, p);
  EXPECT_TRUE(value(*r));
  EXPECT_EQ(r->traces_to_string(), "Trace: d, e");
  for (int32_t v : g.expanded) EXPECT_NE(v, 1);
  // phi fails on both branches.
  property::EU q(g.x_among({0, 2}), g.x_is(3), 1);
  r = run(g, q);
  EXPECT_FALSE(value(*r));
}

TEST_F(ReachSearchTest, CoveredSuccessorsAreNotExploredAgain) {
  // 3 is met twice; it is expanded once.
  Graph g;
  build(g, kDiamond);
  g.edge(3, "f", 5);
  g.job.convergence = 0;
  std::unique_ptr<property::AG> p(ag(g, {0, 1, 2, 3, 4, 5}));
  run(g, *p);
  int threes = 0;
  for (int32_t v : g.expanded) threes += v == 3;
  EXPECT_EQ(threes, 1);
  EXPECT_EQ(g.expanded.size(), 6u);
}

TEST_F(ReachSearchTest, UtilityTransitionsLeftOutOfTracesUnlessAsked) {
  for (bool utility : {false, true}) {
    Graph g;
    build(g, {{0, "a", 1, false}, {1, "#tivak_tick", 2, true}, {2, "b", 3, false}});
    g.job.utility = utility;
    std::unique_ptr<property::EU> p(ef(g, {3}));
    EXPECT_EQ(run(g, *p)->traces_to_string(),
              utility ? "Trace: a, #tivak_tick, b" : "Trace: a, b");
    std::unique_ptr<property::EU> q(ef(g, {2}));
    EXPECT_EQ(run(g, *q)->traces_to_string(),
              utility ? "Trace: a, #tivak_tick" : "Trace: a");
  }
}

TEST_F(ReachSearchTest, InterruptedSearchesAreApproximate) {
  Graph g;
  build(g, kDiamond);
  std::unique_ptr<property::EU> p(ef(g, {3}));
  std::unique_ptr<property::AG> a(ag(g, {0, 1, 2, 4}));
  interrupted = true;
  std::unique_ptr<PResult> r = run(g, *p);
  EXPECT_EQ(r->status(), 1);
  EXPECT_EQ(r->to_string(), "maybe false");
  EXPECT_EQ(r->traces_to_string(), "No trace.");
  r = run(g, *a);
  EXPECT_EQ(r->status(), 0);
  EXPECT_EQ(r->to_string(), "maybe true");
  EXPECT_TRUE(g.expanded.empty());
  // Settled in the initial state, an interrupted search still says so.
  std::unique_ptr<property::EU> q(ef(g, {0}));
  r = run(g, *q);
  EXPECT_EQ(r->to_string(), "maybe true");
  interrupted = false;
  r = run(g, *p);
  EXPECT_EQ(r->to_string(), "true");
}

TEST_F(ReachSearchTest, FinalStatus) {
  struct Case {
    uint8_t mode;
    bool integer_params, ihc;
    int32_t eu, ag;
  };
  const Case cases[] = {
      {0, true, true, 2, 2},   {1, false, true, 2, 2}, {3, false, false, 2, 2},
      {3, true, false, 6, 6},  {4, true, true, 6, 6},  {3, false, true, 5, 4},
      {4, false, true, 5, 4},
  };
  for (const Case& c : cases) {
    Graph g;
    build(g, kDiamond);
    g.job.mode = c.mode;
    g.job.integer_params = c.integer_params;
    g.job.ihc = c.ihc;
    std::unique_ptr<property::EU> p(ef(g, {3}));
    std::unique_ptr<property::AG> a(ag(g, {0, 1, 2, 4}));
    EXPECT_EQ(run(g, *p)->status(), c.eu) << int(c.mode);
    EXPECT_EQ(run(g, *a)->status(), c.ag) << int(c.mode);
  }
}

TEST_F(ReachSearchTest, UnknownFormulaIsFatal) {
  Graph g;
  build(g, kDiamond);
  property::EU p(new lconstraint::True(1),
                 new lconstraint::Eq(g.u_value(), Graph::lit(1), 1), 1);
  GraphState s0(g, 0);
  // The message names the unknown variable the formula reads.
  EXPECT_EXIT(p.eval(s0), ::testing::ExitedWithCode(1),
              "\\[error\\] Line 1: Cannot convert unknown value to integer\\. \\(the formula "
              "\\( u == 1 \\) reads unknown u\\)");
  property::AG a(g.u_value(), 1);
  EXPECT_EXIT(a.eval(s0), ::testing::ExitedWithCode(1),
              "\\[error\\] Line 1: Cannot convert unknown value to integer\\. \\(the formula u "
              "reads unknown u\\)");
}

TEST_F(ReachSearchTest, FormulasSeeTheStatePredicates) {
  // EF deadlock, EF b fired, EF # > 2 (not # <= 2), AG bounded.
  Graph g;
  build(g, kDiamond);
  const Transition* b = g.edges[1][0].transition;
  property::EU dead(new lconstraint::True(1), new property::Deadlock(1), 1);
  EXPECT_EQ(run(g, dead)->traces_to_string().substr(0, 7), "Trace: ");
  property::EU fired(new lconstraint::True(1), new property::FiredTransition(b, 1), 1);
  EXPECT_EQ(run(g, fired)->traces_to_string(), "Trace: a, b");
  property::EU deep(new lconstraint::True(1),
                    new property::Not(new property::Steps(2, false, 1), 1), 1);
  EXPECT_EQ(run(g, deep)->traces_to_string(), "Trace: a, b, c");
  // A step limit as phi: 2 needs phi at depth 1.
  property::EU near(new property::Steps(0, false, 1), g.x_is(2), 1);
  EXPECT_FALSE(value(*run(g, near)));
  property::EU near2(new property::Steps(1, false, 1), g.x_is(2), 1);
  EXPECT_TRUE(value(*run(g, near2)));
  property::AG bounded(new property::Bounded(3, 1), 1);
  EXPECT_EQ(run(g, bounded)->traces_to_string(), "Trace: d");
}

TEST_F(ReachSearchTest, TraceCountStopsTheSearch) {
  // Once the goal is found, further nodes are only taken to be skipped
  // when more traces are asked for.
  for (uint32_t ntraces : {1u, 2u}) {
    Graph g;
    build(g, {{0, "b", 2, false}, {0, "a", 1, false}, {1, "c", 3, false}, {2, "d", 4, false}});
    g.job.exploration = 0;
    g.job.ntraces = ntraces;
    std::unique_ptr<property::EU> p(ef(g, {1}));
    std::unique_ptr<PResult> r = run(g, *p);
    EXPECT_EQ(r->trace_count(), 1u);
    EXPECT_EQ(r->traces_to_string(), "Trace: a");
    // Breadth-first: 0 is expanded, queues 2, finds 1; then 2 is taken.
    EXPECT_EQ(g.expanded.size(), ntraces == 1 ? 1u : 2u) << ntraces;
  }
}

TEST_F(ReachSearchTest, CostBoundPrunesAndCostsOrderTheQueue) {
  // Two runs to 3: through 1 (cost 9) and through 2 (cost 2).
  Graph g;
  build(g, {{0, "a", 1, false}, {0, "b", 2, false}, {1, "c", 3, false}, {2, "d", 5, false},
            {5, "e", 3, false}});
  g.job.has_cost = true;
  g.costs = {{1, 9}, {2, 1}, {5, 2}, {3, 3}};
  property::EU p(new lconstraint::True(1), g.x_is(3),
                 new property::CostLimit(SExpression(Graph::lit(4)), false, 1), 1);
  std::unique_ptr<PResult> r = run(g, p);
  EXPECT_TRUE(value(*r));
  EXPECT_EQ(r->traces_to_string(), "Trace: b, d, e");
  // Cheapest first: 0, 2, 5; vertex 1 (over the bound) is never queued.
  EXPECT_EQ(g.expanded, (Values{0, 2, 5}));
  property::EU tight(new lconstraint::True(1), g.x_is(3),
                     new property::CostLimit(SExpression(Graph::lit(3)), true, 1), 1);
  EXPECT_FALSE(value(*run(g, tight)));
}

TEST_F(ReachSearchTest, ParametricReachabilityCollectsConditions) {
  // Goals 1 (valuations 0x03) and 3 (0x0C, behind 2); the initial
  // condition is 0x0F.
  Graph g;
  build(g, {{0, "a", 1, false}, {0, "b", 2, false}, {2, "c", 3, false}, {1, "d", 4, false}});
  g.parametric = true;
  g.job.mode = 3;
  g.job.exploration = 0;
  g.conditions = {{0, 0x0F}, {1, 0x03}, {2, 0x0C}, {3, 0x0C}, {4, 0x03}};
  std::unique_ptr<property::EU> p(ef(g, {1, 3}));
  std::unique_ptr<PResult> r = run(g, *p);
  EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0x0F);
  // The trace is recorded when the result reaches the initial condition.
  EXPECT_EQ(r->traces_to_string(), "Trace: b, c");
  // 1 is a goal covering its whole condition: not queued, never expanded.
  EXPECT_EQ(g.expanded, (Values{0, 2}));
}

// An until whose time bound keeps only valuation bit `depth` of a goal's
// condition (a stand-in for the timed forms).
class NarrowingEU : public property::EU {
 public:
  using property::EU::EU;
  bool within_bound(PState& state, PResult& result) const override {
    result.conjunct(MaskResult(uint8_t(1u << state.depth())));
    return true;
  }
};

TEST_F(ReachSearchTest, ParametricGoalStillQueuedWhenNotCovered) {
  // 0 -a-> 1 -b-> 4; both 1 and 4 are goals.
  for (bool narrowing : {false, true}) {
    Graph g;
    build(g, {{0, "a", 1, false}, {1, "b", 4, false}});
    g.parametric = true;
    g.job.mode = 3;
    g.conditions = {{0, 0xFF}, {1, 0x03}, {4, 0x07}};
    std::unique_ptr<property::EU> p;
    if (narrowing) {
      p = std::make_unique<NarrowingEU>(new lconstraint::True(1), g.x_among({1, 4}), 1);
    } else {
      p.reset(ef(g, {1, 4}));
    }
    std::unique_ptr<PResult> r = run(g, *p);
    const int bits = static_cast<const MaskResult&>(*r).bits();
    if (narrowing) {
      // 1 adds 0x02 only, so it is queued; 4 adds 0x04 and is queued too.
      EXPECT_EQ(bits, 0x06);
      EXPECT_EQ(g.expanded, (Values{0, 1, 4}));
    } else {
      // 1 adds its whole condition: not queued.
      EXPECT_EQ(bits, 0x03);
      EXPECT_EQ(g.expanded, (Values{0}));
    }
  }
}

// An interrupted search of the state the job checks hands its lists over:
// here a search interrupted after its first expansion leaves the
// successors queued, and they stay alive until release_deferred, after the
// answer is printed. A search that ends, or a search of another state,
// releases its lists at once.
TEST_F(ReachSearchTest, ListsOfTheJobsInterruptedSearchAreReleasedAfterTheAnswer) {
  Graph g;
  build(g, {{0, "a", 1, false}, {0, "b", 2, false}, {0, "c", 3, false}});
  std::unique_ptr<property::EU> p(ef(g, {9}));
  std::unique_ptr<property::AG> a(ag(g, {0, 1, 2, 3}));
  GraphState s0(g, 0);
  property::search::deferred_release_root = &s0;
  const std::vector<const Property*> searches = {p.get(), a.get()};
  for (const Property* q : searches) {
    g.expanded.clear();
    g.interrupt_after = 1;
    std::unique_ptr<PResult> r(q->eval(s0));
    interrupted = false;
    EXPECT_EQ(r->status(), q == p.get() ? 1 : 0) << q->to_string();
    EXPECT_GT(g.live, 1) << q->to_string();
    property::search::release_deferred();
    EXPECT_EQ(g.live, 1) << q->to_string();
  }
  for (const Property* q : searches) {
    g.expanded.clear();
    g.interrupt_after = -1;
    std::unique_ptr<PResult> r(q->eval(s0));
    EXPECT_EQ(r->status(), 2) << q->to_string();
    EXPECT_EQ(g.live, 1) << q->to_string();
  }
  g.expanded.clear();
  g.interrupt_after = 1;
  GraphState other(g, 0);
  std::unique_ptr<PResult> o(p->eval(other));
  interrupted = false;
  EXPECT_EQ(g.live, 2);  // s0 and other
  property::search::deferred_release_root = nullptr;
}

TEST_F(ReachSearchTest, ParametricGoalInTheInitialState) {
  // The result starts universal: it equals the initial condition only when
  // that is universal too. Otherwise every successor is skipped, no trace
  // is recorded, and the check intersects with the initial condition.
  for (uint8_t initial : {uint8_t(0xFF), uint8_t(0x0F)}) {
    Graph g;
    build(g, kDiamond);
    g.parametric = true;
    g.job.mode = 3;
    g.conditions = {{0, initial}, {1, 0x03}, {4, 0x0C}};
    std::unique_ptr<property::EU> p(ef(g, {0}));
    GraphState s0(g, 0);
    std::unique_ptr<PResult> e(p->eval(s0));
    EXPECT_EQ(int(static_cast<const MaskResult&>(*e).bits()), 0xFF);
    EXPECT_EQ(e->trace_count(), initial == 0xFF ? 1u : 0u);
    EXPECT_EQ(g.expanded, initial == 0xFF ? Values{} : Values{0});
    std::unique_ptr<PResult> c(p->check(s0));
    EXPECT_EQ(int(static_cast<const MaskResult&>(*c).bits()), int(initial));
    // AG meets the initial condition at once.
    std::unique_ptr<property::AG> a(ag(g, {0, 1, 2, 3, 4}));
    std::unique_ptr<PResult> r(a->eval(s0));
    EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), int(initial));
    r.reset();
    e.reset();
    c.reset();
    EXPECT_EQ(g.live, 1);
  }
}

TEST_F(ReachSearchTest, ParametricInvarianceRemovesBadConditions) {
  Graph g;
  build(g, {{0, "a", 1, false}, {0, "b", 2, false}, {2, "c", 3, false}});
  g.parametric = true;
  g.job.mode = 3;
  g.conditions = {{0, 0x0F}, {1, 0x03}, {2, 0x0C}, {3, 0x04}};
  // Bad: 1 and 3. The result: 0x0F minus 0x03 minus 0x04.
  std::unique_ptr<property::AG> a(ag(g, {0, 2}));
  std::unique_ptr<PResult> r = run(g, *a);
  EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0x08);
  EXPECT_EQ(r->traces_to_string(), "No trace.");
  // Bad: 1 and 2: nothing is left, and the run that empties it is recorded.
  std::unique_ptr<property::AG> b(ag(g, {0, 3}));
  r = run(g, *b);
  EXPECT_TRUE(r->is_false());
  EXPECT_EQ(r->traces_to_string(), "Trace: b");
  // A successor whose condition is disjoint from the result is dropped.
  g.conditions = {{0, 0x0F}, {1, 0x30}, {2, 0x0C}, {3, 0x04}};
  std::unique_ptr<property::AG> c(ag(g, {0, 2, 3}));
  r = run(g, *c);
  EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0x0F);
}

TEST_F(ReachSearchTest, PlainRestrictionNarrowsTheQueueAndTheNode) {
  struct Case {
    bool restrict, restrict_new, empties;
    int restrictions;
    size_t expanded;
  };
  // 0 -> 1 (goal, 0x03), 0 -> 2, 0 -> 3; depth-first.
  const Case cases[] = {
      {false, false, false, 0, 3},
      // Each goal restricts the queued nodes and the node being expanded.
      {true, false, false, 1, 3},
      // The node becomes empty: its other successors are not produced.
      {true, false, true, 1, 1},
      {true, true, false, 0, 3},
  };
  for (const Case& c : cases) {
    Graph g;
    build(g, {{0, "a", 1, false}, {0, "b", 2, false}, {0, "c", 3, false}});
    g.parametric = true;
    g.job.mode = 3;
    g.job.restrict = c.restrict;
    g.job.restrict_stored = c.restrict && !c.restrict_new;
    g.job.restrict_new = c.restrict_new;
    g.empties_on_restrict = c.empties;
    g.conditions = {{0, 0x0F}, {1, 0x03}, {2, 0x0C}, {3, 0x0C}};
    std::unique_ptr<property::EU> p(ef(g, {1}));
    std::unique_ptr<PResult> r = run(g, *p);
    EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0x03);
    EXPECT_EQ(g.restrictions, c.restrictions);
    EXPECT_EQ(g.expanded.size(), c.expanded);
  }
}

TEST_F(ReachSearchTest, NewRestrictionSkipsDecidedNodes) {
  // Breadth-first: 2 is queued before the goal 1 is met; 1 covers 2's
  // condition, so with "restrict new" 2 is taken but not expanded.
  for (bool restrict_new : {false, true}) {
    Graph g;
    build(g, {{0, "b", 2, false}, {0, "a", 1, false}, {2, "c", 3, false}});
    g.parametric = true;
    g.job.mode = 3;
    g.job.exploration = 0;
    g.job.restrict = restrict_new;
    g.job.restrict_new = restrict_new;
    g.conditions = {{0, 0x0F}, {1, 0x0C}, {2, 0x04}, {3, 0x04}};
    std::unique_ptr<property::EU> p(ef(g, {1, 3}));
    std::unique_ptr<PResult> r = run(g, *p);
    EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0x0C);
    EXPECT_EQ(g.expanded, restrict_new ? Values{0} : (Values{0, 2}));
  }
}

}  // namespace
}  // namespace tivak_search_test
