#include "properties/temporal.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

namespace tivak {

namespace {

// The interval's bounds hold a parameter without a fixed value (the upper
// bound only counts when the interval is finite).
bool interval_has_unbound_parameter(const TimeInterval& i) {
  return i.lower().has_unbound_parameter() ||
         (!i.upper_infinite() && i.upper().has_unbound_parameter());
}

// Anything but a lower bound of constant 0 with no upper bound.
bool interval_is_timed(const TimeInterval& i) {
  return !(i.lower().equals_constant(0) && i.upper_infinite());
}

// A known int32_t literal.
lexpression::Litteral* int_literal(int32_t value, int line) {
  return new lexpression::Litteral(RValue(value, true), line);
}

// Adds a never-firable utility transition that takes no part in
// priorities: the observer of a timed property, enabled from the start,
// or the shadow of a transition (its guard and speed). Takes over the
// guard, the speed and the interval. Returns its index.
int32_t add_clock_transition(CTS& model, const std::string& name, SExpression guard,
                             std::unique_ptr<TimeInterval> interval, SExpression speed,
                             int line) {
  const int32_t index = static_cast<int32_t>(model.ntrans());
  Transition clock(static_cast<uint32_t>(index), name, guard, SExpression(new instruction::Nop()),
                   std::move(interval), SExpression(new instruction::Nop()), speed, SExpression(),
                   SExpression(), true, 1, SExpression(new lconstraint::False(line)));
  clock.set_observer();
  model.add_transition(clock);
  return index;
}

// The observer transition of a timed property: always enabled, speed 1,
// the interval given (taken over).
int32_t add_observer_transition(CTS& model, std::unique_ptr<TimeInterval> interval, int line) {
  return add_clock_transition(model, "#tivak_clock_constraint_",
                              SExpression(new lconstraint::True(line)), std::move(interval),
                              SExpression(int_literal(1, line)), line);
}

int32_t add_observer_transition(CTS& model, const TimeInterval& interval, int line) {
  return add_observer_transition(model, interval.copy(model), line);
}

LExpression* bound_copy(const SExpression& bound, CTS& model) {
  return static_cast<LExpression*>(bound.copy(model).expression());
}

// The closed point interval [e, e] over two copies of the bound e.
std::unique_ptr<TimeInterval> point_interval(const SExpression& e, CTS& model) {
  return std::make_unique<TimeInterval>(e.copy(model), e.copy(model), false, false, false);
}

}  // namespace

namespace property {

// --- TemporalProperty

TemporalProperty::TemporalProperty(SExpression left, SExpression right, int line)
    : Property(line), left_(left), right_(right) {}

TemporalProperty::~TemporalProperty() {
  left_.clear();
  right_.clear();
}

void TemporalProperty::add_observers(CTS& model) {
  left_.add_observers(model);
  right_.add_observers(model);
}

bool TemporalProperty::is_simple() const { return false; }

bool TemporalProperty::uses_cost() const {
  if (left_.uses_cost()) {
    fatal_line(line(), "cannot use cost in the first part of temporal property: " + to_string());
  }
  return right_.uses_cost();
}

bool TemporalProperty::within_bound(PState&, PResult&) const { return true; }

// --- AG

AG::AG(SExpression operand, int line) : TemporalProperty(operand, operand, line) {}
// The operand is held twice; the base deletes it once.
AG::~AG() { right_ = SExpression(); }

std::string AG::to_string() const { return "AG (" + right_.to_string() + ")"; }
void AG::add_observers(CTS& model) { right_.add_observers(model); }
AG* AG::copy(CTS& target) const { return new AG(right_.copy(target), line()); }
AG* AG::abstract_copy(CTS& target, const CellSet& kept) const {
  return new AG(right_.abstract_copy(target, kept), line());
}
AG* AG::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new AG(right_.instantiate(target, index, value), line());
}
AG* AG::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new AG(right_.eliminate_references(target, bindings), line());
}

// --- EU

EU::EU(SExpression left, SExpression right, int line) : TemporalProperty(left, right, line) {}
EU::EU(SExpression left, SExpression right, SExpression cost_bound, int line)
    : TemporalProperty(left, right, line), bound_(cost_bound) {}
EU::~EU() { bound_.clear(); }

std::string EU::to_string() const {
  std::string s = "E (" + left_.to_string() + " U " + right_.to_string();
  if (!bound_.is_null()) s += " and " + bound_.to_string();
  return s + ")";
}

bool EU::uses_cost() const { return !bound_.is_null(); }

EU* EU::copy(CTS& target) const {
  SExpression l = left_.copy(target);
  SExpression r = right_.copy(target);
  return new EU(l, r, bound_.copy(target), line());
}

EU* EU::abstract_copy(CTS& target, const CellSet& kept) const {
  SExpression l = left_.abstract_copy(target, kept);
  SExpression r = right_.abstract_copy(target, kept);
  return new EU(l, r, bound_.abstract_copy(target, kept), line());
}

EU* EU::instantiate(CTS& target, uint32_t index, int64_t value) const {
  SExpression l = left_.instantiate(target, index, value);
  SExpression r = right_.instantiate(target, index, value);
  return new EU(l, r, bound_.instantiate(target, index, value), line());
}

EU* EU::eliminate_references(CTS& target, const Bindings& bindings) const {
  SExpression l = left_.eliminate_references(target, bindings);
  SExpression r = right_.eliminate_references(target, bindings);
  return new EU(l, r, bound_.eliminate_references(target, bindings), line());
}

// --- AU, LT

AU::AU(SExpression left, SExpression right, int line) : TemporalProperty(left, right, line) {}
std::string AU::to_string() const {
  return "A (" + left_.to_string() + " U " + right_.to_string() + ")";
}
TIVAK_TWO_HANDLE_COPIES(AU)

LT::LT(SExpression left, SExpression right, int line) : AU(left, right, line) {}
std::string LT::to_string() const { return left_.to_string() + " --> " + right_.to_string(); }

bool LT::uses_cost() const {
  if (left_.uses_cost() || right_.uses_cost()) fatal("Cannot use cost in 'leads to' property.");
  return false;
}

TIVAK_TWO_HANDLE_COPIES(LT)

// --- TEU, TAU

#define TIVAK_TIMED_COPIES(Name)                                                            \
  Name* Name::copy(CTS& target) const {                                                     \
    SExpression l = left_.copy(target);                                                     \
    SExpression r = right_.copy(target);                                                    \
    return new Name(l, r, interval_->copy(target).release(), line());                       \
  }                                                                                         \
  Name* Name::abstract_copy(CTS& target, const CellSet& kept) const {                       \
    SExpression l = left_.abstract_copy(target, kept);                                      \
    SExpression r = right_.abstract_copy(target, kept);                                     \
    return new Name(l, r, interval_->abstract_copy(target, kept).release(), line());        \
  }                                                                                         \
  Name* Name::instantiate(CTS& target, uint32_t index, int64_t value) const {               \
    SExpression l = left_.instantiate(target, index, value);                                \
    SExpression r = right_.instantiate(target, index, value);                               \
    return new Name(l, r,                                                                   \
                    interval_->instantiate(target, static_cast<int32_t>(index), value)      \
                        .release(),                                                         \
                    line());                                                                \
  }                                                                                         \
  Name* Name::eliminate_references(CTS& target, const Bindings& bindings) const {           \
    SExpression l = left_.eliminate_references(target, bindings);                           \
    SExpression r = right_.eliminate_references(target, bindings);                          \
    return new Name(l, r, interval_->eliminate_references(target, bindings).release(),      \
                    line());                                                                \
  }

TEU::TEU(SExpression left, SExpression right, TimeInterval* interval, int line)
    : EU(left, right, line), interval_(interval), observer_(-1) {}
TEU::~TEU() = default;

std::string TEU::to_string() const {
  return "E ( " + left_.to_string() + " U" + interval_->to_string() + " " + right_.to_string() +
         " )";
}

bool TEU::has_unbound_parameter() const { return interval_has_unbound_parameter(*interval_); }
bool TEU::is_timed() const { return interval_is_timed(*interval_); }
void TEU::add_observers(CTS& model) {
  observer_ = add_observer_transition(model, *interval_, line());
}
bool TEU::within_bound(PState& state, PResult& result) const {
  assert(observer_ >= 0 && "within_bound before add_observers");
  std::unique_ptr<PResult> firable(state.fire_constraint(static_cast<uint32_t>(observer_)));
  result.conjunct(*firable);
  return !result.is_false();
}
TIVAK_TIMED_COPIES(TEU)

TAU::TAU(SExpression left, SExpression right, TimeInterval* interval, int line)
    : AU(left, right, line), interval_(interval), observer_(-1) {}
TAU::~TAU() = default;

std::string TAU::to_string() const {
  return "A ( " + left_.to_string() + " U" + interval_->to_string() + " " + right_.to_string() +
         " )";
}

bool TAU::has_unbound_parameter() const { return interval_has_unbound_parameter(*interval_); }
bool TAU::is_timed() const { return interval_is_timed(*interval_); }

void TAU::add_observers(CTS& model) {
  bounded_ = !interval_->upper_infinite();
  if (!bounded_) {
    observer_ = add_observer_transition(model, *interval_, line());
    return;
  }
  const int l = line();
  const uint32_t first_added = model.ntrans();
  const SExpression& b = interval_->upper();
  const bool open = interval_->right_open();
  observer_ = add_observer_transition(
      model,
      open ? std::make_unique<TimeInterval>(SExpression(int_literal(0, l)), b.copy(model), false,
                                            true, false)
           : point_interval(b, model),
      l);
  bound_ = RunBound();
  bound_.observer = uint32_t(observer_);
  bound_.reference = bound_.observer;
  if (open) {
    bound_.reference = uint32_t(add_observer_transition(model, point_interval(b, model), l));
  }
  bound_.open = open;
  bound_.domains = firing_domains_;
  bound_.line = l;
  if (firing_domains_) instrument_for_domains(model, first_added);
}

namespace {

// A variable added by the instrumentation, 0 in every state the
// initialisation makes.
const Variable* zero_initialised_variable(CTS& model, const std::string& name, int line) {
  const Variable* v = model.find_or_add_variable(name);
  auto* zero =
      new instruction::Assignment(new lexpression::LValue(v, line), int_literal(0, line), line);
  auto* init = static_cast<Instruction*>(model.initialisation().expression());
  model.set_initialisation(init == nullptr ? SExpression(zero)
                                           : SExpression(new instruction::Comma(init, zero, line)));
  return v;
}

}  // namespace

void TAU::instrument_for_domains(CTS& model, uint32_t first_added) {
  const int l = line();
  const SExpression& b = interval_->upper();
  const Variable* restarted = nullptr;
  std::vector<uint32_t> shadowed;
  // With priorities, a transition of higher priority than one fired at an
  // instant, which stays enabled, fires strictly later; under a priority
  // chain it may stay held through another firing at that instant, which
  // its domain does not show: a state class keeps which transitions are
  // held in these words, by transition index (VSClass). (The observers and
  // shadows added are utility transitions, outside the chain.)
  const bool chain = model.has_priority_chain();
  for (auto t = model.transitions_begin(); t != model.transitions_end(); ++t) {
    // Run while the model is read (the job is built then).
    (void)interrupt_requested();
    if (t->id() >= first_added || t->utility()) continue;
    const TimeInterval& i = t->interval();
    if (i.upper_infinite()) {
      // Its deadline, max(l, s * b) + 1 of its work after it was enabled
      // (l + s * b + 1 over parameters; s its speed), comes after b. Beyond
      // the largest time bound it reads as no deadline, which the classes
      // refuse (refuse_unbounded_at_bound).
      int64_t speed = 1;
      if (!t->speed().constant_value(model.constant_image(), speed)) {
        // Speed 1 here; a state where it runs faster is refused.
        bound_.speed_one_cap.resize(model.ntrans(), false);
        bound_.speed_one_cap[t->id()] = true;
      }
      int64_t lower = 0, upper_end = 0;
      SExpression upper;
      if (i.lower().constant_value(model.constant_image(), lower) &&
          b.constant_value(model.constant_image(), upper_end)) {
        const int64_t u = std::max(lower, speed * upper_end) + 1;
        upper = SExpression(int_literal(int32_t(std::min<int64_t>(u, INT32_MAX)), l));
      } else {
        LExpression* work = bound_copy(b, model);
        if (speed != 1) work = new lexpression::Multiplication(int_literal(int32_t(speed), l), work, l);
        upper = SExpression(new lexpression::Addition(
            bound_copy(i.lower(), model),
            new lexpression::Addition(work, int_literal(1, l), l), l));
      }
      t->set_interval(std::make_unique<TimeInterval>(i.lower().copy(model), upper, i.left_open(),
                                                     false, false));
      continue;
    }
    if (!i.right_open() || !(i.left_open() || bound_.open)) continue;
    // Known, 0, in every state: the initialisation sets it.
    if (restarted == nullptr)
      restarted = zero_initialised_variable(model, "#tivak_shadow_restart_", l);
    // The intermediate block of t sets the variable to t's index + 1, so
    // that the shadow's guard fails there and the shadow restarts with t.
    const int32_t mark = int32_t(t->id()) + 1;
    instruction::Assignment* set = new instruction::Assignment(
        new lexpression::LValue(restarted, l), int_literal(mark, l), l);
    SExpression& intermediate = t->intermediate();
    if (intermediate.is_nop()) {
      intermediate.clear();
      intermediate = SExpression(set);
    } else {
      intermediate = SExpression(new instruction::Comma(
          static_cast<Instruction*>(intermediate.expression()), set, l));
    }
    shadowed.push_back(t->id());
  }
  bound_.carriers.resize(model.ntrans() + shadowed.size());
  for (uint32_t k = 0; k < bound_.carriers.size(); ++k) bound_.carriers[k] = k;
  for (uint32_t id : shadowed) {
    const Transition& t = *model.transition_array()[id];
    SExpression not_restarted(new lconstraint::Neq(
        new lexpression::RLValue(new lexpression::LValue(restarted, l), l),
        int_literal(int32_t(id) + 1, l), l));
    SExpression guard(new And(t.guard().copy(model), not_restarted, l));
    bound_.carriers[id] = uint32_t(
        add_clock_transition(model, "#tivak_deadline_of_" + t.name(), guard,
                             point_interval(t.interval().upper(), model), t.speed().copy(model),
                             l));
  }
  if (chain) {
    for (uint32_t w = 0; w < (model.ntrans() + 31) / 32; ++w)
      zero_initialised_variable(model, held_word_name(w), l);
  }
}

TIVAK_TIMED_COPIES(TAU)

TLT::TLT(SExpression left, SExpression right, TimeInterval* interval, int line)
    : LT(left, right, line), interval_(interval), observer_(-1) {}
TLT::~TLT() = default;

std::string TLT::to_string() const {
  return "( " + left_.to_string() + " -->" + interval_->to_string() + " " + right_.to_string() +
         " )";
}

bool TLT::has_unbound_parameter() const { return interval_has_unbound_parameter(*interval_); }
bool TLT::is_timed() const { return interval_is_timed(*interval_); }

// One utility variable v and three utility transitions: the observer
// (guarded by v == 0, never firable) and two immediate transitions that
// fire when phi holds and v == 0, at the highest and the lowest priority.
// Every literal of these guards and actions is 0: both immediate
// transitions reset v to 0. Declaring v changes the model's variable
// layout; expressions compiled before it recompile for the new layout.
void TLT::add_observers(CTS& model) {
  const int l = line();
  SExpression phi1 = left_.copy(model);
  SExpression phi2 = left_.copy(model);
  const Variable* v = model.find_or_add_variable("#tivak_clock_constraint_var");

  std::unique_ptr<TimeInterval> window = interval_->copy(model);
  std::unique_ptr<TimeInterval> zero(new TimeInterval(SExpression(int_literal(0, l)),
                                                      SExpression(int_literal(0, l)), false,
                                                      false, false));
  std::unique_ptr<TimeInterval> zero_copy = zero->copy(model);

  const uint32_t n = model.ntrans();
  observer_ = static_cast<int32_t>(n);

  auto v_is_zero = [&] {
    return new lconstraint::Eq(new lexpression::RLValue(new lexpression::LValue(v, l), l),
                               int_literal(0, l), l);
  };
  lconstraint::Eq* first_test = v_is_zero();
  lconstraint::Eq* second_test = v_is_zero();
  SExpression second_test_copy = SExpression(second_test).copy(model);
  SExpression first_guard(new And(phi1, SExpression(first_test), l));
  SExpression second_guard(new And(phi2, second_test_copy, l));
  auto reset_v = [&] {
    return new instruction::Assignment(new lexpression::LValue(v, l), int_literal(0, l), l);
  };
  SExpression first_reset(reset_v());
  SExpression second_reset(reset_v());

  {
    Transition t(n, "#tivak_clock_constraint_", SExpression(second_test),
                 SExpression(new instruction::Nop()), std::move(window),
                 SExpression(new instruction::Nop()), SExpression(int_literal(1, l)),
                 SExpression(), SExpression(), true, 1, SExpression(new lconstraint::False(l)));
    t.set_observer();
    model.add_transition(t);
  }
  {
    Transition t(n + 1, "#tivak_LT_seek_to_1_", first_guard, second_reset, std::move(zero),
                 SExpression(new instruction::Nop()), SExpression(int_literal(1, l)),
                 SExpression(int_literal(INT32_MAX, l)), SExpression(), true, 1,
                 SExpression(new lconstraint::True(l)));
    model.add_transition(t);
  }
  {
    Transition t(n + 2, "#tivak_LT_seek_to_0_", second_guard, first_reset, std::move(zero_copy),
                 SExpression(new instruction::Nop()), SExpression(int_literal(1, l)),
                 SExpression(int_literal(INT32_MIN, l)), SExpression(), true, 1,
                 SExpression(new lconstraint::True(l)));
    model.add_transition(t);
  }
}

TIVAK_TIMED_COPIES(TLT)

#undef TIVAK_TIMED_COPIES

}  // namespace property
}  // namespace tivak
