#pragma once
// Controller synthesis: the property behind "control" and "avoid". Kind 0
// (reachability control, "control (" phi " U " psi ")"): can the
// controller, choosing among the controllable transitions, force the model
// into psi while staying in phi? Kind 1 (safety control, "safety control
// (...)"): can it keep the model out of psi? The search builds the symbolic
// state graph forwards and propagates winning parts backwards on the fly
// through the states' game operations (PWNode::update_reach,
// PWNode::update_safety); it answers with a ControlResult holding the
// verdict and the strategy.
//
// Ownership: as every temporal property, it owns its operand handles. The
// graph lives for one evaluation: the strategy in the result holds copies
// of the regions it needs.

#include <cstdint>
#include <string>

#include "properties/temporal.hpp"

namespace tivak {

class GraphNode;

namespace property {

class ControlReach : public TemporalProperty {
 public:
  ControlReach(SExpression left, SExpression right, int kind, int line);
  int kind() const { return kind_; }
  std::string to_string() const override;
  bool is_control() const override;  // kind != 2
  // The synthesis. Goal states are never expanded, nor states where phi
  // fails (an initial state where it fails loses at once); backward work
  // goes before the next expansion. An interrupt
  // stops it with the verdict found so far, marked as a possible
  // under-approximation of the controller's winning states (reachability)
  // or over-approximation of its safe ones (safety).
  PResult* eval(PState& state) const override;
  ControlReach* copy(CTS& target) const override;
  ControlReach* abstract_copy(CTS& target, const CellSet& kept) const override;
  ControlReach* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  ControlReach* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  int kind_;
};

}  // namespace property

// Graph nodes made and winning-part changes of the syntheses since
// start-up (the benchmarks read them).
extern uint64_t synthesis_nodes;
extern uint64_t synthesis_updates;

// Deletes every node of a game graph with the regions of their strategies
// (of the store's region kind) and releases every state.
void release_game_graph(GraphNode* root, int region_kind);

}  // namespace tivak
