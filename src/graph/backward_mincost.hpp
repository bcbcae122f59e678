#pragma once
// BackwardMincost: "backward mincost (" phi " U " psi ")", the minimum-cost
// query that the parser builds instead of the forward one (CostEU) when the
// job's options include "zones".
//
// eval builds the explicit state graph forwards from a copy of the initial
// state and carries reach-cost functions backwards along its edges
// (PWNode::update_reach, for backward zones BVZone): the forward queue
// (largest zones first, LtBVZones) always goes first; a node with a winning
// successor enters the backward queue (deepest first, then fewest pending
// edges, LtBackGN), and a node whose function changed queues its
// predecessors there. The answer is the cost of the initial node's function
// at the all-zero clock valuation: a new controller's ControlResult over a
// cost result (no value when no goal is reachable, nor when the initial
// state is no goal and phi fails there), or over the truth value true when
// the goal holds in the initial state (unless the cost may fall later and
// phi holds there: a run may then go on to a cheaper goal, and goals where
// phi holds are explored as the other states), with the store's
// strategies (backward zones record none). On a model without costs, and
// on states that are not backward zones (the cost zones of a stopwatch
// model), the forward search answers instead. The search polls the
// interrupt flag before each step; interrupted, it ends with what the
// initial node has so far, marked as a possible under-approximation (as
// the forward search is).
//
// Ownership: the operand handles are taken over (TemporalProperty); the
// graph lives for one evaluation and is released before eval returns.

#include <cstdint>
#include <string>

#include "properties/temporal.hpp"
#include "states/graph_node.hpp"
#include "states/vsstate.hpp"

namespace tivak {

// Forward queue of the backward cost search: a before b when b's size
// digest is less than a's (the zone with the most unbounded entries, then
// the largest sum of finite entries, first).
struct LtBVZones {
  bool operator()(const GraphNode* a, const GraphNode* b) const {
    return static_cast<const VSState*>(b->state())->size_digest() <
           static_cast<const VSState*>(a->state())->size_digest();
  }
};

// Backward queue of the backward cost search: the deeper node first; on
// equal depths the one with fewer pending edges (as unsigned numbers).
struct LtBackGN {
  bool operator()(const GraphNode* a, const GraphNode* b) const {
    if (a->depth() != b->depth()) return a->depth() > b->depth();
    return uint32_t(a->pending_count()) < uint32_t(b->pending_count());
  }
};

namespace property {

class BackwardMincost : public TemporalProperty {
 public:
  BackwardMincost(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  PResult* eval(PState& state) const override;
  BackwardMincost* copy(CTS& target) const override;
  BackwardMincost* abstract_copy(CTS& target, const CellSet& kept) const override;
  BackwardMincost* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  BackwardMincost* eliminate_references(CTS& target, const Bindings& bindings) const override;
  // Whether eval runs the backward search from s0 (backward zones), rather
  // than handing over to the forward one.
  static bool searches_backward(const PState& s0);
  // The answer of eval from s0 when no run reaches the goal: undefined, and
  // no strategy (no node is taken). Formulas that read the path are refused
  // as by eval.
  PResult* out_of_reach(PState& s0) const;
};

// "E (" phi " U " psi " and " limit ")" with the option "zones": on a timed
// model with a cost rate the limit is answered by the backward search,
// where each goal starts at the value of its limit (BVZone::set_goal_value)
// instead of 0; the limit holds when some run keeps within it. The search
// records no run, so a true answer has no trace (it prints "No trace.");
// the goal at once gives the empty trace. Everywhere else (no cost rate: the
// zones carry the path costs; stopwatches: the zones carry the cost) the
// forward search of EU answers. Interrupted, a limit found kept is true,
// anything else a possible under-approximation.
class BackwardCostLimit : public EU {
 public:
  BackwardCostLimit(SExpression left, SExpression right, SExpression cost_bound, int line);
  PResult* eval(PState& state) const override;
  BackwardCostLimit* copy(CTS& target) const override;
  BackwardCostLimit* abstract_copy(CTS& target, const CellSet& kept) const override;
  BackwardCostLimit* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  BackwardCostLimit* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

}  // namespace property
}  // namespace tivak
