#pragma once
// BVZone: the clock zone of the backward minimum-cost search on a timed
// model with costs. Everything that makes it a zone is VZone's (discrete
// part, DBM, firing, inclusion, keys); it adds
// - a cost estimate carried forwards for the text only: a lower estimate of
//   the cost spent on the path (`cost_underapprox`) and, per enabled
//   transition, the least local cost rate known to have held since that
//   transition became enabled (`cost_u_rates`);
// - the graph operations that keep in every graph node its reach-cost
//   function: a CostDBMUnion over the node's clocks whose values are the
//   opposite of the cost still to pay to reach the goal (larger is
//   cheaper), updated from the successors through the edges' pending
//   updates (SuccInfo::pending_costs, a CostDBMUnion owned by the edge).
//
// Only new pieces travel backwards: an edge carries the part of its
// successor's function that its source has not taken in yet, and a node
// whose function did not change leaves its predecessors alone.
//
// Local cost rate: the model's cost rate on the discrete part (0 without
// one). The constructors take it as 0 under "neg_costs"; the text and the
// reach update always evaluate it.
//
// Forward searches with a cost limit (a model without cost rate) keep the
// path cost of each zone (VSState) and compare it when they prune
// (BVZoneRIncStorage).

#include <cstdint>
#include <memory>
#include <string>

#include "cost/cost_dbm_union.hpp"
#include "numeric/avalue.hpp"
#include "states/vzone.hpp"

namespace tivak {

// The priced predecessor of one edge: the new union over the clocks of
// `source` of the valuations at which firing `fired` leads into `pieces` (a
// union over the clocks of `successor`, the source's successor by `fired`),
// valued as there minus the transition's cost. Clocks the firing reset are
// 0 in the successor; the fired transition is at or above its lower bound,
// every enabled transition with priority over it below its own. The mapped
// pieces meet the source's zone by CostDBMUnion::intersect (`exact` false:
// every non-empty piece kept) or by intersect_union_exact (pruned by equal
// cost).
CostDBMUnion priced_predecessor(const VZone& source, const VZone& successor,
                                const CostDBMUnion& pieces, const Transition& fired, bool exact);

class BVZone : public VZone {
 public:
  // The initial zone: cost estimate 0, every rate the local rate.
  explicit BVZone(const JobSettings& job);
  // The successor by the enabled transition at `position`.
  BVZone(BVZone& parent, uint32_t position);
  // A copy whose discrete part runs `instruction`: the estimate is copied,
  // a persistent transition keeps its rate and a newly enabled one gets the
  // local rate.
  BVZone(const BVZone& source, const Instruction& instruction);
  BVZone(const BVZone& source);
  BVZone& operator=(const BVZone&) = delete;
  ~BVZone() override = default;

  static BVZone* init(const JobSettings& job);

  const Avalue& cost_underapprox() const { return cost_underapprox_; }
  // The value this state has as a goal of the backward search (the opposite
  // of a cost): 0, or the cost limit a run may spend to reach it. Set before
  // the state is put into the graph store.
  void set_goal_value(int32_t v) { goal_value_ = v; }
  int64_t cost_u_rate(uint32_t position) const { return cost_u_rates_[position]; }
  // The local cost rate of this state, evaluated.
  int32_t local_cost_rate() const;

  // The priced predecessor of one edge: the new union over this zone's
  // clocks of the valuations at which firing `fired` leads into `pieces`
  // (a union over the clocks of `successor`, this zone's successor by
  // `fired`), valued as there minus the transition's cost.
  CostDBMUnion predecessor_costs(const BVZone& successor, const CostDBMUnion& pieces,
                                 const Transition& fired) const;

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  // Without a cost rate every run through the zone costs the transition
  // costs of its path (VSState::cost): the limit is read from them. With a
  // cost rate the zone tells no cost of its runs (it carries only an
  // estimate for its text): the backward search answers the limits of EF
  // and E ( ) U ( ) (BackwardCostLimit) without asking; any other is
  // refused at its line, and the classes answer it.
  PResult* cost_limit(const SExpression& bound, bool strict) const override;
  // The inclusion storage of the forward searches: when the property reads
  // costs, a stored zone covers another only when it includes it at no
  // higher path cost.
  RIncStorage* rinc_storage() override;
  // Takes in the pending updates of the node's edges; true when the node's
  // function changed (its new pieces then wait on every edge into it).
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  // This state's zone at its goal value waits on every edge into the node.
  void refresh_succ_infos(GraphNode& node) const override;
  void carry_pending(SuccInfo& into, const std::shared_ptr<void>& pending) const override;
  // Folds the cost of the node's function at the all-zero valuation into
  // `previous` (a cost result), which it returns.
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  bool is_winning(const GraphNode& node) const override;
  // The inclusion store, whatever the convergence option.
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- discrete-state entries ------------------------------------------------
  VSState* successor(uint32_t position) override;
  std::string to_string() const override;

  // The reach-cost function of a graph node holding a backward zone.
  static CostDBMUnion& function_of(const GraphNode& node);
  // Folds the opposite of the function's value at the all-zero valuation
  // into `previous`, a cost result, which it returns (unchanged when no
  // piece holds that valuation).
  static PResult* fold_origin_cost(const GraphNode& node, PResult* previous);

 private:
  // The local rate as the constructors take it.
  int32_t construction_rate() const;

  // This state's zone at its goal value.
  CostDBM goal_piece() const;

  Avalue cost_underapprox_;
  std::unique_ptr<int64_t[]> cost_u_rates_;
  int32_t goal_value_ = 0;
};

// Inclusion storage of a backward zone: its zone (VZoneRIncStorage) and
// the path cost of the stored zone. A zone covers another when it includes
// it and cost no more to reach; it is covered when included at no lower
// cost.
class BVZoneRIncStorage : public VZoneRIncStorage {
 public:
  explicit BVZoneRIncStorage(BVZone& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;
  // Both questions with their cost tests: the zone-only scan would ignore
  // the costs.
  RIncRelation relate(const PWNode& node) const override { return RIncStorage::relate(node); }

 private:
  Avalue cost_;
};

}  // namespace tivak
