#pragma once
// Reachability searches that run nested jobs on other models, so they live
// with the jobs:
//
// - HPEU, "E (" X " U " Y ") (hyperrectangle parameter abstraction guided)":
//   a best-first search for Y through X guided by the state graph of the
//   model with every interval parameter replaced by its bounds (the guide).
//   A concrete node is kept only when its guide counterpart can reach a
//   guide goal, and is ordered by its path length plus the counterpart's
//   distance to the nearest guide goal. The guide is explored without
//   parameters, on the discrete part ("hpa") or with state classes and
//   equality convergence ("hpa"="sc").
// - EEU, "EF (" Y ") (lazy)": reachability by abstraction refinement. Each
//   conjunct of Y starts a partition of the variables it reads; a partition
//   is refined on reduced models (restricted copies over some variables),
//   adding the variables that the goal traces of a reduced model read
//   outside it, until a trace reads only kept variables (reachable) or a
//   reduced model shows the goal unreachable.
// - CostEU_EEU, "mincost E (" X " U " Y ") (EEU special)": the search EEU
//   runs on each reduced model: best-first by path length, goal states
//   queued even when covered, goal traces collected up to the number asked.
// - LEU, "EF (" Y ") with global invariant (" X ") (lazy guided)": a
//   minimum-cost search guided by an EEU. Its minimum-cost search is not
//   available yet: evaluating it is a stand-in ("[error] guided lazy
//   reachability not available yet", status 1).
//
// No input syntax builds EEU, CostEU_EEU or LEU.
//
// Ownership: every nested job owns its model and its property (a copy) and
// is destroyed, with the nodes built on it, before the evaluation returns.
// Building a nested initial state sets the process-wide analysed_cts; the
// searches restore it at once.

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "properties/temporal.hpp"

namespace tivak {

class Job;
class PropertyJob;

namespace property {

// A node of the guide graph. The guide owns the nodes and their states.
struct HPNode {
  explicit HPNode(PState* s) : state(s) {}
  bool key_less(const HPNode& other) const;
  // The node reached by the edge of that transition index, or null.
  HPNode* succ_by(uint32_t index) const;

  PState* state;
  std::vector<HPNode*> preds;                         // one entry per edge in
  std::vector<std::pair<uint32_t, HPNode*>> succs;    // (transition index, node)
  int32_t dist = 0;      // edges to the nearest goal node; 0 when none
  bool to_goal = false;  // a goal node is reachable (goal nodes included)
};

struct LtHPN {
  bool operator()(const HPNode* a, const HPNode* b) const { return a->key_less(*b); }
};

// The guide graph of one evaluation and the nested job it was explored in
// (on the parameter-free copy of the job's model, with a copy of the
// property). The destructor frees the nodes' states (children before
// parents), the nested initial state, then the nested job and its model.
class Guide {
 public:
  Guide(const TemporalProperty& property, PState& start);
  ~Guide();
  Guide(const Guide&) = delete;
  Guide& operator=(const Guide&) = delete;

  HPNode* root() const { return nodes_.front().get(); }
  size_t size() const { return nodes_.size(); }

 private:
  std::unique_ptr<PropertyJob> job_;
  std::unique_ptr<PState> initial_;
  std::vector<std::unique_ptr<HPNode>> nodes_;  // discovery order
};

// Figures of the last guided evaluation, for tests and benchmarks.
struct GuidedStats {
  uint64_t guides_built = 0;  // since the start of the process
  uint64_t guide_nodes = 0;   // of the last guide
  uint64_t visited = 0;       // nodes expanded by the last search
};
extern GuidedStats guided_stats;

class HPEU : public TemporalProperty {
 public:
  HPEU(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  PResult* eval(PState& state) const override;
  HPEU* copy(CTS& target) const override;
  HPEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  HPEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  HPEU* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

class EEU : public TemporalProperty {
 public:
  EEU(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  PResult* eval(PState& state) const override;
  EEU* copy(CTS& target) const override;
  EEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  EEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  EEU* eliminate_references(CTS& target, const Bindings& bindings) const override;

  PState* start_state() const { return start_state_; }

 private:
  // The state of the last evaluation (not owned).
  mutable PState* start_state_ = nullptr;
};

class CostEU_EEU : public TemporalProperty {
 public:
  CostEU_EEU(SExpression left, SExpression right, PState* start, int line);
  std::string to_string() const override;
  bool uses_cost() const override;  // true
  // A new CostResult: the least path length to Y, with the traces.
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
  CellSet variables;          // the read set it started from
  CellSet working_variables;  // the variables of its current reduced model
  bool dirty;                 // must be refined (again)
  std::list<std::string> trace;
};

// One candidate variable set of the refinement loop and the trace that
// produced it.
struct VSitem {
  CellSet variables;
  std::list<std::string> trace;
};

// Fewer variables first; equal sizes in lexicographic order of the keys.
struct cmpvs {
  bool operator()(const VSitem& a, const VSitem& b) const;
};

// The refinement loop of one partition: true when a goal trace is accepted,
// which is then left in `trace`; `working` ends as the variable set of the
// last reduced model.
bool concretise(const property::EEU& eeu, const Job& job, const CellSet& variables,
                CellSet& working, std::list<std::string>& trace);

}  // namespace tivak
