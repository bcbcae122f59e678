/*
 * Fires the given sequence from an initial state class, then passes the last class reached to the
 * printer, which reads the dates back through the parent links, so the whole chain must outlive
 * the printing.
 */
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
    fatal_at_job("Fractional dates are not available when retiming a timed model with costs");
  const Replay replay = fire_sequence(*initial, sequence_);
  if (replay_complete(replay, sequence_, "schedule")) {
    // One entry per firing, in firing order: the cost schedule pairs trace[k] with the delay
    // between dates k and k + 1.
    std::vector<const Transition*> trace;
    trace.reserve(sequence_.size());
    for (const Firing& f : sequence_) trace.push_back(f.transition);
    // False means an interrupt only; when dates do not fit the classes' fractions, the call warns,
    // prints the names without dates and returns true.
    if (!print_schedule(static_cast<const VSState&>(*replay.last), trace, "", &sequence_))
      warning("Interrupted while computing the schedule: no schedule is printed");
  }
  // Also reached after an incomplete replay, which skips the printing.
  release_chain(initial.get(), replay.last);
}

bool RetimeJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool RetimeJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
