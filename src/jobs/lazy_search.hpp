#pragma once
// Lazy reachability by abstraction refinement. No input syntax builds
// these operators.
//
// - EEU, "EF (" Y ") (lazy)": each conjunct of Y starts a partition of the
//   variables it reads. A partition is refined on reduced models
//   (restricted copies of the model over some variables and the
//   transitions writing them) searched by CostEU_EEU: a goal trace that
//   reads variables outside the reduced model makes a larger candidate; a
//   trace reading only kept variables is accepted; a reduced model that
//   holds only the candidate's variables and shows the goal unreachable
//   settles the partition as unreachable. Partitions whose variable sets
//   meet are merged and refined again. The answer is a Boolean result with
//   the partial flag and one trace per partition.
// - CostEU_EEU, "mincost E (" X " U " Y ") (EEU special)": the search run
//   on each reduced model: best-first by cost (the node counter in a job
//   with counter_cost), goal states queued even when covered, goal traces
//   of the best cost collected up to the number of traces asked. The
//   states build its results (PState::init_cost_result, cost_result), so a
//   state holding parameter valuations passes them on with its cost.
// - LEU, "EF (" Y ") with global invariant (" X ") (lazy guided)": the
//   minimum-cost search (CostEU) on a copy of the model in a nested job
//   with counter_cost whose guide is an EEU over the same operands: every
//   successor there evaluates that guide (EEU::guide_heuristic). The
//   answer is the CostEU result, its traces mapped onto the job's model.
//
// Ownership: every reduced model belongs to its nested job, which owns its
// property and is destroyed before the next candidate; building its
// initial state sets analysed_cts, which is restored at once; the model of
// the search (current_cts) is the reduced one only while its search runs,
// then the one it was before. LEU's nested job, its model copy and its
// guide live for one evaluation; the guide goes after the nested job's
// last state and before the nested job. Each guide evaluation builds and
// destroys its own nested job and model copy.

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "properties/temporal.hpp"
#include "states/guide.hpp"

namespace tivak {

class Job;

namespace property {

class EEU : public TemporalProperty, public Guide {
 public:
  EEU(SExpression left, SExpression right, int line);
  std::string to_string() const override;  // X is not printed
  PResult* eval(PState& state) const override;
  EEU* copy(CTS& target) const override;
  EEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  EEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  EEU* eliminate_references(CTS& target, const Bindings& bindings) const override;

  // Evaluates a copy of this property in a nested job on a copy of the
  // job's model (no guide there, counter_cost, refinement bound 30) from
  // that copy's initial state; a cost answer becomes the heuristic and its
  // extra flag the flag. This property answers a Boolean, which leaves the
  // heuristic as copied from the parent.
  bool guide_heuristic(const JobSettings& job, Avalue& heuristic, bool& flag) const override;

  // The state of the last evaluation (not owned).
  PState* start_state() const { return start_state_; }

 private:
  mutable PState* start_state_ = nullptr;
};

class CostEU_EEU : public TemporalProperty {
 public:
  CostEU_EEU(SExpression left, SExpression right, PState* start, int line);
  std::string to_string() const override;
  bool uses_cost() const override;  // true
  PResult* eval(PState& state) const override;
  CostEU_EEU* copy(CTS& target) const override;
  CostEU_EEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  CostEU_EEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  CostEU_EEU* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  PState* start_state_;  // not owned
};

class LEU : public TemporalProperty {
 public:
  LEU(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  PResult* eval(PState& state) const override;
  LEU* copy(CTS& target) const override;
  LEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  LEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LEU* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

}  // namespace property

// One group of goal conjuncts of the lazy search.
struct Partition {
  Partition(const CellSet& vars, bool d) : variables(vars), working_variables(vars), dirty(d) {}
  CellSet variables;          // the read set it started from (printed only)
  CellSet working_variables;  // the variables of its current reduced model
  bool dirty;                 // must be refined (again)
  std::list<std::string> trace;  // the accepted goal trace
};

// A candidate variable set and the trace that produced it.
struct VSitem {
  CellSet variables;
  std::list<std::string> trace;
};

// Fewer variables first; equal sizes in lexicographic order of the keys.
// Equal sets are one candidate, whatever the traces.
struct cmpvs {
  bool operator()(const VSitem& a, const VSitem& b) const {
    if (a.variables.size() != b.variables.size()) return a.variables.size() < b.variables.size();
    return a.variables < b.variables;
  }
};

// The refinement loop of one partition: true when a goal trace is
// accepted, which is then copied into `trace`; `working` is left as the
// variable set of the last reduced model.
bool concretise(const property::EEU& eeu, const Job& job, const CellSet& variables,
                CellSet& working, std::list<std::string>& trace);

}  // namespace tivak
