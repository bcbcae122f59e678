// Interrupts reaching models and jobs. Searches interrupted while the
// model's byte code loops for ever: SIGINT (here a timer's signal that sets
// the flag, as the entry point's handler does) cuts the run short, and the
// search must end with its approximate result, never with a verdict or a
// trace drawn from the run it cut. Before a search, where no result exists,
// an interrupt ends the process with what was being done.

#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "states/pwnode.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

extern "C" void set_flag(int) { interrupted.store(true, std::memory_order_relaxed); }

// Raises the flag 100 ms after construction, through SIGALRM; the tests
// below loop long before that (their searches reach an endless loop in
// microseconds), so the signal always lands inside the loop.
class FlagRaisedSoon {
 public:
  FlagRaisedSoon() {
    struct sigaction sa = {};
    sa.sa_handler = set_flag;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &previous_);
    itimerval timer = {};
    timer.it_value.tv_usec = 100000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~FlagRaisedSoon() {
    itimerval timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  FlagRaisedSoon(const FlagRaisedSoon&) = delete;
  FlagRaisedSoon& operator=(const FlagRaisedSoon&) = delete;

 private:
  struct sigaction previous_ = {};
};

struct Outcome {
  bool value;
  int32_t status;
  uint32_t traces;
};

Outcome check_interrupted(PropertyJob& job) {
  current_cts = job.model();
  clear_interrupt();
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r;
  {
    FlagRaisedSoon soon;
    r.reset(job.property()->check(*s0));
  }
  return {static_cast<const PBool&>(*r).value(), r->status(), r->trace_count()};
}

// From x = 0, a leads to x = 2 and b to x = 1 (taken first: the default
// order is depth-first); at x = 2, c sets x to 7 and then loops for ever (y
// is unknown to the model analysis, which therefore skips the loop).
// stuck_at(x, k) loops for ever when x == k.
const char* const kModel =
    "int spin(int n) { while (n == n) { n = n + 1; } return n; }\n"
    "int stuck_at(int n, int k) { if (n == k) { return spin(n); } return n; }\n"
    "initially { int x = 0; int y = 1; }\n"
    "transition a when (x == 0) { x = 2; }\n"
    "transition b when (x == 0) { x = 1; }\n"
    "transition c when (x == 2) { x = 7; x = spin(y); }\n";

TEST(InterruptedSearch, CutRunsGiveNoVerdict) {
  use_colors = false;
  struct Case {
    const char* property;
    Outcome expected;
    const char* fault;  // what a search trusting the cut run would answer
  };
  const Case cases[] = {
      {"EF (x == 7)", {false, 1, 0}, "true with trace a, c (the action's half-made state)"},
      {"EF (x == 1 and cost <= stuck_at(x, 1) - 3)", {false, 1, 0},
       "true with trace b (the bound cut to 0)"},
      {"AG (stuck_at(x, 0) == x)", {true, 0, 0}, "false at the root (phi cut to 0)"},
      {"AG (stuck_at(x, 2) == x)", {true, 0, 0}, "false with trace a (phi cut to 0)"},
      {"AF (x == 1)", {true, 3, 0}, "false with trace a (no successor read as a deadlock)"},
      {"(x == 0) --> (x == 1)", {true, 0, 0}, "false with trace a (a deadlock, likewise)"},
  };
  for (const Case& c : cases) {
    Parsed parsed(std::string(kModel) + "check " + c.property + "\n");
    ASSERT_TRUE(parsed.ok()) << c.property;
    const Outcome o = check_interrupted(static_cast<PropertyJob&>(parsed.job(0)));
    EXPECT_EQ(o.value, c.expected.value) << c.property << " would be " << c.fault;
    EXPECT_EQ(o.status, c.expected.status) << c.property;
    EXPECT_EQ(o.traces, c.expected.traces) << c.property << " would be " << c.fault;
  }
  clear_interrupt();
}

// The successor iterator gives up a successor whose action was cut short.
TEST(InterruptedSearch, ASuccessorBuiltFromACutRunIsGivenUp) {
  use_colors = false;
  Parsed parsed(std::string(kModel) + "check EF (x == 9)\n");
  ASSERT_TRUE(parsed.ok());
  auto& job = static_cast<PropertyJob&>(parsed.job(0));
  current_cts = job.model();
  clear_interrupt();
  std::unique_ptr<PState> s0(job.initial_state());
  const Transition* a = nullptr;
  for (auto t = job.model()->transitions_begin(); t != job.model()->transitions_end(); ++t) {
    if (t->name() == "a") a = &*t;
  }
  ASSERT_NE(a, nullptr);
  std::unique_ptr<PWNode> at_2(s0->successor_named(*a));
  ASSERT_NE(at_2, nullptr);
  {
    FlagRaisedSoon soon;
    std::unique_ptr<PWNiterator> it(at_2->successors());
    // Without the guard: the state x = 7 that c's action left half made.
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(it->next(), nullptr);
  }
  EXPECT_EQ(at_2->reference_count(), 0);
  clear_interrupt();
}

// A memory of 2.2 MB (more than one slice): the model analysis and the
// initial state zero it in polled slices, and the initialisation's loop
// polls too; with the flag already set each ends the process at once.
TEST(InterruptBeforeSearch, EndsTheProcessWithTheActivity) {
  use_colors = false;
  const std::string huge =
      "initially { int8_t[1100000] a; }\ntransition t when (true) { a[0] = 1; }\n"
      "check EF (a[0] == 1)\n";
  EXPECT_EXIT(
      {
        InterruptIsFatal reading("reading the model");
        interrupted = true;
        parse_test::parse_text(huge);
      },
      ::testing::ExitedWithCode(1), "^\\[error\\] Interrupted while reading the model\n$");
  struct Case {
    const char* model;
    const char* why;
  };
  const Case cases[] = {
      {"initially { int8_t[1100000] a; }\ncheck EF (a[0] == 1)\n", "zeroing the memory"},
      {"int f(int n) { while (true) { n = n + 1; } return n; }\n"
       "initially { int x = f(0); }\ncheck EF (x == 1)\n",
       "the initialisation's loop"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.model);
    ASSERT_TRUE(parsed.ok()) << c.why;
    Job& job = parsed.job(0);
    current_cts = job.model();
    EXPECT_EXIT(
        {
          interrupted = true;
          delete job.initial_state();
        },
        ::testing::ExitedWithCode(1),
        "^\\[error\\] Interrupted while computing the initial state\n$")
        << c.why;
  }
  clear_interrupt();
}

// While the model is read, its analysis (also when it takes tables it has
// already built), a full copy and a restricted copy end the process on a
// set flag, however little code they run.
TEST(InterruptBeforeSearch, AnalysisAndCopiesPoll) {
  use_colors = false;
  Parsed parsed(
      "initially { int x = 0; }\n"
      "for $i = 1, 50 { transition t when (x == $i) { x = $i + 1; } }\n"
      "check EF (x == 3)\n");
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  const std::vector<Transition*> all{m.find_transition("t__1"), m.find_transition("t__2")};
  ASSERT_NE(all[1], nullptr);
  const char* const pattern = "^\\[error\\] Interrupted while reading the model\n$";
  const std::function<void()> cases[] = {
      [&] { m.analyse(); },
      [&] { CTS copy(m); },
      [&] { CTS reduced(m, m.transitions_begin()->written_variables(), all); },
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    EXPECT_EXIT(
        {
          InterruptIsFatal reading("reading the model");
          interrupted = true;
          cases[i]();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), pattern)
        << i;
  }
  clear_interrupt();
}

}  // namespace
}  // namespace tivak
