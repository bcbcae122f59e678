// State formulas evaluated on one state: the connectives (as results and
// as byte code, which differ on unknown values), the six state predicates,
// numeric formulas, and the parameter restriction of a check.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "properties/result.hpp"
#include "search_state.hpp"
#include "small_stack.hpp"

namespace tivak_search_test {
namespace {

// What a result says: "true", "false" or "unknown".
std::string verdict(const PResult& r) {
  // The downcast is unchecked, so r must come from a formula with a boolean result. The unknown
  // case is asked first, because it has neither of the two truth values.
  const auto& b = static_cast<const PBool&>(r);
  if (b.is_unknown()) return "unknown";
  return b.value() ? "true" : "false";
}

// What the compiled formula leaves on the stack in the state.
std::string compiled(const Property* p, const PState& s) {
  // Compiles the property as an expression and runs it on the state. The callers go on using p and
  // delete it themselves, so the expression must merely borrow it. The const_cast is there for the
  // constructor's parameter type.
  const RValue v = SExpression(const_cast<Property*>(p)).evaluate_in_state(s);
  // Unknown has to be sorted out before the conversion to an integer; after that, a nonzero value
  // counts as true.
  if (v.is_unknown()) return "unknown";
  return v.to_integer() != 0 ? "true" : "false";
}

// Googletest builds a new fixture for each test, so the query counters and settings in g start
// afresh. Colours are turned off because result texts are compared literally.
class FormulaTest : public ::testing::Test {
 protected:
  FormulaTest() { use_colors = false; }
  Graph g;
};

TEST_F(FormulaTest, ConnectivesAsResultsAndAsCode) {
  // Vertex 3; u is unknown.
  struct Case {
    const char* text;
    // Operands are built when the case runs, not when the table is made, so each tree is created
    // once and handed straight to the unique_ptr in the loop.
    std::function<Property*()> build;
    const char* eval;
    // The two expected columns differ just where the left operand is unknown and the right one
    // would settle the result, as in "unknown or true": true from eval, unknown from the code.
    const char* code;
  };
  const std::vector<Case> cases = {
      // An unknown left operand: eval combines both results, the code
      // stops at the left value.
      {"unknown and false", [&] { return new property::And(g.u_value(), g.x_is(4), 1); },
       "false", "unknown"},
      {"unknown and true", [&] { return new property::And(g.u_value(), g.x_is(3), 1); },
       "unknown", "unknown"},
      {"unknown or true", [&] { return new property::Or(g.u_value(), g.x_is(3), 1); }, "true",
       "unknown"},
      {"unknown or false", [&] { return new property::Or(g.u_value(), g.x_is(4), 1); },
       "unknown", "unknown"},
      {"false and unknown", [&] { return new property::And(g.x_is(4), g.u_value(), 1); },
       "false", "false"},
      {"true or unknown", [&] { return new property::Or(g.x_is(3), g.u_value(), 1); }, "true",
       "true"},
      {"true and unknown", [&] { return new property::And(g.x_is(3), g.u_value(), 1); },
       "unknown", "unknown"},
      {"not unknown", [&] { return new property::Not(g.u_value(), 1); }, "unknown", "unknown"},
      {"not true", [&] { return new property::Not(g.x_is(3), 1); }, "false", "false"},
      {"not false", [&] { return new property::Not(g.x_is(0), 1); }, "true", "true"},
      {"true and true", [&] { return new property::And(g.x_is(3), g.x_value(), 1); }, "true",
       "true"},
      {"false or false", [&] { return new property::Or(g.x_is(0), g.x_is(1), 1); }, "false",
       "false"},
  };
  // At vertex 3, x_is(3) and x_value() are true, while x_is(0), x_is(1) and x_is(4) are false.
  GraphState s(g, 3);
  for (const Case& c : cases) {
    std::unique_ptr<Property> p(c.build());
    std::unique_ptr<PResult> r(p->eval(s));
    EXPECT_EQ(verdict(*r), c.eval) << c.text;
    EXPECT_EQ(compiled(p.get(), s), c.code) << c.text;
  }
}

// The deadlock query counter shows which operands ran. With a false left side of And, eval still
// queries the right side and the count goes to 1; the code stops early and leaves it there. Or
// with a true left side repeats this, going from 1 to 2.
TEST_F(FormulaTest, EvalRunsBothOperandsTheCodeShortCircuits) {
  GraphState s(g, 3);
  property::And p(g.x_is(0), new property::Deadlock(1), 1);
  std::unique_ptr<PResult> r(p.eval(s));
  EXPECT_EQ(verdict(*r), "false");
  EXPECT_EQ(g.deadlock_queries, 1);
  EXPECT_EQ(compiled(&p, s), "false");
  EXPECT_EQ(g.deadlock_queries, 1);
  property::Or q(g.x_is(3), new property::Deadlock(1), 1);
  r.reset(q.eval(s));
  EXPECT_EQ(verdict(*r), "true");
  EXPECT_EQ(g.deadlock_queries, 2);
  EXPECT_EQ(compiled(&q, s), "true");
  EXPECT_EQ(g.deadlock_queries, 2);
}

TEST_F(FormulaTest, ConnectivesReturnTheRightOperandsResult) {
  // The right result's status is the whole's; the left one's is dropped.
  struct Flagged : public lconstraint::True {
    Flagged(int32_t status) : True(1), status_(status) {}
    // Takes the result of the constant true formula and stamps a chosen status on it, so that the
    // status seen at the top tells which operand it came from.
    PResult* eval(PState& s) const override {
      PResult* r = True::eval(s);
      r->set_status(status_);
      return r;
    }
    int32_t status_;
  };
  GraphState s(g, 0);
  property::And a(new Flagged(0), new Flagged(3), 1);
  std::unique_ptr<PResult> r(a.eval(s));
  EXPECT_EQ(r->status(), 3);
  // The larger status is now on the left. Together with the case above this rules out a rule that
  // takes the larger or the smaller of the two: 0 and 3 give 3, but 3 and 1 give 1.
  property::Or o(new Flagged(3), new Flagged(1), 1);
  r.reset(o.eval(s));
  EXPECT_EQ(r->status(), 1);
  EXPECT_EQ(r->to_string(), "maybe true");
}

// A chain of 20,000 connectives, evaluated on a small stack: the results
// combine in the order of the chain ((x == 3 and ...) or x == 4 ...) and
// the status of the last right operand is the whole's.
TEST_F(FormulaTest, LongChainsOfConnectives) {
  // The chain nests to the left, so evaluation, compilation or deletion with one call frame per
  // connective would go 20,000 deep. The owning pointers live inside the lambda, which puts the
  // deletion of the chain on the small stack as well.
  testing_support::on_small_stack([&] {
    struct Flagged : public lconstraint::True {
      explicit Flagged(int32_t status) : True(1), status_(status) {}
      PResult* eval(PState& s) const override {
        PResult* r = True::eval(s);
        r->set_status(status_);
        return r;
      }
      int32_t status_;
    };
    GraphState s(g, 3);
    Property* p = g.x_is(3);
    // Follows the expected value as the chain grows. An even i that is a multiple of 1000 ands in
    // a false comparison, and i = 1501, 3001 and so on or in a true one. The value drops at 1000
    // and returns at 1501; the last drop is at 19000 and the last return at 19501, so the chain
    // ends true.
    bool value = true;
    for (int i = 1; i < 20000; ++i) {
      // Ends with "or false": true as long as the and-parts keep it true.
      if (i % 2 == 0) {
        p = new property::And(p, g.x_is(i % 1000 == 0 ? 4 : 3), 1);
        value = value && i % 1000 != 0;
      } else {
        p = new property::Or(p, g.x_is(i % 1500 == 1 ? 3 : 0), 1);
        value = value || i % 1500 == 1;
      }
    }
    std::unique_ptr<Property> chain(p);
    std::unique_ptr<PResult> r(chain->eval(s));
    EXPECT_EQ(verdict(*r), value ? "true" : "false");
    EXPECT_EQ(compiled(chain.get(), s), value ? "true" : "false");
    // The release passes the chain to the new And, which becomes its owner; if the old pointer
    // kept it too, it would be deleted twice.
    std::unique_ptr<Property> flagged(new property::And(chain.release(), new Flagged(3), 1));
    r.reset(flagged->eval(s));
    EXPECT_EQ(r->status(), 3);
  });
}

// One expected text serves both eval and the compiled code, since without connectives the two
// agree. A bare number counts as true when it is nonzero, so vertex -1 is true, and an unknown
// operand makes the whole comparison unknown.
TEST_F(FormulaTest, NumericFormulas) {
  struct Case {
    int32_t vertex;
    std::function<Property*()> build;
    const char* eval;
  };
  const std::vector<Case> cases = {
      {3, [&] { return g.x_is(3); }, "true"},
      {2, [&] { return g.x_is(3); }, "false"},
      {2, [&] { return g.x_value(); }, "true"},
      {0, [&] { return g.x_value(); }, "false"},
      {-1, [&] { return g.x_value(); }, "true"},
      {0, [&] { return g.u_value(); }, "unknown"},
      {0, [&] { return new lconstraint::Eq(g.u_value(), Graph::lit(0), 1); }, "unknown"},
      {0, [] { return new lconstraint::True(1); }, "true"},
      {0, [] { return new lconstraint::False(1); }, "false"},
  };
  for (const Case& c : cases) {
    GraphState s(g, c.vertex);
    std::unique_ptr<Property> p(c.build());
    std::unique_ptr<PResult> r(p->eval(s));
    EXPECT_EQ(verdict(*r), c.eval) << p->to_string() << " at " << c.vertex;
    EXPECT_EQ(compiled(p.get(), s), c.eval) << p->to_string() << " at " << c.vertex;
    // The status is 2 whatever the verdict, including the unknown ones.
    EXPECT_EQ(r->status(), 2);
  }
}

TEST_F(FormulaTest, StatePredicates) {
  // 0 -a-> 1 -b-> 2 -u-> 3 (u a utility transition); 3 has no edge.
  g.edge(0, "a", 1);
  g.edge(1, "b", 2);
  // The last argument marks the transition as a utility one, which the deadlock and step
  // predicates do not count.
  g.edge(2, "tick", 3, true);
  GraphState s0(g, 0);
  // Each state is built from its predecessor and the transition fired. This gives the states their
  // history: the step counts are 0, 1, 2 and again 2, so Steps(2, false) holds in all four and
  // Steps(2, true) in the first two.
  GraphState s1(s0, g.edges[0][0].transition, 1);
  GraphState s2(s1, g.edges[1][0].transition, 2);
  GraphState s3(s2, g.edges[2][0].transition, 3);
  const Transition* a = g.edges[0][0].transition;
  const Transition* b = g.edges[1][0].transition;
  struct Case {
    std::function<Property*()> build;
    // Indexed like the states array below, so each row needs four entries.
    std::vector<bool> holds;  // at s0, s1, s2, s3
  };
  const std::vector<Case> cases = {
      // Only utility transitions enabled, or none: a deadlock.
      {[] { return new property::Deadlock(1); }, {false, false, true, true}},
      {[] { return new property::Steps(0, false, 1); }, {true, false, false, false}},
      {[] { return new property::Steps(0, true, 1); }, {false, false, false, false}},
      // The utility transition does not count as a step.
      {[] { return new property::Steps(2, false, 1); }, {true, true, true, true}},
      {[] { return new property::Steps(2, true, 1); }, {true, true, false, false}},
      {[&] { return new property::FiredTransition(a, 1); }, {false, true, false, false}},
      {[&] { return new property::FiredTransition(b, 1); }, {false, false, true, false}},
      {[] { return new property::Bounded(1, 1); }, {true, true, false, false}},
      {[] { return new property::SCBad(1); }, {true, true, true, true}},
  };
  PState* states[] = {&s0, &s1, &s2, &s3};
  for (const Case& c : cases) {
    std::unique_ptr<Property> p(c.build());
    for (int i = 0; i < 4; ++i) {
      std::unique_ptr<PResult> r(p->eval(*states[i]));
      const char* want = c.holds[i] ? "true" : "false";
      EXPECT_EQ(verdict(*r), want) << p->to_string() << " at s" << i;
      EXPECT_EQ(compiled(p.get(), *states[i]), want) << p->to_string() << " at s" << i;
    }
  }
  // SCBad follows this flag of the graph: it held in all four states above and turns false once
  // the flag is cleared.
  g.no_control = false;
  std::unique_ptr<PResult> r(property::SCBad(1).eval(s0));
  EXPECT_EQ(verdict(*r), "false");
}

TEST_F(FormulaTest, BoundedHandsTheStateAll64Bits) {
  GraphState s(g, 0);
  // The bound is 4294967301. Cut to 32 bits it would become 5, so a narrow step anywhere on the
  // way to the state would show in the recorded queries.
  const int64_t bound = (int64_t(1) << 32) + 5;
  property::Bounded p(bound, 1);
  std::unique_ptr<PResult> r(p.eval(s));
  // This is the second query; the first came from eval above. Both routes have to pass the full
  // bound.
  EXPECT_EQ(compiled(&p, s), "true");
  ASSERT_EQ(g.bounded_queries.size(), 2u);
  EXPECT_EQ(g.bounded_queries[0], bound);
  EXPECT_EQ(g.bounded_queries[1], bound);
}

TEST_F(FormulaTest, CostLimitIsTheStatesAnswer) {
  // Vertex 0 costs 4, so the rows test 4 <= 4, 4 < 4, 4 < 5 and 4 <= 3.
  g.costs[0] = 4;
  GraphState s(g, 0);
  struct Case {
    int32_t bound;
    bool strict;
    const char* eval;
  };
  const Case cases[] = {{4, false, "true"}, {4, true, "false"}, {5, true, "true"},
                        {3, false, "false"}};
  for (const Case& c : cases) {
    property::CostLimit p(SExpression(Graph::lit(c.bound)), c.strict, 1);
    std::unique_ptr<PResult> r(p.eval(s));
    EXPECT_EQ(verdict(*r), c.eval) << p.to_string();
  }
}

// The graph is not parametric here, so check has no initial condition to apply and must give the
// same verdict and status as eval, without adding a trace.
TEST_F(FormulaTest, CheckIsEvalOutsideParametricJobs) {
  GraphState s(g, 3);
  property::And p(g.u_value(), g.x_is(4), 1);
  std::unique_ptr<PResult> e(p.eval(s));
  std::unique_ptr<PResult> c(p.check(s));
  EXPECT_EQ(verdict(*c), verdict(*e));
  EXPECT_EQ(c->status(), e->status());
  EXPECT_EQ(c->trace_count(), 0u);
}

// The formula is true at vertex 0, which gives the full mask 0xFF. In modes 3 and 4 check
// intersects it with the initial condition 0x0F and then applies the simplification and integer
// hull that the job asks for. Mode 0 skips all of this, even with both options on.
TEST_F(FormulaTest, CheckRestrictsParametricResultsByTheInitialCondition) {
  struct Case {
    uint8_t mode;
    bool simplify, integer_params;
    uint8_t bits;
    int simplifications, hulls;
  };
  const Case cases[] = {
      {3, false, false, 0x0F, 0, 0}, {4, true, false, 0x0F, 1, 0}, {3, false, true, 0x0F, 0, 1},
      {3, true, true, 0x0F, 1, 1},   {0, true, true, 0xFF, 0, 0},
  };
  // The graph is shared by the rows, so each pass has to set every job field it depends on.
  for (const Case& c : cases) {
    g.parametric = true;
    g.conditions[0] = 0x0F;
    g.job.mode = c.mode;
    g.job.simplify = c.simplify;
    g.job.integer_params = c.integer_params;
    GraphState s(g, 0);
    property::Or p(g.x_is(0), g.x_is(1), 1);
    std::unique_ptr<PResult> r(p.check(s));
    const auto& m = static_cast<const MaskResult&>(*r);
    EXPECT_EQ(int(m.bits()), int(c.bits)) << int(c.mode);
    EXPECT_EQ(m.simplifications, c.simplifications) << int(c.mode);
    EXPECT_EQ(m.hulls, c.hulls) << int(c.mode);
  }
}

TEST_F(FormulaTest, QuantitativePropertiesAreNotRestricted) {
  struct Quantity : public lconstraint::True {
    Quantity() : True(1) {}
    // Mode and condition are those of a restricted row in the previous test. Just this answer
    // differs, and it leaves the mask at 0xFF instead of 0x0F.
    bool is_quantitative() const override { return true; }
  };
  g.parametric = true;
  g.conditions[0] = 0x0F;
  g.job.mode = 3;
  GraphState s(g, 0);
  Quantity p;
  std::unique_ptr<PResult> r(p.check(s));
  EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0xFF);
}

// x == 1 fails at vertex 0, so its negation covers the whole mask. The same property is evaluated
// with the option off and then on: the hull count must go from 0 to 1, which shows that eval reads
// the job's setting at each call.
TEST_F(FormulaTest, NegationWithIntegerParametersTakesTheHull) {
  g.parametric = true;
  GraphState s(g, 0);
  property::Not p(g.x_is(1), 1);
  std::unique_ptr<PResult> r(p.eval(s));
  EXPECT_EQ(static_cast<const MaskResult&>(*r).hulls, 0);
  EXPECT_EQ(int(static_cast<const MaskResult&>(*r).bits()), 0xFF);
  g.job.integer_params = true;
  r.reset(p.eval(s));
  EXPECT_EQ(static_cast<const MaskResult&>(*r).hulls, 1);
}

TEST_F(FormulaTest, InitialStateIsACopy) {
  GraphState s(g, 2);
  property::Deadlock p(1);
  // The caller owns the returned state, so it has to be a separate object; returning &s would
  // delete a local variable.
  std::unique_ptr<PState> c(p.initial_state(s));
  EXPECT_NE(c.get(), &s);
  EXPECT_EQ(static_cast<GraphState&>(*c).vertex(), 2);
}

}  // namespace
}  // namespace tivak_search_test
