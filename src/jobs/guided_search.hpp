#pragma once
// Reachability searches that run nested jobs on other models, so they live
// with the jobs.
//
// HPEU, "E (" X " U " Y ") (hyperrectangle parameter abstraction guided)":
// a best-first search for Y through X guided by the state graph of the
// model with every interval parameter replaced by its bounds (the guide).
// A concrete node is kept only when its guide counterpart can reach a
// guide goal, and is ordered by its path length plus the counterpart's
// distance to the nearest guide goal. The guide is explored without
// parameters, on the discrete part ("hpa") or with state classes and
// equality convergence ("hpa"="sc").
//
// The lazy searches by abstraction refinement (EEU, CostEU_EEU, LEU) are in
// jobs/lazy_search.hpp; no input syntax builds them.
//
// Ownership: the nested job owns its model and its property (a copy) and
// is destroyed, with the nodes built on it, before the evaluation returns.
// Building a nested initial state sets the process-wide analysed_cts; the
// search restores it at once.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "properties/temporal.hpp"

namespace tivak {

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

}  // namespace property
}  // namespace tivak
