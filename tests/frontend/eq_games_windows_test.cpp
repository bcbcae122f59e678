// Zone games and time windows on random models of six transitions over
// three small counters (x, y, z modulo 3 or 2), the shapes where every
// transition stays enabled and zones pile up: the answers must not depend
// on the passed list (equality among them), nor on the representation
// (state classes and clock zones; a class game is checked only where no
// environment firing time can be seen by the controller, which classes
// refuse), and a window EF must be the negation of the AG of the negated
// goal. Every analysis gets a budget of processor time, against hangs and
// not as a speed figure: past it the analysis is interrupted and the test
// fails. Campaigns: EQ_GAME_SEEDS=first:count.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/console.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "campaign_seeds.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::run_job;

// Seconds of processor time an analysis may take before it counts as a
// hang (the sanitizer builds run some ten times slower than Release).
constexpr double kBudget = 60;

// Raises the interrupt flag once the process has used `budget` seconds of
// processor time from its construction on, unless destroyed before.
class Watchdog {
 public:
  explicit Watchdog(double budget)
      : start_(std::clock()), budget_(budget), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  bool fired() const { return fired_; }
  double seconds() const { return double(std::clock() - start_) / CLOCKS_PER_SEC; }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (seconds() > budget_) {
        fired_ = true;
        interrupted = true;
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  const std::clock_t start_;
  const double budget_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

struct Shape {
  std::string text;        // initial values and transitions
  // No uncontrollable transition with a range of dates, none without an
  // upper bound: a class game is played.
  bool classes_game_ok;
};

Shape random_shape(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* const vars[] = {"x", "y", "z"};
  const int mod[] = {3, 2, 3};
  Shape s;
  s.text = "initially { int x = " + std::to_string(pick(0, 2)) +
           "; int y = " + std::to_string(pick(0, 1)) + "; int z = " + std::to_string(pick(0, 2)) +
           "; }\n";
  // One model in three is one that classes play: the environment's dates
  // single, every interval bounded.
  const bool single_dates = pick(0, 2) == 0;
  s.classes_game_ok = single_dates;
  for (int k = 0; k < 6; ++k) {
    const bool environment = pick(0, 2) == 0;
    const int lb = pick(0, 3);
    std::string interval;
    if (environment && single_dates) {
      interval = "[" + std::to_string(lb) + ", " + std::to_string(lb) + "]";
    } else {
      // Unbounded intervals only where classes play no game.
      switch (single_dates ? pick(2, 5) : pick(0, 5)) {
        case 0: interval = "[" + std::to_string(lb) + ", inf)"; break;
        case 1: interval = "(" + std::to_string(lb) + ", inf)"; break;
        case 2:
          interval = "[" + std::to_string(lb) + ", " + std::to_string(lb + pick(1, 3)) + ")";
          break;
        default: interval = "[" + std::to_string(lb) + ", " + std::to_string(lb + pick(0, 3)) + "]";
      }
    }
    const int g = pick(0, 2);
    std::string guard;
    switch (pick(0, 3)) {
      case 0: guard = "true"; break;
      case 1: guard = std::string(vars[g]) + " != " + std::to_string(pick(0, mod[g] - 1)); break;
      case 2: guard = std::string(vars[g]) + " >= " + std::to_string(pick(0, mod[g] - 1)); break;
      default: guard = std::string(vars[g]) + " == " + std::to_string(pick(0, mod[g] - 1));
    }
    std::string action;
    for (int a = pick(1, 2); a > 0; --a) {
      const int v = pick(0, 2);
      if (pick(0, 2) == 0)
        action += std::string(vars[v]) + " = " + std::to_string(pick(0, mod[v] - 1)) + "; ";
      else
        action += std::string(vars[v]) + " = (" + vars[v] + " + " +
                  std::to_string(pick(1, mod[v] - 1)) + ") % " + std::to_string(mod[v]) + "; ";
    }
    s.text += "transition " + std::string(environment ? "[control = u] " : "") + "t" +
              std::to_string(k) + " " + interval + " when (" + guard + ") { " + action + "}\n";
  }
  return s;
}

// Every passed list; the first is the default. A game keeps its own graph
// whatever the list; a window search without one (the last) explores a
// state space with cycles forever, and takes the others only.
const char* const kPassed[] = {"", ", passed = eq", ", passed = hash", ", passed = rinc",
                               ", passed = off"};
constexpr size_t kWindowPassed = 4;

struct Campaign {
  int analyses = 0;
  double slowest = 0;
  std::string slowest_at;
};

// The answers of the checks `checks` (option sets, each with its property)
// on the model, each under the budget.
std::vector<std::string> answers(const std::string& model,
                                 const std::vector<std::string>& checks, Campaign& c) {
  std::string text = model;
  for (const std::string& k : checks) text += k + "\n";
  Parsed p(text);
  EXPECT_TRUE(p.ok()) << text;
  std::vector<std::string> r;
  if (!p.ok()) return r;
  for (size_t i = 0; i < checks.size(); ++i) {
    std::string a;
    double took = 0;
    bool hung = false;
    {
      Watchdog w(kBudget);
      a = run_job(p, i)->to_string();
      took = w.seconds();
      hung = w.fired();
    }
    interrupted = false;
    ++c.analyses;
    if (took > c.slowest) {
      c.slowest = took;
      c.slowest_at = checks[i] + "\n" + model;
    }
    EXPECT_FALSE(hung) << "no answer within " << kBudget << " s: " << checks[i];
    r.push_back(hung ? "(no answer)" : a);
  }
  return r;
}

TEST(EqGamesWindows, AnswersAgreeOverPassedListsAndRepresentations) {
  use_colors = false;
  Campaign c;
  int won = 0, windows_true = 0;
  for (unsigned seed : testing_support::campaign_seeds("EQ_GAME_SEEDS", 6)) {
    std::mt19937 rng(seed);
    const Shape s = random_shape(rng);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string v = pick(0, 1) == 0 ? "x" : "z";
    const std::string value = std::to_string(pick(0, 2));
    const int a = pick(0, 4);
    const std::string window =
        pick(0, 1) == 0 ? "[" + std::to_string(a) + ", inf)"
                        : "[" + std::to_string(a) + ", " + std::to_string(a + pick(0, 4)) + "]";
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + s.text);

    std::vector<std::string> game, windows;
    for (size_t k = 0; k < std::size(kPassed); ++k) {
      const char* p = kPassed[k];
      game.push_back("check [zones, no_trace" + std::string(p) + "] control (" + v + " == " +
                     value + ")");
      if (k >= kWindowPassed) continue;
      for (const char* rep : {"zones, ", ""}) {
        const std::string o = "check [" + std::string(rep) + "no_trace" + p + "] ";
        windows.push_back(o + "EF " + window + " (" + v + " == " + value + ")");
        windows.push_back(o + "AG " + window + " (" + v + " != " + value + ")");
        windows.push_back(o + "E (y != 1) U " + window + " (" + v + " == " + value + ")");
      }
    }
    if (s.classes_game_ok)
      for (const char* p : kPassed)
        game.push_back("check [no_trace" + std::string(p) + "] control (" + v + " == " + value +
                       ")");
    const std::vector<std::string> g = answers(s.text, game, c);
    for (size_t i = 1; i < g.size(); ++i) EXPECT_EQ(g[i], g[0]) << game[i];
    if (!g.empty() && g[0] == "true") ++won;

    const std::vector<std::string> w = answers(s.text, windows, c);
    ASSERT_EQ(w.size(), windows.size());
    for (size_t i = 0; i < w.size(); i += 3) {
      EXPECT_EQ(w[i], w[0]) << windows[i];
      EXPECT_EQ(w[i + 1], w[0] == "true" ? "false" : "true") << windows[i + 1];
      EXPECT_EQ(w[i + 2], w[2]) << windows[i + 2];
    }
    if (w[0] == "true") ++windows_true;
  }
  std::cout << won << " games won, " << windows_true << " windows reached, " << c.analyses
            << " analyses; slowest " << c.slowest << " s (" << c.slowest_at << ")\n";
}

// Six transitions that stay enabled: the winning parts of the classes pile
// up to hundreds of zones, and both representations must still answer
// within the budget, alike.
TEST(EqGamesWindows, PiledUpWinningZonesAnswerOnBothRepresentations) {
  use_colors = false;
  Campaign c;
  const std::string model =
      "initially { int x = 0; int y = 1; int z = 2; }\n"
      "transition t0 [2, 3] when (z >= 0) { z = (z + 2) % 3; }\n"
      "transition t1 [1, 2] when (true) { y = (y + 1) % 2; }\n"
      "transition [control = u] t2 [1, 1] when (y != 1) { y = (y + 1) % 2; x = 0; }\n"
      "transition t3 [2, 5) when (true) { y = (y + 1) % 2; y = (y + 1) % 2; }\n"
      "transition t4 [2, 3) when (y >= 0) { x = 2; x = (x + 2) % 3; }\n"
      "transition t5 [2, 4] when (x != 0) { y = 0; x = (x + 2) % 3; }\n";
  const std::vector<std::string> a = answers(
      model, {"check [no_trace] control (z == 0)", "check [zones, no_trace] control (z == 0)"},
      c);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], "true");
  EXPECT_EQ(a[1], "true");
}

}  // namespace
}  // namespace tivak
