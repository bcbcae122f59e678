#include "jobs/retime_job.hpp"

#include <utility>

namespace tivak {

RetimeJob::RetimeJob(uint32_t id, FiringSequence sequence, CTS* model,
                     const OptionsMap& options)
    : Job(id, model, options), sequence_(std::move(sequence)) {
  no_abstract = true;
  no_warnings = true;
  compute_mode();
}

RetimeJob::~RetimeJob() { release_sequence(sequence_); }

std::string RetimeJob::to_string() const {
  if (quiet) return "";
  if (sequence_.empty()) return "No sequence to retime";
  return "Retiming " + sequence_to_string(sequence_);
}

void RetimeJob::run() { run_stand_in("retiming not available yet"); }

bool RetimeJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool RetimeJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
