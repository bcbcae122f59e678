#include "jobs/retime_job.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "states/vsstate.hpp"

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

void RetimeJob::run() {
  // The replay's first class is the job's; each class fired from it keeps
  // its predecessor alive.
  std::unique_ptr<VSState> initial(replay_state(*this));
  // The global-time cost classes keep integer bounds on the dates.
  if (has_cost && mode == 1 && sequence_has_fraction(sequence_, *initial))
    fatal("Fractional dates are not available when retiming a timed model with costs");
  VSState* current = initial.get();
  std::vector<const Transition*> trace;
  std::string fired;
  for (const Firing& f : sequence_) {
    trace.push_back(f.transition);
    auto* next = static_cast<VSState*>(fire_firing(*current, f));
    if (next == nullptr) {
      report_not_firable(f, fired);
      release_chain(initial.get(), current);
      return;
    }
    current = next;
    if (!fired.empty()) fired += ", ";
    fired += firing_to_string(f);
  }
  print_schedule(current, trace);
  release_chain(initial.get(), current);
}

bool RetimeJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool RetimeJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
