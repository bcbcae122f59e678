// Reachability, until and invariance checks on small models read by the
// parser, cross-checked: the verdict is the same under every passed list
// and both exploration orders (and, for timed models, with state classes,
// clock zones and zones without abstraction), AG p agrees with not EF not
// p, and every recorded trace fires from the initial state, transition by
// transition, to a state where the goal holds (EF, until) or the invariant
// fails (AG), through states where the until's first formula holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "properties/result.hpp"
#include "properties/temporal.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

struct Formula {
  const char* text;
  bool ef;  // EF (text) holds
  bool ag;  // AG (text) holds
};

struct Until {
  const char* phi;
  const char* psi;
  bool holds;
};

struct OracleModel {
  const char* name;
  const char* text;
  bool cyclic;  // the "off" passed list would not end
  std::vector<Formula> formulas;
  std::vector<Until> untils;
};

const std::vector<OracleModel> kModels = {
    {"counter",
     "initially { int x = 0; }\n"
     "transition inc when (x < 4) { x = x + 1; }\n",
     false,
     {{"x == 4", true, false},
      {"x == 5", false, false},
      {"x >= 0", true, true},
      {"deadlock", true, false},
      {"inc", true, false}},
     {{"x < 2", "x == 2", true}, {"x < 2", "x == 3", false}}},
    {"cycle",
     "initially { int x = 0; int y = 0; }\n"
     "transition a when (x < 3) { x = x + 1; }\n"
     "transition b when (x == 3) { x = 0; y = (y + 1) % 3; }\n"
     "transition c when (y == 2) { y = 0; }\n",
     true,
     {{"x == 3 and y == 2", true, false},
      {"x + y == 6", false, false},
      {"y <= 2", true, true},
      {"deadlock", false, false},
      {"c", true, false}},
     {{"y == 0", "y == 1", true}, {"x < 3", "y == 1", false}}},
    {"mutex",
     "initially { int p = 0; int q = 0; int lock = 0; }\n"
     "transition p_enter when (p == 0 && lock == 0) { p = 1; lock = 1; }\n"
     "transition p_leave when (p == 1) { p = 0; lock = 0; }\n"
     "transition q_enter when (q == 0 && lock == 0) { q = 1; lock = 1; }\n"
     "transition q_leave when (q == 1) { q = 0; lock = 0; }\n",
     true,
     {{"p == 1 and q == 1", false, false},
      {"lock == p + q", true, true},
      {"q == 1", true, false},
      {"deadlock", false, false}},
     {{"q == 0", "p == 1", true}, {"p == 0", "p == 1 and q == 1", false}}},
    {"tree",
     "initially { int x = 0; int y = 0; }\n"
     "transition left when (x == 0 && y < 2) { y = y + 1; }\n"
     "transition right when (x == 0) { x = 1; }\n"
     "transition down when (x == 1 && y < 3) { y = y + 2; }\n",
     false,
     {{"x == 1 and y == 3", true, false},
      {"y == 5", false, false},
      {"y <= 4", true, true},
      {"deadlock", true, false},
      {"x == 0 or y >= 2", true, false}},
     {{"x == 0", "y == 4", false}, {"y < 3", "y == 4", true}}},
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

const std::vector<TimedModel> kTimedModels = {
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
    // f fires strictly before p (p has priority at 2), g at once after f:
    // p never fires while s == 1.
    {"priority after persistence",
     "initially { int s = 0; int q = 0; }\n"
     "transition [priority = 1] p [2, 2] when (q == 0) { q = s + 1; }\n"
     "transition f [0, 3] when (s == 0) { s = 1; }\n"
     "transition g [0, 0] when (s == 1) { s = 2; }\n",
     {{"q == 2", false, false}, {"q == 3", true, false}, {"q != 2", true, true}}},
    // The interval of t__x, read from constant tables at the loop index, is
    // empty for x == 2: t__2 never fires, and its upper end 3 sets no
    // deadline, so u counts on to 5.
    {"computed intervals that come out empty",
     "const int[3] lo = {0, 1, 5};\n"
     "const int[3] hi = {0, 1, 3};\n"
     "initially { int x = 0; int y = 0; }\n"
     "for $i = 0, 2 { transition t [lo[$i], hi[$i]] when (x == $i) { x = x + 1; } }\n"
     "transition u [1, 1] when (y < 5) { y = y + 1; }\n",
     {{"x == 3", false, false}, {"x == 2 and y == 5", true, false}, {"x <= 2", true, true}}},
    // t's lower end a[0] = -2 counts as 0: t fires at 0, v at 2, after u.
    {"a negative computed lower end",
     "const int[1] a = {-2};\n"
     "initially { int s = 0; int y = 0; }\n"
     "for $i = 0, 0 { transition t [a[$i], 0] when (s == 0) { s = 1; } }\n"
     "transition u [1, 1] when (y == 0) { y = 1; }\n"
     "transition v [2, 2] when (s == 1) { s = 3; }\n",
     {{"s == 3 and y == 0", false, false}, {"s == 3", true, false}}},
};

const std::vector<std::string> kTimedOptions = {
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

// Option lists: every passed list, in both orders.
std::vector<std::string> option_lists(bool cyclic) {
  std::vector<std::string> passed = {"", "passed=eq", "passed=hash", "passed=rinc"};
  if (!cyclic) passed.push_back("passed=off");
  std::vector<std::string> lists;
  for (const std::string& p : passed) {
    for (const char* order : {"", "exploration=bf"}) {
      std::string o = p;
      if (*order != '\0') o += (o.empty() ? "" : ", ") + std::string(order);
      lists.push_back(o.empty() ? "" : "[" + o + "] ");
    }
  }
  return lists;
}

bool holds_at(const SExpression& formula, PWNode* node) {
  return formula.evaluate_in_state(*static_cast<PState*>(node)).to_integer() != 0;
}

// The outcome of one check, its trace replayed from a fresh initial state.
struct Outcome {
  bool value;
  int32_t status;
  uint32_t traces;
  bool replays = true;  // every transition fired
  bool ends_right = true;  // the last state is a goal (or a violation)
  bool phi_on_path = true;  // phi held before the last state
  std::string trace;
};

Outcome check(PropertyJob& job, bool until) {
  current_cts = job.model();
  interrupted = false;
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  Outcome o;
  o.value = static_cast<const PBool&>(*r).value();
  o.status = r->status();
  o.traces = r->trace_count();
  const auto* t = static_cast<const property::TemporalProperty*>(job.property());
  if (!r->traces().empty()) {
    // Children are deleted before their parents.
    std::vector<std::unique_ptr<PWNode>> path;
    PWNode* at = s0.get();
    for (const Transition* fired : r->traces()[0]) {
      if (!o.trace.empty()) o.trace += ", ";
      o.trace += fired->name();
      if (until && !holds_at(t->left(), at)) o.phi_on_path = false;
      PWNode* next = at->successor_named(*fired);
      if (next == nullptr) {
        o.replays = false;
        break;
      }
      path.emplace_back(next);
      at = next;
    }
    if (o.replays) {
      // EF and until: the goal holds; AG: the invariant fails.
      const bool goal = holds_at(t->right(), at);
      o.ends_right = until ? goal : !goal;
    }
    while (!path.empty()) path.pop_back();
  }
  return o;
}

class CheckOracleTest : public ::testing::Test {
 protected:
  CheckOracleTest() { use_colors = false; }
  ~CheckOracleTest() override { interrupted = false; }
};

TEST_F(CheckOracleTest, ReachabilityAndInvarianceAgree) {
  for (const OracleModel& m : kModels) {
    for (const std::string& options : option_lists(m.cyclic)) {
      for (const Formula& f : m.formulas) {
        const std::string where = std::string(m.name) + ": " + options + f.text;
        const std::string text = std::string(m.text) + "check " + options + "EF (" + f.text +
                                 ")\n" + "check " + options + "AG (" + f.text + ")\n" +
                                 "check " + options + "EF (not (" + f.text + "))\n";
        Parsed parsed(text);
        ASSERT_TRUE(parsed.ok()) << where;
        ASSERT_EQ(parsed.job_count(), 3u) << where;
        auto& ef = static_cast<PropertyJob&>(parsed.job(0));
        auto& ag = static_cast<PropertyJob&>(parsed.job(1));
        auto& ef_not = static_cast<PropertyJob&>(parsed.job(2));

        const Outcome e = check(ef, true);
        EXPECT_EQ(e.value, f.ef) << where;
        EXPECT_EQ(e.status, 2) << where;
        EXPECT_EQ(e.traces, e.value ? 1u : 0u) << where;
        EXPECT_TRUE(e.replays) << where << " trace " << e.trace;
        EXPECT_TRUE(e.ends_right) << where << " trace " << e.trace;

        const Outcome a = check(ag, false);
        EXPECT_EQ(a.value, f.ag) << where;
        EXPECT_EQ(a.status, 2) << where;
        EXPECT_EQ(a.traces, a.value ? 0u : 1u) << where;
        EXPECT_TRUE(a.replays) << where << " trace " << a.trace;
        EXPECT_TRUE(a.ends_right) << where << " trace " << a.trace;

        // AG p and not EF not p.
        const Outcome n = check(ef_not, true);
        EXPECT_EQ(a.value, !n.value) << where;
        EXPECT_TRUE(n.replays && n.ends_right) << where << " trace " << n.trace;
        current_cts = ef_not.model();
        std::unique_ptr<Property> negated(
            new property::Not(ef_not.property()->copy(*ef_not.model()), 1));
        std::unique_ptr<PState> s0(ef_not.initial_state());
        std::unique_ptr<PResult> r(negated->check(*s0));
        EXPECT_EQ(static_cast<const PBool&>(*r).value(), a.value) << where;
      }
    }
  }
}

TEST_F(CheckOracleTest, UntilAgrees) {
  for (const OracleModel& m : kModels) {
    for (const std::string& options : option_lists(m.cyclic)) {
      for (const Until& u : m.untils) {
        const std::string where =
            std::string(m.name) + ": " + options + u.phi + " U " + u.psi;
        Parsed parsed(std::string(m.text) + "check " + options + "E (" + u.phi + ") U (" +
                      u.psi + ")\n");
        ASSERT_TRUE(parsed.ok()) << where;
        const Outcome o = check(static_cast<PropertyJob&>(parsed.job(0)), true);
        EXPECT_EQ(o.value, u.holds) << where;
        EXPECT_EQ(o.status, 2) << where;
        EXPECT_TRUE(o.replays) << where << " trace " << o.trace;
        EXPECT_TRUE(o.ends_right) << where << " trace " << o.trace;
        EXPECT_TRUE(o.phi_on_path) << where << " trace " << o.trace;
      }
    }
  }
}

TEST_F(CheckOracleTest, TimedClassesAndZonesAgree) {
  for (const TimedModel& m : kTimedModels) {
    for (const std::string& options : kTimedOptions) {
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

// With every speed 1, the polyhedral classes and zones of the hybrid mode
// give the verdicts of the state classes and clock zones.
TEST_F(CheckOracleTest, PolyhedralClassesAndZonesAgree) {
  for (const TimedModel& m : kTimedModels) {
    for (const std::string& options : kTimedOptions) {
      for (const Formula& f : m.formulas) {
        const std::string where = std::string(m.name) + ": " + options + f.text;
        Parsed parsed(std::string(m.text) + "check " + options + "EF (" + f.text + ")\n" +
                      "check " + options + "AG (" + f.text + ")\n");
        ASSERT_TRUE(parsed.ok()) << where;
        for (size_t j = 0; j < 2; ++j) parsed.job(j).mode = 2;

        const Outcome e = check(static_cast<PropertyJob&>(parsed.job(0)), true);
        EXPECT_EQ(e.value, f.ef) << where;
        EXPECT_TRUE(e.replays && e.ends_right) << where << " trace " << e.trace;

        const Outcome a = check(static_cast<PropertyJob&>(parsed.job(1)), false);
        EXPECT_EQ(a.value, f.ag) << where;
        EXPECT_TRUE(a.replays && a.ends_right) << where << " trace " << a.trace;
      }
    }
  }
}

TEST_F(CheckOracleTest, UnknownFormulaValueIsFatal) {
  Parsed parsed(
      "initially { int x = 0; int y; }\n"
      "transition t when (x == 0) { x = 1; }\n"
      "check EF (y == 1)\n");
  ASSERT_TRUE(parsed.ok());
  auto& job = static_cast<PropertyJob&>(parsed.job(0));
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  EXPECT_EXIT(job.property()->check(*s0), ::testing::ExitedWithCode(1),
              "\\[error\\] Line 3: Cannot convert unknown value to integer\\. \\(the formula "
              "\\( y == 1 \\) reads unknown y\\)");
}

}  // namespace
}  // namespace tivak
