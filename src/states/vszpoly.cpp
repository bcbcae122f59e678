/*
 * Represents the clock valuations of a discrete state as a convex polyhedron, with dimensions laid
 * out as the parameters, then one clock per enabled transition in enabled order, then possibly a
 * cost. A forward step cuts the parent's zone to the points where the transition may fire, remaps
 * the dimensions to the new enabled set, zeroes the fresh clocks, lets time elapse and applies the
 * upper bounds. Controller synthesis runs the same step backwards: update_reach takes predecessors
 * of the successors' winning and losing parts, caches them on the edges and grows the node's
 * winning polyhedron. Both directions share add_firing, so they agree on when a transition may
 * fire. In add_constraint, codes 0 to 4 compare the expression with zero as >=, >, ==, <= and <.
 */
#include "states/vszpoly.hpp"

#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "driver/timers.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"

namespace tivak {

// --- construction -------------------------------------------------------------------

VSZPoly::VSZPoly(const JobSettings& job) : VSSPoly(job) {}

VSZPoly::VSZPoly(VSZPoly& parent, uint32_t position) : VSSPoly(parent, position) {}

VSZPoly::VSZPoly(const VSZPoly& source, const Instruction& instruction)
    : VSSPoly(source, instruction) {}

VSZPoly::VSZPoly(const VSZPoly& source) : VSSPoly(source) {}

VSZPoly::~VSZPoly() = default;

// init_poly is virtual and so runs after construction: called from the constructor, it would not
// reach a derived class's override.
VSZPoly* VSZPoly::init(const JobSettings& job) {
  auto* s = new VSZPoly(job);
  s->init_poly();
  return s;
}

// Rates and firing costs both take their sign from here. A cost that is negated in one place only
// would no longer add up along a run.
int32_t VSZPoly::signed_cost(int32_t cost) const { return job().control ? -cost : cost; }

// Writes the clock entries and, if the polyhedron has a dimension beyond the clocks, the cost
// entry. Parameter entries are not touched, so the caller must pass a zeroed array; a nonzero rate
// there would make parameters drift with time.
void VSZPoly::fill_rates(int* rates) const {
  const uint32_t n = enabled_count();
  uint8_t* memory = bytes();
  for (uint32_t k = 0; k < n; ++k) rates[nparams_ + k] = speed(*enabled_transition(k), memory);
  if (poly_.space_dimension() > nparams_ + n)
    rates[nparams_ + n] = signed_cost(job().cts->cost_rate(memory, job().nonneg_costs));
}

void VSZPoly::elapse() {
  std::vector<int> rates(poly_.space_dimension(), 0);
  fill_rates(rates.data());
  poly_.time_elapse_assign(rates.data());
}

// Parameters, a cost dimension and clocks whose transition has no largest lower bound keep the
// entry -1; the other clocks get that bound.
void VSZPoly::extrapolate() {
  std::vector<int> bounds(poly_.space_dimension(), -1);
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) {
    const Transition* t = enabled_transition(k);
    if (t->lower_bound_max_present()) bounds[nparams_ + k] = t->lower_bound_max();
  }
  poly_.extrapolate(bounds.data());
}

// Finds the points of the zone from which letting time pass never reaches an allowed firing. For
// each candidate it takes the points where it can fire now, extends them back in time within the
// zone, and removes the union from the zone. If no transition qualifies, the whole zone is
// returned.
Polyhedron VSZPoly::stopped_region() {
  const uint32_t n = enabled_count();
  uint8_t* memory = bytes();
  std::vector<int> back(poly_.space_dimension(), 0);
  fill_rates(back.data());
  // Elapsing time at negated rates walks into the past; a stopped clock keeps rate 0 and does not
  // move.
  for (int& r : back) r = -r;
  Polyhedron live(poly_.space_dimension(), false);
  for (uint32_t f = 0; f < n; ++f) {
    const Transition* t = enabled_transition(f);
    if (!allows(f) || speed(*t, memory) == 0 || interval_empty(*t, memory)) continue;
    Polyhedron g(poly_);
    add_firing(g, *this, f);
    if (g.is_empty()) continue;
    g.time_elapse_assign(back.data());
    g.intersection_assign(poly_);
    live.merge_assign(g);
  }
  live.complement();
  live.intersection_assign(poly_);
  return live;
}

int VSZPoly::held_back_stop() { return stopped_region().is_empty() ? 0 : 1; }

bool VSZPoly::tells_run_cost() const {
  const CTS* m = model();
  return m == nullptr || m->cost_rate_expression().is_null() ||
         m->cost_rate_expression().equals_constant(0);
}

// The bounds must be applied after time elapses, since elapsing would run past a bound set
// earlier. With one clock at speed 1 and interval [2,5], the point 0 becomes x >= 0 and is then
// cut to 0 <= x <= 5.
void VSZPoly::init_poly() {
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) poly_.add_constraint(LinearExpression(Var(int(nparams_ + k))), 2);
  elapse();
  for (uint32_t k = 0; k < n; ++k) constrain_upper(*enabled_transition(k), nparams_ + k);
  if (!job().no_abstract) extrapolate();
}

// An empty interval adds no constraint: such a transition cannot fire, so it must not stop time
// either.
void VSZPoly::constrain_upper(const Transition& t, unsigned v) {
  const TimeInterval& interval = t.interval();
  if (interval.upper_infinite() || interval_empty(t, bytes())) return;
  poly_.add_constraint(upper_bound_expr(bytes(), t, v), interval.right_open() ? 4 : 3);
}

// The form x - b is zero at the deadline and negative before it. Callers rely on that sign when
// they compare deadlines. It is virtual so that b can also be a form over the parameters.
LinearExpression VSZPoly::upper_bound_expr(uint8_t* memory, const Transition& t,
                                           unsigned v) const {
  const int b = int(t.interval().upper().evaluate(memory, constant_memory()).to_integer());
  return Var(int(v)) - b;
}

LinearExpression VSZPoly::lower_bound_expr(uint8_t* memory, const Transition& t,
                                           unsigned v) const {
  const int a = int(t.interval().lower().evaluate(memory, constant_memory()).to_integer());
  return Var(int(v)) - a;
}

// --- successors ----------------------------------------------------------------------

void VSZPoly::add_firing(Polyhedron& p, const VSState& walked, uint32_t f) const {
  uint8_t* memory = walked.bytes();
  const Transition* tf = walked.enabled_transition(f);
  const unsigned P = nparams_;
  // Only the lower end is tested, because the zone was already cut to the upper ends. The caller
  // must have excluded a suspended f and one with an empty interval.
  p.add_constraint(lower_bound_expr(memory, *tf, P + f), tf->interval().left_open() ? 1 : 0);
  const uint32_t n = walked.enabled_count();
  for (uint32_t j = 0; j < n; ++j) {
    if (j == f) continue;
    const Transition* tj = walked.enabled_transition(j);
    if (speed(*tj, memory) == 0 || !tj->has_priority_over(*tf, memory, constant_memory()) ||
        interval_empty(*tj, memory))
      continue;
    // A transition with priority must not have reached its own lower end. If f has [2,5] and j has
    // [4,6], firing f needs x_f >= 2 and x_j < 4; with (4,6] for j, x_j = 4 is still allowed,
    // hence the non-strict code.
    p.add_constraint(lower_bound_expr(memory, *tj, P + j), tj->interval().left_open() ? 3 : 4);
  }
}

void VSZPoly::constrain_firing(const VSZPoly& parent, uint32_t f) { add_firing(poly_, parent, f); }

void VSZPoly::update_clocks(const VSZPoly& parent, uint32_t f) {
  const size_t P = nparams_;
  // One buffer holds both maps: P + n + 1 entries for this state, followed by as many for the
  // parent's own count. The spare entry in each leaves room for one extra dimension.
  unsigned* map = map_buffer(2 * P + enabled_count() + parent.enabled_count() + 2);
  unsigned* parent_map = map + P + enabled_count() + 1;
  successor_maps(parent, f, map, parent_map, 0);
  apply_maps(parent, f, map, parent_map, 0);
}

void VSZPoly::successor_maps(const VSZPoly& parent, uint32_t f, unsigned* map,
                             unsigned* parent_map, unsigned extra) {
  fill_maps(parent, f, map, parent_map, extra);
  poly_.remap(map, nparams_ + enabled_count() + extra);
}

void VSZPoly::apply_maps(const VSZPoly& parent, uint32_t f, const unsigned* map,
                         const unsigned* parent_map, unsigned extra) {
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) {
    if (!is_fresh(parent, f, map, parent_map, k, extra)) continue;
    // The dimension must be freed first: the equality alone would intersect with whatever the
    // dimension still holds and could empty the zone.
    poly_.unconstrain(nparams_ + k);
    poly_.add_constraint(LinearExpression(Var(int(nparams_ + k))), 2);
  }
  // An f equal to the parent's enabled count means that nothing fired, as when copy applies an
  // instruction, so no firing cost is due.
  if (f < parent.enabled_count() && extra > 0) {
    // The fired transition's cost, read where it fired (as the predecessor
    // takes it off again).
    const Transition* tf = parent.enabled_transition(f);
    const int32_t cost =
        signed_cost(tf->firing_cost(parent.bytes(), constant_memory(), job().nonneg_costs));
    const Var c{int(nparams_ + n)};
    poly_.affine_image(c, c + cost, 1);
  }
  // Time elapses at the speeds of the new discrete state, and only once the fresh clocks are 0;
  // the upper ends then cut the result.
  elapse();
  for (uint32_t k = 0; k < n; ++k) constrain_upper(*enabled_transition(k), nparams_ + k);
}

// The order matters: the firing constraints use the parent's clock positions, which update_clocks
// replaces with those of the new enabled set.
void VSZPoly::build_successor(const VSZPoly& parent, uint32_t f) {
  constrain_firing(parent, f);
  update_clocks(parent, f);
}

VSState* VSZPoly::successor(uint32_t position) {
  auto* c = new VSZPoly(*this, position);
  c->build_successor(*this, position);
  if (!job().no_abstract) c->extrapolate();
  return c;
}

PWNode* VSZPoly::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new VSZPoly(*this);
  auto* c = new VSZPoly(*this, *instruction);
  c->update_clocks(*this, enabled_count());
  return c;
}

// --- firing ----------------------------------------------------------------------------

PResult* VSZPoly::stops_at_bound(const RunBound& bound) {
  const uint32_t n = enabled_count();
  const unsigned P = nparams_;
  const uint32_t o = enabled_position(bound.observer);
  uint8_t* memory = bytes();
  // x_o - b.
  const LinearExpression left = upper_bound_expr(memory, *enabled_transition(o), P + o);
  Polyhedron q(poly_);
  for (uint32_t k = 0; k < n && !q.is_empty(); ++k) {
    if (!may_fire(k)) continue;
    const Transition* t = enabled_transition(k);
    // With b - x_o time left, clock k reaches x_k + s_k * (b - x_o), which is compared with a_k.
    // For x_o = 3, b = 5, x_k = 1, s_k = 2 and a_k = 6 it reaches 5, and the form gives -5 + 4 =
    // -1, so k is too late. Reaching a_k exactly counts as firing only if both the lower end and
    // the bound are closed, hence the strict test then.
    const bool strict = !t->interval().left_open() && !bound.open;
    q.add_constraint(lower_bound_expr(memory, *t, P + k) - speed(*t, memory) * left,
                     strict ? 4 : 3);
  }
  return nonempty_result(q);
}

// Unlike stopped_region, this does not ask allows(). A suspended transition or an empty interval
// gives a false result with the dimensions of the zone, and otherwise the result is the part of
// the zone where the firing is possible at once.
PResult* VSZPoly::firability_noallow(uint32_t position) {
  const Transition* t = enabled_transition(position);
  if (speed(*t, bytes()) == 0 || interval_empty(*t, bytes()))
    return new PRPoly(poly_.space_dimension(), false);
  Polyhedron q(poly_);
  add_firing(q, *this, position);
  return new PRPoly(q);
}

namespace {

// The clock's extremum as a clock value: min of x, or max of x as the
// opposite of min of -x.
void clock_extremum(const Polyhedron& p, unsigned v, bool maximise, int32_t& numerator,
                    int32_t& denominator, bool& strict, bool& infinite) {
  const LinearExpression x{Var(int(v))};
  // For x in [2,7), the minimum of -x is -7, not attained; negating it gives the maximum 7 with
  // the strict flag set.
  const Avalue m = maximise ? -p.minimize((-1) * x) : p.minimize(x);
  infinite = m.is_infinite();
  strict = m.has_epsilon();
  // An infinite extremum is reported as 0/1, so callers must look at the infinite flag before
  // using the fraction.
  numerator = infinite ? 0 : m.numerator();
  denominator = infinite ? 1 : m.denominator();
}

}  // namespace

void VSZPoly::min_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  // enabled_position returns the enabled count for a transition that is not enabled; such a clock
  // has no dimension here, so the base class answers.
  absent = pos == enabled_count();
  if (absent) {
    VSState::min_clockval(transition, numerator, denominator, strict, infinite, absent);
    return;
  }
  clock_extremum(poly_, nparams_ + pos, false, numerator, denominator, strict, infinite);
}

void VSZPoly::max_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  absent = pos == enabled_count();
  if (absent) {
    VSState::max_clockval(transition, numerator, denominator, strict, infinite, absent);
    return;
  }
  clock_extremum(poly_, nparams_ + pos, true, numerator, denominator, strict, infinite);
}

bool VSZPoly::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  // Without a date the zone is left as it is and the result is true.
  if (date.is_null()) return true;
  const int n = int(date.evaluate(bytes(), constant_memory()).to_integer());
  return fix_variable(nparams_ + position, LinearExpression(n), denominator);
}

// --- controller synthesis -----------------------------------------------------------------

namespace {

// Gives write access to the polyhedron stored in the node, which update_reach overwrites through
// this reference. The cast is unchecked, so the node's winning part must really be a Polyhedron.
Polyhedron& winning_poly(const GraphNode& node) {
  return *static_cast<Polyhedron*>(const_cast<GraphNode&>(node).winning().get());
}


}  // namespace

Polyhedron VSZPoly::pred(const VSZPoly& successor, const Polyhedron& target,
                         const Transition* t) const {
  return compute_pred(successor, target, t, 0);
}

// The clocks the firing resets are 0 in the successor, the others keep
// their values; the firing needs t's lower bound, and no transition with
// priority over t may be able to fire, as in the successor.
Polyhedron VSZPoly::compute_pred(const VSZPoly& successor, const Polyhedron& target,
                                 const Transition* t, unsigned extra) const {
  debug_log_start("pred");
  const uint32_t m = enabled_count();
  // t must be enabled in this state, because f is used below as its clock position.
  uint32_t f = 0;
  while (f < m && enabled_transition(f) != t) ++f;
  const unsigned P = nparams_;
  const uint32_t n = successor.enabled_count();
  const unsigned D = target.space_dimension();
  std::vector<int32_t> map(P + n);
  for (unsigned i = 0; i < P; ++i) map[i] = int32_t(i);
  successor.map_enabled_to_parent(*this, f, map.data(), int32_t(P));
  std::vector<unsigned> back(P + m + extra);
  for (unsigned i = 0; i < P; ++i) back[i] = i;
  // D lies one past the target's last dimension and marks a parent clock with no counterpart in
  // the successor. If transitions 0 and 2 of three persist as successor clocks 0 and 1 while 1
  // fires, back becomes 0, D, 1 (with P = 0).
  for (uint32_t k = 0; k < m; ++k) back[P + k] = D;
  Polyhedron r(target);
  for (unsigned l = P; l < P + n; ++l) {
    // The unsigned comparison also sends a negative entry to the other branch, where the clock is
    // one that the firing started at 0.
    if (uint32_t(map[l]) < P + m) {
      back[size_t(map[l])] = l;
    } else {
      r.add_constraint(LinearExpression(Var(int(l))), 2);
    }
  }
  for (unsigned e = 0; e < extra; ++e) back[P + m + e] = P + n + e;
  if (extra > 0) {
    const int32_t cost =
        signed_cost(t->firing_cost(bytes(), constant_memory(), job().nonneg_costs));
    // Undoes the addition made in apply_maps: a target cost of 10 after a firing cost of 3 comes
    // from 7. It must precede the remap, as the cost is still at the successor's position P + n.
    const Var c{int(P + n)};
    r.affine_image(c, c - cost, 1);
  }
  r.remap(back.data(), P + m + extra);
  // From here on dimensions follow this state's clocks, so its zone and its firing constraints can
  // be applied.
  r.intersection_assign(poly_);
  add_firing(r, *this, f);
  debug_log_stop("pred");
  return r;
}

// A transition must fire by its upper bound, which its clock reaches at
// its speed: where the earliest deadline is the environment's, the
// controller may wait for it; at equal deadlines only an open bound comes
// first (time never reaches it). With x_k - b_k = E_k <= 0, u's deadline
// comes before c's when -E_u / s_u < -E_c / s_c; a suspended transition
// has no deadline.
Polyhedron VSZPoly::environment_deadlines() const {
  const uint32_t n = enabled_count();
  const unsigned dim = poly_.space_dimension();
  Polyhedron r(dim, false);
  uint8_t* memory = bytes();
  auto has_deadline = [&](const Transition& t) {
    return speed(t, memory) != 0 && !t.interval().upper_infinite() && !interval_empty(t, memory);
  };
  for (uint32_t u = 0; u < n; ++u) {
    const Transition& tu = *enabled_transition(u);
    if (tu.controllable() || !has_deadline(tu)) continue;
    // Starts from the whole zone, which is kept if no controllable transition has a deadline.
    Polyhedron e(poly_);
    const LinearExpression eu = upper_bound_expr(memory, tu, nparams_ + u);
    for (uint32_t c = 0; c < n; ++c) {
      const Transition& tc = *enabled_transition(c);
      if (!tc.controllable() || !has_deadline(tc)) continue;
      const LinearExpression ec = upper_bound_expr(memory, tc, nparams_ + c);
      const bool tie = tu.interval().right_open() && !tc.interval().right_open();
      // Multiplying the deadline comparison by both speeds avoids division and keeps its direction
      // as long as speeds are positive. With E_u = -2, s_u = 1, E_c = -6 and s_c = 2, the
      // deadlines are 2 and 3 away, and 1 * -6 - 2 * -2 = -2 < 0 selects u.
      e.add_constraint(speed(tu, memory) * ec - speed(tc, memory) * eu, tie ? 3 : 4);
    }
    r.union_assign(e);
  }
  r.reduce(false);
  return r;
}

Polyhedron VSZPoly::forced_waits(const Polyhedron& moves, const Polyhedron& bad,
                                 const int* rates) const {
  Polyhedron r = environment_deadlines();
  if (r.is_empty()) return r;
  // The points from which time reaches one where no uncontrollable move
  // into a winning part is possible, or one where some leads out of them.
  // An interrupt stops the complements (update_reach then leaves the node).
  Polyhedron off(moves);
  if (!off.complement_polling()) return r;
  off.merge_assign(bad);
  // Points past the upper ends offer no move either. Left in, they would be reached by time from
  // inside the zone and rule out valid waits. For a zone [0,5] with moves on [3,5], off is [0,3)
  // and the wait region becomes [3,5].
  off.intersection_assign(poly_);
  std::vector<int> past(rates, rates + poly_.space_dimension());
  for (int& x : past) x = -x;
  off.time_elapse_assign(past.data());
  if (!off.complement_polling()) return r;
  r.intersection_assign(off);
  return r;
}

// Time elapses at the speeds towards a controllable move into a winning
// successor, or until the environment must move, avoiding the valuations
// where an uncontrollable move leads into a losing one.
bool VSZPoly::update_reach(GraphNode& node) const {
  debug_log_start("update_reach");
  const uint32_t m = enabled_count();
  const unsigned dim = poly_.space_dimension();
  Polyhedron good(dim, false), bad(dim, false), moves(dim, false);
  std::vector<int> rates(dim, 0);
  fill_rates(rates.data());
  // The environment's moves into winning parts count only where it may be
  // made to move.
  const bool forced = !environment_deadlines().is_empty();
  for (SuccInfo& e : node.successors()) {
    const auto& s = *static_cast<const VSZPoly*>(e.node->state());
    const bool c = e.transition->controllable();
    if (!e.up_to_date) {
      // As in VSCPoly::update_reach: an interrupt leaves the node as it was.
      if (interrupt_requested()) {
        debug_log_stop("update_reach");
        return false;
      }
      const Polyhedron& target = winning_poly(*e.node);
      if (c) {
        e.cache_a = std::make_shared<Polyhedron>(pred(s, target, e.transition));
        e.cache_b.reset();
      } else {
        Polyhedron losing(target);
        if (!losing.complement_polling()) {
          debug_log_stop("update_reach");
          return false;
        }
        // The complement also covers valuations outside the successor's zone, which are not losing
        // positions but simply not reached.
        losing.intersection_assign(s.poly_);
        e.cache_a = std::make_shared<Polyhedron>(pred(s, losing, e.transition));
        // Whether forced holds depends only on this state's zone and memory, so an edge cached
        // without cache_b does not need it later.
        e.cache_b = forced ? std::make_shared<Polyhedron>(pred(s, target, e.transition)) : nullptr;
      }
      // Set only after the caches are filled, so that an edge abandoned by an interrupt is
      // computed again.
      e.up_to_date = true;
    }
    (c ? good : bad).merge_assign(*static_cast<const Polyhedron*>(e.cache_a.get()));
    if (e.cache_b) moves.merge_assign(*static_cast<const Polyhedron*>(e.cache_b.get()));
  }
  if (forced) good.merge_assign(forced_waits(moves, bad, rates.data()));
  // An interrupted complement may have left the regions incomplete, so they must not reach the
  // winning part.
  if (work_cut_short) {
    debug_log_stop("update_reach");
    return false;
  }
  Polyhedron w = good.safe_time_predecessors(rates.data(), bad);
  w.intersection_assign(poly_);
  Polyhedron& winning = winning_poly(node);
  if (winning.contains(w)) {
    debug_log_stop("update_reach");
    return false;
  }
  // Without a trace no strategy is recorded, and the winning polyhedron alone is updated.
  if (job().no_trace) {
    winning = w;
    debug_log_stop("update_reach");
    return true;
  }
  // As in VZone::update_reach, the entries of this update cover only what
  // it adds to the winning part.
  Polyhedron added(winning);
  // The difference must be taken before winning is overwritten, or nothing would appear to be new.
  added.complement();
  added.intersection_assign(w);
  added.reduce(true);
  winning = w;
  {
    // Moves are offered only at new points where no uncontrollable move leads into a losing part.
    Polyhedron safe(bad);
    safe.complement();
    safe.intersection_assign(poly_);
    safe.intersection_assign(added);
    const uint64_t stamp = next_strategy_stamp();
    std::vector<const Transition*> labels(enabled_transitions(), enabled_transitions() + m);
    std::vector<LocalStrategy> entries;
    for (const SuccInfo& e : node.successors()) {
      if (!e.transition->controllable()) continue;
      LocalStrategy move;
      move.transition = e.transition;
      move.clock_labels = labels;
      move.stamp = stamp;
      // The region is a copy because the cached predecessor stays on the edge for later updates
      // and must not be cut.
      auto* region = new Polyhedron(*static_cast<const Polyhedron*>(e.cache_a.get()));
      region->intersection_assign(safe);
      region->reduce(true);
      move.set_region_pointer(region);
      add_local_strategy(5, entries, move);
    }
    // This entry has no transition set and covers all the added points, including those from which
    // a controllable move is possible. It is appended after the moves.
    LocalStrategy wait;
    wait.clock_labels = labels;
    wait.stamp = stamp;
    wait.set_region_pointer(new Polyhedron(std::move(added)));
    add_local_strategy(5, entries, wait);
    node.strategies().insert(node.strategies().end(), entries.begin(), entries.end());
  }
  debug_log_stop("update_reach");
  return true;
}

bool VSZPoly::update_safety(GraphNode&) const { refuse_timed_safety(); }

// Takes over previous and deletes it, so the caller must not use it afterwards. The answer is
// whether the winning part holds the point with all coordinates at 0.
PResult* VSZPoly::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  return init_result(winning_poly(node).contains_origin());
}

}  // namespace tivak
