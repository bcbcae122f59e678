// Reachability and invariance on small timed models, cross-checked: the
// verdict is the same with state classes and with clock zones (with and
// without abstraction), under every passed list and both exploration
// orders; AG p agrees with not EF not p; and every recorded trace fires
// again, transition by transition, from a fresh initial state to a state
// where the goal holds (EF) or the invariant fails (AG).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "properties/temporal.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

struct Formula {
  const char* text;
  bool ef;  // EF (text) holds
  bool ag;  // AG (text) holds
};

struct TimedModel {
  const char* name;
  const char* text;
  std::vector<Formula> formulas;
};

// Fischer's protocol for two processes; with `wait` 3 the lock is safe, with
// 1 both processes can enter together.
std::string fischer(int wait) {
  std::string w = std::to_string(wait);
  std::string m = "initially { int id = 0; int pc1 = 0; int pc2 = 0; }\n";
  for (const char* i : {"1", "2"}) {
    const std::string pc = std::string("pc") + i;
    m += std::string("transition req") + i + " [0, inf) when (" + pc + " == 0 && id == 0) { " +
         pc + " = 1; }\n";
    m += std::string("transition set") + i + " [0, 2] when (" + pc + " == 1) { id = " + i +
         "; " + pc + " = 2; }\n";
    m += std::string("transition enter") + i + " [" + w + ", inf) when (" + pc +
         " == 2 && id == " + i + ") { " + pc + " = 3; }\n";
    m += std::string("transition retry") + i + " [0, inf) when (" + pc + " == 2 && id != " + i +
         ") { " + pc + " = 0; }\n";
    m += std::string("transition exit") + i + " [0, inf) when (" + pc + " == 3) { " + pc +
         " = 0; id = 0; }\n";
  }
  return m;
}

const std::string kSafe = fischer(3);
const std::string kBroken = fischer(1);

const std::vector<TimedModel> kModels = {
    {"fischer", kSafe.c_str(),
     {{"pc1 == 3 and pc2 == 3", false, false},
      {"pc1 == 3", true, false},
      {"id <= 2", true, true},
      {"deadlock", false, false}}},
    {"broken fischer", kBroken.c_str(),
     {{"pc1 == 3 and pc2 == 3", true, false}, {"id <= 2", true, true}}},
    // a fires at 2, before b can (b needs 3), and then disables b.
    {"race",
     "initially { int x = 0; }\n"
     "transition a [2, 2] when (x == 0) { x = 1; }\n"
     "transition b [3, 5] when (x == 0) { x = 2; }\n",
     {{"x == 2", false, false},
      {"x == 1", true, false},
      {"x <= 1", true, true},
      {"deadlock", true, false}}},
    // The clock of a keeps running while b fires: a is due in [4, 6], b
    // every 1 to 2 time units, so when a fires b has fired at least once
    // (a at 4, b at 2) and at most six times (b at 1, ..., 6, then a at 6);
    // a then stops b.
    {"deadline",
     "initially { int n = 0; int done = 0; }\n"
     "transition a [4, 6] when (done == 0) { done = 1; }\n"
     "transition b [1, 2] when (done == 0 && n < 9) { n++; }\n",
     {{"done == 1 and n < 1", false, false},
      {"done == 1 and n == 1", true, false},
      {"done == 1 and n == 6", true, false},
      {"n <= 6", true, true}}},
};

const std::vector<std::string> kOptions = {
    "",
    "[exploration=bf] ",
    "[passed=eq] ",
    "[passed=hash] ",
    "[passed=rinc] ",
    "[zones] ",
    "[zones, exploration=bf] ",
    "[zones, passed=eq] ",
    "[zones, passed=rinc] ",
    "[zones, no_abstract] ",
};

bool holds_at(const SExpression& formula, PWNode* node) {
  return formula.evaluate_in_state(*static_cast<PState*>(node)).to_integer() != 0;
}

struct Outcome {
  bool value = false;
  int32_t status = -1;
  bool replays = true;
  bool ends_right = true;
  std::string trace;
};

// Checks the job's property; replays the first trace from a fresh initial
// state and tells whether its last state is a goal (`goal_at_end`) or not.
Outcome check(PropertyJob& job, bool goal_at_end) {
  current_cts = job.model();
  interrupted = false;
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  Outcome o;
  o.value = static_cast<const PBool&>(*r).value();
  o.status = r->status();
  const auto* t = static_cast<const property::TemporalProperty*>(job.property());
  if (!r->traces().empty()) {
    std::vector<std::unique_ptr<PWNode>> path;  // children go before parents
    PWNode* at = s0.get();
    for (const Transition* fired : r->traces()[0]) {
      if (!o.trace.empty()) o.trace += ", ";
      o.trace += fired->name();
      PWNode* next = at->successor_named(*fired);
      if (next == nullptr) {
        o.replays = false;
        break;
      }
      path.emplace_back(next);
      at = next;
    }
    if (o.replays) o.ends_right = holds_at(t->right(), at) == goal_at_end;
    while (!path.empty()) path.pop_back();
  }
  return o;
}

class TimedCheckOracleTest : public ::testing::Test {
 protected:
  TimedCheckOracleTest() { use_colors = false; }
  ~TimedCheckOracleTest() override { interrupted = false; }
};

TEST_F(TimedCheckOracleTest, ClassesAndZonesAgree) {
  for (const TimedModel& m : kModels) {
    for (const std::string& options : kOptions) {
      for (const Formula& f : m.formulas) {
        const std::string where = std::string(m.name) + ": " + options + f.text;
        Parsed parsed(std::string(m.text) + "check " + options + "EF (" + f.text + ")\n" +
                      "check " + options + "AG (" + f.text + ")\n" + "check " + options +
                      "EF (not (" + f.text + "))\n");
        ASSERT_TRUE(parsed.ok()) << where;
        ASSERT_EQ(parsed.job_count(), 3u) << where;
        ASSERT_EQ(parsed.job(0).mode, 1) << where;

        const Outcome e = check(static_cast<PropertyJob&>(parsed.job(0)), true);
        EXPECT_EQ(e.value, f.ef) << where;
        EXPECT_EQ(e.status, 2) << where;
        EXPECT_TRUE(e.replays) << where << " trace " << e.trace;
        EXPECT_TRUE(e.ends_right) << where << " trace " << e.trace;

        const Outcome a = check(static_cast<PropertyJob&>(parsed.job(1)), false);
        EXPECT_EQ(a.value, f.ag) << where;
        EXPECT_EQ(a.status, 2) << where;
        EXPECT_TRUE(a.replays) << where << " trace " << a.trace;
        EXPECT_TRUE(a.ends_right) << where << " trace " << a.trace;

        const Outcome n = check(static_cast<PropertyJob&>(parsed.job(2)), true);
        EXPECT_EQ(a.value, !n.value) << where;
        EXPECT_TRUE(n.replays && n.ends_right) << where << " trace " << n.trace;
      }
    }
  }
}

}  // namespace
}  // namespace tivak
