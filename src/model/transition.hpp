#pragma once
// Transition: one event of the model. Its id is its index in its model's
// transition list. It has a guard, an action, a firing interval and the
// optional parts of its declaration: intermediate block, speed (the front
// end supplies the literal 1 when none is written), priority, cost, allow
// condition and control flags (bit 0 controllable, set by default; bits 1
// and 2 from the letters f and d).
//
// The transition owns its seven expressions and its interval and deletes
// them when destroyed, so it is not copyable: models store transitions in a
// stable list and re-create them with `copy_into`. An absent part is an
// empty SExpression.
//
// The variable sets and the extrapolation data are filled by the model
// analysis (CTS::analyse); the guide mark is set by the lazy reachability
// search.
//
// An observer (the clock of a timed property, added by the property) never
// fires and takes no part in priorities, in either direction: it measures
// time without changing which transitions may fire.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "bytecode/sexpression.hpp"
#include "driver/console.hpp"
#include "driver/printable.hpp"
#include "model/time_interval.hpp"
#include "model/variable.hpp"

namespace tivak {

// A value computed while the model runs (a cost, rate or speed) as the
// 32-bit integer the states compute with: one range compare on the hot
// path. Outside [lo, 2^31 - 1] the run ends at `line` with "<what> <name>
// is <value>, out of range: ..." (`name` may be null).
[[noreturn, gnu::cold]] void value_out_of_range(int line, const char* what, const std::string* name,
                                                int64_t value, int64_t lo);
inline int32_t int32_value(int64_t value, int line, const char* what, const std::string* name,
                           int64_t lo) {
  if (value < lo || value > INT32_MAX) value_out_of_range(line, what, name, value, lo);
  return static_cast<int32_t>(value);
}

class CTS;

class Transition : public LObject {
 public:
  // Takes over every expression and the interval.
  Transition(uint32_t id, const std::string& name, SExpression guard, SExpression action,
             std::unique_ptr<TimeInterval> interval, SExpression intermediate,
             SExpression speed, SExpression priority, SExpression cost, bool utility,
             int32_t control, SExpression allow);
  // An empty transition, to be filled by copy_into.
  Transition();
  ~Transition() override;
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  // The line of the guard and "transition <name>": what run-time errors
  // name while the transition's code runs (code_site, driver/console.hpp).
  const RunSite* site() const { return &site_; }

  // Makes this transition a copy of `source` re-created in `model` (order:
  // guard, action, interval, intermediate, speed, priority, cost, allow).
  // The id stays this transition's own (its place in `model`). The
  // extrapolation fields are the source's; the sets stay empty for the
  // model's analysis; the guide mark is 0.
  void copy_into(const Transition& source, CTS& model);
  // The same, with the action abstracted to the cells `keys`.
  void copy_into_restricted(const Transition& source, CTS& model, const CellSet& keys);
  // The instance for one value of a static loop parameter: named
  // name + "__" + value, every part instantiated.
  std::unique_ptr<Transition> instantiate(CTS& model, int32_t index, int64_t value) const;

  // Keys written by the action and the intermediate block. Both walks
  // compute constant indexes under this transition's site, so an error
  // there (an index out of range, a division by 0) names it.
  void writes(CellSet& cells) const;
  // Keys read by every part (interval bounds through TimeInterval::reads).
  void reads(CellSet& cells) const;
  // This transition's priority value (0 without priority) is strictly
  // greater than the other's; false at once when neither has a priority,
  // and whenever one of the two is an observer.
  bool has_priority_over(const Transition& other, uint8_t* memory,
                         uint8_t* constants) const {
    if (priority_.is_null() && other.priority_.is_null()) return false;
    if (observer_ || other.observer_) return false;
    return priority_greater(other, memory, constants);
  }
  // The priority value in `memory`: 0 without a priority part.
  int64_t priority_value(uint8_t* memory, uint8_t* constants) const {
    return priority_.is_null() ? 0 : integer_here(priority_, memory, constants);
  }
  // The speed in `memory` (1 without a speed part); ends the run at the
  // speed's line, naming the transition, when it is negative or does not
  // fit 32 bits.
  int32_t speed_value(uint8_t* memory, uint8_t* constants) const;
  // 0 without cost; fatal when negative and `refuse_negative`, or when it
  // does not fit 32 bits (at the cost's line, naming the transition).
  int32_t firing_cost(uint8_t* memory, uint8_t* constants,
                      bool refuse_negative) const;
  std::string to_string() const override;

  void set_id(uint32_t id) { id_ = id; }

  SExpression& guard() { return guard_; }
  const SExpression& guard() const { return guard_; }
  SExpression& action() { return action_; }
  const SExpression& action() const { return action_; }
  TimeInterval& interval() { return *interval_; }
  const TimeInterval& interval() const { return *interval_; }
  // Replaces the interval; the old one is destroyed.
  void set_interval(std::unique_ptr<TimeInterval> interval);
  SExpression& intermediate() { return intermediate_; }
  const SExpression& intermediate() const { return intermediate_; }
  SExpression& speed() { return speed_; }
  const SExpression& speed() const { return speed_; }
  SExpression& priority() { return priority_; }
  const SExpression& priority() const { return priority_; }
  SExpression& cost() { return cost_; }
  const SExpression& cost() const { return cost_; }
  SExpression& allow() { return allow_; }
  const SExpression& allow() const { return allow_; }
  bool utility() const { return utility_; }
  bool observer() const { return observer_; }
  void set_observer() { observer_ = true; }
  int32_t control() const { return control_; }
  // Bit 0 of the control flags: the controller may fire it.
  bool controllable() const { return (control_ & 1) != 0; }

  bool lower_bound_max_present() const { return lower_bound_max_present_; }
  int32_t lower_bound_max() const { return lower_bound_max_; }
  void set_lower_bound_max(bool present, int32_t value) {
    lower_bound_max_present_ = present;
    lower_bound_max_ = value;
  }

  // Filled by the model analysis.
  CellSet& read_variables() { return read_variables_; }
  const CellSet& read_variables() const { return read_variables_; }
  CellSet& guard_read_variables() { return guard_read_variables_; }
  const CellSet& guard_read_variables() const { return guard_read_variables_; }
  CellSet& written_variables() { return written_variables_; }
  const CellSet& written_variables() const { return written_variables_; }
  // A second cell set, empty when built and when copied.
  CellSet& marked_variables() { return marked_variables_; }
  const CellSet& marked_variables() const { return marked_variables_; }

  int32_t guide_mark() const { return guide_mark_; }
  void set_guide_mark(int32_t mark) { guide_mark_ = mark; }

 private:
  // has_priority_over with at least one priority part: both evaluated.
  bool priority_greater(const Transition& other, uint8_t* memory, uint8_t* constants) const;
  // The integer value of one of this transition's expressions (its cost,
  // speed or priority), whose run-time errors name the transition.
  int64_t integer_here(const SExpression& e, uint8_t* memory, uint8_t* constants) const;
  void clear_parts();
  void name_site();
  // copy_into, with the action abstracted to `*keys` when keys is not null.
  void copy_parts(const Transition& source, CTS& model, const CellSet* keys);

  RunSite site_;
  SExpression guard_;
  SExpression action_;
  std::unique_ptr<TimeInterval> interval_;
  SExpression intermediate_;
  SExpression speed_;
  SExpression priority_;
  SExpression cost_;
  bool utility_ = false;
  bool observer_ = false;
  int32_t control_ = 1;
  SExpression allow_;
  bool lower_bound_max_present_ = false;
  int32_t lower_bound_max_ = -1;
  CellSet read_variables_;
  CellSet guard_read_variables_;
  CellSet written_variables_;
  CellSet marked_variables_;
  int32_t guide_mark_ = 0;
};

}  // namespace tivak
