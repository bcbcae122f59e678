// Random agreement: small random timed models (2 to 6 transitions with
// integer intervals, open, closed or unbounded, over one to three small
// variables and maybe a two-cell array) are checked under every timed
// representation of the agreement table, every convergence method that
// applies and both exploration orders; every answer must be the one of
// state classes with the default method and order, and every printed trace
// must fire in a simulate job. No priorities and no costs, so every
// representation reads the model alike; some interval is not [0, inf), so
// the model is timed.
//
// Every value a model stores is reduced modulo its variable's size, so the
// discrete states are few; "passed=off" runs only where the graph of the
// discrete states (timing left out) has no cycle.
//
// The suite runs a few fixed seeds. AGREEMENT_SEEDS=first:count runs the
// seeds first, first + 1, ... instead (a campaign, outside ctest); with
// AGREEMENT_KEEP the files of a failing seed stay in the temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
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

// A variable or one cell of the array, holding 0 .. size - 1.
struct Var {
  std::string name;
  int size;
  int init;
};

// A variable (var >= 0) or a constant.
struct Operand {
  int var = -1;
  int value = 0;
};

struct Comparison {
  int var;
  const char* op;
  Operand rhs;
};

// var = value, var = (var + value) % size, or var = other % size.
enum class Assign { constant, add, copy };
struct Assignment {
  int var;
  Assign kind;
  Operand operand;
};

struct RTransition {
  std::string name, interval;
  std::vector<Comparison> guard;
  std::vector<Assignment> action;
};

struct RandomModel {
  std::vector<Var> vars;
  bool array = false;  // the last two variables are the cells of "a"
  std::vector<RTransition> transitions;
  std::vector<std::string> formulas;
  bool acyclic = false;
};

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

std::string operand_text(const RandomModel& m, const Operand& o) {
  return o.var >= 0 ? m.vars[o.var].name : std::to_string(o.value);
}

std::string model_text(const RandomModel& m) {
  std::string t = "initially { ";
  const size_t scalars = m.vars.size() - (m.array ? 2 : 0);
  for (size_t i = 0; i < scalars; ++i)
    t += "int " + m.vars[i].name + " = " + std::to_string(m.vars[i].init) + "; ";
  if (m.array)
    t += "int[2] a = { " + std::to_string(m.vars[scalars].init) + ", " +
         std::to_string(m.vars[scalars + 1].init) + " }; ";
  t += "}\n";
  for (const RTransition& x : m.transitions) {
    std::string guard;
    for (const Comparison& c : x.guard)
      guard += (guard.empty() ? "" : " and ") + m.vars[c.var].name + " " + c.op + " " +
               operand_text(m, c.rhs);
    std::string action;
    for (const Assignment& a : x.action) {
      const Var& v = m.vars[a.var];
      const std::string size = std::to_string(v.size);
      if (a.kind == Assign::constant) action += v.name + " = " + operand_text(m, a.operand) + "; ";
      if (a.kind == Assign::add)
        action +=
            v.name + " = (" + v.name + " + " + operand_text(m, a.operand) + ") % " + size + "; ";
      if (a.kind == Assign::copy)
        action += v.name + " = " + operand_text(m, a.operand) + " % " + size + "; ";
    }
    t += "transition " + x.name + (x.interval.empty() ? "" : " " + x.interval) + " when (" +
         (guard.empty() ? "true" : guard) + ") { " + action + "}\n";
  }
  return t;
}

// The discrete behaviour, timing left out.
bool holds(const Comparison& c, const std::vector<int>& s) {
  const int l = s[c.var], r = c.rhs.var >= 0 ? s[c.rhs.var] : c.rhs.value;
  const std::string op = c.op;
  if (op == "==") return l == r;
  if (op == "!=") return l != r;
  if (op == "<") return l < r;
  if (op == "<=") return l <= r;
  if (op == ">") return l > r;
  return l >= r;
}

bool enabled(const RTransition& t, const std::vector<int>& s) {
  for (const Comparison& c : t.guard)
    if (!holds(c, s)) return false;
  return true;
}

std::vector<int> fire(const RandomModel& m, const RTransition& t, std::vector<int> s) {
  for (const Assignment& a : t.action) {
    const int o = a.operand.var >= 0 ? s[a.operand.var] : a.operand.value;
    const int size = m.vars[a.var].size;
    s[a.var] = a.kind == Assign::constant ? o : a.kind == Assign::add ? (s[a.var] + o) % size
                                                                      : o % size;
  }
  return s;
}

bool discrete_acyclic(const RandomModel& m) {
  std::vector<int> init;
  for (const Var& v : m.vars) init.push_back(v.init);
  return agreement::discrete_acyclic(
      init, m.transitions.size(), [&](size_t t, const std::vector<int>& s, std::vector<int>& next) {
        if (!enabled(m.transitions[t], s)) return false;
        next = fire(m, m.transitions[t], s);
        return true;
      });
}

std::string random_interval(std::mt19937& rng) {
  switch (pick(rng, 8)) {
    case 0: return "";
    case 1: return "[0, 0]";
    case 2: {
      const int a = pick(rng, 4);
      return (pick(rng, 2) != 0 ? "[" : "(") + std::to_string(a) + ", inf)";
    }
    default: {
      const int a = pick(rng, 4), b = a + pick(rng, 3);
      if (a == b) return "[" + std::to_string(a) + ", " + std::to_string(a) + "]";
      return std::string(pick(rng, 3) != 0 ? "[" : "(") + std::to_string(a) + ", " +
             std::to_string(b) + (pick(rng, 3) != 0 ? "]" : ")");
    }
  }
}

const char* const comparisons[] = {"==", "!=", "<", "<=", ">", ">="};

// Another variable now and then, else a constant the variable may hold.
Operand random_operand(std::mt19937& rng, const RandomModel& m, int var) {
  Operand o;
  if (pick(rng, 4) == 0) {
    o.var = pick(rng, static_cast<int>(m.vars.size()));
    if (o.var == var) o.var = -1;
  }
  o.value = pick(rng, m.vars[var].size);
  return o;
}

// An atom: a comparison, the last fired transition, or deadlock.
std::string random_atom(std::mt19937& rng, const RandomModel& m) {
  const int k = pick(rng, 10);
  if (k == 0) return "deadlock";
  if (k <= 2) return m.transitions[pick(rng, static_cast<int>(m.transitions.size()))].name;
  const int v = pick(rng, static_cast<int>(m.vars.size()));
  return m.vars[v].name + " " + comparisons[pick(rng, 6)] + " " +
         std::to_string(pick(rng, m.vars[v].size + 1));
}

std::string random_state(std::mt19937& rng, const RandomModel& m) {
  switch (pick(rng, 5)) {
    case 0: return random_atom(rng, m) + " and " + random_atom(rng, m);
    case 1: return random_atom(rng, m) + " or " + random_atom(rng, m);
    case 2: return "not " + random_atom(rng, m);
    default: return random_atom(rng, m);
  }
}

// " #<= k" or " #< k" now and then.
std::string random_limit(std::mt19937& rng) {
  if (pick(rng, 4) != 0) return "";
  return std::string(pick(rng, 2) != 0 ? " #<= " : " #< ") + std::to_string(pick(rng, 4));
}

// " [a, b]", " @(a, b]" or " [a, inf)" now and then.
std::string random_window(std::mt19937& rng) {
  if (pick(rng, 5) != 0) return "";
  const int a = pick(rng, 4), b = a + pick(rng, 4);
  switch (pick(rng, 3)) {
    case 0: return " [" + std::to_string(a) + ", " + std::to_string(b) + "]";
    case 1: return " @(" + std::to_string(a) + ", " + std::to_string(b + 1) + "]";
    default: return " [" + std::to_string(a) + ", inf)";
  }
}

// One formula of each form, each with a step limit or a time window now
// and then (the timed forms are those of EF, AG, AF, EG and E U).
std::vector<std::string> random_formulas(std::mt19937& rng, const RandomModel& m) {
  auto p = [&] { return "(" + random_state(rng, m) + ")"; };
  std::vector<std::string> f;
  f.push_back("EF" + random_window(rng) + random_limit(rng) + " " + p());
  f.push_back("AG" + random_window(rng) + random_limit(rng) + " " + p());
  f.push_back("AF" + random_window(rng) + random_limit(rng) + " " + p());
  f.push_back("EG" + random_window(rng) + random_limit(rng) + " " + p());
  f.push_back("E " + p() + " U" + random_window(rng) + random_limit(rng) + " " + p());
  f.push_back("A " + p() + " U" + random_limit(rng) + " " + p());
  f.push_back(p() + " -->" + random_limit(rng) + " " + p());
  return f;
}

RandomModel random_model(unsigned seed) {
  std::mt19937 rng(seed);
  RandomModel m;
  const char* const names[] = {"x", "y", "z"};
  const int scalars = 1 + pick(rng, 3);
  for (int i = 0; i < scalars; ++i) {
    const int size = 2 + pick(rng, 3);
    m.vars.push_back({names[i], size, pick(rng, size)});
  }
  if (pick(rng, 4) == 0) {
    m.array = true;
    m.vars.push_back({"a[0]", 2, pick(rng, 2)});
    m.vars.push_back({"a[1]", 2, pick(rng, 2)});
  }
  const int vars = static_cast<int>(m.vars.size());
  const int n = 2 + pick(rng, 5);
  for (int i = 0; i < n; ++i) {
    RTransition t;
    t.name = "t" + std::to_string(i);
    t.interval = random_interval(rng);
    for (int k = pick(rng, 3); k > 0; --k) {
      const int v = pick(rng, vars);
      t.guard.push_back({v, comparisons[pick(rng, 6)], random_operand(rng, m, v)});
    }
    for (int k = pick(rng, 3); k > 0; --k) {
      const int v = pick(rng, vars);
      Assign kind = static_cast<Assign>(pick(rng, 3));
      if (kind == Assign::copy && vars == 1) kind = Assign::constant;
      Operand o;
      if (kind == Assign::constant) o.value = pick(rng, m.vars[v].size);
      if (kind == Assign::add) o.value = 1 + pick(rng, m.vars[v].size - 1);
      if (kind == Assign::copy) o.var = (v + 1 + pick(rng, vars - 1)) % vars;
      t.action.push_back({v, kind, o});
    }
    m.transitions.push_back(t);
  }
  // A model whose intervals are all [0, inf) is untimed: time divergence
  // plays no part there, and the rewrites would make it timed.
  auto trivial = [](const RTransition& t) {
    return t.interval.empty() || t.interval == "[0, inf)";
  };
  while (std::all_of(m.transitions.begin(), m.transitions.end(), trivial))
    m.transitions[0].interval = random_interval(rng);
  m.formulas = random_formulas(rng, m);
  m.acyclic = discrete_acyclic(m);
  return m;
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " / ") + l;
  return s;
}

// Checks the model under every timed representation; one message per
// disagreement, failed run or trace that does not fire.
std::vector<std::string> disagreements(const RandomModel& m, const std::string& dir) {
  const std::string declarations = model_text(m);
  const std::vector<std::string> names = {agreement::unused_parameter};
  std::vector<std::string> found;
  std::vector<tivak::Polyhedron> reference;
  std::vector<std::string> reference_text;
  std::map<Rewrite, std::set<std::string>> traces;
  unsigned file = 0, runs = 0, replayed = 0;

  for (const Representation& rep : agreement::lists::timed) {
    std::string model = agreement::rewrite(declarations, rep.rewrite);
    struct Job {
      size_t formula;
      std::string options;
    };
    std::vector<Job> jobs;
    for (size_t q = 0; q < m.formulas.size(); ++q) {
      for (const char* c : agreement::convergences) {
        if (!agreement::runs_under(rep, c, m.acyclic, false)) continue;
        for (const char* o : agreement::orders) {
          const bool schedule = *c == '\0' && *o == '\0';
          const std::string options =
              agreement::join_options({rep.options, c, o, schedule ? "timed_trace" : ""});
          model += "check " + (options.empty() ? "" : "[" + options + "] ") + m.formulas[q] + "\n";
          jobs.push_back({q, options});
        }
      }
    }
    const agreement::Run run = agreement::run_tivak(dir, "check" + std::to_string(file++), model);
    ++runs;
    if (agreement::not_available_yet(run)) continue;
    if (run.status != 0 || !run.err.empty()) {
      found.push_back(std::string(rep.name) + ": exit status " + std::to_string(run.status) + "\n" +
                      run.err);
      continue;
    }
    std::vector<Answer> answers;
    std::string why;
    if (!agreement::split_answers(run.out, answers, why) || answers.size() != jobs.size()) {
      found.push_back(std::string(rep.name) + ": unreadable output (" + why + ")\n" + run.out);
      continue;
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
      const Answer& a = answers[k];
      tivak::Polyhedron got(0, true);
      const std::string where = std::string(rep.name) + ", check [" + jobs[k].options + "] " +
                                m.formulas[jobs[k].formula];
      if (!agreement::read_constraint(a.result, names, got, why)) {
        found.push_back(where + ": " + why);
        continue;
      }
      // The first answer of each formula is the reference: state classes,
      // default method and order.
      if (reference.size() == jobs[k].formula) {
        reference.push_back(got);
        reference_text.push_back(lines_text(a.result));
      } else if (!agreement::same_set(reference[jobs[k].formula], got)) {
        found.push_back(where + ": " + lines_text(a.result) + ", state classes: " +
                        reference_text[jobs[k].formula]);
      }
      if (!a.trace.empty()) traces[rep.rewrite].insert(a.trace);
    }
  }
  for (const auto& [how, set] : traces) {
    for (const std::string& failure : agreement::replay_traces(
             dir, agreement::rewrite(declarations, how), set, file, runs, replayed))
      found.push_back(failure);
  }
  return found;
}

class RandomAgreement : public testing::TestWithParam<unsigned> {};

TEST_P(RandomAgreement, EveryRepresentationGivesTheAnswerOfStateClasses) {
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const RandomModel m = random_model(GetParam());
  const std::vector<std::string> found = disagreements(m, dir);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "seed " << GetParam() << ", model:\n" << model_text(m) << all;
  if (found.empty() || !std::getenv("AGREEMENT_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

// AGREEMENT_SEEDS=first:count, else a few fixed seeds.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomAgreement,
                         testing::ValuesIn(campaign_seeds("AGREEMENT_SEEDS", 6)));

}  // namespace
