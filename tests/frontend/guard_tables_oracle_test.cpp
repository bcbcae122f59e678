// The tables that tell a successor which guards a firing changed, against
// evaluating every guard after every firing: on random models whose guards
// and actions call functions that return from inside conditionals and
// loops, whose actions write through reference parameters, and whose calls
// call each other and meet an error only on values no firing gives, every
// firing of every reachable
// state (all values known) is replayed on the model's own code. A guard in
// the disabled entry of the transition fired must be false after it, one
// in the enabled entry true, and one in no entry must keep the value it had
// before the firing.
//
// The tables are built by running each action on unknown memory, where
// such a function skips its returns and goes on, and an index that no
// firing reaches may be read: what that run computes is no value of the
// code, and the guards it would decide are evaluated again instead.
//
// The suite runs a few fixed seeds; TABLE_SEEDS=first:count runs others (a
// campaign, outside ctest) and prints the number of firings checked and of
// entries that decided a guard.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bytecode/harness.hpp"
#include "campaign_seeds.hpp"
#include "frontend/parse_helper.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using testing_support::campaign_seeds;

// Every state variable stays in [0, 40] or is one of 7, 40: the state
// space is small. erring reads an index out of range past its return,
// which the values of the state never pass.
const char* const kFunctions =
    "int clamp(int v, int lo, int hi) { if (v < lo) { return lo; } if (v > hi) { return hi; }"
    " return v; }\n"
    "int stage(int & r, int v) { r = 7; for (int i = 0; i < 3; i++) { if (v > 100 + i) {"
    " return i; } } r = 40; return 9; }\n"
    "void pick(int & r, int v) { if (v > 2) { r = 1; return; } r = 2; }\n"
    "int find(int & r, int v) { int k = 0; while (k < 3) { if (v == k) { return k; } k++; }"
    " r = clamp(r + 1, 0, 3); return 5; }\n"
    "int sign(int v) { if (v > 0) { return 1; } return 0; }\n"
    "int erring(int v) { if (v < 50) { return 0; } int[2] b = { 0, 0 }; int j = 3;"
    " return b[j]; }\n"
    "int chain(int & r, int v) { if (v > 1) { return stage(r, v * 60); } pick(r, v);"
    " return 2; }\n"
    "int until(int v) { int k = 0; do { if (k == v) { return k + 10; } k++; } while (k < 3);"
    " return 0; }\n";

const char* const kGuards[] = {
    "x == 0",         "x < 2",           "y == 40",        "y != 7",
    "z >= 1",         "sign(x) == 1",    "clamp(y, 0, 3) == 3",
    "until(x) == 10", "until(z) > 10",   "erring(x) == 0 and y < 40",
    "x == 1 and z == 2",               "true",
    "sign(z - 1) == 0 or x == 3",      "until(y) == 0",
    "w == 11",        "z == 40"};
const char* const kActions[] = {
    "stage(y, x);",
    "x = clamp(x + 1, 0, 3);",
    "x = clamp(x - 1, 0, 3);",
    "pick(z, x);",
    "z = find(z, x);",
    "y = stage(z, y);",
    "x = chain(z, x) - 1; x = clamp(x, 0, 3);",
    "z = erring(x) + clamp(z + 1, 0, 3);",
    "w = until(x);",
    "y = 7; x = sign(y) + until(z) % 3;",
    "chain(y, x); z = clamp(z, 0, 3);",
    "if (find(x, z) == 5) { y = 40; } else { y = 7; }",
    "x = 0; z = 0;",
    ""};

std::vector<uint32_t> sorted(const TableEntry& e) { return e.sorted(); }

bool contains(const std::vector<uint32_t>& v, uint32_t u) {
  for (uint32_t x : v)
    if (x == u) return true;
  return false;
}

TEST(GuardTablesOracle, TablesAgreeWithEveryGuardAfterEveryFiring) {
  const bool campaign = std::getenv("TABLE_SEEDS") != nullptr;
  const int nguards = sizeof kGuards / sizeof *kGuards;
  const int nactions = sizeof kActions / sizeof *kActions;
  uint64_t firings = 0, decided = 0;
  for (unsigned seed : campaign_seeds("TABLE_SEEDS", 12)) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string text = kFunctions;
    text += "initially { int x = " + std::to_string(pick(4)) + "; int y = 7; int z = " +
            std::to_string(pick(4)) + "; int w = 0; }\n";
    const int n = 3 + pick(8);
    for (int k = 0; k < n; ++k)
      text += "transition t" + std::to_string(k) + " when (" + kGuards[pick(nguards)] + ") { " +
              kActions[pick(nactions)] + " }\n";
    text += "check deadlock\n";
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok()) << text;
    CTS& m = parsed.model();
    std::vector<const Transition*> ts;
    for (auto it = m.transitions_begin(); it != m.transitions_end(); ++it) ts.push_back(&*it);
    std::vector<std::vector<uint32_t>> disabled, enabled, again;
    for (uint32_t k = 0; k < ts.size(); ++k) {
      disabled.push_back(sorted(m.disabled_after(k)));
      enabled.push_back(sorted(m.enabled_after(k)));
      again.push_back(sorted(m.reevaluate_after(k)));
    }
    const size_t state_size = m.variables().state_size();
    auto guards = [&](std::vector<uint8_t> memory) {
      std::vector<int> values;
      for (const Transition* u : ts) {
        const RValue v = u->guard().evaluate(memory.data(), m.constant_image());
        values.push_back(!v.known() ? -1 : v.bits() != 0 ? 1 : 0);
      }
      return values;
    };
    // Breadth-first over the states, each a memory image.
    std::map<std::vector<uint8_t>, bool> seen;
    std::vector<std::vector<uint8_t>> queue{harness::initial_memory(m)};
    seen[std::vector<uint8_t>(queue[0].begin(), queue[0].begin() + state_size)] = true;
    for (size_t at = 0; at < queue.size() && at < 300; ++at) {
      const std::vector<uint8_t> state = queue[at];
      const std::vector<int> before = guards(state);
      for (uint32_t k = 0; k < ts.size(); ++k) {
        ASSERT_NE(before[k], -1) << "the guard of t" << k << " is unknown\n" << text;
        if (before[k] != 1) continue;
        std::vector<uint8_t> next = state;
        ts[k]->action().execute(next.data(), m.constant_image());
        const std::vector<int> after = guards(next);
        ++firings;
        for (uint32_t u = 0; u < ts.size(); ++u) {
          const std::string where = "t" + std::to_string(k) + " then t" + std::to_string(u) +
                                    " (seed " + std::to_string(seed) + ")\n" + text;
          if (contains(disabled[k], u)) {
            ++decided;
            EXPECT_EQ(after[u], 0) << "disabled after " << where;
          } else if (contains(enabled[k], u)) {
            ++decided;
            EXPECT_EQ(after[u], 1) << "enabled after " << where;
          } else if (!contains(again[k], u)) {
            EXPECT_EQ(after[u], before[u]) << "kept after " << where;
          }
        }
        const std::vector<uint8_t> key(next.begin(), next.begin() + state_size);
        if (!seen[key]) {
          seen[key] = true;
          queue.push_back(next);
        }
      }
    }
  }
  // The tables decide some guards: the test is not vacuous.
  EXPECT_GT(decided, 0u);
  if (campaign) std::cout << "firings " << firings << ", decided entries " << decided << "\n";
}

}  // namespace
}  // namespace tivak
