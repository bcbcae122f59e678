// Timed games against a brute-force solver, on random models (fixed seed)
// in which every firing changes the state s and every transition is guarded
// by one value of s: each state is entered with every transition newly
// enabled. There the game is a sequence of one-shot races, solved by value
// iteration over the states:
// - the controller fires one of its transitions c, best at its lower bound
//   (waiting longer only lets more threats in and, at a non-negative rate,
//   costs more), unless it lies past the first deadline; every
//   uncontrollable transition that may fire by then (the same instant
//   included) is a threat, at its latest date;
// - or the controller waits for the environment, when the first deadline is
//   an uncontrollable transition's, before every controllable one: the
//   environment then moves by that deadline, at its worst date.
// Bounds are closed integers or infinite, costs and rates non-negative.
// State classes, clock zones and their polyhedral forms must win exactly
// where the solver finds a value; the priced games must answer that value,
// or a value marked as a possible over-approximation that is not below it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/job_run.hpp"
#include "frontend/parse_helper.hpp"
#include "properties/control_result.hpp"
#include "campaign_seeds.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using parse_test::run_job;

constexpr int unbounded = -1;
constexpr int64_t lost = INT64_MAX / 4;

struct GTransition {
  int from, to;
  int lb, ub;  // ub: unbounded for no upper bound
  int cost;
  bool controllable;
};

struct GModel {
  int states, goal;
  bool acyclic;  // every firing raises s
  int rate_base, rate_step;  // cost rate rate_base + rate_step * s
  std::vector<GTransition> transitions;
};

int64_t deadline(const GTransition& t) { return t.ub == unbounded ? lost : t.ub; }

int64_t plus(int64_t a, int64_t b) { return a >= lost || b >= lost ? lost : a + b; }

// The least cost the controller can guarantee from s == 0 (lost: none).
int64_t game_value(const GModel& m) {
  std::vector<int64_t> v(size_t(m.states), lost);
  v[size_t(m.goal)] = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int s = 0; s < m.states; ++s) {
      if (s == m.goal) continue;
      int64_t first = lost, first_c = lost, first_u = lost;
      for (const GTransition& t : m.transitions) {
        if (t.from != s) continue;
        first = std::min(first, deadline(t));
        (t.controllable ? first_c : first_u) = std::min(t.controllable ? first_c : first_u,
                                                        deadline(t));
      }
      const int64_t rate = m.rate_base + int64_t(m.rate_step) * s;
      // The environment's worst move among those possible by `until`
      // (none: nothing it can do).
      auto threat = [&](int64_t until) {
        int64_t worst = -1;
        for (const GTransition& u : m.transitions) {
          if (u.from != s || u.controllable || u.lb > until) continue;
          const int64_t at = std::min(deadline(u), until);
          worst = std::max(worst, plus(rate * at + u.cost, v[size_t(u.to)]));
        }
        return worst;
      };
      int64_t best = lost;
      for (const GTransition& c : m.transitions) {
        if (c.from != s || !c.controllable || c.lb > first) continue;
        const int64_t own = plus(rate * c.lb + c.cost, v[size_t(c.to)]);
        best = std::min(best, std::max(own, threat(c.lb)));
      }
      if (first_u < first_c) best = std::min(best, threat(first_u));
      if (best < v[size_t(s)]) {
        v[size_t(s)] = best;
        changed = true;
      }
    }
  }
  return v[0];
}

std::string interval(const GTransition& t) {
  return "[" + std::to_string(t.lb) + ", " +
         (t.ub == unbounded ? std::string("inf)") : std::to_string(t.ub) + "]");
}

// The model's text; without costs, or with every transition at the speed
// of a variable that holds 1 (a stopwatch model: polyhedral states).
std::string model_text(const GModel& m, bool costs, bool speed_one) {
  std::string text = std::string("initially { int s = 0;") + (speed_one ? " int one = 1;" : "") +
                     " }\n";
  int k = 0;
  for (const GTransition& t : m.transitions) {
    std::string parts;
    auto part = [&](const std::string& p) { parts += (parts.empty() ? "" : ", ") + p; };
    if (!t.controllable) part("control = u");
    if (costs) part("cost = " + std::to_string(t.cost));
    if (speed_one) part("speed = one");
    text += "transition " + (parts.empty() ? "" : "[" + parts + "] ") + "t" +
            std::to_string(k++) + " " + interval(t) + " when (s == " + std::to_string(t.from) +
            ") { s = " + std::to_string(t.to) + "; }\n";
  }
  if (costs)
    text += "cost_rate " + std::to_string(m.rate_base) + " + " + std::to_string(m.rate_step) +
            " * s\n";
  return text;
}

GModel random_game(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  GModel m;
  m.states = pick(3, 4);
  m.goal = m.states - 1;
  m.rate_base = pick(0, 2);
  m.rate_step = pick(0, 1);
  m.acyclic = pick(0, 1) == 0;
  for (int s = 0; s < m.goal; ++s) {
    const int count = pick(1, 3);
    for (int i = 0; i < count; ++i) {
      GTransition t;
      t.from = s;
      do t.to = pick(m.acyclic ? s + 1 : 0, m.states - 1);
      while (t.to == s);
      t.lb = pick(0, 3);
      t.ub = pick(0, 4) == 0 ? unbounded : t.lb + pick(0, 3);
      t.cost = pick(0, 5);
      t.controllable = pick(0, 1) == 0;
      m.transitions.push_back(t);
    }
  }
  return m;
}

// The answers of the checks of `text`, each job's result text.
std::vector<std::string> answers(const std::string& text, size_t jobs) {
  Parsed p(text);
  EXPECT_TRUE(p.ok()) << text;
  std::vector<std::string> r;
  if (!p.ok()) return r;
  for (size_t i = 0; i < jobs; ++i) r.push_back(run_job(p, i)->to_string());
  return r;
}

TEST(GameOracle, GamesOfFreshRacesMatchTheBruteForceSolver) {
  use_colors = false;
  std::mt19937 rng(36);
  const std::string note = "(Possible over-approximation)\n";
  int won = 0, lost_games = 0, bounds = 0;
  for (int round = 0; round < 80; ++round) {
    const GModel m = random_game(rng);
    const int64_t value = game_value(m);
    const std::string goal = " control (s == " + std::to_string(m.goal) + ")\n";
    const std::string verdict = value < lost ? "true" : "false";
    const std::string cost = value < lost ? std::to_string(value) : "undefined";
    (value < lost ? won : lost_games)++;

    const std::string plain = model_text(m, false, false);
    SCOPED_TRACE(model_text(m, true, false));
    for (const std::string& a : answers(plain + "check [no_trace]" + goal +
                                            "check [no_trace, zones]" + goal, 2))
      EXPECT_EQ(a, verdict);
    for (const std::string& a : answers(model_text(m, false, true) + "check [no_trace]" + goal +
                                            "check [no_trace, zones]" + goal, 2))
      EXPECT_EQ(a, verdict);

    std::vector<std::string> priced = answers(model_text(m, true, false) + "check [no_trace]" +
                                                  goal + "check [no_trace, zones]" + goal, 2);
    // The cost dimension of the polyhedral cost zones is not extrapolated:
    // their graph of a cycle does not end.
    if (m.acyclic) {
      for (const std::string& a :
           answers(model_text(m, true, true) + "check [no_trace, zones]" + goal, 1))
        EXPECT_EQ(a, cost) << "polyhedral cost zones";
    }
    for (const std::string& a : priced) {
      if (a.rfind(note, 0) != 0) {
        EXPECT_EQ(a, cost) << "backward cost zones";
        continue;
      }
      // A bound: one the controller can guarantee.
      ++bounds;
      ASSERT_LT(value, lost) << a;
      EXPECT_GE(std::stoll(a.substr(note.size())), value) << a;
    }
  }
  std::cout << won << " games won, " << lost_games << " lost, " << bounds
            << " priced answers marked as bounds\n";
  EXPECT_GT(won, 15);
  EXPECT_GT(lost_games, 5);
}


// A controller that must wait for forced moves of the environment beside
// free moves of its own: the driver d (uncontrollable, guard always true,
// never restarted by another firing) steps x from 1 to 0 modulo m, and
// every other transition only cycles y or z. With a deadline b, d fires
// within b of its last firing whatever happens, so the controller wins,
// and the environment makes it pay most by firing d at its deadline each
// time: m - 1 firings, value (m - 1) * (r * b + cost of d) at cost rate r.
// Without a deadline the environment never needs to fire d: lost. The free
// moves have lower bounds of 1 at least (no run stops time) and cost
// nothing. Every passed list and both orders must give that answer.
struct ForcedGame {
  int m, a, b;  // b: unbounded for none
  int driver_cost, rate;
  std::vector<GTransition> noise;  // from, to unused; controllable or not
  std::vector<bool> on_y;
};

ForcedGame random_forced_game(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ForcedGame g;
  g.m = pick(2, 4);
  g.a = pick(0, 3);
  g.b = pick(0, 4) == 0 ? unbounded : g.a + pick(0, 3);
  g.driver_cost = pick(0, 2);
  g.rate = pick(1, 2);
  const int controllable = pick(1, 2), environment = pick(0, 1);
  for (int k = 0; k < controllable + environment; ++k) {
    GTransition t{0, 0, pick(1, 3), 0, 0, k < controllable};
    t.ub = pick(0, 3) == 0 ? unbounded : t.lb + pick(0, 3);
    g.noise.push_back(t);
    g.on_y.push_back(pick(0, 1) == 0);
  }
  return g;
}

std::string forced_game_text(const ForcedGame& g, bool costs) {
  auto bounds = [](int lo, int hi) {
    return "[" + std::to_string(lo) + ", " +
           (hi == unbounded ? std::string("inf)") : std::to_string(hi) + "]");
  };
  std::string text = "initially { int x = 1; int y = 0; int z = 0; }\n";
  text += "transition [control = u" +
          (costs ? ", cost = " + std::to_string(g.driver_cost) : std::string()) + "] d " +
          bounds(g.a, g.b) + " when (true) { x = (x + 1) % " + std::to_string(g.m) + "; }\n";
  for (size_t k = 0; k < g.noise.size(); ++k) {
    const GTransition& t = g.noise[k];
    text += "transition " + std::string(t.controllable ? "" : "[control = u] ") + "n" +
            std::to_string(k) + " " + bounds(t.lb, t.ub) + " when (true) { " +
            (g.on_y[k] ? "y = (y + 1) % 2; }\n" : "z = (z + 1) % 3; }\n");
  }
  if (costs) text += "cost_rate " + std::to_string(g.rate) + "\n";
  return text;
}

TEST(GameOracle, ForcedEnvironmentMovesBesideFreeControllerMoves) {
  use_colors = false;
  const std::string note = "(Possible over-approximation)\n";
  const char* const passed[] = {"", ", passed=eq", ", passed=hash", ", passed=rinc",
                                ", passed=off"};
  const char* const orders[] = {"", ", exploration=bf"};
  int won = 0, lost_games = 0, bounds = 0, games = 0;
  double slowest = 0;
  int past_a_second = 0;
  std::string slowest_at;
  for (unsigned seed : testing_support::campaign_seeds("GAME_SEEDS", 6)) {
    std::mt19937 rng(seed);
    const ForcedGame g = random_forced_game(rng);
    const bool wins = g.b != unbounded;
    (wins ? won : lost_games)++;
    const int64_t value = wins ? int64_t(g.m - 1) * (int64_t(g.rate) * g.b + g.driver_cost) : 0;
    for (const bool costs : {false, true}) {
      std::string text = forced_game_text(g, costs);
      std::vector<std::string> options;
      for (const char* p : passed)
        for (const char* o : orders) options.push_back(std::string("zones, no_trace") + p + o);
      for (const std::string& o : options) text += "check [" + o + "] control (x == 0)\n";
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text);
      Parsed parsed(text);
      ASSERT_TRUE(parsed.ok());
      for (size_t i = 0; i < options.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string a = run_job(parsed, i)->to_string();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++games;
        if (took > 1) ++past_a_second;
        if (took > slowest) {
          slowest = took;
          slowest_at = "seed " + std::to_string(seed) + (costs ? ", priced, " : ", ") + options[i];
        }
        SCOPED_TRACE(options[i]);
        if (!costs) {
          EXPECT_EQ(a, wins ? "true" : "false");
          continue;
        }
        if (!wins) {
          EXPECT_EQ(a, "undefined");
        } else if (a.rfind(note, 0) == 0) {
          ++bounds;
          EXPECT_GE(std::stoll(a.substr(note.size())), value) << a;
        } else {
          EXPECT_EQ(a, std::to_string(value));
        }
      }
    }
  }
  std::cout << won << " games won, " << lost_games << " lost, " << games << " analyses, "
            << bounds << " priced answers marked as bounds, " << past_a_second
            << " past a second; slowest " << slowest << " s (" << slowest_at << ")\n";
}

// The strategy of a zone game whose free controller moves cut the zones
// along their clocks: its entries lose what earlier ones cover by
// subtraction (the complement of a union of many zones, intersected in,
// multiplied pieces past any answer).
TEST(GameOracle, StrategyOverManyCutZonesIsBuilt) {
  use_colors = false;
  Parsed p(
      "initially { int x = 1; int y = 1; int z = 1; }\n"
      "transition [control = u] t0 [2, inf) when (true) { z = (z + 1) % 3; }\n"
      "transition t2 [2, 5] when (true) { y = (y + 1) % 2; }\n"
      "transition t3 [1, 4] when (true) { z = (z + 1) % 3; }\n"
      "transition [control = u] t4 [2, 5] when (true) { x = (x + 1) % 3; }\n"
      "check [zones] control (x == 0)\n");
  ASSERT_TRUE(p.ok());
  const auto r = run_job(p, 0);
  EXPECT_EQ(r->to_string(), "true");
  const std::string strategy = r->witness_to_string();
  EXPECT_NE(strategy.find("Strategy for the controller:"), std::string::npos);
  // Every discrete state off the goal has entries: t4 moves x there.
  for (const char* state : {"when z=1 y=1 x=1", "when z=0 y=0 x=2"})
    EXPECT_NE(strategy.find(state), std::string::npos) << state;
}

// Games whose transitions stay enabled across firings: a transition enabled
// before and after a firing keeps its clock (only the fired one and the
// newly enabled ones start again), so the environment may fire one
// transition several times while another keeps its deadline. Small integer
// variables, guards comparing one of them with a constant, actions that
// add to one modulo its range or store a constant, costs on both sides and
// a cost rate that may read a variable. The oracle is value iteration on
// the unit grid: every clock an integer, the controller fires one of its
// transitions or lets one time unit pass, the environment may fire one of
// its own at each instant first, and must move when time cannot pass and
// no controllable transition is due (at equal deadlines the controller
// moves itself). Bounds are closed, so a value the zones reach is reached
// at integer dates.
constexpr int kTrue = -1;

struct PAction {
  int var;
  bool add;  // v = (v + k) % range, else v = k
  int k;
};

struct PTransition {
  int guard_var;  // kTrue: no guard
  int guard_op;   // 0 ==, 1 !=, 2 >=
  int guard_k;
  std::vector<PAction> actions;
  int lb, ub;  // ub: unbounded for none
  int cost;
  bool controllable;
};

struct PGame {
  int vars;
  int range[3];
  int init[3];
  int goal;  // of the first variable
  int rate_base, rate_var, rate_step;
  std::vector<PTransition> transitions;
};

const char* const kVarNames[] = {"x", "y", "z"};

PGame random_persistent_game(std::mt19937& rng, int most) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  PGame g;
  g.vars = pick(2, 3);
  for (int v = 0; v < g.vars; ++v) {
    g.range[v] = pick(2, 3);
    g.init[v] = pick(0, g.range[v] - 1);
  }
  do g.goal = pick(0, g.range[0] - 1);
  while (g.goal == g.init[0]);
  const int count = pick(3, most);
  for (int k = 0; k < count; ++k) {
    PTransition t;
    t.guard_var = kTrue;
    t.guard_op = 0;
    t.guard_k = 0;
    if (pick(0, 1) == 0) {
      t.guard_var = pick(0, g.vars - 1);
      t.guard_op = pick(0, 2);
      t.guard_k = pick(0, g.range[t.guard_var] - 1);
    }
    const int first = pick(0, g.vars - 1);
    const int second = pick(0, 1) == 0 ? -1 : (first + pick(1, g.vars - 1)) % g.vars;
    for (int v : {first, second}) {
      if (v < 0) continue;
      const bool add = pick(0, 1) == 0;
      t.actions.push_back({v, add, add ? pick(1, g.range[v] - 1) : pick(0, g.range[v] - 1)});
    }
    t.lb = pick(0, 3);
    t.ub = pick(0, 3) == 0 ? unbounded : t.lb + pick(0, 3);
    t.cost = pick(0, 1) == 0 ? 0 : pick(1, 3);
    t.controllable = pick(0, 1) == 0;
    g.transitions.push_back(t);
  }
  g.rate_base = pick(0, 2);
  g.rate_var = pick(0, g.vars - 1);
  g.rate_step = pick(0, 1) == 0 ? 0 : pick(1, 2);
  return g;
}

// The model's text, its transitions in the given order (names follow the
// game's own order), with or without costs.
std::string persistent_text(const PGame& g, const std::vector<int>& order, bool costs) {
  std::string text = "initially {";
  for (int v = 0; v < g.vars; ++v)
    text += std::string(" int ") + kVarNames[v] + " = " + std::to_string(g.init[v]) + ";";
  text += " }\n";
  static const char* const ops[] = {"==", "!=", ">="};
  for (int k : order) {
    const PTransition& t = g.transitions[size_t(k)];
    std::string parts;
    auto part = [&](const std::string& p) { parts += (parts.empty() ? "" : ", ") + p; };
    if (costs && t.cost != 0) part("cost = " + std::to_string(t.cost));
    if (!t.controllable) part("control = u");
    const std::string guard =
        t.guard_var == kTrue ? "true"
                             : std::string(kVarNames[t.guard_var]) + " " + ops[t.guard_op] + " " +
                                   std::to_string(t.guard_k);
    std::string action;
    for (const PAction& a : t.actions) {
      const std::string v = kVarNames[a.var];
      action += a.add ? v + " = (" + v + " + " + std::to_string(a.k) + ") % " +
                            std::to_string(g.range[a.var]) + "; "
                      : v + " = " + std::to_string(a.k) + "; ";
    }
    text += "transition " + (parts.empty() ? "" : "[" + parts + "] ") + "t" + std::to_string(k) +
            " " + interval(GTransition{0, 0, t.lb, t.ub, 0, true}) + " when (" + guard + ") { " +
            action + "}\n";
  }
  if (costs)
    text += "cost_rate " + std::to_string(g.rate_base) + " + " + std::to_string(g.rate_step) +
            " * " + kVarNames[g.rate_var] + "\n";
  return text;
}

// Value iteration on the grid of step 1 / scale (see above): the least
// cost the controller can guarantee from the initial state, in units of
// 1 / scale, `lost` for none. A state is the variables and each
// transition's clock in steps (-1: disabled), capped at the lower bound of
// a transition without upper bound.
int64_t grid_value(const PGame& base, int scale) {
  PGame g = base;
  for (PTransition& t : g.transitions) {
    t.lb *= scale;
    if (t.ub != unbounded) t.ub *= scale;
    t.cost *= scale;
  }
  const size_t n = g.transitions.size();
  using State = std::vector<int8_t>;  // vars, then one clock per transition
  auto enabled = [&](const State& s, const PTransition& t) {
    if (t.guard_var == kTrue) return true;
    const int v = s[size_t(t.guard_var)];
    return t.guard_op == 0 ? v == t.guard_k : t.guard_op == 1 ? v != t.guard_k : v >= t.guard_k;
  };
  auto fire = [&](const State& s, size_t i) {
    State r = s;
    for (const PAction& a : g.transitions[i].actions)
      r[size_t(a.var)] = int8_t(a.add ? (r[size_t(a.var)] + a.k) % g.range[a.var] : a.k);
    for (size_t k = 0; k < n; ++k) {
      int8_t& c = r[size_t(g.vars) + k];
      if (!enabled(r, g.transitions[k])) {
        c = -1;
      } else if (k == i || s[size_t(g.vars) + k] < 0) {
        c = 0;
      }
    }
    return r;
  };
  struct Node {
    State state;
    bool goal;
    std::vector<std::pair<size_t, size_t>> moves;  // transition, node
    int64_t delay = -1;                            // node after one time unit
    bool forced = false;                           // the environment must move
    int64_t rate = 0;
  };
  std::vector<Node> nodes;
  std::map<State, size_t> index;
  auto intern = [&](const State& s) {
    auto it = index.find(s);
    if (it != index.end()) return it->second;
    index.emplace(s, nodes.size());
    nodes.push_back(Node{s, s[0] == g.goal, {}, -1, false, 0});
    return nodes.size() - 1;
  };
  State s0(size_t(g.vars) + n, 0);
  for (int v = 0; v < g.vars; ++v) s0[size_t(v)] = int8_t(g.init[v]);
  for (size_t k = 0; k < n; ++k) s0[size_t(g.vars) + k] = enabled(s0, g.transitions[k]) ? 0 : -1;
  intern(s0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].goal) continue;
    const State s = nodes[i].state;
    bool can_wait = true, due_controllable = false, due = false;
    for (size_t k = 0; k < n; ++k) {
      const PTransition& t = g.transitions[k];
      const int c = s[size_t(g.vars) + k];
      if (c < 0) continue;
      if (c >= t.lb) {
        const size_t m = intern(fire(s, k));
        nodes[i].moves.emplace_back(k, m);
      }
      if (t.ub != unbounded && c == t.ub) {
        can_wait = false;
        due = true;
        if (t.controllable) due_controllable = true;
      }
    }
    if (can_wait) {
      State w = s;
      for (size_t k = 0; k < n; ++k) {
        int8_t& c = w[size_t(g.vars) + k];
        if (c < 0) continue;
        const PTransition& t = g.transitions[k];
        c = int8_t(t.ub == unbounded ? std::min(c + 1, t.lb) : c + 1);
      }
      nodes[i].delay = int64_t(intern(w));
    }
    nodes[i].forced = due && !due_controllable;
    nodes[i].rate = g.rate_base + int64_t(g.rate_step) * s[size_t(g.rate_var)];
  }
  std::vector<int64_t> v(nodes.size(), lost);
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].goal) v[i] = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node& nd = nodes[i];
      if (nd.goal) continue;
      int64_t own = lost, env = -1;
      for (const auto& [k, m] : nd.moves) {
        const int64_t value = plus(g.transitions[k].cost, v[m]);
        if (g.transitions[k].controllable) {
          own = std::min(own, value);
        } else {
          env = std::max(env, value);
        }
      }
      if (nd.delay >= 0) own = std::min(own, plus(nd.rate, v[size_t(nd.delay)]));
      if (nd.forced) own = -1;  // the environment's move decides
      const int64_t value = std::max(own, env);
      if (value < v[i]) {
        v[i] = value;
        changed = true;
      }
    }
  }
  return v[0];
}

// Stops an analysis past a budget of seconds, as Ctrl-C would: a generous
// bound against hangs, not a speed figure.
class Budget {
 public:
  explicit Budget(double seconds)
      : watch_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return done_; })) {
            expired_ = true;
            interrupted = true;
          }
        }) {}
  ~Budget() { stop(); }
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
  // Ends the watch; true when the budget ran out first.
  bool stop() {
    if (watch_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      done_cv_.notify_all();
      watch_.join();
    }
    return expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread watch_;
};

// Every order of the transitions (all of them for up to four, else the
// game's own and `samples` random ones) gives the same answer under classes
// and zones, every passed list and both exploration orders; a priced
// answer without mark is the unit grid's value. Dense time may do better
// than the grid: a controller firing just after an instant can move its
// deadline off one of the environment's, so that the environment must move
// first (the grids of steps 1, 1/2, 1/4, 1/8 give 6, 5, 4.5, 4.25 where the
// game's value is 4, an infimum). A value marked as a possible
// over-approximation, or an infimum, must not lie below the value
// extrapolated from the grids of steps 1 and 1/2 (twice the second less
// the first), nor below either of them. The game without costs is won
// exactly where one of the two grids finds a value. GAME_SEEDS=first:count
// runs a campaign (with up to five transitions and four random orders).
TEST(GameOracle, PersistentClockGamesAgreeInEveryOrderAndMatchTheUnitGrid) {
  use_colors = false;
  const bool campaign = std::getenv("GAME_SEEDS") != nullptr;
  const int most = campaign ? 5 : 4;
  const size_t samples = campaign ? 4 : 2;
  const double budget = campaign ? 60 : 30;
  const std::string note = "(Possible over-approximation)\n";
  const char* const priced_options[] = {"no_trace", "no_trace, zones", "no_trace, zones, passed=eq",
                                        "no_trace, exploration=bf"};
  const char* const plain_options[] = {
      "no_trace, zones",          "no_trace, zones, passed=eq",  "no_trace, zones, passed=hash",
      "no_trace, zones, passed=rinc", "no_trace, zones, passed=off", "no_trace, zones, exploration=bf"};
  int games = 0, won = 0, bounds = 0, analyses = 0;
  double slowest = 0;
  std::string slowest_at;
  for (unsigned seed : testing_support::campaign_seeds("GAME_SEEDS", 5)) {
    std::mt19937 rng(seed);
    const PGame g = random_persistent_game(rng, most);
    const int64_t value = grid_value(g, 1);
    const int64_t halves = grid_value(g, 2);
    const bool wins = value < lost || halves < lost;
    // The least value a marked answer may take, in halves.
    int64_t least = std::min(2 * value, halves);
    if (value < lost && halves < lost) least = std::min(least, 2 * halves - 2 * value);
    bool refined = false;
    ++games;
    if (wins) ++won;
    std::vector<int> order(g.transitions.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
    std::vector<std::vector<int>> orders;
    if (order.size() <= 4) {
      do orders.push_back(order);
      while (std::next_permutation(order.begin(), order.end()));
      if (!campaign && orders.size() > 1 + samples) {
        std::shuffle(orders.begin() + 1, orders.end(), rng);
        orders.resize(1 + samples);
      }
    } else {
      orders.push_back(order);
      for (size_t k = 0; k < samples; ++k) {
        std::shuffle(order.begin(), order.end(), rng);
        orders.push_back(order);
      }
    }
    const int analyses_before = analyses;
    const double slowest_before = slowest;
    const std::string goal =
        "] control (x == " + std::to_string(g.goal) + ")\n";
    std::string first_priced, first_plain;
    for (const std::vector<int>& o : orders) {
      for (const bool costs : {true, false}) {
        std::string text = persistent_text(g, o, costs);
        const std::vector<const char*> options =
            costs ? std::vector<const char*>(std::begin(priced_options), std::end(priced_options))
                  : std::vector<const char*>(std::begin(plain_options), std::end(plain_options));
        for (const char* opt : options) text += std::string("check [") + opt + goal;
        const size_t count = options.size();
        SCOPED_TRACE("seed " + std::to_string(seed) + ", grid values " +
                     (value < lost ? std::to_string(value) : std::string("none")) + " and " +
                     (halves < lost ? std::to_string(halves) : std::string("none")) +
                     " halves\n" + text);
        Parsed p(text);
        ASSERT_TRUE(p.ok());
        for (size_t i = 0; i < count; ++i) {
          SCOPED_TRACE(options[i]);
          const auto start = std::chrono::steady_clock::now();
          Budget watch(budget);
          const std::string a = run_job(p, i)->to_string();
          const bool expired = watch.stop();
          const double took =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          ++analyses;
          if (took > slowest) {
            slowest = took;
            slowest_at = "seed " + std::to_string(seed) + (costs ? ", priced, " : ", ") + options[i];
          }
          if (expired) {
            clear_interrupt();
            ADD_FAILURE() << "no answer within " << budget << " s";
            continue;
          }
          std::string& first = costs ? first_priced : first_plain;
          if (first.empty()) first = a;
          EXPECT_EQ(a, first) << "the answer moves with the order or the options";
          if (!costs) {
            EXPECT_EQ(a, wins ? "true" : "false");
            continue;
          }
          const bool marked = a.rfind(note, 0) == 0;
          const std::string cost = marked ? a.substr(note.size()) : a;
          if (!marked && cost.back() != '+') {
            // A value reached: the unit grid's, unless the grid of halves
            // does better (a move just after an instant), when the value
            // lies between the extrapolated bound and the halves' value.
            if (value < lost && halves < 2 * value && cost != "undefined") {
              EXPECT_GE(2 * std::stoll(cost), least) << a;
              EXPECT_LE(2 * std::stoll(cost), halves) << a;
              continue;
            }
            EXPECT_EQ(cost, value < lost ? std::to_string(value) : std::string("undefined"));
            continue;
          }
          if (marked) ++bounds;
          ASSERT_TRUE(wins) << a;
          // Dense time may beat both grids by more than their difference
          // says (4, 4 on the grids of 1 and 1/2, then 3.5 and 3.25 on
          // those of 1/4 and 1/8, an infimum 3): below the bound, the
          // grids of quarters and eighths extrapolate it again.
          if (2 * std::stoll(cost) < least && !refined) {
            refined = true;
            const int64_t quarters = grid_value(g, 4), eighths = grid_value(g, 8);
            if (quarters < lost && eighths < lost) {
              const int64_t d = eighths - quarters;  // twice the limit, in halves
              least = std::min(least, d >= 0 ? d / 2 : -((-d + 1) / 2));
            }
          }
          EXPECT_GE(2 * std::stoll(cost), least) << a;
        }
      }
    }
    if (campaign)
      std::cout << "seed " << seed << ": " << analyses - analyses_before << " analyses"
                << (slowest > slowest_before ? ", slowest so far" : "") << std::endl;
  }
  std::cout << games << " games (" << won << " won), " << analyses << " analyses, " << bounds
            << " priced answers marked as bounds; slowest " << slowest << " s (" << slowest_at
            << ")\n";
}

}  // namespace
}  // namespace tivak
