// Texts, predicates, cells and copies of the numeric expressions, access
// expressions and constraints.

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

#include "language/instruction.hpp"
#include "language/expression_fixture.hpp"

namespace tivak {
namespace {

using namespace testing_support;
using namespace lexpression;

// Builds small expression, access and constraint trees over the fixture's variables and checks
// what the nodes answer: their text, predicates, touched cells, copies, negations and the messages
// they exit with. Most tests are tables whose rows hold a builder function; the loop calls it,
// hands the root to own and compares the answers. Builders run inside the loop, so nodes are
// created after the fixture has filled its model and set current_cts. Google Test makes a new
// fixture for each test, so a parameter added to the model in one test is not there in the next.
class ExpressionTest : public ::testing::Test, public ModelFixture {};

TEST_F(ExpressionTest, TextsOfNumericExpressionsAndConstraints) {
  // The qualified name is needed: the using directive for lexpression makes a second Parameter
  // visible here, so the bare name would be ambiguous.
  tivak::Parameter* pp = model.add_parameter(tivak::Parameter(0, "p", 0, false));
  struct Case {
    std::function<GenericExpression*()> build;
    std::string text;
  };
  // Binary operators print their own parentheses, min and max print as calls, and a literal built
  // from a type alone prints as Unknown. A field prints by its index, not its name, so field g of
  // r is r.1.
  const std::vector<Case> cases = {
      {[] { return lit(3); }, "3"},
      {[] { return new Litteral(RValue(type_table.int32_type()), 1); }, "Unknown"},
      {[] { return new SyntaxParameter(3, 1); }, "$3"},
      {[] { return new Abstracted(1); }, "Abstracted"},
      {[&] { return new lexpression::Parameter(pp, 1); }, "p"},
      {[&] { return rl(x); }, "x"},
      {[&] { return new Addition(rl(x), lit(1), 1); }, "( x + 1 )"},
      {[&] { return new Subtraction(rl(x), lit(1), 1); }, "( x - 1 )"},
      {[&] { return new Multiplication(rl(x), lit(1), 1); }, "( x * 1 )"},
      {[&] { return new Division(rl(x), lit(1), 1); }, "( x / 1 )"},
      {[&] { return new Modulo(rl(x), lit(1), 1); }, "( x % 1 )"},
      {[&] { return new Min(rl(x), lit(1), 1); }, "min ( x, 1 )"},
      {[&] { return new Max(rl(x), lit(1), 1); }, "max ( x, 1 )"},
      {[&] { return new BitAnd(rl(x), lit(1), 1); }, "( x & 1 )"},
      {[&] { return new BitOr(rl(x), lit(1), 1); }, "( x | 1 )"},
      {[&] { return new ShiftL(rl(x), lit(1), 1); }, "( x << 1 )"},
      {[&] { return new ShiftR(rl(x), lit(1), 1); }, "( x >> 1 )"},
      {[&] { return new BitNot(rl(x), 1); }, "~ ( x )"},
      {[&] { return new lconstraint::Eq(rl(x), lit(3), 1); }, "( x == 3 )"},
      {[&] { return new lconstraint::Neq(rl(x), lit(3), 1); }, "( x != 3 )"},
      {[&] { return new lconstraint::Leq(rl(x), lit(3), 1); }, "( x <= 3 )"},
      {[&] { return new lconstraint::Geq(rl(x), lit(3), 1); }, "( x >= 3 )"},
      {[&] { return new lconstraint::Less(rl(x), lit(3), 1); }, "( x < 3 )"},
      {[&] { return new lconstraint::Greater(rl(x), lit(3), 1); }, "( x > 3 )"},
      {[] { return new lconstraint::True(1); }, "true"},
      {[] { return new lconstraint::False(1); }, "false"},
      {[&] { return new SubscriptAccess(lv(a), SExpression(rl(x)), 1); }, "a[x]"},
      {[&] { return new FieldAccess(lv(r), 1, 1); }, "r.1"},
      {[&] {
         // The elements of a are int32_t and have no fields, so this path serves only to check the
         // text: the inner access gives a[2], then the outer one appends .0.
         return new FieldAccess(new SubscriptAccess(lv(a), SExpression(lit(2)), 1), 0, 1);
       },
       "a[2].0"},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    EXPECT_EQ(node->to_string(), c.text);
  }
}

// For a binary node, constancy needs both operands, while state dependence and an unbound
// parameter need just one. So 1 * p is not constant although 1 is, and x <= p is both state
// dependent and unbound. The four answers are separate: k is constant and still state dependent,
// and a fixed parameter is constant but not constant memory.
TEST_F(ExpressionTest, StructuralPredicatesCombineOperands) {
  tivak::Parameter* p = model.add_parameter(tivak::Parameter(0, "p", 0, false));
  // q differs from p in its last argument: true makes it count as constant and bound, while p with
  // false stays unbound and not constant.
  tivak::Parameter* q = model.add_parameter(tivak::Parameter(1, "q", 7, true));
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    bool constant, constant_memory, state_dependent, unbound;
  };
  const std::vector<Case> cases = {
      {"literal", [] { return lit(1); }, true, true, false, false},
      {"variable", [&] { return rl(x); }, false, false, true, false},
      {"constant k", [&] { return rl(k); }, true, true, true, false},
      {"unfixed parameter", [&] { return new lexpression::Parameter(p, 1); }, false, false, false,
       true},
      {"fixed parameter", [&] { return new lexpression::Parameter(q, 1); }, true, false, false,
       false},
      {"1 + 2", [] { return new Addition(lit(1), lit(2), 1); }, true, true, false, false},
      {"x + 1", [&] { return new Addition(rl(x), lit(1), 1); }, false, false, true, false},
      {"1 * p", [&] { return new Multiplication(lit(1), new lexpression::Parameter(p, 1), 1); },
       false, false, false, true},
      {"x <= p",
       [&] { return new lconstraint::Leq(rl(x), new lexpression::Parameter(p, 1), 1); }, false,
       false, true, true},
      {"1 == 2", [] { return new lconstraint::Eq(lit(1), lit(2), 1); }, true, true, false, false},
      {"true", [] { return new lconstraint::True(1); }, true, true, false, false},
      // An element of a state array reads the state, whatever its index.
      {"a[0]", [&] { return new RLValue(new SubscriptAccess(lv(a), SExpression(lit(0)), 1), 1); },
       false, false, true, false},
      {"abstracted", [] { return new Abstracted(1); }, true, false, false, false},
      {"~ x", [&] { return new BitNot(rl(x), 1); }, false, false, true, false},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    // The row's name goes into the failure message because a mismatch between two bools would not
    // tell which row failed.
    EXPECT_EQ(node->is_constant(), c.constant) << c.name;
    EXPECT_EQ(node->is_constant_memory(), c.constant_memory) << c.name;
    EXPECT_EQ(node->is_state_dependent(), c.state_dependent) << c.name;
    EXPECT_EQ(node->has_unbound_parameter(), c.unbound) << c.name;
  }
}

TEST_F(ExpressionTest, KindPredicates) {
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    // The columns overlap on purpose: x == 1 is both a linear constraint and a linear expression
    // but not numeric, and a record lvalue is a linear expression without being numeric.
    bool linear_expression, linear_constraint, numeric, property, simple, instruction, access;
  };
  const std::vector<Case> cases = {
      {"literal", [] { return lit(1); }, true, false, true, true, true, false, false},
      {"x + 1", [&] { return new Addition(rl(x), lit(1), 1); }, true, false, true, true, true,
       false, false},
      {"x == 1", [&] { return new lconstraint::Eq(rl(x), lit(1), 1); }, true, true, false, true,
       true, false, false},
      {"lvalue", [&] { return lv(x); }, true, false, true, true, true, false, true},
      {"record lvalue", [&] { return lv(r); }, true, false, false, true, true, false, true},
      {"nop", [] { return new instruction::Nop(); }, false, false, false, false, false, true,
       false},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    EXPECT_EQ(node->is_linear_expression(), c.linear_expression) << c.name;
    EXPECT_EQ(node->is_linear_constraint(), c.linear_constraint) << c.name;
    EXPECT_EQ(node->is_numeric(), c.numeric) << c.name;
    EXPECT_EQ(node->is_property(), c.property) << c.name;
    // The cast to Property is valid only for a node that is one, so is_simple is asked under this
    // guard. For the nop row the simple column is therefore not compared.
    if (c.property) {
      EXPECT_EQ(static_cast<Property*>(node.get())->is_simple(), c.simple) << c.name;
    }
    EXPECT_EQ(node->is_instruction(), c.instruction) << c.name;
    EXPECT_EQ(node->is_access_expression(), c.access) << c.name;
  }
  auto l = own(lit(1));
  auto v = own(rl(x));
  auto ab = own(new Abstracted(1));
  EXPECT_TRUE(l->is_litteral());
  EXPECT_FALSE(l->is_rlvalue());
  EXPECT_TRUE(v->is_rlvalue());
  // A read of x is two nodes: the outer one answers to is_rlvalue, and the one it wraps, reached
  // by lvalue(), answers to is_lvalue.
  EXPECT_TRUE(v->lvalue()->is_lvalue());
  EXPECT_TRUE(ab->is_abstracted());
}

TEST_F(ExpressionTest, DefaultAnswersOfANodeOverridingNoPredicate) {
  // A nop overrides none of the predicate and cell slots.
  instruction::Nop nop;
  // Going through a const reference to the base class shows that these answers come from the
  // common interface and need no change to the node.
  const GenericExpression& g = nop;
  EXPECT_FALSE(g.is_constant());
  EXPECT_FALSE(g.is_constant_memory());
  EXPECT_FALSE(g.is_state_dependent());
  EXPECT_FALSE(g.has_unbound_parameter());
  EXPECT_FALSE(g.is_lvalue());
  EXPECT_FALSE(g.is_litteral());
  EXPECT_FALSE(g.is_rlvalue());
  EXPECT_FALSE(g.is_linear_expression());
  EXPECT_FALSE(g.is_numeric());
  EXPECT_FALSE(g.is_linear_constraint());
  EXPECT_FALSE(g.is_control());
  EXPECT_FALSE(g.is_property());
  EXPECT_FALSE(g.is_access_expression());
  EXPECT_FALSE(g.is_reference_access());
  EXPECT_FALSE(g.is_abstracted());
  EXPECT_FALSE(g.equals_value(0));
  EXPECT_TRUE(g.is_instruction());
  EXPECT_TRUE(nop.is_nop());
  // A nop is built without a line number and reports -1.
  EXPECT_EQ(nop.line(), -1);
  // One set serves both calls, since reads and writes add to the set they are given; it stays
  // empty only if neither adds a cell.
  CellSet cells;
  g.reads(cells);
  g.writes(cells);
  EXPECT_TRUE(cells.empty());
}

TEST_F(ExpressionTest, EqualsValueOfLiterals) {
  // The comparison goes by value and not by the literal's type: an int64_t or uint32_t holding
  // 2147483647 matches the same int32_t.
  EXPECT_TRUE(own(new Litteral(RValue(int64_t{2147483647}, true), 1))->equals_value(2147483647));
  EXPECT_TRUE(own(new Litteral(RValue(uint32_t{2147483647u}, true), 1))->equals_value(2147483647));
  // Cut to 32 bits, 2147483648 would become -2147483648 and match wrongly, so the wide value must
  // not be narrowed before comparing. The expected number is written as a subtraction because
  // 2147483648 does not fit an int.
  EXPECT_FALSE(
      own(new Litteral(RValue(int64_t{2147483648LL}, true), 1))->equals_value(-2147483647 - 1));
  // Only the node itself is looked at and nothing is folded: 1 + 1 does not equal 2 here.
  EXPECT_FALSE(own(new Addition(lit(1), lit(1), 1))->equals_value(2));
}

// A scalar's key is the last byte of its slot, so element 2 of a has key 14 + 5 * 2 = 24. An index
// that is not a literal could select any element, so a[y] yields the four element keys, and its
// reads also include 9 for y. A constant-memory variable yields no cell. For x + y, writes reports
// the operands' cells just as reads does.
TEST_F(ExpressionTest, CellsOfAccessPaths) {
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    CellSet writes, reads;
  };
  // Layout: x 0..4 (key 4), y 5..9 (key 9), a 10..29 (element i key 14+5i),
  // r 30..35 (f key 31, g key 34).
  const CellSet all_a = {14, 19, 24, 29};
  const std::vector<Case> cases = {
      {"x", [&] { return lv(x); }, {4}, {4}},
      {"a[2]", [&] { return new SubscriptAccess(lv(a), SExpression(lit(2)), 1); }, {24}, {24}},
      {"a[y]", [&] { return new SubscriptAccess(lv(a), SExpression(rl(y)), 1); }, all_a,
       {9, 14, 19, 24, 29}},
      {"r.1", [&] { return new FieldAccess(lv(r), 1, 1); }, {34}, {34}},
      {"constant k", [&] { return lv(k); }, {}, {}},
      {"x + y", [&] { return new Addition(rl(x), rl(y), 1); }, {4, 9}, {4, 9}},
      {"~ x", [&] { return new BitNot(rl(x), 1); }, {4}, {4}},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    // Both calls add to their argument, so each row starts with two fresh sets; reusing them would
    // carry cells over from earlier rows.
    CellSet w, rd;
    node->writes(w);
    node->reads(rd);
    EXPECT_EQ(w, c.writes) << c.name;
    EXPECT_EQ(rd, c.reads) << c.name;
  }
}

TEST_F(ExpressionTest, AccessTypesAndStaticAddresses) {
  // The address of a[y] depends on the value of y, so it is not static, while the field r.1 sits
  // at a fixed place. The root variable is the array at the base of the path, not the index.
  auto element = own(new SubscriptAccess(lv(a), SExpression(rl(y)), 1));
  EXPECT_EQ(element->access_type(), type_table.int32_type());
  EXPECT_FALSE(element->has_static_address());
  EXPECT_EQ(element->root_variable(), a);
  auto field = own(new FieldAccess(lv(r), 1, 1));
  EXPECT_EQ(field->access_type(), type_table.int16_type());
  EXPECT_TRUE(field->has_static_address());
  EXPECT_TRUE(field->is_numeric());
  // Being numeric depends on the type the path ends at: a whole array is not numeric, although the
  // int16_t field above is.
  EXPECT_FALSE(own(lv(a))->is_numeric());
}

// What happens to a dropped operand depends on the parent. Arithmetic, comparisons and Not
// collapse with it, BitNot and a subscript keep their shape around it, and And and Or leave only
// the surviving side. An assignment to a dropped variable becomes a nop, but one to a kept
// variable stays and receives an abstracted value.
TEST_F(ExpressionTest, AbstractCopyCollapsesAbstractedOperands) {
  const CellSet kept = {9, 30};  // the keys of y and a (an array's key is its end), not x
  struct Case {
    std::function<GenericExpression*()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] { return new Addition(rl(x), lit(1), 1); }, "Abstracted"},
      {[&] { return new Addition(lit(1), rl(x), 1); }, "Abstracted"},
      {[&] { return new Addition(rl(y), lit(1), 1); }, "( y + 1 )"},
      {[&] { return new BitNot(rl(x), 1); }, "~ ( Abstracted )"},
      {[&] { return new lconstraint::Eq(rl(x), lit(3), 1); }, "Abstracted"},
      {[&] { return new lconstraint::Leq(lit(3), rl(y), 1); }, "( 3 <= y )"},
      {[&] { return new RLValue(new SubscriptAccess(lv(a), SExpression(rl(x)), 1), 1); },
       "a[Abstracted]"},
      {[&] { return new property::And(new lconstraint::Eq(rl(x), lit(3), 1),
                                      new lconstraint::Eq(rl(y), lit(1), 1), 1); },
       "( y == 1 )"},
      {[&] { return new property::Or(new lconstraint::Eq(rl(y), lit(1), 1),
                                     new lconstraint::Eq(rl(x), lit(3), 1), 1); },
       "( y == 1 )"},
      {[&] { return new property::Not(new lconstraint::Eq(rl(x), lit(3), 1), 1); },
       "Abstracted"},
      {[&] { return new instruction::Assignment(lv(x), lit(1), 1); }, "nop"},
      {[&] { return new instruction::Assignment(lv(y), rl(x), 1); }, "y = Abstracted"},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    // The copy is a separate tree with its own owner, so the original must be released too.
    auto copy = own(node->abstract_copy(model, kept));
    EXPECT_EQ(copy->to_string(), c.text);
  }
  // A path whose root is abstracted away collapses as a whole.
  auto path = own(new SubscriptAccess(lv(a), SExpression(rl(y)), 1));
  // With only x's key kept, both a and y are gone. The missing root decides: the result is a bare
  // abstracted node, not a[Abstracted], which is what a dropped index alone gives.
  auto collapsed = own(path->abstract_copy(model, {4}));
  EXPECT_TRUE(collapsed->is_abstracted());
  auto nop = own(own(new instruction::Assignment(lv(x), lit(1), 7))->abstract_copy(model, kept));
  EXPECT_EQ(nop->line(), -1);
}

TEST_F(ExpressionTest, InstantiateStaticParameter) {
  auto p = own(new SyntaxParameter(3, 5));
  // The second argument is the parameter's index and the third its value. On a match the result is
  // an int64_t literal, even for a small value such as 7, and it keeps the line of the parameter
  // it replaces.
  auto hit = own(p->instantiate(model, 3, 7));
  // A fatal assertion is needed because the cast below is valid only for a literal.
  ASSERT_TRUE(hit->is_litteral());
  EXPECT_EQ(hit->to_string(), "7");
  EXPECT_EQ(static_cast<Litteral*>(hit.get())->value().type(), type_table.int64_type());
  EXPECT_EQ(hit->line(), 5);
  // Index 2 does not match $3, so the result is an unchanged copy.
  auto miss = own(p->instantiate(model, 2, 7));
  EXPECT_EQ(miss->to_string(), "$3");
  // Substitution reaches the operands: $1 becomes 4 while x is copied as it is.
  auto sum = own(own(new Addition(new SyntaxParameter(1, 1), rl(x), 1))->instantiate(model, 1, 4));
  EXPECT_EQ(sum->to_string(), "( 4 + x )");
}

TEST_F(ExpressionTest, CopyIntoAnotherModel) {
  tivak::Parameter* p = model.add_parameter(tivak::Parameter(0, "p", 0, false));
  CTS other(0, "other");
  // The target needs its own x before the copy, because a missing variable is fatal, whereas a
  // missing parameter is added on the way.
  other.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
  ASSERT_EQ(other.find_parameter("p"), nullptr);
  auto e = own(new Addition(rl(x), new lexpression::Parameter(p, 1), 4));
  auto c = own(e->copy(other));
  EXPECT_EQ(c->to_string(), "( x + p )");
  EXPECT_EQ(c->line(), 4);
  ASSERT_NE(other.find_parameter("p"), nullptr);
  EXPECT_EQ(other.nparams(), 1u);
  // The copy refers to the target's own variable.
  const auto* sum = static_cast<const Addition*>(c.get());
  const auto* read = static_cast<const RLValue*>(sum->left());
  // Comparing pointers matters here: the text would read the same if the copy still pointed at the
  // variable of the source model.
  EXPECT_EQ(static_cast<const LValue*>(read->lvalue())->variable(), other.find("x"));
  // A second copy finds the parameter instead of adding it again.
  own(e->copy(other));
  EXPECT_EQ(other.nparams(), 1u);
}

TEST_F(ExpressionTest, CopyOfVariableMissingInTargetFails) {
  CTS other(0, "other");
  auto e = own(lv(y, 4));
  EXPECT_EXIT(e->copy(other), ::testing::ExitedWithCode(1),
              "Line 4: Could not find variable when copying LValue\\.");
}

// Each comparison negates to its exact complement, boundary included: for x equal to 3, x <= 3
// holds and its negation x > 3 does not.
TEST_F(ExpressionTest, NegationOfConstraints) {
  struct Case {
    std::function<LConstraint*()> build;
    std::string negated;
  };
  const std::vector<Case> cases = {
      {[&] { return new lconstraint::Eq(rl(x), lit(3), 1); }, "( x != 3 )"},
      {[&] { return new lconstraint::Neq(rl(x), lit(3), 1); }, "( x == 3 )"},
      {[&] { return new lconstraint::Leq(rl(x), lit(3), 1); }, "( x > 3 )"},
      {[&] { return new lconstraint::Geq(rl(x), lit(3), 1); }, "( x < 3 )"},
      {[&] { return new lconstraint::Less(rl(x), lit(3), 1); }, "( x >= 3 )"},
      {[&] { return new lconstraint::Greater(rl(x), lit(3), 1); }, "( x <= 3 )"},
      {[] { return new lconstraint::True(1); }, "false"},
      {[] { return new lconstraint::False(1); }, "true"},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    auto once = own(node->negate(model));
    EXPECT_EQ(once->to_string(), c.negated);
    auto twice = own(once->negate(model));
    EXPECT_EQ(twice->to_string(), node->to_string());
    // Dereferencing the pointers makes typeid compare the dynamic classes, so negating twice must
    // restore the same kind of node and not merely the same text.
    EXPECT_EQ(typeid(*twice), typeid(*node));
  }
  // A numeric expression negates by the default: not over its copy.
  auto n = own(own(new Addition(rl(x), lit(1), 2))->negate(model));
  EXPECT_EQ(n->to_string(), "not (( x + 1 ))");
  EXPECT_EQ(n->line(), 2);
}

TEST_F(ExpressionTest, RefusalsOfLinearFormsAndAbstraction) {
  auto m = own(new Min(lit(1), lit(2), 3));
  EXPECT_EXIT(m->linear_expression(nullptr, nullptr), ::testing::ExitedWithCode(1),
              "Line 3: cannot use this operator with parameters: min \\( 1, 2 \\)");
  // Empty vectors are enough, because these calls exit with a message before any result could
  // depend on them.
  const std::vector<bool> flags;
  const std::vector<int32_t> bounds;
  EXPECT_EXIT(m->parameter_abstraction(model, true, flags, flags, bounds, bounds),
              ::testing::ExitedWithCode(1),
              "Line 3: cannot use this operator with parameters: min \\( 1, 2 \\)");
  instruction::Nop nop;
  EXPECT_EXIT(nop.parameter_abstraction(model, true, flags, flags, bounds, bounds),
              ::testing::ExitedWithCode(1),
              "Cannot use parameter abstraction with anything else than linear expression");
  // Being a linear constraint does not give an equality a linear expression of its own: asked for
  // one directly, it refuses just as min does.
  auto c = own(new lconstraint::Eq(rl(x), lit(1), 6));
  EXPECT_EXIT(c->linear_expression(nullptr, nullptr), ::testing::ExitedWithCode(1),
              "Line 6: cannot use this operator with parameters: \\( x == 1 \\)");
}

TEST_F(ExpressionTest, CodeGenerationDefaultFailure) {
  // A syntax parameter has to be replaced through instantiate before code is generated; left in
  // place, it is fatal.
  auto e = own(new SyntaxParameter(2, 5));
  EXPECT_EXIT(e->generate_code(), ::testing::ExitedWithCode(1),
              "Line: 5: Cannot generate code for expression: \\$2");
}

TEST_F(ExpressionTest, LiteralAccessInterface) {
  auto l = own(lit(9));
  EXPECT_EQ(l->access_type(), type_table.int32_type());
  EXPECT_EQ(l->root_variable(), nullptr);
  EXPECT_TRUE(l->has_static_address());
  uint8_t* out = nullptr;
  // A literal needs no memory, so both memory pointers may be null. The out pointer carries the
  // value 9 itself and not an address, so it must not be dereferenced.
  Variable v = l->access(nullptr, nullptr, &out);
  EXPECT_EQ(v.name(), "#tivak_rvalue");
  EXPECT_TRUE(v.is_constant());
  EXPECT_FALSE(v.in_constant_memory());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(out), 9u);
}

TEST_F(ExpressionTest, UnknownIndexDesignatesTheWholeArray) {
  auto e = own(new SubscriptAccess(lv(a), SExpression(new Litteral(RValue(type_table.int32_type()), 1)), 1));
  // With null memory pointers the path must resolve without reading memory. The result is marked
  // by its name and by an unusual pair, in constant memory yet not constant, and it keeps the
  // offset of the whole array.
  Variable v = e->access(nullptr, nullptr, nullptr);
  EXPECT_EQ(v.name(), "#tivak_unknown_access");
  EXPECT_TRUE(v.in_constant_memory());
  EXPECT_FALSE(v.is_constant());
  EXPECT_EQ(v.offset(), a->offset());
  CellSet w;
  e->writes(w);
  // An unknown literal index is treated like a variable one: the write may hit any of the four
  // elements.
  EXPECT_EQ(w, (CellSet{14, 19, 24, 29}));
}

}  // namespace
}  // namespace tivak
