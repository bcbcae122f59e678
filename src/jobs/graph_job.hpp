#pragma once
// GraphJob: the job written "graph": explores the whole symbolic state space
// from the initial state and prints it as a graph.

#include "jobs/job.hpp"

namespace tivak {

class GraphJob : public Job {
 public:
  // Job constructor with the file's options; then no_abstract := not zones
  // (overriding the option), the model analysis and the mode.
  GraphJob(uint32_t id, CTS* model, const OptionsMap& options);

  // "Computing the (symbolic) graph.", or empty when quiet.
  std::string to_string() const override;
  void run() override;
  bool uses_parameters() const override { return false; }
  bool needs_time() const override { return false; }
};

}  // namespace tivak
