#include "cost/cvsclass_g.hpp"

#include <cassert>
#include <sstream>

#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"

namespace tivak {

CVSClassG::CVSClassG(const JobSettings& job)
    : VSClass(job),
      enabled_at_(enabled_count(), 0),
      priority_at_(enabled_count(), -1),
      dates_(1),
      min_cost_(0) {}

CVSClassG* CVSClassG::init(const JobSettings& job) { return new CVSClassG(job); }

uint64_t CVSClassG::successors_built = 0;

CVSClassG::CVSClassG(const CVSClassG& source)
    : VSClass(source),
      enabled_at_(source.enabled_at_),
      priority_at_(source.priority_at_),
      dates_(source.dates_),
      cost_expr_(source.cost_expr_),
      min_cost_(source.min_cost_) {}

CVSClassG::CVSClassG(const CVSClassG& source, const Instruction& instruction)
    : VSClass(source, instruction),
      enabled_at_(enabled_count()),
      priority_at_(enabled_count()),
      dates_(source.dates_),
      cost_expr_(source.cost_expr_),
      min_cost_(source.min_cost_) {
  const uint32_t n = source.enabled_count();
  const uint32_t m = enabled_count();
  int32_t* map = clock_domain::int_buffer(m);
  // No transition fires: position n.
  map_enabled_to_parent(source, n, map, 0);
  const int32_t last = int32_t(dates_.dimension()) - 1;
  for (uint32_t i = 0; i < m; ++i) {
    const bool kept = uint32_t(map[i]) < n;
    enabled_at_[i] = kept ? source.enabled_at_[uint32_t(map[i])] : last;
    priority_at_[i] = kept ? source.priority_at_[uint32_t(map[i])] : -1;
  }
}

CVSClassG::~CVSClassG() = default;

CVSClassG::CVSClassG(CVSClassG& parent, uint32_t position)
    : VSClass(parent, position),
      enabled_at_(enabled_count()),
      priority_at_(enabled_count()),
      dates_(parent.dates_) {
  const CTS& model = *job().cts;
  uint8_t* memory = parent.bytes();
  uint8_t* constants = constant_memory();
  const uint32_t n = parent.enabled_count();
  const uint32_t m = enabled_count();

  // The date of this firing: a new last variable, x_d >= 0, closed
  // through the reference (the old part is closed).
  dates_.add_clock();
  dates_.close_through(0);
  const unsigned d = dates_.dimension() - 1;
  const unsigned p = d - 1;

  // The time spent in the parent is paid at the parent's rate. x_0 is 0:
  // the first firing's term has no reference part.
  const int32_t rate = model.cost_rate(memory, job().nonneg_costs);
  const LinearExpression spent = p == 0 ? LinearExpression(Var(int(d))) : Var(int(d)) - Var(int(p));
  cost_expr_ = parent.cost_expr_ + rate * spent;

  const Transition* fired = parent.enabled_transition(position);
  // map: the successor's transitions to the parent's; over[j]: the
  // parent's j-th transition has priority over the fired one.
  int32_t* map = clock_domain::int_buffer(m + n);
  int32_t* over = map + m;
  for (uint32_t j = 0; j < n; ++j)
    over[j] = j != position && parent.enabled_transition(j)->has_priority_over(*fired, memory,
                                                                              constants);
  map_enabled_to_parent(parent, position, map, 0);
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t q = uint32_t(map[i]);
    enabled_at_[i] = q < n ? parent.enabled_at_[q] : int32_t(d);
    priority_at_[i] = q < n ? (over[q] ? int32_t(d) : parent.priority_at_[q]) : -1;
  }

  // Firing dates do not decrease; the fired transition waited at least its
  // lower bound since it became enabled, and comes strictly after the last
  // firing it had priority over; no transition enabled in the parent
  // overshot its deadline, nor reached it when it has priority over the
  // fired one.
  dates_.constrain(p, d, time_bound::le_zero);
  const unsigned since = unsigned(parent.enabled_at_[position]);
  if (!dates_.is_empty())
    dates_.constrain(since, d, fired->interval().lower_bound(memory, constants));
  const int32_t before = parent.priority_at_[position];
  if (before >= 0 && !dates_.is_empty())
    dates_.constrain(unsigned(before), d, time_bound(0, false));
  for (uint32_t j = 0; j < n && !dates_.is_empty(); ++j) {
    const time_bound up =
        clock_domain::deadline(parent.enabled_transition(j)->interval(), memory, constants);
    if (up.is_finite())
      dates_.constrain(d, unsigned(parent.enabled_at_[j]), over[j] ? up.to_strict() : up);
  }
  min_cost_ = dates_.minimize(cost_expr_);
  ++successors_built;
}

Avalue CVSClassG::min_cost_point(std::vector<Avalue>& out) const {
  const unsigned n = dates_.dimension();
  std::vector<int> c(n);
  cost_expr_.get_coefficients(n, c.data());
  return dates_.min_cost_point(c.data(), out);
}

PWNode* CVSClassG::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new CVSClassG(*this, *instruction);
  return new CVSClassG(*this);
}

Avalue CVSClassG::cost() const { return Avalue(integer_cost()) + min_cost_; }

VSState* CVSClassG::successor(uint32_t position) { return new CVSClassG(*this, position); }

void CVSClassG::set_fired_delay(const SExpression& date, int32_t denominator) {
  if (date.is_null()) return;
  // The dates keep integer bounds: callers refuse fractional dates.
  assert(denominator == 1);
  (void)denominator;
  const int c = int(date.evaluate(bytes(), constant_memory()).to_integer());
  const unsigned d = dates_.dimension() - 1;
  if (d == 0) return;
  dates_.constrain(d, d - 1, time_bound(c, true));
  if (!dates_.is_empty()) dates_.constrain(d - 1, d, time_bound(-c, true));
  // The cost is the least one at the dates now fixed.
  if (!dates_.is_empty()) min_cost_ = dates_.minimize(cost_expr_);
}

std::string CVSClassG::to_string() const {
  std::ostringstream s;
  s << VSClass::to_string() << "\n\n";
  const CTS* m = model();
  s << "local cost = " << (m == nullptr ? 0 : m->cost_rate(bytes(), false)) << "\n";
  s << "mincost = " << cost().to_string();
  return s.str();
}

}  // namespace tivak
