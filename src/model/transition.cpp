/*
 * Builds, copies and evaluates transitions, each a bundle of expressions plus a firing interval.
 * Construction and copying both record a run site from the guard's line and the name; the methods
 * here that run or walk the expressions publish that site in the shared code_site, then put the
 * caller's back. Cost, speed and priority go through one evaluator, integer_here: cost and speed
 * are then narrowed to 32 bits, while priorities are compared as 64-bit values. An absent cost,
 * speed or priority gets its default without any evaluation.
 */
#include "model/transition.hpp"

#include "driver/console.hpp"
#include "model/cts.hpp"

namespace tivak {

Transition::Transition(uint32_t id, const std::string& name, SExpression guard,
                       SExpression action, std::unique_ptr<TimeInterval> interval,
                       SExpression intermediate, SExpression speed, SExpression priority,
                       SExpression cost, bool utility, int32_t control, SExpression allow)
    : LObject(id, name),
      guard_(guard),
      action_(action),
      interval_(std::move(interval)),
      intermediate_(intermediate),
      speed_(speed),
      priority_(priority),
      cost_(cost),
      utility_(utility),
      control_(control),
      allow_(allow) {
  // Called from the body because it needs both name_ and guard_ already set.
  name_site();
}

Transition::Transition() : LObject(0, "") {}

Transition::~Transition() {
  // code_site may still point into this object; left alone, it would dangle once site_ is gone.
  if (code_site == &site_) code_site = nullptr;
  clear_parts();
}

void Transition::name_site() { site_ = RunSite{guard_.line(), "transition " + name_}; }

void Transition::clear_parts() {
  guard_.clear();
  action_.clear();
  interval_.reset();
  intermediate_.clear();
  speed_.clear();
  priority_.clear();
  cost_.clear();
  allow_.clear();
}

void Transition::copy_into(const Transition& source, CTS& model) {
  copy_parts(source, model, nullptr);
}

void Transition::copy_into_restricted(const Transition& source, CTS& model,
                                      const CellSet& keys) {
  copy_parts(source, model, &keys);
}

// The source must be another transition, because this one's parts are cleared before anything is
// read from it. It must also have an interval, which is dereferenced below.
void Transition::copy_parts(const Transition& source, CTS& model, const CellSet* keys) {
  clear_parts();
  name_ = source.name_;
  guard_ = source.guard_.copy(model);
  // The site takes its line from the guard, so it can be rebuilt only once the new guard and name
  // are in place.
  name_site();
  action_ = keys ? source.action_.abstract_copy(model, *keys) : source.action_.copy(model);
  interval_ = source.interval_->copy(model);
  intermediate_ = source.intermediate_.copy(model);
  speed_ = source.speed_.copy(model);
  priority_ = source.priority_.copy(model);
  cost_ = source.cost_.copy(model);
  utility_ = source.utility_;
  observer_ = source.observer_;
  control_ = source.control_;
  allow_ = source.allow_.copy(model);
  lower_bound_max_present_ = source.lower_bound_max_present_;
  lower_bound_max_ = source.lower_bound_max_;
  read_variables_.clear();
  guard_read_variables_.clear();
  written_variables_.clear();
  marked_variables_ = source.marked_variables_;
  guide_mark_ = 0;
}

// A transition "t" instantiated for 3 is named "t__3". The instance keeps this transition's id, so
// several instances of one transition share it until set_id is called.
std::unique_ptr<Transition> Transition::instantiate(CTS& model, int32_t index,
                                                    int64_t value) const {
  uint32_t k = static_cast<uint32_t>(index);
  // Named locals fix the order in which the parts are re-created; as arguments of one call, their
  // order would be unspecified.
  SExpression guard = guard_.instantiate(model, k, value);
  SExpression action = action_.instantiate(model, k, value);
  std::unique_ptr<TimeInterval> interval = interval_->instantiate(model, index, value);
  SExpression intermediate = intermediate_.instantiate(model, k, value);
  SExpression speed = speed_.instantiate(model, k, value);
  SExpression priority = priority_.instantiate(model, k, value);
  SExpression cost = cost_.instantiate(model, k, value);
  SExpression allow = allow_.instantiate(model, k, value);
  auto instance = std::make_unique<Transition>(id_, name_ + "__" + std::to_string(value), guard,
                                               action, std::move(interval), intermediate, speed,
                                               priority, cost, utility_, control_, allow);
  // The constructor has no observer argument. Without this line the instance of an observer would
  // take part in priorities.
  instance->observer_ = observer_;
  return instance;
}

void Transition::set_interval(std::unique_ptr<TimeInterval> interval) {
  interval_ = std::move(interval);
}

void Transition::writes(CellSet& cells) const {
  const RunSite* const outer = code_site;
  // Saving and restoring, rather than clearing afterwards, keeps a site that the caller had
  // already set.
  code_site = &site_;
  action_.writes(cells);
  intermediate_.writes(cells);
  code_site = outer;
}

void Transition::reads(CellSet& cells) const {
  const RunSite* const outer = code_site;
  code_site = &site_;
  guard_.reads(cells);
  action_.reads(cells);
  intermediate_.reads(cells);
  // The default constructor leaves the interval null until copy_into or set_interval supplies one.
  if (interval_) interval_->reads(cells);
  speed_.reads(cells);
  priority_.reads(cells);
  cost_.reads(cells);
  allow_.reads(cells);
  code_site = outer;
}

void value_out_of_range(int line, const char* what, const std::string* name, int64_t value,
                        int64_t lo) {
  fatal_out_of_range(line, name == nullptr ? what : what + (" " + *name), value, lo, INT32_MAX);
}

// The expression must belong to this transition, since errors raised while it runs are reported
// under this site.
int64_t Transition::integer_here(const SExpression& e, uint8_t* memory, uint8_t* constants) const {
  const RunSite* const outer = code_site;
  code_site = &site_;
  const int64_t v = e.evaluate(memory, constants).to_integer();
  code_site = outer;
  return v;
}

// Each side is evaluated under its own transition's site. Absent counts as 0, so 3 beats an absent
// priority and an absent priority beats -1; equal values give false in both directions.
bool Transition::priority_greater(const Transition& other, uint8_t* memory,
                                  uint8_t* constants) const {
  const int64_t mine = priority_.is_null() ? 0 : integer_here(priority_, memory, constants);
  const int64_t theirs =
      other.priority_.is_null() ? 0 : other.integer_here(other.priority_, memory, constants);
  return mine > theirs;
}

int32_t Transition::firing_cost(uint8_t* memory, uint8_t* constants, bool refuse_negative) const {
  if (cost_.is_null()) return 0;
  // INT32_MIN as the lower limit lets negative costs through the range check; a cost of -5 is
  // refused only by the test that follows, and only on request.
  const int32_t v = int32_value(integer_here(cost_, memory, constants), cost_.line(),
                                "the cost of transition", &name_, INT32_MIN);
  if (refuse_negative && v < 0) {
    fatal("Line " + std::to_string(cost_.line()) + ": with the current options, the cost of " +
          name_ + " cannot be negative (" + std::to_string(v) + ")");
  }
  return v;
}

int32_t Transition::speed_value(uint8_t* memory, uint8_t* constants) const {
  if (speed_.is_null()) return 1;
  // The lower limit is 0, so a speed of 0 is accepted and -1 ends the run.
  return int32_value(integer_here(speed_, memory, constants), speed_.line(),
                     "the speed of transition", &name_, 0);
}

// Only priority and cost are left out when absent. A missing interval prints as "null".
std::string Transition::to_string() const {
  std::string s = "transition " + name_ + " " + (interval_ ? interval_->to_string() : "null");
  s += " when " + guard_.to_string();
  s += " do " + action_.to_string();
  s += " intermediate " + intermediate_.to_string();
  s += " speed " + speed_.to_string();
  if (!priority_.is_null()) s += " priority " + priority_.to_string();
  if (!cost_.is_null()) s += " cost " + cost_.to_string();
  s += " allow " + allow_.to_string();
  s += " // id " + std::to_string(id_);
  if (utility_) s += " (utility)";
  return s + "\n";
}

}  // namespace tivak
