#include "cost/dproperty.hpp"

#include <memory>

#include "cost/dresult.hpp"
#include "cost/priority_queue.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/transition.hpp"
#include "properties/search_support.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

SimpleDProp::SimpleDProp(SExpression condition, bool minimise, int line)
    : Property(line), condition_(condition), minimise_(minimise) {}
SimpleDProp::~SimpleDProp() { condition_.clear(); }

std::string SimpleDProp::to_string() const {
  return "when " + condition_.to_string() + " " + (minimise_ ? "minimize " : "maximize ");
}

bool SimpleDProp::is_quantitative() const { return true; }

bool SimpleDProp::condition_holds(PState& state) const {
  return property::search::holds(condition_, state);
}

SDPValue::SDPValue(SExpression condition, bool minimise, SExpression value, int line)
    : SimpleDProp(condition, minimise, line), value_(value) {}
SDPValue::~SDPValue() { value_.clear(); }

std::string SDPValue::to_string() const { return SimpleDProp::to_string() + value_.to_string(); }
PResult* SDPValue::eval(PState& state) const {
  if (!condition_holds(state)) return new VarSDResult(*this);
  const RValue v = state.evaluate(value_);
  // A value cut short by an interrupt is meaningless: the state counts for
  // none (the search, seeing the interrupt, ends approximate).
  if (work_cut_short) return new VarSDResult(*this);
  if (v.is_unknown()) property::search::unknown_value("the value", value_, state);
  return new VarSDResult(*this, v.to_integer());
}

SDPValue* SDPValue::copy(CTS& target) const {
  SExpression c = condition_.copy(target);
  return new SDPValue(c, minimise_, value_.copy(target), line());
}
SDPValue* SDPValue::abstract_copy(CTS& target, const CellSet& kept) const {
  SExpression c = condition_.abstract_copy(target, kept);
  return new SDPValue(c, minimise_, value_.abstract_copy(target, kept), line());
}
SDPValue* SDPValue::instantiate(CTS& target, uint32_t index, int64_t value) const {
  SExpression c = condition_.instantiate(target, index, value);
  return new SDPValue(c, minimise_, value_.instantiate(target, index, value), line());
}
SDPValue* SDPValue::eliminate_references(CTS& target, const Bindings& bindings) const {
  SExpression c = condition_.eliminate_references(target, bindings);
  return new SDPValue(c, minimise_, value_.eliminate_references(target, bindings), line());
}

SDPClock::SDPClock(SExpression condition, bool minimise, const Transition* transition, int line)
    : SimpleDProp(condition, minimise, line), transition_(transition) {}

std::string SDPClock::to_string() const {
  return SimpleDProp::to_string() + transition_->name();
}
bool SDPClock::needs_exact_clocks() const { return true; }
PResult* SDPClock::eval(PState& state) const {
  if (!condition_holds(state)) return new ClockSDResult(*this);
  int32_t numerator = 0;
  int32_t denominator = 1;
  bool strict = false;
  bool infinite = false;
  bool absent = false;
  if (minimise_) {
    state.min_clockval(*transition_, numerator, denominator, strict, infinite, absent);
  } else {
    state.max_clockval(*transition_, numerator, denominator, strict, infinite, absent);
  }
  if (absent) return new ClockSDResult(*this);
  return new ClockSDResult(*this, numerator, denominator, strict, infinite);
}

SDPClock* SDPClock::copy(CTS& target) const {
  return new SDPClock(condition_.copy(target), minimise_, transition_, line());
}
SDPClock* SDPClock::abstract_copy(CTS& target, const CellSet& kept) const {
  return new SDPClock(condition_.abstract_copy(target, kept), minimise_, transition_, line());
}
SDPClock* SDPClock::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new SDPClock(condition_.instantiate(target, index, value), minimise_, transition_,
                      line());
}
SDPClock* SDPClock::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new SDPClock(condition_.eliminate_references(target, bindings), minimise_, transition_,
                      line());
}

namespace {
// The property holds in the state, for some valuation of the parameters
// that reach it (a parametric cost class answers a cost limit with the
// valuations within it).
bool holds_somewhere(const Property& p, PState& state) {
  std::unique_ptr<PResult> r(p.eval(state));
  return !r->is_false();
}
}  // namespace

DProperty::DProperty(SimpleDProp* query, Property* restriction)
    : Property(query->line()), query_(query), restriction_(restriction) {
  // The parser writes a limit alone or on the right of "and".
  if (restriction_ == nullptr || !restriction_->uses_cost()) return;
  limited_ = true;
  if (const auto* a = dynamic_cast<const property::And*>(restriction_)) {
    unlimited_ = a->left()->uses_cost() ? a->right() : a->left();
  }
}

DProperty::~DProperty() {
  delete query_;
  delete restriction_;
}

std::string DProperty::to_string() const { return query_->to_string(); }
bool DProperty::needs_exact_clocks() const { return query_->needs_exact_clocks(); }
bool DProperty::is_quantitative() const { return query_->is_quantitative(); }
bool DProperty::uses_cost() const {
  return query_->uses_cost() || (restriction_ != nullptr && restriction_->uses_cost());
}
// The search, from a copy of the initial state: every successor that
// passes the restriction is evaluated (before the passed list is asked, so
// a covered state still counts) and folded into the result, whose trace is
// replaced by the run to each state that improves it; the new successors
// are queued. The whole state space that passes the restriction is
// explored: a cost heuristic only orders the cost-ordered queue, since the
// value optimised is not the cost and no order bounds it. When the cost
// may fall later, a state past the restriction's cost limit is explored on
// (where the rest of the restriction holds) but does not count. An
// interrupted search keeps the status of a possible over-approximation
// (minimum) or under-approximation (maximum).
//
// Node lifecycle: a node taken is released once its successors are
// produced; a successor is queued or released. Nodes still queued when the
// search ends are released before the lists go.
PResult* DProperty::eval(PState& s0) const {
  using namespace property::search;
  const JobSettings& job = s0.job();
  std::unique_ptr<WaitingList> waiting;
  if (uses_cost()) {
    waiting = std::make_unique<PriorityQueue<LtNodesCost>>(job);
  } else {
    waiting = std::make_unique<SimpleWaitingList>(job);
  }
  std::unique_ptr<PassedList> passed(s0.init_passed(*waiting, key_length(job), false));
  PState* start = as_state(s0.copy(nullptr));
  passed->put(start);
  waiting->put(start);

  std::unique_ptr<DResult> result(static_cast<DResult*>(query_->eval(*start)));
  result->set_status(query_->minimise() ? 0 : 1);
  // The start node stays queued: recording leaves it alive.
  if (!result->is_undefined()) result->add_trace(job.utility, start);

  while (PWNode* n = waiting->get()) {
    if (interrupted) {
      n->release();
      break;
    }
    std::unique_ptr<PWNiterator> it(n->successors());
    while (PWNode* sn = it->next()) {
      PState* s = as_state(sn);
      const bool counts = restriction_ == nullptr || holds_somewhere(*restriction_, *s);
      // Past the cost limit where the cost may fall later: explored on
      // where the rest of the restriction holds.
      const bool explore = counts || (limited_ && job.falling_costs &&
                                      (unlimited_ == nullptr || holds_somewhere(*unlimited_, *s)));
      if (!explore) {
        s->release();
        continue;
      }
      if (counts) {
        std::unique_ptr<PResult> value(query_->eval(*s));
        // s is still expanding: recording leaves it alive.
        if (result->update(static_cast<const DResult&>(*value), false)) {
          result->replace_last_trace(job.utility, s);
        }
      }
      if (passed->put(s) == 0) {
        waiting->put(s);
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }

  if (!interrupted) result->set_status(2);
  release_stores(s0, std::move(waiting), std::move(passed));
  return result.release();
}

// The restriction is copied with the query (it belongs to the target model
// too), rather than shared between the two properties.
DProperty* DProperty::copy(CTS& target) const {
  SimpleDProp* q = query_->copy(target);
  return new DProperty(q, restriction_ ? restriction_->copy(target) : nullptr);
}
DProperty* DProperty::abstract_copy(CTS& target, const CellSet& kept) const {
  SimpleDProp* q = query_->abstract_copy(target, kept);
  return new DProperty(q, restriction_ ? restriction_->abstract_copy(target, kept) : nullptr);
}
DProperty* DProperty::instantiate(CTS& target, uint32_t index, int64_t value) const {
  SimpleDProp* q = query_->instantiate(target, index, value);
  return new DProperty(q, restriction_ ? restriction_->instantiate(target, index, value) : nullptr);
}
DProperty* DProperty::eliminate_references(CTS& target, const Bindings& bindings) const {
  SimpleDProp* q = query_->eliminate_references(target, bindings);
  return new DProperty(q,
                       restriction_ ? restriction_->eliminate_references(target, bindings) : nullptr);
}

}  // namespace tivak
