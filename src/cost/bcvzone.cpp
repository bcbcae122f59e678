#include "cost/bcvzone.hpp"

#include <memory>

#include "cost/bvzone.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"

namespace tivak {

namespace {

using Union = CostDBMUnion;

const Union& priced_cache(const std::shared_ptr<void>& cache) {
  return *static_cast<const Union*>(cache.get());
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

// The valuations of `zone` outside every piece of w: the complement of w's
// zones met with the zone, the zone taken first so that the partial
// intersections stay inside it.
DBMUnion outside_of(const CostDBMUnion& w, const DBM& zone) {
  DBMUnion r(zone);
  for (const auto& m : zones_of(w)) {
    r.intersect(m->complement());
    if (r.is_empty()) break;
  }
  return r;
}

}  // namespace

BCVZone::BCVZone(const JobSettings& job) : VZone(job) {}
BCVZone::BCVZone(BCVZone& parent, uint32_t position) : VZone(parent, position) {}
BCVZone::BCVZone(const BCVZone& source, const Instruction& instruction)
    : VZone(source, instruction) {}
BCVZone::BCVZone(const BCVZone& source) : VZone(source) {}

BCVZone* BCVZone::init(const JobSettings& job) { return new BCVZone(job); }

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
}

void BCVZone::init_winning(GraphNode& node, bool goal) const {
  if (goal) BVZone::function_of(node).add(CostDBM(zone_));
}

void BCVZone::merge_winning(GraphNode& node, GraphNode& other) const {
  BVZone::function_of(node).push_all(BVZone::function_of(other));
}

PResult* BCVZone::winning_result(GraphNode& node, PResult* previous) const {
  return BVZone::fold_origin_cost(node, previous);
}

bool BCVZone::is_winning(const GraphNode& node) const {
  return !BVZone::function_of(node).empty();
}

bool BCVZone::update_safety(GraphNode&) const { return false; }

PassedGN* BCVZone::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  return new PassedGNInc(2, state_size(), forward, backward);
}

// --- the priced game --------------------------------------------------------------------

// G: the best controllable predecessors; B: the valuations from which an
// uncontrollable edge leaves the winning parts; U: the pointwise worst of
// the uncontrollable edges' priced predecessors. Time runs towards G
// avoiding B; where the environment can force one of its moves on the way
// (the past of U before G), the value is no better than that threat.
bool BCVZone::update_reach(GraphNode& node) const {
  const int r = local_cost_rate();
  const int dim = int(zone_.dimension());
  Union good(dim);
  Union threats(dim);
  DBMUnion bad{unsigned(dim)};
  for (SuccInfo& s : node.successors()) {
    const auto& target = static_cast<const BCVZone&>(*s.node->state());
    const Union& w = BVZone::function_of(*s.node);
    if (s.transition->controllable()) {
      if (!s.up_to_date) {
        s.cache_a = std::make_shared<Union>(predecessor_costs(target, w, *s.transition));
        s.up_to_date = true;
      }
      good.add_all_max(priced_cache(s.cache_a));
      continue;
    }
    if (!s.up_to_date) {
      s.cache_b = std::make_shared<Union>(predecessor_costs(target, w, *s.transition));
      s.cache_a = std::make_shared<DBMUnion>(
          predecessor_zones(target, outside_of(w, target.zone()), s.transition));
      s.up_to_date = true;
    }
    bad.add_union(zone_cache(s.cache_a));
    threats = Union::min_with_interpolated_union(threats, priced_cache(s.cache_b));
  }
  Union c = Union::safe_time_predecessor_reduced(good, bad, r);
  c.intersect_union_max(DBMUnion(zone_));
  Union t = Union::safe_time_predecessor(threats, zones_of(good), r);
  t.add_all_min(threats);
  t.intersect_union_max(zones_of(c));
  const Union q = Union::min_with_interpolated_union_max(c, t);
  Union& winning = BVZone::function_of(node);
  if (winning.covers_dearer(q)) return false;
  winning.add_all_max(q);
  return true;
}

}  // namespace tivak
