// Flat forms of conditions: which programs have one, and on random memories
// (values near the constants, cells known or not) every decision equals
// the interpreter's answer, and a program whose cells are all known is
// always decided.

#include "bytecode/flat_guards.hpp"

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

Code load32(int64_t at) { return cell(at, O::LOAD32); }
Code cmp(O o) { return {op(o)}; }
// left && right, as the connective compiles it.
Code both(const Code& left, const Code& right) {
  // Layout of the result: left, JZU, its operand, right, AND. The left answer stays on the stack
  // for AND to combine with the right one.
  Code c = left;
  c.push_back(op(O::JZU));
  // The distance counts from the operand's own position. For a right side of 6 words the operand
  // is 8: the right side takes the next 6 words, AND is the 7th, and the jump lands on the 8th,
  // just after AND.
  c.push_back(int64_t(right.size()) + 2);
  c.insert(c.end(), right.begin(), right.end());
  c.push_back(op(O::AND));
  return c;
}

// When the flag is false, the test demands that decide never gives an answer for the program,
// whatever the memory holds.
struct Case {
  const char* what;
  Code code;
  bool flat;
};

// Flat rows are a bare constant, or comparisons of one cell with a constant, joined by a chain
// nested to the left. The same chain nested to the right is refused, as are OR, NOT, masks and two
// cells in one comparison.
std::vector<Case> cases() {
  // The constants in these comparisons lie within -3 to 3, the range the test draws cell values
  // from, so both outcomes come up. A constant outside it could make a comparison one-sided and
  // fail the count at the end.
  const Code x_eq_2 = cat({load32(X), push(2), cmp(O::EQ)});
  const Code y_lt_1 = cat({{op(O::ADDR), Y, op(O::LOAD8)}, push(1), cmp(O::LOWER)});
  const Code two_le_z = cat({push(2), {op(O::ADDR), Z, op(O::LOAD16)}, cmp(O::LEQ)});
  const Code w_ne_m1 = cat({{op(O::ADDR), W, op(O::LOAD64)}, push(-1), cmp(O::NEQ)});
  // The right side folds to 0 + 1 = 1, so the test is element > 1.
  const Code a21_gt = cat({a_elem(2, 1, O::LOAD32), push(0), push(1), {op(O::ADD)}, cmp(O::GREATER)});
  // The right side folds to (3 - 2) * 2 = 2, so the test is element >= 2.
  const Code a10_ge = cat({a_elem(1, 0, O::LOAD32), push(3), push(2), {op(O::SUB)}, push(2), {op(O::MUL)},
                           cmp(O::GEQ)});
  return {
      {"one comparison", x_eq_2, true},
      {"int8 cell", y_lt_1, true},
      {"constant on the left", two_le_z, true},
      {"int64 cell, negative constant", w_ne_m1, true},
      {"two indices, folded sum", a21_gt, true},
      {"folded difference and product", a10_ge, true},
      {"chain of two", both(x_eq_2, a21_gt), true},
      {"chain of four", both(both(both(x_eq_2, y_lt_1), two_le_z), w_ne_m1), true},
      {"right-nested chain", both(x_eq_2, both(y_lt_1, a10_ge)), false},
      {"index out of range", cat({{op(O::ADDR), A, op(O::PUSH), 3, op(O::INDEX), 3, 10, 1,
                                   op(O::LOAD32)}, push(0), cmp(O::EQ)}), false},
      {"negative index", cat({{op(O::ADDR), A, op(O::PUSH), -1, op(O::INDEX), 3, 10, 1,
                               op(O::LOAD32)}, push(0), cmp(O::EQ)}), false},
      {"jump that does not land after AND", [&] {
         Code c = both(x_eq_2, y_lt_1);
         // Index size() holds JZU and the next one its operand; adding 1 moves the target one word
         // past the end of the program.
         c[x_eq_2.size() + 1] += 1;
         return c;
       }(), false},
      {"or", [&] {
         Code c = both(x_eq_2, y_lt_1);
         // Both replaced words are opcodes, so the length and the jump distance stay correct and
         // the connective alone causes the refusal.
         c[x_eq_2.size()] = op(O::JNZU);
         c.back() = op(O::OR);
         return c;
       }(), false},
      {"cell against cell", cat({load32(X), load32(W), cmp(O::EQ)}), false},
      {"negated", cat({x_eq_2, {op(O::NOT)}}), false},
      {"constant image", cat({{op(O::ADDRC), X, op(O::LOAD32)}, push(0), cmp(O::EQ)}), false},
      {"masked load", cat({load32(X), push(255), {op(O::BIT_AND)}, push(0), cmp(O::EQ)}), false},
      {"constant true", push(1), true},
      {"constant false", push(0), true},
      {"constant and more", cat({push(1), push(0), cmp(O::EQ)}), false},
      {"truncated", Code(x_eq_2.begin(), x_eq_2.end() - 1), false},
  };
}

TEST(FlatGuards, FlatFormsAndDecisionsAgreeWithTheInterpreter) {
  const std::vector<Case> all = cases();
  std::vector<const std::vector<int64_t>*> codes;
  for (const Case& c : all) codes.push_back(&c.code);
  codes.push_back(nullptr);  // a transition without a guard
  FlatGuards table;
  table.build(codes, 7);
  EXPECT_EQ(table.layout(), 7u);
  ASSERT_EQ(table.size(), all.size() + 1);
  // Unlike a missing action, a missing guard has no flat form.
  EXPECT_FALSE(table.has_flat_form(uint32_t(all.size())));
  std::vector<uint8_t> unknown_memory(kMemory, 0);
  // An index past the end is answered with undecided instead of being an error.
  EXPECT_EQ(table.decide(uint32_t(all.size()) + 5, unknown_memory.data()), FlatGuards::kUndecided);

  std::mt19937 rng(16);
  for (uint32_t k = 0; k < all.size(); ++k) {
    const Case& c = all[k];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table.has_flat_form(k), c.flat);
    // Indexed by the decision itself, which therefore has to be 0 or 1 whenever it is not
    // kUndecided.
    int decided[2] = {0, 0};
    for (int trial = 0; trial < 2000; ++trial) {
      std::vector<uint8_t> m(kMemory, 0);
      // Every cell known in half the trials, else each known with odds 3/4.
      const bool all_known = trial % 2 == 0;
      auto known = [&] { return all_known || rng() % 4 != 0; };
      // The cast comes before the subtraction because the generator is unsigned: a draw of 0 must
      // give -3, not a huge positive number.
      auto value = [&] { return int64_t(rng() % 7) - 3; };
      put(m, X, 4, value(), known());
      put(m, Y, 1, value(), known());
      put(m, Z, 2, value(), known());
      put(m, W, 8, value(), known());
      for (int r = 0; r < 3; ++r)
        for (int e = 0; e < 2; ++e) put(m, A + 10 * r + 5 * e, 4, value(), known());
      const int d = table.decide(k, m.data());
      if (!c.flat) {
        EXPECT_EQ(d, FlatGuards::kUndecided);
        continue;
      }
      if (all_known) {
        EXPECT_NE(d, FlatGuards::kUndecided);
      }
      // Reached without an answer just in trials that may hold unknown cells. There the flat form
      // may give up, and nothing is compared.
      if (d == FlatGuards::kUndecided) continue;
      ++decided[d];
      execution_stack.run(c.code, m.data(), nullptr, nullptr);
      const RValue v = execution_stack.top();
      // A decision is allowed only where the interpreter knows the answer too; deciding on an
      // unknown result would fail here.
      ASSERT_TRUE(v.known()) << "trial " << trial;
      EXPECT_EQ(v.to_integer() != 0, d == FlatGuards::kTrue) << "trial " << trial;
    }
    // Both answers occur, so the comparisons were really tested (a
    // constant gives one).
    if (c.flat && c.code.size() > 2) {
      // The rarest outcome is true for the chain of four: 1/7 * 4/7 * 2/7 * 6/7 is about 2
      // percent, or some 20 of the 1000 trials with all cells known.
      EXPECT_GT(decided[0], 0);
      EXPECT_GT(decided[1], 0);
    }
  }
}

}  // namespace
}  // namespace tivak
