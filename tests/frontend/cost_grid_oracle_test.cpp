// Least costs and priced games against a brute-force solver on the grid of
// step 1/K: concrete states are the variables and the clock of every enabled
// transition counted in grid steps (a clock without upper bound capped past
// the largest constant), each step of delay costs the local rate, and the
// values come from value iteration over that finite graph. The rules of the
// game are the program's: the controller fires its transitions or lets time
// pass; the environment may fire one of its own first, at the same instant
// too; when only the environment's deadlines hold time, it must move.
//
// - Least costs (every transition the controller's) on random models with
//   open and closed bounds: clock zones (the backward search) and state
//   classes must answer alike, and the grids must bear the answer out. The
//   runs of a grid are runs of the model, so no grid costs less than the
//   least cost, and a finer grid holds every run of a coarser one. A least
//   cost that some run reaches (printed without "+") lies on one of the
//   grids; an infimum ("+") on none of them, the grids approaching it.
// - Cost limits follow from the least cost, under zones as with classes:
//   "cost <= c" holds when the least cost is below c, or equal and reached;
//   "cost < c" when it is below c.
// - Priced games where the controller's moves change nothing (each fires
//   alone, at no cost, back to the same state): the environment alone
//   decides, and the cost the controller can guarantee is that of the
//   dearest run, which a closed model reaches at integer dates (along one
//   firing sequence the dates form a polyhedron with integer vertices), so
//   the integer grid gives it. Every uncontrollable move the environment
//   can make while the controller waits counts: the answer is that value,
//   or above it under "(Possible over-approximation)", never below.

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/console.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "numeric/avalue.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::run_job;

constexpr int64_t lost = INT64_MAX / 4;
constexpr int unbounded = -1;

// The guard var OP value (OP one of ==, !=, >=), or true when var < 0.
struct Guard {
  int var = -1;
  const char* op = "==";
  int value = 0;
};

// Fires within its interval (ub unbounded: no upper bound), costs `cost`,
// and sets var to (var + add) modulo its size (no change when add is 0).
struct Trans {
  int lb;
  bool lb_open;
  int ub;
  bool ub_open;
  int cost;
  bool controllable;
  Guard guard;
  int var, add;
};

// Variables x, y, z of the given sizes; cost rate base + step * rate_var;
// the goal is goal_var == goal_value.
struct Model {
  std::vector<int> sizes, init;
  std::vector<Trans> ts;
  int rate_base = 0, rate_var = 0, rate_step = 0;
  int goal_var = 0, goal_value = 0;
};

const char* const names = "xyz";

std::string text(const Model& m) {
  std::string t = "initially {";
  for (size_t i = 0; i < m.sizes.size(); ++i)
    t += std::string(" int ") + names[i] + " = " + std::to_string(m.init[i]) + ";";
  t += " }\n";
  for (size_t k = 0; k < m.ts.size(); ++k) {
    const Trans& x = m.ts[k];
    std::string parts;
    if (x.cost != 0) parts = "cost = " + std::to_string(x.cost);
    if (!x.controllable) parts += std::string(parts.empty() ? "" : ", ") + "control = u";
    const std::string interval =
        std::string(x.lb_open ? "(" : "[") + std::to_string(x.lb) + ", " +
        (x.ub == unbounded ? std::string("inf)")
                           : std::to_string(x.ub) + (x.ub_open ? ")" : "]"));
    const std::string guard = x.guard.var < 0 ? "true"
                                              : std::string(1, names[x.guard.var]) + " " +
                                                    x.guard.op + " " +
                                                    std::to_string(x.guard.value);
    std::string action;
    if (x.add != 0) {
      const std::string v(1, names[x.var]);
      action = v + " = (" + v + " + " + std::to_string(x.add) + ") % " +
               std::to_string(m.sizes[size_t(x.var)]) + "; ";
    }
    t += "transition " + (parts.empty() ? "" : "[" + parts + "] ") + "t" + std::to_string(k) +
         " " + interval + " when (" + guard + ") { " + action + "}\n";
  }
  t += "cost_rate " + std::to_string(m.rate_base) + " + " + std::to_string(m.rate_step) + " * " +
       names[m.rate_var] + "\n";
  return t;
}

std::string goal_text(const Model& m) {
  return std::string(1, names[m.goal_var]) + " == " + std::to_string(m.goal_value);
}

// ---- the solver ---------------------------------------------------------------------

bool enabled(const Trans& t, const std::vector<int>& v) {
  if (t.guard.var < 0) return true;
  const int x = v[size_t(t.guard.var)];
  const std::string op = t.guard.op;
  return op == "==" ? x == t.guard.value : op == "!=" ? x != t.guard.value : x >= t.guard.value;
}

// The least cost the controller can guarantee, in units of 1/K (lost: it
// cannot reach the goal).
int64_t grid_value(const Model& m, int K) {
  const size_t n = m.ts.size(), nv = m.sizes.size();
  int top = 0;
  for (const Trans& t : m.ts) top = std::max(top, t.ub == unbounded ? t.lb : t.ub);
  const int cap = (top + 1) * K;  // clock values past every constant
  assert(cap < 128 && m.sizes.size() + n <= 8);
  auto lo = [K](const Trans& t) { return t.lb * K + (t.lb_open ? 1 : 0); };
  auto hi = [K](const Trans& t) { return t.ub * K - (t.ub_open ? 1 : 0); };
  // A state: the variables, then each transition's clock (-1: disabled).
  using State = std::vector<int>;
  auto fire = [&](const State& s, size_t f) {
    State r(s);
    const Trans& t = m.ts[f];
    if (t.add != 0) r[size_t(t.var)] = (r[size_t(t.var)] + t.add) % m.sizes[size_t(t.var)];
    const std::vector<int> v(r.begin(), r.begin() + long(nv));
    for (size_t i = 0; i < n; ++i) {
      const bool persistent = i != f && s[nv + i] >= 0;
      r[nv + i] = enabled(m.ts[i], v) ? (persistent ? s[nv + i] : 0) : -1;
    }
    return r;
  };
  struct Node {
    std::vector<std::pair<int64_t, size_t>> env, ctl;  // cost, target
    int64_t rate = 0;
    size_t delay = SIZE_MAX;  // target of one step of delay
    bool must_move = false;   // only the environment's deadlines hold time
    bool goal = false;
  };
  // States packed one byte per entry (clocks stay below 128) for the index.
  std::unordered_map<uint64_t, size_t> index;
  std::vector<State> states;
  auto id = [&](const State& s) {
    uint64_t key = 0;
    for (int x : s) key = key << 8 | uint64_t(uint8_t(x));
    auto [it, fresh] = index.emplace(key, states.size());
    if (fresh) states.push_back(s);
    return it->second;
  };
  State s0(m.init.begin(), m.init.end());
  for (size_t i = 0; i < n; ++i) s0.push_back(enabled(m.ts[i], m.init) ? 0 : -1);
  id(s0);
  std::vector<Node> nodes;
  for (size_t k = 0; k < states.size(); ++k) {
    const State s = states[k];
    Node node;
    node.goal = s[size_t(m.goal_var)] == m.goal_value;
    if (!node.goal) {
      bool held = false, env_due = false, ctl_due = false;
      for (size_t i = 0; i < n; ++i) {
        const int c = s[nv + i];
        if (c < 0) continue;
        const Trans& t = m.ts[i];
        if (c >= lo(t)) {
          (t.controllable ? node.ctl : node.env).push_back({int64_t(t.cost) * K, id(fire(s, i))});
        }
        if (t.ub != unbounded && c >= hi(t)) {
          held = true;
          (t.controllable ? ctl_due : env_due) = true;
        }
      }
      node.rate = m.rate_base + int64_t(m.rate_step) * s[size_t(m.rate_var)];
      if (!held) {
        State d(s);
        for (size_t i = 0; i < n; ++i)
          if (d[nv + i] >= 0) d[nv + i] = std::min(d[nv + i] + 1, cap);
        node.delay = id(d);
      }
      node.must_move = held && env_due && !ctl_due;
    }
    nodes.push_back(node);
  }
  // Value iteration from "lost" everywhere but the goals, latest states
  // first: values flow back from them.
  std::vector<int64_t> v(nodes.size(), lost);
  for (size_t k = 0; k < nodes.size(); ++k)
    if (nodes[k].goal) v[k] = 0;
  auto plus = [](int64_t a, int64_t b) { return a >= lost || b >= lost ? lost : a + b; };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = nodes.size(); k-- > 0;) {
      const Node& x = nodes[k];
      if (x.goal) continue;
      int64_t threat = -1;
      for (const auto& [c, to] : x.env) threat = std::max(threat, plus(c, v[to]));
      std::vector<int64_t> options;
      for (const auto& [c, to] : x.ctl) options.push_back(plus(c, v[to]));
      if (x.delay != SIZE_MAX) options.push_back(plus(x.rate, v[x.delay]));
      if (x.must_move && threat >= 0) options.push_back(threat);
      int64_t best = options.empty() ? (threat >= 0 ? threat : lost) : lost;
      for (int64_t o : options) best = std::min(best, std::max(o, threat));
      if (best < v[k]) {
        v[k] = best;
        changed = true;
      }
    }
  }
  return v[0];
}

// ---- random models ----------------------------------------------------------------

int pick(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

Guard random_guard(std::mt19937& rng, const std::vector<int>& sizes) {
  Guard g;
  if (pick(rng, 0, 3) == 0) return g;
  g.var = pick(rng, 0, int(sizes.size()) - 1);
  g.op = pick(rng, 0, 2) == 0 ? "==" : pick(rng, 0, 1) == 0 ? "!=" : ">=";
  g.value = pick(rng, 0, sizes[size_t(g.var)] - 1);
  return g;
}

// 2 to `most` transitions; the goal does not hold initially.
Model random_model(std::mt19937& rng, bool open, int most) {
  Model m;
  const int nv = pick(rng, 1, 3);
  for (int i = 0; i < nv; ++i) {
    m.sizes.push_back(pick(rng, 2, 3));
    m.init.push_back(pick(rng, 0, m.sizes.back() - 1));
  }
  for (int k = pick(rng, 2, most); k > 0; --k) {
    Trans t;
    t.lb = pick(rng, 0, 3);
    t.ub = pick(rng, 0, 4) == 0 ? unbounded : t.lb + pick(rng, 0, 3);
    t.lb_open = open && t.ub != t.lb && pick(rng, 0, 2) == 0;
    t.ub_open = open && t.ub != unbounded && t.ub != t.lb && pick(rng, 0, 2) == 0;
    t.cost = pick(rng, 0, 3) == 0 ? pick(rng, 1, 2) : 0;
    t.controllable = true;
    t.guard = random_guard(rng, m.sizes);
    t.var = pick(rng, 0, nv - 1);
    t.add = pick(rng, 1, m.sizes[size_t(t.var)] - 1);
    m.ts.push_back(t);
  }
  m.rate_base = pick(rng, 0, 2);
  m.rate_var = pick(rng, 0, nv - 1);
  m.rate_step = pick(rng, 0, 2);
  m.goal_var = pick(rng, 0, nv - 1);
  const int size = m.sizes[size_t(m.goal_var)];
  m.goal_value = (m.init[size_t(m.goal_var)] + pick(rng, 1, size - 1)) % size;
  return m;
}

// The two least-cost inputs whose open bounds the backward zones once read
// as closed, with their grid values in the comments: 4, 3, 5/2 for K = 2,
// 4, 8 tending to 2 (2+), and 18, 16, 29/2, 55/4 for K = 1, 2, 4, 8 tending
// to 13 (13+).
std::vector<Model> open_bound_models() {
  Model a;
  a.sizes = {3, 3};
  a.init = {1, 2};
  a.ts = {{1, false, 1, false, 0, true, {0, ">=", 1}, 1, 0},
          {2, false, 4, false, 0, true, {}, 1, 2},
          {2, true, 4, true, 2, true, {}, 0, 1},
          {0, true, unbounded, false, 0, true, {}, 0, 1}};
  // t0 sets y to 2, which it already is: the action changes nothing.
  a.rate_base = 0;
  a.rate_var = 0;
  a.rate_step = 1;
  a.goal_var = 1;
  a.goal_value = 0;
  Model b;
  b.sizes = {3, 2, 3};
  b.init = {0, 0, 1};
  b.ts = {{0, true, 2, false, 1, true, {1, "!=", 0}, 1, 1},
          {3, true, unbounded, false, 0, true, {}, 2, 1},
          {1, false, 2, false, 0, true, {}, 0, 1},
          {0, false, 3, false, 1, true, {2, ">=", 2}, 1, 1}};
  b.rate_base = 2;
  b.rate_var = 1;
  b.rate_step = 2;
  b.goal_var = 2;
  b.goal_value = 0;
  return {a, b};
}

// The answers of the checks appended to the model's text.
std::vector<std::string> answers(const Model& m, const std::vector<std::string>& checks) {
  std::string t = text(m);
  for (const std::string& c : checks) t += "check [no_trace" + c + "\n";
  Parsed p(t);
  EXPECT_TRUE(p.ok()) << t;
  std::vector<std::string> r;
  if (!p.ok()) return r;
  for (size_t i = 0; i < checks.size(); ++i) r.push_back(run_job(p, i)->to_string());
  return r;
}

// A cost answer: num / den, `plus` for an infimum that no run reaches.
struct Cost {
  int64_t num = 0, den = 1;
  bool plus = false;
};

Cost read_cost(const std::string& answer) {
  Cost c;
  std::string a = answer;
  c.plus = !a.empty() && a.back() == '+';
  if (c.plus) a.pop_back();
  const size_t slash = a.find('/');
  c.num = std::stoll(a.substr(0, slash));
  if (slash != std::string::npos) c.den = std::stoll(a.substr(slash + 1));
  return c;
}

// The sign of c - g / K.
int compare(const Cost& c, int64_t g, int K) {
  const int64_t l = c.num * K, r = g * c.den;
  return l < r ? -1 : l > r ? 1 : 0;
}

const int grids[] = {1, 2, 4, 8};

TEST(CostGridOracle, LeastCostsAndCostLimitsOfZonesAndClassesAgreeWithTheGrids) {
  use_colors = false;
  std::mt19937 rng(2027);
  std::vector<Model> models = open_bound_models();
  for (int k = 0; k < 32; ++k) models.push_back(random_model(rng, k % 4 != 0, 4));
  int reached = 0, approached = 0, unreachable = 0;
  for (const Model& m : models) {
    std::vector<int64_t> g;
    std::string values;
    for (int K : grids) {
      g.push_back(grid_value(m, K));
      values += " " + (g.back() >= lost ? std::string("none")
                                        : Avalue(int(g.back()), 0, 0, K).to_string());
    }
    SCOPED_TRACE(text(m) + "grids 1, 2, 4, 8:" + values);
    // Each grid holds the runs of the coarser ones: K times its value is at
    // most twice the value of the grid before.
    for (size_t i = 1; i < g.size(); ++i) {
      if (g[i - 1] < lost) {
        EXPECT_LE(g[i], 2 * g[i - 1]);
      }
    }
    const std::string goal = goal_text(m);
    const std::vector<std::string> a =
        answers(m, {"] mincost (" + goal + ")", ", zones] mincost (" + goal + ")"});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], a[0]) << "zones against classes";
    if (a[0] == "undefined") {
      ++unreachable;
      for (int64_t x : g) EXPECT_EQ(x, lost);
      continue;
    }
    const Cost v = read_cost(a[0]);
    bool on_grid = false;
    for (size_t i = 0; i < g.size(); ++i) {
      if (g[i] >= lost) continue;
      EXPECT_LE(compare(v, g[i], grids[i]), 0) << "a run of grid " << grids[i] << " is cheaper";
      on_grid = on_grid || compare(v, g[i], grids[i]) == 0;
    }
    EXPECT_EQ(on_grid, !v.plus) << a[0];
    (v.plus ? approached : reached)++;
    // The cost limits at the integer part of the least cost and one above.
    const int64_t whole = v.num / v.den;
    for (const int64_t c : {whole, whole + 1}) {
      const std::string bound = std::to_string(c);
      const int against = compare(v, c, 1);
      const bool below = against < 0;
      const bool at_most = below || (against == 0 && !v.plus);
      const std::vector<std::string> limits =
          answers(m, {"] EF (" + goal + " and cost <= " + bound + ")",
                      ", zones] EF (" + goal + " and cost <= " + bound + ")",
                      "] EF (" + goal + " and cost < " + bound + ")",
                      ", zones] EF (" + goal + " and cost < " + bound + ")"});
      ASSERT_EQ(limits.size(), 4u);
      EXPECT_EQ(limits[0], at_most ? "true" : "false") << "cost <= " << bound;
      EXPECT_EQ(limits[1], limits[0]) << "zones, cost <= " << bound;
      EXPECT_EQ(limits[2], below ? "true" : "false") << "cost < " << bound;
      EXPECT_EQ(limits[3], limits[2]) << "zones, cost < " << bound;
    }
  }
  std::cout << reached << " least costs reached, " << approached << " approached, "
            << unreachable << " goals out of reach\n";
  EXPECT_GT(reached, 10);
  EXPECT_GT(approached, 3);
}

// The priced game once answered 13 (an infimum, under the note) where the
// environment forces 14: t4 moves x from 2 to 1 to 0 at 2 and 4, time
// costs 3 then 2, and t0 fires every time unit at cost 1; the controller's
// t5 changes nothing.
Model environment_forces_14() {
  Model m;
  m.sizes = {3, 1};
  m.init = {2, 0};
  m.ts = {{1, false, 2, false, 1, false, {}, 1, 0},
          {1, false, 2, false, 0, false, {}, 0, 2},
          {1, false, 2, false, 0, true, {}, 1, 0}};
  m.rate_base = 1;
  m.rate_var = 0;
  m.rate_step = 1;
  m.goal_var = 0;
  m.goal_value = 0;
  return m;
}

TEST(CostGridOracle, GamesTheEnvironmentAloneDecidesCostTheDearestRun) {
  use_colors = false;
  std::mt19937 rng(2028);
  const std::string note = "(Possible over-approximation)\n";
  int won = 0, lost_games = 0;
  ASSERT_EQ(grid_value(environment_forces_14(), 1), 14);
  for (int round = 0; round < 40; ++round) {
    // Few transitions: the zone graphs of the environment's races grow
    // fast with their number.
    Model m = round == 0 ? environment_forces_14() : random_model(rng, false, 3);
    if (round > 0) {
      // The environment's transitions; the controller's change nothing.
      for (Trans& t : m.ts) t.controllable = false;
      for (int k = pick(rng, 0, 1); k > 0; --k) {
        Trans c;
        c.lb = pick(rng, 1, 3);
        c.ub = c.lb + pick(rng, 0, 3);
        c.lb_open = c.ub_open = false;
        c.cost = 0;
        c.controllable = true;
        c.var = 0;
        c.add = 0;
        m.ts.push_back(c);
      }
    }
    const int64_t value = grid_value(m, 1);
    SCOPED_TRACE(text(m) + "dearest run: " + (value >= lost ? "none" : std::to_string(value)));
    const std::string goal = goal_text(m);
    for (const std::string& a : answers(m, {"] control (" + goal + ")",
                                            ", zones] control (" + goal + ")"})) {
      if (value >= lost) {
        EXPECT_EQ(a, "undefined");
        continue;
      }
      if (a.rfind(note, 0) == 0) {
        const std::string bound = a.substr(note.size());
        ASSERT_NE(bound, "undefined") << a;
        EXPECT_GE(compare(read_cost(bound), value, 1), 0) << a;
      } else {
        EXPECT_EQ(a, std::to_string(value));
      }
    }
    (value < lost ? won : lost_games)++;
  }
  std::cout << won << " games won, " << lost_games << " lost\n";
  EXPECT_GT(won, 10);
}

}  // namespace
}  // namespace tivak
