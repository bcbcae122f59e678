// Boolean connectives and state predicates: texts, structural rules,
// negation, read sets and the property defaults.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "language/expression_fixture.hpp"
#include "language/instruction.hpp"
#include "language/property.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

using namespace testing_support;

// A property that overrides nothing but what every concrete class must.
class Opaque : public Property {
 public:
  // The line is the only state an Opaque carries, so its copying methods pass on line() and ignore
  // their other arguments.
  explicit Opaque(int line) : Property(line) {}
  std::string to_string() const override { return "opaque"; }
  Opaque* copy(CTS&) const override { return new Opaque(line()); }
  Opaque* abstract_copy(CTS&, const CellSet&) const override { return new Opaque(line()); }
  Opaque* instantiate(CTS&, uint32_t, int64_t) const override { return new Opaque(line()); }
  Opaque* eliminate_references(CTS&, const Bindings&) const override {
    return new Opaque(line());
  }
};

// Joins the gtest fixture with ModelFixture. In the read sets checked below, x appears as cell 4
// and y as cell 9.
class PropertyTest : public ::testing::Test, public ModelFixture {
 protected:
  // Returns a new node on every call, so two properties built from x_eq(1) do not share an
  // operand.
  LConstraint* x_eq(int v) { return new lconstraint::Eq(rl(x), lit(v), 1); }
  LConstraint* y_eq(int v) { return new lconstraint::Eq(rl(y), lit(v), 1); }
};

// Only the name varies between transitions: both instructions are Nop, the interval starts at the
// literal 0, and the handles without an argument stay empty.
std::unique_ptr<Transition> make_transition(const char* name) {
  return std::make_unique<Transition>(
      0, name, SExpression(), SExpression(new instruction::Nop()),
      std::make_unique<TimeInterval>(SExpression(lit(0)), SExpression(), false, true, true),
      SExpression(new instruction::Nop()), SExpression(lit(1)), SExpression(), SExpression(),
      false, 1, SExpression());
}

// Each text is checked twice, on the property and on its copy, so a copy that lost an operand, a
// bound or the strict flag would show up here.
TEST_F(PropertyTest, Texts) {
  // Declared before the cases because FiredTransition receives the raw pointer t.get(), so t has
  // to outlive the properties built from it.
  auto t = make_transition("go");
  struct Case {
    std::function<Property*()> build;
    std::string text;
  };
  // Constraints bring their own spaced parentheses and connectives add a tight pair around them,
  // hence "(( x == 1 ) and true)". A strict flag turns <= into <, and a cost limit with an empty
  // bound handle prints as an empty text.
  const std::vector<Case> cases = {
      {[&] { return new property::Not(x_eq(1), 1); }, "not (( x == 1 ))"},
      {[&] { return new property::And(x_eq(1), new lconstraint::True(1), 1); },
       "(( x == 1 ) and true)"},
      {[&] { return new property::Or(x_eq(1), y_eq(2), 1); }, "(( x == 1 ) or ( y == 2 ))"},
      {[] { return new property::Deadlock(1); }, "deadlock"},
      {[] { return new property::Bounded(12, 1); }, "bounded (12)"},
      {[] { return new property::Steps(3, false, 1); }, "# <= 3"},
      {[] { return new property::Steps(4, true, 1); }, "# < 4"},
      {[] { return new property::CostLimit(SExpression(), false, 1); }, ""},
      {[] { return new property::CostLimit(SExpression(lit(5)), false, 1); }, "cost <= 5"},
      {[] { return new property::CostLimit(SExpression(lit(5)), true, 1); }, "cost < 5"},
      {[] { return new property::SCBad(1); }, "safety_control_deadlock "},
      {[&] { return new property::FiredTransition(t.get(), 1); }, "go"},
      {[&] {
         // The text of SCBad ends in a space, which stays in place when nested and so appears
         // before the closing parenthesis.
         return new property::Or(new property::Not(new property::Deadlock(1), 1),
                                 new property::SCBad(1), 1);
       },
       "(not (deadlock) or safety_control_deadlock )"},
  };
  for (const Case& c : cases) {
    auto p = own(c.build());
    EXPECT_EQ(p->to_string(), c.text);
    auto copy = own(p->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
  }
}

// A connective is simple, or a linear constraint, only if its operands all are, while one operand
// that uses cost is enough to make the whole use it. Not passes on the answers of its operand.
TEST_F(PropertyTest, SimpleConstraintAndCostRules) {
  struct Case {
    const char* name;
    std::function<Property*()> build;
    bool simple, linear_constraint, uses_cost;
  };
  // Opaque stands once on the right of And and once on the left of Or, so a connective that asked
  // only one operand whether it is simple would fail.
  const std::vector<Case> cases = {
      {"opaque", [] { return new Opaque(1); }, false, false, false},
      {"deadlock", [] { return new property::Deadlock(1); }, true, false, false},
      {"cost limit", [] { return new property::CostLimit(SExpression(lit(3)), false, 1); }, true,
       false, true},
      {"c and c", [&] { return new property::And(x_eq(1), y_eq(1), 1); }, true, true, false},
      {"c or deadlock", [&] { return new property::Or(x_eq(1), new property::Deadlock(1), 1); },
       true, false, false},
      {"c and opaque", [&] { return new property::And(x_eq(1), new Opaque(1), 1); }, false, false,
       false},
      {"opaque or c", [&] { return new property::Or(new Opaque(1), x_eq(1), 1); }, false, false,
       false},
      {"not c", [&] { return new property::Not(x_eq(1), 1); }, true, true, false},
      {"not opaque", [] { return new property::Not(new Opaque(1), 1); }, false, false, false},
      {"c and cost",
       [&] {
         // The operands disagree here: the conjunction stays simple, stops being a linear
         // constraint because of the cost limit, and uses cost.
         return new property::And(x_eq(1), new property::CostLimit(SExpression(lit(3)), true, 1),
                                  1);
       },
       true, false, true},
      {"not cost",
       [] { return new property::Not(new property::CostLimit(SExpression(lit(3)), true, 1), 1); },
       true, false, true},
  };
  for (const Case& c : cases) {
    auto p = own(c.build());
    EXPECT_EQ(p->is_simple(), c.simple) << c.name;
    EXPECT_EQ(p->is_linear_constraint(), c.linear_constraint) << c.name;
    EXPECT_EQ(p->uses_cost(), c.uses_cost) << c.name;
  }
}

// Negation is pushed inwards. Not gives back its operand, And and Or swap while their operands are
// negated, comparisons flip their operator, and a predicate such as Deadlock is wrapped in Not.
TEST_F(PropertyTest, Negation) {
  struct Case {
    std::function<Property*()> build;
    std::string negated;
  };
  const std::vector<Case> cases = {
      {[&] { return new property::Not(x_eq(1), 1); }, "( x == 1 )"},
      {[&] {
         // Worked through: x <= 1 becomes x > 1, y == 2 becomes y != 2, and the "and" between them
         // becomes "or".
         return new property::And(new lconstraint::Leq(rl(x), lit(1), 1), y_eq(2), 1);
       },
       "(( x > 1 ) or ( y != 2 ))"},
      {[&] { return new property::Or(x_eq(1), new property::Deadlock(1), 1); },
       "(( x != 1 ) and not (deadlock))"},
      {[] { return new property::Deadlock(4); }, "not (deadlock)"},
      {[] { return new property::Not(new property::Not(new property::SCBad(1), 1), 1); },
       "not (safety_control_deadlock )"},
  };
  for (const Case& c : cases) {
    auto p = own(c.build());
    // Taken before negate() runs, so that a change made in place can be detected afterwards.
    const std::string before = p->to_string();
    auto n = own(p->negate(model));
    EXPECT_EQ(n->to_string(), c.negated);
    EXPECT_EQ(p->to_string(), before);  // the negated property is unchanged
  }
  // The wrapping Not takes over the line of the property it negates, here 4, which keeps later
  // messages pointing at the source.
  auto d = own(new property::Deadlock(4));
  auto nd = own(d->negate(model));
  EXPECT_EQ(nd->line(), 4);
}

// The connectives accept SExpression handles as well as raw pointers, and both forms print alike.
TEST_F(PropertyTest, ConnectiveConstructorsTakeHandles) {
  auto p = own(new property::And(SExpression(x_eq(1)), SExpression(new property::Deadlock(1)), 1));
  EXPECT_EQ(p->to_string(), "(( x == 1 ) and deadlock)");
  auto n = own(new property::Not(SExpression(y_eq(3)), 1));
  EXPECT_EQ(n->to_string(), "not (( y == 3 ))");
}

TEST_F(PropertyTest, AbstractCopyOfConnectives) {
  const CellSet kept = {9};  // y only
  // Both operands read x, which is not in the kept set, so the resulting copy must report itself
  // as abstracted.
  auto both = own(new property::And(x_eq(1), new lconstraint::Leq(rl(x), lit(2), 1), 1));
  auto c = own(both->abstract_copy(model, kept));
  EXPECT_TRUE(c->is_abstracted());
  // Here y is kept and Deadlock reads no cell, so the copy comes out with its text intact.
  auto none = own(new property::Or(y_eq(1), new property::Deadlock(1), 1));
  auto c2 = own(none->abstract_copy(model, kept));
  EXPECT_EQ(c2->to_string(), "(( y == 1 ) or deadlock)");
}

// One read set is returned per conjunct, from left to right. A property that reads nothing gives
// an empty list, not a list holding an empty set.
TEST_F(PropertyTest, ConjunctReads) {
  auto nothing = own(new property::Deadlock(1));
  EXPECT_TRUE(nothing->conjunct_reads().empty());
  // Nested conjunctions are flattened: ((x == 1 and y == 1) and x == y) gives {4}, {9} and {4, 9}.
  auto three = own(new property::And(new property::And(x_eq(1), y_eq(1), 1),
                                     new lconstraint::Eq(rl(x), rl(y), 1), 1));
  const std::list<CellSet> sets = three->conjunct_reads();
  // The size is asserted because front(), back() and next() below need the elements to exist.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets.front(), (CellSet{4}));
  EXPECT_EQ(*std::next(sets.begin()), (CellSet{9}));
  EXPECT_EQ(sets.back(), (CellSet{4, 9}));
  // A disjunction cannot be split, so it counts as a single conjunct whose set is the union of
  // what both sides read.
  auto disjunction = own(new property::Or(x_eq(1), y_eq(1), 1));
  const std::list<CellSet> one = disjunction->conjunct_reads();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front(), (CellSet{4, 9}));
}

TEST_F(PropertyTest, IdsAreUniqueAndCopiesGetNewOnes) {
  auto a = own(new property::Deadlock(1));
  auto b = own(new property::Deadlock(1));
  // Ids are handed out consecutively. This holds only while no other property is created between a
  // and b.
  EXPECT_EQ(b->id(), a->id() + 1);
  auto c = own(a->copy(model));
  EXPECT_NE(c->id(), a->id());
  EXPECT_NE(c->id(), b->id());
}

// Records what a subclass gets from Property without overriding it; a changed default alters each
// class that relies on it.
TEST_F(PropertyTest, DefaultAnswers) {
  Opaque p(2);
  EXPECT_TRUE(p.is_property());
  EXPECT_FALSE(p.is_instruction());
  EXPECT_FALSE(p.has_unbound_parameter());
  EXPECT_FALSE(p.is_timed());
  EXPECT_FALSE(p.is_simple());
  EXPECT_FALSE(p.needs_exact_clocks());
  EXPECT_FALSE(p.is_quantitative());
  EXPECT_FALSE(p.uses_cost());
  EXPECT_FALSE(p.is_control());
  EXPECT_TRUE(p.conjunct_reads().empty());
  // The default adds no observer, so the model still has no transitions afterwards.
  p.add_observers(model);
  EXPECT_EQ(model.ntrans(), 0u);
  auto n = own(p.negate(model));
  EXPECT_EQ(n->to_string(), "not (opaque)");
}

// A refusal ends the process with status 1, so each runs in a child process. The message carries
// the line given to the constructor and the text of the property.
TEST_F(PropertyTest, DefaultRefusals) {
  property::Deadlock d(2);
  EXPECT_EXIT(d.linear_constraint(nullptr, nullptr, 1), ::testing::ExitedWithCode(1),
              "Line 2: cannot use this operator with parameters: deadlock");
  property::CostLimit c(SExpression(lit(4)), false, 3);
  EXPECT_EXIT(c.generate_code(), ::testing::ExitedWithCode(1),
              "Line: 3: Cannot generate code for expression: cost <= 4");
}

TEST_F(PropertyTest, FiredTransitionCopiedWhereItsTransitionIsMissing) {
  auto t = make_transition("tick");
  property::FiredTransition f(t.get(), 1);
  EXPECT_TRUE(f.is_property());
  EXPECT_TRUE(f.is_simple());
  EXPECT_FALSE(f.is_numeric());
  EXPECT_FALSE(f.is_linear_expression());
  EXPECT_FALSE(f.is_access_expression());
  // The copy must not point at the source's transition (its model may be
  // gone): it names a stand-in of the target that never fires, shared by
  // every test of that name.
  CTS other(0, "other");
  // Copied twice into a system without transitions, to show that the second copy reuses what the
  // first one introduced.
  auto c = own(f.copy(other));
  auto d = own(f.copy(other));
  EXPECT_NE(c->transition(), t.get());
  EXPECT_EQ(c->transition(), d->transition());
  EXPECT_EQ(c->to_string(), "tick");
  EXPECT_EQ(c->transition()->id(), UINT32_MAX);
}

TEST_F(PropertyTest, FiredTransitionCopyFindsTheTargetsTransitionById) {
  CTS source(0, "source");
  auto a = make_transition("a");
  auto b = make_transition("b");
  source.add_transition(*a);
  source.add_transition(*b);
  CTS target(0, "target");
  target.add_transition(*a);
  target.add_transition(*b);
  // Uses b, the second transition added, so that a lookup which merely returned the first one
  // would fail.
  property::FiredTransition f(source.find_transition("b"), 1);
  auto c = own(f.copy(target));
  // Compares addresses, since the names would agree even if the copy still pointed into source.
  EXPECT_EQ(c->transition(), target.find_transition("b"));
  EXPECT_EQ(c->to_string(), "b");
}

}  // namespace
}  // namespace tivak
