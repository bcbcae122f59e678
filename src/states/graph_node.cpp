/*
 * Keeps a node's incoming edges here and leaves outgoing edges, restriction and winning parts to
 * the state it wraps.
 */
#include "states/graph_node.hpp"

#include "driver/console.hpp"
#include "states/pwnode.hpp"

namespace tivak {

GraphNode::GraphNode(PWNode* state) : state_(state), depth_(uint32_t(state->depth())) {
  state_->init_gn(*this);
}

// The delegated constructor runs first, so init_gn has attached the empty winning part before
// init_winning sets it.
GraphNode::GraphNode(PWNode* state, bool goal) : GraphNode(state) {
  state_->init_winning(*this, goal);
}

bool GraphNode::add_pred(GraphNode* p, const Transition* t) {
  // Only the exact pair is a duplicate: two transitions from the same p give two edges.
  for (const PredInfo& e : predecessors_)
    if (e.node == p && e.transition == t) return false;
  predecessors_.push_back(PredInfo{p, t});
  return true;
}

SuccInfo* GraphNode::add_succ(GraphNode* n, const Transition* t, PWNode* r) {
  return state_->add_succ_info(*this, t, r, n);
}

bool GraphNode::restricted(const PResult& r) { return state_->restriction(r); }

PResult* GraphNode::update_result(PResult* r) { return state_->winning_result(*this, r); }

bool GraphNode::is_winning() const { return state_->is_winning(*this); }

}  // namespace tivak
