// Guided reachability on random models: small random timed models (2 to 6
// transitions with integer intervals, open, closed or unbounded, over one
// to three small variables, most with priorities, negative ones too) and a
// few goals each (EF and E U, with a step limit now and then, over
// comparisons, deadlock and the last fired transition). The guided checks
// (hpa and hpa = sc) must answer as the plain check that reads priorities
// alike: with state classes (every convergence method, both orders) as the
// plain check on classes, with zones as the one on zones, and under the
// polyhedral and parametric representations (default method and order) as
// the one of the classes or zones they read priorities like.
//
// The plain answers are also held against searches of the model's states
// on a time grid, which follow the rules of the language: a state is the
// variables, the last fired transition and the age of each enabled
// transition; a step fires a transition whose age lies in its interval
// (the fired one and the newly enabled ones start again from 0, the others
// keep their ages), or lets one grid unit pass when no age would pass its
// upper end. Priorities, as zones read them: a transition fires only while
// every enabled one of higher priority is below its lower end. As classes
// read them: a transition fires strictly before the dates chosen for the
// enabled ones of higher priority, so it needs their upper ends ahead, and
// those that stay enabled may not fire at that instant (a flag per
// transition, cleared by a delay). On closed integer models without
// priorities the unit grid is exact (a run with real dates has one with
// the same firings at integer dates), and the answer must be the grid's;
// elsewhere, on a grid of half units, grid runs are runs, so a goal the
// grid reaches must be reached.
//
// Every printed trace must fire in a simulate job (its firings also under
// zones for the zone answers) and, read as its firings, lead through the
// left operand to the goal within the step limit; a true answer without a
// trace holds at the start.
//
// The suite runs a few fixed seeds. GUIDED_SEEDS=first:count runs a
// campaign instead (outside ctest); with GUIDED_KEEP the files of a failing
// seed stay in the temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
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

using agreement::Answer;
using agreement::Representation;
using agreement::Rewrite;
using tivak::testing_support::campaign_seeds;

const char* const relations[] = {"==", "!=", "<", "<=", ">", ">="};

// A variable holding 0 .. size - 1.
struct Var {
  std::string name;
  int size;
  int init;
};

// var op rhs, rhs another variable (rhs_var >= 0) or a constant.
struct Comparison {
  int var, op, rhs_var, value;
};

// var = value, var = (var + value) % size, or var = other % size.
enum class Assign { constant, add, copy };
struct Assignment {
  int var;
  Assign kind;
  int operand;  // the value, or the other variable
};

struct Transition {
  std::string name;
  bool written = true;  // false: no interval, [0, inf)
  int lower = 0, upper = -1;  // -1: no upper end
  bool lower_open = false, upper_open = false;
  int priority = 0;
  std::vector<Comparison> guard;
  std::vector<Assignment> action;
};

// An atom: a comparison, deadlock, or the transition fired last.
struct Atom {
  enum Kind { compare, deadlock, fired } kind;
  Comparison c;
  int t;
};

// a, a and b, a or b, not a.
struct StateFormula {
  enum Form { atom, conj, disj, neg } form;
  Atom a, b;
};

// EF (right), or E (left) U (right) when until; limit: 0 none, 1 "#<= k",
// 2 "#< k".
struct Goal {
  bool until;
  StateFormula left, right;
  int limit, k;
};

struct Model {
  std::vector<Var> vars;
  std::vector<Transition> transitions;
  std::vector<Goal> goals;
  bool priorities = false;
  bool closed = true;  // every bound closed (an unbounded end aside)
};

// --- text ---------------------------------------------------------------------------

std::string comparison_text(const Model& m, const Comparison& c) {
  return m.vars[size_t(c.var)].name + " " + relations[c.op] + " " +
         (c.rhs_var >= 0 ? m.vars[size_t(c.rhs_var)].name : std::to_string(c.value));
}

std::string atom_text(const Model& m, const Atom& a) {
  if (a.kind == Atom::deadlock) return "deadlock";
  if (a.kind == Atom::fired) return m.transitions[size_t(a.t)].name;
  return comparison_text(m, a.c);
}

std::string formula_text(const Model& m, const StateFormula& f) {
  switch (f.form) {
    case StateFormula::conj: return "(" + atom_text(m, f.a) + " and " + atom_text(m, f.b) + ")";
    case StateFormula::disj: return "(" + atom_text(m, f.a) + " or " + atom_text(m, f.b) + ")";
    case StateFormula::neg: return "(not " + atom_text(m, f.a) + ")";
    default: return "(" + atom_text(m, f.a) + ")";
  }
}

std::string goal_text(const Model& m, const Goal& g) {
  const std::string limit = g.limit == 0   ? ""
                            : g.limit == 1 ? " #<= " + std::to_string(g.k)
                                           : " #< " + std::to_string(g.k);
  if (g.until) return "E " + formula_text(m, g.left) + " U" + limit + " " + formula_text(m, g.right);
  return "EF" + limit + " " + formula_text(m, g.right);
}

std::string interval_text(const Transition& t) {
  if (!t.written) return "";
  return std::string(t.lower_open ? " (" : " [") + std::to_string(t.lower) + ", " +
         (t.upper < 0 ? std::string("inf)")
                      : std::to_string(t.upper) + (t.upper_open ? ")" : "]"));
}

// Costs of a model's text: none, one per firing, or the rate x (the first
// variable).
enum class Costs { none, per_firing, rate };

std::string declarations(const Model& m, Costs costs = Costs::none) {
  std::string text = "initially { ";
  for (const Var& v : m.vars) text += "int " + v.name + " = " + std::to_string(v.init) + "; ";
  text += "}\n";
  for (const Transition& t : m.transitions) {
    std::string guard, action;
    for (const Comparison& c : t.guard)
      guard += (guard.empty() ? "" : " and ") + comparison_text(m, c);
    for (const Assignment& a : t.action) {
      const Var& v = m.vars[size_t(a.var)];
      const std::string size = std::to_string(v.size);
      if (a.kind == Assign::constant) action += v.name + " = " + std::to_string(a.operand) + "; ";
      if (a.kind == Assign::add)
        action += v.name + " = (" + v.name + " + " + std::to_string(a.operand) + ") % " + size + "; ";
      if (a.kind == Assign::copy)
        action += v.name + " = " + m.vars[size_t(a.operand)].name + " % " + size + "; ";
    }
    std::string parts = costs == Costs::per_firing ? "cost = 1" : "";
    if (t.priority != 0)
      parts += (parts.empty() ? "" : ", ") + std::string("priority = ") + std::to_string(t.priority);
    text += "transition " + (parts.empty() ? "" : "[" + parts + "] ") + t.name +
            interval_text(t) + " when (" + (guard.empty() ? "true" : guard) + ") { " + action +
            "}\n";
  }
  if (costs == Costs::rate) text += "cost_rate " + m.vars[0].name + "\n";
  return text;
}

// --- the discrete behaviour ----------------------------------------------------------

bool holds(const Comparison& c, const std::vector<int>& values) {
  const int l = values[size_t(c.var)], r = c.rhs_var >= 0 ? values[size_t(c.rhs_var)] : c.value;
  switch (c.op) {
    case 0: return l == r;
    case 1: return l != r;
    case 2: return l < r;
    case 3: return l <= r;
    case 4: return l > r;
    default: return l >= r;
  }
}

bool enabled(const Transition& t, const std::vector<int>& values) {
  for (const Comparison& c : t.guard)
    if (!holds(c, values)) return false;
  return true;
}

// The variables after firing t (the first values.size() entries count).
std::vector<int> fire_action(const Model& m, const Transition& t, std::vector<int> values) {
  for (const Assignment& a : t.action) {
    const int size = m.vars[size_t(a.var)].size;
    int& v = values[size_t(a.var)];
    if (a.kind == Assign::constant) v = a.operand;
    if (a.kind == Assign::add) v = (v + a.operand) % size;
    if (a.kind == Assign::copy) v = values[size_t(a.operand)] % size;
  }
  return values;
}

// `last`: the transition fired last, -1 at the start.
bool holds(const Model& m, const Atom& a, const std::vector<int>& values, int last) {
  if (a.kind == Atom::fired) return a.t == last;
  if (a.kind == Atom::compare) return holds(a.c, values);
  for (const Transition& t : m.transitions)
    if (enabled(t, values)) return false;
  return true;
}

bool holds(const Model& m, const StateFormula& f, const std::vector<int>& values, int last) {
  const bool a = holds(m, f.a, values, last);
  switch (f.form) {
    case StateFormula::conj: return a && holds(m, f.b, values, last);
    case StateFormula::disj: return a || holds(m, f.b, values, last);
    case StateFormula::neg: return !a;
    default: return a;
  }
}

// The most firings before the goal.
int before_limit(const Goal& g) {
  return g.limit == 0 ? INT_MAX : g.limit == 1 ? g.k : g.k - 1;
}

std::vector<int> initial_values(const Model& m) {
  std::vector<int> v;
  for (const Var& x : m.vars) v.push_back(x.init);
  return v;
}

// Whether the firings `names` lead from the start through states of the
// left operand to the goal within the limit (their timing left out).
bool leads_to_goal(const Model& m, const Goal& g, const std::vector<std::string>& names) {
  std::vector<int> values = initial_values(m);
  int last = -1;
  const int limit = before_limit(g);
  for (size_t i = 0; i < names.size(); ++i) {
    if (g.until && !holds(m, g.left, values, last)) return false;
    if (int(i) > limit) return false;
    int t = 0;
    while (t < int(m.transitions.size()) && m.transitions[size_t(t)].name != names[i]) ++t;
    if (t == int(m.transitions.size()) || !enabled(m.transitions[size_t(t)], values)) return false;
    values = fire_action(m, m.transitions[size_t(t)], values);
    last = t;
  }
  return holds(m, g.right, values, last);
}

bool discrete_acyclic(const Model& m) {
  return agreement::discrete_acyclic(
      initial_values(m), m.transitions.size(),
      [&](size_t t, const std::vector<int>& s, std::vector<int>& next) {
        if (!enabled(m.transitions[t], s)) return false;
        next = fire_action(m, m.transitions[t], s);
        return true;
      });
}

// --- the grid searches ---------------------------------------------------------------

enum class Rule { classes, zones };

// The states on a grid of 1/scale time units: the variables, the last
// fired transition, each transition's age in grid units (-1: not enabled)
// and, under the class rule, its flag "may not fire at this instant".
class Grid {
 public:
  Grid(const Model& m, int scale, Rule rule)
      : m_(m), scale_(scale), rule_(rule), n_(m.vars.size()), k_(m.transitions.size()) {}

  // The answer of the goal: 1 reached, 0 not, -1 more states than the
  // search keeps; `least` gets the fewest firings that reach it.
  int reaches(const Goal& g, int* least = nullptr) const {
    int none = 0;
    if (least == nullptr) least = &none;
    *least = 0;
    std::vector<int> s = initial_values(m_);
    s.resize(n_ + 1 + 2 * k_, 0);
    s[n_] = -1;
    for (size_t t = 0; t < k_; ++t) s[age(t)] = enabled(m_.transitions[t], s) ? 0 : -1;
    if (satisfied(g.right, s)) return 1;
    if (g.until && !satisfied(g.left, s)) return 0;
    // Least firings to each state: delays cost none, firings one.
    const int limit = before_limit(g);
    std::map<std::vector<int>, int> depth{{s, 0}};
    std::deque<std::vector<int>> work{s};
    while (!work.empty()) {
      if (depth.size() > 200000) return -1;
      const std::vector<int> x = work.front();
      work.pop_front();
      const int d = depth[x];
      std::vector<int> w = delay(x);
      if (!w.empty()) {
        auto [at, fresh] = depth.emplace(w, d);
        if (fresh || at->second > d) {
          at->second = d;
          work.push_front(w);
        }
      }
      if (d > limit) continue;
      for (size_t t = 0; t < k_; ++t) {
        std::vector<int> y = fire(x, t);
        if (y.empty()) continue;
        if (satisfied(g.right, y)) {
          *least = d + 1;
          return 1;
        }
        if (g.until && !satisfied(g.left, y)) continue;
        auto [at, fresh] = depth.emplace(y, d + 1);
        if (fresh || at->second > d + 1) {
          at->second = d + 1;
          work.push_back(y);
        }
      }
    }
    return 0;
  }

 private:
  size_t age(size_t t) const { return n_ + 1 + t; }
  size_t flag(size_t t) const { return n_ + 1 + k_ + t; }
  int lower(const Transition& t) const { return t.lower * scale_; }
  int upper(const Transition& t) const { return t.upper < 0 ? -1 : t.upper * scale_; }

  bool satisfied(const StateFormula& f, const std::vector<int>& s) const {
    return holds(m_, f, s, s[n_]);
  }

  bool in_interval(const Transition& t, int a) const {
    if (a < lower(t) || (t.lower_open && a == lower(t))) return false;
    return t.upper < 0 || a < upper(t) || (!t.upper_open && a == upper(t));
  }

  // One grid unit later, or empty when an age would pass its upper end.
  std::vector<int> delay(const std::vector<int>& s) const {
    std::vector<int> r = s;
    for (size_t t = 0; t < k_; ++t) {
      const Transition& x = m_.transitions[t];
      r[flag(t)] = 0;
      if (s[age(t)] < 0) continue;
      const int a = s[age(t)] + 1;
      if (x.upper >= 0 && (a > upper(x) || (x.upper_open && a == upper(x)))) return {};
      // Past its lower end, an unbounded transition's age changes nothing.
      r[age(t)] = x.upper < 0 ? std::min(a, lower(x) + 1) : a;
    }
    return r;
  }

  // The state after firing t now, or empty when t cannot fire.
  std::vector<int> fire(const std::vector<int>& s, size_t t) const {
    const Transition& x = m_.transitions[t];
    if (s[age(t)] < 0 || !in_interval(x, s[age(t)]) || s[flag(t)] != 0) return {};
    for (size_t u = 0; u < k_; ++u) {
      const Transition& y = m_.transitions[u];
      if (s[age(u)] < 0 || y.priority <= x.priority) continue;
      if (rule_ == Rule::zones && s[age(u)] >= lower(y)) return {};
      if (rule_ == Rule::classes && y.upper >= 0 && s[age(u)] >= upper(y)) return {};
    }
    std::vector<int> r = fire_action(m_, x, s);
    r[n_] = int(t);
    for (size_t u = 0; u < k_; ++u) {
      if (!enabled(m_.transitions[u], r)) {
        r[age(u)] = -1;
        r[flag(u)] = 0;
      } else if (u == t || s[age(u)] < 0) {
        r[age(u)] = 0;
        r[flag(u)] = 0;
      } else if (rule_ == Rule::classes && m_.transitions[u].priority > x.priority) {
        r[flag(u)] = 1;
      }
    }
    return r;
  }

  const Model& m_;
  int scale_;
  Rule rule_;
  size_t n_, k_;
};

// --- random models -------------------------------------------------------------------

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

Transition random_transition(std::mt19937& rng, const Model& m, int index, bool closed,
                             bool priorities) {
  Transition t;
  t.name = "t" + std::to_string(index);
  const int vars = int(m.vars.size());
  switch (pick(rng, 8)) {
    case 0: t.written = false; break;
    case 1: t.upper = 0; break;
    case 2:
      t.lower = pick(rng, 4);
      t.upper = -1;
      t.lower_open = !closed && pick(rng, 2) == 0;
      break;
    default:
      t.lower = pick(rng, 4);
      t.upper = t.lower + pick(rng, 3);
      if (!closed && t.upper > t.lower) {
        t.lower_open = pick(rng, 3) == 0;
        t.upper_open = pick(rng, 3) == 0;
      }
  }
  if (priorities && pick(rng, 3) != 0) {
    const int values[] = {-2, -1, 1, 2, 3};
    t.priority = values[pick(rng, 5)];
  }
  for (int k = pick(rng, 3); k > 0; --k) {
    Comparison c{pick(rng, vars), pick(rng, 6), -1, 0};
    if (pick(rng, 4) == 0 && vars > 1) c.rhs_var = (c.var + 1 + pick(rng, vars - 1)) % vars;
    c.value = pick(rng, m.vars[size_t(c.var)].size);
    t.guard.push_back(c);
  }
  for (int k = 1 + pick(rng, 2); k > 0; --k) {
    const int v = pick(rng, vars);
    Assign kind = static_cast<Assign>(pick(rng, 3));
    if (kind == Assign::copy && vars == 1) kind = Assign::constant;
    const int size = m.vars[size_t(v)].size;
    int operand = pick(rng, size);
    if (kind == Assign::add) operand = 1 + pick(rng, size - 1);
    if (kind == Assign::copy) operand = (v + 1 + pick(rng, vars - 1)) % vars;
    t.action.push_back({v, kind, operand});
  }
  return t;
}

Atom random_atom(std::mt19937& rng, const Model& m) {
  const int k = pick(rng, 10);
  if (k == 0) return {Atom::deadlock, {}, 0};
  if (k <= 2) return {Atom::fired, {}, pick(rng, int(m.transitions.size()))};
  const int v = pick(rng, int(m.vars.size()));
  return {Atom::compare, {v, pick(rng, 6), -1, pick(rng, m.vars[size_t(v)].size)}, 0};
}

StateFormula random_formula(std::mt19937& rng, const Model& m) {
  const int forms[] = {StateFormula::atom, StateFormula::atom, StateFormula::conj,
                       StateFormula::disj, StateFormula::neg};
  return {static_cast<StateFormula::Form>(forms[pick(rng, 5)]), random_atom(rng, m),
          random_atom(rng, m)};
}

Model random_model(unsigned seed) {
  std::mt19937 rng(seed);
  Model m;
  const char* const names[] = {"x", "y", "z"};
  for (int i = 0, n = 1 + pick(rng, 3); i < n; ++i) {
    const int size = 2 + pick(rng, 3);
    m.vars.push_back({names[i], size, pick(rng, size)});
  }
  // Half the models have closed bounds only; three in four have priorities.
  m.closed = pick(rng, 2) == 0;
  m.priorities = pick(rng, 4) != 0;
  for (int i = 0, n = 2 + pick(rng, 5); i < n; ++i)
    m.transitions.push_back(random_transition(rng, m, i, m.closed, m.priorities));
  // A model whose intervals are all [0, inf) is untimed.
  auto untimed = [](const Transition& t) { return t.upper < 0 && t.lower == 0 && !t.lower_open; };
  if (std::all_of(m.transitions.begin(), m.transitions.end(), untimed)) {
    m.transitions[0].written = true;
    m.transitions[0].lower = 1 + pick(rng, 2);
    m.transitions[0].upper = m.transitions[0].lower + pick(rng, 2);
  }
  m.priorities = std::any_of(m.transitions.begin(), m.transitions.end(),
                             [](const Transition& t) { return t.priority != 0; });
  // Goals that fail at the start, where a few tries find one.
  const std::vector<int> init = initial_values(m);
  for (int q = 0; q < 4; ++q) {
    Goal g{q % 2 == 1, random_formula(rng, m), random_formula(rng, m), 0, 0};
    for (int tries = 0; tries < 8 && holds(m, g.right, init, -1); ++tries)
      g.right = random_formula(rng, m);
    for (int tries = 0; g.until && tries < 8 && !holds(m, g.left, init, -1); ++tries)
      g.left = random_formula(rng, m);
    if (pick(rng, 3) == 0) {
      g.limit = 1 + pick(rng, 2);
      g.k = pick(rng, 4);
    }
    m.goals.push_back(g);
  }
  return m;
}

// --- the checks ----------------------------------------------------------------------

bool names_fired(const StateFormula& f) {
  return f.a.kind == Atom::fired || (f.form != StateFormula::atom && f.form != StateFormula::neg &&
                                     f.b.kind == Atom::fired);
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " / ") + l;
  return s;
}

struct Figures {
  unsigned models = 0, checks = 0, oracle = 0, runs = 0, stopped = 0;
};
Figures figures;

// One message per guided answer that is not the plain one, plain answer
// that the grid contradicts, trace that does not fire or reach the goal,
// or run that did not end cleanly.
std::vector<std::string> disagreements(const Model& m, const std::string& dir) {
  const std::string text = declarations(m);
  const bool acyclic = discrete_acyclic(m);
  const std::vector<std::string> names = {agreement::unused_parameter};
  std::string why;
  tivak::Polyhedron yes(0, true), no(0, true);
  agreement::read_constraint({"true"}, names, yes, why);
  agreement::read_constraint({"false"}, names, no, why);

  // The plain checks on classes and zones first (with their traces as
  // schedules), then the guided ones: under classes and zones every
  // convergence method and order, elsewhere the default ones.
  struct Job {
    size_t goal;
    bool zones, plain;
    std::string options;
  };
  std::vector<std::string> found;
  std::map<std::pair<Rewrite, bool>, std::set<std::string>> traces;
  std::vector<int> reference[2];  // per zones, per goal: 1 true, 0 false, -1 unread
  for (auto& r : reference) r.assign(m.goals.size(), -1);
  unsigned file = 0;
  for (const Representation& rep : agreement::lists::timed) {
    const bool own = rep.rewrite == Rewrite::none;
    std::string model = agreement::rewrite(text, rep.rewrite);
    std::vector<Job> jobs;
    for (size_t g = 0; g < m.goals.size(); ++g) {
      const std::string formula = goal_text(m, m.goals[g]);
      auto add = [&](bool plain, std::initializer_list<const char*> parts) {
        const std::string options = agreement::join_options(parts);
        model += "check [" + options + "] " + formula + "\n";
        jobs.push_back({g, rep.zones, plain, options});
      };
      if (own) add(true, {rep.options, "timed_trace"});
      for (const char* hpa : {"hpa", "hpa = sc"}) {
        for (const char* c : agreement::convergences) {
          if (!agreement::runs_under(rep, c, acyclic, false)) continue;
          for (const char* o : agreement::orders) {
            const bool first = *c == '\0' && *o == '\0';
            if (!own && !first) continue;
            add(false, {rep.options, hpa, c, o, first ? "timed_trace" : ""});
          }
        }
      }
    }
    const agreement::Run run = agreement::run_tivak(dir, "check" + std::to_string(file++), model);
    ++figures.runs;
    if (agreement::not_available_yet(run)) continue;
    // Polyhedral states need not converge (a warning says so): a run that
    // the runner stops after two minutes is counted, not failed.
    if (run.status == 124 && rep.polyhedral) {
      ++figures.stopped;
      continue;
    }
    if (run.status != 0 || !run.err.empty()) {
      found.push_back(std::string(rep.name) + ": exit status " + std::to_string(run.status) +
                      "\n" + run.err);
      continue;
    }
    std::vector<Answer> answers;
    if (!agreement::split_answers(run.out, answers, why) || answers.size() != jobs.size()) {
      found.push_back(std::string(rep.name) + ": unreadable output (" + why + ")\n" + run.out);
      continue;
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
      const Job& job = jobs[j];
      const Answer& a = answers[j];
      const Goal& goal = m.goals[job.goal];
      const std::string where = std::string(rep.name) + ", check [" + job.options + "] " +
                                goal_text(m, goal);
      ++figures.checks;
      tivak::Polyhedron got(0, true);
      if (!agreement::read_constraint(a.result, names, got, why)) {
        found.push_back(where + ": " + why);
        continue;
      }
      const int verdict = agreement::same_set(got, yes) ? 1 : agreement::same_set(got, no) ? 0 : -1;
      int& ref = reference[job.zones][job.goal];
      if (verdict < 0) {
        found.push_back(where + ": " + lines_text(a.result));
      } else if (job.plain) {
        ref = verdict;
      } else if (verdict != ref) {
        found.push_back(where + ": " + lines_text(a.result) + ", the plain check: " +
                        (ref < 0 ? "none" : ref ? "true" : "false"));
      }
      if (!a.trace.empty()) {
        traces[{rep.rewrite, job.zones}].insert(a.trace);
        if (verdict != 1 || !leads_to_goal(m, goal, agreement::trace_names(a.trace)))
          found.push_back(where + ": the trace " + a.trace + " does not lead to the goal");
      } else if (verdict == 1 && !leads_to_goal(m, goal, {})) {
        found.push_back(where + ": true without a trace");
      }
    }
  }

  // The grid searches against the plain answers.
  const bool exact = m.closed && !m.priorities;
  for (const bool zones : {false, true}) {
    const Grid grid(m, exact ? 1 : 2, zones ? Rule::zones : Rule::classes);
    for (size_t g = 0; g < m.goals.size(); ++g) {
      const int want = grid.reaches(m.goals[g]);
      const int got = reference[zones][g];
      if (want < 0 || got < 0) continue;
      ++figures.oracle;
      if (want != got && (exact || want == 1))
        found.push_back(std::string(zones ? "zones" : "state classes") + ", check " +
                        goal_text(m, m.goals[g]) + ": " + (got ? "true" : "false") +
                        ", the grid" + (exact ? "" : " of half units") + ": " +
                        (want ? "true" : "false"));
    }
  }

  // The least costs of the goals on the model with costs, one per firing
  // or at the rate x: state classes by the default cost method, clock
  // zones by the backward search. A goal has a least cost exactly when the
  // plain check reaches it; with one per firing the cost counts firings, so
  // it is reached, is at most the grid's fewest firings and, on the unit
  // grid, is them, and cost limits at it hold and below it fail. (The
  // polyhedral cost classes need not end where no goal is reached.)
  for (const Costs costs : {Costs::per_firing, Costs::rate}) {
    std::string model = declarations(m, costs);
    std::vector<std::pair<size_t, std::string>> jobs;  // goal, options
    for (size_t g = 0; g < m.goals.size(); ++g) {
      const Goal& goal = m.goals[g];
      if (goal.limit != 0) continue;
      const std::string formula =
          (goal.until ? formula_text(m, goal.left) + " U " : "") + formula_text(m, goal.right);
      // The backward search keeps one node per state: it refuses the
      // transition fired last.
      const bool fired = names_fired(goal.right) || (goal.until && names_fired(goal.left));
      for (const char* options : {"cost_mode = split", "zones"}) {
        if (fired && options == std::string("zones")) continue;
        model += "check [" + std::string(options) + "] mincost " + formula + "\n";
        jobs.push_back({g, options});
      }
    }
    if (jobs.empty()) continue;
    const agreement::Run run = agreement::run_tivak(dir, "cost" + std::to_string(file++), model);
    ++figures.runs;
    const std::string kind = costs == Costs::per_firing ? "one per firing" : "the rate x";
    if (run.status != 0 || !run.err.empty()) {
      found.push_back("costs " + kind + ": exit status " + std::to_string(run.status) + "\n" +
                      run.err);
      continue;
    }
    std::vector<Answer> answers;
    if (!agreement::split_answers(run.out, answers, why) || answers.size() != jobs.size()) {
      found.push_back("costs " + kind + ": unreadable output (" + why + ")\n" + run.out);
      continue;
    }
    std::string limits;
    std::vector<size_t> limited;
    for (size_t j = 0; j < jobs.size(); ++j) {
      const auto& [g, options] = jobs[j];
      const std::string value = lines_text(answers[j].result);
      const std::string where = "costs " + kind + ", check [" + options + "] mincost of " +
                                goal_text(m, m.goals[g]) + ": " + value;
      ++figures.checks;
      const bool zones = options == std::string("zones");
      const int ref = reference[zones][g];
      if (ref >= 0 && (value == "undefined") != (ref == 0))
        found.push_back(where + ", the plain check: " + (ref ? "true" : "false"));
      if (costs != Costs::per_firing || value == "undefined") continue;
      int want = 0;
      const Grid grid(m, exact ? 1 : 2, zones ? Rule::zones : Rule::classes);
      char* end = nullptr;
      const long got = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0') {
        found.push_back(where + ": not a reached count of firings");
      } else if (grid.reaches(m.goals[g], &want) == 1 && (got > want || (exact && got != want))) {
        found.push_back(where + ", the grid's fewest firings: " + std::to_string(want));
      }
      if (zones || *end != '\0') continue;
      const Goal& goal = m.goals[g];
      const std::string left = goal.until ? "E " + formula_text(m, goal.left) + " U " : "EF ";
      for (const char* op : {"<=", "<"})
        limits += "check " + left + "(" + formula_text(m, goal.right) + " and cost " +
                  op + " " + value + ")\n";
      limited.push_back(g);
    }
    if (limited.empty()) continue;
    const agreement::Run lr =
        agreement::run_tivak(dir, "limit" + std::to_string(file++), declarations(m, costs) + limits);
    ++figures.runs;
    std::vector<Answer> la;
    if (lr.status != 0 || !lr.err.empty() || !agreement::split_answers(lr.out, la, why) ||
        la.size() != 2 * limited.size()) {
      found.push_back("cost limits: exit status " + std::to_string(lr.status) + "\n" + lr.err +
                      lr.out);
      continue;
    }
    for (size_t k = 0; k < limited.size(); ++k) {
      figures.checks += 2;
      const std::string at = lines_text(la[2 * k].result), below = lines_text(la[2 * k + 1].result);
      if (at != "true" || below != "false")
        found.push_back("costs one per firing, " + goal_text(m, m.goals[limited[k]]) +
                        ": cost <= least " + at + ", cost < least " + below);
    }
  }

  // A zone's simulate reads a date as the fired transition's clock, not as
  // the delay since the previous firing: the schedules of the zone answers
  // fire under the class rule (which allows every run the zone rule
  // allows), their firings without dates under the zone rule.
  unsigned runs = 0, replayed = 0;
  for (const auto& [key, set] : traces) {
    const std::string model = agreement::rewrite(text, key.first);
    for (const std::string& f : agreement::replay_traces(dir, model, set, file, runs, replayed))
      found.push_back(f);
    if (!key.second) continue;
    std::set<std::string> undated;
    for (const std::string& t : set) {
      std::string firings;
      for (const std::string& name : agreement::trace_names(t)) firings += (firings.empty() ? "" : ", ") + name;
      undated.insert(firings);
    }
    for (const std::string& f :
         agreement::replay_traces(dir, model, undated, file, runs, replayed, "zones"))
      found.push_back(f);
  }
  figures.runs += runs;
  return found;
}

class RandomGuided : public testing::TestWithParam<unsigned> {};

TEST_P(RandomGuided, GuidedChecksAnswerAsThePlainOnes) {
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const Model m = random_model(GetParam());
  std::string goals;
  for (const Goal& g : m.goals) goals += "check " + goal_text(m, g) + "\n";
  const std::vector<std::string> found = disagreements(m, dir);
  ++figures.models;
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "seed " << GetParam() << ", model:\n"
                             << declarations(m) << goals << all;
  if (found.empty() || !std::getenv("GUIDED_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

// GUIDED_SEEDS=first:count, else a few fixed seeds.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomGuided,
                         testing::ValuesIn(campaign_seeds("GUIDED_SEEDS", 6)));

// The figures of the seeds run, once they have all run.
class Report : public testing::Environment {
 public:
  void TearDown() override {
    if (figures.models == 0) return;
    std::cout << "guided: " << figures.models << " models, " << figures.checks << " checks, "
              << figures.oracle << " against the grid, " << figures.runs << " runs ("
              << figures.stopped << " of polyhedral states stopped)\n";
  }
};
const testing::Environment* const report = testing::AddGlobalTestEnvironment(new Report);

}  // namespace
