// Bounded inevitability against a brute-force oracle: AF [0, b] and
// EG [0, b] on models whose interval bounds are closed integers (or an
// unbounded upper end), checked under every timed representation of the
// agreement table, every convergence method that applies and both
// exploration orders, must give the answer of a search of the integer-time
// states. For closed integer bounds that answer is exact: a run with real
// dates has a run with the same firings at the dates rounded up, which
// stops where the real one stops.
//
// The integer-time states are the variables, the age of each enabled
// transition and the time. A step fires an enabled transition whose age
// lies in its interval, or lets one time unit pass when the time stays
// within b and no age passes its transition's upper end. AF [0, b] (p)
// fails when a path through states without p reaches a state without a
// step (the run stops) or closes a cycle; EG [0, b] (q) is not
// AF [0, b] (not q).
//
// Each printed trace must fire in a simulate job, and lead, at some integer
// dates and through states without the goal, to a state from which the AF
// fails: the run the trace stands for.
//
// Half the random models have priorities, which classes and zones read by
// their own rules (as classes read them, a transition fires strictly before
// the dates chosen for the enabled ones of higher priority: it needs their
// upper ends ahead, and those that stay enabled may not fire at that
// instant; as zones read them, it fires only while those are below their
// lower ends). There the oracle searches a grid of half units under each
// rule: its runs are runs, so an AF that fails on the grid must fail, and
// every representation that reads priorities alike must give one answer.
//
// The table holds models written by hand; the random models (two to five
// transitions over one or two small variables) run for a few fixed seeds,
// or BOUNDED_SEEDS=first:count (a campaign, outside ctest); with
// AGREEMENT_KEEP the files of a failing model stay in the temporary folder.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "agreement/every_representation.hpp"
#include "agreement/representations.hpp"
#include "agreement/runner.hpp"
#include "campaign_seeds.hpp"

namespace {

using tivak::testing_support::campaign_seeds;

// In pairs of opposites.
const char* const relations[] = {"==", "!=", "<", ">=", ">", "<="};

// A variable holding 0 .. size - 1.
struct Var {
  std::string name;
  int size;
  int init;
};

// var op value, op indexing `relations`.
struct Comparison {
  int var;
  int op;
  int value;
};

// var = value, or var = (var + value) % size.
struct Assignment {
  int var;
  bool add;
  int value;
};

struct Transition {
  std::string name;
  bool timed;  // without an interval: [0, inf)
  int lower;
  int upper;  // -1: no upper end
  std::vector<Comparison> guard;
  std::vector<Assignment> action;
  int priority = 0;
};

// AF [0, bound] (goal), or EG [0, bound] (goal) when eg.
struct Query {
  bool eg;
  int bound;
  Comparison goal;
};

struct Model {
  std::vector<Var> vars;
  std::vector<Transition> transitions;
  std::vector<Query> queries;
};

std::string comparison_text(const Model& m, const Comparison& c) {
  return m.vars[c.var].name + " " + relations[c.op] + " " + std::to_string(c.value);
}

std::string declarations(const Model& m) {
  std::string t = "initially { ";
  for (const Var& v : m.vars) t += "int " + v.name + " = " + std::to_string(v.init) + "; ";
  t += "}\n";
  for (const Transition& x : m.transitions) {
    std::string guard, action;
    for (const Comparison& c : x.guard)
      guard += (guard.empty() ? "" : " and ") + comparison_text(m, c);
    for (const Assignment& a : x.action) {
      const Var& v = m.vars[a.var];
      action += v.name + " = ";
      action += a.add ? "(" + v.name + " + " + std::to_string(a.value) + ") % " +
                            std::to_string(v.size)
                      : std::to_string(a.value);
      action += "; ";
    }
    std::string interval;
    if (x.timed)
      interval = " [" + std::to_string(x.lower) + ", " +
                 (x.upper < 0 ? std::string("inf)") : std::to_string(x.upper) + "]");
    t += "transition " +
         (x.priority != 0 ? "[priority = " + std::to_string(x.priority) + "] " : "") + x.name +
         interval + " when (" + (guard.empty() ? "true" : guard) +
         ") { " + action + "}\n";
  }
  return t;
}

// The goal of the AF a query asks about: EG q is not AF (not q).
Comparison af_goal(const Query& q) {
  Comparison c = q.goal;
  if (q.eg) c.op ^= 1;
  return c;
}

std::string formula(const Model& m, const Query& q) {
  return std::string(q.eg ? "EG" : "AF") + " [0, " + std::to_string(q.bound) + "] (" +
         comparison_text(m, q.goal) + ")";
}

// --- the integer-time oracle ------------------------------------------------------

bool holds(const Comparison& c, const std::vector<int>& values) {
  const int l = values[size_t(c.var)], r = c.value;
  switch (c.op) {
    case 0: return l == r;
    case 1: return l != r;
    case 2: return l < r;
    case 3: return l >= r;
    case 4: return l > r;
    default: return l <= r;
  }
}

bool has_priorities(const Model& m) {
  for (const Transition& t : m.transitions)
    if (t.priority != 0) return true;
  return false;
}

// Without any interval but [0, inf) the model keeps the untimed rule (a
// transition cannot fire while one of higher priority is enabled), which
// is the rule of zones when every lower end is 0.
bool untimed(const Model& m) {
  for (const Transition& t : m.transitions)
    if (t.timed && (t.lower != 0 || t.upper >= 0)) return false;
  return true;
}

// How the oracle reads priorities: not at all (a model without them), as
// classes or as zones do.
enum class Rule { none, classes, zones };

// The variables, then each transition's age in grid units (-1 when not
// enabled), then the time, then (under the class rule) each transition's
// flag "may not fire at this instant".
using State = std::vector<int>;

class Oracle {
 public:
  // On a grid of 1/scale time units; bounds of queries are in time units.
  explicit Oracle(const Model& m, int scale = 1, Rule rule = Rule::none)
      : m_(m), n_(m.vars.size()), k_(m.transitions.size()), scale_(scale), rule_(rule) {}

  State initial() const {
    State s;
    for (const Var& v : m_.vars) s.push_back(v.init);
    s.resize(n_ + 2 * k_ + 1, 0);
    set_enabled(s, s, size_t(-1));
    s[n_ + k_] = 0;
    return s;
  }

  bool enabled(size_t t, const State& s) const {
    for (const Comparison& c : m_.transitions[t].guard)
      if (!holds(c, s)) return false;
    return true;
  }

  // The successor by firing t, or empty when t cannot fire.
  State fire(const State& s, size_t t) const {
    const Transition& x = m_.transitions[t];
    const int age = s[n_ + t];
    if (age < 0 || age < lower(x) || (upper(x) >= 0 && age > upper(x))) return {};
    if (rule_ == Rule::classes && s[flag(t)] != 0) return {};
    for (size_t u = 0; u < k_; ++u) {
      const Transition& y = m_.transitions[u];
      if (s[n_ + u] < 0 || y.priority <= x.priority) continue;
      if (rule_ == Rule::zones && s[n_ + u] >= lower(y)) return {};
      if (rule_ == Rule::classes && upper(y) >= 0 && s[n_ + u] >= upper(y)) return {};
    }
    State r = s;
    for (const Assignment& a : x.action) {
      const int size = m_.vars[size_t(a.var)].size;
      r[size_t(a.var)] = a.add ? (r[size_t(a.var)] + a.value) % size : a.value;
    }
    set_enabled(r, s, t);
    if (rule_ == Rule::classes)
      for (size_t u = 0; u < k_; ++u)
        if (u != t && s[n_ + u] >= 0 && r[n_ + u] >= 0 && m_.transitions[u].priority > x.priority)
          r[flag(u)] = 1;
    return r;
  }

  // The successor by one grid unit, or empty when the bound (in time
  // units) or a deadline forbids it.
  State delay(const State& s, int bound) const {
    if (s[n_ + k_] + 1 > bound * scale_) return {};
    State r = s;
    for (size_t t = 0; t < k_; ++t) {
      r[flag(t)] = 0;
      if (r[n_ + t] < 0) continue;
      if (upper(m_.transitions[t]) >= 0 && r[n_ + t] + 1 > upper(m_.transitions[t])) return {};
      ++r[n_ + t];
    }
    ++r[n_ + k_];
    return r;
  }

  std::vector<State> successors(const State& s, int bound) const {
    std::vector<State> out;
    for (size_t t = 0; t < k_; ++t) {
      State r = fire(s, t);
      if (!r.empty()) out.push_back(r);
    }
    State d = delay(s, bound);
    if (!d.empty()) out.push_back(d);
    return out;
  }

  // AF [0, bound] (goal) from s: no path through states without the goal
  // to a state without successor or around a cycle.
  bool af(const State& s, int bound, const Comparison& goal) const {
    std::map<State, int> colour;  // 1 on the path, 2 done
    struct Frame {
      State state;
      std::vector<State> next;
      size_t i;
    };
    std::vector<Frame> stack;
    auto push = [&](const State& x) {
      colour[x] = 1;
      stack.push_back({x, successors(x, bound), 0});
      return !stack.back().next.empty();
    };
    if (holds(goal, s)) return true;
    if (!push(s)) return false;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.i == f.next.size()) {
        colour[f.state] = 2;
        stack.pop_back();
        continue;
      }
      const State x = f.next[f.i++];
      if (holds(goal, x)) continue;
      const int c = colour[x];
      if (c == 1) return false;
      if (c == 0 && !push(x)) return false;
    }
    return true;
  }

  // Some integer-time run fires the sequence (delays between the firings)
  // through states without the goal to a state from which the AF fails.
  bool explains(const std::vector<std::string>& names, int bound, const Comparison& goal) const {
    std::set<State> current{initial()};
    for (const std::string& name : names) {
      size_t t = 0;
      while (t < k_ && m_.transitions[t].name != name) ++t;
      if (t == k_) return false;
      std::set<State> waited = current, frontier = current, next;
      while (!frontier.empty()) {
        std::set<State> more;
        for (const State& s : frontier) {
          State d = delay(s, bound);
          if (!d.empty() && waited.insert(d).second) more.insert(d);
        }
        frontier = more;
      }
      for (const State& s : waited) {
        State r = fire(s, t);
        if (!r.empty() && !holds(goal, r)) next.insert(r);
      }
      current = next;
    }
    for (const State& s : current)
      if (!holds(goal, s) && !af(s, bound, goal)) return true;
    return false;
  }

 private:
  int lower(const Transition& x) const { return x.timed ? x.lower * scale_ : 0; }
  int upper(const Transition& x) const { return x.timed && x.upper >= 0 ? x.upper * scale_ : -1; }
  size_t flag(size_t t) const { return n_ + k_ + 1 + t; }

  // The ages of r after firing `fired` in s (size_t(-1): the initial
  // state): 0 for the fired transition and those newly enabled, whose
  // flags clear.
  void set_enabled(State& r, const State& s, size_t fired) const {
    for (size_t t = 0; t < k_; ++t) {
      if (!enabled(t, r)) {
        r[n_ + t] = -1;
        r[flag(t)] = 0;
      } else if (t == fired || fired == size_t(-1) || s[n_ + t] < 0) {
        r[n_ + t] = 0;
        r[flag(t)] = 0;
      }
    }
  }

  const Model& m_;
  size_t n_, k_;
  int scale_;
  Rule rule_;
};

bool discrete_acyclic(const Model& m) {
  std::vector<int> init;
  for (const Var& v : m.vars) init.push_back(v.init);
  return agreement::discrete_acyclic(
      init, m.transitions.size(), [&](size_t i, const std::vector<int>& s, std::vector<int>& r) {
        const Transition& t = m.transitions[i];
        for (const Comparison& c : t.guard)
          if (!holds(c, s)) return false;
        r = s;
        for (const Assignment& a : t.action) {
          const int size = m.vars[size_t(a.var)].size;
          r[size_t(a.var)] = a.add ? (r[size_t(a.var)] + a.value) % size : a.value;
        }
        return true;
      });
}

// Checks every query under every timed representation, convergence method
// and order; one message per answer that is not the oracle's, failed run,
// unexplained trace or trace that does not fire.
std::vector<std::string> disagreements(const Model& m, const std::string& dir) {
  const Oracle oracle(m);
  const std::string text = declarations(m);
  const std::vector<std::string> names = {agreement::unused_parameter};
  std::string why;
  tivak::Polyhedron yes(0, true), no(0, true);
  agreement::read_constraint({"true"}, names, yes, why);
  agreement::read_constraint({"false"}, names, no, why);

  // With priorities, per rule (classes, zones): whether the AF fails on
  // the grid of half units, which then decides the answer.
  const bool priorities = has_priorities(m);
  const Oracle grids[2] = {Oracle(m, 2, untimed(m) ? Rule::zones : Rule::classes),
                           Oracle(m, 2, Rule::zones)};
  std::vector<std::string> formulas;
  std::vector<bool> expected;
  std::vector<std::array<bool, 2>> fails;
  for (const Query& q : m.queries) {
    formulas.push_back(formula(m, q));
    if (priorities) {
      fails.push_back({!grids[0].af(grids[0].initial(), q.bound, af_goal(q)),
                       !grids[1].af(grids[1].initial(), q.bound, af_goal(q))});
      expected.push_back(false);
    } else {
      expected.push_back(q.eg != oracle.af(oracle.initial(), q.bound, af_goal(q)));
    }
  }
  // The first answer of each formula per rule, which the others repeat.
  std::map<std::pair<size_t, bool>, std::string> first;
  agreement::Checks checks = agreement::check_everywhere(dir, text, formulas,
                                                         agreement::lists::timed,
                                                         discrete_acyclic(m));
  std::vector<std::string> found = checks.failures;
  for (const agreement::Checked& c : checks.answers) {
    const Query& q = m.queries[c.formula];
    const std::string where =
        std::string(c.representation->name) + ", check [" + c.options + "] " + formulas[c.formula];
    tivak::Polyhedron got(0, true);
    if (!agreement::read_constraint(c.answer.result, names, got, why)) {
      found.push_back(where + ": " + why);
      continue;
    }
    if (priorities) {
      // A speed or a parameter written into an untimed model gives it time,
      // and the rule of its representation.
      if (untimed(m) && c.representation->rewrite != agreement::Rewrite::none) continue;
      const bool zones = c.representation->zones;
      const std::string answer = agreement::same_set(got, yes)  ? "true"
                                 : agreement::same_set(got, no) ? "false"
                                                                : c.answer.result.front();
      const auto [at, fresh] = first.emplace(std::make_pair(c.formula, zones), answer);
      if (!fresh && at->second != answer)
        found.push_back(where + ": " + answer + ", another check that reads priorities alike: " +
                        at->second);
      const std::string failed = q.eg ? "true" : "false";
      if (fails[c.formula][zones] && answer != failed)
        found.push_back(where + ": " + answer + ", a run on the grid of half units fails the AF");
      continue;
    }
    if (!agreement::same_set(got, expected[c.formula] ? yes : no))
      found.push_back(where + ": " + c.answer.result.front() + ", the oracle: " +
                      (expected[c.formula] ? "true" : "false"));
    if (!c.answer.trace.empty() &&
        !oracle.explains(agreement::trace_names(c.answer.trace), q.bound, af_goal(q)))
      found.push_back(where + ": the trace " + c.answer.trace +
                      " leads to no run that fails the AF");
  }
  for (const std::string& f : agreement::replay_all(dir, text, checks)) found.push_back(f);
  return found;
}

void expect_agreement(const Model& m, const std::string& label) {
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::vector<std::string> found = disagreements(m, dir);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << label << ", model:\n" << declarations(m) << all;
  if (found.empty() || !std::getenv("AGREEMENT_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

// --- models written by hand --------------------------------------------------------

struct Case {
  const char* name;
  Model model;
};

const Case cases[] = {
    // request at 2 cannot be answered by 3: the run stops there.
    {"answer cut by the bound",
     {{{"pending", 2, 0}, {"served", 3, 0}},
      {{"request", true, 1, 3, {{0, 0, 0}, {1, 2, 2}}, {{0, false, 1}}},
       {"respond", true, 2, 4, {{0, 0, 1}}, {{0, false, 0}, {1, true, 1}}}},
      {{false, 3, {1, 1, 0}}, {true, 3, {1, 0, 0}}, {false, 4, {1, 1, 0}}, {false, 7, {1, 1, 0}}}}},
    // t1 fired at 3 restarts: x == 0 comes at 4 at the earliest.
    {"restarted transition",
     {{{"x", 3, 2}},
      {{"t1", true, 1, 4, {}, {{0, true, 2}}}},
      {{false, 3, {0, 0, 0}}, {true, 3, {0, 1, 0}}, {false, 4, {0, 0, 0}}}}},
    // t1 and t2 both fire at 3 and at 6, keeping x in {0, 1}; at 6 both
    // were just reset.
    {"passed list",
     {{{"x", 3, 1}},
      {{"t0", false, 0, -1, {{0, 2, 1}}, {{0, true, 2}}},
       {"t1", true, 3, 6, {{0, 2, 2}}, {{0, true, 2}}},
       {"t2", true, 3, 3, {{0, 3, 0}}, {{0, false, 1}}}},
      {{false, 6, {0, 0, 2}}, {true, 6, {0, 1, 2}}, {false, 5, {0, 0, 2}}}}},
    // late may wait for ever: the bound cuts it, and a has to fire first.
    {"unbounded transition",
     {{{"x", 3, 0}},
      {{"a", true, 1, 2, {{0, 0, 0}}, {{0, false, 1}}},
       {"late", true, 2, -1, {{0, 0, 1}}, {{0, false, 2}}}},
      {{false, 3, {0, 0, 2}}, {false, 4, {0, 0, 2}}, {true, 2, {0, 1, 2}}, {false, 1, {0, 0, 1}}}}},
    // t0 may fire at 2 with t1, of higher priority, still to fire strictly
    // later (classes): that run stops at 2 without x == 3.
    {"firing at the bound below a priority",
     {{{"x", 4, 1}, {"y", 2, 1}},
      {{"t0", true, 0, 5, {{1, 0, 1}}, {{1, false, 0}}},
       {"t1", true, 2, 3, {}, {{0, false, 3}}, 1}},
      {{false, 2, {0, 0, 3}}, {true, 2, {0, 1, 3}}, {false, 3, {0, 0, 3}}}}},
    // t1 at 2, t2 at 3, t1 at 4 and 6 below t0's priority: the run stops
    // at 6 inside a class where t0 may also fire at once.
    {"stop inside a class that goes on",
     {{{"x", 3, 1}},
      {{"t0", true, 0, -1, {{0, 1, 0}}, {{0, false, 0}}, 2},
       {"t1", true, 2, -1, {{0, 1, 0}}, {{0, false, 1}}, 1},
       {"t2", true, 3, 3, {{0, 0, 1}}, {{0, false, 2}}}},
      {{false, 6, {0, 0, 0}}, {true, 6, {0, 1, 0}}}}},
    // a fires at 2 below u's priority, then c at that instant above it: u,
    // still enabled, is held until time passes, so that run stops at 2.
    // Where a fires earlier, or c after a delay, u may fire at 2.
    {"held through a firing at the same instant",
     {{{"x", 10, 0}},
      {{"a", true, 1, 2, {{0, 0, 0}}, {{0, false, 1}}},
       {"u", false, 0, -1, {{0, 5, 2}}, {{0, false, 9}}, 1},
       {"c", false, 0, -1, {{0, 0, 1}}, {{0, false, 2}}, 2}},
      {{false, 2, {0, 0, 9}}, {true, 2, {0, 1, 9}}, {false, 3, {0, 0, 9}}}}},
};

class HandWritten : public testing::TestWithParam<Case> {};

TEST_P(HandWritten, EveryRepresentationGivesTheOraclesAnswer) {
  expect_agreement(GetParam().model, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandWritten, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// --- random models --------------------------------------------------------------------

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

Model random_model(unsigned seed) {
  std::mt19937 rng(seed);
  Model m;
  const char* const var_names[] = {"x", "y"};
  for (int i = 0, n = 1 + pick(rng, 2); i < n; ++i) {
    const int size = 2 + pick(rng, 2);
    m.vars.push_back({var_names[i], size, pick(rng, size)});
  }
  const int vars = int(m.vars.size());
  auto comparison = [&] {
    const int v = pick(rng, vars);
    return Comparison{v, pick(rng, 6), pick(rng, m.vars[size_t(v)].size)};
  };
  // Most models fire nothing twice at one instant: a run that loops in no
  // time fails AF whatever the bound does.
  const bool instants = pick(rng, 4) == 0;
  for (int i = 0, n = 2 + pick(rng, 4); i < n; ++i) {
    Transition t;
    t.name = "t" + std::to_string(i);
    t.timed = !instants || pick(rng, 4) != 0;
    t.lower = instants && pick(rng, 3) == 0 ? 0 : 1 + pick(rng, 3);
    t.upper = pick(rng, 4) == 0 ? -1 : t.lower + pick(rng, 4);
    if (pick(rng, 3) != 0) t.guard.push_back(comparison());
    for (int k = 1 + pick(rng, 2); k > 0; --k) {
      const int v = pick(rng, vars);
      const bool add = pick(rng, 2) != 0;
      const int size = m.vars[size_t(v)].size;
      t.action.push_back({v, add, add ? 1 + pick(rng, size - 1) : pick(rng, size)});
    }
    m.transitions.push_back(t);
  }
  // Priorities for half the models, drawn apart so that the rest of the
  // model is the one without them.
  std::mt19937 prng(seed ^ 0x5bd1e995u);
  if (pick(prng, 2) == 0) {
    const int values[] = {-1, 1, 2, 3};
    for (Transition& t : m.transitions)
      if (pick(prng, 2) == 0) t.priority = values[pick(prng, 4)];
  }
  // Goals that do not hold at the start, where one can be found, and
  // mostly a bound at which the answer changes (a bound one less gives the
  // other answer): runs stop there just short of the goal.
  // (With priorities as classes read them, on the grid of half units.)
  const Oracle oracle = !has_priorities(m) ? Oracle(m)
                        : untimed(m)       ? Oracle(m, 2, Rule::zones)
                                           : Oracle(m, 2, Rule::classes);
  for (int k = 0; k < 5; ++k) {
    Query q{pick(rng, 2) != 0, 1 + pick(rng, 7), comparison()};
    for (int tries = 0; tries < 8 && holds(af_goal(q), oracle.initial()); ++tries)
      q.goal = comparison();
    std::vector<int> changes;
    bool before = oracle.af(oracle.initial(), 0, af_goal(q));
    for (int b = 1; b <= 8; ++b) {
      const bool now = oracle.af(oracle.initial(), b, af_goal(q));
      if (now != before) changes.push_back(pick(rng, 2) != 0 ? b : b - 1);
      before = now;
    }
    if (!changes.empty() && pick(rng, 4) != 0)
      q.bound = changes[size_t(pick(rng, int(changes.size())))];
    m.queries.push_back(q);
  }
  return m;
}

class RandomBounded : public testing::TestWithParam<unsigned> {};

TEST_P(RandomBounded, EveryRepresentationGivesTheOraclesAnswer) {
  expect_agreement(random_model(GetParam()), "seed " + std::to_string(GetParam()));
}

// BOUNDED_SEEDS=first:count, else a few fixed seeds.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomBounded,
                         testing::ValuesIn(campaign_seeds("BOUNDED_SEEDS", 8)));

}  // namespace
