#pragma once
// PropertyJob: the job written "check": checks one property on the job's
// model. Owns its property (deleted before the Job part, which deletes the
// model).

#include <memory>

#include "jobs/job.hpp"

namespace tivak {

class Property;
class PResult;

class PropertyJob : public Job {
 public:
  // The job written in the file: Job constructor with the file's options, then
  // the rules that adapt the settings to the property, and the mode. Takes
  // ownership of the property and the model.
  PropertyJob(uint32_t id, Property* property, CTS* model, const OptionsMap& options);
  // Nested job: the settings of another job (mode included), the given model
  // and property (both owned), no rule, no analysis, no mode computation.
  PropertyJob(const Job& other, CTS* model, Property* property);
  ~PropertyJob() override;

  // "Checking " and the property's text.
  std::string to_string() const override;
  void run() override;
  bool uses_parameters() const override;
  bool needs_time() const override;

  Property* property() const { return property_.get(); }

 private:
  // "timed_trace": "No trace." after an empty line, or the first trace
  // replayed (Job::replay_state) and printed as a schedule after
  // an empty line and "Trace: " (a warning about the schedule comes on its
  // own line before). A transition of the trace that cannot be fired in the
  // replay is fatal. After an interrupt (of the search, the replay or the
  // schedule) a warning says so and the trace follows without dates. The
  // dates of a timed property witness its window: the goal holds within it
  // (EF, E U, AG), or the run stops at the bound (AF, EG); a bound that
  // clock zones checked is not read back, and the trace follows without
  // dates after a warning.
  void print_timed_trace(const PResult& result) const;
  // The warning `why`, then "Trace: " and the names of the trace's
  // transitions, utility ones left out.
  void print_trace_without_dates(const std::vector<const Transition*>& trace,
                                 const std::string& why) const;
  // Without "neg_costs", on the states with costs: a transition cost or (with
  // time) a cost rate that is a negative constant ends the process at the
  // property's line.
  void refuse_negative_costs() const;
  // A bounded AF or EG on classes under a priority chain, with the timed
  // priority rule: the property declared the words of held transitions
  // (property::TAU::held_word_name) in the model.
  bool follows_held_transitions() const;
  // A least cost of a goal that no run reaches is undefined, which the
  // states without costs tell: the cost classes reach the same states, each
  // state class split by cost and met again, dearer, along every cycle,
  // and a search for the least cost of an unreachable goal takes every
  // one of them until each is covered. True when the reachability of the
  // goal, searched on the model's states without costs (the same family:
  // state classes, polyhedral classes or zones; state classes for backward
  // zones on a model without priorities), answers false; for the least-cost
  // searches on timed and stopwatch models.
  bool goal_out_of_reach(const PState& initial) const;

  std::unique_ptr<Property> property_;
  // Only the schedule of the timed trace reads the costs: the search runs
  // on the states of the model without costs, the trace is replayed with
  // them.
  bool search_without_costs_ = false;
};

}  // namespace tivak
