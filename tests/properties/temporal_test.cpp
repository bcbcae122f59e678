// Temporal, optimisation and control properties: texts, predicates, copies
// and the observer transition of the timed forms. (For tests/properties/.)

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "properties/temporal.hpp"

namespace tivak {
namespace {

class TemporalTest : public ::testing::Test {
 protected:
  CTS model{0, "coin"};
  const Variable* x = nullptr;

  TemporalTest() {
    current_cts = &model;
    model.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    x = model.last_declared();
  }
  ~TemporalTest() override { current_cts = nullptr; }

  static lexpression::Litteral* lit(int32_t v) {
    return new lexpression::Litteral(RValue(v, true), 1);
  }
  LConstraint* p() {
    return new lconstraint::Eq(new lexpression::RLValue(new lexpression::LValue(x, 1), 1), lit(1),
                               1);
  }
  static TimeInterval* interval(int lo, int hi) {
    return new TimeInterval(SExpression(lit(lo)), SExpression(lit(hi)), false, false, false);
  }
  static TimeInterval* from(int lo, bool left_open) {
    return new TimeInterval(SExpression(lit(lo)), SExpression(), left_open, true, true);
  }
};

TEST_F(TemporalTest, TextsAndCopies) {
  struct Case {
    std::function<Property*()> build;
    std::string text;
    bool timed, cost, control;
  };
  const std::vector<Case> cases = {
      {[&] { return new property::AG(p(), 1); }, "AG (( x == 1 ))", false, false, false},
      {[&] { return new property::EU(new lconstraint::True(1), p(), 1); },
       "E (true U ( x == 1 ))", false, false, false},
      {[&] {
         return new property::EU(new property::Steps(3, false, 1), p(),
                                 new property::CostLimit(SExpression(lit(5)), false, 1), 1);
       },
       "E (# <= 3 U ( x == 1 ) and cost <= 5)", false, true, false},
      {[&] { return new property::EU(new lconstraint::True(1), p(), nullptr, 1); },
       "E (true U ( x == 1 ))", false, false, false},
      {[&] { return new property::AU(new lconstraint::True(1), p(), 1); },
       "A (true U ( x == 1 ))", false, false, false},
      {[&] { return new property::LT(p(), p(), 1); }, "( x == 1 ) --> ( x == 1 )", false, false,
       false},
      {[&] { return new property::TEU(new lconstraint::True(1), p(), interval(2, 5), 1); },
       "E ( true U[ 2, 5 ] ( x == 1 ) )", true, false, false},
      {[&] { return new property::TAU(new lconstraint::True(1), p(), from(0, true), 1); },
       "A ( true U] 0, inf [ ( x == 1 ) )", false, false, false},
      {[&] { return new property::TAU(new lconstraint::True(1), p(), interval(0, 5), 1); },
       "A ( true U[ 0, 5 ] ( x == 1 ) )", true, false, false},
      {[&] { return new property::HPEU(new lconstraint::True(1), p(), 1); },
       "E (true U ( x == 1 )) (hyperrectangle parameter abstraction guided)", false, false,
       false},
      {[&] { return new property::CostEU(new lconstraint::True(1), p(), 1); },
       "mincost E (true U ( x == 1 ))", false, true, false},
      {[&] { return new property::ControlReach(new lconstraint::True(1), p(), 0, 1); },
       "control (true U ( x == 1 ))", false, false, true},
      {[&] {
         return new property::ControlReach(
             new lconstraint::True(1), new property::Or(p(), new property::SCBad(1), 1), 1, 1);
       },
       "safety control (true U (( x == 1 ) or safety_control_deadlock ))", false, false, true},
      {[&] { return new property::BackwardMincost(new lconstraint::True(1), p(), 1); },
       "backward mincost (true U ( x == 1 ))", false, false, false},
      {[&] {
         return new DProperty(new SDPValue(new lconstraint::True(1), true,
                                           new lexpression::RLValue(new lexpression::LValue(x, 1), 1), 1),
                              nullptr);
       },
       "when true minimize x", false, false, false},
      {[&] {
         return new DProperty(new SDPValue(p(), false, lit(3), 1),
                              new property::CostLimit(SExpression(lit(5)), false, 1));
       },
       "when ( x == 1 ) maximize 3", false, true, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Property> q(c.build());
    EXPECT_EQ(q->to_string(), c.text);
    EXPECT_EQ(q->is_timed(), c.timed) << c.text;
    EXPECT_EQ(q->uses_cost(), c.cost) << c.text;
    EXPECT_EQ(q->is_control(), c.control) << c.text;
    EXPECT_FALSE(q->is_simple()) << c.text;
    std::unique_ptr<Property> copy(q->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
    EXPECT_NE(copy->id(), q->id());
  }
}

TEST_F(TemporalTest, TimedPropertyAddsItsObserverTransition) {
  property::TEU q(new lconstraint::True(1), p(), interval(2, 5), 1);
  q.add_observers(model);
  EXPECT_EQ(q.observer(), 0);
  ASSERT_EQ(model.ntrans(), 1u);
  const Transition* t = model.find_transition("#tivak_clock_constraint_");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->utility());
  EXPECT_EQ(t->interval().to_string(), "[ 2, 5 ]");
  EXPECT_EQ(t->allow().to_string(), "false");
  property::TAU r(new lconstraint::True(1), p(), interval(1, 3), 1);
  r.add_observers(model);
  EXPECT_EQ(r.observer(), 1);
}

TEST_F(TemporalTest, CostInTheFirstOperandIsRefused) {
  property::AU q(new property::CostLimit(SExpression(lit(5)), false, 1), p(), 4);
  EXPECT_EXIT(q.uses_cost(), ::testing::ExitedWithCode(1),
              "Line 4: cannot use cost in the first part of temporal property: ");
  property::LT l(p(), new property::CostLimit(SExpression(lit(5)), false, 1), 4);
  EXPECT_EXIT(l.uses_cost(), ::testing::ExitedWithCode(1),
              "Cannot use cost in 'leads to' property\\.");
}

}  // namespace
}  // namespace tivak
