// The four job classes: descriptions, constructor rules, settings copy and
// the run driver.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "jobs/graph_job.hpp"
#include "jobs/property_job.hpp"
#include "jobs/retime_job.hpp"
#include "jobs/simulation_job.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/rvalue.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/guide.hpp"
#include "states/vsstate.hpp"

namespace tivak {
namespace {

// Transitions standing alone (with no model) to be named in sequences.
std::unique_ptr<Transition> make_transition(const char* name) {
  // Both bounds are left as empty expressions, since the tests use these transitions for their
  // names and fire none of them in a model.
  auto interval = std::make_unique<TimeInterval>(SExpression(), SExpression(), false, true, true);
  // The transition takes over the interval by move, so the interval has to be built first. Each
  // transition made here gets the same leading 0, and the name alone tells a_ from b_.
  return std::make_unique<Transition>(0, name, SExpression(), SExpression(), std::move(interval),
                                      SExpression(), SExpression(), SExpression(), SExpression(),
                                      false, 1, SExpression());
}

// Wraps a constant as the date of a firing. An empty SExpression in the same place stands for a
// firing without a date.
SExpression date(int64_t v) { return SExpression(new lexpression::Litteral(RValue(v, true), 1)); }

// Gives each job a model of its own, so parameters or constraints added for one case do not show
// up in the next. The tests pass the raw pointer to a job and do not delete it themselves.
CTS* new_model() { return new CTS(0, "coin"); }

// Common ground for the job tests: plain text output and two named transitions. GoogleTest builds
// a new fixture object for each test, and its members outlive the locals of the test body, so the
// raw pointers that firings take from a_ and b_ stay valid.
class JobsTest : public ::testing::Test {
 protected:
  // The colour switch is a global that changes the printed text. It is cleared before each test
  // because the expected strings hold no escape codes, except in ColouredHeader, which turns it on
  // itself.
  void SetUp() override { use_colors = false; }
  std::unique_ptr<Transition> a_ = make_transition("a");
  std::unique_ptr<Transition> b_ = make_transition("b");
};

// Builds each job through its constructor alone and reads the text and settings without running
// it, so what is checked here is settled at construction.
TEST_F(JobsTest, SequenceTexts) {
  struct Case {
    // Picks the class: RetimeJob when true, SimulationJob when false.
    bool retime;
    bool quiet;
    int firings;  // 0: empty; 1: a @ 2; 2: a @ 2, b
    const char* expected;
  };
  // An undated firing prints as its bare name, so two firings read "a @ 2, b". With quiet the text
  // is empty whether or not there is a sequence.
  const Case cases[] = {
      {false, false, 0, "Printing initial state"},
      {false, false, 1, "Firing a @ 2"},
      {false, false, 2, "Firing a @ 2, b"},
      {false, true, 2, ""},
      {true, false, 0, "No sequence to retime"},
      {true, false, 2, "Retiming a @ 2, b"},
      {true, true, 0, ""},
  };
  for (const Case& c : cases) {
    FiringSequence seq;
    // The first firing carries the date 2 and the second has none. A sequence that is only partly
    // dated must still count as timed.
    if (c.firings >= 1) seq.push_back({a_.get(), date(2)});
    if (c.firings >= 2) seq.push_back({b_.get(), SExpression()});
    OptionsMap options;
    // The presence of the key is enough; the value may stay empty.
    if (c.quiet) options["quiet"] = "";
    std::unique_ptr<Job> job;
    if (c.retime) job = std::make_unique<RetimeJob>(0, seq, new_model(), options);
    else job = std::make_unique<SimulationJob>(0, seq, new_model(), options);
    EXPECT_EQ(job->to_string(), c.expected);
    // The replay settings, and the mode raised by a date.
    EXPECT_TRUE(job->no_abstract);
    EXPECT_TRUE(job->no_warnings);
    // One date lifts the mode from 0 to 1. Every row that is not empty has its first firing dated,
    // so the number of firings decides the expected mode.
    EXPECT_EQ(job->mode, c.firings >= 1 ? 1 : 0) << c.expected;
    EXPECT_EQ(job->needs_time(), c.firings >= 1);
    EXPECT_FALSE(job->uses_parameters());
  }
}

// A date written n / d with constant operands is the exact fraction, its
// sign on the numerator; any other date is no quotient.
TEST_F(JobsTest, QuotientDates) {
  CTS model(0, "m");
  // The global must name the model before it is analysed and before the initial state is built
  // from it. It is cleared again at the end because the model lives on this test's stack.
  current_cts = &model;
  model.analyse();
  JobSettings settings;
  settings.cts = &model;
  std::unique_ptr<VSState> state(VSState::init(settings));
  auto lit = [](int v) { return new lexpression::Litteral(RValue(v, true), 1); };
  struct Case {
    LExpression* date;
    bool quotient;
    // Read only when quotient is true; the rows without a quotient fill them with 0 and 1.
    int64_t num, den;
  };
  // 6 / -4 is reduced by 2 and the sign moves up, giving -3 / 2. 4 / 2 is still a quotient, with
  // denominator 1. An operand may itself be computed, as in (1 + 2) / 2, but the division must be
  // the outermost node: 1 / 2 + 1 is refused although it contains one.
  const Case cases[] = {
      {new lexpression::Division(lit(3), lit(2), 1), true, 3, 2},
      {new lexpression::Division(lit(6), lit(-4), 1), true, -3, 2},
      {new lexpression::Division(lit(4), lit(2), 1), true, 2, 1},
      {new lexpression::Division(new lexpression::Addition(lit(1), lit(2), 1), lit(2), 1), true, 3,
       2},
      {lit(3), false, 0, 1},
      {new lexpression::Addition(new lexpression::Division(lit(1), lit(2), 1), lit(1), 1), false, 0,
       1},
  };
  for (const Case& c : cases) {
    FiringSequence seq{{a_.get(), SExpression(c.date)}};
    // Start values for the results. They are compared with the row only when a quotient is
    // expected, so nothing is asserted about them after a refusal.
    int64_t num = 0, den = 1;
    EXPECT_EQ(quotient_date(seq.front(), *state, num, den), c.quotient) << c.date->to_string();
    if (c.quotient) {
      EXPECT_EQ(num, c.num) << c.date->to_string();
      EXPECT_EQ(den, c.den) << c.date->to_string();
    }
    // A fraction needs a quotient whose reduced denominator is not 1. So 3 / 2 counts, 4 / 2 does
    // not because it reduces to 2 / 1, and 1 / 2 + 1 does not because it is no quotient at all,
    // though its value is 3 / 2.
    EXPECT_EQ(sequence_has_fraction(seq, *state), c.quotient && c.den != 1);
    // Comes last in the loop, after every use of c.date, including the texts of the failure
    // messages.
    release_sequence(seq);
  }
  FiringSequence zero{{a_.get(), SExpression(new lexpression::Division(lit(3), lit(0), 1))}};
  int64_t num = 0, den = 1;
  // The call ends the process, so EXPECT_EXIT runs it in a child and matches the child's error
  // output against the whole pattern. The parent goes on, which is why the sequence and the state
  // still have to be released below.
  EXPECT_EXIT(quotient_date(zero.front(), *state, num, den), testing::ExitedWithCode(1),
              "^\\[error\\] Line 1: Division by 0\\.\n$");
  release_sequence(zero);
  // Destroys the state while the global still points to its model. Left to the end of the scope,
  // it would be destroyed after the global had been cleared.
  state.reset();
  current_cts = nullptr;
}

TEST_F(JobsTest, GraphJob) {
  struct Case {
    OptionsMap options;
    const char* text;
    bool no_abstract;
  };
  const Case cases[] = {
      {{}, "Computing the (symbolic) graph.", true},
      {{{"quiet", ""}}, "", true},
      // no_abstract := not zones, whatever the option said.
      {{{"zones", ""}, {"no_abstract", ""}}, "Computing the (symbolic) graph.", false},
      {{{"no_abstract", ""}}, "Computing the (symbolic) graph.", true},
  };
  for (const Case& c : cases) {
    // The model has no transitions or parameters, so the mode stays 0 in all rows and the
    // differences come from the options alone.
    GraphJob job(3, new_model(), c.options);
    EXPECT_EQ(job.to_string(), c.text);
    EXPECT_EQ(job.no_abstract, c.no_abstract);
    EXPECT_EQ(job.id(), 3u);
    EXPECT_EQ(job.mode, 0);
  }
}

// Checks how the constructor adjusts options that depend on one another, which the plain option
// table does not show.
TEST_F(JobsTest, PropertyJobRules) {
  struct Case {
    const char* name;
    OptionsMap options;
    // Expected settings after construction. They can differ from the options given: timed_trace
    // turns utility on without that option being named.
    bool no_abstract, utility, restrict_stored, restrict_new;
  };
  // The restrict option by itself selects the stored variant. Adding ihc makes the constructor
  // swap it for the new one, so the two variants are not both on in any row.
  const Case cases[] = {
      {"state classes are never abstracted", {}, true, false, false, false},
      {"zones keep the extrapolation", {{"zones", ""}}, false, false, false, false},
      {"timed_trace keeps utility transitions", {{"timed_trace", ""}}, true, true, false, false},
      {"restrict alone: first variant", {{"restrict", ""}}, true, false, true, false},
      {"restrict with ihc: second variant", {{"restrict", ""}, {"ihc", ""}}, true, false, false,
       true},
  };
  for (const Case& c : cases) {
    PropertyJob job(0, new property::Deadlock(1), new_model(), c.options);
    EXPECT_EQ(job.to_string(), "Checking deadlock") << c.name;
    EXPECT_EQ(job.no_abstract, c.no_abstract) << c.name;
    EXPECT_EQ(job.utility, c.utility) << c.name;
    EXPECT_EQ(job.restrict_stored, c.restrict_stored) << c.name;
    EXPECT_EQ(job.restrict_new, c.restrict_new) << c.name;
    // A deadlock property on an empty model asks for neither control nor time, so tests that need
    // those settings must write them into the job after construction.
    EXPECT_FALSE(job.control) << c.name;
    EXPECT_EQ(job.mode, 0) << c.name;
  }
}

TEST_F(JobsTest, NestedJobCopiesEverySettingAndTheId) {
  // passed=hash should arrive in the nested job as convergence 3, and bnc=9 as both the bnc flag
  // and a bound of 9. Without zones the constructor also sets no_abstract.
  PropertyJob outer(4, new property::Deadlock(1), new_model(),
                    {{"passed", "hash"}, {"bnc", "9"}, {"verbose", ""}});
  outer.mode = 3;  // a nested job takes the mode as it is, without computing it
  struct NoGuide final : Guide {
    bool guide_heuristic(const JobSettings&, Avalue&, bool&) const override { return false; }
  } guide;
  // These fields are not reached through the options above, so they are given values by hand that
  // differ from what a fresh job would be expected to hold.
  outer.counter_cost = true;
  outer.refine_bound = 30;
  outer.guide = &guide;
  outer.guide_heuristic = true;
  // A second model, so that the check on model() can tell the argument from the outer job's own.
  CTS* copy = new_model();
  PropertyJob nested(outer, copy, new property::Deadlock(2));
  EXPECT_EQ(nested.id(), 4u);
  EXPECT_EQ(nested.model(), copy);
  EXPECT_EQ(nested.mode, 3);
  EXPECT_EQ(nested.convergence, 3);
  EXPECT_TRUE(nested.bnc);
  EXPECT_EQ(nested.coeff_bound, 9u);
  EXPECT_TRUE(nested.verbose);
  EXPECT_TRUE(nested.no_abstract);
  EXPECT_TRUE(nested.counter_cost);
  EXPECT_EQ(nested.refine_bound, 30u);
  // The flag is copied although the pointer it goes with is not, so code that reads it in a nested
  // job must not take it as proof that a guide exists.
  EXPECT_TRUE(nested.guide_heuristic);
  // The guide belongs to the outer job's states: a nested job has none.
  EXPECT_EQ(nested.guide, nullptr);
}

// Fixes the order of the output: separating line, header, settings summary, then the result of the
// run.
TEST_F(JobsTest, ExecutePrintsHeaderSummaryAndRuns) {
  struct Case {
    uint32_t id;
    OptionsMap command_line;
    const char* out;
  };
  // The summary for default options. It is printed only with verbose, here in the last row.
  const char* summary =
      "[info] Computation mode is discrete only\n"
      "[info] Computation method is state classes.\n"
      "[info] Convergence method is merge on common markings.\n";
  // The graph of a model without variables or transitions: one node.
  const std::string graph = "digraph G {\nnode[shape=box];\nC0[ label = \"\"];\n\n}\n\n";
  const std::string first = "[info] Computing the (symbolic) graph.\n" + graph;
  // A job whose id is not 0 starts with an empty line to separate it from the one before.
  const std::string second = "\n" + first;
  // With quiet the header goes but the separating line of job 2 stays, and verbose still brings
  // the summary.
  const std::string verbose_out = std::string("\n") + summary + graph;
  // The rows keep pointers into the strings above, so those strings must stay alive and unchanged
  // while the table is used.
  const Case cases[] = {
      {0, {}, first.c_str()},
      {1, {}, second.c_str()},
      {0, {{"quiet", "true"}}, graph.c_str()},
      {2, {{"quiet", "true"}, {"verbose", "true"}}, verbose_out.c_str()},
  };
  for (const Case& c : cases) {
    GraphJob job(c.id, new_model(), {});
    // Command line options come as a second layer after construction, when the constructor has
    // already applied its own, here empty, map.
    job.set_options(c.command_line);
    // Cleared when the job starts: the graph is complete.
    interrupted.store(true);
    work_cut_short = true;
    // Both streams are captured, so a message that strays to the error output fails the test too.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    job.execute();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(interrupted.load());
    EXPECT_FALSE(work_cut_short);
  }
}

// The summary lines and termination warnings, from the settings as the job
// holds them when it runs (mode set directly here).
TEST_F(JobsTest, SettingsSummary) {
  struct Case {
    const char* name;
    // As the expected texts show, 0 is discrete, 1 time, 2 hybrid, 3 time with parameters and 4
    // hybrid with parameters.
    uint8_t mode;
    OptionsMap options;
    bool has_cost, control, no_warnings;
    const char* out;
    // The default lets the rows that do not care leave this field out.
    bool bounded = false;  // the model's parameters count as bounded
  };
  // The [info] lines need verbose; the warnings do not, but quiet or no_warnings removes them.
  // Control, or cost with zones, replaces the chosen convergence by reverse inclusion. Modes 2 and
  // 4 warn about speeds. Real-valued parameters in mode 3 warn even when bounded, while ip and ihc
  // warn only when the parameters are unbounded.
  const Case cases[] = {
      {"discrete, not verbose: nothing", 0, {}, false, false, false, ""},
      {"discrete, verbose", 0, {{"verbose", ""}, {"passed", "eq"}}, false, false, false,
       "[info] Computation mode is discrete only\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is equality.\n"},
      {"time with zones and hash", 1, {{"verbose", ""}, {"zones", ""}, {"passed", "hash"}}, false,
       false, false,
       "[info] Computation mode is time\n"
       "[info] Computation method is clock zones.\n"
       "[info] Convergence method is merge with hash table.\n"},
      {"passed off", 1, {{"verbose", ""}, {"passed", "off"}}, false, false, false,
       "[info] Computation mode is time\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is off.\n"},
      {"passed rinc", 1, {{"verbose", ""}, {"passed", "rinc"}}, false, false, false,
       "[info] Computation mode is time\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is inclusion plus reverse inclusion.\n"},
      {"control forces reverse inclusion", 1, {{"verbose", ""}, {"eq", ""}}, false, true, false,
       "[info] Computation mode is time\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is inclusion plus reverse inclusion.\n"},
      {"cost, untimed", 0, {{"verbose", ""}}, true, false, false,
       "[info] Computation mode is discrete only\n"
       "[info] Infimum cost computation uses untimed cost value.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"cost, zones: backward, reverse inclusion whatever passed says", 1,
       {{"verbose", ""}, {"zones", ""}, {"passed", "eq"}}, true, false, false,
       "[info] Computation mode is time\n"
       "[info] Infimum cost computation uses the backward algorithm with zones.\n"
       "[info] Convergence method is inclusion plus reverse inclusion.\n"},
      {"cost poly", 1, {{"verbose", ""}, {"cost_mode", "poly"}}, true, false, false,
       "[info] Computation mode is time\n"
       "[info] Infimum cost computation uses cost state classes.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"cost optim", 1, {{"verbose", ""}, {"cost_mode", "optim"}}, true, false, false,
       "[info] Computation mode is time\n"
       "[info] Infimum cost computation uses cost state classes with ad hoc cost expressions.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"cost global", 1, {{"verbose", ""}, {"cost_mode", "global"}}, true, false, false,
       "[info] Computation mode is time\n"
       "[info] Infimum cost computation uses a big absolute time DBM.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"cost split (default)", 1, {{"verbose", ""}}, true, false, false,
       "[info] Computation mode is time\n"
       "[info] Infimum cost computation uses simple cost state classes.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"cost, hybrid", 2, {{"verbose", ""}, {"quiet", ""}}, true, false, false,
       "[info] Computation mode is hybrid\n"
       "[info] Infimum cost computation uses cost state classes.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"hybrid warning", 2, {}, false, false, false,
       "[warning] Transition speeds different from 1: no (theoretical) termination guarantee\n"},
      {"hybrid, no_warnings", 2, {}, false, false, true, ""},
      {"parametric with pdbm", 3, {{"verbose", ""}, {"pdbm", ""}}, false, false, false,
       "[info] Computation mode is time with parameters with parametric DBMs\n"
       "[info] Parameters are real-valued\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is merge on common markings.\n"
       "[warning] Real-valued parameters: no (theoretical) termination guarantee\n"},
      {"parametric with split pdbm, quiet", 3, {{"verbose", ""}, {"pdbm", "split"}, {"quiet", ""}},
       false, false, false,
       "[info] Computation mode is time with parameters with split parametric DBMs\n"
       "[info] Parameters are real-valued\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is merge on common markings.\n"},
      {"pdbm means nothing in mode 4", 4, {{"verbose", ""}, {"pdbm", ""}, {"ip", ""}}, false, false,
       false,
       "[info] Computation mode is hybrid with parameters\n"
       "[info] Parameters are integer-valued\n"
       "[info] Computation method is state classes.\n"
       "[info] Convergence method is merge on common markings.\n"
       "[warning] Transition speeds different from 1: no (theoretical) termination guarantee\n"
       "[warning] Integer-valued parameters but not bounded: no (theoretical) termination "
       "guarantee\n"},
      {"integer hulls, unbounded", 3, {{"ihc", ""}}, false, false, false,
       "[warning] Convergence using integer hulls but parameters are not bounded: no "
       "(theoretical) termination guarantee\n"},
      {"integer parameters, bounded: no warning", 3, {{"ip", ""}}, false, false, false, "", true},
      {"integer hulls, bounded: no warning", 4, {{"ihc", ""}}, false, false, false,
       "[warning] Transition speeds different from 1: no (theoretical) termination guarantee\n",
       true},
      {"real-valued even when bounded", 3, {}, false, false, false,
       "[warning] Real-valued parameters: no (theoretical) termination guarantee\n", true},
  };
  for (const Case& c : cases) {
    // A simulation job does not analyse its model: the parameters added
    // below stay unbounded unless the case analyses it.
    SimulationJob job(0, FiringSequence{}, new_model(), c.options);
    // Written before is_parametric() is asked below: the model has no parameters yet, so the
    // answer has to come from the settings.
    job.mode = c.mode;
    job.has_cost = c.has_cost;
    job.control = c.control;
    job.no_warnings = c.no_warnings;
    // A free parameter, and one the analysis fixed to 3.
    CTS* model = job.model();
    if (job.is_parametric()) {
      model->add_parameter(Parameter(0, "p", 0, false));
      model->add_parameter(Parameter(1, "c", 3, true));
    }
    if (c.bounded) {
      // p == 2: the analysis bounds p (and fixes it).
      model->set_parameter_constraint(SExpression(new lconstraint::Eq(
          new lexpression::Parameter(model->find_parameter("p"), 0),
          new lexpression::Litteral(RValue(2, true), 0), 0)));
      // Has to follow the constraint, since the analysis draws the bounds from it.
      model->analyse();
    }
    // An assertion that stops the test, because the expected warnings mean nothing if the model is
    // not bounded as the row says.
    ASSERT_EQ(model->params_bounded(), c.bounded) << c.name;
    testing::internal::CaptureStdout();
    job.print_settings();
    std::string expected = c.out;
    // In the bounded rows p is fixed as well, but none of those is verbose, so a line is expected
    // for c alone.
    if (job.is_parametric() && job.verbose) {
      // The fixed parameter follows the parameter kind.
      const std::string kind_end = "valued\n";
      // Finds the end of "real-valued" or "integer-valued" and inserts right after its newline.
      // The newline in the search text keeps it from matching inside a warning, where more words
      // follow "valued".
      expected.insert(expected.find(kind_end) + kind_end.size(),
                      "[info] Parameter c must be equal to 3\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.name;
  }
}

TEST_F(JobsTest, RetimingAnEmptySequence) {
  RetimeJob job(0, FiringSequence{}, new_model(), OptionsMap{});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Calls run() and not execute(), so neither header nor summary comes before the message.
  job.run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "the result is obtained in the initial state.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A property job stops before checking when it cannot build its initial
// state.
TEST_F(JobsTest, PropertyRunRefusals) {
  struct Case {
    OptionsMap options;
    uint8_t mode;
    bool cost, control;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, true, true, "^\\[error\\] No optimal control with state classes for now\\.\n$"},
  };
  for (const Case& c : cases) {
    PropertyJob job(0, new property::Deadlock(1), new_model(), c.options);
    // The constructor would leave these at mode 0 without cost or control, so the refused
    // combination is written in directly.
    job.mode = c.mode;
    job.has_cost = c.cost;
    job.control = c.control;
    // The refusal exits with status 1, so it runs in a child process, and the pattern must match
    // everything the child writes to its error output.
    EXPECT_EXIT(job.run(), testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(JobsTest, ColouredHeader) {
  // Comes after SetUp, which has just switched colours off.
  use_colors = true;
  SimulationJob job(0, FiringSequence{}, new_model(), {});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  job.execute();
  // The (empty) state text in colour 36, then the transitions.
  const std::string info = "\x1b[1m\x1b[34m[info] \x1b[0m";
  // The empty state still gets its colour codes and its newline, and a model without transitions
  // lists None in both places.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            info + "\x1b[1mPrinting initial state\x1b[0m\n\x1b[1m\x1b[36m\x1b[0m\n" + info +
                "Enabled: None\n" + info + "Firable: None\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // SetUp resets this for the tests of this fixture only; other tests in the same program would
  // otherwise inherit coloured output.
  use_colors = false;
}

}  // namespace
}  // namespace tivak
