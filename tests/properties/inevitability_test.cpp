// Inevitability (A (phi U psi), AF) and leads-to searches over explicit
// graphs: verdicts, traces, statuses, restriction, interruption, and that
// every node a search makes is freed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "language/lexpression.hpp"
#include "model/time_interval.hpp"
#include "properties/liveness_graph.hpp"
#include "properties/result.hpp"
#include "properties/search_support.hpp"
#include "properties/temporal.hpp"

namespace tivak_liveness_test {
namespace {

using Values = std::vector<int32_t>;

struct Settings {
  int32_t convergence;
  int32_t exploration;
};

// Every convergence method that detects cycles, in both orders (the cycle
// search is depth-first whatever the order).
const Settings kSettings[] = {{0, 1}, {2, 1}, {3, 1}, {5, 1}, {0, 0}, {2, 0}, {3, 0}, {5, 0}};

// Added to the failure messages, because each graph is run under eight settings and the case name
// alone would not tell which one failed.
std::string setting_text(const Settings& s) {
  return " (convergence " + std::to_string(s.convergence) + ", exploration " +
         std::to_string(s.exploration) + ")";
}

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() { use_colors = false; }
  // The flag is global. Clearing it here keeps a test that leaves early from interrupting the
  // searches of the next one.
  ~SearchTest() override { interrupted = false; }

  // Runs the property from vertex 0 and checks that only the initial state
  // is left alive.
  std::unique_ptr<PResult> run(LiveGraph& g, const Property& p) {
    // The starting state dies when run returns, while callers still read the status and traces
    // from the result. The result must therefore not depend on the state.
    LiveState s0(g.job, g);
    std::unique_ptr<PResult> r(p.eval(s0));
    // The one remaining state is s0. A higher count means that the search, or the result it
    // returned, still holds nodes.
    EXPECT_EQ(LiveState::live(), 1) << p.to_string();
    return r;
  }
  static bool verdict(const PResult& r) { return static_cast<const PBool&>(r).value(); }
};

// phi empty: true.
Property* phi_of(LiveGraph& g, const Values& phi, bool everywhere) {
  // With the flag set phi is the constant true formula and the list is not read; otherwise the
  // list names the vertices where phi holds.
  if (everywhere) return new lconstraint::True(1);
  return g.among(phi);
}

struct AUCase {
  const char* what;
  // A vertex lists its outgoing edges as label and target, followed by two optional flags: time
  // can diverge there, and the run stops there at the time bound. A vertex without edges is a
  // deadlock.
  std::vector<Vertex> vertices;
  bool phi_everywhere;
  Values phi;
  Values psi;
  bool holds;
  // Edge labels from vertex 0 to the point of failure. For a cycle they include the edge that
  // closes it, so 0 -a-> 1 -b-> 0 gives "a, b".
  const char* trace;
};

// The property fails on a path that ends, diverges, closes a cycle or loses phi before meeting
// psi. Meeting a vertex again is a failure just when it lies on the current path. In the last case
// the trace b, d, c runs 0, 2, 1, 2; the successors are taken last first, so e is tried before b
// and b before a.
TEST_F(SearchTest, Inevitability) {
  const std::vector<AUCase> cases = {
      {"psi in the initial state", {{{{"a", 1}}}, {}}, true, {}, {0}, true, "No trace."},
      {"deadlock before psi", {{{{"a", 1}}}, {{{"b", 2}}}, {}}, true, {}, {3}, false,
       "Trace: a, b"},
      {"cycle without psi", {{{{"a", 1}}}, {{{"b", 0}}}}, true, {}, {2}, false, "Trace: a, b"},
      {"psi on the cycle", {{{{"a", 1}}}, {{{"b", 0}}}}, true, {}, {1}, true, "No trace."},
      {"every branch reaches psi",
       {{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}}, {{{"d", 3}}}, {}},
       true, {}, {3}, true, "No trace."},
      {"a branch deadlocks", {{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}}, {}, {}}, true, {}, {3},
       false, "Trace: b"},
      {"a shared state is covered, not a cycle",
       {{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}}, {{{"d", 3}}}, {{{"e", 4}}}, {}},
       true, {}, {4}, true, "No trace."},
      {"time diverges before psi", {{{{"a", 1}}, true}, {}}, true, {}, {1}, false,
       "Trace: the result is obtained in the initial state."},
      {"time diverges where psi holds", {{{{"a", 1}}}, {{}, true}}, true, {}, {1}, true,
       "No trace."},
      {"phi fails before psi", {{{{"a", 1}}}, {{{"b", 2}}}, {}}, false, {0}, {2}, false,
       "Trace: a"},
      {"phi holds until psi", {{{{"a", 1}}}, {{{"b", 2}}}, {}}, false, {0, 1}, {2}, true,
       "No trace."},
      // Breadth-first, 1 and 2 would each be met again off their own path
      // (under 2 and under 1): the search is depth-first in both orders.
      {"a cycle through two branches",
       {{{{"a", 1}, {"b", 2}, {"e", 3}}}, {{{"c", 2}}}, {{{"d", 1}}}, {}},
       true, {}, {3}, false, "Trace: b, d, c"},
  };
  for (const AUCase& c : cases) {
    for (const Settings& s : kSettings) {
      // The job settings live in the graph, so each setting gets a graph of its own and nothing
      // carries over from the previous search.
      LiveGraph g(c.vertices);
      g.job.convergence = s.convergence;
      g.job.exploration = s.exploration;
      property::AU p(phi_of(g, c.phi, c.phi_everywhere), g.among(c.psi), 1);
      std::unique_ptr<PResult> r = run(g, p);
      const std::string where = c.what + setting_text(s);
      EXPECT_EQ(verdict(*r), c.holds) << where;
      EXPECT_EQ(r->status(), 2) << where;
      EXPECT_EQ(r->traces_to_string(), c.trace) << where;
    }
  }
}

// AF with an interval: a node holding a state that stops at the bound is
// bad as a deadlock is, although it has successors; unless psi holds.
TEST_F(SearchTest, BoundedInevitabilityStopsAtTheBound) {
  const std::vector<AUCase> cases = {
      {"a state with successors stops before psi",
       {{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}, false, true}, {{{"d", 3}}}, {}},
       true, {}, {3}, false, "Trace: a"},
      {"the run stops where psi holds", {{{{"a", 1}}}, {{}, false, true}}, true, {}, {1}, true,
       "No trace."},
      {"the initial state stops", {{{{"a", 1}}, false, true}, {}}, true, {}, {1}, false,
       "Trace: the result is obtained in the initial state."},
      {"no state stops", {{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}}, {{{"d", 3}}}, {}}, true, {}, {3},
       true, "No trace."},
  };
  for (const AUCase& c : cases) {
    for (const Settings& s : kSettings) {
      LiveGraph g(c.vertices);
      g.job.convergence = s.convergence;
      g.job.exploration = s.exploration;
      // The interval runs from 0 to 5, but the stopping states come from the third vertex field of
      // the table. In the first case vertex 1 has an edge to the psi vertex 3 and still fails,
      // because the run stops there; the trace is just "a".
      property::TAU p(phi_of(g, c.phi, c.phi_everywhere), g.among(c.psi),
                      new TimeInterval(SExpression(new lexpression::Litteral(RValue(0, true), 1)),
                                       SExpression(new lexpression::Litteral(RValue(5, true), 1)),
                                       false, false, false),
                      1);
      p.set_firing_domains(false);
      // The bounded property gets its observers in the graph's model before the search starts, a
      // step the plain AU test does not have.
      p.add_observers(g.model());
      std::unique_ptr<PResult> r = run(g, p);
      const std::string where = c.what + setting_text(s);
      EXPECT_EQ(verdict(*r), c.holds) << where;
      EXPECT_EQ(r->traces_to_string(), c.trace) << where;
    }
  }
}

// Unlike the cases above there is no flag for a phi that holds everywhere: phi and psi are both
// lists of vertices, and a vertex missing from the graph, such as 5 or 9, makes a formula that
// holds nowhere.
struct LTCase {
  const char* what;
  std::vector<Vertex> vertices;
  Values phi;
  Values psi;
  bool holds;
  const char* trace;
};

// A vertex where phi holds opens an obligation and one where psi holds discharges it, at once if
// both hold. A cycle, deadlock or divergence is a failure just while an obligation is open, so the
// cycle 1, 2, 1 with psi at 2 is fine. In "a state met on both sides" vertex 3 is reached freely
// by c and under an obligation by a, b; the two visits must stay apart, or the free one could hide
// the failure.
TEST_F(SearchTest, LeadsTo) {
  const std::vector<LTCase> cases = {
      {"phi never holds", {{{{"a", 1}}}, {{{"b", 0}}}}, {5}, {6}, true, "No trace."},
      {"an obligation runs into a cycle", {{{{"a", 1}}}, {{{"b", 2}}}, {{{"c", 2}}}}, {1}, {7},
       false, "Trace: a, b, c"},
      {"every obligation is discharged", {{{{"a", 1}}}, {{{"b", 2}}}, {{{"c", 0}}}}, {1}, {2},
       true, "No trace."},
      {"a discharged state goes on on the free side",
       {{{{"a", 1}}}, {{{"b", 2}}}, {{{"c", 2}}}}, {1, 2}, {1}, false, "Trace: a, b, c"},
      {"an obligation deadlocks", {{{{"a", 1}}}, {}}, {0}, {5}, false, "Trace: a"},
      {"time diverges under an obligation", {{{{"a", 1}}}, {{{"b", 2}}, true}, {}}, {1}, {2},
       false, "Trace: a"},
      {"time diverges without obligation", {{{{"a", 1}}, true}, {}}, {1}, {1}, true,
       "No trace."},
      {"a state met on both sides", {{{{"c", 3}, {"a", 1}}}, {{{"b", 3}}}, {}, {{{"d", 3}}}},
       {1}, {9}, false, "Trace: a, b, d"},
      {"a free cycle after discharge", {{{{"a", 1}}}, {{{"b", 2}}}, {{{"c", 1}}}}, {1}, {2},
       true, "No trace."},
      {"an obligation cycle through two branches",
       {{{{"a", 1}, {"b", 2}, {"e", 3}}}, {{{"c", 2}}}, {{{"d", 1}}}, {}},
       {0}, {3}, false, "Trace: b, d, c"},
  };
  for (const LTCase& c : cases) {
    for (const Settings& s : kSettings) {
      LiveGraph g(c.vertices);
      g.job.convergence = s.convergence;
      g.job.exploration = s.exploration;
      property::LT p(g.among(c.phi), g.among(c.psi), 1);
      std::unique_ptr<PResult> r = run(g, p);
      const std::string where = c.what + setting_text(s);
      EXPECT_EQ(verdict(*r), c.holds) << where;
      EXPECT_EQ(r->status(), 2) << where;
      EXPECT_EQ(r->traces_to_string(), c.trace) << where;
    }
  }
}

TEST_F(SearchTest, FinalStatus) {
  struct Case {
    uint8_t mode;
    bool integer_params, ihc;
    // The last two fields are the expected statuses. Modes 0 and 1 give 2 whatever the flags. In
    // modes 3 and 4 integer_params gives 6 and takes precedence over ihc; ihc alone separates the
    // two properties, 5 for AU and 4 for LT.
    int32_t au, lt;
  };
  const Case cases[] = {
      {0, false, false, 2, 2}, {1, true, true, 2, 2},  {3, false, false, 2, 2},
      {3, true, false, 6, 6},  {4, true, true, 6, 6},  {3, false, true, 5, 4},
  };
  for (const Case& c : cases) {
    LiveGraph g({{{{"a", 1}}}, {}});
    g.job.mode = c.mode;
    g.job.integer_params = c.integer_params;
    g.job.ihc = c.ihc;
    property::AU au(new lconstraint::True(1), g.at(1), 1);
    property::LT lt(g.at(0), g.at(1), 1);
    EXPECT_EQ(run(g, au)->status(), c.au) << int(c.mode);
    EXPECT_EQ(run(g, lt)->status(), c.lt) << int(c.mode);
  }
}

TEST_F(SearchTest, InterruptedSearchesKeepTheirApproximation) {
  LiveGraph g({{{{"a", 1}}}, {{{"b", 0}}}});
  property::AU au(new lconstraint::True(1), g.at(1), 1);
  property::LT lt(g.at(0), g.at(1), 1);
  // Set before the searches start, so they stop before exploring a node. The flag has to stay set
  // across both runs, and run still checks that the queued nodes were freed.
  interrupted = true;
  std::unique_ptr<PResult> a = run(g, au);
  std::unique_ptr<PResult> l = run(g, lt);
  interrupted = false;
  // No node was explored: AU conjoins the initial condition with nothing
  // reached; LT keeps the initial condition.
  EXPECT_EQ(a->status(), 3);
  EXPECT_EQ(a->to_string(), "maybe false");
  EXPECT_EQ(a->traces_to_string(), "No trace.");
  EXPECT_EQ(l->status(), 0);
  EXPECT_EQ(l->to_string(), "maybe true");
}

// Interrupted searches of the job's own state leave their lists to the
// job, which releases them after printing the answer: the root copy stays
// queued until then.
TEST_F(SearchTest, InterruptedSearchesOfTheJobsStateReleaseAfterTheAnswer) {
  LiveGraph g({{{{"a", 1}}}, {{{"b", 0}}}});
  property::AU au(new lconstraint::True(1), g.at(1), 1);
  property::LT lt(g.at(0), g.at(1), 1);
  // The casts give both pointers the one type that the braced list needs. The run helper is not
  // used here, since it expects the nodes to be gone as soon as eval returns.
  for (const Property* p : {static_cast<const Property*>(&au), static_cast<const Property*>(&lt)}) {
    LiveState s0(g.job, g);
    // Marks s0 as the job's own state. An interrupted search starting from it then hands its lists
    // over instead of freeing them.
    property::search::deferred_release_root = &s0;
    interrupted = true;
    std::unique_ptr<PResult> r(p->eval(s0));
    interrupted = false;
    // Two states are alive: s0 and the search's queued copy of it. The release below must bring
    // the count down to s0 alone.
    EXPECT_EQ(LiveState::live(), 2) << p->to_string();
    property::search::release_deferred();
    EXPECT_EQ(LiveState::live(), 1) << p->to_string();
    // s0 dies at the end of this pass, so the global pointer must not outlive it; left set, it
    // would dangle into the next search.
    property::search::deferred_release_root = nullptr;
  }
}

// The deadlock at vertex 2 is found while vertex 1 is still queued, so exactly one waiting node
// can be restricted. The verdict and the trace b are the same in all three cases; the settings
// change just the number of restrictions.
TEST_F(SearchTest, BadNodesRestrictTheWaitingLists) {
  struct Case {
    bool restrict, restrict_new;
    int restrictions;
  };
  // Pruning restricts the one node still queued; "new" only records.
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
  for (const Case& c : cases) {
    // Depth-first: vertex 2 (a deadlock) is taken while 1 is still queued.
    LiveGraph g({{{{"a", 1}, {"b", 2}}}, {{{"c", 3}}}, {}, {}});
    g.job.restrict = c.restrict;
    g.job.restrict_stored = c.restrict && !c.restrict_new;
    g.job.restrict_new = c.restrict_new;
    property::AU au(new lconstraint::True(1), g.at(3), 1);
    // The counter is shared by all states and not tied to a graph, so it has to be cleared before
    // each search.
    LiveState::restrictions() = 0;
    std::unique_ptr<PResult> r = run(g, au);
    EXPECT_FALSE(verdict(*r));
    EXPECT_EQ(r->traces_to_string(), "Trace: b");
    EXPECT_EQ(LiveState::restrictions(), c.restrictions);
  }
}

}  // namespace
}  // namespace tivak_liveness_test
