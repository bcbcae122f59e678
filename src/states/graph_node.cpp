#include "states/graph_node.hpp"

#include "driver/console.hpp"
#include "states/pwnode.hpp"

namespace tivak {

namespace {

[[noreturn]] void graph_not_available(const char* what) {
  fatal(std::string(what) + " not available yet");
}

}  // namespace

GraphNode::GraphNode(PWNode* state) : state_(state), depth_(state->depth()) {
  state_->init_gn(*this);
}

GraphNode::GraphNode(PWNode* state, bool goal) : GraphNode(state) {
  state_->init_winning(*this, goal);
}

PassedGNEq::PassedGNEq(int region_kind, uint32_t, WaitingGN& forward, WaitingGN& backward)
    : PassedGN(region_kind, forward, backward) {
  graph_not_available("graph-node stores are");
}

PassedGNInc::PassedGNInc(int region_kind, uint32_t, WaitingGN& forward, WaitingGN& backward)
    : PassedGN(region_kind, forward, backward) {
  graph_not_available("graph-node stores are");
}

PassedGNEqNC::PassedGNEqNC(int region_kind, uint32_t, WaitingGN& forward, WaitingGN& backward)
    : PassedGN(region_kind, forward, backward) {
  graph_not_available("graph-node stores are");
}

void add_local_strategy(int, std::vector<LocalStrategy>&, const LocalStrategy&) {
  graph_not_available("local strategies are");
}

void merge_local_strategies(int, std::vector<LocalStrategy>&, const std::vector<LocalStrategy>&) {
  graph_not_available("local strategies are");
}

void clear_local_strategies(GraphNode&, int) { graph_not_available("local strategies are"); }

}  // namespace tivak
