// Lazy reachability by abstraction refinement (built only here: no input
// syntax makes one): on a table of models its verdict is plain EF's, with
// one trace per partition that replays on the model; verbose mode prints
// the refinement steps; the special minimum-cost search collects the asked
// number of goal traces of the least cost.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/dresult.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/lazy_search.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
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

TEST(LazySearchDeathTest, GuidedLazySearchIsAStandIn) {
  EXPECT_EXIT(
      {
        Parsed p(kCases[2].text);
        auto& job = static_cast<PropertyJob&>(p.job(0));
        const auto& eu = static_cast<const property::TemporalProperty&>(*job.property());
        property::LEU guided(eu.left().copy(*job.model()), eu.right().copy(*job.model()), 1);
        std::unique_ptr<PState> s0(job.initial_state());
        guided.eval(*s0);
      },
      testing::ExitedWithCode(1), "guided lazy reachability not available yet");
}

}  // namespace
}  // namespace tivak
