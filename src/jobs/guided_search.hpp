#pragma once
// Reachability searches that run nested jobs on other models, so they live
// with the jobs.
//
// HPEU, "E (" X " U " Y ") (hyperrectangle parameter abstraction guided)":
// a best-first search for Y through X guided by the state graph of a
// parameter-free model that has every run of the job's model (the guide).
// A concrete node is kept only when its guide counterpart can reach a
// guide goal, and is ordered by its path length plus the counterpart's
// distance to the nearest guide goal. The guide is explored on the
// discrete part ("hpa") or with state classes and equality convergence
// ("hpa"="sc"), whatever the job's own representation.
//
// The guide's model is the job's with every interval parameter replaced by
// its bounds and the interval [0, inf[ at speed 1 for every transition
// whose speed is not 1; the discrete guide also drops the priorities. Each
// change only adds runs, so a concrete path is a guide path, and a guide
// node that reaches no guide goal has no concrete counterpart that reaches
// Y: pruning never loses an answer. With time a transition of lower
// priority may fire while one of higher priority is enabled, which the
// untimed rule forbids: hence no priorities on the discrete guide. Under
// the rule of state classes a transition of higher priority holds a lower
// one back only through its upper end, so wider intervals only add runs
// there; and a run that clock zones allow (the lower one fires while the
// higher one is still below its lower end) is one that classes allow.
//
// Where X or Y read the path (a step limit, a transition name), every edge
// into a guide node counts: the node is a goal when Y holds on some edge,
// and is explored when X holds and Y fails on some edge. (The guide is
// explored breadth first, so a node's own path is a shortest one, and step
// limits only bound the depth from above.)
//
// An interrupt stops the guide's exploration or the search; either way
// the result is the search's so far, with the status of an interrupted
// search (possible under-approximation).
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
  bool goal = false;      // Y holds on an edge into it
  bool explored = false;  // queued for expansion (X and not Y on an edge into it)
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
  // False when an interrupt stopped the exploration: the guide then lacks
  // runs and prunes nothing soundly.
  bool complete() const { return complete_; }
  // The node of the concrete state `s`: the guide path of s's firings from
  // the start. Ends the process when the guide has no such path.
  HPNode* node_of(const PState& s) const;

 private:
  std::unique_ptr<PropertyJob> job_;
  std::unique_ptr<PState> initial_;
  std::vector<std::unique_ptr<HPNode>> nodes_;  // discovery order
  bool complete_ = false;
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
