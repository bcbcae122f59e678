#pragma once
// SimulationJob: the job written "simulate": fires a given sequence of
// transitions, each optionally at a date, from the initial state. Owns the
// firing records of its sequence (their dates are released by the destructor,
// before the Job part). An interrupt stops the firings: a warning says at
// which firing, and no state is printed.

#include "jobs/firing.hpp"
#include "jobs/job.hpp"

namespace tivak {

class PState;

class SimulationJob : public Job {
 public:
  // Job constructor with the file's options; takes over the sequence; switches
  // no_abstract and no_warnings on; computes the mode. Takes ownership of the
  // model.
  SimulationJob(uint32_t id, FiringSequence sequence, CTS* model, const OptionsMap& options);
  ~SimulationJob() override;

  // Empty when quiet; else "Printing initial state" for an empty sequence,
  // else "Firing " and the sequence.
  std::string to_string() const override;
  void run() override;
  bool uses_parameters() const override;  // some date has an unbound parameter
  bool needs_time() const override;       // some firing carries a date

  const FiringSequence& sequence() const { return sequence_; }

 private:
  // Prints the state reached, then unless quiet the parametric condition
  // (with parameters) and the enabled and firable transitions; only a
  // warning when an interrupt cut their reading short.
  void print_reached(PState& state) const;

  FiringSequence sequence_;
};

}  // namespace tivak
