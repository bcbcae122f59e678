#include "jobs/simulation_job.hpp"

#include <iostream>
#include <memory>
#include <utility>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/pstate.hpp"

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

void SimulationJob::run() {
  // The initial state is the job's; the states fired from it form a chain
  // in which each keeps its predecessor alive. A fractional date needs
  // polyhedral states: in the time mode those of the stopwatch mode, whose
  // speeds are all 1 here (the settings outlive the states).
  JobSettings polyhedral(*this);
  std::unique_ptr<PState> initial(initial_state());
  if (mode == 1 && sequence_has_fraction(sequence_, *initial)) {
    polyhedral.mode = 2;
    initial.reset(initial_state(polyhedral));
  }
  PState* current = initial.get();
  std::string fired;
  for (const Firing& f : sequence_) {
    auto* next = static_cast<PState*>(fire_firing(*current, f));
    if (next == nullptr) {
      report_not_firable(f, fired);
      release_chain(initial.get(), current);
      return;
    }
    current = next;
    if (!fired.empty()) fired += ", ";
    fired += firing_to_string(f);
  }
  std::cout << colorize(use_colors, current->to_string(), 36) << std::endl;
  if (!quiet) {
    if (model_->nparams() > 0) {
      info("Parametric reachability condition: ");
      std::unique_ptr<PResult> rc(current->get_rc());
      std::cout << rc->to_string() << std::endl;
    }
    info("Enabled: " + current->transition_names(false));
    info("Firable: " + current->transition_names(true));
  }
  release_chain(initial.get(), current);
}

bool SimulationJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool SimulationJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
