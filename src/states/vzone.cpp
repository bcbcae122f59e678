#include "states/vzone.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/utils.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/vsclass.hpp"

namespace tivak {

namespace {

// A reusable array of at least n bounds.
time_bound* bound_buffer(size_t n) {
  static std::vector<time_bound> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

}  // namespace

// --- construction -------------------------------------------------------------------

VZone::VZone(const JobSettings& job) : VSState(job), zone_(enabled_count() + 1) {
  const uint32_t n = enabled_count();
  for (unsigned i = 0; i <= n; ++i) zone_(0, i) = time_bound::le_zero;
  // Row by row: a column walk over thousands of clocks misses the cache at
  // every entry.
  for (unsigned i = 1; i <= n; ++i) {
    zone_(i, 0) = time_bound::infinity;
    for (unsigned j = 1; j <= n; ++j) zone_(i, j) = time_bound::le_zero;
  }
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  for (unsigned i = 0; i < n; ++i)
    zone_.constrain(i + 1, 0,
                    clock_domain::deadline(enabled_transition(i)->interval(), memory, constants));
  update_size_digest();
}

VZone::VZone(VZone& parent, uint32_t position)
    : VSState(parent, parent.enabled_transition(position)),
      zone_(clock_domain::successor_domain(
          compact_with(clock_domain::matrix_bytes(enabled_count() + 1)), enabled_count() + 1)) {
  build_successor_zone(parent, position);
}

VZone::VZone(VZone& parent, uint32_t position, uint8_t* block, size_t discrete)
    : VSState(parent, parent.enabled_transition(position), block),
      zone_(DBM::in_block(reinterpret_cast<time_bound*>(block + discrete), enabled_count() + 1)) {
  build_successor_zone(parent, position);
}

void VZone::build_successor_zone(VZone& parent, uint32_t position) {
  const uint32_t n = parent.enabled_count();
  const unsigned N = n + 1;
  const uint32_t m = enabled_count();
  const unsigned M = m + 1;
  const unsigned f = position + 1;
  const Transition* fired = parent.enabled_transition(position);
  uint8_t* pmemory = parent.bytes();
  uint8_t* constants = constant_memory();

  // The parent's zone at the moment of firing: the fired clock has reached
  // its lower bound, and every transition with priority over it that can
  // fire at all is still below its own.
  static std::vector<uint32_t> blockers;
  blockers.clear();
  const CTS* model = parent.model();
  if (model == nullptr || model->any_priority()) {
    for (unsigned k = 0; k < n; ++k) {
      if (k == position) continue;
      const Transition* t = parent.enabled_transition(k);
      if (t->has_priority_over(*fired, pmemory, constants) &&
          !t->interval().is_empty(pmemory, constants))
        blockers.push_back(k + 1);
    }
  }

  // map[i]: the parent clock of child clock i; the clocks of newly enabled
  // transitions are reset: they take the reference's row and column.
  int32_t* map = clock_domain::int_buffer(M);
  map[0] = 0;
  map_enabled_to_parent(parent, position, map, 1);
  for (unsigned i = 1; i <= m; ++i)
    if (unsigned(map[i]) == N) map[i] = 0;

  // The constraints and the projection read only the clocks they name: the
  // reference, the fired clock, the blockers and the child's clocks. The
  // parent's zone is closed, so its entries over these clocks form a closed
  // zone whose constrained closure has the entries of the whole one there:
  // when they are few, only they are copied and constrained, so that a
  // successor costs its own clocks, not the parent's matrix.
  static std::vector<uint32_t> clocks;
  clocks.clear();
  clocks.push_back(0);
  clocks.push_back(f);
  for (unsigned i = 1; i <= m; ++i)
    if (map[i] != 0) clocks.push_back(uint32_t(map[i]));
  clocks.insert(clocks.end(), blockers.begin(), blockers.end());
  std::sort(clocks.begin(), clocks.end());
  clocks.erase(std::unique(clocks.begin(), clocks.end()), clocks.end());
  const unsigned V = unsigned(clocks.size());
  const time_bound* pd = parent.zone_.data();
  const time_bound* sd = nullptr;
  unsigned S = N;
  if (2 * size_t(V) <= N) {
    static std::vector<time_bound> part;
    part.resize(size_t(V) * V);
    for (unsigned a = 0; a < V; ++a) {
      const time_bound* prow = pd + size_t(clocks[a]) * N;
      time_bound* row = part.data() + size_t(a) * V;
      for (unsigned b = 0; b < V; ++b) row[b] = prow[clocks[b]];
    }
    DBM sub = DBM::in_block(part.data(), V);
    auto at = [&](uint32_t c) {
      return unsigned(std::lower_bound(clocks.begin(), clocks.end(), c) - clocks.begin());
    };
    sub.constrain(0, at(f), fired->interval().lower_bound(pmemory, constants));
    for (uint32_t b : blockers)
      sub.constrain(at(b), 0,
                    parent.enabled_transition(b - 1)->interval().lower_bound(pmemory, constants)
                        .complement());
    // The child's clocks by their place among the copied ones.
    for (unsigned i = 1; i <= m; ++i) map[i] = int32_t(at(uint32_t(map[i])));
    sd = part.data();
    S = V;
  } else {
    DBM& s = clock_domain::scratch(N);
    s = parent.zone_;
    s.constrain(0, f, fired->interval().lower_bound(pmemory, constants));
    for (uint32_t b : blockers) {
      s.constrain(b, 0,
                  parent.enabled_transition(b - 1)->interval().lower_bound(pmemory, constants)
                      .complement());
    }
    sd = s.data();
  }

  // Projection onto the child's clocks.
  time_bound* d = &zone_(0, 0);
  for (unsigned i = 0; i <= m; ++i) {
    const time_bound* srow = sd + size_t(map[i]) * S;
    time_bound* row = d + size_t(i) * M;
    for (unsigned j = 0; j <= m; ++j) row[j] = srow[map[j]];
  }
  // Time elapse.
  zone_.up();
  apply_invariants();
  if (!job().no_abstract) extrapolate();
  update_size_digest();
}

VZone::VZone(const VZone& source, const Instruction& instruction)
    : VSState(source, instruction), zone_(source.zone_) {
  const uint32_t n = source.enabled_count();
  const uint32_t m = enabled_count();
  int32_t* map = clock_domain::int_buffer(m + 1);
  map[0] = 0;
  map_enabled_to_parent(source, n, map, 1);
  zone_.remap(map, m + 1);
  for (unsigned j = 1; j <= m; ++j)
    if (unsigned(map[j]) == n + 1) zone_.reset(j);
  zone_.up();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  for (unsigned k = 0; k < m; ++k)
    zone_.constrain(k + 1, 0,
                    clock_domain::deadline(enabled_transition(k)->interval(), memory, constants));
  update_size_digest();
}

VZone::VZone(const VZone& source) : VSState(source), zone_(source.zone_) {}

VZone::~VZone() = default;

VZone* VZone::init(const JobSettings& job) { return new VZone(job); }

void VZone::apply_invariants() {
  // After time elapse, column 0 is infinity below the reference. Adding the
  // upper bounds u_k at once, a shortest path uses at most one of the new
  // edges k -> 0: the new entry (i, 0) is c_i = min_k (i, k) + u_k, and
  // (i, j) becomes min((i, j), c_i + (0, j)). This is the closure of the
  // constraints added one by one, in one quadratic pass.
  const uint32_t m = enabled_count();
  const unsigned M = m + 1;
  time_bound* u = bound_buffer(2 * size_t(M));
  time_bound* c = u + M;
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  bool any = false;
  for (unsigned k = 1; k <= m; ++k) {
    u[k] = clock_domain::deadline(enabled_transition(k - 1)->interval(), memory, constants);
    any |= u[k] != time_bound::infinity;
  }
  if (!any) return;
  time_bound* d = &zone_(0, 0);
  for (unsigned i = 0; i <= m; ++i) {
    const time_bound* row = d + size_t(i) * M;
    time_bound best = row[0];
    for (unsigned k = 1; k <= m; ++k) {
      if (u[k] == time_bound::infinity || row[k] == time_bound::infinity) continue;
      const time_bound v = row[k] + u[k];
      if (v < best) best = v;
    }
    c[i] = best;
  }
  if (c[0] != time_bound::le_zero) {
    // Some lower bound exceeds an upper bound: let the constraints record
    // the emptiness.
    for (unsigned k = 1; k <= m; ++k) zone_.constrain(k, 0, u[k]);
    return;
  }
  const time_bound* row0 = d;
  for (unsigned i = 1; i <= m; ++i) {
    time_bound* row = d + size_t(i) * M;
    const time_bound ci = c[i];
    row[0] = ci;
    if (ci == time_bound::infinity) continue;
    for (unsigned j = 1; j <= m; ++j) {
      if (row0[j] == time_bound::infinity) continue;
      const time_bound v = ci + row0[j];
      if (v < row[j]) row[j] = v;
    }
  }
}

void VZone::extrapolate() {
  const uint32_t m = enabled_count();
  const unsigned M = m + 1;
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  static std::vector<time_bound> bounds;
  static std::vector<uint32_t> unbounded;
  bounds.assign(M, time_bound::infinity);
  unbounded.clear();
  for (unsigned k = 1; k <= m; ++k) {
    // Clocks without a deadline here: no upper end, or an empty interval.
    // The clock of minc and maxc stays exact.
    const Transition* t = enabled_transition(k - 1);
    if (static_cast<int32_t>(t->id()) == job().exact_clock) continue;
    const TimeInterval& interval = t->interval();
    if (!interval.upper_infinite() && !interval.is_empty(memory, constants)) continue;
    bounds[k] = interval.lower_bound(memory, constants);
    unbounded.push_back(k);
  }
  if (unbounded.empty()) return;
  // The extrapolation re-closes the whole matrix: run it only when some
  // entry of the rows and columns of the unbounded clocks would change.
  const time_bound* d = zone_.data();
  auto changes = [&](unsigned i, unsigned j) {
    const time_bound e = d[size_t(i) * M + j];
    time_bound r = e;
    if (bounds[i] != time_bound::infinity && r >= DBM::forget_from(bounds[i]))
      r = time_bound::infinity;
    if (bounds[j] != time_bound::infinity && r <= bounds[j]) r = bounds[j];
    return r != e;
  };
  bool changed = false;
  for (uint32_t k : unbounded) {
    for (unsigned j = 0; j <= m && !changed; ++j)
      if (j != k) changed = changes(k, j) || changes(j, k);
    if (changed) break;
  }
  if (changed) zone_.extrapolate_bounds(bounds);
}

PResult* VZone::stops_at_bound(const RunBound& bound) {
  const uint32_t n = enabled_count();
  const unsigned N = n + 1;
  const unsigned o = enabled_position(bound.observer) + 1;
  assert(o <= n && "the observer is enabled from the start");
  const time_bound* d = zone_.data();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  const int b = enabled_transition(o - 1)->interval().upper_bound(memory, constants).value();
  for (uint32_t k = 0; k < n; ++k) {
    const TimeInterval& interval = enabled_transition(k)->interval();
    if (interval.is_empty(memory, constants) || !allows(k)) continue;
    const time_bound lo = interval.lower_bound(memory, constants);
    const bool strict = !lo.is_strict() && !bound.open;
    if (d[o * N + k + 1] + time_bound(-lo.value() - b, !strict) < time_bound::le_zero)
      return init_result(false);
  }
  return init_result(true);
}

// --- order and comparison --------------------------------------------------------

bool VZone::key_less(const PWNode& other) const {
  const auto& o = static_cast<const VZone&>(other);
  return clock_domain::key_less(*this, zone_, o, o.zone_);
}

bool VZone::equals(const PWNode& other) const {
  const auto& o = static_cast<const VZone&>(other);
  return clock_domain::equals(*this, zone_, o, o.zone_);
}

int VZone::compare(const PWNode& other) const {
  const auto& o = static_cast<const VZone&>(other);
  return clock_domain::compare(*this, zone_, o, o.zone_);
}

bool VZone::contains(const PWNode& other) const {
  const auto& o = static_cast<const VZone&>(other);
  return clock_domain::contains(*this, zone_, o, o.zone_);
}

// --- convergence -------------------------------------------------------------------

PassedList* VZone::init_passed(WaitingList& waiting, uint32_t key_length,
                               bool check_ancestors) const {
  const int32_t method = job().convergence;
  if (method == 4) return new PassedVOff();
  if (method == 5 || job().has_cost) return new PassedRInc(check_ancestors, waiting, key_length);
  if (method == 0) return new PassedVEq(check_ancestors);
  return new PassedVMerge(key_length, check_ancestors);
}

RIncStorage* VZone::rinc_storage() { return new VZoneRIncStorage(*this); }

MergeStorage* VZone::merge_storage() const { return VZoneMergeStorage::make(*this); }

MergeStorage* VZone::merge_storage_in(ByteArena& arena) const {
  return VZoneMergeStorage::make_in(*this, arena);
}

EqStorage* VZone::eq_storage() const { return new VZoneEqStorage(*this); }

uint64_t VZone::eq_hash() const { return clock_domain::matrix_hash(zone_); }

PWNode* VZone::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new VZone(*this, *instruction);
  return new VZone(*this);
}

// --- controller synthesis -----------------------------------------------------------

// The clocks that the firing resets are 0 in the successor; the others
// keep their values. The firing itself needs t's lower bound, and no
// transition with priority over t may be able to fire.
DBMUnion VZone::predecessor_zones(const VZone& successor, const DBMUnion& target,
                                  const Transition* t) const {
  const uint32_t n = enabled_count();
  uint32_t p = 0;
  while (p < n && enabled_transition(p) != t) ++p;
  const unsigned s = target.dimension();
  std::vector<int32_t> parent_of(s);
  parent_of[0] = 0;
  successor.map_enabled_to_parent(*this, p, parent_of.data(), 1);
  DBMUnion r(target);
  std::vector<int> map(n + 1, int(s));
  map[0] = 0;
  for (unsigned i = 1; i < s; ++i) {
    const uint32_t q = uint32_t(parent_of[i]);
    if (q < n + 1) {
      map[q] = int(i);
    } else {
      r.constrain(i, 0, time_bound::le_zero);
    }
  }
  r.remap(map.data(), n + 1);
  r.intersect(DBMUnion(zone_));
  constrain_to_firing(r, p);
  return r;
}

void VZone::constrain_to_firing(DBMUnion& r, uint32_t p) const {
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  const Transition* t = enabled_transition(p);
  r.constrain(0, p + 1, t->interval().lower_bound(memory, constants));
  for (uint32_t k = 0; k < enabled_count(); ++k) {
    if (k == p) continue;
    const Transition* other = enabled_transition(k);
    if (other->has_priority_over(*t, memory, constants) &&
        !other->interval().is_empty(memory, constants))
      r.constrain(k + 1, 0, other->interval().lower_bound(memory, constants).complement());
  }
}

// A transition must fire by its upper bound: where the earliest deadline
// is the environment's, it cannot wait past it, whereas a controller facing
// its own deadline first (or at the same instant) must move itself. At
// equal deadlines an open bound comes first (time never reaches it).
DBMUnion VZone::environment_deadlines() const {
  const uint32_t n = enabled_count();
  DBMUnion r(n + 1);
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  std::vector<time_bound> ends(n);
  for (uint32_t k = 0; k < n; ++k)
    ends[k] = clock_domain::deadline(enabled_transition(k)->interval(), memory, constants);
  for (uint32_t u = 0; u < n; ++u) {
    if (enabled_transition(u)->controllable() || ends[u] == time_bound::infinity) continue;
    DBM e(zone_);
    // hi_u - x_u < hi_c - x_c for every controllable c with a deadline.
    for (uint32_t c = 0; c < n && !e.is_empty(); ++c) {
      if (!enabled_transition(c)->controllable() || ends[c] == time_bound::infinity) continue;
      const bool tie = ends[u].is_strict() && !ends[c].is_strict();
      e.constrain(c + 1, u + 1, time_bound(ends[c].value() - ends[u].value(), tie));
    }
    if (!e.is_empty()) r.add_reduce(e);
  }
  return r;
}

DBMUnion VZone::forced_waits(const DBMUnion& moves, const DBMUnion& bad) const {
  DBMUnion r = environment_deadlines();
  if (r.is_empty()) return r;
  // The valuations from which time reaches one where no uncontrollable move
  // into a winning part is possible, or one where some leads out of them.
  DBMUnion off(zone_);
  off.subtract(moves);
  DBMUnion spoilt(bad);
  spoilt.intersect(DBMUnion(zone_));
  off.add_union(spoilt);
  off.down();
  r.subtract(off);
  return r;
}

// Time elapses inside the zone towards a controllable move into a winning
// successor, or until the environment must move, avoiding the valuations
// where an uncontrollable move leads into a losing one.
bool VZone::update_reach(GraphNode& node) const {
  const uint32_t n = enabled_count();
  DBMUnion good(n + 1), bad(n + 1), moves(n + 1);
  // The environment's moves into winning parts count only where it may be
  // made to move.
  const bool forced = !environment_deadlines().is_empty();
  for (SuccInfo& e : node.successors()) {
    const auto& s = *static_cast<const VZone*>(e.node->state());
    const DBMUnion& target = clock_domain::winning(*e.node);
    const bool c = e.transition->controllable();
    if (!e.up_to_date) {
      // As for state classes: an interrupt leaves the node as it was.
      if (interrupt_requested()) return false;
      if (c) {
        e.cache_a = std::make_shared<DBMUnion>(predecessor_zones(s, target, e.transition));
        e.cache_b.reset();
      } else {
        DBMUnion losing(s.zone_);
        losing.subtract(target);
        e.cache_a = std::make_shared<DBMUnion>(predecessor_zones(s, losing, e.transition));
        e.cache_b = forced ? std::make_shared<DBMUnion>(predecessor_zones(s, target, e.transition))
                           : nullptr;
      }
      e.up_to_date = true;
    }
    (c ? good : bad).add_union(*static_cast<const DBMUnion*>(e.cache_a.get()));
    if (e.cache_b) moves.add_union(*static_cast<const DBMUnion*>(e.cache_b.get()));
  }
  if (forced) good.add_union(forced_waits(moves, bad));
  DBMUnion w = DBMUnion::safe_time_predecessor(good, bad);
  w.intersect(DBMUnion(zone_));
  DBMUnion& winning = clock_domain::winning(node);
  if (winning.contains(w)) return false;
  if (job().no_trace) {
    winning = w;
    return true;
  }
  // The entries of this update cover only what it adds to the winning
  // part: the node's earlier entries cover the rest, and there a move of
  // this update (into the winning parts as they are now, this node's own
  // included) may lead back to where it started instead of on to the goal.
  DBMUnion added(w);
  added.subtract(winning);
  winning = w;

  const uint64_t stamp = next_strategy_stamp();
  std::vector<const Transition*> labels(enabled_transitions(), enabled_transitions() + n);
  std::vector<LocalStrategy> entries;
  for (const SuccInfo& e : node.successors()) {
    if (!e.transition->controllable()) continue;
    LocalStrategy move;
    move.transition = e.transition;
    move.clock_labels = labels;
    move.stamp = stamp;
    auto* region = new DBMUnion(*static_cast<const DBMUnion*>(e.cache_a.get()));
    region->subtract(bad);
    region->intersect(added);
    move.set_region_pointer(region);
    add_local_strategy(1, entries, move);
  }
  LocalStrategy wait;
  wait.clock_labels = labels;
  wait.stamp = stamp;
  wait.set_region_pointer(new DBMUnion(std::move(added)));
  add_local_strategy(1, entries, wait);
  node.strategies().insert(node.strategies().end(), entries.begin(), entries.end());
  return true;
}

bool VZone::update_safety(GraphNode&) const { refuse_timed_safety(); }

void VZone::init_winning(GraphNode& node, bool goal) const {
  if (goal) clock_domain::winning(node).append(zone_);
}

void VZone::init_gn(GraphNode& node) const {
  node.winning() = std::make_shared<DBMUnion>(zone_.dimension());
}

void VZone::merge_winning(GraphNode& node, GraphNode& other) const {
  clock_domain::winning(node).add_union(clock_domain::winning(other));
}

PResult* VZone::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  return init_result(clock_domain::winning(node).lower_bounds_allow_zero());
}

bool VZone::is_winning(const GraphNode& node) const {
  return !clock_domain::winning(node).is_empty();
}

PassedGN* VZone::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  return clock_domain::passed_gn(*this, forward, backward);
}

// --- clock bounds and text -----------------------------------------------------------

void VZone::min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                         bool& strict, bool& infinite, bool& absent) const {
  clock_domain::min_clockval(*this, zone_, transition, numerator, denominator, strict, infinite,
                             absent);
}

void VZone::max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                         bool& strict, bool& infinite, bool& absent) const {
  clock_domain::max_clockval(*this, zone_, transition, numerator, denominator, strict, infinite,
                             absent);
}

std::string VZone::to_string() const { return clock_domain::to_string(*this, zone_); }

bool VZone::tells_run_cost() const {
  const CTS* m = model();
  return m == nullptr || m->cost_rate_expression().is_null() ||
         m->cost_rate_expression().equals_constant(0);
}

void VZone::update_size_digest() { size_digest_ = zone_.size_digest(); }

// --- firing ----------------------------------------------------------------------------

bool VZone::firable_noallow(uint32_t position) {
  if (zone_.is_empty()) return false;
  const uint32_t n = enabled_count();
  const unsigned c = position + 1;
  const Transition* t = enabled_transition(position);
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  if (t->interval().is_empty(memory, constants)) return false;
  const time_bound guard = t->interval().lower_bound(memory, constants);
  // Transitions with priority over t that can fire at all.
  auto blocks = [&](unsigned i) {
    const Transition* u = enabled_transition(i);
    return i != position && u->has_priority_over(*t, memory, constants) &&
           !u->interval().is_empty(memory, constants);
  };
  bool priorities = false;
  const CTS* model = this->model();
  if (model == nullptr || model->any_priority())
    for (unsigned i = 0; i < n && !priorities; ++i) priorities = blocks(i);
  if (!priorities) {
    // One constraint on a closed zone empties it exactly when it closes a
    // negative cycle with the opposite entry.
    return !(guard < zone_(0, c)) || !(guard + zone_(c, 0)).is_negative();
  }
  DBM& s = clock_domain::scratch(n + 1);
  s = zone_;
  s.constrain(0, c, guard);
  for (unsigned i = 0; i < n && !s.is_empty(); ++i) {
    if (blocks(i))
      s.constrain(i + 1, 0,
                  enabled_transition(i)->interval().lower_bound(memory, constants).complement());
  }
  return !s.is_empty();
}

// The valuations of the zone from which, waiting within it, an allowed
// transition reaches a point where it may fire (its lower bound, no
// transition with priority over it past its own); what no such transition
// covers stops: exact, as extrapolation adds only valuations equivalent to
// the zone's own for every bound of the model.
int VZone::held_back_stop() {
  if (zone_.is_empty()) return 0;
  const uint32_t n = enabled_count();
  const DBMUnion zone(zone_);
  DBMUnion live(n + 1);
  for (uint32_t p = 0; p < n; ++p) {
    if (!allows(p) || enabled_transition(p)->interval().is_empty(bytes(), constant_memory()))
      continue;
    DBMUnion g(zone);
    constrain_to_firing(g, p);
    if (g.is_empty()) continue;
    g.down();
    g.intersect(zone);
    live.add_union(g);
  }
  DBMUnion stopped(DBMUnion::complement(live));
  stopped.intersect(zone);
  return stopped.is_empty() ? 0 : 1;
}

VSState* VZone::successor(uint32_t position) {
  const size_t discrete = prepare_successor(*this, enabled_transition(position));
  if (discrete == 0) return new VZone(*this, position);
  const size_t matrix = clock_domain::matrix_bytes(prepared_enabled_count() + 1);
  uint8_t* block = nullptr;
  void* node = allocate_node(sizeof(VZone), discrete + matrix, block);
  return new (node) VZone(*this, position, block, discrete);
}

bool VZone::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  return clock_domain::set_firing_date(*this, zone_, position, date, denominator);
}

}  // namespace tivak
