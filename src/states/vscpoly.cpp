/*
 * Computes state classes as polyhedra over the parameters and one delay per enabled transition,
 * the delay being what remains before it fires. A successor starts from its parent's polyhedron:
 * the race won by the fired transition is added, the other delays are reduced, the dimensions are
 * remapped to the new enabled list, and newly enabled transitions get their intervals. That order
 * matters, since the first two steps index by the parent's positions. The same race gives
 * firability and, taken backwards, the predecessors from which update_reach grows a node's winning
 * part and records strategies.
 */
#include "states/vscpoly.hpp"

#include <cassert>
#include <memory>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"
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
  // An empty interval gets no upper bound, since contradictory bounds on one delay would empty the
  // whole class; firability_noallow refuses the transition instead.
  if (interval.upper_infinite() || interval_empty(t, memory)) return;
  const int b = int(interval.upper().evaluate(memory, constants).to_integer());
  poly_.add_constraint(x - b, interval.right_open() ? 4 : 3);
}

// --- successors ----------------------------------------------------------------------

void VSCPoly::add_firing_first(Polyhedron& p, const VSState& walked, uint32_t f) const {
  // Firing first means x_f / s_f <= x_k / s_k, multiplied out to stay in integers. With s_f = 1,
  // s_k = 2, x_f = 3 and x_k = 4, k is done after 2 time units, and 2 * 3 - 1 * 4 = 2 breaks the
  // bound, so f loses. The speed of f must not be zero; firability_noallow tests that beforehand.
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
    // On a tie the transition with priority goes first, so f has to be strictly earlier.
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
    // While f runs for x_f / s_f, k uses up s_k * x_f / s_f: with s_f = 2, s_k = 1, x_f = 4 and
    // x_k = 5, 3 remains. x_f itself is left alone because the later images still read it.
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
    // Persistent transitions arrive with their reduced delay and must not get their interval
    // again: one with [4, 6] and 1 left would contradict x >= 4.
    if (is_fresh(parent, f, map, parent_map, k, 0))
      constrain_interval(*enabled_transition(k), nparams_ + k);
  }
}

void VSCPoly::build_successor(const VSCPoly& parent, uint32_t f) {
  constrain_firing(parent, f);
  shift_delays(parent, f);
  const size_t P = nparams_;
  // One buffer holds two arrays, of P + n + 1 and P + m + 1 entries for n transitions enabled here
  // and m in the parent. With P = 1, n = 2 and m = 3 that is 9 entries, and parent_map starts at
  // index 4.
  unsigned* map = map_buffer(2 * P + enabled_count() + parent.enabled_count() + 2);
  unsigned* parent_map = map + P + enabled_count() + 1;
  successor_maps(parent, f, map, parent_map, 0);
  apply_maps(parent, f, map, parent_map);
  // Has to come last: it moves the delays of the new layout, the newly enabled ones included.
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
  // No transition fired, so m, one past the source's last position, is passed as the fired one and
  // matches none. No time passes either, hence no race and no shift.
  successor_maps(source, m, map, parent_map, 0);
  apply_maps(source, m, map, parent_map);
}

PWNode* VSCPoly::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new VSCPoly(*this);
  auto* c = new VSCPoly(*this, *instruction);
  c->follow_enabled_list(*this);
  return c;
}

// Lets the delays move together up and down, bounded below by zero, so that their differences
// remain. From (2, 5) this gives (0, 3), (1, 4), (3, 6) and so on. Parameters have rate 0 and stay
// put.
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

PResult* VSCPoly::stops_at_bound(const RunBound& bound) {
  Polyhedron at_bound(poly_);
  Polyhedron q = stop_region(bound, &at_bound);
  PResult* r = nonempty_result(q);
  const std::unique_ptr<PResult> other(nonempty_result(at_bound));
  r->disjunct(*other);
  return r;
}

bool VSCPoly::restrict_to_stop(const RunBound& bound) {
  Polyhedron at_bound(poly_);
  Polyhedron q = stop_region(bound, &at_bound);
  // The region at the bound is a fallback for an empty main one. If both are empty, the class is
  // left untouched and false is returned.
  if (q.is_empty()) q = std::move(at_bound);
  if (q.is_empty()) return false;
  poly_ = std::move(q);
  drop_rc();
  return true;
}

// Starts from the whole class and adds a constraint for each transition that may fire, so the
// returned region holds the states where none of them can fire before the run reaches its bound. A
// null `at_bound` skips the second region.
Polyhedron VSCPoly::stop_region(const RunBound& bound, Polyhedron* at_bound) {
  assert(bound.domains && "a class needs the model instrumented for firing domains");
  const uint32_t n = enabled_count();
  const int P = int(nparams_);
  const Var x_ref{P + int(enabled_position(bound.reference))};
  uint8_t* memory = bytes();
  Polyhedron q(poly_);
  // At the bound itself (x_ref = 0) a state also stops where the only
  // transitions that could fire at once are transitions that fire at once
  // nowhere in the class, as one of higher priority than the transition
  // fired last (it fires strictly after it): `at_bound` gets those states.
  // (An open bound is never reached: such a transition fires before it.)
  if (at_bound != nullptr) {
    at_bound->add_constraint(LinearExpression(x_ref), bound.open ? 4 : 3);
  }
  // The refusals first, whatever empties the regions: a stand-in deadline
  // that a faster speed reaches early cuts the class's runs, not only its
  // stops.
  for (uint32_t k = 0; k < n; ++k) {
    if (!may_fire(k)) continue;
    const Transition* t = enabled_transition(k);
    if (t->interval().upper_infinite()) refuse_unbounded_at_bound(bound, *t);
    const int32_t s = speed(*t, memory);
    if (s > 1 && t->id() < bound.speed_one_cap.size() && bound.speed_one_cap[t->id()])
      refuse_fast_at_bound(bound, *t, s);
  }
  for (uint32_t k = 0; k < n && !(q.is_empty() && (at_bound == nullptr || at_bound->is_empty()));
       ++k) {
    if (!may_fire(k)) continue;
    const Transition* t = enabled_transition(k);
    const TimeInterval& interval = t->interval();
    const int32_t s = speed(*t, memory);
    LinearExpression lower = linear_form(interval.lower(), memory);
    bool lower_open = interval.left_open();
    // A negative constant lower end counts as a closed 0.
    if (lower.terms().empty() && lower.constant() < Avalue(0)) {
      lower = LinearExpression();
      lower_open = false;
    }
    const LinearExpression width = linear_form(interval.upper(), memory) - lower;
    const Var x_c{P + int(enabled_position(bound.carriers[t->id()]))};
    const bool strict = !lower_open && !bound.open;
    const LinearExpression corner = x_c - s * x_ref - width;
    // x_c - s * x_ref is what the carrier's delay has left at the bound, and it must not fall
    // below the interval's width. For [2, 5] at speed 1 with x_ref = 4, the width is 3 and the
    // limit for x_c is 7. Exactly 7 is excluded when the lower end and the bound are both closed,
    // since the transition could then fire at the bound itself.
    q.add_constraint(corner, strict ? 1 : 0);
    if (at_bound == nullptr || at_bound->is_empty()) continue;
    // Tests whether the transition has delay 0 somewhere in the class. If not, it cannot fire at
    // once and does not cut at_bound.
    Polyhedron at_once(poly_);
    at_once.add_constraint(LinearExpression(Var(P + int(k))), 3);
    if (!at_once.is_empty()) at_bound->add_constraint(corner, strict ? 1 : 0);
  }
  return q;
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
  // enabled_position gives the enabled count for a transition that is not enabled; there is then
  // no dimension to read, and the answer is 0 with `absent` set.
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
  // Unlike the minimum, an absent transition reports a strict, infinite bound here.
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

namespace {

// The reference is the node's own winning part, not a copy: update_reach writes through it. The
// unchecked cast needs a node whose winning part is a Polyhedron.
Polyhedron& winning_poly(const GraphNode& node) {
  return *static_cast<Polyhedron*>(const_cast<GraphNode&>(node).winning().get());
}


uint32_t position_in(const VSState& s, const Transition* t) {
  const uint32_t n = s.enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (s.enabled_transition(k) == t) return k;
  return n;
}

// The listed dimensions (ascending) renumbered as if `removed` (ascending)
// were gone.
std::vector<unsigned> shifted(const std::vector<unsigned>& dims,
                              const std::vector<unsigned>& removed) {
  std::vector<unsigned> out;
  for (unsigned d : dims) {
    // Later dimensions move down by the number removed below them: {3, 5} without {2, 4} become 3
    // - 1 = 2 and 5 - 2 = 3.
    unsigned below = 0;
    for (unsigned r : removed) below += r < d;
    out.push_back(d - below);
  }
  return out;
}

}  // namespace

SuccInfo* VSCPoly::add_succ_info(GraphNode& node, const Transition* transition,
                                 PWNode* successor_state, GraphNode* successor) const {
  // The entry may be null. Otherwise the games keep a copy of the region this firing entered;
  // without it, update_reach falls back to the polyhedron of the successor node's own state.
  SuccInfo* entry = PWNode::add_succ_info(node, transition, successor_state, successor);
  // Only the games read the region.
  if (entry != nullptr && successor_state != nullptr && job().control)
    entry->reached =
        std::make_shared<Polyhedron>(static_cast<const VSSPoly*>(successor_state)->polyhedron());
  return entry;
}

// The successor's newly enabled delays are chosen on entering it, the
// controller's first: some choice such that every environment choice lands
// in T. Then back to this class's layout, before the time the fired
// transition took.
Polyhedron VSCPoly::predecessor_poly(const VSCPoly& successor, const Polyhedron* reached,
                                     const Polyhedron& target, uint32_t f) const {
  const unsigned P = nparams_;
  const uint32_t n = enabled_count();
  const uint32_t m = successor.enabled_count();
  const Polyhedron& q = reached != nullptr ? *reached : successor.poly_;
  Polyhedron t1(target);
  if (reached != nullptr) t1.intersection_assign(q);
  std::vector<int32_t> parent_of(m);
  successor.map_enabled_to_parent(*this, f, parent_of.data(), 0);
  refuse_seen_environment_date(successor, *this, f);
  std::vector<unsigned> env, ctl;
  for (uint32_t j = 0; j < m; ++j) {
    if (uint32_t(parent_of[j]) != n) continue;
    (successor.enabled_transition(j)->controllable() ? ctl : env).push_back(P + j);
  }
  // The environment's delays are quantified first, then the controllable dimensions are dropped:
  // some controllable choice must beat each environment choice. The other order would let the
  // controller choose after seeing the environment's delays.
  Polyhedron r = t1.universal_projection(env, q).remove_space_dimensions(shifted(ctl, env));
  // R's dimensions: the parameters, then the persistent transitions of the
  // successor in its order.
  const unsigned fresh = r.space_dimension();
  std::vector<unsigned> values(P + n, fresh);
  for (unsigned i = 0; i < P; ++i) values[i] = i;
  unsigned new_before = 0;
  for (uint32_t j = 0; j < m; ++j) {
    if (uint32_t(parent_of[j]) == n) {
      ++new_before;
    } else {
      // New transitions before j no longer have a dimension. With P = 1 and a new transition
      // between two persistent ones, j = 2 is found at 1 + 2 - 1 = 2.
      values[P + unsigned(parent_of[j])] = P + j - new_before;
    }
  }
  r.remap(values.data(), P + n);
  uint8_t* memory = bytes();
  const int sf = speed(*enabled_transition(f), memory);
  const Var xf{int(P + f)};
  for (uint32_t k = 0; k < n; ++k) {
    if (values[P + k] == fresh) continue;
    const int sk = speed(*enabled_transition(k), memory);
    const Var xk{int(P + k)};
    r.affine_image(xk, sf * xk + sk * xf, sf);
  }
  for (uint32_t k = 0; k < n; ++k) {
    if (k == f) continue;
    const int sk = speed(*enabled_transition(k), memory);
    // For a stopped transition this reduces to x_k >= 0, so speed zero needs no test of its own.
    r.add_constraint(sk * xf - sf * Var(int(P + k)), 3);
  }
  // Delays without a counterpart in the successor, the fired one's among them, get the class's own
  // constraints back here.
  r.intersection_assign(poly_);
  return r;
}

// One backward step of the reachability game over the node's outgoing edges. Returns true when the
// winning part gained states; an interrupt returns false and leaves the winning part alone.
bool VSCPoly::update_reach(GraphNode& node) const {
  const unsigned dim = poly_.space_dimension();
  const unsigned P = nparams_;
  const uint32_t n = enabled_count();
  // The good sets start empty and collect by union; the safe sets start as the whole space and
  // shrink by intersection, so a kind of transition that is absent adds nothing and forbids
  // nothing.
  Polyhedron c_good(dim, false), u_good(dim, false), c_safe(dim, true), u_safe(dim, true);
  for (SuccInfo& e : node.successors()) {
    const auto& s = *static_cast<const VSCPoly*>(e.node->state());
    const uint32_t f = position_in(*this, e.transition);
    const auto* reached = static_cast<const Polyhedron*>(e.reached.get());
    if (!e.up_to_date) {
      // Each edge's predecessors may take long: an interrupt leaves the
      // node as it was (the edges done so far keep their caches).
      if (interrupt_requested()) return false;
      refuse_unbounded_date_on_cycle(node, e);
      const Polyhedron& target = winning_poly(*e.node);
      auto good = std::make_shared<Polyhedron>(predecessor_poly(s, reached, target, f));
      // The firing is unsafe where it may come first and no choice of the
      // controller's new delays wins against every choice of the
      // environment's.
      auto safe = std::make_shared<Polyhedron>(
          predecessor_poly(s, reached, reached != nullptr ? *reached : s.poly_, f));
      // `safe` first holds the states where the firing is possible, and is cut to those where it
      // loses. Its complement is where the firing does no harm, because it cannot come first or
      // because it wins. The caches are set after both polling steps, so an interrupted edge is
      // computed again.
      Polyhedron lost(*good);
      if (!lost.complement_polling()) return false;
      safe->intersection_assign(lost);
      if (!safe->complement_polling()) return false;
      safe->intersection_assign(poly_);
      e.cache_a = good;
      e.cache_b = safe;
      e.up_to_date = true;
    }
    const auto& a = *static_cast<const Polyhedron*>(e.cache_a.get());
    const auto& b = *static_cast<const Polyhedron*>(e.cache_b.get());
    if (e.transition->controllable()) {
      c_good.merge_assign(a);
      c_safe.intersection_assign(b);
    } else {
      u_good.merge_assign(a);
      u_safe.intersection_assign(b);
    }
  }
  // Where every enabled transition is the environment's and none reaches
  // a deadline, it need not move at all.
  if (environment_may_idle()) u_good = Polyhedron(dim, false);
  // An environment firing counts only where no controllable firing could come first and lose. The
  // result is (c_good or (u_good and c_safe)) and u_safe, the last cut removing states where the
  // environment can fire first and leave the winning part.
  u_good.intersection_assign(c_safe);
  c_good.merge_assign(u_good);
  c_good.intersection_assign(u_safe);
  Polyhedron& winning = winning_poly(node);
  if (winning.contains(c_good)) return false;
  if (job().no_trace) {
    winning = c_good;
    return true;
  }
  // As in VSClass::update_reach, the moves of this update cover only what
  // it adds to the winning part.
  Polyhedron added(winning);
  // Has to be taken before `winning` is overwritten, as it subtracts the old part from the new.
  added.complement();
  added.intersection_assign(c_good);
  winning = c_good;
  const uint64_t stamp = next_strategy_stamp();

  // Without predecessors each enabled transition counts as newly enabled: the controller's delays
  // stay in the region, and the environment's are projected out universally, since the choice has
  // to hold against all of them.
  if (node.predecessors().empty()) {
    LocalStrategy start;
    start.form = 2;
    start.stamp = stamp;
    std::vector<unsigned> env;
    for (uint32_t k = 0; k < n; ++k) {
      const Transition* t = enabled_transition(k);
      if (t->controllable()) {
        start.clock_labels.push_back(t);
        start.initialised.push_back(t);
      } else {
        env.push_back(P + k);
      }
    }
    start.set_region_pointer(new Polyhedron(winning.universal_projection(env, poly_)));
    add_local_strategy(5, node.strategies(), start);
  } else {
    std::vector<int32_t> parent_of(n);
    for (const PredInfo& in : node.predecessors()) {
      const auto& q = *static_cast<const VSState*>(in.node->state());
      const uint32_t qn = q.enabled_count();
      if (n > 0) map_enabled_to_parent(q, position_in(q, in.transition), parent_of.data(), 0);
      LocalStrategy arrival;
      arrival.form = 2;
      arrival.stamp = stamp;
      arrival.transition = in.transition;
      std::vector<unsigned> env;
      for (uint32_t k = 0; k < n; ++k) {
        const Transition* t = enabled_transition(k);
        // Which delays are new depends on the incoming edge. Persistent environment delays stay in
        // the region as labels, unlike new ones, because they were fixed before this arrival.
        const bool fresh = uint32_t(parent_of[k]) == qn;
        if (fresh && !t->controllable()) {
          env.push_back(P + k);
        } else {
          arrival.clock_labels.push_back(t);
          if (fresh) arrival.initialised.push_back(t);
        }
      }
      arrival.set_region_pointer(new Polyhedron(winning.universal_projection(env, poly_)));
      add_local_strategy(5, node.strategies(), arrival);
    }
  }
  for (const SuccInfo& e : node.successors()) {
    if (!e.transition->controllable()) continue;
    LocalStrategy move;
    move.form = 1;
    move.stamp = stamp;
    move.transition = e.transition;
    for (uint32_t k = 0; k < n; ++k) move.clock_labels.push_back(enabled_transition(k));
    // Copied because cache_a is kept for later updates. The cuts leave what no environment firing
    // spoils and what this update added.
    auto* region = new Polyhedron(*static_cast<const Polyhedron*>(e.cache_a.get()));
    region->intersection_assign(u_safe);
    region->intersection_assign(added);
    move.set_region_pointer(region);
    add_local_strategy(5, node.strategies(), move);
  }
  return true;
}

bool VSCPoly::environment_may_idle() const {
  const uint32_t n = enabled_count();
  uint8_t* memory = bytes();
  // A deadline needs a running transition with a finite, nonempty interval; one such transition,
  // or one controllable one, gives false. With nothing enabled the result is true.
  for (uint32_t k = 0; k < n; ++k) {
    const Transition& t = *enabled_transition(k);
    if (t.controllable() || (speed(t, memory) != 0 && !t.interval().upper_infinite() &&
                             !interval_empty(t, memory)))
      return false;
  }
  return true;
}

bool VSCPoly::update_safety(GraphNode&) const { refuse_timed_safety(); }

PResult* VSCPoly::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  std::vector<unsigned> env;
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (!enabled_transition(k)->controllable()) env.push_back(nparams_ + k);
  // Reduces the game to a truth value: true if some controllable choice wins against each
  // uncontrollable one.
  return init_result(!winning_poly(node).universal_projection(env, poly_).is_empty());
}

}  // namespace tivak
