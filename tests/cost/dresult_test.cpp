// Optimisation results: the update rules of each class (direction, ties,
// reached bounds against limits, infinity, fractions), the texts with
// their status notes and colours, and the refused operations.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cost/dproperty.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak {
namespace {

// The condition and the goal are constants, because the updates tested here take their values from
// the results themselves; the two queries differ in direction only.
SDPValue* query(bool minimise) {
  return new SDPValue(new lconstraint::True(1),
                      minimise, new lexpression::Litteral(RValue(int32_t(0), true), 1), 1);
}

// Colours are a global switch that changes every text, so it is turned off before each test and
// again after it, even when a test leaves it on or stops early.
class DResultTest : public ::testing::Test {
 protected:
  DResultTest() { use_colors = false; }
  ~DResultTest() override { use_colors = false; }
  std::unique_ptr<SDPValue> min_{query(true)};
  std::unique_ptr<SDPValue> max_{query(false)};
};

TEST_F(DResultTest, ValueUpdates) {
  // The result r, made from value, is updated with o, made from other; when a defined flag is
  // false the number beside it is ignored and the result is built undefined.
  struct Case {
    const char* what;
    bool minimise;
    bool defined;  // this result holds `value`
    int64_t value;
    bool other_defined;
    int64_t other;
    bool ties;
    bool changed;
    std::string text;  // afterwards
  };
  // A true return from update means that the other result was taken, not that the text differs:
  // with ties on, 5 against 5 reports a change and still reads 5. An undefined other is refused
  // even with ties on.
  const Case cases[] = {
      {"min: smaller wins", true, true, 5, true, 2, false, true, "2"},
      {"min: greater loses", true, true, 5, true, 9, false, false, "5"},
      {"min: equal, ties off", true, true, 5, true, 5, false, false, "5"},
      {"min: equal, ties on", true, true, 5, true, 5, true, true, "5"},
      {"max: greater wins", false, true, -3, true, 4, false, true, "4"},
      {"max: smaller loses", false, true, -3, true, -7, false, false, "-3"},
      {"undefined takes anything", true, false, 0, true, 100, false, true, "100"},
      {"undefined other: nothing", true, true, 5, false, 1, true, false, "5"},
      {"both undefined: nothing", false, false, 0, false, 0, true, false, "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimpleDProp& q = c.minimise ? *min_ : *max_;
    VarSDResult r = c.defined ? VarSDResult(q, c.value) : VarSDResult(q);
    VarSDResult o = c.other_defined ? VarSDResult(q, c.other) : VarSDResult(q);
    EXPECT_EQ(r.update(o, c.ties), c.changed);
    EXPECT_EQ(r.to_string(), c.text);
    // For these results, being false means the same as having no value yet.
    EXPECT_EQ(r.is_false(), r.is_undefined());
  }
}

// A bound n/d; strict marks a limit that is approached but not reached, printed with the note
// (limit). When infinite is set, n and d do not count and the text is inf.
struct Clock {
  int32_t n, d;
  bool strict, infinite;
};

TEST_F(DResultTest, ClockUpdates) {
  struct Case {
    const char* what;
    bool minimise;
    Clock r, o;
    bool ties;
    bool changed;
    std::string text;
  };
  // A limit 3 under minimise stands for values just above 3, and under maximise for values just
  // below, so a reached 3 is better either way and wins with ties off. Fractions are ordered by
  // cross products: 4/3 is below 3/2 because 4 * 2 = 8 is less than 3 * 3 = 9. In the wide case
  // the products are x * x - 1 and x * x, which differ by one and would be lost in 32 bits or in
  // rounding.
  const Case cases[] = {
      // A bound that some state reaches is kept against a limit of the same
      // value, in both directions; a limit gives way to a reached bound.
      {"min: reached 3 keeps against a limit 3", true, {3, 1, false, false}, {3, 1, true, false},
       false, false, "3"},
      {"min: limit 3 takes a reached 3", true, {3, 1, true, false}, {3, 1, false, false}, false,
       true, "3"},
      {"max: limit 3 takes a reached 3", false, {3, 1, true, false}, {3, 1, false, false}, false,
       true, "3"},
      {"max: reached 3 keeps against a limit 3", false, {3, 1, false, false}, {3, 1, true, false},
       false, false, "3"},
      {"min: smaller limit wins", true, {3, 1, false, false}, {2, 1, true, false}, false, true,
       "2 (limit)"},
      {"min: equal, ties on", true, {3, 1, false, false}, {3, 1, true, false}, true, true,
       "3 (limit)"},
      {"max: inf stays against finite", false, {0, 1, true, true}, {1000, 1, false, false}, false,
       false, "inf"},
      {"max: finite gives way to inf", false, {1000, 1, false, false}, {0, 1, true, true}, false,
       true, "inf"},
      {"min: finite below inf", true, {0, 1, true, true}, {7, 1, false, false}, false, true, "7"},
      // Fractions compare by value, not by numerator.
      {"min: 4/3 below 3/2", true, {3, 2, false, false}, {4, 3, false, false}, false, true,
       "4/3"},
      {"max: 3/2 above 4/3", false, {3, 2, false, false}, {4, 3, false, false}, false, false,
       "3/2"},
      {"min: 2/6 equals 1/3", true, {1, 3, false, false}, {2, 6, true, false}, false, false,
       "1/3"},
      {"max: 5 above 9/2", false, {9, 2, false, false}, {5, 1, true, false}, false, true,
       "5 (limit)"},
      // Products beyond 32 bits: (x+1)/x against x/(x-1), x = 2^31 - 2.
      {"min: wide cross products", true, {2147483646, 2147483645, false, false},
       {2147483647, 2147483646, false, false}, false, true, "2147483647/2147483646"},
      {"negative denominator", false, {0, 1, false, false}, {-3, -2, false, false}, false, true,
       "3/2"},
      {"reduced on construction", false, {0, 1, false, false}, {6, -4, true, false}, false, false,
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimpleDProp& q = c.minimise ? *min_ : *max_;
    ClockSDResult r(q, c.r.n, c.r.d, c.r.strict, c.r.infinite);
    ClockSDResult o(q, c.o.n, c.o.d, c.o.strict, c.o.infinite);
    EXPECT_EQ(r.update(o, c.ties), c.changed);
    EXPECT_EQ(r.to_string(), c.text);
  }
  // In the table 6/-4 only loses against 0, so its own text is checked here: the sign moves to the
  // numerator and the common factor 2 is divided out, giving -3/2.
  ClockSDResult neg(*max_, 6, -4, true, false);
  EXPECT_EQ(neg.to_string(), "-3/2 (limit)");
  // Two undefined results leave nothing to take, even with ties on; the first defined one is then
  // accepted with ties off, although it is only a limit.
  ClockSDResult u(*min_);
  EXPECT_FALSE(u.update(ClockSDResult(*min_), true));
  EXPECT_TRUE(u.is_undefined());
  EXPECT_TRUE(u.update(ClockSDResult(*min_, 2, 1, true, false), false));
  EXPECT_EQ(u.to_string(), "2 (limit)");
}

TEST_F(DResultTest, CostUpdatesTakeTheExtraFlag) {
  // The flag takes no part in the comparison. At equal cost 5 the flagged result is refused with
  // ties off and taken whole, flag included, with ties on.
  CostResult r(Avalue(5));
  EXPECT_FALSE(r.update(CostResult(Avalue(5), true), false));
  EXPECT_FALSE(r.extra_flag());
  EXPECT_TRUE(r.update(CostResult(Avalue(5), true), true));
  EXPECT_TRUE(r.extra_flag());
  EXPECT_FALSE(r.update(CostResult(Avalue(6)), true));
  EXPECT_FALSE(r.update(CostResult(), true));
  // The last argument is a denominator, so this cost is 7/2, below 5; the cheaper result replaces
  // everything and its unset flag clears the one held.
  EXPECT_TRUE(r.update(CostResult(Avalue(7, 0, 0, 2)), false));
  EXPECT_FALSE(r.extra_flag());
  EXPECT_EQ(r.to_string(), "7/2");
  EXPECT_EQ(r.cost(), Avalue(7, 0, 0, 2));
  CostResult u;
  EXPECT_TRUE(u.is_false());
  EXPECT_EQ(u.to_string(), "undefined");
  EXPECT_TRUE(u.update(CostResult(Avalue(4, 1)), false));
  EXPECT_EQ(u.to_string(), "4+");
}

// p <= k over one parameter.
Polyhedron at_most(int k) { return Polyhedron(LinearExpression(Var(0)) - k, 3, 1); }

TEST_F(DResultTest, ParametricCostsMergeTheirConstraintsOnEqualCosts) {
  // Equal costs join their constraints, so p <= 1 grows to p <= 4 and the update reports a change
  // even with ties off.
  ParamCostResult r(Avalue(3), at_most(1));
  EXPECT_TRUE(r.update(ParamCostResult(Avalue(3), at_most(4)), false));
  EXPECT_TRUE(r.constraint().contains(at_most(4)));
  // A dearer cost adds nothing, not even its wider constraint; otherwise parameter values up to 9
  // would be credited with cost 3.
  EXPECT_FALSE(r.update(ParamCostResult(Avalue(5), at_most(9)), true));
  EXPECT_FALSE(r.constraint().contains(at_most(9)));
  // A cheaper cost replaces the constraint instead of joining it: after this only p <= 0 remains,
  // and the former p <= 4 is gone.
  EXPECT_TRUE(r.update(ParamCostResult(Avalue(2), at_most(0)), false));
  EXPECT_EQ(r.cost(), Avalue(2));
  EXPECT_TRUE(at_most(0).contains(r.constraint()));
  ParamCostResult u(1);
  EXPECT_TRUE(u.is_undefined());
  EXPECT_TRUE(u.constraint().is_empty());
  EXPECT_FALSE(u.update(ParamCostResult(1), true));
  EXPECT_EQ(u.to_string(), "undefined");
  // The algebra works on the constraint alone.
  ParamCostResult a(Avalue(1), at_most(4));
  // Conjunction narrows p <= 4 to p <= 2 and ignores the other cost of 9. The negation is then p >
  // 2, and joining p <= 2 to it gives every parameter value.
  a.conjunct(ParamCostResult(Avalue(9), at_most(2)));
  EXPECT_TRUE(at_most(2).contains(a.constraint()));
  EXPECT_EQ(a.cost(), Avalue(1));
  a.negate();
  EXPECT_FALSE(a.constraint().contains(at_most(2)));
  a.disjunct(ParamCostResult(Avalue(1), at_most(2)));
  EXPECT_TRUE(a.constraint().is_universe());
}

TEST_F(DResultTest, TextsCarryTheStatusNoteAndColours) {
  struct Case {
    int32_t status;
    bool defined;
    bool colours;
    std::string text;
  };
  // Statuses 0, 1 and 3 put a note on a line of its own before the value; the other statuses
  // listed add none. With colours on, the note and the value are wrapped separately, each with its
  // own reset, and an undefined value gets another colour than a defined one.
  const Case cases[] = {
      {2, true, false, "4"},
      {0, true, false, "(Possible over-approximation)\n4"},
      {1, true, false, "(Possible under-approximation)\n4"},
      {3, false, false, "(Possible approximation)\nundefined"},
      {4, true, false, "4"},
      {5, false, false, "undefined"},
      {6, true, false, "4"},
      {2, true, true, "\x1b[1m\x1b[32m4\x1b[0m"},
      {0, false, true, "\x1b[1m\x1b[35m(Possible over-approximation)\x1b[0m\n\x1b[1m\x1b[31mundefined\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    use_colors = c.colours;
    VarSDResult r = c.defined ? VarSDResult(*min_, 4) : VarSDResult(*min_);
    r.set_status(c.status);
    EXPECT_EQ(r.to_string(), c.text);
    // The clone must carry the status along with the value, or its text would lose the note.
    std::unique_ptr<PResult> copy(r.clone());
    EXPECT_EQ(copy->to_string(), c.text);
  }
  use_colors = true;
  ParamCostResult p(Avalue(3), at_most(2));
  // The line break after the cost lies inside the first coloured span, before the reset, and the
  // constraint follows in a span of its own.
  EXPECT_EQ(p.to_string(), "\x1b[1m\x1b[32m3\n\x1b[0m\x1b[1m\x1b[36m" +
                               at_most(2).to_string_labels({"A"}, 0) + "\x1b[0m");
}

TEST_F(DResultTest, TheBooleanAlgebraIsRefused) {
  VarSDResult r(*min_, 1);
  const VarSDResult o(*min_, 2);
  // Each call is wrapped in a function so that it runs only inside the exit check below.
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { r.conjunct(o); }, "Cannot conjunct DResults"},
      {[&] { r.disjunct(o); }, "Cannot disjunct DResults"},
      {[&] { r.negate(); }, "Cannot negate DResults"},
      {[&] { r.is_true(); }, "Cannot test DResults for universality"},
      {[&] { r.equals(o); }, "Cannot test DResults for equality"},
      {[&] { r.includes(o); }, "Cannot test DResults for inclusion"},
      {[&] { r.intersects(o); }, "Cannot test DResults for intersection"},
      {[&] { r.constraint(); }, "Cannot get constraint from this kind of result"},
  };
  for (const auto& f : refusals) {
    // The refused call ends the process with code 1, so it runs in a child process and r stays
    // usable for the next entry. The brackets are escaped because the expected message is a
    // regular expression.
    EXPECT_EXIT(f.first(), ::testing::ExitedWithCode(1), "\\[error\\] " + f.second);
  }
}

}  // namespace
}  // namespace tivak
