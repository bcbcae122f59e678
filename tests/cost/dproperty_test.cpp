// Optimisation queries: texts, predicates and copies of the query and
// search properties. (The searches are checked through the parser in
// tests/frontend.)

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cost/dproperty.hpp"
#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

// The members x and t are shared by every query built in the test, so the fixture must outlive
// them; the helpers below allocate new nodes on each call, so two queries never share an
// expression tree.
class DPropertyTest : public ::testing::Test {
 protected:
  CTS model{0, "queries"};
  const Variable* x = nullptr;
  Transition t{0, "t", SExpression(), SExpression(), nullptr, SExpression(), SExpression(),
               SExpression(), SExpression(), false, 1, SExpression()};

  DPropertyTest() {
    // The global current_cts points at this fixture's own model for the length of a test; the
    // destructor sets it back to null, as the pointer would otherwise dangle once the model is
    // destroyed.
    current_cts = &model;
    model.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    x = model.last_declared();
  }
  ~DPropertyTest() override { current_cts = nullptr; }

  static lexpression::Litteral* lit(int32_t v) {
    return new lexpression::Litteral(RValue(v, true), 1);
  }
  lexpression::RLValue* xv() { return new lexpression::RLValue(new lexpression::LValue(x, 1), 1); }
  LConstraint* p() { return new lconstraint::Eq(xv(), lit(1), 1); }
};

TEST_F(DPropertyTest, TextsPredicatesAndCopies) {
  struct Case {
    std::function<Property*()> build;
    std::string text;
    bool cost, exact_clocks;
  };
  // The second argument of DProperty leaves no trace in the text: the cost limit of 5 in the
  // second case shows only through uses_cost, and p() in the third not at all. Exact clocks are
  // expected for the SDPClock cases, the last of which is a search property without a DProperty
  // around it.
  const std::vector<Case> cases = {
      {[&] { return new DProperty(new SDPValue(new lconstraint::True(1), true, xv(), 1), nullptr); },
       "when true minimize x", false, false},
      {[&] {
         return new DProperty(new SDPValue(p(), false, lit(3), 1),
                              new property::CostLimit(SExpression(lit(5)), false, 1));
       },
       "when ( x == 1 ) maximize 3", true, false},
      {[&] { return new DProperty(new SDPClock(p(), true, &t, 1), p()); },
       "when ( x == 1 ) minimize t", false, true},
      {[&] { return new SDPClock(new lconstraint::True(1), false, &t, 1); },
       "when true maximize t", false, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Property> q(c.build());
    EXPECT_EQ(q->to_string(), c.text);
    EXPECT_EQ(q->uses_cost(), c.cost) << c.text;
    EXPECT_EQ(q->needs_exact_clocks(), c.exact_clocks) << c.text;
    EXPECT_TRUE(q->is_quantitative()) << c.text;
    EXPECT_FALSE(q->is_timed()) << c.text;
    EXPECT_FALSE(q->is_control()) << c.text;
    // A copy into the same model must give the same text but carry an id of its own.
    std::unique_ptr<Property> copy(q->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
    EXPECT_NE(copy->id(), q->id());
    EXPECT_EQ(copy->needs_exact_clocks(), c.exact_clocks) << c.text;
  }
}

}  // namespace
}  // namespace tivak
