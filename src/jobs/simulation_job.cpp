#include "jobs/simulation_job.hpp"

#include <utility>

namespace tivak {

SimulationJob::SimulationJob(uint32_t id, FiringSequence sequence, CTS* model,
                             const OptionsMap& options)
    : Job(id, model, options), sequence_(std::move(sequence)) {
  no_abstract = true;
  no_warnings = true;
  compute_mode();
}

SimulationJob::~SimulationJob() { release_sequence(sequence_); }

std::string SimulationJob::to_string() const {
  if (quiet) return "";
  if (sequence_.empty()) return "Printing initial state";
  return "Firing " + sequence_to_string(sequence_);
}

void SimulationJob::run() { run_stand_in("simulation not available yet"); }

bool SimulationJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool SimulationJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
