// Controller synthesis on untimed models, checked against oracles that do
// not share its reasoning:
// - attractor: the verdict equals a least fixed point computed on the
//   explicit game graph of the valuations. Reachability: a state wins when
//   it is a goal, or when phi holds in it, some controllable move leads to
//   a winning state and every uncontrollable move does. Safety: the
//   environment forces the bad states (psi, or no controllable transition
//   enabled) from a state all of whose controllable moves, or one of whose
//   uncontrollable moves, lead to such states;
// - replay: the printed strategy, read back from its text, is played
//   against every choice of the opponent: the controller's strategy of a
//   won reachability game reaches a goal on every play (the plays form an
//   acyclic graph whose ends are goals), and the environment's strategy of
//   a lost safety game reaches a bad state on every play.
// - agreement: on timed models, the games over state classes and over
//   polyhedral state classes give the same verdict, and so do the games
//   over clock zones and over zones held as polyhedra (a stopwatch that is
//   never enabled moves a model to the polyhedral representations).
// The models are small random ones over one variable (fixed seed).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "model/cts.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

struct GTransition {
  std::string name;
  int from, to;
  bool controllable;
};

struct Game {
  int states;
  std::vector<GTransition> transitions;
  int goal;
  int avoided;  // phi is s != avoided (none when negative)
};

std::string model_text(const Game& g) {
  std::string t = "initially { int s = 0; }\n";
  for (const GTransition& x : g.transitions) {
    t += std::string("transition ") + (x.controllable ? "" : "[control = u] ") + x.name +
         " when (s == " + std::to_string(x.from) + ") { s = " + std::to_string(x.to) + "; }\n";
  }
  return t;
}

std::vector<Game> random_games() {
  std::mt19937 rng(19);
  std::vector<Game> games;
  for (int k = 0; k < 150; ++k) {
    Game g;
    g.states = 3 + int(rng() % 5);
    const int n = 2 + int(rng() % 9);
    for (int i = 0; i < n; ++i) {
      g.transitions.push_back(GTransition{"t" + std::to_string(i), int(rng() % g.states),
                                          int(rng() % g.states), rng() % 3 != 0});
    }
    g.goal = 1 + int(rng() % (g.states - 1));
    g.avoided = rng() % 3 == 0 ? int(rng() % g.states) : -1;
    games.push_back(g);
  }
  return games;
}

// The valuations reachable from s = 0, explored up to the states that the
// search does not expand (`stop`).
template <class Stop>
std::set<int> reachable(const Game& g, Stop stop) {
  std::set<int> seen{0};
  std::vector<int> todo{0};
  while (!todo.empty()) {
    const int v = todo.back();
    todo.pop_back();
    if (stop(v)) continue;
    for (const GTransition& t : g.transitions)
      if (t.from == v && seen.insert(t.to).second) todo.push_back(t.to);
  }
  return seen;
}

bool reach_attractor(const Game& g, bool with_phi) {
  // Phi must hold from the start: an initial state where it fails loses.
  auto stop = [&](int v) { return v == g.goal || (with_phi && v == g.avoided); };
  const std::set<int> states = reachable(g, stop);
  std::set<int> win;
  for (int v : states)
    if (v == g.goal) win.insert(v);
  for (bool grew = true; grew;) {
    grew = false;
    for (int v : states) {
      if (win.count(v) || stop(v)) continue;
      bool some_c = false, all_u = true;
      for (const GTransition& t : g.transitions) {
        if (t.from != v) continue;
        if (t.controllable && win.count(t.to)) some_c = true;
        if (!t.controllable && !win.count(t.to)) all_u = false;
      }
      if (some_c && all_u) grew = win.insert(v).second;
    }
  }
  return win.count(0) != 0;
}

bool bad(const Game& g, int v) {
  if (v == g.goal) return true;
  for (const GTransition& t : g.transitions)
    if (t.from == v && t.controllable) return false;
  return true;
}

// The environment forces a bad state from s = 0.
bool safety_attractor(const Game& g) {
  const std::set<int> states = reachable(g, [&](int v) { return bad(g, v); });
  std::set<int> lose;
  for (int v : states)
    if (bad(g, v)) lose.insert(v);
  for (bool grew = true; grew;) {
    grew = false;
    for (int v : states) {
      if (lose.count(v)) continue;
      bool all_c = true, some_u = false;
      for (const GTransition& t : g.transitions) {
        if (t.from != v) continue;
        if (t.controllable && !lose.count(t.to)) all_c = false;
        if (!t.controllable && lose.count(t.to)) some_u = true;
      }
      if (all_c || some_u) grew = lose.insert(v).second;
    }
  }
  return lose.count(0) != 0;
}

// The strategy text: for each "when s=v " line, the action of its "  do a"
// line ("" for "  wait").
std::map<int, std::string> read_strategy(const std::string& text) {
  std::map<int, std::string> actions;
  std::istringstream in(text);
  std::string line;
  int at = -1;
  while (std::getline(in, line)) {
    if (line.rfind("when s=", 0) == 0) {
      at = std::stoi(line.substr(7));
      actions[at] = "";
    } else if (line.rfind("  do ", 0) == 0) {
      std::string a = line.substr(5);
      const size_t blank = a.find(' ');
      if (blank != std::string::npos) a = a.substr(0, blank);
      actions[at] = a;
    }
  }
  return actions;
}

// Every play from s = 0 in which the player follows `moves` (and the
// opponent makes any of `opponent`) reaches `end` without a cycle.
template <class Moves, class Opponent, class End>
bool every_play_ends(int v, Moves moves, Opponent opponent, End end, std::set<int>& path) {
  if (end(v)) return true;
  if (!path.insert(v).second) return false;
  std::vector<int> next = opponent(v);
  int own = -1;
  if (!moves(v, own)) return false;
  if (own >= 0) next.push_back(own);
  if (next.empty()) return false;
  for (int w : next)
    if (!every_play_ends(w, moves, opponent, end, path)) return false;
  path.erase(v);
  return true;
}

struct Outcome {
  bool verdict;
  std::string strategy;
};

Outcome run(const Game& g, const std::string& check) {
  Parsed p(model_text(g) + check + "\n");
  EXPECT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  interrupted = false;
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  EXPECT_EQ(r->status(), 2);
  return Outcome{r->is_true(), r->witness_to_string()};
}

const GTransition* named(const Game& g, const std::string& name) {
  for (const GTransition& t : g.transitions)
    if (t.name == name) return &t;
  return nullptr;
}

TEST(ControlOracle, ReachabilityVerdictsAreAttractorsAndStrategiesWin) {
  use_colors = false;
  int won = 0;
  for (const Game& g : random_games()) {
    for (bool with_phi : {false, true}) {
      if (with_phi && g.avoided < 0) continue;
      const std::string goal = "(s == " + std::to_string(g.goal) + ")";
      const std::string check = with_phi ? "check control (s != " + std::to_string(g.avoided) +
                                               ") U " + goal
                                         : "check control " + goal;
      SCOPED_TRACE(model_text(g) + check);
      const Outcome o = run(g, check);
      ASSERT_EQ(o.verdict, reach_attractor(g, with_phi));
      if (!o.verdict) continue;
      ++won;
      const std::map<int, std::string> actions = read_strategy(o.strategy);
      auto moves = [&](int v, int& own) {
        if (with_phi && v == g.avoided) return false;
        auto it = actions.find(v);
        if (it == actions.end() || it->second.empty()) return false;
        const GTransition* t = named(g, it->second);
        if (t == nullptr || !t->controllable || t->from != v) return false;
        own = t->to;
        return true;
      };
      auto opponent = [&](int v) {
        std::vector<int> next;
        for (const GTransition& t : g.transitions)
          if (t.from == v && !t.controllable) next.push_back(t.to);
        return next;
      };
      std::set<int> path;
      EXPECT_TRUE(every_play_ends(0, moves, opponent, [&](int v) { return v == g.goal; }, path))
          << o.strategy;
    }
  }
  EXPECT_GT(won, 20);
}

TEST(ControlOracle, SafetyVerdictsAreAttractorsAndEnvironmentStrategiesWin) {
  use_colors = false;
  int lost = 0;
  for (const Game& g : random_games()) {
    const std::string check = "check avoid (s == " + std::to_string(g.goal) + ")";
    SCOPED_TRACE(model_text(g) + check);
    const Outcome o = run(g, check);
    const bool forced = safety_attractor(g);
    ASSERT_EQ(o.verdict, !forced);
    if (!forced) continue;
    ++lost;
    const std::map<int, std::string> actions = read_strategy(o.strategy);
    // The environment plays its action where it names one; where it waits,
    // the controller makes any of its moves.
    auto moves = [&](int v, int& own) {
      auto it = actions.find(v);
      if (it == actions.end()) return false;
      if (it->second.empty()) return true;
      const GTransition* t = named(g, it->second);
      if (t == nullptr || t->controllable || t->from != v) return false;
      own = t->to;
      return true;
    };
    auto opponent = [&](int v) {
      std::vector<int> next;
      auto it = actions.find(v);
      if (it != actions.end() && !it->second.empty()) return next;
      for (const GTransition& t : g.transitions)
        if (t.from == v && t.controllable) next.push_back(t.to);
      return next;
    };
    std::set<int> path;
    EXPECT_TRUE(every_play_ends(0, moves, opponent, [&](int v) { return bad(g, v); }, path))
        << o.strategy;
  }
  EXPECT_GT(lost, 20);
}

struct TTransition {
  std::string name;
  int from, to, lo, hi;
  bool controllable;
};

std::string timed_text(const std::vector<TTransition>& ts, int goal, bool polyhedral,
                       bool zones) {
  std::string t = "initially { int s = 0; }\n";
  for (const TTransition& x : ts) {
    t += std::string("transition ") + (x.controllable ? "" : "[control = u] ") + x.name + " [" +
         std::to_string(x.lo) + ", " + std::to_string(x.hi) + "] when (s == " +
         std::to_string(x.from) + ") { s = " + std::to_string(x.to) + "; }\n";
  }
  if (polyhedral) t += "transition [speed = 0] w [0, 0] when (s == 99) { }\n";
  t += std::string("check ") + (zones ? "[zones] " : "") + "control (s == " +
       std::to_string(goal) + ")\n";
  return t;
}

bool timed_verdict(const std::string& text) {
  Parsed p(text);
  EXPECT_TRUE(p.ok());
  auto& job = static_cast<PropertyJob&>(p.job(0));
  current_cts = job.model();
  interrupted = false;
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  return r->is_true();
}

TEST(ControlOracle, DbmAndPolyhedralRepresentationsAgree) {
  use_colors = false;
  std::mt19937 rng(1919);
  int won[2] = {0, 0};
  for (int k = 0; k < 40; ++k) {
    std::vector<TTransition> ts;
    const int states = 3 + int(rng() % 3);
    const int n = 2 + int(rng() % 5);
    for (int i = 0; i < n; ++i) {
      const int lo = int(rng() % 4);
      ts.push_back(TTransition{"t" + std::to_string(i), int(rng() % states),
                               int(rng() % states), lo, lo + int(rng() % 4), rng() % 3 != 0});
    }
    const int goal = 1 + int(rng() % (states - 1));
    // A firing that keeps s keeps the other transitions' firing times:
    // state classes refuse those games (their controller would see the
    // environment's dates). Zones play them as drawn, and both play them
    // with every such firing moved on to the next value of s.
    std::vector<TTransition> moved(ts);
    bool keeps = false;
    for (TTransition& t : moved)
      if (t.from == t.to) {
        t.to = (t.to + 1) % states;
        keeps = true;
      }
    auto agree = [&](const std::vector<TTransition>& model, bool zones) {
      const std::string dbm = timed_text(model, goal, false, zones);
      SCOPED_TRACE(dbm);
      const bool v = timed_verdict(dbm);
      EXPECT_EQ(timed_verdict(timed_text(model, goal, true, zones)), v);
      return v;
    };
    for (bool zones : {false, true}) won[zones] += agree(moved, zones);
    if (keeps) agree(ts, true);
  }
  EXPECT_GT(won[0], 5);
  EXPECT_GT(won[1], 5);
}

}  // namespace
}  // namespace tivak
