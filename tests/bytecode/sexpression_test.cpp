// Compiled-expression handles: empty handles, sharing, forwarding, copies,
// and the evaluations available before the interpreter.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"

namespace tivak {
namespace {

class SExpressionTest : public ::testing::Test {
 protected:
  CTS model{0, "coin"};
  const Variable* x = nullptr;  // state int32_t
  const Variable* k = nullptr;  // constant-memory int16_t

  SExpressionTest() {
    current_cts = &model;
    model.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    x = model.last_declared();
    model.declare("k", type_table.int16_type(), true, true, nullptr, false, false);
    k = model.last_declared();
    model.grow_constant_image();
  }
  ~SExpressionTest() override { current_cts = nullptr; }

  static lexpression::Litteral* lit(int32_t v) {
    return new lexpression::Litteral(RValue(v, true), 3);
  }
  lexpression::RLValue* rl(const Variable* v) {
    return new lexpression::RLValue(new lexpression::LValue(v, 3), 3);
  }
};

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
  e.clear();  // an empty handle stays empty
  EXPECT_TRUE(e.is_null());
  SExpression from_null(static_cast<GenericExpression*>(nullptr));
  EXPECT_TRUE(from_null.is_null());
}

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
  SExpression copy = a.copy(model);
  EXPECT_NE(copy.expression(), a.expression());
  EXPECT_EQ(copy.to_string(), a.to_string());
  copy.clear();
  EXPECT_TRUE(copy.is_null());
  a.clear();
  EXPECT_TRUE(a.is_null());
}

TEST_F(SExpressionTest, ForwardsPropertyAndInstructionQuestions) {
  SExpression nop(new instruction::Nop());
  EXPECT_TRUE(nop.is_nop());
  nop.clear();
  SExpression limit(new property::CostLimit(SExpression(lit(4)), false, 2));
  EXPECT_TRUE(limit.uses_cost());
  limit.clear();
  SExpression c(new lconstraint::Eq(rl(x), lit(1), 2));
  EXPECT_FALSE(c.uses_cost());
  ASSERT_EQ(c.conjunct_reads().size(), 1u);
  c.clear();
}

TEST_F(SExpressionTest, EqualsConstant) {
  struct Case {
    const char* name;
    GenericExpression* node;
    int64_t k;
    bool expected;
  };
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
  EXPECT_EQ(v.type(), type_table.int16_type());
  // Without a constant image the value is unknown.
  EXPECT_TRUE(read.evaluate(nullptr, nullptr).is_unknown());
  read.clear();
}

TEST_F(SExpressionTest, ExecutesLiteralAssignmentsIntoTheVariableMemory) {
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  SExpression assign(new instruction::Assignment(new lexpression::LValue(x, 3), lit(7), 3));
  assign.execute(memory.data(), model.constant_image());
  assign.clear();
  int32_t stored = 0;
  std::memcpy(&stored, memory.data() + x->offset(), 4);
  EXPECT_EQ(stored, 7);
  EXPECT_EQ(memory[x->flag_offset()], 1);
}

TEST_F(SExpressionTest, OtherEvaluationsAreNotAvailableYet) {
  SExpression sum(new lexpression::Addition(lit(1), lit(2), 3));
  EXPECT_EXIT(sum.evaluate(nullptr, nullptr), ::testing::ExitedWithCode(1),
              "expression evaluation not available yet");
  EXPECT_EXIT(sum.execute(nullptr, nullptr), ::testing::ExitedWithCode(1),
              "expression evaluation not available yet");
  // Compiling goes through code generation, which the node refuses.
  SProgram p;
  EXPECT_EXIT(sum.append_code(p), ::testing::ExitedWithCode(1),
              "Line: 3: Cannot generate code for expression: \\( 1 \\+ 2 \\)");
  sum.clear();
}

}  // namespace
}  // namespace tivak
