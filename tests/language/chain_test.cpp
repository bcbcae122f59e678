// Long chains of operators, connectives and statements (a + b + ...,
// p and q or ..., s1, s2, ...): each is a tree as deep as it is long. The
// tests run on a thread with a small stack, on which a walk that recursed
// along the chain would overflow. Every walk (text, predicates, cells,
// code, the copies, negation, destruction) must get through and give what
// the recursive definition gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "language/expression_fixture.hpp"
#include "language/instruction.hpp"
#include "language/property.hpp"
#include "numeric/polyhedron.hpp"
#include "small_stack.hpp"

namespace tivak {
namespace {

using namespace testing_support;

// Chains of kLength nodes, walked on a small stack.
constexpr int kLength = 20000;

class ChainTest : public ::testing::Test, public ModelFixture {
 protected:
  ChainTest() : memory(model.variables().memory_size(), 0) {
    store(x, 5);
    store(y, 0);
  }
  void store(const Variable* v, int32_t value) {
    v->type()->set(memory.data() + v->offset(), RValue(value, true));
  }
  RValue value_of(GenericExpression* node) {
    return SExpression(node).evaluate(memory.data(), model.constant_image());
  }
  int64_t value_of(const Variable* v) {
    auto read = own(rl(v));
    return value_of(read.get()).to_integer();
  }
  LConstraint* x_eq(int v) { return new lconstraint::Eq(rl(x), lit(v), 1); }

  std::vector<uint8_t> memory;
};

// x + 1 - 2 + 1 - 2 ... with kLength operators, and its text built
// alongside: "( ( x + 1 ) - 2 )" for two of them.
TEST_F(ChainTest, OperatorChain) {
  on_small_stack([&] {
    LExpression* e = rl(x);
    std::string opened, rest;
    int32_t value = 5;
    for (int i = 0; i < kLength; ++i) {
      opened += "( ";
      if (i % 2 == 0) {
        e = new lexpression::Addition(e, lit(1), 1);
        rest += " + 1 )";
        value += 1;
      } else {
        e = new lexpression::Subtraction(e, lit(2), 1);
        rest += " - 2 )";
        value -= 2;
      }
    }
    auto chain = own(e);
    const std::string text = opened + "x" + rest;
    EXPECT_EQ(chain->to_string(), text);
    EXPECT_TRUE(chain->is_numeric());
    EXPECT_TRUE(chain->is_state_dependent());
    EXPECT_FALSE(chain->is_constant());
    EXPECT_FALSE(chain->is_constant_memory());
    EXPECT_FALSE(chain->has_unbound_parameter());
    CellSet reads, writes;
    chain->reads(reads);
    chain->writes(writes);
    EXPECT_EQ(reads, (CellSet{4}));
    EXPECT_EQ(writes, (CellSet{4}));
    EXPECT_EQ(value_of(chain.get()).to_integer(), value);

    auto copy = own(chain->copy(model));
    EXPECT_EQ(copy->to_string(), text);
    EXPECT_EQ(value_of(copy.get()).to_integer(), value);
    EXPECT_EQ(own(chain->instantiate(model, 0, 7))->to_string(), text);
    EXPECT_EQ(own(chain->eliminate_references(model, Bindings()))->to_string(), text);
    EXPECT_EQ(own(chain->abstract_copy(model, CellSet{4}))->to_string(), text);
    // x abstracted away: the whole chain collapses into its placeholder.
    EXPECT_EQ(own(chain->abstract_copy(model, CellSet{}))->to_string(), "Abstracted");
  });
}

// The constant predicates look at every operand, the last one included.
TEST_F(ChainTest, ConstantChainUntilItsLastOperand) {
  on_small_stack([&] {
    LExpression* e = lit(1);
    for (int i = 1; i < kLength; ++i) e = new lexpression::BitAnd(e, lit(3), 1);
    auto constant = own(e);
    EXPECT_TRUE(constant->is_constant());
    EXPECT_TRUE(constant->is_constant_memory());
    EXPECT_FALSE(constant->is_state_dependent());
    EXPECT_EQ(value_of(constant.get()).to_integer(), 1);
    auto last_reads_x = own(new lexpression::BitOr(constant.release(), rl(x), 1));
    EXPECT_FALSE(last_reads_x->is_constant());
    EXPECT_TRUE(last_reads_x->is_state_dependent());
    EXPECT_EQ(value_of(last_reads_x.get()).to_integer(), 5);
  });
}

// x == 5 and x == 5 ... or x == 0 (every third connective an "or"), true
// for x = 5, and its text built alongside; the negation swaps both.
TEST_F(ChainTest, ConnectiveChain) {
  on_small_stack([&] {
    Property* p = x_eq(5);
    std::string opened, rest, negated_rest;
    size_t top_ands = 0;  // the "and" connectives above the topmost "or"
    for (int i = 0; i < kLength; ++i) {
      opened += "(";
      top_ands = i % 3 == 2 ? 0 : top_ands + 1;
      if (i % 3 == 2) {
        p = new property::Or(p, x_eq(0), 1);
        rest += " or ( x == 0 ))";
        negated_rest += " and ( x != 0 ))";
      } else {
        p = new property::And(p, x_eq(5), 1);
        rest += " and ( x == 5 ))";
        negated_rest += " or ( x != 5 ))";
      }
    }
    auto chain = own(p);
    const std::string text = opened + "( x == 5 )" + rest;
    EXPECT_EQ(chain->to_string(), text);
    EXPECT_TRUE(chain->is_simple());
    EXPECT_TRUE(chain->is_linear_constraint());
    EXPECT_FALSE(chain->uses_cost());
    CellSet reads;
    chain->reads(reads);
    EXPECT_EQ(reads, (CellSet{4}));
    EXPECT_EQ(value_of(chain.get()).to_integer(), 1);
    // One set for the topmost "or", one per right operand of the "and"
    // connectives above it.
    EXPECT_EQ(chain->conjunct_reads().size(), 1 + top_ands);

    EXPECT_EQ(own(chain->copy(model))->to_string(), text);
    EXPECT_EQ(own(chain->instantiate(model, 0, 7))->to_string(), text);
    EXPECT_EQ(own(chain->eliminate_references(model, Bindings()))->to_string(), text);
    EXPECT_EQ(own(chain->abstract_copy(model, CellSet{4}))->to_string(), text);
    EXPECT_EQ(own(chain->abstract_copy(model, CellSet{}))->to_string(), "Abstracted");
    auto negation = own(chain->negate(model));
    EXPECT_EQ(negation->to_string(), opened + "( x != 5 )" + negated_rest);
    EXPECT_EQ(value_of(negation.get()).to_integer(), 0);
  });
}

TEST_F(ChainTest, ConjunctionChainReadsAndSets) {
  on_small_stack([&] {
    Property* p = x_eq(5);
    for (int i = 1; i < kLength; ++i) p = new property::And(p, new lconstraint::True(1), 1);
    auto chain = own(p);
    // One set per conjunct that reads something: only the first one does.
    const std::list<CellSet> sets = chain->conjunct_reads();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets.front(), (CellSet{4}));

    // Shorter: each step is a polyhedron operation.
    Property* q = new lconstraint::True(1);
    for (int i = 1; i < kLength / 4; ++i) q = new property::And(q, new lconstraint::True(1), 1);
    auto universe = own(q);
    std::unique_ptr<Polyhedron> valuations(universe->linear_constraint(nullptr, nullptr, 1));
    EXPECT_TRUE(valuations->is_universe());
  });
}

// x = 1, y = 2, x = 3, ... ending with x = kLength.
TEST_F(ChainTest, CommaChain) {
  on_small_stack([&] {
    auto set = [&](const Variable* v, int value) {
      return new instruction::Assignment(lv(v), lit(value), 1);
    };
    Instruction* s = set(x, 1);
    std::string text = "x = 1";
    for (int i = 2; i <= kLength; ++i) {
      const Variable* v = i % 2 == 0 ? y : x;
      s = new instruction::Comma(s, set(v, i), 1);
      text += (i % 2 == 0 ? ", y = " : ", x = ") + std::to_string(i);
    }
    auto chain = own(s);
    EXPECT_EQ(chain->to_string(), text);
    EXPECT_TRUE(chain->is_state_dependent());
    EXPECT_FALSE(chain->has_unbound_parameter());
    CellSet writes;
    chain->writes(writes);
    EXPECT_EQ(writes, (CellSet{4, 9}));
    EXPECT_EQ(own(chain->copy(model))->to_string(), text);
    EXPECT_EQ(own(chain->instantiate(model, 0, 7))->to_string(), text);
    EXPECT_EQ(own(chain->eliminate_references(model, Bindings()))->to_string(), text);
    SExpression(chain.get()).execute(memory.data(), model.constant_image());
    EXPECT_EQ(value_of(x), kLength - (kLength % 2 == 0 ? 1 : 0));
    EXPECT_EQ(value_of(y), kLength - (kLength % 2 == 0 ? 0 : 1));
    // y abstracted away: its assignments become no-ops, x's stay.
    auto kept_x = own(chain->abstract_copy(model, CellSet{4}));
    store(x, 0);
    store(y, 0);
    SExpression(kept_x.get()).execute(memory.data(), model.constant_image());
    EXPECT_EQ(value_of(y), 0);
    EXPECT_EQ(value_of(x), kLength - (kLength % 2 == 0 ? 1 : 0));
  });
}

}  // namespace
}  // namespace tivak
