// The model objects: intervals, parameters, transitions and the model
// itself (registries, costs, texts, copies).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bytecode/opcodes.hpp"
#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/time_bound.hpp"

using namespace tivak;

namespace {

SExpression lit(int v) { return SExpression(new lexpression::Litteral(RValue(v, true), 1)); }

// With inf set, hi is dropped and the interval gets an empty upper expression, so the hi of an
// infinite case in the tables below has no effect.
std::unique_ptr<TimeInterval> interval(int lo, int hi, bool lopen, bool ropen, bool inf) {
  return std::make_unique<TimeInterval>(lit(lo), inf ? SExpression() : lit(hi), lopen, ropen,
                                        inf);
}

// A transition with a literal guard 1, action 0 and speed 1.
std::unique_ptr<Transition> transition(uint32_t id, const std::string& name,
                                       std::unique_ptr<TimeInterval> i,
                                       SExpression priority = SExpression(),
                                       SExpression cost = SExpression(), bool utility = false) {
  // The interval is moved in, so the caller's pointer is null afterwards. The two empty
  // expressions are the ones printed as "intermediate null" and "allow null" in the texts below.
  return std::make_unique<Transition>(id, name, lit(1), lit(0), std::move(i), SExpression(),
                                      lit(1), priority, cost, utility, 1, SExpression());
}

}  // namespace

// ---------------------------------------------------------------- intervals

TEST(TimeInterval, TextAndTriviality) {
  // An infinite end prints as open even when ropen is false, as in "[ 1, inf [". Only the closed 0
  // with an infinite end is trivial: "] 0, inf [" still excludes date 0, so it constrains
  // something.
  struct Case {
    int lo, hi;
    bool lopen, ropen, inf;
    const char* text;
    bool trivial;
  } cases[] = {
      {0, 0, false, false, true, "[ 0, inf [", true},
      {0, 0, true, false, true, "] 0, inf [", false},
      {1, 0, false, false, true, "[ 1, inf [", false},
      {0, 5, false, false, false, "[ 0, 5 ]", false},
      {1, 3, false, false, false, "[ 1, 3 ]", false},
      {1, 5, false, true, false, "[ 1, 5 [", false},
      {1, 5, true, false, false, "] 1, 5 ]", false},
      {2, 0, true, true, true, "] 2, inf [", false},
  };
  for (const Case& c : cases) {
    auto i = interval(c.lo, c.hi, c.lopen, c.ropen, c.inf);
    EXPECT_EQ(i->to_string(), c.text);
    EXPECT_EQ(i->is_trivial(), c.trivial) << c.text;
  }
}

TEST(TimeInterval, BoundsAsDifferenceBounds) {
  struct Case {
    int lo, hi;
    bool lopen, ropen, inf;
    // The lower end is kept negated, as in a difference bound: x >= 3 is written -x <= -3, hence
    // time_bound(-3, true). The flag is true for a closed end and false for an open one, so ] 3, 7
    // [ gives (-3, false) and (7, false).
    time_bound lower, upper;
  } cases[] = {
      {3, 7, false, false, false, time_bound(-3, true), time_bound(7, true)},
      {3, 7, true, true, false, time_bound(-3, false), time_bound(7, false)},
      {1, 5, false, true, false, time_bound(-1, true), time_bound(5, false)},
      {0, 9, false, false, true, time_bound(0, true), time_bound::infinity},
      // A negative lower end counts as a closed 0.
      {-3, 2, false, false, false, time_bound::le_zero, time_bound(2, true)},
      {-1, 2, true, false, false, time_bound::le_zero, time_bound(2, true)},
  };
  // Literal bounds are read without running their code; a sum of the same
  // value runs it: both give the same bounds.
  auto computed = [](int v) {
    // Splits v into (v - 1) + 1, so 7 becomes 6 + 1 and -3 becomes -4 + 1. The value is the same
    // as the literal's but the expression is no longer a literal, which forces the evaluated path.
    return SExpression(new lexpression::Addition(new lexpression::Litteral(RValue(v - 1, true), 1),
                                                 new lexpression::Litteral(RValue(1, true), 1), 1));
  };
  for (const Case& c : cases) {
    auto i = interval(c.lo, c.hi, c.lopen, c.ropen, c.inf);
    // Null arguments are enough here because the bounds name no variable or parameter, so
    // evaluating them needs no memory to read from.
    EXPECT_EQ(i->lower_bound(nullptr, nullptr), c.lower) << i->to_string();
    EXPECT_EQ(i->upper_bound(nullptr, nullptr), c.upper) << i->to_string();
    TimeInterval sum(computed(c.lo), c.inf ? SExpression() : computed(c.hi), c.lopen, c.ropen,
                     c.inf);
    EXPECT_EQ(sum.lower_bound(nullptr, nullptr), c.lower) << sum.to_string();
    EXPECT_EQ(sum.upper_bound(nullptr, nullptr), c.upper) << sum.to_string();
  }
}

TEST(TimeInterval, EmptyWhenNoDateFromZeroOnLiesInside) {
  struct Case {
    int lo, hi;
    bool lopen, ropen, inf;
    // Dates are dense and start at 0. [ 2, 2 [ and ] 2, 2 ] lose their single date, but ] 2, 3 [
    // still holds 2.5. ] -1, 0 ] holds 0 while ] -1, 0 [ has just negative dates. In the last case
    // the end is infinite, so its hi of 0 is not compared with 9.
    bool empty;
  } cases[] = {
      {5, 2, false, false, false, true},   {2, 2, false, false, false, false},
      {2, 2, false, true, false, true},    {2, 2, true, false, false, true},
      {2, 3, true, true, false, false},    {0, 0, false, true, false, true},
      {-3, -1, false, false, false, true}, {-1, 0, true, false, false, false},
      {-1, 0, true, true, false, true},    {9, 0, true, true, true, false},
  };
  for (const Case& c : cases) {
    // Literal bounds decide once; an addition is evaluated at each call.
    auto literal = interval(c.lo, c.hi, c.lopen, c.ropen, c.inf);
    // Adding 0 keeps the value and makes the lower end something other than a literal. One such
    // end is enough to rule out a decision made once, so the upper end can stay a literal.
    auto* sum = new lexpression::Addition(new lexpression::Litteral(RValue(c.lo, true), 1),
                                          new lexpression::Litteral(RValue(0, true), 1), 1);
    TimeInterval computed(sum, c.inf ? SExpression() : lit(c.hi), c.lopen, c.ropen, c.inf);
    EXPECT_EQ(literal->is_empty(nullptr, nullptr), c.empty) << literal->to_string();
    EXPECT_EQ(computed.is_empty(nullptr, nullptr), c.empty) << computed.to_string();
  }
}

TEST(TimeInterval, ReadsIgnoreAnInfiniteUpperEnd) {
  CTS m(0, "coin");
  current_cts = &m;
  m.declare("x", type_table.int_type(), false, false, nullptr, false, true);
  // Taken right after its own declaration, because the next declare replaces what last_declared
  // returns.
  Variable* x = m.last_declared();
  m.declare("y", type_table.int_type(), false, false, nullptr, false, true);
  Variable* y = m.last_declared();
  auto read = [](const Variable* v) {
    return SExpression(new lexpression::RLValue(new lexpression::LValue(v, 1), 1));
  };
  struct Case {
    bool infinite;
    // Cells are named by the offset of a variable's flag, not by the offset of its value. With an
    // infinite end the expected set loses y and keeps x.
    CellSet cells;
  } cases[] = {{false, {x->flag_offset(), y->flag_offset()}}, {true, {x->flag_offset()}}};
  for (const Case& c : cases) {
    // The upper expression is passed even when the interval is infinite, unlike in the interval
    // helper. This is what shows that reads skips an expression that is present but has no effect.
    TimeInterval i(read(x), read(y), false, false, c.infinite);
    CellSet cells;
    i.reads(cells);
    EXPECT_EQ(cells, c.cells);
    // The guard, action and speed are literals and the other expressions are empty, so whatever
    // the transition reads comes from its interval. The transition gets a copy of i, which stays
    // usable.
    Transition t(0, "t", lit(1), lit(0), i.copy(m), SExpression(), lit(1), SExpression(),
                 SExpression(), false, 1, SExpression());
    CellSet treads;
    t.reads(treads);
    EXPECT_EQ(treads, c.cells);
  }
  // Cleared before m is destroyed at the end of the scope, so that the global does not keep
  // pointing to a dead model in later tests.
  current_cts = nullptr;
}

TEST(Parameter, IsConstantAlwaysWritesTheValue) {
  Parameter p(3, "p", 0, false);
  // The third constructor argument is 0, yet the index reads 3: a new parameter takes its
  // poly_index from its id.
  EXPECT_EQ(p.poly_index(), 3u);
  // Starting from 99 shows that is_constant overwrites v with 0 even when it returns false. A
  // caller must test the result and cannot rely on v keeping its old value.
  int32_t v = 99;
  EXPECT_FALSE(p.is_constant(v));
  EXPECT_EQ(v, 0);
  p.make_constant(4);
  EXPECT_TRUE(p.is_constant(v));
  EXPECT_EQ(v, 4);
  p.set_poly_index(1);
  EXPECT_EQ(p.poly_index(), 1u);
  // The index was changed to 1 while the id stayed 3. A copy that derived the index from the id
  // again would give 3 here.
  Parameter copy(p);
  EXPECT_EQ(copy.name(), "p");
  EXPECT_EQ(copy.id(), 3u);
  EXPECT_EQ(copy.poly_index(), 1u);
  EXPECT_TRUE(copy.is_constant());
}

// ---------------------------------------------------------------- transitions

TEST(Transition, TextShowsOnlyDeclaredPriorityAndCost) {
  struct Case {
    SExpression priority, cost;
    bool utility;
    // A missing priority or cost leaves its keyword out altogether, whereas a missing intermediate
    // or allow expression prints as null. The utility mark comes after the id.
    const char* text;
  } cases[] = {
      {SExpression(), SExpression(), false,
       "transition a [ 1, 3 ] when 1 do 0 intermediate null speed 1 allow null // id 0\n"},
      {lit(2), SExpression(), false,
       "transition a [ 1, 3 ] when 1 do 0 intermediate null speed 1 priority 2 allow null "
       "// id 0\n"},
      {SExpression(), lit(5), true,
       "transition a [ 1, 3 ] when 1 do 0 intermediate null speed 1 cost 5 allow null "
       "// id 0 (utility)\n"},
  };
  for (Case& c : cases) {
    auto t = transition(0, "a", interval(1, 3, false, false, false), c.priority, c.cost,
                        c.utility);
    EXPECT_EQ(t->to_string(), c.text);
  }
}

TEST(Transition, PrioritiesCompareStrictly) {
  auto none1 = transition(0, "n1", interval(0, 0, false, false, true));
  auto none2 = transition(1, "n2", interval(0, 0, false, false, true));
  auto high = transition(2, "h", interval(0, 0, false, false, true), lit(2));
  auto low = transition(3, "l", interval(0, 0, false, false, true), lit(-1));
  // A missing priority ranks as 0: two such transitions do not beat each other, priority 2 beats
  // them, and they beat priority -1. The comparison is strict, so a transition has no priority
  // over itself either.
  EXPECT_FALSE(none1->has_priority_over(*none2, nullptr, nullptr));
  EXPECT_FALSE(none2->has_priority_over(*none1, nullptr, nullptr));
  EXPECT_TRUE(high->has_priority_over(*low, nullptr, nullptr));
  EXPECT_FALSE(low->has_priority_over(*high, nullptr, nullptr));
  EXPECT_TRUE(high->has_priority_over(*none1, nullptr, nullptr));
  EXPECT_TRUE(none1->has_priority_over(*low, nullptr, nullptr));
  EXPECT_FALSE(high->has_priority_over(*high, nullptr, nullptr));
  // An observer has no priority over a transition, nor one over it.
  none1->set_observer();
  EXPECT_FALSE(none1->has_priority_over(*low, nullptr, nullptr));
  EXPECT_FALSE(high->has_priority_over(*none1, nullptr, nullptr));
}

TEST(Transition, FiringCost) {
  auto none = transition(0, "n", interval(0, 0, false, false, true));
  auto zero = transition(1, "z", interval(0, 0, false, false, true), SExpression(), lit(0));
  auto neg = transition(2, "m", interval(0, 0, false, false, true), SExpression(), lit(-2));
  // The last argument asks for costs that are not negative. A missing cost counts as 0 and passes,
  // as does an explicit 0. With false, -2 is returned unchanged, and with true the same cost ends
  // the program.
  EXPECT_EQ(none->firing_cost(nullptr, nullptr, true), 0);
  EXPECT_EQ(zero->firing_cost(nullptr, nullptr, true), 0);
  EXPECT_EQ(neg->firing_cost(nullptr, nullptr, false), -2);
  // Colours are switched off so that the expected pattern meets a plain "[error]". EXPECT_EXIT
  // runs the call in a child process, so its exit with status 1 does not stop the test run.
  use_colors = false;
  EXPECT_EXIT(neg->firing_cost(nullptr, nullptr, true), testing::ExitedWithCode(1),
              "\\[error\\] Line 1: with the current options, the cost of m cannot be negative "
              "\\(-2\\)");
}

// ---------------------------------------------------------------- the model

TEST(CTS, EmptyModelText) {
  CTS m(0, "coin");
  // A model with nothing set still prints its section headings, and each absent expression appears
  // as null.
  EXPECT_EQ(m.to_string(),
            "// NP 0\n// NC 0\n// NT 0\n// NV 0\n// NVC 0\n"
            "\n// Variables:\n// Constants:\n\n"
            "parameters null\n\ninitially null\n\ncost_rate null\n\ncost_heuristic null\n\n");
  EXPECT_EQ(m.ntrans(), 0u);
  EXPECT_EQ(m.nparams(), 0u);
  EXPECT_FALSE(m.params_bounded());
  EXPECT_FALSE(m.has_cost());
  EXPECT_EQ(m.computation_mode(), 0u);
}

TEST(CTS, TextListsParametersVariablesAndTransitions) {
  CTS m(0, "coin");
  current_cts = &m;
  m.add_parameter(Parameter(0, "p", 0, false));
  // The returned pointer leads to the model's own parameter, not to the temporary passed in.
  // Making q constant through it therefore shows up as "constant = 4" in the model's text.
  Parameter* q = m.add_parameter(Parameter(1, "q", 0, false));
  q->make_constant(4);
  m.declare("x", type_table.int_type(), false, false, nullptr, false, true);
  m.declare("k", type_table.int_type(), true, true, nullptr, false, false);
  m.set_cost_rate(lit(2));
  m.add_transition(*transition(0, "t", interval(1, 3, false, false, false)));
  // Ids are shared between variables and constants, so x is 0 and k is 1, but the two are laid out
  // in separate memories and both start at offset 0. The parameters p and q are listed by their
  // comment lines, while "parameters null" stands for an expression that was not set.
  EXPECT_EQ(m.to_string(),
            "// NP 2\n// NC 0\n// NT 1\n// NV 1\n// NVC 1\n"
            "// parameter p (id 0, poly_index 0) \n"
            "// parameter q (id 1, poly_index 1, constant = 4) \n"
            "\n// Variables:\n// variable x (id 0 offset 0) \n"
            "// Constants:\n// variable k (id 1 offset 0) \n\n"
            "parameters null\n\ninitially null\n\ncost_rate 2\n\ncost_heuristic null\n\n"
            "transition t [ 1, 3 ] when 1 do 0 intermediate null speed 1 allow null // id 0\n");
  EXPECT_EQ(m.find_parameter("q"), q);
  EXPECT_EQ(m.find_parameter("r"), nullptr);
  current_cts = nullptr;
}

TEST(CTS, TransitionsGetIndicesAndTheLastNameWins) {
  CTS m(0, "coin");
  // Id 7 does not survive: add_transition stores a copy numbered by its position. That is why the
  // same object can be added twice and come out as 0 and 1, followed by b as 2 instead of 9.
  auto t = transition(7, "a", interval(0, 0, false, false, true));
  m.add_transition(*t);
  m.add_transition(*t);
  m.add_transition(*transition(9, "b", interval(0, 0, false, false, true)));
  EXPECT_EQ(m.ntrans(), 3u);
  std::vector<uint32_t> ids;
  for (auto it = m.transitions_begin(); it != m.transitions_end(); ++it) ids.push_back(it->id());
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_NE(m.find_transition("a"), nullptr);
  // Both transitions named "a" stay in the model, but a lookup by name gives the later one, index
  // 1.
  EXPECT_EQ(m.find_transition("a")->id(), 1u);
  EXPECT_EQ(m.find_transition("zz"), nullptr);
  // Each name is resolved to a transition of this model, in the order of the trace, so {"b", "a"}
  // gives the indices 2 and 1. A name that is not found ends the program with an error and gives
  // no shorter trace.
  std::vector<Transition*> trace = m.adapt_trace({"b", "a"});
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0]->id(), 2u);
  EXPECT_EQ(trace[1]->id(), 1u);
  use_colors = false;
  EXPECT_EXIT(m.adapt_trace({"a", "c"}), testing::ExitedWithCode(1),
              "\\[error\\] Error in adapting the string trace for more concrete CTS: c not "
              "found\\.");
}

TEST(CTS, CostPresenceAndRate) {
  struct Case {
    int rate;          // 99: no cost rate
    int cost;          // 99: no transition cost
    // A cost counts as present when its literal differs from 0. A rate and cost of 0 are the same
    // as none, while a cost of -1 is enough to give true.
    bool has_cost;
  } cases[] = {{99, 99, false}, {0, 99, false}, {0, 0, false},
               {2, 99, true},   {99, 3, true},  {0, -1, true}};
  for (const Case& c : cases) {
    CTS m(0, "coin");
    if (c.rate != 99) m.set_cost_rate(lit(c.rate));
    m.add_transition(*transition(0, "t", interval(0, 0, false, false, true), SExpression(),
                                 c.cost != 99 ? lit(c.cost) : SExpression()));
    EXPECT_EQ(m.has_cost(), c.has_cost) << c.rate << " " << c.cost;
  }
  CTS none(0, "coin");
  // A model without a cost rate reports 0, so callers need not test for its absence. A negative
  // rate follows the same rule as a negative firing cost: returned with false, fatal with true.
  EXPECT_EQ(none.cost_rate(nullptr, true), 0);
  CTS neg(0, "coin");
  neg.set_cost_rate(lit(-3));
  EXPECT_EQ(neg.cost_rate(nullptr, false), -3);
  use_colors = false;
  EXPECT_EXIT(neg.cost_rate(nullptr, true), testing::ExitedWithCode(1),
              "\\[error\\] Line 1: with the current options, the local time cost cannot be "
              "negative \\(-3\\)");
}

TEST(CTS, FindOrAddVariableDeclaresOnceAsAStateVariable) {
  CTS m(0, "coin");
  current_cts = &m;
  m.declare("n", type_table.int_type(), false, false, nullptr, false, false);
  Variable* n = m.find("n");
  EXPECT_EQ(n->offset(), 0u);
  // The new variable is a state variable, so it is placed at offset 0, before n. An int takes 4
  // bytes plus its flag byte, which moves n from 0 to 5. The pointer n stays valid, but an offset
  // read before this call is out of date.
  Variable* obs = m.find_or_add_variable("obs");
  EXPECT_EQ(m.find_or_add_variable("obs"), obs);
  EXPECT_EQ(m.variables().count(), 2u);
  EXPECT_TRUE(obs->is_state());
  EXPECT_TRUE(obs->is_utility());
  EXPECT_EQ(obs->type(), type_table.int_type());
  EXPECT_EQ(obs->offset(), 0u);
  EXPECT_EQ(n->offset(), 5u);  // shifted behind the new state variable
  // A name that already exists is returned as it is, even though n is not a state variable.
  EXPECT_EQ(m.find_or_add_variable("n"), n);
  current_cts = nullptr;
}

TEST(CTS, CopyKeepsIdsNamesLayoutAndConstants) {
  CTS m(0, "coin");
  current_cts = &m;
  m.declare("a", type_table.int_type(), false, false, nullptr, false, true);
  m.declare("k", type_table.int_type(), true, true, nullptr, false, false);
  // Must come after k is declared and before its value is written, since the image starts out null
  // and has to be given room for k. As the sole constant, k lies at offset 0, so the next line can
  // write at the start of the image.
  m.grow_constant_image();
  type_table.int_type()->set(m.constant_image(), RValue(6, true));
  m.set_initialisation(lit(0));
  m.add_transition(*transition(0, "t0", interval(1, 3, false, false, false)));
  m.add_transition(*transition(0, "t1", interval(0, 0, false, false, true), lit(4)));

  CTS copy(m);
  EXPECT_EQ(copy.id(), m.id());
  EXPECT_EQ(copy.name(), "coin");
  EXPECT_EQ(copy.ntrans(), 2u);
  ASSERT_NE(copy.find_transition("t1"), nullptr);
  EXPECT_EQ(copy.find_transition("t1")->id(), 1u);
  EXPECT_NE(copy.find_transition("t1"), m.find_transition("t1"));
  // Different addresses show that the expression tree was copied as well. A shared one would tie
  // the copy to the source.
  EXPECT_NE(copy.find_transition("t1")->priority().expression(),
            m.find_transition("t1")->priority().expression());
  // Id 0 is the variable a and id 1 the constant k, so the loop covers both lists. Each is a new
  // object with the same name and offset, which lets offsets already in use for the source hold
  // for the copy.
  for (uint32_t id = 0; id < 2; id++) {
    ASSERT_NE(copy.find_by_id(id), nullptr);
    EXPECT_NE(copy.find_by_id(id), m.find_by_id(id));
    EXPECT_EQ(copy.find_by_id(id)->name(), m.find_by_id(id)->name());
    EXPECT_EQ(copy.find_by_id(id)->offset(), m.find_by_id(id)->offset());
  }
  ASSERT_NE(copy.constant_image(), nullptr);
  EXPECT_NE(copy.constant_image(), m.constant_image());
  EXPECT_EQ(type_table.int_type()->integer_at(copy.constant_image()), 6);
  EXPECT_EQ(copy.to_string(), m.to_string());
  current_cts = nullptr;
}

TEST(Transition, InstancesOfAStaticLoopAreNamedByTheirValue) {
  CTS m(0, "coin");
  auto t = transition(4, "t", interval(1, 3, false, true, false), lit(2));
  struct Case {
    int64_t value;
    const char* name;
  } cases[] = {{3, "t__3"}, {-2, "t__-2"}, {0, "t__0"}};
  for (const Case& c : cases) {
    // The value is appended to the name after two underscores, with its sign, so -2 gives "t__-2".
    // The id is still 4 for each instance, so it cannot tell them apart. The guard is a new
    // expression, not one shared with t.
    std::unique_ptr<Transition> i = t->instantiate(m, 0, c.value);
    EXPECT_EQ(i->name(), c.name);
    EXPECT_EQ(i->id(), 4u);
    EXPECT_EQ(i->interval().to_string(), "[ 1, 3 [");
    EXPECT_EQ(i->priority().to_string(), "2");
    EXPECT_NE(i->guard().expression(), t->guard().expression());
  }
}

// The copy re-creates the parameters as its expressions name them (q
// first, in t's interval), then lists them in the source's order.
TEST(CTS, CopyKeepsTheSourcesParameterOrder) {
  CTS m(0, "coin");
  current_cts = &m;
  Parameter* p = m.add_parameter(Parameter(0, "p", 0, false));
  Parameter* q = m.add_parameter(Parameter(1, "q", 0, false));
  auto param = [](const Parameter* x) { return SExpression(new lexpression::Parameter(x, 1)); };
  // q is the lower bound and p the upper, so the expressions meet them in the opposite order to
  // their declaration. A copy that kept the order of first mention would list q before p.
  m.add_transition(Transition(0, "t", lit(1), lit(0),
                              std::make_unique<TimeInterval>(param(q), param(p), false, false,
                                                             false),
                              SExpression(), lit(1), SExpression(), SExpression(), false, 1,
                              SExpression()));
  CTS copy(m);
  std::vector<std::string> order;
  for (auto it = copy.parameters_begin(); it != copy.parameters_end(); ++it) {
    order.push_back(it->name());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(copy.nparams(), 2u);
  EXPECT_EQ(copy.find_parameter("p")->poly_index(), 0u);
  EXPECT_EQ(copy.find_parameter("q")->poly_index(), 1u);
  ASSERT_NE(copy.find_parameter("q"), nullptr);
  EXPECT_NE(copy.find_parameter("q"), q);
  EXPECT_EQ(copy.find_parameter("q")->id(), 1u);
  EXPECT_EQ(copy.find_transition("t")->interval().to_string(), "[ q, p ]");
  current_cts = nullptr;
}

// A fired-transition test names a transition of its own model. Here a's
// guard names b, which comes after a: the copy must bind it to its own b,
// not to the source's, which is deleted first.
TEST(CTS, CopiedFiredTransitionTestsNameTheCopysTransitions) {
  // Held by pointer so that the source can be destroyed while its copy is still in use.
  auto source = std::make_unique<CTS>(0, "coin");
  // b does not exist yet when a is added: a's test names a stand-in that
  // takes b's index once b is added.
  auto outside_b = transition(5, "b", interval(0, 0, false, false, true));
  auto a = std::make_unique<Transition>(
      0, "a", SExpression(new property::FiredTransition(outside_b.get(), 2)), lit(0),
      interval(0, 0, false, false, true), SExpression(), lit(1), SExpression(), SExpression(),
      false, 1, SExpression());
  // Deleting a and outside_b right after this call means the stored transition can depend on
  // neither of them. What is left is the name "b", to be matched by the transition added next.
  source->add_transition(*a);
  a.reset();
  outside_b.reset();
  source->add_transition(*transition(0, "b", interval(0, 0, false, false, true)));
  // The cast holds because a's guard is built as a FiredTransition and copying keeps its type.
  // Using this on a model whose "a" has another kind of guard would be undefined behaviour.
  auto guard_of = [](CTS& m) {
    return static_cast<const property::FiredTransition*>(
        m.find_transition("a")->guard().expression());
  };
  EXPECT_EQ(guard_of(*source)->transition()->id(), 1u);

  auto copy = std::make_unique<CTS>(*source);
  source.reset();
  const property::FiredTransition* test = guard_of(*copy);
  EXPECT_EQ(test->transition(), copy->find_transition("b"));
  EXPECT_EQ(test->to_string(), "b");
  // The compiled guard holds the index of the transition, not its name: opcode FIRED followed by
  // 1. Binding to a transition with another index would thus change what the code tests.
  EXPECT_EQ(copy->find_transition("a")->guard().code(),
            (std::vector<int64_t>{static_cast<int64_t>(Opcode::FIRED), 1}));

  // A reduced model without b: the test names a transition that never fires.
  CTS reduced(*copy, CellSet{}, {copy->find_transition("a")});
  const property::FiredTransition* never = guard_of(reduced);
  EXPECT_EQ(never->to_string(), "b");
  // Positions given by add_transition start at 0, so UINT32_MAX matches none of this model's
  // transitions. The test keeps the name "b" for its text, yet b is not registered and a lookup
  // does not find it.
  EXPECT_EQ(never->transition()->id(), UINT32_MAX);
  EXPECT_EQ(reduced.find_transition("b"), nullptr);
}
