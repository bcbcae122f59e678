#pragma once
// Small timed models with costs over one variable s, for the minimum-cost
// oracles: random ones (fixed seed) and hand-written ones with point
// intervals, their model text, and the least cost of a run to the goal by
// Dijkstra over concrete runs with integer firing dates. Every interval is
// closed with integer ends, so the dates of a cheapest run can be taken
// integral: along one transition sequence the feasible dates form a
// polyhedron of integral difference constraints, whose vertices are
// integral.

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace tivak::cost_oracle {

// One transition of a model over a single variable s: enabled when
// guard_lo <= s <= guard_hi, fires within [lb, ub], costs `cost` and sets
// s to `target` (or leaves it when target < 0).
struct OTransition {
  std::string name;
  int guard_lo, guard_hi;
  int lb, ub;
  int cost;
  int target;
};

// The cost rate is rate_base + rate_step * s (never negative here).
struct OModel {
  std::string name;
  std::vector<OTransition> transitions;
  int rate_base, rate_step;
  int goal;  // the goal is s == goal
};

inline std::string model_text(const OModel& m) {
  std::string t = "initially { int s = 0; }\n";
  for (const OTransition& x : m.transitions) {
    t += "transition [cost = " + std::to_string(x.cost) + "] " + x.name + " [" +
         std::to_string(x.lb) + ", " + std::to_string(x.ub) + "] when (s >= " +
         std::to_string(x.guard_lo) + " && s <= " + std::to_string(x.guard_hi) + ") { ";
    if (x.target >= 0) t += "s = " + std::to_string(x.target) + "; ";
    t += "}\n";
  }
  t += "cost_rate " + std::to_string(m.rate_base) + " + " + std::to_string(m.rate_step) + " * s\n";
  return t;
}

// --- brute force over integer dates -------------------------------------------------

// A concrete state: s and the clock of every transition (-1: disabled).
using Concrete = std::vector<int>;

inline bool enabled(const OTransition& t, int s) { return t.guard_lo <= s && s <= t.guard_hi; }

inline Concrete initial_concrete(const OModel& m) {
  Concrete c(m.transitions.size() + 1, -1);
  c[0] = 0;
  for (size_t i = 0; i < m.transitions.size(); ++i)
    if (enabled(m.transitions[i], 0)) c[i + 1] = 0;
  return c;
}

// The least cost of a run to the goal with integer firing dates, or -1.
inline int64_t brute_min_cost(const OModel& m) {
  using Item = std::pair<int64_t, Concrete>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  std::map<Concrete, int64_t> best;
  const Concrete c0 = initial_concrete(m);
  queue.push({0, c0});
  best[c0] = 0;
  const size_t n = m.transitions.size();
  while (!queue.empty()) {
    const auto [cost, c] = queue.top();
    queue.pop();
    if (best[c] < cost) continue;
    const int s = c[0];
    if (s == m.goal) return cost;
    // Time may pass until the first deadline.
    int horizon = INT32_MAX;
    for (size_t i = 0; i < n; ++i)
      if (c[i + 1] >= 0) horizon = std::min(horizon, m.transitions[i].ub - c[i + 1]);
    if (horizon == INT32_MAX) continue;
    const int64_t rate = m.rate_base + int64_t(m.rate_step) * s;
    for (size_t f = 0; f < n; ++f) {
      if (c[f + 1] < 0) continue;
      const OTransition& t = m.transitions[f];
      for (int d = std::max(0, t.lb - c[f + 1]); d <= horizon && c[f + 1] + d <= t.ub; ++d) {
        Concrete next(n + 1, -1);
        next[0] = t.target >= 0 ? t.target : s;
        for (size_t i = 0; i < n; ++i) {
          if (!enabled(m.transitions[i], next[0])) continue;
          const bool persistent = i != f && c[i + 1] >= 0;
          next[i + 1] = persistent ? c[i + 1] + d : 0;
        }
        const int64_t k = cost + rate * d + t.cost;
        auto it = best.find(next);
        if (it == best.end() || k < it->second) {
          best[next] = k;
          queue.push({k, next});
        }
      }
    }
  }
  return -1;
}

// --- random models -------------------------------------------------------------------

inline OModel random_model(std::mt19937& rng, int index) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  OModel m;
  m.name = "random " + std::to_string(index);
  const int count = pick(3, 5);
  for (int i = 0; i < count; ++i) {
    OTransition t;
    t.name = std::string(1, char('a' + i));
    t.guard_lo = pick(0, 2);
    t.guard_hi = t.guard_lo + pick(0, 2);
    t.lb = pick(0, 3);
    // Point intervals often: they force ties between bounds.
    t.ub = t.lb + (pick(0, 2) == 0 ? 0 : pick(1, 3));
    t.cost = pick(0, 3);
    // s only grows: every run is finite in its discrete part.
    t.target = pick(0, 3) == 0 ? -1 : std::min(3, t.guard_hi + pick(0, 1));
    if (t.target >= 0 && t.target < t.guard_lo) t.target = -1;
    m.transitions.push_back(t);
  }
  m.rate_base = pick(0, 2);
  m.rate_step = pick(0, 2);
  m.goal = pick(1, 3);
  return m;
}

// Hand-written models: ties between candidate bounds on point intervals,
// transitions disabled by a firing while their firing time carries a cost.
inline std::vector<OModel> hand_models() {
  return {
      {"persistent race",
       {{"a", 0, 0, 1, 3, 0, 1}, {"b", 0, 1, 2, 4, 0, 2}, {"c", 1, 1, 0, 0, 1, 3},
        {"d", 2, 2, 1, 1, 0, 3}},
       1, 1, 3},
      {"point ties",
       {{"a", 0, 0, 1, 1, 0, 1}, {"b", 0, 1, 2, 2, 0, -1}, {"c", 0, 1, 2, 2, 0, -1},
        {"v", 0, 1, 3, 3, 0, -1}, {"g", 1, 1, 0, 2, 0, 2}, {"h", 2, 2, 0, 1, 2, 3}},
       1, 0, 3},
      {"disable with negative slope",
       {{"a", 0, 0, 1, 3, 2, 1}, {"b", 0, 1, 2, 5, 0, 2}, {"c", 1, 1, 0, 2, 0, 3},
        {"d", 2, 2, 1, 1, 0, 3}, {"e", 0, 2, 0, 3, 0, -1}},
       2, 1, 3},
  };
}

inline std::vector<OModel> all_models() {
  std::vector<OModel> models = hand_models();
  std::mt19937 rng(20261215);
  for (int i = 0; i < 60; ++i) models.push_back(random_model(rng, i));
  return models;
}

}  // namespace tivak::cost_oracle
