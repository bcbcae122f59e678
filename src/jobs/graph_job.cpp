#include "jobs/graph_job.hpp"

#include <memory>
#include <string>

#include "driver/console.hpp"
#include "graph/state_graph.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"

namespace tivak {

GraphJob::GraphJob(uint32_t id, CTS* model, const OptionsMap& options)
    : Job(id, model, options) {
  // With zones the zones are always extrapolated; without them nothing is
  // abstracted, whatever "no_abstract" said.
  no_abstract = !zones;
  model_->analyse();
  compute_mode();
}

std::string GraphJob::to_string() const {
  if (quiet) return "";
  return "Computing the (symbolic) graph.";
}

void GraphJob::run() {
  std::unique_ptr<PState> state(initial_state());
  bool complete = true;
  GraphNode* root = build_state_graph(*state, &complete);
  // An interrupt stops the exploration: what was built is printed, with a
  // warning. Quiet output is the graph text alone, for dot: the warning
  // goes inside it as a comment.
  static const std::string partial =
      "Interrupted: the graph is partial, states still waiting or being expanded lack "
      "successors";
  const std::string note = "[warning] " + partial;
  print_state_graph(root, !complete && quiet ? &note : nullptr);
  if (!complete && !quiet) warning(partial);
  release_state_graph(root);
}

}  // namespace tivak
