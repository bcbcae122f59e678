// Inevitability and leads-to checks on models read by the parser: verdicts
// and traces, and every trace replays from the initial state, transition
// by transition, to a state that is bad for the property.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "properties/result.hpp"
#include "properties/temporal.hpp"
#include "states/pstate.hpp"
#include "states/vsclass.hpp"
#include "states/vzone.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// The outcome of the first job's check: verdict, exactness and trace.
struct Outcome {
  bool value;
  int32_t status;
  std::vector<std::string> trace;  // empty without a trace
  bool has_trace;
  bool replays;                    // every transition of the trace fired
  std::string last_state;          // the state the trace leads to
  std::string representation;      // "classes", "zones" or "discrete"
};

Outcome check_first_job(Parsed& parsed) {
  auto& job = static_cast<PropertyJob&>(parsed.job(0));
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  Outcome o;
  o.representation = dynamic_cast<VZone*>(s0.get())     ? "zones"
                     : dynamic_cast<VSClass*>(s0.get()) ? "classes"
                                                        : "discrete";
  o.value = static_cast<const PBool&>(*r).value();
  o.status = r->status();
  o.has_trace = !r->traces().empty();
  o.replays = true;
  // Replay from a fresh initial state; children are deleted before their
  // parents.
  std::vector<PWNode*> path;
  PWNode* at = s0.get();
  if (o.has_trace) {
    for (const Transition* t : r->traces()[0]) {
      o.trace.push_back(t->name());
      PWNode* next = at->fire(*t, SExpression());
      if (next == nullptr) {
        o.replays = false;
        break;
      }
      path.push_back(next);
      at = next;
    }
  }
  o.last_state = static_cast<PState*>(at)->to_string();
  for (auto i = path.rbegin(); i != path.rend(); ++i) delete *i;
  return o;
}

const char* kChain =
    "initially { int x = 0; }\n"
    "transition a when (x == 0) { x = 1; }\n"
    "transition b when (x == 1) { x = 2; }\n";

const char* kCycle =
    "initially { int x = 0; }\n"
    "transition a when (x == 0) { x = 1; }\n"
    "transition b when (x == 1) { x = 0; }\n";

// From x = 0: a leads on to x = 2; c leads to a deadlock at x = 5.
const char* kBranch =
    "initially { int x = 0; }\n"
    "transition a when (x == 0) { x = 1; }\n"
    "transition c when (x == 0) { x = 5; }\n"
    "transition b when (x == 1) { x = 2; }\n";

struct Case {
  const char* what;
  const char* model;
  std::string check;
  bool value;
  std::vector<std::string> trace;
  std::string last_state;  // checked when there is a trace
};

TEST(InevitabilityFromInput, VerdictsAndReplayedTraces) {
  const std::vector<Case> cases = {
      {"AF reached", kChain, "check AF (x == 2)", true, {}, ""},
      {"AF with a deadlock before psi", kChain, "check AF (x == 3)", false, {"a", "b"}, "x=2 "},
      {"AF true at once", kChain, "check AF (x == 0)", true, {}, ""},
      {"AF on a cycle", kCycle, "check AF (x == 2)", false, {"a", "b"}, "x=0 "},
      {"AF on a cycle through psi", kCycle, "check AF (x == 1)", true, {}, ""},
      {"AF with one branch deadlocking", kBranch, "check AF (x == 2)", false, {"c"}, "x=5 "},
      {"AF within a step limit", kChain, "check AF #<= 1 (x == 2)", true, {}, ""},
      {"AF within too small a step limit", kChain, "check AF #<= 0 (x == 2)", false, {"a"},
       "x=1 "},
      {"A U holds", kChain, "check A (x < 2) U (x == 2)", true, {}, ""},
      {"A U with phi failing", kChain, "check A (x == 0) U (x == 2)", false, {"a"}, "x=1 "},
      {"EG as not AF not", kChain, "check EG (x != 2)", false, {}, ""},
      {"EG on a cycle", kCycle, "check EG (x != 2)", true, {"a", "b"}, "x=0 "},
      {"leads-to holds", kChain, "check (x == 1) --> (x == 2)", true, {}, ""},
      {"leads-to with phi never true", kCycle, "check (x == 7) --> (x == 3)", true, {}, ""},
      {"leads-to into a deadlock", kChain, "check (x == 0) --> (x == 3)", false, {"a", "b"},
       "x=2 "},
      {"leads-to into a cycle", kCycle, "check (x == 1) --> (x == 2)", false, {"a", "b", "a"},
       "x=1 "},
      {"leads-to on a branch", kBranch, "check (x == 0) --> (x == 2)", false, {"c"}, "x=5 "},
  };
  for (const Case& c : cases) {
    for (const char* exploration : {"", "[exploration=bf] "}) {
      std::string check = c.check;
      if (*exploration != '\0') check.insert(5, std::string(" ") + exploration);
      Parsed parsed(std::string(c.model) + check + "\n");
      ASSERT_TRUE(parsed.ok()) << c.what;
      const Outcome o = check_first_job(parsed);
      const std::string where = std::string(c.what) + " " + exploration;
      EXPECT_EQ(o.value, c.value) << where;
      EXPECT_EQ(o.status, 2) << where;
      EXPECT_EQ(o.trace, c.trace) << where;
      EXPECT_TRUE(o.replays) << where;
      EXPECT_EQ(o.representation, "discrete") << where;
      if (!c.trace.empty()) {
        EXPECT_EQ(o.last_state, c.last_state) << where;
      }
    }
  }
}

// Timed models: a chain with bounded delays, a transition that may wait for
// ever, a race that the timing settles, and a timed cycle.
const char* kTimedChain =
    "initially { int x = 0; }\n"
    "transition a [1, 3] when (x == 0) { x = 1; }\n"
    "transition b [0, 2] when (x == 1) { x = 2; }\n";

const char* kUnbounded =
    "initially { int x = 0; }\n"
    "transition a [1, inf] when (x == 0) { x = 1; }\n";

// c can never fire: a must fire by 2, before c's earliest date 3.
const char* kRace =
    "initially { int x = 0; }\n"
    "transition a [0, 2] when (x == 0) { x = 1; }\n"
    "transition c [3, 4] when (x == 0) { x = 5; }\n";

const char* kTimedCycle =
    "initially { int x = 0; }\n"
    "transition a [1, 2] when (x == 0) { x = 1; }\n"
    "transition b [1, 2] when (x == 1) { x = 0; }\n";

// b fires at once after a, so x == 1 holds only at a's date, in [1, 3].
const char* kUrgent =
    "initially { int x = 0; }\n"
    "transition a [1, 3] when (x == 0) { x = 1; }\n"
    "transition b [0, 0] when (x == 1) { x = 2; }\n";

struct TimedCase {
  const char* what;
  const char* model;
  std::string check;  // the property, after "check" and the options
  bool value;
  bool traced;  // a trace was recorded (an empty one: the initial state)
  std::vector<std::string> trace;
};

// The same verdicts and traces with state classes and with clock zones,
// under every convergence method that detects cycles and both orders.
TEST(InevitabilityFromInput, TimedVerdictsUnderClassesAndZones) {
  const std::vector<TimedCase> cases = {
      {"AF at the end of a chain", kTimedChain, "AF (x == 2)", true, false, {}},
      {"leads-to along a chain", kTimedChain, "(x == 1) --> (x == 2)", true, false, {}},
      {"AF where time may pass for ever", kUnbounded, "AF (x == 1)", false, true, {}},
      {"leads-to where time may pass for ever", kUnbounded, "(x == 0) --> (x == 1)", false,
       true, {}},
      {"AF settled by timing", kRace, "AF (x == 1)", true, false, {}},
      {"AF of the state timing excludes", kRace, "AF (x == 5)", false, true, {"a"}},
      {"leads-to settled by timing", kRace, "(x == 0) --> (x == 1)", true, false, {}},
      {"AF on a timed cycle", kTimedCycle, "AF (x == 2)", false, true, {"a", "b"}},
      {"leads-to on a timed cycle", kTimedCycle, "(x == 1) --> (x == 0)", true, false, {}},
      // Within a time interval: the observer bounds every run.
      {"AF within a bound the chain meets", kTimedChain, "AF [0, 5] (x == 2)", true, false,
       {}},
      {"AF within a bound that stops the chain", kTimedChain, "AF [0, 0] (x == 2)", false, true,
       {}},
      {"AF within a bound that stops waiting", kUnbounded, "AF [0, 5] (x == 1)", true, false,
       {}},
      {"AF within too short a bound", kUnbounded, "AF [0, 0] (x == 1)", false, true, {}},
      {"EG within a bound", kUnbounded, "EG [0, 5] (x == 0)", false, false, {}},
      // Timed reachability: a goal counts where the interval can be reached.
      {"EF within an interval", kUnbounded, "EF [2, 5] (x == 1)", true, true, {"a"}},
      {"EF of a goal left before the interval", kUrgent, "EF [5, 6] (x == 1)", false, false,
       {}},
      {"EF of a goal inside the interval", kUrgent, "EF [0, 6] (x == 1)", true, true, {"a"}},
      {"AG within an interval", kUnbounded, "AG [1, 4] (x == 0)", false, true, {"a"}},
  };
  for (const TimedCase& c : cases) {
    for (const char* options :
         {"", "[zones] ", "[passed=eq] ", "[passed=hash] ", "[passed=rinc] ",
          "[exploration=bf] ", "[zones, passed=eq] ", "[zones, passed=rinc, exploration=bf] "}) {
      Parsed parsed(std::string(c.model) + "check " + options + c.check + "\n");
      ASSERT_TRUE(parsed.ok()) << c.what;
      const Outcome o = check_first_job(parsed);
      const std::string where = std::string(c.what) + " " + options;
      EXPECT_EQ(o.value, c.value) << where;
      EXPECT_EQ(o.status, 2) << where;
      EXPECT_EQ(o.has_trace, c.traced) << where;
      EXPECT_EQ(o.trace, c.trace) << where;
      EXPECT_TRUE(o.replays) << where;
      const bool zones = std::string(options).find("zones") != std::string::npos;
      EXPECT_EQ(o.representation, zones ? "zones" : "classes") << where;
    }
  }
}

// The timed operators the parser builds, their texts, and the observer
// transition each adds to its job's model (index: the former count).
TEST(TimedPropertiesFromInput, ObserversAndTexts) {
  struct Timed {
    const char* check;
    const char* text;
    const char* observer_interval;  // "" when no observer is added
    bool timed;
  };
  const Timed cases[] = {
      {"check EF [2, 5] (x == 1)", "E ( true U[ 2, 5 ] ( x == 1 ) )", "[ 2, 5 ]", true},
      // AF and EG read only the window's upper end: their observer is the
      // point there.
      {"check AF [0, 5] (x == 1)", "A ( true U[ 0, 5 ] ( x == 1 ) )", "[ 5, 5 ]", true},
      // The negation around the timed operator does not pass is_timed on;
      // the observer's interval makes the model timed all the same.
      {"check AG [1, 4] (x != 2)", "not (E ( true U[ 1, 4 ] ( x == 2 ) ))", "[ 1, 4 ]", false},
      {"check EG [0, 3] (x != 2)", "not (A ( true U[ 0, 3 ] ( x == 2 ) ))", "[ 3, 3 ]", false},
      {"check E (x < 2) U [1, 3] (x == 2)", "E ( ( x < 2 ) U[ 1, 3 ] ( x == 2 ) )", "[ 1, 3 ]",
       true},
      {"check EF [3, inf] (x == 1)", "E ( true U[ 3, inf [ ( x == 1 ) )", "[ 3, inf [", true},
      // Left open at 0: not the trivial interval, so a timed operator is
      // built, yet it does not count as timed.
      {"check EF @(0, inf] (x == 1)", "E ( true U] 0, inf [ ( x == 1 ) )", "] 0, inf [", false},
      {"check EF [0, inf] (x == 1)", "E (true U ( x == 1 ))", "", false},
      {"check AF [0, inf) (x == 1)", "A (true U ( x == 1 ))", "", false},
  };
  for (const Timed& c : cases) {
    Parsed parsed(std::string(kChain) + c.check + "\n");
    ASSERT_TRUE(parsed.ok()) << c.check;
    auto& job = static_cast<PropertyJob&>(parsed.job(0));
    EXPECT_EQ(job.property()->to_string(), c.text) << c.check;
    EXPECT_EQ(job.property()->is_timed(), c.timed) << c.check;
    CTS& model = *job.model();
    const Transition* observer = model.find_transition("#tivak_clock_constraint_");
    if (*c.observer_interval == '\0') {
      EXPECT_EQ(model.ntrans(), 2u) << c.check;
      EXPECT_EQ(observer, nullptr) << c.check;
      continue;
    }
    ASSERT_EQ(model.ntrans(), 3u) << c.check;
    ASSERT_NE(observer, nullptr) << c.check;
    EXPECT_EQ(observer->id(), 2u) << c.check;
    EXPECT_TRUE(observer->utility()) << c.check;
    EXPECT_EQ(observer->interval().to_string(), c.observer_interval) << c.check;
    EXPECT_EQ(observer->allow().to_string(), "false") << c.check;
    EXPECT_EQ(observer->guard().to_string(), "true") << c.check;
    // The observer makes the job compute with time.
    if (c.observer_interval[0] == '[') {
      EXPECT_EQ(job.mode, 1) << c.check;
    }
  }
}

}  // namespace
}  // namespace tivak
