#pragma once
// The choice of representation for a job's initial symbolic state.
//
// One table, read top to bottom within the job's computation mode: the
// first row whose condition holds names the class of the initial state and
// the factory that builds it. Every successor, passed list and waiting list
// of the job is derived from that state, so the choice is made once per
// job. The conditions read mode, zones, has_cost, control, cost_question,
// cost_mode, pdbm, split, integer_params, ihc and the number of parameters
// of the model. A property that reads costs needs states that carry them:
// with zones, cost zones as polyhedra on stopwatch models; parametric
// zones carry none and refuse.
//
// A row without factory ends the process with its text: the combinations
// that are refused (costs with controller synthesis on stopwatch state
// classes without zones, cost questions on parametric zones).

#include <cstdint>
#include <vector>

#include "states/job_settings.hpp"

namespace tivak {

class PState;

struct InitialStateRow {
  uint8_t mode;
  // Whether the row applies, from the settings and the model's number of
  // parameters.
  bool (*condition)(const JobSettings& job, uint32_t nparams);
  // The class built, e.g. "VSClass" or "VPSClass<PInterval>"; "refused"
  // for the refused combination.
  const char* kind;
  // Builds the new initial state (owned by the caller); null for the
  // refused combination.
  PState* (*factory)(const JobSettings& job);
  // The error text printed when the factory is null.
  const char* refusal = "";
};

// Every row, in reading order (modes 0 to 4).
const std::vector<InitialStateRow>& initial_state_table();

// The first row of the job's mode whose condition holds. Every mode has a
// last row that always holds.
const InitialStateRow& choose_initial_state(const JobSettings& job, uint32_t nparams);

// The row builds clock zones (plain, cost, backward cost, polyhedral or
// parametric ones): the states that "no_abstract" leaves without
// extrapolation.
bool builds_clock_zones(const InitialStateRow& row);

}  // namespace tivak
