// Minimum and maximum queries read by the parser, checked against brute
// force:
// - untimed models: a breadth-first enumeration of the discrete states
//   (through the states where the "while" part holds, the start state
//   always counted), under every passed list and both orders;
// - small timed models: every run whose firing dates lie on a grid of 1/2.
//   Under state classes a transition's clock is its firing time from the
//   entry into the state (at least lower bound minus clock, at least 0; at
//   most upper bound minus clock); under zones it is the time since the
//   transition was enabled, from the entry (least) to the latest moment the
//   state may be left (greatest). Every bound of these models is closed and
//   integral, so every optimum is reached at a date of the grid.
// Each recorded trace is replayed from a fresh initial state: it fires,
// every state after the start satisfies the "while" part, and the last
// state gives the optimum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cost/dproperty.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using Vars = std::vector<int64_t>;
using Test = std::function<bool(const Vars&)>;

struct OTransition {
  const char* name;
  int lb;
  int ub;  // -1: infinite
  Test guard;
  std::function<void(Vars&)> action;
};

struct OModel {
  const char* name;
  std::string text;
  Vars initial;
  std::vector<OTransition> transitions;
};

// "when" and "while" parts: the text for the parser (empty: none) and the
// same test in C++.
struct Part {
  std::string text;
  Test holds;
};

const Part kAlways = {"", [](const Vars&) { return true; }};

// --- untimed -------------------------------------------------------------------

struct ValueQuery {
  std::string value;
  std::function<int64_t(const Vars&)> of;
  Part when, whilst;
};

struct UntimedCase {
  OModel model;
  bool cyclic;
  std::vector<ValueQuery> queries;
};

// The optimum of the value over the states reached through the restriction
// (the start state always counts), or nothing when the condition never
// holds.
std::optional<int64_t> brute_value(const OModel& m, const ValueQuery& q, bool minimise) {
  std::set<Vars> seen = {m.initial};
  std::deque<Vars> queue = {m.initial};
  std::optional<int64_t> best;
  while (!queue.empty()) {
    const Vars v = queue.front();
    queue.pop_front();
    if (q.when.holds(v)) {
      const int64_t x = q.of(v);
      if (!best || (minimise ? x < *best : x > *best)) best = x;
    }
    for (const OTransition& t : m.transitions) {
      if (!t.guard(v)) continue;
      Vars w = v;
      t.action(w);
      if (!q.whilst.holds(w)) continue;
      if (seen.insert(w).second) queue.push_back(w);
    }
  }
  return best;
}

const std::vector<UntimedCase>& untimed_cases() {
  static const std::vector<UntimedCase> cases = {
      {{"branches",
        "initially { int x = 0; int y = 0; }\n"
        "transition a when (y == 0) { x = 3; y = 1; }\n"
        "transition b when (y == 0) { x = 1; y = 2; }\n"
        "transition c when (y == 1) { x = 2; y = 3; }\n"
        "transition d when (y == 2 && x < 6) { x = x + 2; }\n"
        "transition e when (y == 3 && x > -4) { x = x - 3; }\n",
        {0, 0},
        {{"a", 0, -1, [](const Vars& v) { return v[1] == 0; },
          [](Vars& v) { v[0] = 3, v[1] = 1; }},
         {"b", 0, -1, [](const Vars& v) { return v[1] == 0; },
          [](Vars& v) { v[0] = 1, v[1] = 2; }},
         {"c", 0, -1, [](const Vars& v) { return v[1] == 1; },
          [](Vars& v) { v[0] = 2, v[1] = 3; }},
         {"d", 0, -1, [](const Vars& v) { return v[1] == 2 && v[0] < 6; },
          [](Vars& v) { v[0] += 2; }},
         {"e", 0, -1, [](const Vars& v) { return v[1] == 3 && v[0] > -4; },
          [](Vars& v) { v[0] -= 3; }}}},
       false,
       {{"x", [](const Vars& v) { return v[0]; }, kAlways, kAlways},
        {"x", [](const Vars& v) { return v[0]; },
         {"y > 0", [](const Vars& v) { return v[1] > 0; }}, kAlways},
        {"x + y", [](const Vars& v) { return v[0] + v[1]; },
         {"y == 3", [](const Vars& v) { return v[1] == 3; }}, kAlways},
        {"x", [](const Vars& v) { return v[0]; }, kAlways,
         {"y != 3", [](const Vars& v) { return v[1] != 3; }}},
        {"2 * x - y", [](const Vars& v) { return 2 * v[0] - v[1]; },
         {"y >= 2", [](const Vars& v) { return v[1] >= 2; }},
         {"x != 1", [](const Vars& v) { return v[0] != 1; }}},
        {"x", [](const Vars& v) { return v[0]; },
         {"y == 5", [](const Vars& v) { return v[1] == 5; }}, kAlways}}},
      {{"cycle",
        "initially { int x = 0; int y = 0; }\n"
        "transition a when (x < 3) { x = x + 1; }\n"
        "transition b when (x == 3) { x = 0; y = (y + 1) % 3; }\n"
        "transition c when (y == 2) { y = 0; }\n",
        {0, 0},
        {{"a", 0, -1, [](const Vars& v) { return v[0] < 3; }, [](Vars& v) { v[0]++; }},
         {"b", 0, -1, [](const Vars& v) { return v[0] == 3; },
          [](Vars& v) { v[0] = 0, v[1] = (v[1] + 1) % 3; }},
         {"c", 0, -1, [](const Vars& v) { return v[1] == 2; }, [](Vars& v) { v[1] = 0; }}}},
       true,
       {{"x + 3 * y", [](const Vars& v) { return v[0] + 3 * v[1]; }, kAlways, kAlways},
        {"x - y", [](const Vars& v) { return v[0] - v[1]; },
         {"x > 0", [](const Vars& v) { return v[0] > 0; }}, kAlways},
        {"y", [](const Vars& v) { return v[1]; }, kAlways,
         {"x < 3", [](const Vars& v) { return v[0] < 3; }}},
        {"x", [](const Vars& v) { return v[0]; },
         {"y == 2", [](const Vars& v) { return v[1] == 2; }},
         {"y != 1", [](const Vars& v) { return v[1] != 1; }}}}},
      {{"grid",
        "initially { int i = 0; int j = 0; }\n"
        "transition r when (i < 4) { i++; }\n"
        "transition u when (j < 3) { j++; }\n"
        "transition s when (i > 0 && j > 0) { i--; j--; }\n",
        {0, 0},
        {{"r", 0, -1, [](const Vars& v) { return v[0] < 4; }, [](Vars& v) { v[0]++; }},
         {"u", 0, -1, [](const Vars& v) { return v[1] < 3; }, [](Vars& v) { v[1]++; }},
         {"s", 0, -1, [](const Vars& v) { return v[0] > 0 && v[1] > 0; },
          [](Vars& v) { v[0]--, v[1]--; }}}},
       true,
       {{"i * j", [](const Vars& v) { return v[0] * v[1]; }, kAlways, kAlways},
        {"i - 2 * j", [](const Vars& v) { return v[0] - 2 * v[1]; }, kAlways, kAlways},
        {"i + j", [](const Vars& v) { return v[0] + v[1]; }, kAlways,
         {"i * j < 4", [](const Vars& v) { return v[0] * v[1] < 4; }}},
        {"j", [](const Vars& v) { return v[1]; },
         {"i == 4", [](const Vars& v) { return v[0] == 4; }},
         {"j <= i", [](const Vars& v) { return v[1] <= v[0]; }}}}},
  };
  return cases;
}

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

std::string query_text(const std::string& keyword, const std::string& operand, const Part& when,
                       const Part& whilst) {
  std::string s = keyword + " " + operand;
  if (!when.text.empty()) s += " when (" + when.text + ")";
  if (!whilst.text.empty()) s += " while (" + whilst.text + ")";
  return s;
}

// What a run of the job answered, with its trace replayed.
struct Answer {
  std::unique_ptr<PResult> result;
  std::unique_ptr<PResult> at_end;  // the query on the trace's last state
  bool replays = true;
  bool restriction_on_path = true;
  std::string trace;
};

Answer run(PropertyJob& job, const Property* restriction) {
  current_cts = job.model();
  interrupted = false;
  Answer a;
  std::unique_ptr<PState> s0(job.initial_state());
  a.result.reset(job.property()->check(*s0));
  const auto* d = static_cast<const DProperty*>(job.property());
  if (!a.result->traces().empty()) {
    std::vector<std::unique_ptr<PWNode>> path;
    PWNode* at = s0.get();
    for (const Transition* fired : a.result->traces().back()) {
      if (!a.trace.empty()) a.trace += ", ";
      a.trace += fired->name();
      PWNode* next = at->successor_named(*fired);
      if (next == nullptr) {
        a.replays = false;
        break;
      }
      path.emplace_back(next);
      at = next;
      if (restriction != nullptr) {
        std::unique_ptr<PResult> r(restriction->eval(*static_cast<PState*>(at)));
        if (!r->is_true()) a.restriction_on_path = false;
      }
    }
    if (a.replays) a.at_end.reset(d->query()->eval(*static_cast<PState*>(at)));
    while (!path.empty()) path.pop_back();
  }
  return a;
}

class OptOracleTest : public ::testing::Test {
 protected:
  OptOracleTest() { use_colors = false; }
  ~OptOracleTest() override { interrupted = false; }
};

// A cost heuristic in the model may order the search, never change its
// answer: every case also runs with one.
TEST_F(OptOracleTest, ValueOptimaMatchABreadthFirstEnumeration) {
  for (const UntimedCase& c : untimed_cases()) {
    for (const char* heuristic : {"", "cost_rate 0 cost_heuristic 0\n"}) {
      for (const std::string& options : option_lists(c.cyclic)) {
        for (const ValueQuery& q : c.queries) {
          for (bool minimise : {true, false}) {
            const std::string text =
                query_text(minimise ? "minv" : "maxv", q.value, q.when, q.whilst);
            const std::string where =
                std::string(c.model.name) + ": " + heuristic + options + text;
            Parsed parsed(c.model.text + heuristic + "check " + options + text + "\n");
            ASSERT_TRUE(parsed.ok()) << where;
            auto& job = static_cast<PropertyJob&>(parsed.job(0));
            ASSERT_EQ(job.mode, 0) << where;
            const auto* d = static_cast<const DProperty*>(job.property());
            const Answer a = run(job, d->restriction());
            const auto& r = static_cast<const VarSDResult&>(*a.result);
            EXPECT_EQ(r.status(), 2) << where;
            const std::optional<int64_t> expected = brute_value(c.model, q, minimise);
            ASSERT_EQ(r.is_undefined(), !expected.has_value()) << where;
            if (!expected) {
              EXPECT_EQ(r.trace_count(), 0u) << where;
              continue;
            }
            EXPECT_EQ(r.value(), *expected) << where;
            ASSERT_EQ(r.traces().size(), 1u) << where;
            EXPECT_TRUE(a.replays) << where << " trace " << a.trace;
            EXPECT_TRUE(a.restriction_on_path) << where << " trace " << a.trace;
            ASSERT_NE(a.at_end, nullptr) << where;
            const auto& end = static_cast<const VarSDResult&>(*a.at_end);
            EXPECT_FALSE(end.is_undefined()) << where << " trace " << a.trace;
            EXPECT_EQ(end.value(), *expected) << where << " trace " << a.trace;
          }
        }
      }
    }
  }
}

// --- timed ---------------------------------------------------------------------

struct ClockQuery {
  const char* transition;
  Part when, whilst;
};

struct TimedCase {
  OModel model;
  std::vector<ClockQuery> queries;
};

// An optimum in half time units; nothing when no state counts.
struct HalfValue {
  bool infinite = false;
  int64_t halves = 0;
};

// Entry states (variables, then the clock of every transition in half
// units, 0 for disabled ones) reached by firing on the grid of 1/2.
struct Entry {
  Vars vars;
  std::vector<int> clocks;
  bool operator<(const Entry& o) const {
    return std::tie(vars, clocks) < std::tie(o.vars, o.clocks);
  }
};

// Brute force over the runs with dates on the grid: the optimum of the
// clock of `t` under classes (`zones` false) or zones.
std::optional<HalfValue> brute_clock(const OModel& m, const ClockQuery& q, bool minimise,
                                     bool zones) {
  const size_t n = m.transitions.size();
  int cap = 0;  // largest constant, in half units, plus a margin
  for (const OTransition& t : m.transitions) cap = std::max({cap, 2 * t.lb, 2 * t.ub});
  cap += 2;
  size_t ti = 0;
  while (std::string(m.transitions[ti].name) != q.transition) ++ti;

  auto enabled = [&](const Vars& v) {
    std::vector<bool> e(n);
    for (size_t i = 0; i < n; ++i) e[i] = m.transitions[i].guard(v);
    return e;
  };
  Entry start{m.initial, std::vector<int>(n, 0)};
  std::set<Entry> seen = {start};
  std::deque<Entry> queue = {start};
  std::optional<HalfValue> best;
  auto offer = [&](HalfValue h) {
    if (!best) {
      best = h;
    } else if (minimise) {
      if (!h.infinite && (best->infinite || h.halves < best->halves)) best = h;
    } else if (!best->infinite && (h.infinite || h.halves > best->halves)) {
      best = h;
    }
  };
  while (!queue.empty()) {
    const Entry s = queue.front();
    queue.pop_front();
    const std::vector<bool> e = enabled(s.vars);
    // The longest stay: up to the first upper bound.
    std::optional<int> dmax;
    for (size_t i = 0; i < n; ++i) {
      if (e[i] && m.transitions[i].ub >= 0) {
        const int left = 2 * m.transitions[i].ub - s.clocks[i];
        dmax = dmax ? std::min(*dmax, left) : left;
      }
    }
    if (e[ti] && q.when.holds(s.vars)) {
      const OTransition& t = m.transitions[ti];
      const int c = s.clocks[ti];
      HalfValue h;
      if (!zones) {
        if (minimise) {
          h.halves = std::max(0, 2 * t.lb - c);
        } else if (t.ub < 0) {
          h.infinite = true;
        } else {
          h.halves = 2 * t.ub - c;
        }
      } else if (minimise) {
        h.halves = c;
      } else if (!dmax) {
        h.infinite = true;
      } else {
        h.halves = c + *dmax;
      }
      offer(h);
    }
    const int last = dmax ? *dmax : cap;
    for (int d = 0; d <= last; ++d) {
      for (size_t f = 0; f < n; ++f) {
        if (!e[f] || s.clocks[f] + d < 2 * m.transitions[f].lb) continue;
        Entry next{s.vars, std::vector<int>(n, 0)};
        m.transitions[f].action(next.vars);
        if (!q.whilst.holds(next.vars)) continue;
        const std::vector<bool> ne = enabled(next.vars);
        for (size_t i = 0; i < n; ++i) {
          // Persistent transitions keep their clock, capped where it no
          // longer changes anything; newly enabled ones start at 0.
          if (ne[i] && e[i] && i != f) next.clocks[i] = std::min(s.clocks[i] + d, cap);
        }
        if (seen.insert(next).second) queue.push_back(next);
      }
    }
  }
  return best;
}

const std::vector<TimedCase>& timed_cases() {
  static const std::vector<TimedCase> cases = {
      {{"pair",
        "initially { int x = 0; }\n"
        "transition a [1, 3] when (x < 2) { x++; }\n"
        "transition b [2, 5] when (x < 3) { x = x + 1; }\n",
        {0},
        {{"a", 1, 3, [](const Vars& v) { return v[0] < 2; }, [](Vars& v) { v[0]++; }},
         {"b", 2, 5, [](const Vars& v) { return v[0] < 3; }, [](Vars& v) { v[0]++; }}}},
       {{"a", kAlways, kAlways},
        {"b", kAlways, kAlways},
        {"b", {"x == 2", [](const Vars& v) { return v[0] == 2; }}, kAlways},
        {"a", {"x == 1", [](const Vars& v) { return v[0] == 1; }}, kAlways},
        {"b", {"x >= 1", [](const Vars& v) { return v[0] >= 1; }},
         {"x != 1", [](const Vars& v) { return v[0] != 1; }}}}},
      // b ticks while a runs; c then counts down at its own pace.
      {{"deadline",
        "initially { int n = 0; int done = 0; }\n"
        "transition a [4, 6] when (done == 0) { done = 1; }\n"
        "transition b [1, 2] when (done == 0 && n < 4) { n++; }\n"
        "transition c [0, 3] when (done == 1 && n > 0) { n--; }\n",
        {0, 0},
        {{"a", 4, 6, [](const Vars& v) { return v[1] == 0; }, [](Vars& v) { v[1] = 1; }},
         {"b", 1, 2, [](const Vars& v) { return v[1] == 0 && v[0] < 4; },
          [](Vars& v) { v[0]++; }},
         {"c", 0, 3, [](const Vars& v) { return v[1] == 1 && v[0] > 0; },
          [](Vars& v) { v[0]--; }}}},
       {{"a", kAlways, kAlways},
        {"b", kAlways, kAlways},
        {"a", {"n == 2", [](const Vars& v) { return v[0] == 2; }}, kAlways},
        {"b", {"n == 3", [](const Vars& v) { return v[0] == 3; }}, kAlways},
        {"c", {"n == 1", [](const Vars& v) { return v[0] == 1; }}, kAlways},
        {"a", {"n >= 2", [](const Vars& v) { return v[0] >= 2; }},
         {"n != 1", [](const Vars& v) { return v[0] != 1; }}}}},
      // a has no upper bound: its firing time and, before b is enabled, its
      // clock are unbounded.
      {{"unbounded",
        "initially { int x = 0; }\n"
        "transition a [1, inf) when (x < 2) { x++; }\n"
        "transition b [0, 2] when (x == 1) { x = 3; }\n",
        {0},
        {{"a", 1, -1, [](const Vars& v) { return v[0] < 2; }, [](Vars& v) { v[0]++; }},
         {"b", 0, 2, [](const Vars& v) { return v[0] == 1; }, [](Vars& v) { v[0] = 3; }}}},
       {{"a", kAlways, kAlways}, {"b", kAlways, kAlways}}},
      // u is enabled for ever and never due: its zone clock grows without
      // end unless extrapolated, while the clocks asked for stay exact.
      {{"forever",
        "initially { int z = 0; }\n"
        "transition a [1, 3] when (true) { z = (z + 1) % 2; }\n"
        "transition u [2, inf) when (true) { z = (z + 1) % 2; }\n"
        "transition b [2, 2] when (true) { z = (z + 1) % 2; }\n",
        {0},
        {{"a", 1, 3, [](const Vars&) { return true; }, [](Vars& v) { v[0] = (v[0] + 1) % 2; }},
         {"u", 2, -1, [](const Vars&) { return true; }, [](Vars& v) { v[0] = (v[0] + 1) % 2; }},
         {"b", 2, 2, [](const Vars&) { return true; }, [](Vars& v) { v[0] = (v[0] + 1) % 2; }}}},
       {{"a", kAlways, kAlways},
        {"b", {"z != 0", [](const Vars& v) { return v[0] != 0; }}, kAlways},
        {"a", {"z == 1", [](const Vars& v) { return v[0] == 1; }}, kAlways}}},
  };
  return cases;
}

const std::vector<std::string> kClassOptions = {"", "[exploration=bf] ", "[passed=eq] ",
                                                "[passed=rinc] "};
const std::vector<std::string> kZoneOptions = {"[zones] ", "[zones, exploration=bf] ",
                                               "[zones, passed=eq] ", "[zones, passed=rinc] "};

TEST_F(OptOracleTest, ClockOptimaMatchRunsOnAGridOfHalves) {
  for (const TimedCase& c : timed_cases()) {
    for (bool zones : {false, true}) {
      for (const std::string& options : zones ? kZoneOptions : kClassOptions) {
        for (const ClockQuery& q : c.queries) {
          for (bool minimise : {true, false}) {
            const std::string text =
                query_text(minimise ? "minc" : "maxc", q.transition, q.when, q.whilst);
            const std::string where = std::string(c.model.name) + ": " + options + text;
            Parsed parsed(c.model.text + "check " + options + text + "\n");
            ASSERT_TRUE(parsed.ok()) << where;
            auto& job = static_cast<PropertyJob&>(parsed.job(0));
            ASSERT_EQ(job.mode, 1) << where;
            const auto* d = static_cast<const DProperty*>(job.property());
            const Answer a = run(job, d->restriction());
            const auto& r = static_cast<const ClockSDResult&>(*a.result);
            EXPECT_EQ(r.status(), 2) << where;
            const std::optional<HalfValue> expected = brute_clock(c.model, q, minimise, zones);
            ASSERT_EQ(r.is_undefined(), !expected.has_value()) << where;
            if (!expected) continue;
            // Closed integral bounds: every optimum is reached.
            EXPECT_FALSE(r.strict()) << where << ": " << r.to_string();
            ASSERT_EQ(r.infinite(), expected->infinite) << where << ": " << r.to_string();
            if (!expected->infinite) {
              EXPECT_EQ(2 * int64_t(r.numerator()), expected->halves * r.denominator())
                  << where << ": " << r.to_string();
            }
            EXPECT_TRUE(a.replays) << where << " trace " << a.trace;
            EXPECT_TRUE(a.restriction_on_path) << where << " trace " << a.trace;
            if (a.at_end != nullptr) {
              EXPECT_EQ(a.at_end->to_string(), r.to_string()) << where << " trace " << a.trace;
            }
          }
        }
      }
    }
  }
}

// The two kinds of clock differ: a transition enabled for a while has a
// zone clock above 0 and a firing time that may be 0.
TEST_F(OptOracleTest, ClassesAndZonesMeasureDifferentClocks) {
  const std::string model =
      "initially { int x = 0; }\n"
      "transition a [1, 3] when (x < 2) { x++; }\n"
      "transition b [2, 5] when (x < 3) { x = x + 1; }\n";
  struct Case {
    const char* check;
    std::string text;
  };
  const Case cases[] = {
      {"check minc b when (x == 1)", "0"},
      {"check [zones] minc b when (x == 1)", "0"},
      {"check maxc b when (x == 1)", "5"},
      {"check [zones] maxc b when (x == 1)", "5"},
      {"check minc a when (x == 0)", "1"},
      {"check [zones] minc a when (x == 0)", "0"},
      {"check maxc a when (x == 0)", "3"},
      {"check [zones] maxc a when (x == 0)", "3"},
  };
  for (const Case& c : cases) {
    Parsed parsed(model + c.check + "\n");
    ASSERT_TRUE(parsed.ok()) << c.check;
    const Answer a = run(static_cast<PropertyJob&>(parsed.job(0)), nullptr);
    EXPECT_EQ(a.result->to_string(), c.text) << c.check;
  }
}

}  // namespace
}  // namespace tivak
