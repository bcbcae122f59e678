#pragma once
// Guide: a property installed in a job (JobSettings::guide) whose
// evaluation gives the successors of the job's discrete states their
// heuristic (VSState::compute_heuristic, when JobSettings::guide_heuristic
// is set and the model has no cost heuristic). The property and the nested
// job that evaluates it live in the layers above, which implement this
// base. The job does not own its guide; whoever installs it keeps it alive
// while the job's states are built.

#include "numeric/avalue.hpp"

namespace tivak {

struct JobSettings;

class Guide {
 public:
  virtual ~Guide() = default;
  // Evaluates the guide for a successor built in `job`. When the answer is
  // a cost, writes it to `heuristic` and its extra flag to `flag` and
  // returns true; otherwise leaves both and returns false.
  virtual bool guide_heuristic(const JobSettings& job, Avalue& heuristic, bool& flag) const = 0;
};

}  // namespace tivak
