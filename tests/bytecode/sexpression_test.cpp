// Compiled-expression handles: empty handles, sharing, forwarding, copies,
// compilation, and the three ways of running the code.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/sexpression.hpp"
#include "bytecode/state_queries.hpp"
#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {
namespace {

// Gives each test a fresh model with one variable in the state memory and one in the constant
// image, which most tests reach through the node builders below.
class SExpressionTest : public ::testing::Test {
 protected:
  CTS model{0, "coin"};
  const Variable* x = nullptr;  // state int32_t
  const Variable* k = nullptr;  // constant-memory int16_t

  SExpressionTest() {
    // Set before the declarations and the expression building, and cleared in the destructor,
    // because the model goes away with the fixture.
    current_cts = &model;
    model.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    x = model.last_declared();
    model.declare("k", type_table.int16_type(), true, true, nullptr, false, false);
    k = model.last_declared();
    // Comes after the declaration of k, so that the image has room for it; a later test writes k
    // there.
    model.grow_constant_image();
  }
  ~SExpressionTest() override { current_cts = nullptr; }

  // Allocates a new node on each call. The caller hands it to a parent node or a handle, and
  // clearing the handle deletes the tree, so one node must not go into two trees.
  static lexpression::Litteral* lit(int32_t v) {
    return new lexpression::Litteral(RValue(v, true), 3);
  }
  lexpression::RLValue* rl(const Variable* v) {
    return new lexpression::RLValue(new lexpression::LValue(v, 3), 3);
  }
};

// Null memories are fine throughout, since an empty handle has no code to run. Queries answer
// false or empty, and the transforming calls return empty handles again.
TEST_F(SExpressionTest, EmptyHandle) {
  SExpression e;
  EXPECT_TRUE(e.is_null());
  EXPECT_EQ(e.line(), -1);
  EXPECT_EQ(e.to_string(), "null");
  EXPECT_FALSE(e.is_constant());
  EXPECT_FALSE(e.is_constant_memory());
  EXPECT_FALSE(e.is_state_dependent());
  EXPECT_FALSE(e.has_unbound_parameter());
  EXPECT_FALSE(e.is_nop());
  EXPECT_FALSE(e.uses_cost());
  EXPECT_TRUE(e.conjunct_reads().empty());
  EXPECT_FALSE(e.equals_constant(0));
  const RValue v = e.evaluate(nullptr, nullptr);
  EXPECT_TRUE(v.is_unknown());
  // The unknown result has type int32, whereas a compiled run gives int64.
  EXPECT_EQ(v.type(), type_table.int32_type());
  e.execute(nullptr, nullptr);  // does nothing
  SProgram p;
  e.append_code(p);
  EXPECT_EQ(p.size(), 0u);
  CellSet cells;
  e.reads(cells);
  e.writes(cells);
  EXPECT_TRUE(cells.empty());
  EXPECT_TRUE(e.copy(model).is_null());
  EXPECT_TRUE(e.abstract_copy(model, {}).is_null());
  EXPECT_TRUE(e.instantiate(model, 0, 1).is_null());
  EXPECT_TRUE(e.eliminate_references(model, {}).is_null());
  // An absent constraint is the universe, an absent form the zero form.
  std::unique_ptr<Polyhedron> universe(e.linear_constraint(nullptr, nullptr, 2));
  EXPECT_TRUE(universe->is_universe());
  EXPECT_EQ(universe->space_dimension(), 2u);
  std::unique_ptr<LinearExpression> zero(e.linear_expression(nullptr, nullptr));
  EXPECT_EQ(*zero, LinearExpression());
  e.clear();  // an empty handle stays empty
  EXPECT_TRUE(e.is_null());
  SExpression from_null(static_cast<GenericExpression*>(nullptr));
  EXPECT_TRUE(from_null.is_null());
}

// Copying or assigning a handle shares one node without counting its users. Only copy(model) makes
// a second tree.
TEST_F(SExpressionTest, HandlesShareTheNodeAndClearDeletesIt) {
  SExpression a(new lexpression::Addition(rl(x), lit(1), 7));
  SExpression b = a;
  SExpression c;
  c = a;
  EXPECT_EQ(a.expression(), b.expression());
  EXPECT_EQ(a.expression(), c.expression());
  EXPECT_EQ(b.to_string(), "( x + 1 )");
  EXPECT_EQ(b.line(), 7);
  EXPECT_TRUE(b.is_state_dependent());
  EXPECT_FALSE(b.is_constant());
  CellSet cells;
  b.reads(cells);
  EXPECT_EQ(cells, (CellSet{4}));
  // The copy has its own node and so needs its own clear; that leaves the tree of a intact.
  SExpression copy = a.copy(model);
  EXPECT_NE(copy.expression(), a.expression());
  EXPECT_EQ(copy.to_string(), a.to_string());
  copy.clear();
  EXPECT_TRUE(copy.is_null());
  // Deletes the node that b and c also point to. Only a becomes null, so the other two must not be
  // used after this.
  a.clear();
  EXPECT_TRUE(a.is_null());
}

TEST_F(SExpressionTest, ForwardsPropertyAndInstructionQuestions) {
  SExpression nop(new instruction::Nop());
  EXPECT_TRUE(nop.is_nop());
  nop.clear();
  // The limit is itself a handle, wrapped around a literal, and it is the outer property that
  // reports the use of cost.
  SExpression limit(new property::CostLimit(SExpression(lit(4)), false, 2));
  EXPECT_TRUE(limit.uses_cost());
  limit.clear();
  SExpression c(new lconstraint::Eq(rl(x), lit(1), 2));
  EXPECT_FALSE(c.uses_cost());
  // A single comparison counts as one conjunct, so the list has one entry, where an empty handle
  // gives none.
  ASSERT_EQ(c.conjunct_reads().size(), 1u);
  c.clear();
}

TEST_F(SExpressionTest, EqualsConstant) {
  // Holds a raw node: the loop wraps it in a handle and clears that, so each row needs a node of
  // its own.
  struct Case {
    const char* name;
    GenericExpression* node;
    int64_t k;
    bool expected;
  };
  // The unknown literal is compared with 0 and still expected to differ: an unknown value equals
  // no constant, whatever number is stored beside it.
  const std::vector<Case> cases = {
      {"literal 0", lit(0), 0, true},
      {"literal 0 against 1", lit(0), 1, false},
      {"literal 5", lit(5), 5, true},
      {"int64 literal", new lexpression::Litteral(RValue(int64_t{-9}, true), 1), -9, true},
      {"unknown literal", new lexpression::Litteral(RValue(type_table.int32_type()), 1), 0, false},
      {"variable", rl(x), 0, false},
  };
  for (const Case& c : cases) {
    SExpression e(c.node);
    EXPECT_EQ(e.equals_constant(c.k), c.expected) << c.name;
    e.clear();
  }
}

TEST_F(SExpressionTest, EvaluatesLiteralsAndConstantsOfTheConstantImage) {
  // A literal needs neither memory, so both pointers may be null.
  SExpression l(lit(42));
  RValue v = l.evaluate(nullptr, nullptr);
  EXPECT_TRUE(v.known());
  EXPECT_EQ(v.to_integer(), 42);
  l.clear();

  // Store k := -3 into the constant image, then read it back.
  SExpression init(new instruction::Initialisation(k, lit(-3), 3));
  init.execute(nullptr, model.constant_image());
  init.clear();
  SExpression read(rl(k));
  v = read.evaluate(nullptr, model.constant_image());
  EXPECT_TRUE(v.known());
  EXPECT_EQ(v.to_integer(), -3);
  // The value of a run is the top cell, a 64-bit integer.
  EXPECT_EQ(v.type(), type_table.int64_type());
  // Without a constant image the value is unknown.
  EXPECT_TRUE(read.evaluate(nullptr, nullptr).is_unknown());
  read.clear();
}

TEST_F(SExpressionTest, ExecutesLiteralAssignmentsIntoTheVariableMemory) {
  // Starts with a clear known byte, so the 1 found at the end must come from the assignment.
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  SExpression assign(new instruction::Assignment(new lexpression::LValue(x, 3), lit(7), 3));
  assign.execute(memory.data(), model.constant_image());
  assign.clear();
  int32_t stored = 0;
  // Copying the bytes avoids reading an int32_t through a pointer that might not be aligned for
  // it.
  std::memcpy(&stored, memory.data() + x->offset(), 4);
  EXPECT_EQ(stored, 7);
  // A store sets the value and its known byte together; without the second, later reads would
  // treat x as unknown.
  EXPECT_EQ(memory[x->flag_offset()], 1);
}

TEST_F(SExpressionTest, EvaluatesCompiledArithmetic) {
  SExpression sum(new lexpression::Addition(lit(1), lit(2), 3));
  // Each literal takes two words, a push and its operand, and the addition one, which makes five.
  // The opcodes are written as plain numbers, so renumbering them breaks this check.
  EXPECT_EQ(sum.code(), (std::vector<int64_t>{0, 1, 0, 2, 24}));
  const RValue v = sum.evaluate(nullptr, nullptr);
  EXPECT_TRUE(v.known());
  EXPECT_EQ(v.to_integer(), 3);
  EXPECT_EQ(v.type(), type_table.int64_type());
  // The node is an addition and not a literal, so the comparison has to work out 1 + 2 first.
  EXPECT_TRUE(sum.equals_constant(3));
  EXPECT_FALSE(sum.equals_constant(4));
  sum.clear();

  // A variable read without memory is an unknown value.
  SExpression read(rl(x));
  EXPECT_TRUE(read.evaluate(nullptr, nullptr).is_unknown());
  read.clear();
}

TEST_F(SExpressionTest, ACopyOfAHandleCompilesForItself) {
  SExpression a(new lexpression::Multiplication(lit(6), lit(7), 3));
  // Copied before a has been compiled, so b cannot have received finished code.
  SExpression b = a;
  EXPECT_EQ(a.evaluate(nullptr, nullptr).to_integer(), 42);
  EXPECT_EQ(b.expression(), a.expression());
  EXPECT_EQ(b.code(), a.code());
  // Equal contents at different addresses: the handles share the tree, but each keeps its own
  // program.
  EXPECT_NE(&b.code(), &a.code());
  // Comes last because it deletes the node that b shares.
  a.clear();
}

TEST_F(SExpressionTest, ExecuteLeavesCellsThatTheNextEvaluationDiscards) {
  // A statement runs for its effect; a run that leaves a cell behind (here
  // a raw program) is cleaned up by the next evaluation.
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  // A proper statement stores its value and leaves nothing on the stack, unlike the raw program
  // further down.
  SExpression init(new instruction::Initialisation(x, lit(11), 3));
  init.execute(memory.data(), model.constant_image());
  init.clear();
  int32_t stored = 0;
  std::memcpy(&stored, memory.data() + x->offset(), 4);
  EXPECT_EQ(stored, 11);
  // Pushes 99 and never consumes it, which leaves one cell behind.
  execution_stack.run(std::vector<int64_t>{0, 99}, nullptr, nullptr, nullptr);
  EXPECT_EQ(execution_stack.height(), 1u);
  SExpression l(lit(5));
  // The answer must be 5 and not the leftover 99. Afterwards the height is 0, so the evaluation
  // removed both the old cell and its own result.
  EXPECT_EQ(l.evaluate(nullptr, nullptr).to_integer(), 5);
  EXPECT_EQ(execution_stack.height(), 0u);
  l.clear();
}

TEST_F(SExpressionTest, RecompilesWhenAnAddedStateVariableMovesOthers) {
  // n is not a state variable (a function parameter or local, say): a state
  // variable added later moves it behind the new one.
  model.declare("n", type_table.int32_type(), false, false, nullptr, false, false);
  const Variable* n = model.last_declared();
  // Builds n = x + 1, which reads one variable and writes another, so it depends on two offsets.
  SExpression set(new instruction::Assignment(new lexpression::LValue(n, 3),
                                              new lexpression::Addition(rl(x), lit(1), 3), 3));
  SExpression get(rl(n));
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  // Writes through the type, which sets the known byte as well; a bare copy of the number would
  // leave x unknown.
  type_table.int32_type()->set(memory.data() + x->offset(), RValue(4, true));
  set.execute(memory.data(), nullptr);
  // Both handles have now run with the first layout: 4 + 1 = 5. Their compiled code holds offsets
  // that the next declaration makes stale.
  EXPECT_EQ(get.evaluate(memory.data(), nullptr).to_integer(), 5);

  const uint64_t old_offset = n->offset();
  const Variable* obs = model.find_or_add_variable("obs");
  // If n had not moved, old code would still be right and the rest of the test would prove
  // nothing, so the test stops here.
  ASSERT_NE(n->offset(), old_offset);
  // The new variable makes the memory larger, so the image is sized again and refilled. Offsets
  // have to be read from the variables anew.
  memory.assign(model.variables().memory_size(), 0);
  type_table.int32_type()->set(memory.data() + x->offset(), RValue(6, true));
  // A marker: a store aimed at the wrong place could overwrite this -1, and the check after the
  // run would show it.
  type_table.int32_type()->set(memory.data() + obs->offset(), RValue(-1, true));
  set.execute(memory.data(), nullptr);
  // The right cells: n at its new place, the new variable untouched.
  EXPECT_EQ(type_table.int32_type()->integer_at(memory.data() + n->offset()), 7);
  EXPECT_EQ(type_table.int32_type()->integer_at(memory.data() + obs->offset()), -1);
  EXPECT_EQ(get.evaluate(memory.data(), nullptr).to_integer(), 7);
  set.clear();
  get.clear();
}

// Fixed answers in place of a real state. The two pointers are borrowed, so the memory must
// outlive this object and must not be reallocated while it is in use.
struct QueriedState : StateQueries {
  uint8_t* memory;
  uint8_t* constants;
  QueriedState(uint8_t* m, uint8_t* c) : memory(m), constants(c) {}
  uint8_t* state_memory() const override { return memory; }
  uint8_t* constant_memory() const override { return constants; }
  bool deadlock() const override { return true; }
  bool no_control_enabled() const override { return false; }
  bool bounded(int64_t) const override { return false; }
  // True from 2 upwards, so a bound of 1 fails, which is what the Steps check relies on.
  bool depth_within(int64_t k, bool) const override { return k >= 2; }
  bool last_fired_is(uint32_t) const override { return false; }
};

TEST_F(SExpressionTest, EvaluatesInAState) {
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  SExpression set(new instruction::Assignment(new lexpression::LValue(x, 3), lit(4), 3));
  // Stores x = 4 in the buffer that the state points to, which makes the first half of the guard
  // true.
  set.execute(memory.data(), nullptr);
  set.clear();
  QueriedState state(memory.data(), model.constant_image());

  // Both halves hold, x == 4 from memory and the deadlock from the state object, so the
  // conjunction gives 1.
  SExpression guard(new property::And(new lconstraint::Eq(rl(x), lit(4), 3),
                                      new property::Deadlock(3), 3));
  RValue v = guard.evaluate_in_state(state);
  EXPECT_TRUE(v.known());
  EXPECT_EQ(v.to_integer(), 1);
  // Outside a state the state query has no answer.
  EXPECT_TRUE(guard.evaluate(memory.data(), nullptr).is_unknown());
  guard.clear();

  SExpression steps(new property::Steps(1, false, 3));
  // The state accepts bounds of 2 or more, so a bound of 1 gives 0.
  EXPECT_EQ(steps.evaluate_in_state(state).to_integer(), 0);
  steps.clear();

  // An absent predicate reads as false.
  SExpression empty;
  v = empty.evaluate_in_state(state);
  // Differs from plain evaluate on an empty handle, which returns an unknown value; here the
  // result is a known 0.
  EXPECT_TRUE(v.known());
  EXPECT_EQ(v.to_integer(), 0);
  EXPECT_EQ(v.type(), type_table.int32_type());
}

TEST_F(SExpressionTest, EqualsConstantFoldsWithoutMemory) {
  struct Case {
    const char* name;
    GenericExpression* node;
    int64_t k;
    bool expected;
  };
  // Folding succeeds when the code needs no memory, as 2 + 1 = 3 does. A read of k has no image to
  // read from, and 2 plus an unknown is unknown, so neither equals its constant. The true
  // constraint counts as 1.
  const std::vector<Case> cases = {
      {"2 + 1", new lexpression::Addition(lit(2), lit(1), 1), 3, true},
      {"constant of the constant image (state-dependent read)", rl(k), 0, false},
      {"unknown value", new lexpression::Addition(lit(2), new lexpression::Litteral(RValue(type_table.int32_type()), 1), 1), 2, false},
      {"true", new lconstraint::True(1), 1, true},
  };
  for (const Case& c : cases) {
    SExpression e(c.node);
    EXPECT_EQ(e.equals_constant(c.k), c.expected) << c.name;
    e.clear();
  }
}

}  // namespace
}  // namespace tivak
