#pragma once
// The explicit-state-graph types that the state interface refers to, as far
// as this layer needs them: graph nodes with their predecessor, successor
// and strategy entries, and the graph-node stores and waiting lists of
// controller synthesis. The stores and strategy-list operations are
// stand-ins until the state graph exists: they stop the program with a
// "... not available yet" error.
//
// Ownership: a graph node does not own its state. It owns its successor
// entries, its strategy entries and its winning part. Region slots and the
// winning part are type-erased owners (a Boolean, a union of DBMs or a
// polyhedron, by the representation), deleted with the correct type.

#include <cstdint>
#include <memory>
#include <vector>

#include "states/local_strategy.hpp"

namespace tivak {

class PWNode;
class Transition;

class GraphNode;

struct PredInfo {
  GraphNode* node = nullptr;
  const Transition* transition = nullptr;
};

struct SuccInfo {
  SuccInfo(GraphNode* successor, const Transition* fired) : node(successor), transition(fired) {}
  GraphNode* node;
  const Transition* transition;
  // Two region slots, empty when the entry is made.
  std::shared_ptr<void> first_region;
  std::shared_ptr<void> second_region;
  // Cleared when the successor's winning part changes, set again once the
  // regions are recomputed.
  bool up_to_date = false;
  // A copy of the successor's domain, when the representation keeps one.
  std::shared_ptr<void> domain;
};

class GraphNode {
 public:
  // Takes the depth from the state, then lets the state attach an empty
  // winning part.
  explicit GraphNode(PWNode* state);
  // Also sets the initial winning part from the goal flag.
  GraphNode(PWNode* state, bool goal);
  GraphNode(const GraphNode&) = delete;
  GraphNode& operator=(const GraphNode&) = delete;

  PWNode* state() const { return state_; }
  int32_t depth() const { return depth_; }
  std::shared_ptr<void>& winning() { return winning_; }
  std::vector<PredInfo>& predecessors() { return predecessors_; }
  std::vector<std::unique_ptr<SuccInfo>>& successors() { return successors_; }
  // Successor entries with a pending update.
  uint32_t& pending() { return pending_; }
  std::vector<LocalStrategy>& strategies() { return strategies_; }

 private:
  PWNode* state_;
  int32_t depth_;
  std::shared_ptr<void> winning_;
  std::vector<PredInfo> predecessors_;
  std::vector<std::unique_ptr<SuccInfo>> successors_;
  uint32_t pending_ = 0;
  std::vector<LocalStrategy> strategies_;
};

// A waiting list of graph nodes.
class WaitingGN {
 public:
  virtual ~WaitingGN() = default;
};

// A graph-node store: the region kind (0 discrete states, 1 state classes
// and clock zones, 5 polyhedral classes) and the forward and backward
// waiting lists (not owned).
class PassedGN {
 public:
  PassedGN(int region_kind, WaitingGN& forward, WaitingGN& backward)
      : region_kind_(region_kind), forward_(&forward), backward_(&backward) {}
  virtual ~PassedGN() = default;
  int region_kind() const { return region_kind_; }

 protected:
  int region_kind_;
  WaitingGN* forward_;
  WaitingGN* backward_;
};

// Stand-ins: constructing one stops the program.
class PassedGNEq : public PassedGN {
 public:
  PassedGNEq(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
};
class PassedGNInc : public PassedGN {
 public:
  PassedGNInc(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
};
class PassedGNEqNC : public PassedGN {
 public:
  PassedGNEqNC(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
};

// Strategy-list operations (stand-ins).
void add_local_strategy(int region_kind, std::vector<LocalStrategy>& list,
                        const LocalStrategy& entry);
void merge_local_strategies(int region_kind, std::vector<LocalStrategy>& list,
                            const std::vector<LocalStrategy>& other);
void clear_local_strategies(GraphNode& node, int region_kind);

}  // namespace tivak
