#include "states/graph_node.hpp"

#include "driver/console.hpp"
#include "states/pwnode.hpp"

namespace tivak {

namespace {

[[noreturn]] void graph_not_available(const char* what) {
  fatal(std::string(what) + " not available yet");
}

}  // namespace

GraphNode::GraphNode(PWNode* state) : state_(state), depth_(uint32_t(state->depth())) {
  state_->init_gn(*this);
}

GraphNode::GraphNode(PWNode* state, bool goal) : GraphNode(state) {
  state_->init_winning(*this, goal);
}

bool GraphNode::add_pred(GraphNode* p, const Transition* t) {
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

void add_local_strategy(int, std::vector<LocalStrategy>&, const LocalStrategy&) {
  graph_not_available("local strategies are");
}

void merge_local_strategies(int, std::vector<LocalStrategy>&, const std::vector<LocalStrategy>&) {
  graph_not_available("local strategies are");
}

void clear_local_strategies(GraphNode&, int) { graph_not_available("local strategies are"); }

}  // namespace tivak
