// The flat action table of parsed models: which actions get a flat form
// (stores of constants and of a cell plus a constant into fixed cells),
// and on random memories the model's run of each action leaves every byte
// as the action's code does.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bytecode/flat_actions.hpp"
#include "frontend/parse_helper.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"

using namespace tivak;
using parse_test::Parsed;

namespace {

TEST(FlatActionsModel, SimpleStoresRunFromTheTable) {
  const Parsed p(
      "int inc(int v) { return v + 1; }\n"
      "initially { int id = 0; int8_t b = 0; uint8_t u = 0; int[3] pc = { 0, 0, 0 };"
      " int[2][2] q; }\n"
      "for $i = 0, 2 {\n"
      "  transition set when (true) { id = $i + 1; pc[$i] = 2; }\n"
      "}\n"
      "transition count when (true) { id++; b--; q[1][0] = id - 3; }\n"
      "transition local when (true) { int t = id + 2; pc[1] = t; }\n"
      "transition none when (true) { }\n"
      "transition widen when (true) { b = 127; id = b + 1; }\n"
      "transition dynamic when (true) { pc[id & 1] = 1; }\n"
      "transition twice when (true) { id = 2 * id; }\n"
      "transition sum when (true) { id = id + b; }\n"
      "transition branch when (true) { if (id > 0) { b = 1; } }\n"
      "transition call when (true) { id = inc(id); }\n"
      "transition wrap when (true) { u = u - 1; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  const FlatActions& flat = m.flat_actions();
  struct Case {
    const char* name;
    bool flat;
  };
  const Case cases[] = {{"set__0", true},   {"set__2", true},   {"count", true},
                        {"local", true},    {"none", true},     {"widen", true},
                        {"dynamic", false}, {"twice", false},   {"sum", false},
                        {"branch", false},  {"call", false},    {"wrap", false}};
  for (const Case& c : cases) {
    const Transition* t = m.find_transition(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(flat.has_flat_form(t->id()), c.flat) << c.name;
  }

  // Random bytes everywhere (scratch part included), then values near the
  // limits of each variable's width, each known with odds 4/5.
  const VariableList& vars = m.variables();
  const size_t size = vars.memory_size();
  std::mt19937 rng(5);
  const int64_t values[] = {0, 1, -1, 127, -128, 255, INT32_MAX, INT32_MIN};
  auto value = [&] { return values[rng() % (sizeof values / sizeof values[0])]; };
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<uint8_t> memory(size);
    for (uint8_t& x : memory) x = uint8_t(rng());
    auto put = [&](const char* name, uint32_t cells, uint32_t width) {
      const Variable* v = m.find(name);
      for (uint32_t k = 0; k < cells; ++k) {
        const int64_t x = value();
        std::memcpy(memory.data() + v->offset() + (width + 1) * k, &x, width);
        memory[v->offset() + (width + 1) * k + width] = rng() % 5 != 0 ? 1 : 0;
      }
    };
    put("id", 1, 4);
    put("b", 1, 1);
    put("u", 1, 1);
    put("pc", 3, 4);
    put("q", 4, 4);
    for (auto t = m.transitions_begin(); t != m.transitions_end(); ++t) {
      std::vector<uint8_t> by_table = memory;
      std::vector<uint8_t> by_code = memory;
      m.run_action(*t, by_table.data());
      t->action().execute(by_code.data(), m.constant_image());
      ASSERT_EQ(by_table, by_code) << t->name() << " trial " << trial;
    }
  }
}

}  // namespace
