#pragma once
// BCVZone: the clock zone of controller synthesis on a timed model with
// costs, a priced timed game. Everything that makes it a zone is VZone's
// (construction, successors, copies, keys, text); it adds no field, only
// the game operations on the graph node that holds it.
//
// As for backward zones (BVZone), a node's winning part is a reach-cost
// function: a CostDBMUnion over the node's clocks whose values are the
// opposite of the cost still to pay to reach the goal, so a larger value is
// cheaper. The controller picks controllable transitions to make the value
// as large as it can, the environment picks uncontrollable ones to make it
// as small as it can, and time passes at the local cost rate (the model's
// cost rate on the discrete part, evaluated without regard to
// "neg_costs"). The union forms ending in "max" keep the controller's best
// value, those ending in "min" the environment's worst.
//
// Each successor entry caches the predecessors through its edge while
// SuccInfo::up_to_date holds (synthesis clears it when the successor's
// winning part changes):
// - controllable: cache_a, a CostDBMUnion, the priced predecessor of the
//   successor's winning part;
// - uncontrollable: cache_b, that priced predecessor as pieces with
//   disjoint zones (the edge's value at each valuation), with whether they
//   only bound its values from below, and cache_a, a DBMUnion, the bad
//   zones: the valuations of this zone from which the edge leads outside
//   the successor's winning part.
// The caches are owned by the entry. The update records no local
// strategies, so a synthesis result lists its discrete states with waits.
//
// The update: the controller waits and fires a controllable move, or waits
// until the environment must move (the earliest deadline is an
// uncontrollable transition's); every uncontrollable move possible on the
// way, the firing instant included, caps the value at that move's value.
// Where a value can only be bounded from below (pieces whose costs cross
// between two integers, or along more than one clock), the update falls
// short; the synthesis's result is marked as a possible over-approximation
// of the cost when the last update of some node of the graph fell short
// (earlier updates are superseded: once no update changes a winning part,
// the parts are the game's values if none of the last ones fell short),
// unless bounds from above, carried back from the winning parts once the
// synthesis ends (settle), meet the value at the root.

#include <cstdint>
#include <unordered_map>

#include "cost/cost_dbm_union.hpp"
#include "states/vzone.hpp"

namespace tivak {

class BCVZone : public VZone {
 public:
  explicit BCVZone(const JobSettings& job);
  BCVZone(BCVZone& parent, uint32_t position);
  BCVZone(const BCVZone& source, const Instruction& instruction);
  BCVZone(const BCVZone& source);
  BCVZone& operator=(const BCVZone&) = delete;
  ~BCVZone() override = default;

  static BCVZone* init(const JobSettings& job);

  // The local cost rate of this state.
  int32_t local_cost_rate() const;
  // The priced predecessor of one edge (see priced_predecessor, pieces
  // pruned by equal cost).
  CostDBMUnion predecessor_costs(const BCVZone& successor, const CostDBMUnion& pieces,
                                 const Transition& fired) const;

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  // One round of the priced game on the node from its edges' caches,
  // rebuilding the stale ones: true when the winning part gained a piece
  // that it did not cover with values at least as large.
  bool update_reach(GraphNode& node) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  // Folds the cost of the node's function at the all-zero valuation into
  // `previous` (a cost result), which it returns.
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  bool is_winning(const GraphNode& node) const override;
  // The inclusion store with region kind 2, whatever the convergence option.
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- discrete-state entries ------------------------------------------------
  VSState* successor(uint32_t position) override;

  // Once the synthesis from root (whose state this is) ends: when the last
  // updates of some nodes fell short, the values are bounded from above
  // too; where the bound at the root's all-zero valuation is its value,
  // that value is exact and no longer marked.
  void settle(GraphNode& root) const;

 private:
  // The values of one round on the node from its edges (the caches of the
  // stale ones rebuilt): below the true values, `approximate` set where
  // they are only bounds; or, with `above`, at or above them (no cache
  // written), `open` set where no bound is known.
  // `over` holds successors' winning parts raised in place of their own.
  // With `partial` non-null, an update whose environment edges are all up
  // to date carries back only the controllable edges that changed (the
  // rest is in the winning part already) and sets *partial.
  using Values = std::unordered_map<const GraphNode*, CostDBMUnion>;
  CostDBMUnion update_values(GraphNode& node, bool above, bool& approximate, bool& open,
                             const Values* over = nullptr, bool* partial = nullptr) const;
  // The values of the ways of waiting into the controllable piece g and
  // firing there, against the threats (disjoint pieces per edge, read under
  // the minimum rule) and the bad zones on the way, added to out under the
  // maximum rule; bounds as for update_values.
  void firing_values(const CostDBM& g, const CostDBMUnion& threats, const DBMUnion& bad, int r,
                     bool above, bool& approximate, bool& open, CostDBMUnion& out) const;
};

}  // namespace tivak
