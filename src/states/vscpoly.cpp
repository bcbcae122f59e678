#include "states/vscpoly.hpp"

#include <memory>
#include <vector>

#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"

namespace tivak {

// --- construction -------------------------------------------------------------------

VSCPoly::VSCPoly(const JobSettings& job) : VSSPoly(job) {}

VSCPoly::VSCPoly(VSCPoly& parent, uint32_t position) : VSSPoly(parent, position) {}

VSCPoly::VSCPoly(const VSCPoly& source, const Instruction& instruction)
    : VSSPoly(source, instruction) {}

VSCPoly::VSCPoly(const VSCPoly& source) : VSSPoly(source) {}

VSCPoly::~VSCPoly() = default;

VSCPoly* VSCPoly::init(const JobSettings& job) {
  auto* s = new VSCPoly(job);
  s->init_poly();
  return s;
}

void VSCPoly::init_poly() {
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) constrain_interval(*enabled_transition(k), nparams_ + k);
  if (job().mode == 3 && !job().no_abstract) time_elapse();
}

void VSCPoly::constrain_interval(const Transition& t, unsigned v) {
  const TimeInterval& interval = t.interval();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  const Var x{int(v)};
  // A negative lower end counts as a closed 0: delays are never negative.
  const int a = int(interval.lower().evaluate(memory, constants).to_integer());
  if (a < 0)
    poly_.add_constraint(LinearExpression(x), 0);
  else
    poly_.add_constraint(x - a, interval.left_open() ? 1 : 0);
  if (interval.upper_infinite() || interval_empty(t, memory)) return;
  const int b = int(interval.upper().evaluate(memory, constants).to_integer());
  poly_.add_constraint(x - b, interval.right_open() ? 4 : 3);
}

// --- successors ----------------------------------------------------------------------

void VSCPoly::add_firing_first(Polyhedron& p, const VSState& walked, uint32_t f) const {
  const uint32_t n = walked.enabled_count();
  uint8_t* memory = walked.bytes();
  const Transition* tf = walked.enabled_transition(f);
  const int32_t sf = speed(*tf, memory);
  const int P = int(nparams_);
  for (uint32_t k = 0; k < n; ++k) {
    if (k == f) continue;
    const Transition* tk = walked.enabled_transition(k);
    const int32_t sk = speed(*tk, memory);
    if (sk == 0) continue;
    const bool priority = tk->has_priority_over(*tf, memory, constant_memory());
    p.add_constraint(sk * Var(P + int(f)) - sf * Var(P + int(k)), priority ? 4 : 3);
  }
}

void VSCPoly::constrain_firing(const VSCPoly& parent, uint32_t f) {
  add_firing_first(poly_, parent, f);
}

void VSCPoly::shift_delays(const VSCPoly& parent, uint32_t f) {
  const uint32_t n = parent.enabled_count();
  uint8_t* memory = parent.bytes();
  const int32_t sf = speed(*parent.enabled_transition(f), memory);
  const int P = int(nparams_);
  for (uint32_t k = 0; k < n; ++k) {
    if (k == f) continue;
    const int32_t sk = speed(*parent.enabled_transition(k), memory);
    if (sk == 0) continue;
    const Var x{P + int(k)};
    poly_.affine_image(x, sf * x - sk * Var(P + int(f)), sf);
  }
}

void VSCPoly::successor_maps(const VSCPoly& parent, uint32_t f, unsigned* map,
                             unsigned* parent_map, unsigned extra) {
  fill_maps(parent, f, map, parent_map, extra);
  poly_.remap(map, nparams_ + enabled_count() + extra);
}

void VSCPoly::apply_maps(const VSCPoly& parent, uint32_t f, const unsigned* map,
                         const unsigned* parent_map) {
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) {
    if (is_fresh(parent, f, map, parent_map, k, 0))
      constrain_interval(*enabled_transition(k), nparams_ + k);
  }
}

void VSCPoly::build_successor(const VSCPoly& parent, uint32_t f) {
  constrain_firing(parent, f);
  shift_delays(parent, f);
  const size_t P = nparams_;
  unsigned* map = map_buffer(2 * P + enabled_count() + parent.enabled_count() + 2);
  unsigned* parent_map = map + P + enabled_count() + 1;
  successor_maps(parent, f, map, parent_map, 0);
  apply_maps(parent, f, map, parent_map);
  if (job().mode == 3 && !job().no_abstract) time_elapse();
}

VSState* VSCPoly::successor(uint32_t position) {
  auto* c = new VSCPoly(*this, position);
  c->build_successor(*this, position);
  return c;
}

void VSCPoly::follow_enabled_list(const VSCPoly& source) {
  const size_t P = nparams_;
  const uint32_t m = source.enabled_count();
  unsigned* map = map_buffer(2 * P + enabled_count() + m + 2);
  unsigned* parent_map = map + P + enabled_count() + 1;
  successor_maps(source, m, map, parent_map, 0);
  apply_maps(source, m, map, parent_map);
}

PWNode* VSCPoly::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new VSCPoly(*this);
  auto* c = new VSCPoly(*this, *instruction);
  c->follow_enabled_list(*this);
  return c;
}

void VSCPoly::time_elapse() {
  debug_log_start("TE");
  const unsigned P = nparams_;
  const unsigned D = poly_.space_dimension();
  std::vector<int> rates(D, 0);
  const unsigned n = enabled_count();
  for (unsigned k = 0; k < n; ++k) rates[P + k] = 1;
  poly_.time_elapse_assign(rates.data());
  for (unsigned k = 0; k < n; ++k) rates[P + k] = -1;
  poly_.time_elapse_assign(rates.data());
  for (unsigned k = 0; k < n; ++k) poly_.add_constraint(LinearExpression(Var(int(P + k))), 0);
  debug_log_stop("TE");
}

// --- firing ----------------------------------------------------------------------------

PResult* VSCPoly::firability_noallow(uint32_t position) {
  debug_log_start("firable");
  PRPoly* r;
  const Transition* t = enabled_transition(position);
  if (speed(*t, bytes()) == 0 || interval_empty(*t, bytes())) {
    r = new PRPoly(poly_.space_dimension(), false);
  } else {
    Polyhedron q(poly_);
    add_firing_first(q, *this, position);
    r = new PRPoly(q);
  }
  debug_log_stop("firable");
  return r;
}

bool VSCPoly::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  if (date.is_null()) return true;
  const int n = int(date.evaluate(bytes(), constant_memory()).to_integer());
  return fix_variable(nparams_ + position, LinearExpression(n), denominator);
}

namespace {

// The interval of dimension v in the first disjunct of p; denominators 1
// where a bound is absent.
struct Bounds {
  bool lower_strict = false, has_lower = false, upper_strict = false, has_upper = false;
  int lower = 0, upper = 0, lower_den = 1, upper_den = 1;
};

Bounds bounds_of(const Polyhedron& p, unsigned v) {
  Bounds b;
  Polyhedron q(p);
  q.variable_bounds(v, b.lower_strict, b.has_lower, b.lower, b.upper_strict, b.has_upper, b.upper,
                    b.lower_den, b.upper_den);
  return b;
}

}  // namespace

void VSCPoly::min_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  denominator = 1;
  if (pos == enabled_count()) {
    numerator = 0;
    strict = false;
    infinite = false;
    absent = true;
    return;
  }
  const Bounds b = bounds_of(poly_, nparams_ + pos);
  absent = false;
  numerator = b.lower;
  denominator = b.lower_den;
  strict = b.lower_strict;
  infinite = !b.has_lower;
}

void VSCPoly::max_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  denominator = 1;
  if (pos == enabled_count()) {
    numerator = 0;
    strict = true;
    infinite = true;
    absent = true;
    return;
  }
  const Bounds b = bounds_of(poly_, nparams_ + pos);
  absent = false;
  numerator = b.upper;
  denominator = b.upper_den;
  strict = b.upper_strict;
  infinite = !b.has_upper;
}

// --- controller synthesis -----------------------------------------------------------------

bool VSCPoly::update_reach(GraphNode&) const {
  fatal("controller synthesis with polyhedral state classes not available yet");
}

bool VSCPoly::update_safety(GraphNode&) const {
  fatal("controller synthesis with polyhedral state classes not available yet");
}

PResult* VSCPoly::winning_result(GraphNode&, PResult*) const {
  fatal("controller synthesis with polyhedral state classes not available yet");
}

}  // namespace tivak
