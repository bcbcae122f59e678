// Lazy reachability by abstraction refinement and its guided form (built
// only here: no input syntax makes them). On a table of models the lazy
// search's verdict is plain EF's, with one trace per partition that replays
// on the model; verbose mode prints the refinement steps; the special
// minimum-cost search collects the asked number of goal traces of the least
// cost and answers with the results the states build. The guided search
// agrees with plain E U, and with the minimum-cost search except where a
// discrete state's cost is its node counter; its traces name the job's
// transitions and replay there; verbose mode prints the guide's refinement
// for each successor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/dresult.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/lazy_search.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "properties/search_support.hpp"
#include "numeric/polyhedron.hpp"
#include "states/cost_result_maker.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

struct Case {
  const char* name;
  const char* text;  // ends with "check EF (...)"
  size_t partitions;  // traces of a true answer
};

const std::vector<Case> kCases = {
    {"two partitions",
     "initially { int a = 0; int b = 0; }\n"
     "transition ta when (a == 0) { a = 1; }\n"
     "transition tb when (b == 0) { b = 1; }\n"
     "check EF (a == 1 && b == 1)\n",
     2},
    {"unreachable",
     "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n"
     "check EF (x == 2)\n",
     0},
    {"refined",
     "initially { int x = 0; int y = 0; }\n"
     "transition tx when (y == 1) { x = 1; }\n"
     "transition ty when (y == 0) { y = 1; }\n"
     "check EF (x == 1)\n",
     1},
    {"refined unreachable",
     "initially { int x = 0; int y = 0; int z = 0; }\n"
     "transition tx when (y == 1) { x = 1; }\n"
     "transition ty when (z == 1) { y = 1; }\n"
     "transition tz when (x == 1) { z = 1; }\n"
     "check EF (x == 1)\n",
     0},
    {"merged",
     "initially { int a = 0; int b = 0; int c = 0; }\n"
     "transition ta when (c == 1) { a = 1; }\n"
     "transition tb when (c == 1) { b = 1; }\n"
     "transition tc when (c == 0) { c = 1; }\n"
     "check EF (a == 1 && b == 1)\n",
     1},
    {"at the start",
     "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n"
     "check EF (x == 0)\n",
     1},
    {"no variable",
     "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n"
     "check EF (true)\n",
     0},
};

struct Lazy {
  std::unique_ptr<PResult> plain;
  std::unique_ptr<PResult> lazy;
};

// Plain EF and the lazy search over the same operands.
Lazy run(Parsed& p, bool verbose) {
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
  property::EEU eeu(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
  Lazy out;
  std::unique_ptr<PState> s0(job.initial_state());
  out.plain.reset(eu.eval(*s0));
  job.verbose = verbose;
  out.lazy.reset(eeu.eval(*s0));
  EXPECT_EQ(analysed_cts, job.model());
  EXPECT_EQ(current_cts, job.model());
  return out;
}

// Fires the trace from the job's initial state; the state reached.
bool replays(Parsed& p, const Trace& trace) {
  auto& job = static_cast<PropertyJob&>(p.job(0));
  std::unique_ptr<PState> s0(job.initial_state());
  PWNode* s = s0->copy(nullptr);
  bool ok = true;
  for (const Transition* t : trace) {
    PWNode* next = s->fire(*t, SExpression());
    s->set_expanding(false);
    s->release();
    s = next;
    if (s == nullptr) {
      ok = false;
      break;
    }
  }
  if (s != nullptr) s->release();
  return ok;
}

TEST(LazySearch, AgreesWithPlainReachability) {
  for (const Case& c : kCases) {
    Parsed p(c.text);
    ASSERT_TRUE(p.ok()) << c.name;
    Lazy r = run(p, false);
    const bool expected = static_cast<const PBool&>(*r.plain).value();
    EXPECT_EQ(static_cast<const PBool&>(*r.lazy).value(), expected) << c.name;
    if (!expected) continue;
    EXPECT_TRUE(r.lazy->partial()) << c.name;
    ASSERT_EQ(r.lazy->traces().size(), c.partitions) << c.name;
    for (const Trace& t : r.lazy->traces()) EXPECT_TRUE(replays(p, t)) << c.name;
  }
}

TEST(LazySearch, Texts) {
  Parsed p(kCases[2].text);
  ASSERT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
  property::EEU eeu(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
  EXPECT_EQ(eeu.to_string(), "EF (( x == 1 )) (lazy)");
  property::CostEU_EEU special(eu.left().copy(*job.model()), eu.right().copy(*job.model()),
                               nullptr, -1);
  EXPECT_EQ(special.to_string(), "mincost E (true U ( x == 1 )) (EEU special)");
  property::LEU guided(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
  EXPECT_EQ(guided.to_string(), "EF (( x == 1 )) with global invariant (true) (lazy guided)");
  std::unique_ptr<Property> copy(eeu.copy(*job.model()));
  EXPECT_EQ(copy->to_string(), eeu.to_string());
}

TEST(LazySearch, VerboseLinesOfARefinement) {
  Parsed p(kCases[2].text);
  ASSERT_TRUE(p.ok());
  testing::internal::CaptureStdout();
  Lazy r = run(p, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(static_cast<const PBool&>(*r.lazy).value());
  const std::string dashes(80, '-');
  size_t at = 0;
  // First {x}: its reduced model also holds y but not ty, so the goal is
  // unreachable there and the candidate grows to every variable it holds;
  // there the goal is reached at cost 0 (no transition marks a variable, so
  // the node counter stays 0).
  for (const std::string& line :
       {dashes + "\n", std::string("start concretise with variables: "),
        std::string("concretise with variables: "),
        std::string("=> Verify mincost E (true U ( x == 1 )) (EEU special)\n"),
        std::string("raw result: undefined\n"), std::string("false but not included\n"),
        std::string("concretise with variables: "), std::string("=> Verify "),
        std::string("raw result: 0\n")}) {
    const size_t next = out.find(line, at);
    ASSERT_NE(next, std::string::npos) << "missing \"" << line << "\" after " << at << " in\n"
                                       << out;
    at = next + line.size();
  }
  EXPECT_EQ(out.find("reused the previous trace"), std::string::npos);
}

TEST(LazySearch, SpecialSearchCollectsTheAskedTraces) {
  // Three paths to the goal (a, b, then c d). No transition marks a
  // variable, so every node counter, the cost here, stays 0: all tie, and
  // goal nodes are recorded until the asked number is reached.
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a when (x == 0) { x = 2; }\n"
      "transition b when (x == 0) { x = 2; }\n"
      "transition c when (x == 0) { x = 1; }\n"
      "transition d when (x == 1) { x = 2; }\n"
      "check EF (x == 2)\n");
  ASSERT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
  job.counter_cost = true;
  job.nonneg_costs = true;
  struct Want {
    uint32_t ntraces;
    size_t traces;
  };
  for (const Want w : {Want{1, 1}, Want{3, 3}}) {
    job.ntraces = w.ntraces;
    property::CostEU_EEU special(eu.left().copy(*job.model()), eu.right().copy(*job.model()),
                                 nullptr, -1);
    std::unique_ptr<PState> s0(job.initial_state());
    std::unique_ptr<PResult> r(special.eval(*s0));
    const auto& cost = static_cast<const CostResult&>(*r);
    EXPECT_FALSE(cost.is_undefined());
    EXPECT_EQ(r->traces().size(), w.traces) << w.ntraces;
  }
}

// Cost results that hold parameter valuations (the whole space of one
// parameter), as parametric states build them.
class ParametricResults final : public CostResultMaker {
 public:
  PResult* make(const Avalue& cost) const override {
    return new ParamCostResult(cost, Polyhedron(1, true));
  }
  PResult* make_undefined() const override { return new ParamCostResult(1); }
};

// The special search answers what the states build, so valuations that
// parametric states attach to their costs reach its answer.
TEST(LazySearch, SpecialSearchAnswersWithTheStatesResults) {
  struct Want {
    const char* goal;
    bool defined;
  };
  for (const Want w : {Want{"x == 1", true}, Want{"x == 0", true}, Want{"x == 2", false}}) {
    Parsed p(std::string("initially { int x = 0; }\n"
                         "transition t when (x == 0) { x = 1; }\n"
                         "check EF (") +
             w.goal + ")\n");
    ASSERT_TRUE(p.ok());
    auto& job = static_cast<PropertyJob&>(p.job(0));
    current_cts = job.model();
    job.counter_cost = true;
    const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
    property::CostEU_EEU special(eu.left().copy(*job.model()), eu.right().copy(*job.model()),
                                 nullptr, -1);
    std::unique_ptr<PState> s0(job.initial_state());
    const ParametricResults parametric;
    const CostResultMaker* previous = install_cost_result_maker(&parametric);
    std::unique_ptr<PResult> r(special.eval(*s0));
    install_cost_result_maker(previous);
    const auto* valued = dynamic_cast<const ParamCostResult*>(r.get());
    ASSERT_NE(valued, nullptr) << w.goal;
    EXPECT_EQ(!valued->is_undefined(), w.defined) << w.goal;
    EXPECT_EQ(valued->constraint().is_universe(), w.defined) << w.goal;
    EXPECT_EQ(valued->constraint().is_empty(), !w.defined) << w.goal;
  }
}

// The guided lazy search E (X U Y) against plain E (X U Y) (job 0) and
// the minimum-cost search mincost (X) U (Y) (job 1) on the same model.
struct Guided {
  const char* name;
  const char* text;  // the model
  const char* x;
  const char* y;
  const char* cost;     // the text of the guided search's answer
  bool as_mincost;      // that answer is also the minimum-cost search's
  size_t traces;
};

const std::vector<Guided> kGuided = {
    {"discrete", "initially { int x = 0; }\n"
     "transition up when (x < 3) { x++; }\n"
     "transition down when (x > 0) { x--; }\n",
     "true", "x == 3", "0", true, 1},
    {"unreachable", "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n",
     "true", "x == 2", "undefined", true, 0},
    {"invariant cuts", "initially { int x = 0; int y = 0; }\n"
     "transition a when (x == 0) { y = 1; }\n"
     "transition b when (y == 1) { x = 1; }\n",
     "y == 0", "x == 1", "undefined", true, 0},
    {"invariant kept", "initially { int x = 0; int y = 0; }\n"
     "transition a when (x == 0 && y == 0) { y = 1; }\n"
     "transition b when (x == 0) { x = 1; }\n",
     "y == 0", "x == 1", "0", true, 1},
    {"at the start", "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n",
     "true", "x == 0", "0", true, 1},
    {"left false at the start", "initially { int x = 0; }\n"
     "transition t when (x == 0) { x = 1; }\n",
     "x == 5", "x == 1", "undefined", true, 0},
    {"timed", "initially { int x = 0; }\n"
     "transition a [0, 3] when (x == 0) { x = 1; }\n"
     "transition b [1, 1] when (x == 1) { x = 2; }\n"
     "transition c [2, 2] when (x < 2) { x = 7; }\n",
     "true", "x == 2", "0", true, 1},
    {"timed unreachable", "initially { int x = 0; }\n"
     "transition a [2, 3] when (x == 0) { x = 1; }\n"
     "transition b [1, 1] when (x == 0) { x = 2; }\n",
     "true", "x == 1", "undefined", true, 0},
    {"costs", "initially { int x = 0; }\n"
     "transition [cost = 5] a [1, 2] when (x == 0) { x = 1; }\n"
     "transition [cost = 1] b [0, 4] when (x == 0) { x = 2; }\n"
     "transition [cost = 1] c [1, 1] when (x == 2) { x = 1; }\n"
     "cost_rate 1\n",
     "true", "x == 1", "3", true, 1},
    {"discrete costs", "initially { int x = 0; }\n"
     "transition [cost = 5] a when (x == 0) { x = 1; }\n"
     "transition [cost = 1] b when (x == 0) { x = 2; }\n"
     "transition [cost = 1] c when (x == 2) { x = 1; }\n",
     "true", "x == 1", "0", false, 1},
    {"parametric", "parameters p >= 0 and p <= 9\ninitially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     "true", "x == 1", "0\np in [0, 5]", true, 1},
};

// Fires the trace from the job's initial state: X holds in every state
// before the last, Y in the last.
bool replays_until(PropertyJob& job, const Trace& trace, const SExpression& x,
                   const SExpression& y) {
  std::unique_ptr<PState> s0(job.initial_state());
  PState* s = property::search::as_state(s0->copy(nullptr));
  bool ok = true;
  for (const Transition* t : trace) {
    ok = ok && property::search::holds(x, *s);
    PWNode* next = s->fire(*t, SExpression());
    s->set_expanding(false);
    s->release();
    s = next == nullptr ? nullptr : property::search::as_state(next);
    if (s == nullptr) return false;
  }
  ok = ok && property::search::holds(y, *s);
  s->release();
  return ok;
}

TEST(GuidedLazySearch, AgreesWithPlainAndMinimumCost) {
  for (const Guided& g : kGuided) {
    Parsed p(std::string(g.text) + "check E (" + g.x + ") U (" + g.y + ")\ncheck mincost (" +
             g.x + ") U (" + g.y + ")\n");
    ASSERT_TRUE(p.ok()) << g.name;
    auto& plain_job = static_cast<PropertyJob&>(p.job(0));
    current_cts = plain_job.model();
    std::unique_ptr<PState> p0(plain_job.initial_state());
    std::unique_ptr<PResult> plain(plain_job.property()->eval(*p0));
    const bool reachable = plain_job.is_parametric() ? !plain->constraint().is_empty()
                                                     : static_cast<const PBool&>(*plain).value();

    auto& job = static_cast<PropertyJob&>(p.job(1));
    current_cts = job.model();
    const auto& mc = static_cast<const property::TemporalProperty&>(*job.property());
    std::unique_ptr<PState> s0(job.initial_state());
    std::unique_ptr<PResult> least(mc.eval(*s0));
    property::LEU guided(mc.left().copy(*job.model()), mc.right().copy(*job.model()), 1);
    std::unique_ptr<PResult> r(guided.eval(*s0));
    EXPECT_EQ(analysed_cts, job.model()) << g.name;
    EXPECT_EQ(current_cts, job.model()) << g.name;

    const auto& cost = static_cast<const CostResult&>(*r);
    EXPECT_EQ(!cost.is_undefined(), reachable) << g.name;
    EXPECT_EQ(r->to_string(), g.cost) << g.name;
    if (g.as_mincost) {
      EXPECT_EQ(r->to_string(), least->to_string()) << g.name;
    }
    ASSERT_EQ(r->traces().size(), g.traces) << g.name;
    // The traces name the job's own transitions, which replay there.
    for (const Trace& t : r->traces()) {
      for (const Transition* step : t) EXPECT_EQ(step, job.model()->find_transition(step->name()));
      EXPECT_TRUE(replays_until(job, t, mc.left(), mc.right())) << g.name;
    }
  }
}

// One successor, so one evaluation of the guide: the refinement's lines
// of its lazy search, then the guided search's answer.
TEST(GuidedLazySearch, VerboseLinesOfTheGuide) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition t when (x == 0) { x = 1; }\n"
      "check EF (x == 1)\n");
  ASSERT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
  property::LEU guided(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
  job.verbose = true;
  std::unique_ptr<PState> s0(job.initial_state());
  testing::internal::CaptureStdout();
  std::unique_ptr<PResult> r(guided.eval(*s0));
  const std::string out = testing::internal::GetCapturedStdout();
  // x is an int at offset 0: its key is the offset of its flag, 4.
  EXPECT_EQ(out, std::string(80, '-') +
                     "\n"
                     "start concretise with variables: 4 \n"
                     "concretise with variables: 4 \n"
                     "=> Verify mincost E (true U ( x == 1 )) (EEU special)\n"
                     "x=0 \n"
                     "raw result: 0\n"
                     "Trace: t\n"
                     "0\n"
                     "Trace: t\n");
  EXPECT_EQ(r->to_string(), "0");
  EXPECT_EQ(r->witness_to_string(), "Trace: t");
}

// No successor is built, so the guide is never evaluated.
TEST(GuidedLazySearch, GoalAtTheStartPrintsNothing) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition t when (x == 0) { x = 1; }\n"
      "check EF (x == 0)\n");
  ASSERT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
  property::LEU guided(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
  job.verbose = true;
  std::unique_ptr<PState> s0(job.initial_state());
  testing::internal::CaptureStdout();
  std::unique_ptr<PResult> r(guided.eval(*s0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r->to_string(), "0");
  EXPECT_EQ(r->witness_to_string(), "Trace: the result is obtained in the initial state.");
}

}  // namespace
}  // namespace tivak
