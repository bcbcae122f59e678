// Flat forms of actions: which programs have one, and on random memories
// (cells known or not, values near the widths' limits) running the flat
// form leaves every byte as the interpreter does; the interpreter runs
// when the execution stack lacks room.

#include "bytecode/flat_actions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bytecode/code_builder.hpp"
#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"

namespace tivak {
namespace {

using namespace code_builder;

// Expects a value already on the stack and replaces it with that value plus k. After a push the
// result is still a constant, as in push(0) and plus(-1), which give -1; after a load it is a cell
// plus a constant.
Code plus(int64_t k) { return {op(O::PUSH), k, op(O::ADD)}; }
Code minus(int64_t k) { return {op(O::PUSH), k, op(O::SUB)}; }

// The label goes into the failure trace. The flag is checked twice, against has_flat_form and
// against what run returns.
struct Case {
  const char* what;
  Code code;
  bool flat;
};

// The flat rows store a constant, or one loaded cell plus or minus constants: +100 and -7 on the
// int8 cell amount to +93, and 3 times -2 folds to -6. The other rows each break one condition, so
// a refusal points at its cause.
std::vector<Case> cases() {
  // Shared by four rows: alone, after two other stores, followed by a stray push, and cut short by
  // its last word.
  const Code x_inc = cat({cell(X, O::LOAD32), plus(1), cell(X, O::STORE32)});
  return {
      {"constant", cat({push(3), cell(X, O::STORE32)}), true},
      {"folded constant into int8", cat({push(0), plus(-1), cell(Y, O::STORE8)}), true},
      {"constant truncated to int16", cat({push(70000), cell(Z, O::STORE16)}), true},
      {"folded product", cat({push(3), push(-2), {op(O::MUL)}, cell(W, O::STORE64)}), true},
      {"increment", x_inc, true},
      {"decrement of an int64", cat({cell(W, O::LOAD64), minus(1), cell(W, O::STORE64)}), true},
      {"int8 into an element, two constants",
       cat({cell(Y, O::LOAD8), plus(100), minus(7), a_elem(2, 1, O::STORE32)}), true},
      {"element into an int8", cat({a_elem(1, 0, O::LOAD32), plus(5), cell(Y, O::STORE8)}), true},
      {"copy", cat({cell(Z, O::LOAD16), cell(X, O::STORE32)}), true},
      {"a later store reads an earlier one",
       cat({push(-4), cell(X, O::STORE32), cell(X, O::LOAD32), plus(9), cell(W, O::STORE64),
            x_inc}),
       true},
      {"empty", {}, true},
      {"product with a cell", cat({cell(X, O::LOAD32), push(2), {op(O::MUL)}, cell(X, O::STORE32)}),
       false},
      {"constant minus a cell", cat({push(2), cell(X, O::LOAD32), {op(O::SUB)},
                                     cell(X, O::STORE32)}), false},
      {"cell plus cell", cat({cell(X, O::LOAD32), cell(Z, O::LOAD16), {op(O::ADD)},
                              cell(X, O::STORE32)}), false},
      {"into the constant image", cat({push(1), {op(O::ADDRC), X, op(O::STORE32)}}), false},
      {"from the constant image", cat({{op(O::ADDRC), X, op(O::LOAD32)}, cell(X, O::STORE32)}),
       false},
      {"index out of range", cat({push(1), {op(O::ADDR), A, op(O::PUSH), 3, op(O::INDEX), 3, 10,
                                            1, op(O::STORE32)}}), false},
      {"byte store without known byte", cat({push(1), cell(Y, O::STORE8_)}), false},
      {"loaded address", cat({push(1), cell(X, O::LOAD32), cell(X, O::STORE32)}), false},
      {"unknown value", cat({{op(O::PUSHU)}, cell(X, O::STORE32)}), false},
      {"value left on the stack", cat({x_inc, push(1)}), false},
      {"truncated", Code(x_inc.begin(), x_inc.end() - 1), false},
  };
}

TEST(FlatActions, FlatFormsLeaveTheMemoryAsTheInterpreterDoes) {
  const std::vector<Case> all = cases();
  std::vector<const std::vector<int64_t>*> codes;
  // The reference matters: the table gets the addresses of the programs inside the vector, and a
  // loop variable held by value would leave dangling pointers.
  for (const Case& c : all) codes.push_back(&c.code);
  codes.push_back(nullptr);  // a transition without an action
  FlatActions table;
  // The layout number 9 is arbitrary here; the next check just reads it back.
  table.build(codes, 9);
  EXPECT_EQ(table.layout(), 9u);
  ASSERT_EQ(table.size(), all.size() + 1);
  // The null entry sits at index all.size() and counts as flat, since doing nothing is easy to
  // run. One index further is past the end and must answer false.
  EXPECT_TRUE(table.has_flat_form(uint32_t(all.size())));
  EXPECT_FALSE(table.has_flat_form(uint32_t(all.size()) + 1));

  // The fixed seed gives the same memories in each run, so a failing trial number can be
  // reproduced.
  std::mt19937 rng(16);
  // Values at and around 0 and the limits of each width.
  const int64_t values[] = {0, 1, -1, 2, 127, -128, 255, 32767, -32768, 65535,
                            INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
  // The bound is inclusive to reach the null entry. That index has no Case, so all[k] may be read
  // only when none is false.
  for (uint32_t k = 0; k <= all.size(); ++k) {
    const bool none = k == all.size();
    SCOPED_TRACE(none ? "no action" : all[k].what);
    EXPECT_EQ(table.has_flat_form(k), none || all[k].flat);
    for (int trial = 0; trial < 500; ++trial) {
      std::vector<uint8_t> m(kMemory);
      // Bytes outside the cells set below stay random, so a stray write shows up when the whole
      // images are compared.
      for (uint8_t& b : m) b = uint8_t(rng());
      auto value = [&] { return values[rng() % (sizeof values / sizeof values[0])]; };
      // Three draws in four give a known cell, so programs also meet unknown operands and must
      // carry that state over to the target.
      auto known = [&] { return rng() % 4 != 0; };
      put(m, X, 4, value(), known());
      put(m, Y, 1, value(), known());
      put(m, Z, 2, value(), known());
      put(m, W, 8, value(), known());
      for (int r = 0; r < 3; ++r)
        for (int e = 0; e < 2; ++e) put(m, A + 10 * r + 5 * e, 4, value(), known());
      // Taken before either run, so both start from the same bytes: the flat form works on the
      // copy, the interpreter on m.
      std::vector<uint8_t> flat = m;
      const bool ran = table.run(k, flat.data());
      EXPECT_EQ(ran, none || all[k].flat);
      if (!ran) {
        // A refused run must not have written anything, because the interpreter then has to start
        // from the untouched memory.
        EXPECT_EQ(flat, m);
        continue;
      }
      // For the null entry m stays as it was filled, so the comparison below shows that its flat
      // run changes nothing.
      if (!none) {
        execution_stack.run(all[k].code, m.data(), nullptr, nullptr);
        // A statement leaves no cell: the flat run leaves the stack as
        // the interpreter does.
        EXPECT_EQ(execution_stack.height(), 0u);
      }
      // Compares values, known bytes and the bytes between cells. The assertion ends the test at
      // the first difference.
      ASSERT_EQ(flat, m) << "trial " << trial;
    }
  }
}

TEST(FlatActions, TheInterpreterRunsWhenTheStackLacksRoom) {
  const Code inc = {op(O::ADDR), X, op(O::LOAD32), op(O::PUSH), 1, op(O::ADD),
                    op(O::ADDR), X, op(O::STORE32)};
  FlatActions table;
  table.build({&inc}, 0);
  std::vector<uint8_t> m(kMemory, 0);
  // The value bytes are zero already, and the byte after the four value bytes says whether they
  // are known.
  m[X + 4] = 1;  // x is a known 0
  // A run for effects may leave cells; the interpreter would overflow
  // within three cells of the capacity.
  Code fill;
  // Leaves two cells free: with a capacity of 10, i runs from 0 to 7 and eight pushes are made.
  // Adding 2 on the left avoids an unsigned wrap that subtracting from a tiny capacity would
  // cause.
  for (uint32_t i = 0; i + 2 < execution_stack.capacity(); ++i) {
    fill.push_back(op(O::PUSH));
    fill.push_back(0);
  }
  execution_stack.run(fill, nullptr, nullptr, nullptr);
  // This program has a flat form, as the second run shows, so the refusal comes from the stack
  // height alone.
  EXPECT_FALSE(table.run(0, m.data()));
  execution_stack.top();  // empties the stack
  EXPECT_TRUE(table.run(0, m.data()));
  int32_t x;
  // Reads the first four bytes of the image, so it relies on X being offset 0.
  std::memcpy(&x, m.data(), 4);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(m[X + 4], 1);
}

}  // namespace
}  // namespace tivak
