#pragma once
// The symbolic state graph of the "graph" job: built from the initial state
// with the graph store of its representation (PWNode::init_passed_gn), so
// the graph has one node per state kept by that store, and printed as
// Graphviz text.
//
// Ownership: the nodes and their states outlive the store; the caller of
// build_state_graph ends the graph with release_state_graph, which deletes
// every node and releases every state (the initial state handed in stays
// the caller's: the graph starts from a copy).

#include <cstdint>
#include <string>

namespace tivak {

class GraphNode;
class PWNode;

// Explores every state from `initial` and returns the root node. The
// exploration polls the interrupt flag before each expansion; on an
// interrupt it stops there, and `complete` (when given) becomes false (true
// otherwise): the nodes still waiting then have no successor edge, and the
// node whose expansion an interrupt cut short (in an action, say) lacks
// some.
GraphNode* build_state_graph(PWNode& initial, bool* complete = nullptr);

// Writes the graph to the standard output: "digraph G {", "node[shape=box];",
// the node lines (unless the job's "nodes"="out"), the edge lines, "}" and
// an empty line; with "nodes"="out" one block per node follows, between
// lines of 80 dashes. Nodes are numbered C0 (the root), C1, ... in the order
// of a breadth-first walk. A `note`, when given, is written as a Graphviz
// comment line ("// " and the note) just before the "}", so that the text
// stays a graph that dot reads.
void print_state_graph(GraphNode* root, const std::string* note = nullptr);

// Deletes every node of the graph and releases every state; with
// `strategy_regions` (a region kind, 0 or more) the local strategies of
// every node go first (clear_local_strategies).
void release_state_graph(GraphNode* root, int strategy_regions = -1);

}  // namespace tivak
