/*
 * Represents a firing interval as two end expressions with flags for open and infinite ends. The
 * constructor evaluates literal ends once and notes whether the interval could be empty, so later
 * bound queries can use the stored values. Copies and transformations produce new end expressions
 * and pass them through that constructor, which works these facts out afresh. For a given state,
 * the ends are turned into time bounds, the lower one negated.
 */
#include "model/time_interval.hpp"

#include <limits>

#include "language/expression.hpp"
#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "numeric/time_bound.hpp"

namespace tivak {

namespace {

// A bound value as a 32-bit integer. Values beyond 32 bits saturate, so that
// they reach the bound constructor's overflow check instead of wrapping to
// a small number.
int32_t bound_value(int64_t v) {
  // For example, 3000000000 gives 2147483647, where a plain cast would give -1294967296.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// No date from 0 on lies between a and b (ends open as flagged); a
// negative lower end counts as a closed 0.
bool no_date(int64_t a, bool left_open, int64_t b, bool right_open) {
  // So ]-3, 0] is treated as [0, 0], which still holds date 0; keeping the open flag would wrongly
  // make it empty.
  if (a < 0) {
    a = 0;
    left_open = false;
  }
  // [2, 2] holds one date and [2, 2[ none, while ]2, 3[ is not empty, because dates between
  // integers count.
  return b < a || (b == a && (left_open || right_open));
}

}  // namespace

TimeInterval::TimeInterval(SExpression lower, SExpression upper, bool left_open, bool right_open,
                           bool upper_infinite)
    : lower_(lower),
      upper_(upper),
      left_open_(left_open),
      right_open_(right_open),
      upper_infinite_(upper_infinite),
      may_be_empty_(!upper_infinite) {
  // Only literal ends are evaluated here, since no variable memory or constant image exists at
  // this point and null is passed for both.
  const GenericExpression* l = lower_.expression();
  const GenericExpression* u = upper_.expression();
  if (l != nullptr && l->is_litteral()) {
    const RValue a = lower_.evaluate(nullptr, nullptr);
    // A literal whose value is unknown is not stored, so the bound queries go on evaluating it.
    lower_literal_ = a.known();
    if (lower_literal_) lower_value_ = a.to_integer();
  }
  if (!upper_infinite_ && u != nullptr && u->is_litteral()) {
    const RValue b = upper_.evaluate(nullptr, nullptr);
    upper_literal_ = b.known();
    if (upper_literal_) upper_value_ = b.to_integer();
  }
  if (may_be_empty_ && l != nullptr && u != nullptr && l->is_litteral() && u->is_litteral()) {
    const RValue a = lower_.evaluate(nullptr, nullptr);
    const RValue b = upper_.evaluate(nullptr, nullptr);
    // With [3, 5] the flag drops to false, with [5, 3] it stays true. An end that is not a literal
    // also leaves it true, meaning that emptiness depends on evaluation.
    may_be_empty_ = !a.known() || !b.known() ||
                    no_date(a.to_integer(), left_open_, b.to_integer(), right_open_);
  }
}

// The interval owns both end expressions, so its creator must hand over ones that nothing else
// will clear.
TimeInterval::~TimeInterval() {
  lower_.clear();
  upper_.clear();
}

// Only [0, inf[ qualifies; ]0, inf[ does not, because it excludes date 0.
bool TimeInterval::is_trivial() const {
  return !left_open_ && upper_infinite_ && lower_.equals_constant(0);
}

// An open end is shown by a bracket turned outwards: ends 2 and 5, closed then open, print as "[
// 2, 5 [".
std::string TimeInterval::to_string() const {
  std::string s = left_open_ ? "] " : "[ ";
  s += lower_.to_string() + ", ";
  if (upper_infinite_) return s + "inf [";
  return s + upper_.to_string() + (right_open_ ? " [" : " ]");
}

std::unique_ptr<TimeInterval> TimeInterval::copy(CTS& model) const {
  SExpression l = lower_.copy(model);
  SExpression u = upper_.copy(model);
  return std::make_unique<TimeInterval>(l, u, left_open_, right_open_, upper_infinite_);
}

std::unique_ptr<TimeInterval> TimeInterval::abstract_copy(CTS& model, const CellSet& keys) const {
  SExpression l = lower_.abstract_copy(model, keys);
  SExpression u = upper_.abstract_copy(model, keys);
  return std::make_unique<TimeInterval>(l, u, left_open_, right_open_, upper_infinite_);
}

std::unique_ptr<TimeInterval> TimeInterval::instantiate(CTS& model, int32_t index,
                                                        int64_t value) const {
  SExpression l = lower_.instantiate(model, static_cast<uint32_t>(index), value);
  SExpression u = upper_.instantiate(model, static_cast<uint32_t>(index), value);
  return std::make_unique<TimeInterval>(l, u, left_open_, right_open_, upper_infinite_);
}

std::unique_ptr<TimeInterval> TimeInterval::eliminate_references(CTS& model,
                                                                 const Bindings& bindings) const {
  SExpression l = lower_.eliminate_references(model, bindings);
  SExpression u = upper_.eliminate_references(model, bindings);
  return std::make_unique<TimeInterval>(l, u, left_open_, right_open_, upper_infinite_);
}

std::unique_ptr<TimeInterval> TimeInterval::abstract_parameters(
    CTS& model, const std::vector<bool>& lower_present, const std::vector<bool>& upper_present,
    const std::vector<int32_t>& lower_bounds, const std::vector<int32_t>& upper_bounds) const {
  // The flag selects which bound replaces a parameter. With p between 2 and 7, the interval [p, p]
  // becomes [2, 7], which covers the choices of p.
  SExpression l = lower_.parameter_abstraction(model, true, lower_present, upper_present,
                                               lower_bounds, upper_bounds);
  SExpression u = upper_.parameter_abstraction(model, false, lower_present, upper_present,
                                               lower_bounds, upper_bounds);
  // A lower end below 0 (a parameter unbounded below included) admits every
  // date from 0 on.
  bool left_open = left_open_;
  // An end that depends on the state has no single value to test here, so it is kept as
  // abstracted.
  if (!l.is_null() && !l.is_state_dependent()) {
    const RValue v = l.evaluate(nullptr, model.constant_image());
    if (v.known() && v.to_integer() < 0) {
      l.clear();
      l = SExpression(new lexpression::Litteral(RValue(int32_t{0}, true), lower_.line()));
      // The replaced end must be closed: ]-3 admits date 0, which an open 0 would exclude.
      left_open = false;
    }
  }
  bool unbounded = false;
  if (!u.is_null() && !u.is_state_dependent()) {
    // A bound may read constant-memory variables, so it is evaluated with
    // the model's constant image.
    RValue v = u.evaluate(nullptr, model.constant_image());
    // An upper end that comes out as the largest 32-bit integer is taken as no bound at all, and
    // the interval becomes infinite and open on the right.
    unbounded = v.known() && v.to_integer() == 2147483647;
  }
  return std::make_unique<TimeInterval>(l, u, left_open, right_open_ || unbounded,
                                        upper_infinite_ || unbounded);
}

time_bound TimeInterval::lower_bound(uint8_t* memory, uint8_t* constants) const {
  const int64_t a = lower_literal_ ? lower_value_ : lower_.evaluate(memory, constants).to_integer();
  if (a < 0) return time_bound::le_zero;
  // The lower end is expressed as a bound on the negated date: a closed 3 gives -3 with the
  // non-strict flag, an open 3 gives -3 with the strict one. Clamping before negating turns
  // 3000000000 into -2147483647.
  return time_bound(bound_value(-int64_t{bound_value(a)}), !left_open_);
}

time_bound TimeInterval::upper_bound(uint8_t* memory, uint8_t* constants) const {
  // The upper expression may be null when the interval is infinite, so this test must precede
  // evaluation.
  if (upper_infinite_) return time_bound::infinity;
  const int64_t b = upper_literal_ ? upper_value_ : upper_.evaluate(memory, constants).to_integer();
  return time_bound(bound_value(b), !right_open_);
}

// Meant for intervals with a finite upper end, as both ends are evaluated. It compares the values
// before they saturate, so two different ends beyond 32 bits are not mistaken for equal ones.
bool TimeInterval::evaluate_empty(uint8_t* memory, uint8_t* constants) const {
  return no_date(lower_.evaluate(memory, constants).to_integer(), left_open_,
                 upper_.evaluate(memory, constants).to_integer(), right_open_);
}

void TimeInterval::reads(CellSet& cells) const {
  lower_.reads(cells);
  if (!upper_infinite_) upper_.reads(cells);
}

// The dimension index starts out equal to the id.
Parameter::Parameter(uint32_t id, const std::string& name, int32_t value, bool constant)
    : LObject(id, name), poly_index_(id), value_(value), constant_(constant) {}

}  // namespace tivak
