// Cost-optimal schedules read from a replay on global-time cost classes:
// the optimal dates, the absolute form, and a replay through utility
// firings whose schedule must fire again as a simulation does (every
// firing at its date on plain state classes).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/cvsclass_g.hpp"
#include "jobs/firing.hpp"
#include "jobs/schedule.hpp"
#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"
#include "states/vsclass.hpp"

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

  void add(const std::string& name, int lo, int hi, int cost = 0, bool utility = false) {
    auto interval = std::make_unique<TimeInterval>(lit(lo), lit(hi), false, false, false);
    Transition t(model_.ntrans(), name, lit(1), SExpression(), std::move(interval), SExpression(),
                 lit(1), SExpression(), cost != 0 ? lit(cost) : SExpression(), utility, 1,
                 lit(1));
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


// Fires the schedule's delays on plain state classes, as a simulation does.
bool fires_on_classes(CostModel& m, const Schedule& schedule) {
  std::unique_ptr<VSClass> initial(VSClass::init(m.job));
  PWNode* current = initial.get();
  bool ok = true;
  for (const DatedFiring& f : schedule) {
    EXPECT_EQ(f.date.get_den(), 1);
    PWNode* next = current->fire(*f.transition, m.date(int(f.date.get_num().get_si())));
    if (next == nullptr) {
      ok = false;
      break;
    }
    current = next;
  }
  release_chain(initial.get(), current);
  return ok;
}

TEST(CostScheduleTest, OptimalDatesThroughUtilityFirings) {
  struct Case {
    const char* sequence;  // names, space separated
    bool absolute;
    const char* expected;
    int cost;
  };
  // a [0, 2], u [1, 3] (utility), b [2, 6], c [1, 4] of cost 5, rate 2;
  // all enabled from the start, each enabled anew when it fires.
  const Case cases[] = {
      {"a u b", false, "a@0, u@1, b@1", 4},
      {"a u b", true, "a@0, u@1, b@2", 4},
      {"u u b", false, "u@1, u@1, b@0", 4},
      {"a c", false, "a@0, c@1", 7},
      {"u c", false, "u@1, c@0", 7},
  };
  for (const Case& c : cases) {
    CostModel m(2);
    m.add("a", 0, 2);
    m.add("u", 1, 3, 0, true);
    m.add("b", 2, 6);
    m.add("c", 1, 4, 5);
    JobSettings& job = m.finish();
    std::vector<const Transition*> trace;
    std::string names(c.sequence);
    for (size_t i = 0; i < names.size(); i += 2) trace.push_back(m.transition(names.substr(i, 1)));
    std::unique_ptr<CVSClassG> initial(CVSClassG::init(job));
    CVSClassG* last = replay(job, *initial, trace);
    ASSERT_NE(last, nullptr) << c.sequence;
    // One date per firing, utility firings included.
    EXPECT_EQ(last->dates().dimension(), trace.size() + 1) << c.sequence;
    EXPECT_EQ(last->cost().to_string(), std::to_string(c.cost)) << c.sequence;
    const Schedule s = compute_cost_schedule(*last, trace, c.absolute);
    EXPECT_EQ(schedule_to_string(s), c.expected) << c.sequence;
    if (!c.absolute) {
      EXPECT_TRUE(fires_on_classes(m, s)) << c.sequence;
    }
    release_chain(initial.get(), last);
  }
}

TEST(CostScheduleTest, FixedDelaysStayAndTheMinimumKeepsItsValue) {
  CostModel m(3);
  m.add("a", 2, 5);
  JobSettings& job = m.finish();
  std::unique_ptr<CVSClassG> initial(CVSClassG::init(job));
  EXPECT_EQ(initial->cost().to_string(), "0");
  EXPECT_EQ(initial->dates().dimension(), 1u);
  auto* fixed = static_cast<CVSClassG*>(initial->fire(*m.transition("a"), m.date(4)));
  ASSERT_NE(fixed, nullptr);
  // The minimum is that of the class before the delay was fixed: 2 * 3.
  EXPECT_EQ(fixed->cost().to_string(), "6");
  const std::vector<const Transition*> trace = {m.transition("a")};
  EXPECT_EQ(schedule_to_string(compute_cost_schedule(*fixed, trace, false)), "a@4");
  release_chain(initial.get(), fixed);
}

}  // namespace
}  // namespace tivak
