// Least costs and priced games against a brute-force solver on the grid of
// step 1/K: concrete states are the variables and the clock of every enabled
// transition counted in grid steps (a clock without upper bound capped at
// its lower bound), each step of delay costs the local rate. Least
// costs are shortest paths of that finite graph (Bellman-Ford, which finds
// the negative cycles too), game values come from value iteration. The
// rules of the game are the program's: the controller fires its transitions
// or lets time pass; the environment may fire one of its own first, at the
// same instant too; when only the environment's deadlines hold time, it
// must move.
//
// - Least costs (every transition the controller's) on random models with
//   open and closed bounds, with and without a left operand (mincost (p) U
//   (q), the states outside p dead ends): every cost method, and clock zones
//   (the backward search), must answer as the state classes do, and the
//   grids must bear the answer out. The runs of a grid are runs of the
//   model, so no grid costs less than the least cost, and a finer grid holds
//   every run of a coarser one. A least cost that some run reaches (printed
//   without "+") lies on one of the grids; an infimum ("+") on none of them,
//   the grids approaching it. On a closed model the integer grid holds a
//   cheapest run: along one firing sequence the dates form a polyhedron of
//   integral difference constraints whose vertices are integral, and the
//   cost is linear in the delays, not negative in them (a rate at least 0),
//   so some vertex is cheapest.
// - Cost limits follow from the least cost, under every method as with
//   classes: "cost <= c" holds when the least cost is below c, or equal and
//   reached; "cost < c" when it is below c.
// - neg_costs: closed models where some transitions cost less than 0 (the
//   rates stay at least 0, so the vertex argument holds): the integer grid
//   gives the least cost exactly. A run may go on from a goal where the
//   left operand holds to a cheaper goal, so such goals have their moves in
//   the grid. A model whose grid has a negative cycle within reach is
//   skipped, since the search never ends there. Without neg_costs such a
//   model is refused at the check's line.
// - Priced games where the controller's moves change nothing (each fires
//   alone, at no cost, back to the same state): the environment alone
//   decides, and the cost the controller can guarantee is that of the
//   dearest run, which a closed model reaches at integer dates (the vertex
//   argument again), so the integer grid gives it. Every uncontrollable
//   move the environment can make while the controller waits counts: the
//   answer is that value, or above it under "(Possible
//   over-approximation)", never below.
// - Priced games whose transitions are all the controller's: the game is
//   the least-cost question, so the answer is the least cost (above it
//   only under the note).
// - Games where both players act, on closed models: see the last test.
//
// The random models come from seeds: COST_SEEDS=first:count (least costs
// and neg_costs) and GAME_SEEDS=first:count (the games) run a campaign,
// where a check that outlives its budget is stopped and its model counted
// apart; without them a few fixed seeds run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "campaign_seeds.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "numeric/avalue.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::run_job;
using testing_support::campaign_seeds;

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

std::string guard_text(const Guard& g) {
  return g.var < 0 ? "true"
                   : std::string(1, names[g.var]) + " " + g.op + " " + std::to_string(g.value);
}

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
    std::string action;
    if (x.add != 0) {
      const std::string v(1, names[x.var]);
      action = v + " = (" + v + " + " + std::to_string(x.add) + ") % " +
               std::to_string(m.sizes[size_t(x.var)]) + "; ";
    }
    t += "transition " + (parts.empty() ? "" : "[" + parts + "] ") + "t" + std::to_string(k) +
         " " + interval + " when (" + guard_text(x.guard) + ") { " + action + "}\n";
  }
  t += "cost_rate " + std::to_string(m.rate_base) + " + " + std::to_string(m.rate_step) + " * " +
       names[m.rate_var] + "\n";
  return t;
}

std::string goal_text(const Model& m) {
  return std::string(1, names[m.goal_var]) + " == " + std::to_string(m.goal_value);
}

// Every interval [0, inf): the model is untimed, and a game on it is a
// discrete one, answered true or false (a cost rate counts for nothing).
bool untimed(const Model& m) {
  for (const Trans& t : m.ts)
    if (t.lb != 0 || t.lb_open || t.ub != unbounded) return false;
  return true;
}

bool closed(const Model& m) {
  for (const Trans& t : m.ts)
    if (t.lb_open || t.ub_open) return false;
  return true;
}

// ---- the grid ------------------------------------------------------------------------

// Whether g holds where its variable is x (true without a variable).
bool holds(const Guard& g, int x) {
  if (g.var < 0) return true;
  const std::string op = g.op;
  return op == "==" ? x == g.value : op == "!=" ? x != g.value : x >= g.value;
}

// A grid as flat arrays, node 0 the initial state: node k's firings are
// edges first[k] .. first[k + 1] - 1.
struct Grid {
  struct Edge {
    int64_t cost;
    uint32_t to;
    bool env;  // the environment's
  };
  static constexpr uint32_t none = UINT32_MAX;
  std::vector<uint32_t> first{0};
  std::vector<Edge> edges;
  std::vector<uint32_t> delay;  // target of one step of delay, or none
  std::vector<int64_t> rate;
  std::vector<char> goal;
  std::vector<char> must_move;  // only the environment's deadlines hold time
  bool complete = true;         // false: cut at the size limit, not to be read
  size_t size() const { return delay.size(); }
};

// The grid of step 1/K, costs in units of 1/K, unless it has more than
// `limit` states. A state outside `left` that is not a goal is a dead end;
// a goal has no move unless `past_goals` and `left` holds there (a run may
// go on to a cheaper goal when costs may fall).
Grid grid(const Model& m, int K, const Guard& left, bool past_goals = false,
          size_t limit = 100000) {
  const size_t n = m.ts.size(), nv = m.sizes.size();
  auto lo = [K](const Trans& t) { return t.lb * K + (t.lb_open ? 1 : 0); };
  auto hi = [K](const Trans& t) { return t.ub * K - (t.ub_open ? 1 : 0); };
  // The clock of a transition without upper bound counts up to its lower
  // bound only, past which nothing tells its values apart; the others stop
  // at their upper bound, past which time cannot pass.
  std::vector<int> cap;
  for (const Trans& t : m.ts) cap.push_back(t.ub == unbounded ? lo(t) : hi(t));
  assert(*std::max_element(cap.begin(), cap.end()) < 128 && nv + n <= 8);
  // A state: the variables, then each transition's clock (-1: disabled),
  // one byte each.
  using State = uint64_t;
  auto at = [](State s, size_t i) { return int(int8_t(uint8_t(s >> (8 * i)))); };
  auto with = [](State s, size_t i, int x) {
    return (s & ~(State(0xff) << (8 * i))) | State(uint8_t(int8_t(x))) << (8 * i);
  };
  auto in = [&](const Guard& g, State s) { return holds(g, g.var < 0 ? 0 : at(s, size_t(g.var))); };
  auto fire = [&](State s, size_t f) {
    State r = s;
    const Trans& t = m.ts[f];
    const size_t x = size_t(t.var);
    if (t.add != 0) r = with(r, x, (at(r, x) + t.add) % m.sizes[x]);
    for (size_t i = 0; i < n; ++i) {
      const bool persistent = i != f && at(s, nv + i) >= 0;
      r = with(r, nv + i, in(m.ts[i].guard, r) ? (persistent ? at(s, nv + i) : 0) : -1);
    }
    return r;
  };
  std::unordered_map<State, uint32_t> index;
  std::vector<State> states;
  auto id = [&](State s) {
    auto [it, fresh] = index.emplace(s, uint32_t(states.size()));
    if (fresh) states.push_back(s);
    return it->second;
  };
  State s0 = 0;
  for (size_t i = 0; i < nv; ++i) s0 = with(s0, i, m.init[i]);
  for (size_t i = 0; i < n; ++i) s0 = with(s0, nv + i, in(m.ts[i].guard, s0) ? 0 : -1);
  id(s0);
  Grid g;
  for (size_t k = 0; k < states.size(); ++k) {
    if (states.size() > limit) {
      g.complete = false;
      break;
    }
    const State s = states[k];
    const bool goal = at(s, size_t(m.goal_var)) == m.goal_value;
    uint32_t delay = Grid::none;
    bool must_move = false;
    if ((!goal || past_goals) && in(left, s)) {
      bool held = false, env_due = false, ctl_due = false;
      State d = s;
      for (size_t i = 0; i < n; ++i) {
        const int c = at(s, nv + i);
        if (c < 0) continue;
        const Trans& t = m.ts[i];
        if (c >= lo(t)) g.edges.push_back({int64_t(t.cost) * K, id(fire(s, i)), !t.controllable});
        if (t.ub != unbounded && c >= hi(t)) {
          held = true;
          (t.controllable ? ctl_due : env_due) = true;
        }
        d = with(d, nv + i, std::min(c + 1, cap[i]));
      }
      if (!held) delay = id(d);
      must_move = held && env_due && !ctl_due;
    }
    g.first.push_back(uint32_t(g.edges.size()));
    g.delay.push_back(delay);
    g.rate.push_back(m.rate_base + int64_t(m.rate_step) * at(s, size_t(m.rate_var)));
    g.goal.push_back(goal);
    g.must_move.push_back(must_move);
  }
  return g;
}

int64_t plus(int64_t a, int64_t b) { return a >= lost || b >= lost ? lost : a + b; }

// The least cost the controller can guarantee from node 0 (lost: it cannot
// reach the goal), by value iteration from "lost" everywhere but the goals,
// latest states first: values flow back from them.
int64_t game_value(const Grid& g) {
  assert(g.complete);
  std::vector<int64_t> v(g.size(), lost);
  for (size_t k = 0; k < g.size(); ++k)
    if (g.goal[k]) v[k] = 0;
  std::vector<int64_t> options;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = g.size(); k-- > 0;) {
      if (g.goal[k]) continue;
      int64_t threat = -1;
      options.clear();
      for (uint32_t e = g.first[k]; e < g.first[k + 1]; ++e) {
        const int64_t o = plus(g.edges[e].cost, v[g.edges[e].to]);
        if (g.edges[e].env) {
          threat = std::max(threat, o);
        } else {
          options.push_back(o);
        }
      }
      if (g.delay[k] != Grid::none) options.push_back(plus(g.rate[k], v[g.delay[k]]));
      if (g.must_move[k] && threat >= 0) options.push_back(threat);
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

int64_t game_value(const Model& m, int K) { return game_value(grid(m, K, Guard())); }

// The least cost of a run from node 0 to a goal, whoever owns the
// transitions (lost: none), by Bellman-Ford from the queue of the nodes
// whose cost fell; `negative_cycle` when a cycle of negative cost lies
// within reach (a node whose cheapest known path has as many edges as
// there are nodes; counting the falls instead misreads parallel edges).
struct Least {
  int64_t cost = lost;
  bool negative_cycle = false;
};

Least least_cost(const Grid& g) {
  assert(g.complete);
  std::vector<int64_t> d(g.size(), lost);
  std::vector<uint32_t> edges(g.size(), 0);
  std::vector<char> queued(g.size(), 0);
  std::deque<uint32_t> queue{0};
  d[0] = 0;
  queued[0] = 1;
  Least r;
  auto relax = [&](uint32_t from, uint32_t to, int64_t c) {
    if (c >= d[to]) return true;
    d[to] = c;
    edges[to] = edges[from] + 1;
    if (edges[to] >= g.size()) return false;
    if (!queued[to]) {
      queued[to] = 1;
      queue.push_back(to);
    }
    return true;
  };
  while (!queue.empty()) {
    const uint32_t k = queue.front();
    queue.pop_front();
    queued[k] = 0;
    bool ok = true;
    for (uint32_t e = g.first[k]; e < g.first[k + 1]; ++e)
      ok = ok && relax(k, g.edges[e].to, d[k] + g.edges[e].cost);
    if (g.delay[k] != Grid::none) ok = ok && relax(k, g.delay[k], d[k] + g.rate[k]);
    if (!ok) {
      r.negative_cycle = true;
      return r;
    }
  }
  for (size_t k = 0; k < g.size(); ++k)
    if (g.goal[k]) r.cost = std::min(r.cost, d[k]);
  return r;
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

// A guard on one variable that the initial state satisfies, for the left
// operand of an until.
Guard initially_true_guard(std::mt19937& rng, const Model& m) {
  Guard g;
  g.var = pick(rng, 0, int(m.sizes.size()) - 1);
  const int x = m.init[size_t(g.var)], size = m.sizes[size_t(g.var)];
  switch (pick(rng, 0, 2)) {
    case 0:
      g.value = x;
      break;
    case 1:
      g.op = "!=";
      g.value = (x + pick(rng, 1, size - 1)) % size;
      break;
    default:
      g.op = ">=";
      g.value = pick(rng, std::min(1, x), x);
  }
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

// A closed model in which some transitions cost -1 to -3, one at least,
// and time costs at least 1 (which keeps most cycles from negative costs).
Model random_negative_model(std::mt19937& rng) {
  Model m = random_model(rng, false, 4);
  for (Trans& t : m.ts)
    if (pick(rng, 0, 3) == 0) t.cost = -pick(rng, 1, 3);
  Trans& t = m.ts[size_t(pick(rng, 0, int(m.ts.size()) - 1))];
  if (t.cost >= 0) t.cost = -pick(rng, 1, 3);
  m.rate_base = std::max(m.rate_base, 1);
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

// ---- the program's answers -------------------------------------------------------------

// A campaign stops a check that outlives its budget as Ctrl-C does: a
// priced game or a search over polyhedra need not end soon (nor at all).
// Its model counts apart, as out of time. A test may give every check a
// budget of its own, campaign or not.
constexpr unsigned budget_seconds = 30;
int out_of_time = 0;

bool campaign() { return std::getenv("COST_SEEDS") || std::getenv("GAME_SEEDS"); }

extern "C" void stop_check(int) { interrupted.store(true, std::memory_order_relaxed); }

// The answers of the checks appended to the model's text, each check its
// options (after no_trace) and its property; `printed` gets what the
// program printed meanwhile (its warnings). None when a check ran out of
// time.
std::vector<std::string> answers(const Model& m,
                                 const std::vector<std::pair<std::string, std::string>>& checks,
                                 std::string* printed = nullptr, unsigned budget = 0) {
  std::string t = text(m);
  for (const auto& [options, property] : checks)
    t += "check [no_trace" + (options.empty() ? "" : ", " + options) + "] " + property + "\n";
  std::ostringstream out;
  std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
  std::vector<std::string> r;
  {
    Parsed p(t);
    EXPECT_TRUE(p.ok()) << t;
    for (size_t i = 0; p.ok() && i < checks.size(); ++i) {
      if (campaign() || budget > 0) {
        std::signal(SIGALRM, stop_check);
        alarm(budget > 0 ? budget : budget_seconds);
      }
      const std::unique_ptr<PResult> a = run_job(p, i);
      alarm(0);
      if (interrupted) {
        clear_interrupt();
        ++out_of_time;
        r.clear();
        break;
      }
      r.push_back(a->to_string());
    }
  }
  std::cout.rdbuf(console);
  if (printed != nullptr) *printed = out.str();
  return r;
}

// A cost answer: num / den, `plus` for an infimum that no run reaches,
// `note` when it came under "(Possible over-approximation)".
struct Cost {
  bool defined = false;
  int64_t num = 0, den = 1;
  bool plus = false;
  bool note = false;
};

const std::string note = "(Possible over-approximation)\n";

Cost read_cost(const std::string& answer) {
  Cost c;
  std::string a = answer;
  c.note = a.rfind(note, 0) == 0;
  if (c.note) a = a.substr(note.size());
  if (a == "undefined") return c;
  c.plus = !a.empty() && a.back() == '+';
  if (c.plus) a.pop_back();
  const size_t slash = a.find('/');
  auto number = [](const std::string& x) {
    return !x.empty() && x.find_first_not_of("0123456789", x[0] == '-' ? 1 : 0) == x.npos;
  };
  if (!number(a.substr(0, slash)) || (slash != a.npos && !number(a.substr(slash + 1)))) {
    ADD_FAILURE() << "not a cost: " << answer;
    return Cost();
  }
  c.defined = true;
  c.num = std::stoll(a.substr(0, slash));
  if (slash != std::string::npos) c.den = std::stoll(a.substr(slash + 1));
  return c;
}

// The sign of c - g / K.
int compare(const Cost& c, int64_t g, int K) {
  const int64_t l = c.num * K, r = g * c.den;
  return l < r ? -1 : l > r ? 1 : 0;
}

// The sign of a - b.
int compare(const Cost& a, const Cost& b) {
  const int64_t l = a.num * b.den, r = b.num * a.den;
  return l < r ? -1 : l > r ? 1 : 0;
}

int64_t floor_of(const Cost& c) {
  return c.num >= 0 ? c.num / c.den : -((-c.num + c.den - 1) / c.den);
}

std::string grid_text(int64_t g, int K) {
  return g >= lost ? std::string("none") : Avalue(int(g), 0, 0, K).to_string();
}

// The cost methods; the least cost and the cost limits must not depend on
// them. optim and global fall back to split (the default) with a warning:
// the limits are checked under the methods that answer them themselves.
struct Method {
  const char* options;
  bool falls_back;
};
const Method methods[] = {{"", false},
                          {"cost_mode = split", false},
                          {"cost_mode = poly", false},
                          {"cost_mode = optim", true},
                          {"cost_mode = global", true},
                          {"zones", false}};
const char* const limit_methods[] = {"", "cost_mode = poly", "zones"};

const int grids[] = {1, 2, 4, 8};

struct Tally {
  int reached = 0, approached = 0, unreachable = 0, skipped = 0;
};

// `options` then `more`, joined by a comma.
std::string join(const std::string& options, const std::string& more) {
  return options.empty() ? more : more.empty() ? options : options + ", " + more;
}

// The least costs of the grids of `grids` (the integer grid alone for a
// model with negative costs) and their text, up to the first grid too
// large to build; false when a grid has a negative cycle within reach.
bool least_grids(const Model& m, const Guard& left, bool negative, std::vector<int64_t>& g,
                 std::string& values) {
  for (int K : grids) {
    if (negative && K > 1) break;
    const Grid G = grid(m, K, left, negative);
    if (!G.complete) break;
    const Least l = least_cost(G);
    if (l.negative_cycle) return false;
    g.push_back(l.cost);
    values += " " + grid_text(l.cost, K);
  }
  // Each grid holds the runs of the coarser ones: K times its value is at
  // most twice the value of the grid before.
  for (size_t i = 1; i < g.size(); ++i) {
    if (g[i - 1] < lost) {
      EXPECT_LE(g[i], 2 * g[i - 1]);
    }
  }
  return true;
}

// The least cost v against the grids' values g; `exact` for a closed model.
void expect_on_grids(const Cost& v, const std::vector<int64_t>& g, bool exact) {
  if (!v.defined) {
    for (int64_t x : g) EXPECT_EQ(x, lost);
    return;
  }
  bool on_grid = false;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i] >= lost) continue;
    EXPECT_LE(compare(v, g[i], grids[i]), 0) << "a run of grid " << grids[i] << " is cheaper";
    on_grid = on_grid || compare(v, g[i], grids[i]) == 0;
  }
  // Past the grids built a reached cost may lie on none of them.
  if (on_grid || g.size() == std::size(grids)) {
    EXPECT_EQ(on_grid, !v.plus);
  }
  if (exact && !g.empty()) {
    EXPECT_EQ(compare(v, g[0], 1), 0) << "the integer grid holds a cheapest run";
  }
}

// mincost (goal), or mincost (left) U (goal), and its cost limits under
// every method, against the grids; `extra` options for every check
// (neg_costs). A model with negative costs is closed: its integer grid
// alone answers.
void expect_least_cost(const Model& m, const Guard& left, const std::string& extra,
                       Tally& tally) {
  std::vector<int64_t> g;
  std::string values;
  if (!least_grids(m, left, !extra.empty(), g, values) || g.empty()) {
    ++tally.skipped;
    return;
  }
  const std::string goal = goal_text(m);
  const std::string until = left.var < 0 ? "" : "(" + guard_text(left) + ") U ";
  SCOPED_TRACE(text(m) + "check mincost " + until + "(" + goal + ")\ngrids 1, 2, 4, 8:" + values);
  std::vector<std::pair<std::string, std::string>> checks;
  int fallbacks = 0;
  for (const Method& x : methods) {
    checks.push_back({join(extra, x.options), "mincost " + until + "(" + goal + ")"});
    fallbacks += x.falls_back;
  }
  std::string printed;
  const std::vector<std::string> a = answers(m, checks, &printed);
  if (a.size() != checks.size()) return;
  for (size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i], a[0]) << checks[i].first;
  const std::string fallback = "falling back to split";
  int warned = 0;
  for (size_t at = printed.find(fallback); at != std::string::npos;
       at = printed.find(fallback, at + 1))
    ++warned;
  EXPECT_EQ(warned, fallbacks) << printed;
  const Cost v = read_cost(a[0]);
  ASSERT_FALSE(v.note) << a[0];
  expect_on_grids(v, g, closed(m));
  std::vector<int64_t> bounds = {100};
  if (!v.defined) {
    ++tally.unreachable;
  } else {
    (v.plus ? tally.approached : tally.reached)++;
    // The limits at the integer part of the least cost and one above, and
    // one below a least cost reached at an integer.
    const int64_t whole = floor_of(v);
    bounds = {whole, whole + 1};
    if (v.den == 1 && !v.plus) bounds.push_back(whole - 1);
  }
  checks.clear();
  std::vector<std::pair<bool, bool>> expected;  // cost <= c, cost < c
  for (const int64_t c : bounds) {
    const std::string bound = std::to_string(c);
    const int against = v.defined ? compare(v, c, 1) : 1;
    const bool below = against < 0;
    expected.push_back({below || (against == 0 && !v.plus), below});
    for (const char* x : limit_methods)
      for (const char* op : {" <= ", " < "})
        checks.push_back({join(extra, x),
                          (left.var < 0 ? "EF (" : "E (" + guard_text(left) + ") U (") + goal +
                              " and cost" + op + bound + ")"});
  }
  const std::vector<std::string> limits = answers(m, checks);
  if (limits.size() != checks.size()) return;
  const size_t per_bound = 2 * std::size(limit_methods);
  for (size_t i = 0; i < limits.size(); ++i) {
    const auto [at_most, below] = expected[i / per_bound];
    EXPECT_EQ(limits[i], (i % 2 == 0 ? at_most : below) ? "true" : "false")
        << checks[i].first << ", " << checks[i].second;
  }
}

TEST(CostGridOracle, LeastCostsAndCostLimitsOfEveryMethodAgreeWithTheGrids) {
  use_colors = false;
  Tally tally, until;
  const std::vector<Model> fixed = open_bound_models();
  for (const Model& m : fixed) expect_least_cost(m, Guard(), "", tally);
  const std::vector<unsigned> list = campaign_seeds("COST_SEEDS", 24);
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Model m = random_model(rng, seed % 4 != 0, 4);
    expect_least_cost(m, Guard(), "", tally);
    expect_least_cost(m, initially_true_guard(rng, m), "", until);
  }
  std::cout << list.size() << " models: " << tally.reached << " least costs reached, "
            << tally.approached << " approached, " << tally.unreachable
            << " goals out of reach; through a left operand " << until.reached << ", "
            << until.approached << ", " << until.unreachable << "; " << out_of_time
            << " out of time so far\n";
  if (!std::getenv("COST_SEEDS")) {
    EXPECT_GT(tally.reached, 8);
    EXPECT_GT(tally.approached, 3);
    EXPECT_GT(until.reached + until.approached, 4);
  }
}

TEST(CostGridOracle, NegativeCostsAgreeWithTheIntegerGridAndAreRefusedWithoutNegCosts) {
  use_colors = false;
  Tally tally, until;
  const std::vector<unsigned> list = campaign_seeds("COST_SEEDS", 16);
  int refused = 0;
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed ^ 0x5eedu);
    const Model m = random_negative_model(rng);
    expect_least_cost(m, Guard(), "neg_costs", tally);
    expect_least_cost(m, initially_true_guard(rng, m), "neg_costs", until);
    // Without neg_costs a question that reads the costs is refused at its
    // line, naming the first transition of negative cost (on one model in
    // four, one check in turn: each runs in a child process).
    if (seed % 4 != 0) continue;
    size_t first = 0;
    while (m.ts[first].cost >= 0) ++first;
    const std::string goal = goal_text(m);
    const std::string properties[] = {"mincost (" + goal + ")", "EF (" + goal + " and cost <= 3)",
                                      "control (" + goal + ")"};
    const std::string options = seed % 8 < 4 ? "" : "[zones] ";
    const std::string t = text(m) + "check " + options + properties[seed / 4 % 3] + "\n";
    const int line = int(m.ts.size()) + 3;
    Parsed p(t);
    ASSERT_TRUE(p.ok());
    EXPECT_EXIT(p.job(0).run(), testing::ExitedWithCode(1),
                parse_test::literally("[error] Line " + std::to_string(line) +
                                      ": with the current options, the cost of t" +
                                      std::to_string(first) + " cannot be negative (" +
                                      std::to_string(m.ts[first].cost) + ")"))
        << t;
    ++refused;
  }
  std::cout << list.size() << " models: " << tally.reached << " least costs reached, "
            << tally.unreachable << " goals out of reach, " << tally.skipped
            << " with a negative cycle; through a left operand " << until.reached << ", "
            << until.unreachable << ", " << until.skipped << "; " << refused << " refused, "
            << out_of_time << " out of time so far\n";
  if (!std::getenv("COST_SEEDS")) {
    EXPECT_GT(tally.reached, 3);
  }
}

// A model with open bounds and cycles (every action counts a variable
// round modulo its size) whose goal no run reaches: no action changes the
// goal's variable.
Model random_out_of_reach_model(std::mt19937& rng) {
  // Five transitions at most: the grid packs the variables and clocks of a
  // state into eight bytes.
  Model m = random_model(rng, true, 5);
  for (Trans& t : m.ts)
    if (t.var == m.goal_var) t.add = 0;
  return m;
}

// Goals out of reach on such models, the shape of the least-cost questions
// that once grew without end (a least cost of a goal out of reach takes
// every cost class, each state class split by cost and met again, dearer,
// along every cycle): every cost method, clock zones and the timed trace
// of a reachability check answer that no run reaches the goal, each
// within a budget, which a check that outlives it fails (stopped as
// Ctrl-C stops it). The grid of step 1/2 bears the answer out.
TEST(CostGridOracle, GoalsOutOfReachAreUndefinedUnderEveryMethodWithinTheirBudget) {
  use_colors = false;
  constexpr unsigned budget = 60;
  const std::vector<unsigned> list = campaign_seeds("COST_SEEDS", 8);
  int open = 0;
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed ^ 0x0a11u);
    const Model m = random_out_of_reach_model(rng);
    SCOPED_TRACE(text(m) + "goal " + goal_text(m));
    open += !closed(m);
    const Grid G = grid(m, 2, Guard());
    if (G.complete) {
      EXPECT_EQ(least_cost(G).cost, lost);
    }
    const std::string goal = goal_text(m);
    std::vector<std::pair<std::string, std::string>> checks;
    for (const Method& x : methods) checks.push_back({x.options, "mincost (" + goal + ")"});
    checks.push_back({"timed_trace", "EF (" + goal + ")"});
    checks.push_back({"zones, timed_trace", "EF (" + goal + ")"});
    const int before = out_of_time;
    const std::vector<std::string> a = answers(m, checks, nullptr, budget);
    ASSERT_EQ(out_of_time, before) << "a check outlived its budget of " << budget << " s";
    ASSERT_EQ(a.size(), checks.size());
    for (size_t i = 0; i < std::size(methods); ++i)
      EXPECT_EQ(a[i], "undefined") << checks[i].first;
    for (size_t i = std::size(methods); i < a.size(); ++i)
      EXPECT_EQ(a[i], "false") << checks[i].first;
  }
  if (!std::getenv("COST_SEEDS")) {
    EXPECT_GT(open, 4);
  }
}

// ---- priced games ---------------------------------------------------------------------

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

// The game under state classes and under zones.
std::vector<std::string> game_answers(const Model& m) {
  const std::string goal = goal_text(m);
  return answers(m, {{"", "control (" + goal + ")"}, {"zones", "control (" + goal + ")"}});
}

TEST(CostGridOracle, GamesTheEnvironmentAloneDecidesCostTheDearestRun) {
  use_colors = false;
  int won = 0, lost_games = 0;
  ASSERT_EQ(game_value(environment_forces_14(), 1), 14);
  const std::vector<unsigned> list = campaign_seeds("GAME_SEEDS", 40);
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Few transitions: the zone graphs of the environment's races grow
    // fast with their number.
    std::mt19937 rng(seed);
    Model m = seed == 1 ? environment_forces_14() : random_model(rng, false, 3);
    if (seed != 1) {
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
    if (untimed(m)) continue;
    const int64_t value = game_value(m, 1);
    SCOPED_TRACE(text(m) + "check control (" + goal_text(m) + ")\ndearest run: " +
                 (value >= lost ? "none" : std::to_string(value)));
    const std::vector<std::string> answered = game_answers(m);
    if (answered.empty()) continue;
    for (const std::string& a : answered) {
      const Cost c = read_cost(a);
      if (value >= lost) {
        EXPECT_EQ(a, "undefined");
        continue;
      }
      ASSERT_TRUE(c.defined) << a;
      if (c.note) {
        EXPECT_GE(compare(c, value, 1), 0) << a;
      } else {
        EXPECT_EQ(a, std::to_string(value));
      }
    }
    (value < lost ? won : lost_games)++;
  }
  std::cout << list.size() << " games: " << won << " won, " << lost_games << " lost, "
            << out_of_time << " out of time so far\n";
  if (!std::getenv("GAME_SEEDS")) {
    EXPECT_GT(won, 10);
  }
}

TEST(CostGridOracle, GamesTheControllerAloneDecidesCostTheLeastRun) {
  use_colors = false;
  int won = 0, lost_games = 0;
  const std::vector<unsigned> list = campaign_seeds("GAME_SEEDS", 24);
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed ^ 0xc0de);
    const Model m = random_model(rng, seed % 2 != 0, 4);
    if (untimed(m)) continue;
    std::vector<int64_t> g;
    std::string values;
    least_grids(m, Guard(), false, g, values);
    const std::string goal = goal_text(m);
    const std::vector<std::string> a =
        answers(m, {{"", "mincost (" + goal + ")"},
                    {"", "control (" + goal + ")"},
                    {"zones", "control (" + goal + ")"}});
    if (a.size() != 3) continue;
    SCOPED_TRACE(text(m) + "check control (" + goal + ")\nleast cost: " + a[0] +
                 ", grids 1, 2, 4, 8:" + values);
    const Cost least = read_cost(a[0]);
    expect_on_grids(least, g, closed(m));
    for (size_t i = 1; i < a.size(); ++i) {
      const Cost c = read_cost(a[i]);
      if (!c.note) {
        EXPECT_EQ(a[i], a[0]);
      } else {
        ASSERT_TRUE(c.defined && least.defined) << a[i];
        EXPECT_GE(compare(c, least), 0) << a[i];
      }
    }
    (least.defined ? won : lost_games)++;
  }
  std::cout << list.size() << " games: " << won << " won, " << lost_games << " lost, "
            << out_of_time << " out of time so far\n";
  if (!std::getenv("GAME_SEEDS")) {
    EXPECT_GT(won, 8);
  }
}

// Mixed games on closed models, both players' transitions acting. No grid
// gives their values (the controller may gain by dates off the grid), but
// the rules order them. Moving a transition u from the environment to the
// controller never raises the value: the controller can play its old
// strategy, firing u only where the rules make it move (only u's deadline
// holds time), where the environment could have fired u; every run of the
// new game is then a run of the old one against some environment, at the
// same cost. So the value lies between that of the game where the
// controller owns every transition, the least cost (the integer grid gives
// it exactly on a closed model), and that of the game where it owns none,
// the dearest run (the integer grid too, as above): a printed value is not
// below the least cost, an exact one (no note) not above the dearest run,
// and no value lies below an exact one of the same game with one more
// transition the controller's. A value under the note is one the controller
// can guarantee: it wins there as where the value is exact. State classes
// and zones answer alike, or the one under the note above the other.
TEST(CostGridOracle, MixedGamesLieBetweenTheLeastCostAndTheDearestRun) {
  use_colors = false;
  int won = 0, lost_games = 0, noted = 0;
  const std::vector<unsigned> list = campaign_seeds("GAME_SEEDS", 24);
  for (unsigned seed : list) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed ^ 0x9a3e);
    Model m = random_model(rng, false, 4);
    for (Trans& t : m.ts) t.controllable = pick(rng, 0, 1) == 0;
    m.ts[0].controllable = true;
    m.ts[1].controllable = false;
    if (untimed(m)) continue;
    std::vector<size_t> env;
    for (size_t i = 0; i < m.ts.size(); ++i)
      if (!m.ts[i].controllable) env.push_back(i);
    Model more = m, none = m;
    more.ts[env[size_t(pick(rng, 0, int(env.size()) - 1))]].controllable = true;
    for (Trans& t : none.ts) t.controllable = false;
    const Least least = least_cost(grid(m, 1, Guard()));
    const int64_t dearest = game_value(none, 1);
    SCOPED_TRACE(text(m) + "check control (" + goal_text(m) + ")\nleast cost: " +
                 grid_text(least.cost, 1) +
                 ", dearest run: " + grid_text(dearest, 1) + "\nwith one more:\n" + text(more));
    const std::vector<std::string> a = game_answers(m);
    if (a.size() != 2) continue;
    const std::vector<std::string> b = game_answers(more);
    if (b.size() != 2) continue;
    std::vector<Cost> ca, cb;
    for (const std::string& x : a) ca.push_back(read_cost(x));
    for (const std::string& x : b) cb.push_back(read_cost(x));
    for (const std::vector<Cost>* g : {&ca, &cb}) {
      const Cost& c = (*g)[0];
      const Cost& z = (*g)[1];
      EXPECT_EQ(c.defined, z.defined) << "classes against zones";
      if (c.defined && z.defined) {
        if (!c.note && !z.note) {
          EXPECT_EQ(compare(c, z), 0) << "classes against zones";
        }
        if (c.note && !z.note) {
          EXPECT_GE(compare(c, z), 0) << "classes against zones";
        }
        if (!c.note && z.note) {
          EXPECT_LE(compare(c, z), 0) << "classes against zones";
        }
      }
      for (const Cost& x : *g) {
        if (least.cost >= lost) {
          EXPECT_FALSE(x.defined) << "no run reaches the goal";
        }
        if (x.defined) {
          EXPECT_GE(compare(x, least.cost, 1), 0) << "below the least cost";
        }
      }
    }
    for (const Cost& x : ca) {
      if (!x.note && dearest < lost) {
        EXPECT_TRUE(x.defined) << "the controller wins without a transition of its own";
        if (x.defined) {
          EXPECT_LE(compare(x, dearest, 1), 0) << "above the dearest run";
        }
      }
      for (const Cost& y : cb) {
        if (y.note) continue;
        if (x.defined) {
          EXPECT_TRUE(y.defined) << "the controller loses with one more transition";
          if (y.defined) {
            EXPECT_GE(compare(x, y), 0) << "below the game with one more transition";
          }
        }
      }
      noted += x.note;
    }
    (ca[0].defined ? won : lost_games)++;
  }
  std::cout << list.size() << " games: " << won << " won (" << noted
            << " answers under the note), " << lost_games << " lost, " << out_of_time
            << " out of time so far\n";
  if (!std::getenv("GAME_SEEDS")) {
    EXPECT_GT(won, 6);
  }
}

}  // namespace
}  // namespace tivak
