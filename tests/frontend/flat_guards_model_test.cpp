// The flat guard table of parsed models: which guards get a flat form, and
// on random memories every decision equals the value of the guard's code.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytecode/flat_guards.hpp"
#include "frontend/parse_helper.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"

using namespace tivak;
using parse_test::Parsed;

namespace {

// Parses one small model and first compares, for named transitions, whether the table holds a flat
// form with what is expected. It then fills the state memory with seeded random cells and asks the
// table to decide each transition's guard. Wherever the table gives a decision, the guard's own
// code runs on the same bytes and must agree.
TEST(FlatGuardsModel, ComparisonChainsAreReadFromTheTable) {
  const Parsed p(
      "int add(int a, int b) { return a + b; }\n"
      "initially { int id = 0; int8_t b = 0; int[3] pc = { 0, 0, 0 }; int[2][2] q; }\n"
      "for $i = 0, 2 {\n"
      "  transition a when (pc[$i] == 2 && id == $i + 1) { pc[$i] = 3; }\n"
      "}\n"
      "transition c when (3 > b && q[1][0] != -2 && id <= 2) { b = 1; }\n"
      "transition d when (id + b == 2) { id = 0; }\n"
      "transition e when (id == 1 || b == 0) { id = 2; }\n"
      "transition f when (pc[id] == 1) { id = 1; }\n"
      "transition g when (true) { }\n"
      "transition h when (id == add(1, add(0, 1))) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  const FlatGuards& flat = m.flat_guards();
  struct Case {
    const char* name;
    bool flat;
  };
  // The flat guards are conjunctions comparing a fixed cell with a constant on either side, or
  // plain true; a sum of cells, a disjunction, a computed index and a call are not.
  const Case cases[] = {{"a__0", true}, {"a__2", true}, {"c", true},  {"d", false},
                        {"e", false},   {"f", false},   {"g", true},  {"h", false}};
  for (const Case& c : cases) {
    const Transition* t = m.find_transition(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(flat.has_flat_form(t->id()), c.flat) << c.name;
  }

  // Random values of every state variable, each known with odds 4/5.
  const VariableList& vars = m.variables();
  std::vector<uint8_t> memory(vars.memory_size());
  std::mt19937 rng(3);
  std::vector<int> decided(2, 0);
  for (int trial = 0; trial < 3000; ++trial) {
    std::memset(memory.data(), 0, memory.size());
    for (const char* name : {"id", "pc", "q"}) {
      const Variable* v = m.find(name);
      const uint32_t cells = name[0] == 'i' ? 1 : (name[0] == 'p' ? 3 : 4);
      for (uint32_t k = 0; k < cells; ++k) {
        // Gives -2 to 2, or 0 to 4 for pc, so q can hit the -2 that c excludes and pc the 2 that a
        // tests.
        const int32_t x = int32_t(rng() % 5) - 2 + (name[0] == 'p' ? 2 : 0);
        // Cells lie 5 bytes apart: four value bytes, then the known flag.
        std::memcpy(memory.data() + v->offset() + 5 * k, &x, 4);
        memory[v->offset() + 5 * k + 4] = rng() % 5 != 0 ? 1 : 0;
      }
    }
    const Variable* b = m.find("b");
    // Ranges over -1 to 4, both sides of the test 3 > b.
    memory[b->offset()] = uint8_t(int8_t(rng() % 6) - 1);
    memory[b->offset() + 1] = rng() % 5 != 0 ? 1 : 0;
    for (auto t = m.transitions_begin(); t != m.transitions_end(); ++t) {
      const int d = flat.decide(t->id(), memory.data());
      // An undecided guard makes no claim to compare, and must not reach the index into decided.
      if (d == FlatGuards::kUndecided) continue;
      const RValue v = t->guard().evaluate(memory.data(), m.constant_image());
      ASSERT_TRUE(v.known()) << t->name() << " trial " << trial;
      EXPECT_EQ(v.to_integer() != 0, d == FlatGuards::kTrue) << t->name() << " trial " << trial;
      ++decided[d];
    }
  }
  // Without these minimums, a table that left every guard undecided would pass the loop.
  EXPECT_GT(decided[0], 100);
  EXPECT_GT(decided[1], 100);
}

}  // namespace
