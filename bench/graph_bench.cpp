// State-graph benchmark: the graph of Fischer's mutual-exclusion protocol
// for N processes (default 8) under state classes, built from the graph
// job's initial state with its own graph store and printed in the
// "nodes"="out" form to /dev/null. Prints the nodes and edges, the build and
// print times, nodes built per second and the peak resident size.
//
// Usage: graph_bench [N]


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "graph/state_graph.hpp"
#include "jobs/job.hpp"
#include "states/graph_node.hpp"
#include "states/pstate.hpp"
#include "bench_support.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

// The same protocol as the state-space benchmark's, with a graph job.
std::string fischer_model(int n) {
  std::ostringstream m;
  m << "initially { int id = 0; int incs = 0; int[" << n << "] pc = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition req [0, inf] when (pc[$i] == 0 && id == 0) { pc[$i] = 1; }\n"
    << "  transition set [0, 2] when (pc[$i] == 1) { id = $i + 1; pc[$i] = 2; }\n"
    << "  transition enter [3, inf] when (pc[$i] == 2 && id == $i + 1) { pc[$i] = 3; incs++; }\n"
    << "  transition retry [0, inf] when (pc[$i] == 2 && id != $i + 1) { pc[$i] = 0; }\n"
    << "  transition exit [0, inf] when (pc[$i] == 3) { pc[$i] = 0; id = 0; incs--; }\n"
    << "}\n";
  m << "graph [nodes = out]\n";
  return m.str();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc >= 2 ? std::atoi(argv[1]) : 8;
  if (parse_test::parse_text(fischer_model(n)) != 0) return 1;
  Job& job = *parse_context->jobs.at(0);
  current_cts = job.model();
  std::unique_ptr<PState> initial(job.initial_state());

  const double t0 = cpu_seconds();
  bool complete = false;
  GraphNode* root = build_state_graph(*initial, &complete);
  const double t1 = cpu_seconds();

  // Nodes and edges, by a walk from the root.
  std::vector<GraphNode*> order{root};
  std::unordered_set<GraphNode*> seen{root};
  uint64_t edges = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    for (const SuccInfo& e : order[i]->successors()) {
      ++edges;
      if (seen.insert(e.node).second) order.push_back(e.node);
    }
  }

  std::ofstream null("/dev/null");
  std::streambuf* out = std::cout.rdbuf(null.rdbuf());
  const double t2 = cpu_seconds();
  print_state_graph(root);
  const double t3 = cpu_seconds();
  std::cout.rdbuf(out);

  const double peak = peak_bytes();
  std::printf("%-8s %3s %10s %10s %9s %12s %9s %10s %10s\n", "model", "N", "nodes", "edges",
              "build (s)", "nodes/s", "print (s)", "peak (MB)", "B/node");
  std::printf("%-8s %3d %10zu %10llu %9.2f %12.0f %9.2f %10.1f %10.1f%s\n", "fischer", n,
              order.size(), (unsigned long long)edges, t1 - t0,
              t1 > t0 ? double(order.size()) / (t1 - t0) : 0.0, t3 - t2, peak / 1e6,
              peak / double(order.size()), complete ? "" : "  (interrupted)");
  release_state_graph(root);
  initial.reset();
  for (Job* j : parse_context->jobs) delete j;
  parse_context->jobs.clear();
  delete parse_context;
  parse_context = nullptr;
  return 0;
}
