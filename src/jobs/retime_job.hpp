#pragma once
// RetimeJob: the job written "retime": replays a given firing sequence
// symbolically and prints a schedule of firing dates. Owns the firing records
// of its sequence, as the simulation job does. An interrupt stops the
// replay or the schedule: a warning says where, and no schedule is printed.

#include "jobs/firing.hpp"
#include "jobs/job.hpp"

namespace tivak {

class RetimeJob : public Job {
 public:
  // As the simulation job: Job constructor with the file's options, sequence
  // taken over, no_abstract and no_warnings on, mode computed.
  RetimeJob(uint32_t id, FiringSequence sequence, CTS* model, const OptionsMap& options);
  ~RetimeJob() override;

  // Empty when quiet; else "No sequence to retime" for an empty sequence,
  // else "Retiming " and the sequence.
  std::string to_string() const override;
  void run() override;
  bool uses_parameters() const override;
  bool needs_time() const override;

  const FiringSequence& sequence() const { return sequence_; }

 private:
  FiringSequence sequence_;
};

}  // namespace tivak
