#include "jobs/simulation_job.hpp"

#include <iostream>
#include <memory>
#include <utility>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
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
  const Replay replay = fire_sequence(*initial, sequence_);
  if (replay_complete(replay, sequence_, "state")) print_reached(*replay.last);
  release_chain(initial.get(), replay.last);
}

void SimulationJob::print_reached(PState& state) const {
  // The firable transitions run allow conditions and interval bounds: an
  // interrupt may cut them short, so everything is read before it is
  // printed.
  const std::string text = state.to_string();
  std::string condition;
  if (!quiet && model_->nparams() > 0) {
    std::unique_ptr<PResult> rc(state.get_rc());
    condition = rc->to_string();
  }
  const std::string enabled = quiet ? "" : state.transition_names(false);
  const std::string firable = quiet ? "" : state.transition_names(true);
  if (work_cut_short) {
    warning("Interrupted while reading the state reached: no state is printed");
    return;
  }
  std::cout << colorize(use_colors, text, 36) << std::endl;
  if (quiet) return;
  if (model_->nparams() > 0) {
    info("Parametric reachability condition: ");
    std::cout << condition << std::endl;
  }
  info("Enabled: " + enabled);
  info("Firable: " + firable);
}

bool SimulationJob::uses_parameters() const { return sequence_has_unbound_parameter(sequence_); }

bool SimulationJob::needs_time() const { return sequence_has_date(sequence_); }

}  // namespace tivak
