// Cost-optimal schedules read from a replay on global-time cost classes:
// the optimal dates, the absolute form, utility firings folded, open
// bounds and priorities honoured. Every schedule must fire again as a
// simulation does (every firing at its date, on polyhedral cost classes
// where dates are fractions), at the cost the schedule claims.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/cvsclass_g.hpp"
#include "cost/cvscpoly.hpp"
#include "jobs/firing.hpp"
#include "jobs/schedule.hpp"
#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"

namespace tivak {
namespace {

SExpression lit(int v) { return SExpression(new lexpression::Litteral(RValue(v, true), 1)); }

// A model without variables (every transition stays enabled, the fired one
// is enabled anew) with closed intervals, transition costs, utility flags
// and a constant cost rate.
class CostModel {
 public:
  explicit CostModel(int rate) {
    current_cts = &model_;
    job.cts = &model_;
    job.mode = 1;
    job.no_abstract = true;
    job.has_cost = true;
    if (rate != 0) model_.set_cost_rate(lit(rate));
  }
  ~CostModel() { current_cts = nullptr; }
  CostModel(const CostModel&) = delete;
  CostModel& operator=(const CostModel&) = delete;

  void add(const std::string& name, int lo, int hi, int cost = 0, bool utility = false,
           bool left_open = false, int priority = 0) {
    auto interval = std::make_unique<TimeInterval>(lit(lo), lit(hi), left_open, false, false);
    Transition t(model_.ntrans(), name, lit(1), SExpression(), std::move(interval), SExpression(),
                 lit(1), priority != 0 ? lit(priority) : SExpression(),
                 cost != 0 ? lit(cost) : SExpression(), utility, 1, lit(1));
    model_.add_transition(t);
  }
  JobSettings& finish() {
    model_.analyse();
    return job;
  }
  const Transition* transition(const std::string& name) { return model_.find_transition(name); }
  // A date expression owned here (handles do not own their expressions).
  SExpression date(int v) {
    dates_.emplace_back(new lexpression::Litteral(RValue(v, true), 1));
    return SExpression(dates_.back().get());
  }

  JobSettings job;

 private:
  CTS model_{0, "costs"};
  std::vector<std::unique_ptr<lexpression::Litteral>> dates_;
};

// Fires `trace` without dates from the initial cost class; the last class,
// or null when some firing fails. The chain is released by the caller.
CVSClassG* replay(const JobSettings& job, CVSClassG& initial,
                  const std::vector<const Transition*>& trace) {
  PWNode* current = &initial;
  for (const Transition* t : trace) {
    current = current->fire(*t, SExpression());
    if (current == nullptr) return nullptr;
  }
  (void)job;
  return static_cast<CVSClassG*>(current);
}


// Fires the schedule's delays on polyhedral cost classes, as a simulation
// with fractional dates does; the cost reached, or "not firable".
std::string replayed_cost(CostModel& m, const Schedule& schedule) {
  JobSettings polyhedral(m.job);
  polyhedral.mode = 2;
  std::unique_ptr<CVSCPoly> initial(CVSCPoly::init(polyhedral));
  PWNode* current = initial.get();
  std::string cost;
  for (const DatedFiring& f : schedule) {
    PWNode* next = current->fire(*f.transition, m.date(int(f.date.get_num().get_si())),
                                 int32_t(f.date.get_den().get_si()));
    if (next == nullptr) {
      cost = "not firable";
      break;
    }
    current = next;
  }
  if (cost.empty()) cost = current->cost().to_string();
  release_chain(initial.get(), current);
  return cost;
}

std::vector<const Transition*> trace_of(CostModel& m, const std::string& names) {
  std::vector<const Transition*> trace;
  for (size_t i = 0; i < names.size(); i += 2) trace.push_back(m.transition(names.substr(i, 1)));
  return trace;
}

TEST(CostScheduleTest, OptimalDatesThroughUtilityFirings) {
  struct Case {
    const char* sequence;  // names, space separated
    bool absolute;
    const char* expected;
    int cost;
  };
  // a [0, 2], u [1, 3] (utility), b [2, 6], c [1, 4] of cost 5, rate 2;
  // all enabled from the start, each enabled anew when it fires. A utility
  // firing's delay goes to the next firing listed.
  const Case cases[] = {
      {"a u b", false, "a@0, b@2", 4},
      {"a u b", true, "a@0, b@2", 4},
      {"u u b", false, "b@2", 4},
      {"a c", false, "a@0, c@1", 7},
      {"a c", true, "a@0, c@1", 7},
      {"u c", false, "c@1", 7},
  };
  for (const Case& c : cases) {
    CostModel m(2);
    m.add("a", 0, 2);
    m.add("u", 1, 3, 0, true);
    m.add("b", 2, 6);
    m.add("c", 1, 4, 5);
    JobSettings& job = m.finish();
    const std::vector<const Transition*> trace = trace_of(m, c.sequence);
    std::unique_ptr<CVSClassG> initial(CVSClassG::init(job));
    CVSClassG* last = replay(job, *initial, trace);
    ASSERT_NE(last, nullptr) << c.sequence;
    // One date per firing, utility firings included.
    EXPECT_EQ(last->dates().dimension(), trace.size() + 1) << c.sequence;
    EXPECT_EQ(last->cost().to_string(), std::to_string(c.cost)) << c.sequence;
    const CostSchedule s = compute_cost_schedule(*last, trace, c.absolute);
    EXPECT_EQ(schedule_to_string(s.schedule), c.expected) << c.sequence;
    EXPECT_EQ(s.cost, c.cost) << c.sequence;
    EXPECT_EQ(s.least.to_string(), std::to_string(c.cost)) << c.sequence;
    if (!c.absolute) {
      EXPECT_EQ(replayed_cost(m, s.schedule), std::to_string(c.cost)) << c.sequence;
    }
    release_chain(initial.get(), last);
  }
}

TEST(CostScheduleTest, OpenBoundsAndPrioritiesAreHonoured) {
  struct Case {
    const char* name;
    int rate;
    const char* sequence;
    const char* expected;
    const char* cost;
    const char* least;  // the infimum, "+" when it is only approached
  };
  // a (1, 3] at rate 1 (cost 1 just above 1); b [2, 5] at rate 3; hi
  // [0, 4] has priority over lo [1, 3] (as the classes read it, lo fires
  // strictly before the date drawn for hi, so hi fires strictly after lo).
  const Case cases[] = {
      {"open lower bound", 1, "a", "a@3/2", "3/2", "1+"},
      // 3/2 twice would cost 3, not below 2 + 1.
      {"open lower bound twice", 1, "a a", "a@5/4, a@5/4", "5/2", "2+"},
      {"closed bounds", 3, "b", "b@2", "6", "6"},
      {"priority", 1, "l h", "l@1, h@1/2", "3/2", "1+"},
      {"no priority", 1, "l p", "l@1, p@0", "1", "1"},
  };
  for (const Case& c : cases) {
    CostModel m(c.rate);
    m.add("a", 1, 3, 0, false, true);
    m.add("b", 2, 5);
    m.add("h", 0, 4, 0, false, false, 1);
    m.add("l", 1, 3);
    m.add("p", 0, 4);
    JobSettings& job = m.finish();
    const std::vector<const Transition*> trace = trace_of(m, c.sequence);
    std::unique_ptr<CVSClassG> initial(CVSClassG::init(job));
    CVSClassG* last = replay(job, *initial, trace);
    ASSERT_NE(last, nullptr) << c.name;
    const CostSchedule s = compute_cost_schedule(*last, trace, false);
    EXPECT_EQ(schedule_to_string(s.schedule), c.expected) << c.name;
    EXPECT_EQ(s.cost.get_str(), c.cost) << c.name;
    EXPECT_EQ(s.least.to_string(), c.least) << c.name;
    // The schedule fires, at the cost it claims.
    EXPECT_EQ(replayed_cost(m, s.schedule), c.cost) << c.name;
    release_chain(initial.get(), last);
  }
}

TEST(CostScheduleTest, AFixedDelayFixesTheMinimum) {
  CostModel m(3);
  m.add("a", 2, 5);
  JobSettings& job = m.finish();
  std::unique_ptr<CVSClassG> initial(CVSClassG::init(job));
  EXPECT_EQ(initial->cost().to_string(), "0");
  EXPECT_EQ(initial->dates().dimension(), 1u);
  auto* fixed = static_cast<CVSClassG*>(initial->fire(*m.transition("a"), m.date(4)));
  ASSERT_NE(fixed, nullptr);
  // a fired at 4, not at 2: 4 * 3.
  EXPECT_EQ(fixed->cost().to_string(), "12");
  const std::vector<const Transition*> trace = {m.transition("a")};
  const CostSchedule s = compute_cost_schedule(*fixed, trace, false);
  EXPECT_EQ(schedule_to_string(s.schedule), "a@4");
  EXPECT_EQ(s.cost, 12);
  release_chain(initial.get(), fixed);
}

}  // namespace
}  // namespace tivak
