#include "jobs/graph_job.hpp"

#include "model/cts.hpp"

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

void GraphJob::run() { run_stand_in("state graph computation not available yet"); }

}  // namespace tivak
