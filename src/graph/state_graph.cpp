#include "graph/state_graph.hpp"

#include <cassert>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "graph/waiting_gn.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"
#include "states/pstate.hpp"

namespace tivak {

GraphNode* build_state_graph(PWNode& initial, bool* complete) {
  WaitingListGN waiting(initial.job());
  std::unique_ptr<PassedGN> store(initial.init_passed_gn(waiting, waiting));
  GraphNode* root = store->put(initial.copy(nullptr), nullptr, false);
  waiting.add(root);
  bool stopped = false;
  while (GraphNode* n = waiting.get()) {
    if (interrupted.load()) {
      stopped = true;
      break;
    }
    // The store may replace n while its successors are put: `from` then
    // holds the replacement. The state stays alive through its successors.
    GraphNode* from = n;
    PWNode* state = n->state();
    std::unique_ptr<PWNiterator> it(state->successors());
    while (PWNode* s = it->next()) {
      GraphNode* r = store->put(s, &from, false);
      if (r->state() == s) {
        waiting.add(r);
      } else {
        s->release();
      }
    }
  }
  // An expansion cut short by an interrupt lost successors too.
  if (complete != nullptr) *complete = !stopped && !work_cut_short;
  return root;
}

namespace {

const std::string dashes(80, '-');

// The state's text (every symbolic state is a PState).
std::string text_of(const GraphNode& node) {
  return static_cast<const PState*>(node.state())->to_string();
}

// Nodes in breadth-first order from the root.
std::vector<GraphNode*> walk(GraphNode* root, std::unordered_map<GraphNode*, uint32_t>& number) {
  std::vector<GraphNode*> order{root};
  number.emplace(root, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    for (const SuccInfo& e : order[i]->successors()) {
      if (number.emplace(e.node, uint32_t(order.size())).second) order.push_back(e.node);
    }
  }
  return order;
}

}  // namespace

void print_state_graph(GraphNode* root, const std::string* note) {
  const bool inside = root->state()->job().nodes_inside;
  std::unordered_map<GraphNode*, uint32_t> number;
  const std::vector<GraphNode*> order = walk(root, number);
  std::string out = "digraph G {\nnode[shape=box];\n";
  // Node lines first, in number order, then the edges in the order of the
  // walk; both are written in chunks.
  auto flush = [&out](bool force) {
    if (force || out.size() > (size_t(1) << 20)) {
      std::cout.write(out.data(), std::streamsize(out.size()));
      out.clear();
    }
  };
  if (inside) {
    for (uint32_t k = 0; k < order.size(); ++k) {
      out += "C" + std::to_string(k) + "[ label = \"" + text_of(*order[k]) + "\"];\n";
      flush(false);
    }
    out += "\n";
  }
  for (uint32_t k = 0; k < order.size(); ++k) {
    const std::string from = "C" + std::to_string(k) + " -> C";
    for (const SuccInfo& e : order[k]->successors()) {
      out += from + std::to_string(number[e.node]) + " [ label= \"" + e.transition->name() +
             "\"];\n";
      flush(false);
    }
  }
  if (note != nullptr) out += "// " + *note + "\n";
  out += "}\n\n";
  if (!inside) {
    const std::string indent(37, ' ');
    for (uint32_t k = 0; k < order.size(); ++k) {
      out += dashes + "\n" + indent + "C" + std::to_string(k) + "\n" + dashes + "\n" +
             text_of(*order[k]) + "\n";
      flush(false);
    }
  }
  flush(true);
  std::cout.flush();
}

void release_state_graph(GraphNode* root, int strategy_regions) {
  // Every node once, marked as met: a graph stopped by an interrupt may
  // hold millions of nodes, which a table of the nodes met would take
  // seconds to walk.
  std::vector<GraphNode*> nodes{root};
  root->set_met();
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (const SuccInfo& e : nodes[i]->successors()) {
      if (e.node->met()) continue;
      e.node->set_met();
      nodes.push_back(e.node);
    }
  }
  if (strategy_regions >= 0)
    for (GraphNode* n : nodes) clear_local_strategies(*n, strategy_regions);
  // Each state is pinned until its turn, so no earlier release frees it;
  // one with live successor states goes with the last of them.
  for (GraphNode* n : nodes) {
    n->state()->set_pinned(false);
    n->state()->release();
  }
  for (GraphNode* n : nodes) delete n;
}

}  // namespace tivak
