// Temporal and control properties: texts, predicates, copies
// and the observer transition of the timed forms. (For tests/properties/.)

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "properties/liveness_graph.hpp"
#include "properties/temporal.hpp"

namespace tivak {
namespace {

// Builds closed intervals with constant ends for the tests declared with plain TEST at the end,
// which have no fixture and so can't reach TemporalTest::interval. The three false flags are left
// open, right open and infinite, in that order.
struct TemporalTestIntervals {
  static TimeInterval* closed(int lo, int hi) {
    return new TimeInterval(SExpression(new lexpression::Litteral(RValue(int32_t(lo), true), 1)),
                            SExpression(new lexpression::Litteral(RValue(int32_t(hi), true), 1)),
                            false, false, false);
  }
};

// Gives each test a fresh model holding one int32 variable x and no transitions, so the first
// observer added to it gets index 0. The static helpers build constant ends and literals; p()
// needs the declared x.
class TemporalTest : public ::testing::Test {
 protected:
  CTS model{0, "coin"};
  const Variable* x = nullptr;

  TemporalTest() {
    // Points the global at this fixture's model before the variable is declared and before a test
    // builds expressions. Code that swaps in another model has to put this one back.
    current_cts = &model;
    model.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    x = model.last_declared();
  }
  // The body runs before the member `model` is destroyed, so the global never outlives the model
  // it points to.
  ~TemporalTest() override { current_cts = nullptr; }

  static lexpression::Litteral* lit(int32_t v) {
    return new lexpression::Litteral(RValue(v, true), 1);
  }
  // Returns a new tree on each call, so a property given p() twice gets two separate operands
  // rather than one shared node. It prints as "( x == 1 )".
  LConstraint* p() {
    return new lconstraint::Eq(new lexpression::RLValue(new lexpression::LValue(x, 1), 1), lit(1),
                               1);
  }
  static TimeInterval* interval(int lo, int hi) {
    return new TimeInterval(SExpression(lit(lo)), SExpression(lit(hi)), false, false, false);
  }
  // An interval without upper end: the upper expression stays empty, and the right-open and
  // infinite flags are both set. from(3, false) prints as "[ 3, inf [" and from(0, true) as "] 0,
  // inf [".
  static TimeInterval* from(int lo, bool left_open) {
    return new TimeInterval(SExpression(lit(lo)), SExpression(), left_open, true, true);
  }
};

TEST_F(TemporalTest, TextsAndCopies) {
  struct Case {
    // A factory rather than a ready property, so that each one is built inside the loop and owned
    // there by a unique_ptr.
    std::function<Property*()> build;
    std::string text;
    // Expected answers of is_timed, uses_cost and is_control. An interval alone doesn't make a
    // property timed: the window ] 0, inf [ is expected to give false, [ 0, 5 ] true.
    bool timed, cost, control;
  };
  const std::vector<Case> cases = {
      {[&] { return new property::AG(p(), 1); }, "AG (( x == 1 ))", false, false, false},
      {[&] { return new property::EU(new lconstraint::True(1), p(), 1); },
       "E (true U ( x == 1 ))", false, false, false},
      {[&] {
         // The cost limit is passed beside the goal, and the text joins the two with "and". In
         // this place uses_cost answers true; the same limit in the first operand ends the
         // process, as CostInTheFirstOperandIsRefused checks.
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
  };
  for (const Case& c : cases) {
    std::unique_ptr<Property> q(c.build());
    EXPECT_EQ(q->to_string(), c.text);
    EXPECT_EQ(q->is_timed(), c.timed) << c.text;
    EXPECT_EQ(q->uses_cost(), c.cost) << c.text;
    EXPECT_EQ(q->is_control(), c.control) << c.text;
    EXPECT_FALSE(q->is_simple()) << c.text;
    // A copy made for the same model must read the same but carry an id of its own, so the two can
    // be told apart.
    std::unique_ptr<Property> copy(q->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
    EXPECT_NE(copy->id(), q->id());
  }
}

TEST_F(TemporalTest, TimedPropertyAddsItsObserverTransition) {
  property::TEU q(new lconstraint::True(1), p(), interval(2, 5), 1);
  q.add_observers(model);
  // The observer is known by its index in the model's transitions. The fixture's model has none
  // beforehand, hence 0.
  EXPECT_EQ(q.observer(), 0);
  ASSERT_EQ(model.ntrans(), 1u);
  const Transition* t = model.find_transition("#tivak_clock_constraint_");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->utility());
  EXPECT_EQ(t->interval().to_string(), "[ 2, 5 ]");
  EXPECT_EQ(t->allow().to_string(), "false");
  // It takes no part in priorities, in the model's copies too.
  EXPECT_TRUE(t->observer());
  CTS copy(model);
  EXPECT_TRUE(copy.find_transition("#tivak_clock_constraint_")->observer());
  // A second property on the same model takes the next free index, 1. Observers share one name, so
  // the index stored in the property is what tells them apart, not a lookup by name.
  property::TAU r(new lconstraint::True(1), p(), interval(1, 3), 1);
  r.add_observers(model);
  EXPECT_EQ(r.observer(), 1);
}

TEST_F(TemporalTest, TimedTextsAndPredicates) {
  struct Case {
    std::function<Property*()> build;
    std::string text;
    bool timed;
  };
  // These cases separate windows that constrain time from those that don't: starting at 0 without
  // upper end is untimed whether the left end is open or closed, while [ 3, inf [ is timed because
  // of its lower end alone.
  const std::vector<Case> cases = {
      {[&] { return new property::TLT(p(), p(), interval(2, 5), 1); },
       "( ( x == 1 ) -->[ 2, 5 ] ( x == 1 ) )", true},
      {[&] { return new property::TEU(new lconstraint::True(1), p(), from(0, false), 1); },
       "E ( true U[ 0, inf [ ( x == 1 ) )", false},
      {[&] { return new property::TEU(new lconstraint::True(1), p(), from(0, true), 1); },
       "E ( true U] 0, inf [ ( x == 1 ) )", false},
      {[&] { return new property::TAU(new lconstraint::True(1), p(), from(3, false), 1); },
       "A ( true U[ 3, inf [ ( x == 1 ) )", true},
      {[&] { return new property::TLT(p(), p(), from(0, true), 1); },
       "( ( x == 1 ) -->] 0, inf [ ( x == 1 ) )", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Property> q(c.build());
    EXPECT_EQ(q->to_string(), c.text);
    EXPECT_EQ(q->is_timed(), c.timed) << c.text;
    // The ends here are constants or infinite, so there is no parameter to report.
    EXPECT_FALSE(q->has_unbound_parameter()) << c.text;
    std::unique_ptr<Property> copy(q->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
    EXPECT_EQ(copy->is_timed(), c.timed) << c.text;
  }
}

TEST_F(TemporalTest, UnboundParameterIsTheIntervalsOnly) {
  model.add_parameter(tivak::Parameter(0, "p", 0, false));
  // Taken after add_parameter, and no further parameter is added while the expressions below refer
  // to it through this pointer.
  const tivak::Parameter* par = &*model.parameters_begin();
  auto param = [&] { return new lexpression::Parameter(par, 1); };
  // Operands mentioning the parameter, constant interval: false.
  property::TEU a(new lconstraint::True(1),
                  new lconstraint::Eq(param(), lit(1), 1), interval(2, 5), 1);
  EXPECT_FALSE(a.has_unbound_parameter());
  // [p, inf[: true; [0, p] too; ]1, inf[ with the parameter nowhere: false.
  property::TEU b(new lconstraint::True(1), p(),
                  new TimeInterval(SExpression(param()), SExpression(), false, true, true), 1);
  EXPECT_TRUE(b.has_unbound_parameter());
  // A parameter as lower end makes the property timed although its value isn't known here, unlike
  // a constant 0 with no upper end.
  EXPECT_TRUE(b.is_timed());
  property::TAU c(new lconstraint::True(1), p(),
                  new TimeInterval(SExpression(lit(0)), SExpression(param()), false, false, false),
                  1);
  EXPECT_TRUE(c.has_unbound_parameter());
  property::TLT d(p(), p(), from(1, true), 1);
  EXPECT_FALSE(d.has_unbound_parameter());
}

TEST_F(TemporalTest, ObserverTransitionParts) {
  property::TAU q(new lconstraint::True(3), p(), interval(2, 5), 3);
  q.add_observers(model);
  const Transition* t = model.find_transition("#tivak_clock_constraint_");
  ASSERT_NE(t, nullptr);
  // The id equals the index at which the transition was added, 0 in a model that had none.
  EXPECT_EQ(t->id(), 0u);
  EXPECT_EQ(t->guard().to_string(), "true");
  EXPECT_TRUE(t->action().is_nop());
  EXPECT_TRUE(t->intermediate().is_nop());
  EXPECT_EQ(t->speed().to_string(), "1");
  EXPECT_TRUE(t->priority().is_null());
  EXPECT_TRUE(t->cost().is_null());
  EXPECT_TRUE(t->utility());
  EXPECT_EQ(t->control(), 1);
  EXPECT_EQ(t->allow().to_string(), "false");
  // Only the window's upper end counts in AF and EG: the observer is the
  // point [b, b].
  EXPECT_EQ(t->interval().to_string(), "[ 5, 5 ]");
  // The model's copy is its own: the property keeps its interval.
  EXPECT_NE(&t->interval(), q.interval());
  // The narrowing from [ 2, 5 ] to [ 5, 5 ] touches the transition only. If both shared one
  // interval, the property's own text would change once it was instrumented.
  EXPECT_EQ(q.interval()->to_string(), "[ 2, 5 ]");
}

TEST_F(TemporalTest, TimedOperatorsAddOneObserverEach) {
  // Two operators joined by "and": consecutive indices, same name. The
  // nested timed operand of a timed operator is not instrumented.
  auto* first = new property::TEU(new lconstraint::True(1), p(), interval(1, 2), 1);
  // The outer window is [3, 4] and the nested one [7, 8]. The checks below expect a transition for
  // the outer only, so nothing in the model may show 7 or 8.
  auto* second = new property::TAU(
      new lconstraint::True(1),
      new property::TEU(new lconstraint::True(1), p(), interval(7, 8), 1), interval(3, 4), 1);
  property::And both(first, second, 1);
  both.add_observers(model);
  // Instrumenting the nested operand as well would make this 3 and shift the indices that follow.
  EXPECT_EQ(model.ntrans(), 2u);
  EXPECT_EQ(first->observer(), 0);
  EXPECT_EQ(second->observer(), 1);
  int observers = 0;
  for (auto t = model.transitions_begin(); t != model.transitions_end(); ++t) {
    EXPECT_EQ(t->name(), "#tivak_clock_constraint_");
    // The first operator keeps its whole window [1, 2] because it is a TEU; the TAU's window [3,
    // 4] is reduced to its upper end, giving [ 4, 4 ].
    EXPECT_EQ(t->interval().to_string(), t->id() == 0 ? "[ 1, 2 ]" : "[ 4, 4 ]");
    ++observers;
  }
  EXPECT_EQ(observers, 2);
  // A copy gets its index only when instrumented on its own model.
  std::unique_ptr<property::TEU> copy(first->copy(model));
  // The original already holds index 0 at this point, but copying resets it to -1, the mark of a
  // property not yet instrumented. An inherited index could name the wrong transition in another
  // model.
  EXPECT_EQ(copy->observer(), -1);
  copy->add_observers(model);
  // Two observers are in the model already, so the copy's is the third, at index 2.
  EXPECT_EQ(copy->observer(), 2);
}

// AF and EG with an interval: the observer and, for an open end b, the
// reference [b, b]; for firing domains the transitions without upper end
// get one beyond b, and those whose open upper end matters a shadow.
TEST_F(TemporalTest, BoundedInevitabilityInstrumentsTheModel) {
  struct Case {
    bool open, domains;
    std::string observer;
    // The four transitions of the model, plus one observer, plus one reference if the window is
    // open at its end, plus the shadows. The last case gives 4 + 1 + 1 + 2 = 8, the first 4 + 1 =
    // 5.
    uint32_t transitions;  // after instrumentation
    std::string a_interval;
    std::vector<std::string> shadowed;  // in index order
  };
  const Case cases[] = {
      {false, false, "[ 5, 5 ]", 5, "[ 1, inf [", {}},
      {true, false, "[ 0, 5 [", 6, "[ 1, inf [", {}},
      {false, true, "[ 5, 5 ]", 6, "[ 1, 6 ]", {"b"}},
      {true, true, "[ 0, 5 [", 8, "[ 1, 6 ]", {"b", "c"}},
  };
  for (const Case& k : cases) {
    // A new model per case, since instrumentation adds transitions and can change the intervals
    // and updates of existing ones.
    CTS m(1, "bounded");
    current_cts = &m;
    m.declare("x", type_table.int32_type(), false, false, nullptr, false, true);
    const Variable* y = m.last_declared();
    // Guards refer to the variable of this case's model, not to the fixture's x, and each call
    // builds a separate tree.
    auto guard = [&] {
      return new lconstraint::Eq(new lexpression::RLValue(new lexpression::LValue(y, 1), 1),
                                 lit(1), 1);
    };
    // a [1, inf), b (2, 4), c [1, 3), d [0, 2].
    const struct {
      // For "a" the upper value 0 is a filler: the infinite flag makes the loop pass an empty
      // upper expression instead.
      const char* name;
      int lo, hi;
      bool left_open, right_open, infinite;
    } parts[] = {{"a", 1, 0, false, true, true},
                 {"b", 2, 4, true, true, false},
                 {"c", 1, 3, false, true, false},
                 {"d", 0, 2, false, false, false}};
    for (const auto& t : parts) {
      // Using the current count as id keeps ids equal to positions: a is 0, b 1, c 2 and d 3. The
      // checks below index the array and compute the restart marks on that basis.
      m.add_transition(Transition(
          m.ntrans(), t.name, SExpression(guard()), SExpression(new instruction::Nop()),
          std::make_unique<TimeInterval>(SExpression(lit(t.lo)),
                                         t.infinite ? SExpression() : SExpression(lit(t.hi)),
                                         t.left_open, t.right_open, t.infinite),
          SExpression(new instruction::Nop()), SExpression(lit(1)), SExpression(), SExpression(),
          false, 1, SExpression(new lconstraint::True(1))));
    }
    property::TAU q(
        new lconstraint::True(1), guard(),
        new TimeInterval(SExpression(lit(0)), SExpression(lit(5)), false, k.open, false), 1);
    // Must come before add_observers, which decides from this setting whether to cap unbounded
    // transitions and add shadows.
    q.set_firing_domains(k.domains);
    q.add_observers(m);
    const std::string label = std::string(k.open ? "open" : "closed") +
                              (k.domains ? ", firing domains" : ", zones");
    // Fatal, because the checks below index the transition array up to this count.
    ASSERT_EQ(m.ntrans(), k.transitions) << label;
    const RunBound* bound = q.run_bound();
    ASSERT_NE(bound, nullptr) << label;
    EXPECT_EQ(bound->observer, 4u) << label;
    // With a closed window the observer is itself the point [ 5, 5 ] and serves as the reference.
    // An open window's observer is [ 0, 5 [, so the point is a separate transition right after it,
    // at index 5.
    EXPECT_EQ(bound->reference, k.open ? 5u : 4u) << label;
    EXPECT_EQ(bound->open, k.open) << label;
    EXPECT_EQ(bound->domains, k.domains) << label;
    const Transition* const* all = m.transition_array();
    EXPECT_EQ(all[4]->interval().to_string(), k.observer) << label;
    if (k.open) {
      EXPECT_EQ(all[5]->interval().to_string(), "[ 5, 5 ]") << label;
    }
    // With firing domains the missing upper end of a becomes 6, one beyond the bound 5; with zones
    // it stays infinite.
    EXPECT_EQ(all[0]->interval().to_string(), k.a_interval) << label;
    // A shadowed transition keeps its own open interval; its upper end 4 appears as a point in the
    // shadow only.
    EXPECT_EQ(all[1]->interval().to_string(), "] 2, 4 [") << label;
    // Shadows come after the observers, one per shadowed transition: its
    // upper end as a point, its guard unless the restart mark is its own.
    const uint32_t first_shadow = k.open ? 6 : 5;
    // With firing domains there is one entry for each transition, the added ones included; with
    // zones the table is empty.
    ASSERT_EQ(bound->carriers.size(), k.domains ? size_t(k.transitions) : size_t(0)) << label;
    for (uint32_t i = 0; i < bound->carriers.size(); ++i) {
      // A transition without a shadow is its own carrier. In the closed case b (index 1) maps to
      // 5; in the open case b maps to 6 and c (index 2) to 7.
      uint32_t expected = i;
      for (size_t s = 0; s < k.shadowed.size(); ++s)
        if (all[i]->name() == k.shadowed[s]) expected = first_shadow + uint32_t(s);
      EXPECT_EQ(bound->carriers[i], expected) << label << ", carrier of " << all[i]->name();
    }
    for (size_t s = 0; s < k.shadowed.size(); ++s) {
      const Transition& shadow = *all[first_shadow + s];
      const Transition& t = *m.find_transition(k.shadowed[s]);
      // The mark is the id plus one, 2 for b and 3 for c, which leaves 0 free to mean that no
      // transition has set it.
      const std::string mark = std::to_string(t.id() + 1);
      EXPECT_EQ(shadow.name(), "#tivak_deadline_of_" + k.shadowed[s]) << label;
      EXPECT_TRUE(shadow.observer() && shadow.utility()) << label;
      EXPECT_EQ(shadow.allow().to_string(), "false") << label;
      EXPECT_EQ(shadow.interval().to_string(), t.id() == 1 ? "[ 4, 4 ]" : "[ 3, 3 ]") << label;
      EXPECT_EQ(shadow.guard().to_string(),
                "(( x == 1 ) and ( #tivak_shadow_restart_ != " + mark + " ))")
          << label;
      // The transition was built with an empty intermediate update, so this assignment comes from
      // the instrumentation. It is the value that its own shadow's guard excludes.
      EXPECT_EQ(t.intermediate().to_string(), "#tivak_shadow_restart_ = " + mark) << label;
    }
    if (!k.shadowed.empty()) {
      // Starting from 0, which is no transition's mark, the second half of each shadow's guard
      // holds in the initial state.
      EXPECT_EQ(m.initialisation().to_string(), "#tivak_shadow_restart_ = 0") << label;
    }
    // Done before m goes out of scope at the end of the pass, so the global doesn't keep a
    // dangling pointer.
    current_cts = &model;
  }
}

// An unbounded window bounds nothing.
TEST_F(TemporalTest, UnboundedWindowHasNoRunBound) {
  property::TAU q(new lconstraint::True(1), p(), from(2, false), 1);
  q.add_observers(model);
  EXPECT_EQ(q.run_bound(), nullptr);
  // With no upper end to reduce to a point, the observer keeps the window as given, lower end
  // included.
  EXPECT_EQ(model.transition_array()[0]->interval().to_string(), "[ 2, inf [");
}

TEST_F(TemporalTest, LeadsToWithinAnIntervalAddsAVariableAndThreeTransitions) {
  property::TLT q(p(), p(), interval(2, 5), 1);
  q.add_observers(model);
  EXPECT_EQ(q.observer(), 0);
  const Variable* v = model.find("#tivak_clock_constraint_var");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->is_utility());
  // One observer and two helper transitions. Only the first is flagged as observer, which the loop
  // checks through the index.
  ASSERT_EQ(model.ntrans(), 3u);
  struct Case {
    std::string name, guard, action, interval, priority, allow;
  };
  // The two priorities are the largest and the smallest int32 values, so the helpers sit at
  // opposite ends of the priority range. The observer has no priority at all.
  const Case cases[] = {
      {"#tivak_clock_constraint_", "( #tivak_clock_constraint_var == 0 )", "", "[ 2, 5 ]", "",
       "false"},
      {"#tivak_LT_seek_to_1_", "(( x == 1 ) and ( #tivak_clock_constraint_var == 0 ))",
       "#tivak_clock_constraint_var = 0", "[ 0, 0 ]", "2147483647", "true"},
      {"#tivak_LT_seek_to_0_", "(( x == 1 ) and ( #tivak_clock_constraint_var == 0 ))",
       "#tivak_clock_constraint_var = 0", "[ 0, 0 ]", "-2147483648", "true"},
  };
  uint32_t index = 0;
  for (const Case& c : cases) {
    const Transition* t = model.find_transition(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->observer(), index == 0) << c.name;
    // The increment is here because the line above still needs the old index. EXPECT_EQ evaluates
    // its arguments once, so the index advances by one per case.
    EXPECT_EQ(t->id(), index++) << c.name;
    EXPECT_EQ(t->guard().to_string(), c.guard) << c.name;
    if (c.action.empty()) {
      EXPECT_TRUE(t->action().is_nop()) << c.name;
    } else {
      EXPECT_EQ(t->action().to_string(), c.action) << c.name;
    }
    EXPECT_EQ(t->interval().to_string(), c.interval) << c.name;
    if (c.priority.empty()) {
      EXPECT_TRUE(t->priority().is_null()) << c.name;
    } else {
      EXPECT_EQ(t->priority().to_string(), c.priority) << c.name;
    }
    EXPECT_EQ(t->allow().to_string(), c.allow) << c.name;
    EXPECT_TRUE(t->intermediate().is_nop()) << c.name;
    EXPECT_EQ(t->speed().to_string(), "1") << c.name;
    EXPECT_TRUE(t->cost().is_null()) << c.name;
    EXPECT_TRUE(t->utility()) << c.name;
    EXPECT_EQ(t->control(), 1) << c.name;
  }
  // A second instrumentation finds the variable again.
  property::TLT r(p(), p(), interval(1, 1), 1);
  r.add_observers(model);
  // The first property took indices 0 to 2, so the next observer is at 3. The variable is shared,
  // whereas the transitions are added anew for each property.
  EXPECT_EQ(r.observer(), 3);
  EXPECT_EQ(model.find("#tivak_clock_constraint_var"), v);
}

TEST_F(TemporalTest, CostInTheFirstOperandIsRefused) {
  property::AU q(new property::CostLimit(SExpression(lit(5)), false, 1), p(), 4);
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 doesn't end the test
  // run. The 4 in the message is the line number passed to the constructor.
  EXPECT_EXIT(q.uses_cost(), ::testing::ExitedWithCode(1),
              "Line 4: cannot use cost in the first part of temporal property: ");
  // For "leads to" a cost limit is refused in the second operand too, where an until accepts one
  // beside its goal.
  property::LT l(p(), new property::CostLimit(SExpression(lit(5)), false, 1), 4);
  EXPECT_EXIT(l.uses_cost(), ::testing::ExitedWithCode(1),
              "Cannot use cost in 'leads to' property\\.");
  property::TLT t(new property::CostLimit(SExpression(lit(5)), false, 1), p(), interval(1, 2), 4);
  EXPECT_EXIT(t.uses_cost(), ::testing::ExitedWithCode(1),
              "Cannot use cost in 'leads to' property\\.");
  // The control case: without a cost limit the same query returns false instead of exiting.
  property::TLT u(p(), p(), interval(1, 2), 4);
  EXPECT_FALSE(u.uses_cost());
}

// The goal of a timed until counts where the observer may fire: the result
// is conjoined with the observer's firability in the state.
TEST(TimedReachabilityTest, WithinBoundNarrowsToTheObserversFirability) {
  struct Case {
    bool before;
    bool firable;
    bool answer;
    bool after;
  };
  // In order: goal holds and observer may fire, goal holds but it may not, goal already false.
  // Only the first stays true; a firable observer can't turn a false result true.
  const Case cases[] = {
      {true, true, true, true}, {true, false, false, false}, {false, true, false, false}};
  for (const Case& c : cases) {
    tivak_liveness_test::LiveGraph g(std::vector<tivak_liveness_test::Vertex>(1));
    // The goal refers to vertex 0 of a graph with a single vertex, and the interval comes from the
    // helper struct because this test has no fixture.
    property::TEU q(new lconstraint::True(1), g.at(0), TemporalTestIntervals::closed(2, 5), 1);
    q.add_observers(g.model());
    // Fatal, because the next line marks index 0 as firable by number; with another index the case
    // would test the wrong transition.
    ASSERT_EQ(q.observer(), 0);
    if (c.firable) g.firable_index.insert(0);
    tivak_liveness_test::LiveState s(g.job, g);
    PBool result(c.before);
    // The result is passed in and narrowed in place, and the return value equals what it holds
    // afterwards.
    EXPECT_EQ(q.within_bound(s, result), c.answer);
    EXPECT_EQ(result.is_true(), c.after);
    // Firability is asked exactly once, for the observer's index, even in the case where the
    // result was false from the start.
    EXPECT_EQ(g.asked_firability, std::vector<uint32_t>{0});
  }
}

// The untimed operators leave a result as it is.
TEST(TimedReachabilityTest, UntimedOperatorsAreWithinBound) {
  tivak_liveness_test::LiveGraph g(std::vector<tivak_liveness_test::Vertex>(1));
  property::EU q(new lconstraint::True(1), g.at(0), 1);
  tivak_liveness_test::LiveState s(g.job, g);
  // Starts false to show that the return value isn't the result here: an untimed operator answers
  // true and leaves the false as it was, where the timed one above returns false for the same
  // input.
  PBool result(false);
  EXPECT_TRUE(q.within_bound(s, result));
  EXPECT_TRUE(result.is_false());
  // There is no observer to consult, so the graph must not be asked about firability.
  EXPECT_TRUE(g.asked_firability.empty());
}

}  // namespace
}  // namespace tivak
