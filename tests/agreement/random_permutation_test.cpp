// Transition order: the order in which a model's transitions are written,
// and their names, must change no verdict and no value. Each random model
// is checked as written and in three variants whose transition lines are
// shuffled and whose transitions are renamed (the names shuffled too, so
// that their alphabetical order moves); every check runs under every
// representation of its family, every convergence method that applies and
// both exploration orders, and each answer of a variant must be the
// answer of the written model under the same options: the same lines, or
// for a parameter constraint the same set of valuations. A check refused
// with an error must be refused alike (the message read with the written
// names); the traces each variant prints must fire in simulate jobs on
// that variant.
//
// The families, each asked on the models of its kind (small random models
// over one to three small variables and maybe a two-cell array, with
// guards, actions, and priorities and allow conditions now and then):
// - on timed models: reach (EF, AG, E U), live (AF, EG, A U, leads-to),
//   windows (time windows on EF, AG, E U, AF and EG), bounded (step
//   limits on every form) and optim (minc, maxc, minv and maxv with when
//   and while parts), one check of each per model;
// - costs: mincost, cost limits and value queries under them, on models
//   with transition costs and a cost rate;
// - games: reachability games (control) with uncontrollable transitions;
// - priced: the same with costs (priced games);
// - parametric: reachability and liveness over one or two timing
//   parameters, answered as constraints;
// - stopwatch: reachability, liveness and value queries on models with
//   speeds;
// - retime: retime and simulate jobs of random firing sequences (the
//   schedule and its claimed cost; the state reached, its cost, and the
//   transitions enabled and firable there, as sets).
//
// A run that does not end within PERMUTATION_LIMIT seconds (by default 10
// on timed models and retime jobs, 3 elsewhere) is cut there: the check it
// was on runs again alone, and the checks after it in another run; in the
// other variants a check the written model gave no answer to runs alone
// within half the limit. A check one variant answers and another does not
// is a failure when the answering run took less than half the limit (the
// order decided whether the search ends), else it is counted as slow. A
// check that no variant answers is counted, not failed: the order plays no
// part there (see may_not_end). Models with speeds are explored
// breadth-first whatever the order asked for, so they run under the
// default order only; games explore depth-first and store their states by
// equality or inclusion whatever else is asked, so they run under the
// default options and "passed=eq" only.
//
// The suite runs one seed of each kind. PERMUTATION_SEEDS=first:count runs
// a campaign (outside ctest), PERMUTATION_KINDS=timed,costs,... limits it
// to some kinds (timed, costs, games, priced, parametric, stopwatch,
// retime); each test prints a line "permutation <kind> seed <s>: <runs>
// runs" followed by "<family> <checks>/<failures>/<slow>/<unanswered>" for
// each family it asked, for the campaign's figures. With PERMUTATION_KEEP
// the files of a failing seed stay in the temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agreement/representations.hpp"
#include "agreement/runner.hpp"
#include "campaign_seeds.hpp"

namespace {

using agreement::Answer;
using agreement::Representation;
using agreement::Rewrite;
using tivak::testing_support::campaign_seeds;

// The kinds of models, and the families of checks asked on each.
enum class Kind { timed, costs, games, priced, parametric, stopwatch, retime };
const char* const kind_names[] = {"timed",      "costs",     "games", "priced",
                                  "parametric", "stopwatch", "retime"};
constexpr size_t kind_count = sizeof kind_names / sizeof kind_names[0];

enum class Family {
  reach, live, windows, bounded, optim, costs, games, priced, parametric, stopwatch, retime
};
const char* const family_names[] = {"reach", "live",  "windows",    "bounded",
                                    "optim", "costs", "games",      "priced",
                                    "parametric", "stopwatch", "retime"};
constexpr size_t family_count = sizeof family_names / sizeof family_names[0];

// The retime and simulate jobs run with state classes and with zones.
const std::vector<Representation> retime_representations = {
    {"state classes", "", Rewrite::none, false, false},
    {"zones", "zones", Rewrite::none, true, false},
};

const std::vector<Representation>& representations_of(Kind k) {
  using namespace agreement::lists;
  switch (k) {
    case Kind::timed: return timed;
    case Kind::costs: return timed_costs;
    case Kind::games: return timed_games;
    case Kind::priced: return timed_cost_games;
    case Kind::parametric: return parametric;
    case Kind::stopwatch: return stopwatch;
    case Kind::retime: return retime_representations;
  }
  return timed;
}

bool is_game(Kind k) { return k == Kind::games || k == Kind::priced; }

// Searches that may not end, in any order: stopwatch and parametric models
// carry no termination guarantee, the polyhedral cost classes and zones
// carry a cost that grows along every cycle, the games on parametric
// classes and zones are not extrapolated, and priced games may give no
// answer.
bool may_not_end(Kind k) { return k != Kind::timed && k != Kind::retime; }

// --- random models ---------------------------------------------------------------

// A variable or one cell of the array, holding 0 .. size - 1.
struct Var {
  std::string name;
  int size;
  int init;
};

struct Comparison {
  int var;
  const char* op;
  int other;  // a variable, or -1 for the constant
  int value;
};

// var = value, var = (var + value) % size, or var = other % size.
struct Assignment {
  int var;
  int kind;  // 0 constant, 1 add, 2 copy
  int value;
};

struct PTransition {
  std::string interval;  // empty: [0, inf)
  std::vector<Comparison> guard;
  std::vector<Assignment> action;
  std::vector<Comparison> allow;
  int priority = 0;
  std::string speed;  // empty: 1
  int cost = 0;
  bool uncontrollable = false;
};

// A check (or a retime or simulate job) and its family; "@k" stands for
// the name of transition k.
struct Job {
  Family family;
  std::string text;
};

struct PModel {
  Kind kind;
  std::vector<Var> vars;
  bool array = false;  // the last two variables are the cells of "a"
  std::string parameters;  // the "parameters" line, or empty
  std::vector<std::string> parameter_names;
  std::vector<PTransition> transitions;
  std::string cost_rate;  // empty: none
  std::vector<Job> jobs;
  bool acyclic = false;
};

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

const char* const comparisons[] = {"==", "!=", "<", "<=", ">", ">="};

std::string comparison_text(const PModel& m, const Comparison& c) {
  return m.vars[size_t(c.var)].name + " " + c.op + " " +
         (c.other >= 0 ? m.vars[size_t(c.other)].name : std::to_string(c.value));
}

std::string conjunction(const PModel& m, const std::vector<Comparison>& cs) {
  std::string t;
  for (const Comparison& c : cs) t += (t.empty() ? "" : " and ") + comparison_text(m, c);
  return t.empty() ? "true" : t;
}

// Transition k as written under the name `name`.
std::string transition_text(const PModel& m, size_t k, const std::string& name) {
  const PTransition& x = m.transitions[k];
  std::vector<std::string> parts;
  if (x.priority != 0) parts.push_back("priority = " + std::to_string(x.priority));
  if (!x.speed.empty()) parts.push_back("speed = " + x.speed);
  if (x.cost != 0) parts.push_back("cost = " + std::to_string(x.cost));
  if (x.uncontrollable) parts.push_back("control = u");
  if (!x.allow.empty()) parts.push_back("allow = (" + conjunction(m, x.allow) + ")");
  std::string head = "transition ";
  if (!parts.empty()) {
    head += "[";
    for (size_t i = 0; i < parts.size(); ++i) head += (i ? ", " : "") + parts[i];
    head += "] ";
  }
  std::string action;
  for (const Assignment& a : x.action) {
    const Var& v = m.vars[size_t(a.var)];
    const std::string size = std::to_string(v.size);
    if (a.kind == 0) action += v.name + " = " + std::to_string(a.value) + "; ";
    if (a.kind == 1)
      action += v.name + " = (" + v.name + " + " + std::to_string(a.value) + ") % " + size + "; ";
    if (a.kind == 2) action += v.name + " = " + m.vars[size_t(a.value)].name + " % " + size + "; ";
  }
  return head + name + (x.interval.empty() ? "" : " " + x.interval) + " when (" +
         conjunction(m, x.guard) + ") { " + action + "}\n";
}

// How a variant writes the model: the transitions in `order`, transition
// k under the name names[k].
struct Variant {
  std::vector<size_t> order;
  std::vector<std::string> names;
};

std::string declarations(const PModel& m, const Variant& v) {
  std::string t = m.parameters.empty() ? "" : m.parameters + "\n";
  t += "initially { ";
  const size_t scalars = m.vars.size() - (m.array ? 2 : 0);
  for (size_t i = 0; i < scalars; ++i)
    t += "int " + m.vars[i].name + " = " + std::to_string(m.vars[i].init) + "; ";
  if (m.array)
    t += "int[2] a = { " + std::to_string(m.vars[scalars].init) + ", " +
         std::to_string(m.vars[scalars + 1].init) + " }; ";
  t += "}\n";
  for (size_t k : v.order) t += transition_text(m, k, v.names[k]);
  if (!m.cost_rate.empty()) t += "cost_rate " + m.cost_rate + "\n";
  return t;
}

// The text with every "@k" replaced by the variant's name of transition k.
std::string with_names(const std::string& text, const Variant& v) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@' || i + 1 == text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += text[i];
      continue;
    }
    size_t k = 0;
    while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
      k = k * 10 + size_t(text[++i] - '0');
    out += v.names[k];
  }
  return out;
}

// A variant's text read with the written model's names: every word that is
// the variant's name of a transition becomes its written name.
std::string written_names(const std::string& text, const Variant& v, const Variant& written) {
  std::map<std::string, std::string> back;
  for (size_t k = 0; k < v.names.size(); ++k) back[v.names[k]] = written.names[k];
  std::string out, word;
  auto flush = [&] {
    const auto it = back.find(word);
    out += it == back.end() ? word : it->second;
    word.clear();
  };
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else {
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

// The discrete behaviour, timing left out (for "passed=off").
bool holds(const Comparison& c, const std::vector<int>& s) {
  const int l = s[size_t(c.var)], r = c.other >= 0 ? s[size_t(c.other)] : c.value;
  const std::string op = c.op;
  if (op == "==") return l == r;
  if (op == "!=") return l != r;
  if (op == "<") return l < r;
  if (op == "<=") return l <= r;
  if (op == ">") return l > r;
  return l >= r;
}

bool discrete_acyclic(const PModel& m) {
  std::vector<int> init;
  for (const Var& v : m.vars) init.push_back(v.init);
  return agreement::discrete_acyclic(
      init, m.transitions.size(), [&](size_t t, const std::vector<int>& s, std::vector<int>& next) {
        const PTransition& x = m.transitions[t];
        for (const Comparison& c : x.guard)
          if (!holds(c, s)) return false;
        next = s;
        for (const Assignment& a : x.action) {
          const int size = m.vars[size_t(a.var)].size;
          int& cell = next[size_t(a.var)];
          cell = a.kind == 0   ? a.value
                 : a.kind == 1 ? (cell + a.value) % size
                               : next[size_t(a.value)] % size;
        }
        return true;
      });
}

Comparison random_comparison(std::mt19937& rng, const PModel& m) {
  const int v = pick(rng, int(m.vars.size()));
  Comparison c{v, comparisons[pick(rng, 6)], -1, pick(rng, m.vars[size_t(v)].size)};
  if (pick(rng, 5) == 0) {
    c.other = pick(rng, int(m.vars.size()));
    if (c.other == v) c.other = -1;
  }
  return c;
}

std::string random_interval(std::mt19937& rng) {
  switch (pick(rng, 8)) {
    case 0: return "";
    case 1: return "[0, 0]";
    case 2: return std::string(pick(rng, 2) ? "[" : "(") + std::to_string(pick(rng, 4)) + ", inf)";
    default: {
      const int a = pick(rng, 4), b = a + pick(rng, 3);
      if (a == b) return "[" + std::to_string(a) + ", " + std::to_string(a) + "]";
      return std::string(pick(rng, 3) ? "[" : "(") + std::to_string(a) + ", " +
             std::to_string(b) + (pick(rng, 3) ? "]" : ")");
    }
  }
}

// An interval over a parameter, or a plain one.
std::string parametric_interval(std::mt19937& rng, const PModel& m) {
  if (pick(rng, 2) == 0) return random_interval(rng);
  const std::string& p = m.parameter_names[size_t(pick(rng, int(m.parameter_names.size())))];
  switch (pick(rng, 5)) {
    case 0: return "[" + p + ", " + p + "]";
    case 1: return "[" + p + ", " + p + " + " + std::to_string(1 + pick(rng, 2)) + "]";
    case 2: return "[0, " + p + "]";
    case 3: return "(" + p + ", inf)";
    default: return "[1, " + p + " + 2]";
  }
}

// An atom: a comparison, the last fired transition, or deadlock (games
// read comparisons only).
std::string random_atom(std::mt19937& rng, const PModel& m, bool plain) {
  const int k = plain ? 9 : pick(rng, 10);
  if (k == 0) return "deadlock";
  if (k <= 2) return "@" + std::to_string(pick(rng, int(m.transitions.size())));
  const int v = pick(rng, int(m.vars.size()));
  return m.vars[size_t(v)].name + " " + comparisons[pick(rng, 6)] + " " +
         std::to_string(pick(rng, m.vars[size_t(v)].size + 1));
}

std::string random_state(std::mt19937& rng, const PModel& m, bool plain = false) {
  switch (pick(rng, 5)) {
    case 0: return random_atom(rng, m, plain) + " and " + random_atom(rng, m, plain);
    case 1: return random_atom(rng, m, plain) + " or " + random_atom(rng, m, plain);
    case 2: return "not " + random_atom(rng, m, plain);
    default: return random_atom(rng, m, plain);
  }
}

std::string random_limit(std::mt19937& rng) {
  return std::string(pick(rng, 2) ? " #<= " : " #< ") + std::to_string(pick(rng, 5));
}

std::string random_window(std::mt19937& rng) {
  const int a = pick(rng, 4), b = a + pick(rng, 4);
  switch (pick(rng, 3)) {
    case 0: return " [" + std::to_string(a) + ", " + std::to_string(b) + "]";
    case 1: return " @(" + std::to_string(a) + ", " + std::to_string(b + 1) + "]";
    default: return " [" + std::to_string(a) + ", inf)";
  }
}

// A value expression: a variable, or the sum of two.
std::string random_value(std::mt19937& rng, const PModel& m) {
  const std::string& a = m.vars[size_t(pick(rng, int(m.vars.size())))].name;
  if (pick(rng, 3) != 0) return a;
  return a + " + " + m.vars[size_t(pick(rng, int(m.vars.size())))].name;
}

// minc, maxc, minv or maxv, with when and while parts now and then (a
// cost limit in the while part of a value query on a model with costs).
std::string random_query(std::mt19937& rng, const PModel& m, bool costs) {
  auto p = [&] { return "(" + random_state(rng, m) + ")"; };
  const int kind = pick(rng, 4);
  std::string q = kind == 0   ? "minc @"
                  : kind == 1 ? "maxc @"
                  : kind == 2 ? "minv "
                              : "maxv ";
  // The clock of a transition without upper end grows along a cycle with
  // zones, where minc and maxc keep it exact and do not end (a documented
  // limit): only transitions with an upper end are asked about.
  std::vector<int> bounded;
  for (size_t k = 0; k < m.transitions.size(); ++k) {
    const std::string& i = m.transitions[k].interval;
    if (!i.empty() && i.find("inf") == std::string::npos) bounded.push_back(int(k));
  }
  if (kind < 2 && bounded.empty()) return random_query(rng, m, costs);
  q += kind < 2 ? std::to_string(bounded[size_t(pick(rng, int(bounded.size())))])
                : random_value(rng, m);
  if (pick(rng, 2) == 0) q += " when " + p();
  if (costs && kind >= 2 && pick(rng, 2) == 0) {
    q += " while (" + (pick(rng, 2) ? random_state(rng, m) + " and " : std::string()) +
         "cost <= " + std::to_string(pick(rng, 8)) + ")";
  } else if (pick(rng, 3) == 0) {
    q += " while " + p();
  }
  return q;
}

// `count` of the forms, drawn without repetition.
std::vector<std::string> some(std::mt19937& rng, std::vector<std::string> forms, size_t count) {
  std::shuffle(forms.begin(), forms.end(), rng);
  forms.resize(std::min(count, forms.size()));
  return forms;
}

std::vector<Job> random_jobs(std::mt19937& rng, const PModel& m) {
  auto p = [&] { return "(" + random_state(rng, m) + ")"; };
  auto g = [&] { return "(" + random_state(rng, m, true) + ")"; };
  std::vector<Job> jobs;
  auto add = [&](Family f, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) jobs.push_back({f, t});
  };
  switch (m.kind) {
    case Kind::timed:
      add(Family::reach, some(rng, {"EF " + p(), "AG " + p(), "E " + p() + " U " + p()}, 1));
      add(Family::live, some(rng, {"AF " + p(), "EG " + p(), "A " + p() + " U " + p(),
                                   p() + " --> " + p()}, 1));
      add(Family::windows,
          some(rng, {"EF" + random_window(rng) + " " + p(), "AG" + random_window(rng) + " " + p(),
                     "E " + p() + " U" + random_window(rng) + " " + p(),
                     "AF" + random_window(rng) + " " + p(), "EG" + random_window(rng) + " " + p()},
               1));
      add(Family::bounded,
          some(rng, {"EF" + random_limit(rng) + " " + p(), "AG" + random_limit(rng) + " " + p(),
                     "AF" + random_limit(rng) + " " + p(), "EG" + random_limit(rng) + " " + p(),
                     "E " + p() + " U" + random_limit(rng) + " " + p(),
                     "A " + p() + " U" + random_limit(rng) + " " + p(),
                     p() + " -->" + random_limit(rng) + " " + p()},
               1));
      add(Family::optim, {random_query(rng, m, false)});
      break;
    case Kind::costs:
      add(Family::costs,
          some(rng, {"mincost " + p(), "mincost " + p() + " U " + p(),
                     "EF (" + random_state(rng, m) + " and cost <= " +
                         std::to_string(pick(rng, 8)) + ")",
                     random_query(rng, m, true)},
               3));
      break;
    case Kind::games:
      add(Family::games, {"control " + g(), "control " + g() + " U " + g()});
      break;
    case Kind::priced:
      add(Family::priced, {"control " + g(), "control " + g() + " U " + g()});
      break;
    case Kind::parametric:
      add(Family::parametric, some(rng, {"EF " + p(), "AG " + p(), "E " + p() + " U " + p(),
                                         "AF " + p(), p() + " --> " + p()}, 3));
      break;
    case Kind::stopwatch:
      add(Family::stopwatch, some(rng, {"EF " + p(), "AG " + p(), "AF " + p(),
                                        random_query(rng, m, false), random_query(rng, m, false)},
                                  3));
      break;
    case Kind::retime:
      for (int s = 0; s < 3; ++s) {
        std::string seq;
        for (int k = 1 + pick(rng, 6); k > 0; --k)
          seq += (seq.empty() ? "@" : ", @") + std::to_string(pick(rng, int(m.transitions.size())));
        add(Family::retime, {"retime " + seq, "simulate " + seq});
      }
      break;
  }
  return jobs;
}

PModel random_model(Kind kind, unsigned seed) {
  std::mt19937 rng(seed * 131u + unsigned(kind));
  PModel m;
  m.kind = kind;
  const char* const names[] = {"x", "y", "z"};
  for (int i = 0, n = 1 + pick(rng, 3); i < n; ++i) {
    const int size = 2 + pick(rng, 3);
    m.vars.push_back({names[i], size, pick(rng, size)});
  }
  if (pick(rng, 4) == 0) {
    m.array = true;
    m.vars.push_back({"a[0]", 2, pick(rng, 2)});
    m.vars.push_back({"a[1]", 2, pick(rng, 2)});
  }
  if (kind == Kind::parametric) {
    m.parameter_names = {"p"};
    const int lo = pick(rng, 3), hi = lo + pick(rng, 4);
    m.parameters = "parameters p >= " + std::to_string(lo) + " and p <= " + std::to_string(hi);
    if (pick(rng, 3) == 0) {
      m.parameter_names.push_back("q");
      m.parameters += " and q >= 0 and q <= " + std::to_string(1 + pick(rng, 3));
    }
  }
  const int vars = int(m.vars.size());
  const bool priorities = kind != Kind::parametric && pick(rng, 3) == 0;
  const bool costs =
      kind == Kind::costs || kind == Kind::priced || (kind == Kind::retime && pick(rng, 2) == 0);
  const int n = 2 + pick(rng, 4);
  for (int i = 0; i < n; ++i) {
    PTransition t;
    t.interval = kind == Kind::parametric ? parametric_interval(rng, m) : random_interval(rng);
    for (int k = pick(rng, 3); k > 0; --k) t.guard.push_back(random_comparison(rng, m));
    for (int k = pick(rng, 3); k > 0; --k) {
      Assignment a{pick(rng, vars), pick(rng, 3), 0};
      if (a.kind == 2 && vars == 1) a.kind = 0;
      const int size = m.vars[size_t(a.var)].size;
      if (a.kind == 0) a.value = pick(rng, size);
      if (a.kind == 1) a.value = 1 + pick(rng, size - 1);
      if (a.kind == 2) a.value = (a.var + 1 + pick(rng, vars - 1)) % vars;
      t.action.push_back(a);
    }
    if (pick(rng, 16) == 0) t.allow.push_back(random_comparison(rng, m));
    if (priorities && pick(rng, 2) == 0) t.priority = 1 + pick(rng, 2);
    if (kind == Kind::stopwatch && pick(rng, 2) == 0) {
      const std::string& v = m.vars[size_t(pick(rng, vars))].name;
      const int s = pick(rng, 4);
      t.speed = s == 0 ? "2" : s == 1 ? "0" : s == 2 ? v : v + " + 1";
    }
    if (costs && pick(rng, 3) != 0) t.cost = pick(rng, 5);
    if (is_game(kind)) t.uncontrollable = pick(rng, 3) == 0;
    m.transitions.push_back(t);
  }
  // A model whose intervals are all [0, inf) is untimed, where the timed
  // representations do not apply.
  auto trivial = [](const PTransition& t) {
    return t.interval.empty() || t.interval == "[0, inf)";
  };
  while (std::all_of(m.transitions.begin(), m.transitions.end(), trivial))
    m.transitions[0].interval = random_interval(rng);
  if (kind == Kind::parametric) {
    bool reads = false;
    for (const PTransition& t : m.transitions)
      for (const std::string& p : m.parameter_names)
        reads = reads || t.interval.find(p) != std::string::npos;
    if (!reads) {
      const std::string& p = m.parameter_names[0];
      m.transitions[0].interval = "[" + p + ", " + p + " + 1]";
    }
  }
  if (kind == Kind::stopwatch &&
      std::all_of(m.transitions.begin(), m.transitions.end(),
                  [](const PTransition& t) { return t.speed.empty(); }))
    m.transitions[0].speed = "2";
  if (costs) {
    const int base = pick(rng, 3), step = pick(rng, 3);
    m.cost_rate = std::to_string(base) +
                  (step ? " + " + std::to_string(step) + " * " + m.vars[0].name : "");
  }
  m.jobs = random_jobs(rng, m);
  m.acyclic = discrete_acyclic(m);
  return m;
}

// The written model and three variants: the transitions shuffled (into
// another order than the written one where there is one) and named r0,
// r1, ... in a shuffled correspondence, so that their alphabetical order
// moves too.
std::vector<Variant> variants(const PModel& m, unsigned seed) {
  std::mt19937 rng(seed * 7919u + 17u);
  const size_t n = m.transitions.size();
  std::vector<Variant> v(4);
  v[0].order.resize(n);
  std::iota(v[0].order.begin(), v[0].order.end(), size_t(0));
  for (size_t k = 0; k < n; ++k) v[0].names.push_back("t" + std::to_string(k));
  for (size_t i = 1; i < v.size(); ++i) {
    v[i].order = v[0].order;
    for (int tries = 0; tries < 8 && v[i].order == v[0].order; ++tries)
      std::shuffle(v[i].order.begin(), v[i].order.end(), rng);
    std::vector<size_t> label = v[0].order;
    std::shuffle(label.begin(), label.end(), rng);
    for (size_t k = 0; k < n; ++k) v[i].names.push_back("r" + std::to_string(label[k]));
  }
  return v;
}

// --- running ----------------------------------------------------------------------

// Seconds a run may take: PERMUTATION_LIMIT, else 10, and 3 where searches
// may not end (they are common there, and each costs the limit in every
// variant).
unsigned limit_seconds = 10;

unsigned time_limit() { return limit_seconds; }

void set_time_limit(Kind k) {
  const char* s = std::getenv("PERMUTATION_LIMIT");
  const unsigned v = s ? unsigned(std::strtoul(s, nullptr, 10)) : 0;
  limit_seconds = v != 0 ? v : may_not_end(k) ? 3 : 10;
}

// What became of one job in one variant, read with the written names.
struct Outcome {
  enum Kind { answered, refused, cut } kind = cut;
  std::vector<std::string> lines;  // the answer, or the error's lines
  std::string trace;               // as the variant printed it
  double run_seconds = 0;          // of the run that answered it
};

using agreement::lines_of;
using agreement::starts_with;

using Rename = std::function<std::string(const std::string&)>;

// The blocks of the retime and simulate jobs of a run, one per "[info]
// Retiming" or "[info] Firing" header: a retime job's schedule and
// warnings; a simulate job's discrete state, its cost line, and the
// enabled and firable transitions as sorted lists (the class or zone
// printed between lists the transitions in their order). Read with the
// written names.
std::vector<std::vector<std::string>> job_blocks(const std::string& out, const Rename& rename) {
  std::vector<std::vector<std::string>> blocks;
  bool simulate = false, first = false;
  for (const std::string& l : lines_of(rename(out))) {
    if (starts_with(l, "[info] Retiming ") || starts_with(l, "[info] Firing ")) {
      blocks.emplace_back();
      simulate = starts_with(l, "[info] Firing ");
      first = true;
      continue;
    }
    if (blocks.empty() || l.empty()) continue;
    if (!simulate) {
      blocks.back().push_back(l);
    } else if (starts_with(l, "[info] Enabled: ") || starts_with(l, "[info] Firable: ")) {
      const size_t colon = l.find(": ");
      std::vector<std::string> names;
      std::istringstream in(l.substr(colon + 2));
      std::string name;
      while (std::getline(in, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      std::string sorted = l.substr(0, colon + 2);
      for (size_t i = 0; i < names.size(); ++i) sorted += (i ? ", " : "") + names[i];
      blocks.back().push_back(sorted);
    } else if (first || starts_with(l, "cost: ")) {
      blocks.back().push_back(l);
    }
    first = false;
  }
  return blocks;
}

// The line that "Line N" in an error names, or -1.
int error_line(const std::string& err) {
  const size_t at = err.find("Line ");
  return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 5);
}

// An error that names a line after the declarations names a check's, whose
// number depends on which jobs shared the run's file: it reads "Line of
// the check" so that runs of the same check compare.
std::string job_relative(const std::string& err, int decl_lines) {
  const size_t at = err.find("Line ");
  if (at == std::string::npos || error_line(err) <= decl_lines) return err;
  const size_t end = err.find_first_not_of("0123456789", at + 5);
  return err.substr(0, at) + "Line of the check" +
         (end == std::string::npos ? "" : err.substr(end));
}

struct Counts {
  unsigned checks = 0, failures = 0, slow = 0, unanswered = 0;
};

struct Findings {
  std::vector<std::string> failures;
  unsigned runs = 0;
  std::map<Family, Counts> counts;
};

// Runs the jobs after the declarations in as few runs as errors and the
// time limit allow: a run that ends on an error or is cut has its answers
// up to the job it ended in kept, a job cut while others took the time
// runs again alone, and the jobs after it run in a run of their own.
// Errors of jobs that go on (retime, simulate) are gathered in
// `stderr_text`.
std::vector<Outcome> run_jobs(const std::string& dir, const std::string& decls,
                              const std::vector<std::string>& jobs, bool retime,
                              const Rename& rename, unsigned limit, unsigned& file,
                              unsigned& runs, std::string& stderr_text) {
  std::vector<Outcome> outcomes(jobs.size());
  const int decl_lines = int(lines_of(decls).size());
  size_t from = 0;
  while (from < jobs.size()) {
    std::string model = decls;
    for (size_t k = from; k < jobs.size(); ++k) model += jobs[k] + "\n";
    const agreement::Run run =
        agreement::run_tivak(dir, "run" + std::to_string(file++), model, limit);
    ++runs;
    const size_t left = jobs.size() - from;
    if (std::getenv("PERMUTATION_VERBOSE"))
      std::cout << "  run" << file - 1 << ": " << left << " jobs, status " << run.status << ", "
                << run.seconds << " s" << (run.err.empty() ? "" : ", " + lines_of(run.err)[0])
                << "\n";
    size_t done = 0;
    if (retime) {
      const auto blocks = job_blocks(run.out, rename);
      done = std::min(blocks.size(), left);
      for (size_t k = 0; k < done; ++k) {
        outcomes[from + k].kind = Outcome::answered;
        outcomes[from + k].lines = blocks[k];
        outcomes[from + k].run_seconds = run.seconds;
      }
      if (run.status == 0 && done == left) {
        stderr_text += rename(run.err);
        break;
      }
      // The job after the last header is the one the run stopped in.
      if (done > 0 && run.status != 0) --done;
    } else {
      // A run that failed or was cut stops inside its last check.
      std::string out = run.out;
      if (run.status != 0) {
        const size_t last = out.rfind("[info] Checking ");
        out = last == std::string::npos ? "" : out.substr(0, last);
      }
      std::vector<Answer> answers;
      std::string why;
      if (!agreement::split_answers(out, answers, why)) answers.clear();
      done = std::min(answers.size(), left);
      for (size_t k = 0; k < done; ++k) {
        Outcome& o = outcomes[from + k];
        o.kind = Outcome::answered;
        o.lines.clear();
        for (const std::string& l : answers[k].result) o.lines.push_back(rename(l));
        o.trace = answers[k].trace;
        o.run_seconds = run.seconds;
      }
      if (run.status == 0 && done == left) {
        stderr_text += rename(run.err);
        break;
      }
    }
    // The job the run ended in: the one an error names by its line (a
    // refusal while the file is read), else the first not answered.
    size_t at = from + done;
    if (run.status != 124) {
      const int job = error_line(run.err) - decl_lines - 1;
      if (job >= 0 && size_t(job) >= done && size_t(job) < left) at = from + size_t(job);
    }
    if (at >= jobs.size()) at = jobs.size() - 1;
    std::string more;
    if (run.status == 124 && at > from) {
      // Cut while other jobs took the time: the job runs again alone.
      outcomes[at] = run_jobs(dir, decls, {jobs[at]}, retime, rename, limit, file, runs, more)[0];
    } else if (run.status == 124) {
      outcomes[at].kind = Outcome::cut;
    } else {
      outcomes[at].kind = Outcome::refused;
      outcomes[at].lines.clear();
      for (const std::string& l : lines_of(rename(run.err)))
        outcomes[at].lines.push_back(job_relative(l, decl_lines));
      if (outcomes[at].lines.empty())
        outcomes[at].lines = {"exit status " + std::to_string(run.status)};
    }
    // Jobs before it that the run did not reach (an error named a later
    // line) run again.
    if (at > from + done) {
      const std::vector<std::string> again(jobs.begin() + long(from + done),
                                           jobs.begin() + long(at));
      const std::vector<Outcome> before =
          run_jobs(dir, decls, again, retime, rename, limit, file, runs, more);
      std::copy(before.begin(), before.end(), outcomes.begin() + long(from + done));
    }
    stderr_text += more;
    from = at + 1;
  }
  return outcomes;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " / ") + l;
  return s.empty() ? "(nothing)" : s;
}

// Two answers agree: the same lines, or the same set of parameter
// valuations.
bool same_answer(const std::vector<std::string>& a, const std::vector<std::string>& b,
                 const std::vector<std::string>& parameters) {
  if (a == b) return true;
  if (parameters.empty()) return false;
  tivak::Polyhedron pa(0, true), pb(0, true);
  std::string why;
  return agreement::read_constraint(a, parameters, pa, why) &&
         agreement::read_constraint(b, parameters, pb, why) && agreement::same_set(pa, pb);
}

Findings check_model(const PModel& m, unsigned seed, const std::string& dir) {
  Findings found;
  const std::vector<Variant> vs = variants(m, seed);
  const bool retime = m.kind == Kind::retime;
  const double limit = time_limit();
  unsigned file = 0;
  bool unbounded = false;
  for (const PTransition& t : m.transitions)
    unbounded = unbounded || t.interval.empty() || t.interval.find("inf") != std::string::npos;
  for (const Representation& rep : representations_of(m.kind)) {
    // The jobs of this representation, "@k" left in; their families and
    // what a message calls them.
    std::vector<std::string> jobs, where;
    std::vector<Family> families;
    const std::string rewritten = agreement::rewrite(declarations(m, vs[0]), rep.rewrite);
    for (const Job& job : m.jobs) {
      if (retime) {
        const size_t space = job.text.find(' ');
        jobs.push_back(job.text.substr(0, space) +
                       (*rep.options ? std::string(" [") + rep.options + "]" : "") +
                       job.text.substr(space));
        where.push_back(std::string(rep.name) + ": " + with_names(job.text, vs[0]));
        families.push_back(job.family);
        continue;
      }
      // A check the representation refuses is left out (the agreement
      // suite checks the refusal).
      if (agreement::refuses_held_at_instant(rewritten, rep, with_names(job.text, vs[0]))) continue;
      // Zones held as polyhedra are not extrapolated for minc and maxc: a
      // clock without upper end grows along any cycle, and the search
      // does not end in any order.
      if (rep.polyhedral && std::string(rep.options).find("zones") != std::string::npos &&
          unbounded &&
          (starts_with(job.text, "minc ") || starts_with(job.text, "maxc ")))
        continue;
      for (const char* c : agreement::convergences) {
        if (!agreement::runs_under(rep, c, m.acyclic, is_game(m.kind))) continue;
        for (const char* o : agreement::orders) {
          // A model with speeds is explored breadth-first whatever the
          // order asked for: the run would repeat the default's.
          if (*o != '\0' && (m.kind == Kind::stopwatch || rep.rewrite == Rewrite::speed_one))
            continue;
          // Games explore depth-first and store their states by equality
          // or by inclusion, whatever else is asked.
          if (is_game(m.kind) && (*o != '\0' || (*c != '\0' && std::string(c) != "passed=eq")))
            continue;
          const bool schedule = *c == '\0' && *o == '\0' && !is_game(m.kind);
          const std::string options =
              agreement::join_options({rep.options, c, o, schedule ? "timed_trace" : ""});
          jobs.push_back("check " + (options.empty() ? "" : "[" + options + "] ") + job.text);
          where.push_back(std::string(rep.name) + ", check [" + options + "] " +
                          with_names(job.text, vs[0]));
          families.push_back(job.family);
        }
      }
    }
    if (jobs.empty()) continue;
    std::vector<std::string> parameters = m.parameter_names;
    if (rep.rewrite == Rewrite::free_parameter) parameters.push_back(agreement::unused_parameter);
    std::vector<std::vector<Outcome>> outcomes;
    std::vector<std::string> stderr_texts;
    for (size_t v = 0; v < vs.size(); ++v) {
      const std::string decls = agreement::rewrite(declarations(m, vs[v]), rep.rewrite);
      std::vector<std::string> named;
      for (const std::string& j : jobs) named.push_back(with_names(j, vs[v]));
      const Rename rename = [&vs, v](const std::string& t) {
        return written_names(t, vs[v], vs[0]);
      };
      std::string err;
      if (v == 0) {
        outcomes.push_back(
            run_jobs(dir, decls, named, retime, rename, time_limit(), file, found.runs, err));
      } else {
        // A check the written model gave no answer to runs alone, within
        // half the limit: an answer there is a failure, none is no news.
        std::vector<std::string> batch;
        std::vector<size_t> batched;
        outcomes.emplace_back(jobs.size());
        for (size_t k = 0; k < jobs.size(); ++k) {
          if (outcomes[0][k].kind == Outcome::cut) {
            outcomes[v][k] = run_jobs(dir, decls, {named[k]}, retime, rename,
                                      std::max(1u, time_limit() / 2), file, found.runs, err)[0];
          } else {
            batch.push_back(named[k]);
            batched.push_back(k);
          }
        }
        const std::vector<Outcome> got =
            run_jobs(dir, decls, batch, retime, rename, time_limit(), file, found.runs, err);
        for (size_t i = 0; i < got.size(); ++i) outcomes[v][batched[i]] = got[i];
      }
      stderr_texts.push_back(err);
      // A representation not built yet answers nothing.
      if (v == 0 && !outcomes[0].empty() && outcomes[0][0].kind == Outcome::refused &&
          joined(outcomes[0][0].lines).find("not available yet") != std::string::npos)
        break;
      // Every printed trace fires on its variant.
      std::set<std::string> traces;
      for (const Outcome& o : outcomes.back())
        if (!o.trace.empty()) traces.insert(o.trace);
      unsigned replayed = 0;
      for (const std::string& f :
           agreement::replay_traces(dir, decls, traces, file, found.runs, replayed))
        found.failures.push_back(std::string(rep.name) + ", variant " + std::to_string(v) +
                                 ": " + f);
    }
    if (outcomes.size() < vs.size()) continue;
    for (size_t v = 1; v < vs.size(); ++v) {
      if (stderr_texts[v] != stderr_texts[0])
        found.failures.push_back(std::string(rep.name) + ", variant " + std::to_string(v) +
                                 ": error output\n" + stderr_texts[v] + "as written:\n" +
                                 stderr_texts[0]);
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
      Counts& counts = found.counts[families[k]];
      counts.checks += unsigned(vs.size());
      const size_t failures_before = found.failures.size();
      bool any_answer = false;
      for (size_t v = 0; v < vs.size(); ++v)
        any_answer = any_answer || outcomes[v][k].kind != Outcome::cut;
      // No answer in any order is no order dependence: counted (and
      // listed with the campaign's figures), not failed.
      if (!any_answer) {
        ++counts.unanswered;
        if (std::getenv("PERMUTATION_VERBOSE"))
          std::cout << "  unanswered: " << where[k] << "\n";
      }
      for (size_t v = 1; v < vs.size() && any_answer; ++v) {
        const Outcome& a = outcomes[0][k];
        const Outcome& b = outcomes[v][k];
        const std::string what = where[k] + ", variant " + std::to_string(v);
        if (a.kind == Outcome::cut || b.kind == Outcome::cut) {
          const Outcome& ended = a.kind == Outcome::cut ? b : a;
          if (ended.kind == Outcome::cut) continue;
          if (ended.run_seconds < limit / 2) {
            found.failures.push_back(what + ": " +
                                     (a.kind == Outcome::cut ? "as written" : "the variant") +
                                     " no answer within " + std::to_string(time_limit()) +
                                     " s, the other answers " + joined(ended.lines));
          } else {
            ++counts.slow;
          }
          continue;
        }
        if (a.kind != b.kind || !same_answer(a.lines, b.lines, parameters))
          found.failures.push_back(what + ": " + joined(b.lines) + "; as written: " +
                                   joined(a.lines));
      }
      counts.failures += unsigned(found.failures.size() - failures_before);
    }
  }
  return found;
}

std::string variant_texts(const PModel& m, unsigned seed) {
  std::string t;
  const std::vector<Variant> vs = variants(m, seed);
  for (size_t v = 0; v < vs.size(); ++v) {
    t += "-- variant " + std::to_string(v) + ":\n" + declarations(m, vs[v]);
    for (const Job& j : m.jobs) t += with_names(j.text, vs[v]) + "\n";
  }
  return t;
}

// The kinds of a campaign (PERMUTATION_KINDS), else all.
bool kind_wanted(Kind k) {
  const char* s = std::getenv("PERMUTATION_KINDS");
  if (s == nullptr || *s == '\0') return true;
  std::istringstream in(s);
  std::string name;
  while (std::getline(in, name, ','))
    if (name == kind_names[size_t(k)]) return true;
  return false;
}

struct Param {
  Kind kind;
  unsigned seed;
};

// The suite's seeds: one model of each kind that runs in a few seconds
// under the sanitizers.
const unsigned suite_seeds[kind_count] = {1, 1, 1, 1, 1, 1, 1};

std::vector<Param> params() {
  std::vector<Param> v;
  const bool campaign = std::getenv("PERMUTATION_SEEDS") != nullptr;
  for (size_t k = 0; k < kind_count; ++k) {
    if (!kind_wanted(Kind(k))) continue;
    if (!campaign) {
      v.push_back({Kind(k), suite_seeds[k]});
      continue;
    }
    for (unsigned s : campaign_seeds("PERMUTATION_SEEDS", 1)) v.push_back({Kind(k), s});
  }
  return v;
}

class RandomPermutation : public testing::TestWithParam<Param> {};

TEST_P(RandomPermutation, OrderAndNamesChangeNoAnswer) {
  const Param p = GetParam();
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const PModel m = random_model(p.kind, p.seed);
  set_time_limit(p.kind);
  const Findings found = check_model(m, p.seed, dir);
  std::cout << "permutation " << kind_names[size_t(p.kind)] << " seed " << p.seed << ": "
            << found.runs << " runs";
  for (const auto& [family, c] : found.counts)
    std::cout << "; " << family_names[size_t(family)] << " " << c.checks << "/" << c.failures << "/"
              << c.slow << "/" << c.unanswered;
  std::cout << "\n";
  std::string all;
  for (const std::string& f : found.failures) all += f + "\n";
  EXPECT_TRUE(found.failures.empty()) << kind_names[size_t(p.kind)] << " seed " << p.seed << ":\n"
                                      << variant_texts(m, p.seed) << all;
  if (found.failures.empty() || !std::getenv("PERMUTATION_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPermutation, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param>& info) {
                           return std::string(kind_names[size_t(info.param.kind)]) + "_" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
