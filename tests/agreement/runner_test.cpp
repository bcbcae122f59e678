// The agreement runner's own reading of the program's output: a mistake
// here would let disagreeing runs pass, so it is checked on texts whose
// meaning is known.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agreement/runner.hpp"

namespace {

using Lines = std::vector<std::string>;

// Each pair is read over the same names and compared as sets, so different wordings of one set
// must match. "b < 4" with "a <= b" implies a < 4 and equals the longer form, whereas "b <= 4"
// also admits the point a = 0, b = 4. Likewise "[0, 1[ or ]1, 2]" differs from "[0, 2]" by the
// single point 1.
TEST(AgreementRunner, ConstraintsCompareAsPointSets) {
  struct Case {
    Lines names, a, b;
    bool same;
  } cases[] = {
      // Parameters are non-negative.
      {{"p"}, {"true"}, {"p in [0, inf["}, true},
      {{"p"}, {"false"}, {"p in [0, 4]", "p in [5, inf["}, true},
      {{"a", "b"}, {"a in [0, 4[", "b in [0, 4[", "-a + b >= 0"}, {"b < 4", "a <= b"}, true},
      {{"a", "b"}, {"a in [0, 4[", "b in [0, 4[", "-a + b >= 0"}, {"b <= 4", "a <= b"}, false},
      {{"a", "b"}, {"a in [0, 4]", "b in [0, inf[", "-a + b >= 0"}, {"a in [0, 4]"}, false},
      {{"p"}, {"p in [0, 5]"}, {"p in [0, 5["}, false},
      {{"p"}, {"p in ]5, inf["}, {"p > 5"}, true},
      {{"p"}, {"p in [0, 1]", "or", "p in [1, 2]"}, {"p in [0, 2]"}, true},
      {{"p"}, {"p in [0, 1[", "or", "p in ]1, 2]"}, {"p in [0, 2]"}, false},
      {{"p"}, {"p in [3/2, 2]"}, {"2*p >= 3", "p <= 2"}, true},
      {{"p"}, {"p in [3/2, 2]"}, {"p in [1, 2]"}, false},
      {{"a", "b"}, {"2*a - 3*b = -1"}, {"3*b = 2*a + 1"}, true},
      // A parameter the text leaves out is free.
      {{"p", "q"}, {"p in [0, 5]"}, {"p in [0, 5]", "q in [0, 7]"}, false},
  };
  for (const Case& c : cases) {
    // The starting dimension does not matter: read_constraint assigns a new polyhedron with one
    // dimension per name.
    tivak::Polyhedron a(0, true), b(0, true);
    std::string why;
    ASSERT_TRUE(agreement::read_constraint(c.a, c.names, a, why)) << why;
    ASSERT_TRUE(agreement::read_constraint(c.b, c.names, b, why)) << why;
    EXPECT_EQ(agreement::same_set(a, b), c.same) << c.a.front() << " vs " << c.b.front();
  }
}

// Each case fails at a different place: no comma in the range, a name that is not a parameter, an
// empty right side, two terms without a sign between them, no line at all, and a line with neither
// a range nor a relation.
TEST(AgreementRunner, UnreadableConstraintsAreReported) {
  const Lines cases[] = {{"p in [0"}, {"q >= 1"}, {"p >= "}, {"p p >= 1"}, {}, {"maybe true"}};
  for (const Lines& lines : cases) {
    tivak::Polyhedron p(0, true);
    std::string why;
    EXPECT_FALSE(agreement::read_constraint(lines, {"p"}, p, why))
        << (lines.empty() ? "(nothing)" : lines.front());
    // The reason must be set as well, because it is all that a caller can show about the failure.
    EXPECT_FALSE(why.empty());
  }
}

// The texts cover the places where a warning may stand: before a check's header, among its result
// lines, and between the empty line and the trace. None of them may end up in a result or a trace.
TEST(AgreementRunner, AnswersAreCutPerCheck) {
  const std::string out =
      "[warning] Cannot use the current cost method for verification: falling back\n"
      "[info] Checking E (true U ( x == 1 ))\n"
      "[warning] Real-valued parameters: no (theoretical) termination guarantee\n"
      "(The result is the set of integer solutions of these constraints)\n"
      "a in [0, 4]\n"
      "-a + b >= 0\n"
      "\n"
      "No trace.\n"
      "\n"
      "[info] Checking AG (( x < 3 ))\n"
      "false\n"
      "\n"
      "Trace: a@1, b@3/2\n"
      "\n"
      "[info] Checking mincost E (true U ( x == 0 ))\n"
      "0\n"
      "\n"
      "Trace: the result is obtained in the initial state.\n";
  std::vector<agreement::Answer> answers;
  std::string why;
  ASSERT_TRUE(agreement::split_answers(out, answers, why)) << why;
  ASSERT_EQ(answers.size(), 3u);
  // The warning and the note on integer solutions are dropped, and the two constraints keep their
  // printed order.
  EXPECT_EQ(answers[0].result, (Lines{"a in [0, 4]", "-a + b >= 0"}));
  EXPECT_EQ(answers[0].trace, "");
  EXPECT_EQ(answers[1].result, (Lines{"false"}));
  EXPECT_EQ(answers[1].trace, "a@1, b@3/2");
  EXPECT_EQ(answers[2].result, (Lines{"0"}));
  // The sentence about the initial state names no firing, so the trace has to be empty rather than
  // hold its words.
  EXPECT_EQ(answers[2].trace, "");

  // An approximation note stays with the result, which then reads as no answer.
  ASSERT_TRUE(agreement::split_answers(
      "[info] Checking mincost E (true U ( x == 0 ))\n(Possible under-approximation)\n3\n\n"
      "No trace.\n",
      answers, why));
  EXPECT_EQ(answers[0].result, (Lines{"(Possible under-approximation)", "3"}));

  // A game's strategy, of several lines, takes the place of the trace.
  ASSERT_TRUE(agreement::split_answers(
      "[info] Checking control (true U ( x == 1 ))\n5\n\n\nStrategy for the controller:\n"
      "when x=0 \n  wait\nwhen x=1 \n  wait\n\n\n[info] Checking control (true U ( x == 0 ))\n"
      "true\n\n\nNo (partial) strategy for the controller.\n",
      answers, why))
      << why;
  // Exactly two answers show that the strategy's own empty lines do not end it early, and that the
  // answers of the previous call were cleared.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].result, (Lines{"5"}));
  EXPECT_EQ(answers[0].trace, "");
  EXPECT_EQ(answers[1].result, (Lines{"true"}));

  // The warning of a representation about its schedule comes on a line of
  // its own before the trace.
  ASSERT_TRUE(agreement::split_answers(
      "[info] Checking EF (x == 2)\ntrue\n\n[warning] the given schedule might not be "
      "optimal for stopwatches or parameters.\nTrace: a@1, c@2\n",
      answers, why))
      << why;
  ASSERT_EQ(answers.size(), 1u);
  // The trace is found behind the warning, although the empty line that ends the result comes
  // before both.
  EXPECT_EQ(answers[0].trace, "a@1, c@2");
  ASSERT_TRUE(agreement::split_answers(
      "[info] Checking EF (x == 0)\ntrue\n\n[warning] the given schedule might not be "
      "optimal for stopwatches or parameters.\nTrace: the result is obtained in the initial "
      "state.\n",
      answers, why))
      << why;
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].trace, "");

  // Three broken shapes: output that stops right after the result, a result with no header before
  // it, and a trace line lacking the colon.
  EXPECT_FALSE(agreement::split_answers("[info] Checking EF (x)\ntrue\n", answers, why));
  EXPECT_FALSE(agreement::split_answers("true\n\nNo trace.\n", answers, why));
  EXPECT_FALSE(agreement::split_answers("[info] Checking EF (x)\ntrue\n\nTrace a\n", answers, why));
}

// In the third case the denominators 2, 4 and 1 give scale 4, so 1/2, 3/4 and 2 become 2, 3 and 8.
// With 1/2 and 1/3 the scale is 6 and the dates 3 and 2. The date "p" is no number: it is left out
// and does not affect the scale.
TEST(AgreementRunner, TracesBecomeSimulateSequences) {
  struct Case {
    const char* trace;
    const char* sequence;
    long scale;
  } cases[] = {
      {"a, b", "\"a\", \"b\"", 1},
      {"a@1, b@0", "\"a\" @ 1, \"b\" @ 0", 1},
      {"a@1/2, b@3/4, c@2", "\"a\" @ 2, \"b\" @ 3, \"c\" @ 8", 4},
      {"a@1/2, b@1/3", "\"a\" @ 3, \"b\" @ 2", 6},
      {"a@1, b@p", "\"a\" @ 1, \"b\"", 1},
  };
  for (const Case& c : cases) {
    // Starts at 0, a value firing_sequence never returns here, so the check below shows that the
    // function sets the scale itself.
    long scale = 0;
    EXPECT_EQ(agreement::firing_sequence(c.trace, scale), c.sequence) << c.trace;
    EXPECT_EQ(scale, c.scale) << c.trace;
  }
}

// Unlike firing_sequence, the dates keep their fractions and no scale is involved.
TEST(AgreementRunner, SchedulesReplayWithTheirFractions) {
  EXPECT_EQ(agreement::rational_sequence("a@1, c@3/2", false), "\"a\" @ 1, \"c\" @ 3/2");
  EXPECT_EQ(agreement::rational_sequence("a@1, c@3/2", true), "\"a\", \"c\"");
  EXPECT_EQ(agreement::rational_sequence("a, b@p", false), "\"a\", \"b\"");
  agreement::Fraction f, g;
  ASSERT_TRUE(agreement::read_fraction("13/2", f));
  ASSERT_TRUE(agreement::read_fraction("7", g));
  EXPECT_TRUE(agreement::less(f, g));
  EXPECT_FALSE(agreement::less(g, f));
  // 26/4 is not reduced on reading; it equals 13/2 because 13 * 4 and 26 * 2 are both 52.
  ASSERT_TRUE(agreement::read_fraction("26/4", g));
  EXPECT_TRUE(agreement::same(f, g));
  // The number 6 is read, but the "+" left behind it makes the whole text fail.
  EXPECT_FALSE(agreement::read_fraction("6+", f));
}

TEST(AgreementRunner, SimulatedCostsAndRetimedSchedulesAreRead) {
  const std::string simulated =
      "[info] Firing a @ 1, c @ ( 3 / 2 )\nx=2 \ncost: 13/2\n#cost in [13/2, inf[\n"
      "[info] Enabled: None\n[info] Firable: None\n\n[info] Firing b @ 2\n\n"
      "[info] Firing b @ 2, c\nx=2 \ncost: 5\ntrue\n c >= 5\n";
  // The second job prints no cost and must still hold its place with "", or the third cost would
  // be taken for its own. The "#cost in" line does not begin with "cost: " and is passed over.
  EXPECT_EQ(agreement::simulated_costs(simulated), (Lines{"13/2", "", "5"}));

  const std::string retimed =
      "[info] Retiming a, c\na@1, c@3/2\n[warning] the least cost 6 is only approached: the "
      "given schedule costs 13/2.\n\n[info] Retiming b\nb@2\n\n[info] Retiming c\n"
      "[warning] the given schedule might not be optimal for stopwatches or parameters.\nc@2\n";
  const std::vector<agreement::Retimed> r = agreement::retimed_schedules(retimed);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].schedule, "a@1, c@3/2");
  // The claimed cost is the 13/2 of the schedule, not the 6 that is only approached, and the full
  // stop after it is cut.
  EXPECT_EQ(r[0].claimed_cost, "13/2");
  EXPECT_EQ(r[1].schedule, "b@2");
  EXPECT_EQ(r[1].claimed_cost, "");
  // A warning stands between this header and its schedule; it must be skipped and not taken for
  // the schedule.
  EXPECT_EQ(r[2].schedule, "c@2");
  EXPECT_EQ(r[2].claimed_cost, "");
}

// With scale 3, p goes from 2 to 6 and "[p, p + 1]" from [2, 3] to [6, 9], so the interval scales
// as a whole although only its constant is rewritten. Priority, speed, costs, guards and
// assignments keep their numbers, and so does the digit in "x1".
TEST(AgreementRunner, ScalingTouchesIntervalsAndParameterConstraintsOnly) {
  const std::string model =
      "parameters p >= 2 and p <= 2\n"
      "initially { int x1 = 0; }\n"
      "transition [priority = 1, cost = 2] a [p, p + 1] when (x1 < 3) { x1 = 2; }\n"
      "transition b (0, 12) when (x1 == 2) { x1 = 3; }\n"
      "transition [speed = 1] c when (x1 == 3) { x1 = 4; }\n"
      "cost_rate 2\n"
      "check EF (x1 == 4)\n";
  // The transition without an interval comes back unchanged: its only bracket group before the
  // guard is the one with the speed. The check line is gone, since only declarations are
  // rewritten.
  EXPECT_EQ(agreement::scaled_declarations(model, 3),
            "parameters p >= 6 and p <= 6\n"
            "initially { int x1 = 0; }\n"
            "transition [priority = 1, cost = 2] a [p, p + 3] when (x1 < 3) { x1 = 2; }\n"
            "transition b (0, 36) when (x1 == 2) { x1 = 3; }\n"
            "transition [speed = 1] c when (x1 == 3) { x1 = 4; }\n"
            "cost_rate 2\n");
  // The declarations end exactly where the first check begins and include the cost rate, which
  // stands after the transitions.
  EXPECT_EQ(agreement::declarations(model), model.substr(0, model.find("check")));
}

}  // namespace
