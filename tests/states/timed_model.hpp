#pragma once
// A small timed model built without the parser, for the state-class and
// clock-zone tests: transitions with literal intervals, guards and
// priorities, no actions (every enabled transition stays enabled, and the
// fired one is newly enabled again). Owns the model; makes it current while
// it lives. Settings: time mode, no abstraction unless a test changes it.

#include <memory>
#include <string>
#include <vector>

#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/waiting_list.hpp"

namespace tivak_timed_test {

using namespace tivak;

inline SExpression lit(int v) {
  return SExpression(new lexpression::Litteral(RValue(v, true), 1));
}

struct Interval {
  int lo;
  int hi;  // ignored when infinite
  bool infinite = false;
  bool left_open = false;
  bool right_open = false;
};

class TimedModel {
 public:
  TimedModel() {
    current_cts = &model_;
    job.cts = &model_;
    job.mode = 1;
    job.no_abstract = true;
  }
  ~TimedModel() { current_cts = nullptr; }
  TimedModel(const TimedModel&) = delete;
  TimedModel& operator=(const TimedModel&) = delete;

  // Adds a transition; priority 0 means no priority part; a disabled
  // transition has the guard 0.
  void add(const std::string& name, Interval i, int priority = 0, bool enabled = true) {
    auto interval = std::make_unique<TimeInterval>(
        lit(i.lo), i.infinite ? SExpression() : lit(i.hi), i.left_open, i.right_open, i.infinite);
    Transition t(model_.ntrans(), name, lit(enabled ? 1 : 0), SExpression(), std::move(interval),
                 SExpression(), lit(1), priority != 0 ? lit(priority) : SExpression(),
                 SExpression(), false, 1, lit(1));
    model_.add_transition(t);
  }
  // Analyses the model; call once all transitions are added.
  JobSettings& finish() {
    model_.analyse();
    return job;
  }
  // A date expression owned by the model holder (handles do not own their
  // expressions).
  SExpression date(int v) {
    dates_.emplace_back(new lexpression::Litteral(RValue(v, true), 1));
    return SExpression(dates_.back().get());
  }
  CTS& model() { return model_; }
  const Transition* transition(const std::string& name) { return model_.find_transition(name); }

  JobSettings job;

 private:
  CTS model_{0, "coin"};
  std::vector<std::unique_ptr<lexpression::Litteral>> dates_;
};

// A convergence setting and the kind of passed list it should give.
struct ConvergenceCase {
  int32_t method;
  bool cost;
  const char* kind;
};

// The kind of passed list ("off", "rinc", "eq", "hmerge", "merge" or "?")
// that the initial State of a one-transition model makes under the
// convergence method and cost setting.
template <class State>
std::string passed_kind(int32_t method, bool cost) {
  TimedModel m;
  m.add("t", {2, 5});
  JobSettings& job = m.finish();
  job.convergence = method;
  job.has_cost = cost;
  State s(job);
  SimpleWaitingList w(job);
  std::unique_ptr<PassedList> p(s.init_passed(w, s.key_size(), false));
  return dynamic_cast<PassedVOff*>(p.get())      ? "off"
         : dynamic_cast<PassedRInc*>(p.get())    ? "rinc"
         : dynamic_cast<PassedVEq*>(p.get())     ? "eq"
         : dynamic_cast<PassedVHMerge*>(p.get()) ? "hmerge"
         : dynamic_cast<PassedVMerge*>(p.get())  ? "merge"
                                                 : "?";
}

}  // namespace tivak_timed_test
