// The four job classes: descriptions, constructor rules, settings copy and
// the run driver.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/console.hpp"
#include "jobs/graph_job.hpp"
#include "jobs/property_job.hpp"
#include "jobs/retime_job.hpp"
#include "jobs/simulation_job.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/rvalue.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

// Transitions standing alone (with no model) to be named in sequences.
std::unique_ptr<Transition> make_transition(const char* name) {
  auto interval = std::make_unique<TimeInterval>(SExpression(), SExpression(), false, true, true);
  return std::make_unique<Transition>(0, name, SExpression(), SExpression(), std::move(interval),
                                      SExpression(), SExpression(), SExpression(), SExpression(),
                                      false, 1, SExpression());
}

SExpression date(int64_t v) { return SExpression(new lexpression::Litteral(RValue(v, true), 1)); }

CTS* new_model() { return new CTS(0, "coin"); }

class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override { use_colors = false; }
  std::unique_ptr<Transition> a_ = make_transition("a");
  std::unique_ptr<Transition> b_ = make_transition("b");
};

TEST_F(JobsTest, SequenceTexts) {
  struct Case {
    bool retime;
    bool quiet;
    int firings;  // 0: empty; 1: a @ 2; 2: a @ 2, b
    const char* expected;
  };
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
    if (c.firings >= 1) seq.push_back({a_.get(), date(2)});
    if (c.firings >= 2) seq.push_back({b_.get(), SExpression()});
    OptionsMap options;
    if (c.quiet) options["quiet"] = "";
    std::unique_ptr<Job> job;
    if (c.retime) job = std::make_unique<RetimeJob>(0, seq, new_model(), options);
    else job = std::make_unique<SimulationJob>(0, seq, new_model(), options);
    EXPECT_EQ(job->to_string(), c.expected);
    // The replay settings, and the mode raised by a date.
    EXPECT_TRUE(job->no_abstract);
    EXPECT_TRUE(job->no_warnings);
    EXPECT_EQ(job->mode, c.firings >= 1 ? 1 : 0) << c.expected;
    EXPECT_EQ(job->needs_time(), c.firings >= 1);
    EXPECT_FALSE(job->uses_parameters());
  }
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
    GraphJob job(3, new_model(), c.options);
    EXPECT_EQ(job.to_string(), c.text);
    EXPECT_EQ(job.no_abstract, c.no_abstract);
    EXPECT_EQ(job.id(), 3u);
    EXPECT_EQ(job.mode, 0);
  }
}

TEST_F(JobsTest, PropertyJobRules) {
  struct Case {
    const char* name;
    OptionsMap options;
    bool no_abstract, utility, restrict_stored, restrict_new;
  };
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
    EXPECT_FALSE(job.control) << c.name;
    EXPECT_EQ(job.mode, 0) << c.name;
  }
}

TEST_F(JobsTest, NestedJobCopiesEverySettingAndTheId) {
  PropertyJob outer(4, new property::Deadlock(1), new_model(),
                    {{"passed", "hash"}, {"bnc", "9"}, {"verbose", ""}});
  outer.mode = 3;  // a nested job takes the mode as it is, without computing it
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
}

TEST_F(JobsTest, ExecutePrintsHeaderAndRunsTheStandIn) {
  struct Case {
    uint32_t id;
    OptionsMap command_line;
    const char* out;
    const char* err;
  };
  const char* graph = "[error] state graph computation not available yet\n";
  const std::string verbose_graph =
      std::string("[error] settings summary not available yet\n") + graph;
  const Case cases[] = {
      {0, {}, "[info] Computing the (symbolic) graph.\n", graph},
      {1, {}, "\n[info] Computing the (symbolic) graph.\n", graph},
      {0, {{"quiet", "true"}}, "", graph},
      {2, {{"quiet", "true"}, {"verbose", "true"}}, "\n", verbose_graph.c_str()},
  };
  for (const Case& c : cases) {
    GraphJob job(c.id, new_model(), {});
    job.set_options(c.command_line);
    job_stand_in_ran = false;
    interrupted.store(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    job.execute();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_TRUE(job_stand_in_ran);
    EXPECT_FALSE(interrupted.load());
  }
  job_stand_in_ran = false;
}

TEST_F(JobsTest, StandInTexts) {
  struct Case {
    std::unique_ptr<Job> job;
    const char* err;
  };
  Case cases[] = {
      {std::make_unique<PropertyJob>(0, new property::Deadlock(1), new_model(), OptionsMap{}),
       "[error] property checking not available yet\n"},
      {std::make_unique<SimulationJob>(0, FiringSequence{}, new_model(), OptionsMap{}),
       "[error] simulation not available yet\n"},
      {std::make_unique<RetimeJob>(0, FiringSequence{}, new_model(), OptionsMap{}),
       "[error] retiming not available yet\n"},
      {std::make_unique<GraphJob>(0, new_model(), OptionsMap{}),
       "[error] state graph computation not available yet\n"},
  };
  for (Case& c : cases) {
    testing::internal::CaptureStderr();
    c.job->run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
  job_stand_in_ran = false;
}

TEST_F(JobsTest, ColouredHeader) {
  use_colors = true;
  SimulationJob job(0, FiringSequence{}, new_model(), {});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  job.execute();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\x1b[1m\x1b[34m[info] \x1b[0m\x1b[1mPrinting initial state\x1b[0m\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\x1b[1m\x1b[31m[error] \x1b[0msimulation not available yet\n");
  use_colors = false;
  job_stand_in_ran = false;
}

}  // namespace
}  // namespace tivak
