/*
 * Finds the cost of reaching a goal by building clock zones forwards and carrying cost functions
 * backwards over their graph. The constructors track a lower bound on the cost spent waiting,
 * which the inclusion storage compares besides the zones when the question is about cost. Going
 * back, each node holds a union whose values are the opposite of the remaining cost, and each edge
 * holds the pieces its source has not processed yet. init_gn must come first, then the goal pieces
 * are queued on incoming edges; update_reach consumes them and queues what it gained one step
 * further back, and winning_result reads the value at the origin.
 */
#include "cost/bvzone.hpp"

#include <algorithm>
#include <cassert>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/vsclass.hpp"

namespace tivak {

namespace {

using Union = CostDBMUnion;

// Requires a non-null pending_costs; callers test it first.
Union& pending_of(const SuccInfo& e) { return *static_cast<Union*>(e.pending_costs.get()); }

// Adds u to the edge's pending update under the maximum rule, or makes it
// the update when the edge has none.
void add_pending(SuccInfo& e, const Union& u) {
  // The first update gets a union object of its own, since the same u is handed to several edges
  // and each later grows and is reset separately.
  if (e.pending_costs) {
    pending_of(e).add_all_max(u);
  } else {
    e.pending_costs = std::make_shared<Union>(u);
  }
}

// Every edge into `node`, from each of its predecessor entries.
template <class F>
void for_each_edge_into(GraphNode& node, F f) {
  // If a source has several predecessor entries, its edges are visited once per entry; adding the
  // same pieces again under the maximum rule changes nothing.
  for (const PredInfo& in : node.predecessors())
    for (SuccInfo& e : in.node->successors())
      if (e.node == &node) f(e);
}

}  // namespace

// --- construction -------------------------------------------------------------------

int32_t BVZone::local_cost_rate() const {
  const CTS* cts = model();
  return cts == nullptr ? 0 : cts->cost_rate(bytes(), false);
}

int32_t BVZone::construction_rate() const {
  const CTS* cts = model();
  // With a zero rate, waiting adds nothing to the lower bound, so it cannot overshoot when costs
  // may be negative.
  if (cts == nullptr || !job().nonneg_costs) return 0;
  return cts->cost_rate(bytes(), true);
}

BVZone::BVZone(const JobSettings& job)
    : VZone(job), cost_u_rates_(new int64_t[enabled_count()]) {
  const int64_t local = construction_rate();
  std::fill(cost_u_rates_.get(), cost_u_rates_.get() + enabled_count(), local);
}

BVZone::BVZone(BVZone& parent, uint32_t position)
    : VZone(parent, position),
      cost_underapprox_(parent.cost_underapprox_),
      cost_u_rates_(new int64_t[enabled_count()]) {
  const uint32_t n = parent.enabled_count();
  const unsigned N = n + 1;
  const Transition* fired = parent.enabled_transition(position);
  // D: the parent's zone once the fired transition reached its lower bound.
  DBM& d = clock_domain::scratch(N);
  d = parent.zone_;
  // Clock i + 1 belongs to the enabled transition at position i, and clock 0 is the constant zero.
  // The constraint goes on a scratch copy because the parent's bounds are still needed for the
  // comparison below.
  d.constrain(0, position + 1, fired->interval().lower_bound(parent.bytes(), constant_memory()));
  // The cost spent waiting: at least the largest increase of a lower bound
  // times the rate of its clock.
  Avalue inc(0);
  // Entry (0, f) is the negated lower bound of clock f. If that bound rises from 2 to 5, the rise
  // is -2 - (-5) = 3, and at rate 4 at least 12 was spent. The clocks all measure the same wait,
  // so the largest product is taken, not the sum.
  for (unsigned f = 1; f <= n; ++f) {
    const Avalue rise = Avalue(parent.zone_(0, f)) - Avalue(d(0, f));
    const Avalue spent = rise * int(parent.cost_u_rates_[f - 1]);
    if (spent > inc) inc = spent;
  }
  cost_underapprox_ = cost_underapprox_ + inc;

  const int64_t local = construction_rate();
  const uint32_t m = enabled_count();
  int32_t* map = clock_domain::int_buffer(m + 1);
  map_enabled_to_parent(parent, position, map, 1);
  for (unsigned j = 1; j <= m; ++j) {
    const unsigned p = unsigned(map[j]);
    // Newly enabled, or enabled no longer than the firing took: the local
    // rate alone.
    if (p == N || d(p, 0) == time_bound::le_zero) {
      cost_u_rates_[j - 1] = local;
    } else {
      // A clock that lived through several states keeps the least rate met: with a parent rate of
      // 2 and a local rate of 5 it stays at 2, so time multiplied by it never overstates the cost.
      cost_u_rates_[j - 1] = std::min(local, parent.cost_u_rates_[p - 1]);
    }
  }
}

BVZone::BVZone(const BVZone& source, const Instruction& instruction)
    : VZone(source, instruction),
      cost_underapprox_(source.cost_underapprox_),
      cost_u_rates_(new int64_t[enabled_count()]) {
  const uint32_t n = source.enabled_count();
  const uint32_t m = enabled_count();
  const int64_t local = construction_rate();
  int32_t* map = clock_domain::int_buffer(m + 1);
  // Positions run from 0 to n - 1, so n stands for no fired transition. No time passes either,
  // hence the cost bound is taken over unchanged and surviving clocks keep their rates.
  map_enabled_to_parent(source, n, map, 1);
  for (unsigned j = 1; j <= m; ++j) {
    const unsigned p = unsigned(map[j]);
    cost_u_rates_[j - 1] = p == n + 1 ? local : source.cost_u_rates_[p - 1];
  }
}

BVZone::BVZone(const BVZone& source)
    : VZone(source),
      cost_underapprox_(source.cost_underapprox_),
      cost_u_rates_(new int64_t[source.enabled_count()]),
      goal_value_(source.goal_value_) {
  // The rates are copied element by element, so each zone owns its array.
  std::copy(source.cost_u_rates_.get(), source.cost_u_rates_.get() + source.enabled_count(),
            cost_u_rates_.get());
}

BVZone* BVZone::init(const JobSettings& job) { return new BVZone(job); }

PResult* BVZone::cost_limit(const SExpression& bound, bool strict) const {
  const CTS* m = model();
  if (m != nullptr && !m->cost_rate_expression().is_null())
    fatal_line(bound.line(),
               "cost limits on clock zones with a cost rate are answered only in the goal of EF "
               "and E ( ) U ( ): check without the option zones");
  return VSState::cost_limit(bound, strict);
}

RIncStorage* BVZone::rinc_storage() {
  if (!job().cost_question) return VZone::rinc_storage();
  return new BVZoneRIncStorage(*this);
}

BVZoneRIncStorage::BVZoneRIncStorage(BVZone& state)
    : VZoneRIncStorage(state), cost_(state.cost()) {}

bool BVZoneRIncStorage::contains(const PWNode& node) const {
  // The stored state covers a node only if it is also no dearer: stored cost 3 covers a node of
  // cost 5 in the same zone, but not one of cost 2, which could still lead to a cheaper goal.
  return VZoneRIncStorage::contains(node) && cost_ <= node.cost();
}

bool BVZoneRIncStorage::is_contained_in(const PWNode& node) const {
  return VZoneRIncStorage::is_contained_in(node) && node.cost() <= cost_;
}

PWNode* BVZone::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new BVZone(*this, *instruction);
  return new BVZone(*this);
}

VSState* BVZone::successor(uint32_t position) { return new BVZone(*this, position); }

std::string BVZone::to_string() const {
  std::string s = VSState::to_string();
  s += "\nlocal cost: " + std::to_string(local_cost_rate());
  s += "\ncost underapproximation: " + cost_underapprox_.to_string();
  s += "\ncost u. rates: \n";
  for (uint32_t i = 0; i < enabled_count(); ++i) s += std::to_string(cost_u_rates_[i]) + " ";
  std::vector<std::string> names;
  names.reserve(enabled_count() + 1);
  // The label of the reference clock comes first, so that names line up with zone indices.
  names.emplace_back("0");
  for (uint32_t i = 0; i < enabled_count(); ++i) names.push_back(enabled_transition(i)->name());
  return s + "\n" + zone_.to_string_labels(names);
}

// --- priced predecessor ---------------------------------------------------------------

CostDBMUnion priced_predecessor(const VZone& source, const VZone& successor,
                                const CostDBMUnion& pieces, const Transition& fired,
                                bool exact) {
  // Undoes one firing in reverse order: clocks reset by it are held at zero and forgotten, the
  // others are renamed to the source's numbering, then the source's zone, the firing conditions
  // and the firing cost are applied.
  const uint32_t n = source.enabled_count();
  const uint32_t m = successor.enabled_count();
  uint32_t g = 0;
  while (g < n && source.enabled_transition(g) != &fired) ++g;
  // The transition is matched by address, so `fired` must be the very object enabled in the
  // source.
  assert(g < n && "the edge's transition is enabled in its source");

  // to_parent[j]: the source's clock for the successor's clock j (n + 1 for
  // a clock the firing reset); from_child[k]: the successor's clock that
  // gives the source's clock k, m + 1 (a new, unconstrained clock) for none.
  std::vector<int32_t> to_parent(m + 1);
  // With n = 3, m = 2 and to_parent = {0, 1, 4}, from_child becomes {0, 1, 3, 3}: source clock 1
  // comes from successor clock 1, while clocks 2 and 3 start unconstrained.
  std::vector<int> from_child(n + 1, int(m + 1));
  to_parent[0] = 0;
  successor.map_enabled_to_parent(source, g, to_parent.data(), 1);
  from_child[0] = 0;
  Union r(pieces);
  for (unsigned j = 1; j <= m; ++j) {
    if (unsigned(to_parent[j]) <= n) {
      from_child[unsigned(to_parent[j])] = int(j);
    } else {
      // This must precede the remap, which drops the reset clocks.
      r.constrain(j, 0, time_bound::le_zero);
    }
  }
  r.remap(from_child.data(), n + 1);
  if (exact) {
    r.intersect_union_exact(DBMUnion(source.zone()));
  } else {
    r.intersect(source.zone());
  }

  uint8_t* memory = source.bytes();
  uint8_t* constants = source.constant_memory();
  r.constrain(0, g + 1, fired.interval().lower_bound(memory, constants));
  // The priority condition of the zone successor: transitions with
  // priority over the fired one that can fire are still below their lower
  // bounds.
  for (unsigned k = 0; k < n && !r.empty(); ++k) {
    if (k == g) continue;
    const Transition* t = source.enabled_transition(k);
    // A competing transition with lower bound 3 (inclusive) leaves only the valuations where its
    // clock is strictly below 3.
    if (t->has_priority_over(fired, memory, constants) && !t->interval().is_empty(memory, constants))
      r.constrain(k + 1, 0, t->interval().lower_bound(memory, constants).complement());
  }
  if (!fired.cost().is_null()) {
    const int32_t c = fired.firing_cost(memory, constants, source.job().nonneg_costs);
    // Values are opposites of costs, so a firing cost of 4 turns -6 into -10.
    r.add_offset(time_bound(-c, true));
  }
  return r;
}

CostDBMUnion BVZone::predecessor_costs(const BVZone& successor, const CostDBMUnion& pieces,
                                       const Transition& fired) const {
  return priced_predecessor(*this, successor, pieces, fired, false);
}

// --- graph operations -----------------------------------------------------------------

CostDBMUnion& BVZone::function_of(const GraphNode& node) {
  // Requires that init_gn has set the node's winning part. The reference aliases it, so writing
  // through it changes the node even when reached as const.
  return *static_cast<Union*>(const_cast<GraphNode&>(node).winning().get());
}

void BVZone::init_gn(GraphNode& node) const {
  node.winning() = std::make_shared<Union>(int(zone_.dimension()));
}

CostDBM BVZone::goal_piece() const {
  CostDBM z(zone_);
  // The goal is worth goal_value_ throughout the zone; a value of -3 reads back as a cost of 3.
  if (goal_value_ != 0) z.add_offset(time_bound(goal_value_, true));
  return z;
}

void BVZone::init_winning(GraphNode& node, bool goal) const {
  if (goal) function_of(node).add(goal_piece());
}

void BVZone::merge_winning(GraphNode& node, GraphNode& other) const {
  function_of(node).push_all(function_of(other));
}

void BVZone::refresh_succ_infos(GraphNode& node) const {
  const Union z0{goal_piece()};
  for_each_edge_into(node, [&](SuccInfo& e) { add_pending(e, z0); });
}

void BVZone::carry_pending(SuccInfo& into, const std::shared_ptr<void>& pending) const {
  add_pending(into, *static_cast<const Union*>(pending.get()));
}

PResult* BVZone::winning_result(GraphNode& node, PResult* previous) const {
  return fold_origin_cost(node, previous);
}

PResult* BVZone::fold_origin_cost(const GraphNode& node, PResult* previous) {
  // The sign is turned back here: a value of -7 at the origin is folded in as cost 7. `previous`
  // must be a cost result, as the cast is unchecked.
  const time_bound c = function_of(node).cost_at_origin();
  // No piece at the origin: the goal is out of reach from there, and the
  // result keeps what it had (no value, printed "undefined").
  if (c == time_bound::minus_infinity) return previous;
  CostResult cost(-Avalue(c));
  static_cast<DResult*>(previous)->update(cost, false);
  return previous;
}

bool BVZone::is_winning(const GraphNode& node) const { return !function_of(node).empty(); }

bool BVZone::update_safety(GraphNode&) const { return false; }

PassedGN* BVZone::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  return new PassedGNInc(2, state_size(), forward, backward);
}

bool BVZone::update_reach(GraphNode& node) const {
  debug_log_start("update_reach");
  const int r = local_cost_rate();
  const int dim = int(zone_.dimension());
  Union accumulated(dim);
  Union fresh(dim);
  for (SuccInfo& s : node.successors()) {
    // No pending pieces means the successor gained nothing since this edge was last processed, so
    // its earlier contribution is already in the node's function.
    if (!s.pending_costs) {
      debug_log_count("edge not updated");
      continue;
    }
    debug_log_start("ur1_Pred");
    const auto& target = static_cast<const BVZone&>(*s.node->state());
    const Union p1 = predecessor_costs(target, pending_of(s), *s.transition);
    debug_log_stop("ur1_Pred");
    debug_log_start("ur2_Past");
    // Waiting costs r per time unit: a piece worth -4 at the firing is worth -10 three units
    // earlier at rate 2.
    const Union p2 = p1.down_reduced(r);
    debug_log_stop("ur2_Past");
    debug_log_start("ur3_Add pred");
    accumulated.add_all_max(p2);
    debug_log_stop("ur3_Add pred");
    // Consumed pieces are dropped so the next round carries back only new gains.
    s.pending_costs.reset();
  }
  // Cut short by an interrupt, the function stays as it was (the search
  // stops with the value found so far).
  if (work_cut_short) {
    debug_log_stop("update_reach");
    return false;
  }
  debug_log_start("ur4_Good");
  // `fresh` receives what the node's function gained, and it alone travels on; when it is empty,
  // propagation ends here.
  function_of(node).merge_max(fresh, accumulated);
  debug_log_stop("ur4_Good");
  const bool changed = !fresh.empty();
  // Queued after the loop above, so that an edge from the node to itself keeps its new pieces for
  // the next round.
  if (changed) for_each_edge_into(node, [&](SuccInfo& e) { add_pending(e, fresh); });
  debug_log_stop("update_reach");
  return changed;
}

}  // namespace tivak
