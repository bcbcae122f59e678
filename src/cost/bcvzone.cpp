#include "cost/bcvzone.hpp"

#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cost/bvzone.hpp"
#include "cost/dresult.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"

namespace tivak {

namespace {

using Union = CostDBMUnion;
using Piece = CostDBMUnion::Piece;

// The nodes of the current synthesis whose last update took a lower bound
// for an exact value somewhere (BCVZone::init starts a synthesis afresh).
// Only the last update of each node counts: once no update changes a
// winning part, the parts are the game's values if none of those updates
// fell short, whatever earlier ones did (an update only ever raises a
// part, towards values it cannot pass).
std::unordered_set<const GraphNode*> bound_nodes;
// Some update cut pieces along the environment's moves. An infimum found
// after a cut is reported as a bound: a cut way may end where the threat
// begins, and whether that end is reached is not followed through the cuts.
bool game_cut = false;

const Union& priced_cache(const std::shared_ptr<void>& cache) {
  return *static_cast<const Union*>(cache.get());
}

// The cache of an uncontrollable edge's priced predecessor, with whether
// its values are lower bounds (pieces whose costs cross).
struct ThreatCache {
  Union pieces;
  bool approximate;
};

const ThreatCache& threat_cache(const std::shared_ptr<void>& cache) {
  return *static_cast<const ThreatCache*>(cache.get());
}

// The live nodes of the graph of `root`, the root first.
std::vector<const GraphNode*> graph_of(const GraphNode& root) {
  std::vector<const GraphNode*> order{&root};
  std::unordered_set<const GraphNode*> seen{&root};
  for (size_t i = 0; i < order.size(); ++i)
    for (const SuccInfo& e : order[i]->successors())
      if (seen.insert(e.node).second) order.push_back(e.node);
  return order;
}

// Some live node of the graph of `root` had its last update fall short.
bool bound_in_graph(const GraphNode& root) {
  if (bound_nodes.empty()) return false;
  for (const GraphNode* n : graph_of(root))
    if (bound_nodes.count(n) != 0) return true;
  return false;
}

const DBMUnion& zone_cache(const std::shared_ptr<void>& cache) {
  return *static_cast<const DBMUnion*>(cache.get());
}

// The zones of u's pieces as a reduced union: the same valuations, with
// fewer members for the complements and intersections that read them
// (pieces of one zone at different costs are common).
DBMUnion zones_of(const CostDBMUnion& u) {
  DBMUnion r{unsigned(u.dimension())};
  for (const CostDBMUnion::Piece& p : u) r.add_reduce(static_cast<const DBM&>(*p));
  return r;
}

// The valuations of `zone` outside every piece of w.
DBMUnion outside_of(const CostDBMUnion& w, const DBM& zone) {
  DBMUnion r(zone);
  r.subtract(zones_of(w));
  return r;
}

// Some valuation of the zone stays in it for a positive delay: no clock is
// held at one value.
// Every way of waiting in the zone leaves it: some clock has an upper bound.
bool leaves_in_time(const DBM& zone) {
  for (unsigned i = 1; i < zone.dimension(); ++i)
    if (zone(i, 0).is_finite()) return true;
  return false;
}

bool lets_time_pass(const DBM& zone) {
  for (unsigned i = 1; i < zone.dimension(); ++i) {
    const time_bound width = zone(i, 0) + zone(0, i);
    if (width.is_finite() && width.value() <= 0) return false;
  }
  return true;
}

// u with its pieces of one cost function merged.
CostDBMUnion compacted(CostDBMUnion u) {
  u.compact();
  return u;
}

}  // namespace

BCVZone::BCVZone(const JobSettings& job) : VZone(job) {}
BCVZone::BCVZone(BCVZone& parent, uint32_t position) : VZone(parent, position) {}
BCVZone::BCVZone(const BCVZone& source, const Instruction& instruction)
    : VZone(source, instruction) {}
BCVZone::BCVZone(const BCVZone& source) : VZone(source) {}

BCVZone* BCVZone::init(const JobSettings& job) {
  bound_nodes.clear();
  game_cut = false;
  return new BCVZone(job);
}

int32_t BCVZone::local_cost_rate() const {
  const CTS* cts = model();
  return cts == nullptr ? 0 : cts->cost_rate(bytes(), false);
}

CostDBMUnion BCVZone::predecessor_costs(const BCVZone& successor, const CostDBMUnion& pieces,
                                        const Transition& fired) const {
  return priced_predecessor(*this, successor, pieces, fired, true);
}

PWNode* BCVZone::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new BCVZone(*this, *instruction);
  return new BCVZone(*this);
}

VSState* BCVZone::successor(uint32_t position) { return new BCVZone(*this, position); }

// --- graph operations: those of the backward zones ------------------------------------

void BCVZone::init_gn(GraphNode& node) const {
  node.winning() = std::make_shared<Union>(int(zone_.dimension()));
  // A node made where a deleted one was is not that node.
  bound_nodes.erase(&node);
}

void BCVZone::init_winning(GraphNode& node, bool goal) const {
  if (goal) BVZone::function_of(node).add(CostDBM(zone_));
}

void BCVZone::merge_winning(GraphNode& node, GraphNode& other) const {
  BVZone::function_of(node).push_all(BVZone::function_of(other));
}

PResult* BCVZone::winning_result(GraphNode& node, PResult* previous) const {
  auto* r = static_cast<CostResult*>(BVZone::fold_origin_cost(node, previous));
  // The mark follows the value folded last: an earlier value may have been
  // an infimum after a cut where the last one is reached.
  if (!r->is_undefined())
    r->set_status(bound_in_graph(node) || (game_cut && r->cost().has_epsilon()) ? 0 : 2);
  return r;
}

bool BCVZone::is_winning(const GraphNode& node) const {
  return !BVZone::function_of(node).empty();
}

PassedGN* BCVZone::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  return new PassedGNInc(2, state_size(), forward, backward);
}

// --- the priced game --------------------------------------------------------------------

// The value of each way of waiting into one controllable piece g and firing
// there: no better than g's value at the firing, less the time waited, nor
// than any threat the environment can carry out on the way, the firing
// instant included; none when a move into a losing part is possible on the
// way. Where g's value rises with the delay, g is first cut along the
// threats' zones: the best firing in each part is then at one of its ends,
// unless a threat inside it falls with the delay (the best firing may then
// lie where the two meet, which no end reaches: a lower bound), and the
// part lets time pass. Bounds from above (`above`) leave out, in such a
// part, the threats that fall there: g is at its best at the part's exit,
// and they at their best as the way enters it; a part that time never
// leaves has no bound from above (`open`).
void BCVZone::firing_values(const CostDBM& g, const CostDBMUnion& threats, const DBMUnion& bad,
                            int r, bool above, bool& approximate, bool& open,
                            CostDBMUnion& out) const {
  const bool threatened = !threats.empty();
  Union::Pieces parts{std::make_shared<CostDBM>(g)};
  // Whether a falling threat meets each part, when bounding from above.
  std::vector<bool> falls(1, false);
  if (threatened && g.rate_sum() > r) {
    for (const Piece& t : threats) {
      Union::Pieces next;
      std::vector<bool> next_falls;
      for (size_t k = 0; k < parts.size(); ++k) {
        const Piece& q = parts[k];
        if (!Union::meet(*q, *t)) {
          next.push_back(q);
          next_falls.push_back(falls[k]);
          continue;
        }
        CostDBM inside(*q);
        inside.intersect(*t);
        // A part no delay stays in meets each way at one instant at most.
        const bool falling = t->rate_sum() < r && lets_time_pass(inside);
        if (falling) approximate = true;
        next.push_back(std::make_shared<CostDBM>(std::move(inside)));
        next_falls.push_back(falls[k] || falling);
        Union::subtract(*q, *t, next);
        next_falls.resize(next.size(), falls[k]);
      }
      parts = std::move(next);
      falls = std::move(next_falls);
    }
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    const CostDBM& part = *parts[k];
    const bool leave_out = above && falls[k];
    if (leave_out && !leaves_in_time(part)) open = true;
    for (const CostApproach& a : part.approaches(r, threatened)) {
      Union from(a.piece);
      if (!a.at_once && !bad.is_empty()) {
        DBMUnion lost(bad);
        lost.intersect(DBMUnion(a.way));
        if (!lost.is_empty()) {
          lost.down();
          from = Union::without(from, lost);
        }
      }
      if (!threatened || from.empty()) {
        out.add_all_max(from);
        continue;
      }
      Union met(int(zone_.dimension()));
      for (const Piece& t : threats) {
        if (leave_out && t->rate_sum() < r && Union::meet(*t, part)) continue;
        CostDBM on_way = a.limit ? t->closure() : *t;
        on_way.intersect(a.way);
        if (on_way.is_empty()) continue;
        if (a.at_once)
          met.add_min(on_way);
        else
          met.add_all_min(on_way.down(r));
      }
      if (met.empty()) {
        out.add_all_max(from);
        continue;
      }
      Union::Pieces values;
      for (const Piece& f : from) Union::min_with(*f, met, approximate, values, above);
      for (const Piece& v : values) out.add_max(*v);
    }
  }
}

// G: the controllable edges' priced predecessors, B: the valuations from
// which an uncontrollable edge leaves the winning parts, T: the
// uncontrollable edges' priced predecessors, each edge's as disjoint
// pieces, together read under the minimum rule. The controller waits and
// fires a controllable move, or waits until the environment must move;
// every uncontrollable move on the way counts at its value.
CostDBMUnion BCVZone::update_values(GraphNode& node, bool above, bool& approximate, bool& open,
                                    const Values* over, bool* partial) const {
  const int r = local_cost_rate();
  const int dim = int(zone_.dimension());
  Union good(dim);
  Union threats(dim);
  DBMUnion bad{unsigned(dim)};
  // The values are the least of those through each controllable piece and
  // of the forced waits, and the winning part only ever falls: where the
  // threats and bad zones are those of the last update, what the edges
  // that did not change give again is covered, and only the changed
  // controllable edges need be carried back.
  bool changed_only = partial != nullptr && over == nullptr && !above;
  if (changed_only)
    for (const SuccInfo& s : node.successors())
      if (!s.transition->controllable() && !s.up_to_date) changed_only = false;
  if (partial != nullptr) *partial = changed_only;
  for (SuccInfo& s : node.successors()) {
    const auto& target = static_cast<const BCVZone&>(*s.node->state());
    const auto raised = over != nullptr ? over->find(s.node) : Values::const_iterator();
    const bool own = over == nullptr || raised == over->end();
    const Union& w = own ? BVZone::function_of(*s.node) : raised->second;
    // The caches hold the successors' own winning parts.
    const bool fresh = !s.up_to_date || !own;
    if (s.transition->controllable()) {
      if (changed_only && !fresh) continue;
      if (above && fresh) {
        good.add_all_max(compacted(predecessor_costs(target, w, *s.transition)));
        continue;
      }
      if (fresh) {
        s.cache_a =
            std::make_shared<Union>(compacted(predecessor_costs(target, w, *s.transition)));
        s.up_to_date = true;
      }
      good.add_all_max(priced_cache(s.cache_a));
      continue;
    }
    if (above) {
      // Bounds from above are made afresh, and not kept.
      bool crossing = false;
      threats.push_all(
          compacted(Union::highest(predecessor_costs(target, w, *s.transition), crossing, true)));
      if (fresh) {
        bad.add_union(predecessor_zones(target, outside_of(w, target.zone()), s.transition));
      } else {
        bad.add_union(zone_cache(s.cache_a));
      }
      continue;
    }
    if (fresh) {
      bool crossing = false;
      Union highest = compacted(
          Union::highest(predecessor_costs(target, w, *s.transition), crossing));
      s.cache_b = std::make_shared<ThreatCache>(ThreatCache{std::move(highest), crossing});
      s.cache_a = std::make_shared<DBMUnion>(
          predecessor_zones(target, outside_of(w, target.zone()), s.transition));
      s.up_to_date = true;
    }
    bad.add_union(zone_cache(s.cache_a));
    const ThreatCache& threat = threat_cache(s.cache_b);
    threats.push_all(threat.pieces);
    if (threat.approximate) approximate = true;
  }
  // Pieces of one cost function come from several edges: fewer pieces for
  // the cuts below.
  good.compact();
  threats.compact();
  // A controllable move where the environment can move out of the winning
  // parts at the same instant wins nothing.
  if (!bad.is_empty() && !good.empty()) good = Union::without(good, bad);
  Union q(dim);
  if (threats.empty() && bad.is_empty()) {
    q = good.down_reduced(r);
  } else {
    game_cut = true;
    for (const Piece& g : good) {
      if (interrupt_requested()) break;
      firing_values(*g, threats, bad, r, above, approximate, open, q);
    }
  }
  if (!threats.empty() && !changed_only) {
    // Waiting until the environment must move: the worst of its moves on
    // the whole way.
    const DBMUnion waits = forced_waits(zones_of(threats), bad);
    if (!waits.is_empty()) {
      DBMUnion from = DBMUnion::safe_time_predecessor(waits, bad);
      from.intersect(DBMUnion(zone_));
      Union worst = threats.down(r);
      worst.intersect_union_min(from);
      worst.compact();
      q.add_all_max(compacted(Union::lowest(worst, approximate, above)));
    }
  }
  q.intersect(zone_);
  q.compact();
  return q;
}

bool BCVZone::update_reach(GraphNode& node) const {
  bool approximate = false, open = false, partial = false;
  Union q = update_values(node, false, approximate, open, nullptr, &partial);
  // An update cut short by an interrupt leaves the winning part as it was:
  // the value found so far stays a bound, as the stopped game reports.
  if (work_cut_short) return false;
  // A partial update did not see the pieces it left alone: whether their
  // values fell short stands as the last full update found.
  if (approximate) {
    bound_nodes.insert(&node);
  } else if (!partial) {
    bound_nodes.erase(&node);
  }
  Union& winning = BVZone::function_of(node);
  // Only what the winning part does not cover yet, jointly, is new: the
  // update's pieces cut the zone along other lines each round.
  Union fresh(int(zone_.dimension()));
  for (const Piece& p : q)
    if (!winning.covers_dearer_jointly(*p)) fresh.push(p);
  if (fresh.empty()) return false;
  // And what the new pieces cover jointly is no longer needed (a value
  // approached from below, say, now reached).
  Union kept(int(zone_.dimension()));
  for (const Piece& p : winning)
    if (!fresh.covers_dearer_jointly(*p)) kept.push(p);
  kept.add_all_max(fresh);
  kept.compact();
  winning = std::move(kept);
  return true;
}

void BCVZone::settle(GraphNode& root) const {
  if (!bound_in_graph(root)) return;
  // Bounds from above, from the winning parts up: each node whose update
  // from above its part does not cover takes that update's values too, and
  // its predecessors are updated again. Where no part changes, the parts
  // bound the game's values from above (a post-fixed point of the update,
  // which the values, its least fixed point, do not exceed); the winning
  // parts bound them from below.
  const std::vector<const GraphNode*> order = graph_of(root);
  Values raised;
  std::deque<GraphNode*> queue;
  std::unordered_set<const GraphNode*> queued;
  for (const GraphNode* n : order) {
    if (bound_nodes.count(n) == 0) continue;
    queue.push_back(const_cast<GraphNode*>(n));
    queued.insert(n);
  }
  // A bound on the work: updates from above that keep crossing need not
  // settle.
  size_t budget = 4 * order.size() + 64;
  while (!queue.empty()) {
    if (budget-- == 0 || interrupt_requested()) return;
    GraphNode* n = queue.front();
    queue.pop_front();
    queued.erase(n);
    if (!n->expanded()) continue;
    const auto& state = static_cast<const BCVZone&>(*n->state());
    bool approximate = false, open = false;
    const Union q = state.update_values(*n, true, approximate, open, &raised);
    if (open || work_cut_short) return;
    const auto it = raised.find(n);
    const Union& held = it != raised.end() ? it->second : BVZone::function_of(*n);
    Union fresh(int(state.zone_.dimension()));
    for (const Piece& p : q)
      if (!held.covers_dearer_jointly(*p)) fresh.push(p);
    if (fresh.empty()) continue;
    Union kept(int(state.zone_.dimension()));
    for (const Piece& p : held)
      if (!fresh.covers_dearer_jointly(*p)) kept.push(p);
    kept.add_all_max(fresh);
    kept.compact();
    raised.insert_or_assign(n, std::move(kept));
    for (const PredInfo& in : n->predecessors())
      if (queued.insert(in.node).second) queue.push_back(in.node);
  }
  const auto it = raised.find(&root);
  if (it == raised.end() ||
      it->second.cost_at_origin() == BVZone::function_of(root).cost_at_origin())
    bound_nodes.clear();
}

}  // namespace tivak
