#pragma once
// The explicit graph of symbolic states: graph nodes with their predecessor
// and successor edges, the interface of the waiting lists that hold graph
// nodes, and the graph-node stores (passed stores) that decide whether a
// state becomes a new node or joins a node already in the graph. The state
// graph job, controller synthesis and the backward cost search build their
// graphs through these stores, which every representation makes in
// PWNode::init_passed_gn.
//
// Ownership:
// - A graph node does not own its state. It owns its edge lists, its
//   strategy entries and its winning part (a type-erased owner: a Boolean,
//   a union of DBMs or a polyhedron, by the representation). Edge regions
//   (caches, reached) are type-erased owners too.
// - A store does not own its nodes: the graph outlives the store. A store
//   pins the state of every node it makes (so that no release of another
//   state's chain frees it) and deletes only the nodes it replaces by a
//   larger one (inclusion store): it then unpins and releases the old
//   node's state, which goes once no live successor state refers to it.
//   Whoever ends the graph releases the rest (release_state_graph in the
//   graph layer).
//
// Layout: edges are flat arrays of records (a node pointer and a
// transition, plus slots that only the games fill), so a graph costs one
// allocation per node and amortised growth per edge list, not one
// allocation per edge. Duplicates are found by a linear scan of the list;
// nodes are compared by address.
//
// The strategy lists of controller synthesis: add_local_strategy and its
// siblings below; PassedGN::strategy collects them into a StrategyMap
// (states/strategy_map.hpp). The regions of a node's strategy entries are
// the node's: a node that replaces others takes theirs over, whoever ends
// the graph frees them.

#include <cstdint>
#include <memory>
#include <vector>

#include "states/key_table.hpp"
#include "states/local_strategy.hpp"

namespace tivak {

class PResult;
class PWNode;
class Transition;
class EqStorage;

class GraphNode;

// One incoming edge, kept in the target node.
struct PredInfo {
  GraphNode* node = nullptr;
  const Transition* transition = nullptr;
};

// One outgoing edge, kept in the source node. Every field but the first two
// is empty when the entry is made.
struct SuccInfo {
  SuccInfo(GraphNode* successor, const Transition* fired) : node(successor), transition(fired) {}
  GraphNode* node;
  const Transition* transition;
  // Two cache slots of the reachability game (PWNode::update_reach).
  std::shared_ptr<void> cache_a;
  std::shared_ptr<void> cache_b;
  // The region of the state that actually reached the successor through
  // this edge; empty: the successor node's own state applies.
  std::shared_ptr<void> reached;
  // Backward cost search: the pieces of the successor's reach-cost function
  // not yet carried back through this edge (empty: none).
  std::shared_ptr<void> pending_costs;
  // The caches hold for the successor's current winning part.
  bool up_to_date = false;
};

class GraphNode {
 public:
  // Depth from the state (PWNode::depth), no edge, pending count 0; then
  // the state attaches an empty winning part (PWNode::init_gn).
  explicit GraphNode(PWNode* state);
  // Also sets the initial winning part from the goal flag
  // (PWNode::init_winning).
  GraphNode(PWNode* state, bool goal);
  GraphNode(const GraphNode&) = delete;
  GraphNode& operator=(const GraphNode&) = delete;
  // Empties the lists; the state is left alone.
  ~GraphNode() = default;

  PWNode* state() const { return state_; }
  uint32_t depth() const { return depth_; }
  // Raised by every successor entry appended, lowered by clear_pending.
  int32_t pending_count() const { return pending_; }
  int32_t& pending() { return pending_; }
  // The winning-part slot, filled by the state class.
  std::shared_ptr<void>& winning() { return winning_; }
  std::vector<PredInfo>& predecessors() { return predecessors_; }
  const std::vector<PredInfo>& predecessors() const { return predecessors_; }
  std::vector<SuccInfo>& successors() { return successors_; }
  const std::vector<SuccInfo>& successors() const { return successors_; }
  std::vector<LocalStrategy>& strategies() { return strategies_; }

  // Appends the edge (p, t) unless it is there; true when appended.
  bool add_pred(GraphNode* p, const Transition* t);
  // Records the edge to n by t through this node's state
  // (PWNode::add_succ_info with this node, t, r and n; r may be null):
  // the new entry, or null when the edge was there. The pointer is valid
  // until the next change of this node's successor list.
  SuccInfo* add_succ(GraphNode* n, const Transition* t, PWNode* r);
  // depth := max(depth, d).
  void raise_depth(uint32_t d) {
    if (d > depth_) depth_ = d;
  }
  // The entry's caches are out of date; one pending entry less.
  void clear_pending(SuccInfo& e) {
    e.up_to_date = false;
    --pending_;
  }
  // The state's restriction by r (PWNode::restriction): true when empty.
  bool restricted(const PResult& r);
  // New result telling whether the node is winning (PWNode::winning_result;
  // r is taken over).
  PResult* update_result(PResult* r);
  // The winning part is not empty (PWNode::is_winning).
  bool is_winning() const;
  // Every successor of the node's own state has been put (a node made
  // from a state not expanded yet holds at most the edges copied from the
  // nodes it replaced).
  bool expanded() const { return expanded_; }
  void set_expanded() { expanded_ = true; }
  // Set by a walk that meets each node once before it deletes them all
  // (release_state_graph): no lookup table of the nodes met.
  bool met() const { return met_; }
  void set_met() { met_ = true; }

 private:
  PWNode* state_;
  uint32_t depth_;
  bool expanded_ = false;
  bool met_ = false;
  int32_t pending_ = 0;
  std::shared_ptr<void> winning_;
  std::vector<PredInfo> predecessors_;
  std::vector<SuccInfo> successors_;
  std::vector<LocalStrategy> strategies_;
};

// A waiting list of graph nodes. The lists do not own their nodes; owners
// destroy the concrete class.
class WaitingGN {
 public:
  // The next node, taken out; null when none.
  virtual GraphNode* get() = 0;
  virtual void add(GraphNode* node) = 0;
  // add, unless the node is queued already.
  virtual void add_unique(GraphNode* node) = 0;
  virtual bool empty() const = 0;
  // Applies a parameter restriction to the queued nodes.
  virtual void restrict(const PResult& result) = 0;
  // Unqueues the node; true when it was queued.
  virtual bool remove(GraphNode* node) = 0;

 protected:
  ~WaitingGN() = default;
};

class StrategyMap;

// A graph-node store. Region kinds: 0 discrete states, 1 state classes and
// clock zones, 2 backward zones, 3 and 4 parametric DBM classes, 5
// polyhedral classes. The forward and backward waiting lists are not owned;
// a store that replaces a node queues the new node in each list that held
// the old one (the state graph passes one list twice).
class PassedGN {
 public:
  PassedGN(int region_kind, WaitingGN& forward, WaitingGN& backward)
      : region_kind_(region_kind), forward_(&forward), backward_(&backward) {}
  PassedGN(const PassedGN&) = delete;
  PassedGN& operator=(const PassedGN&) = delete;
  virtual ~PassedGN() = default;

  // The node that now stands for s. When its state is s, s was adopted (a
  // new node); otherwise the caller still owns s. *p (when p is not null)
  // holds the predecessor node, linked to the result by s's transition; it
  // may be changed when that node itself is replaced. Goal is the caller's
  // test of the target formula on s.
  virtual GraphNode* put(PWNode* s, GraphNode** p, bool goal) = 0;
  // New map of the local strategies of all nodes, grouped by discrete
  // part (the caller owns it). With `moves_only`, the discrete parts whose
  // nodes have no local strategy are left out (a game cut short: nothing
  // was found there yet).
  virtual StrategyMap* strategy(bool moves_only = false) = 0;

  int region_kind() const { return region_kind_; }

 protected:
  // A new node on s, s pinned, with its initial winning part.
  GraphNode* adopt(PWNode* s, bool goal);
  // Deletes a node replaced by another: unpins and releases its state.
  static void retire(GraphNode* node);
  // The common end of put: the edge from *p to r by s's transition (with
  // s's region in the successor entry when `with_region`), then the goal
  // refresh of the successor entries.
  static GraphNode* link(GraphNode* r, PWNode* s, GraphNode** p, bool goal, bool with_region);

  int region_kind_;
  WaitingGN* forward_;
  WaitingGN* backward_;
};

// One node per state up to equality of the states' equality storages.
// Lookup by discrete key and eq_hash; states whose key is the whole state
// keep no storage. The nodes of each discrete key stay in one group, in
// the order they came, for the strategy map.
class PassedGNEq : public PassedGN {
 public:
  PassedGNEq(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
  ~PassedGNEq() override;
  GraphNode* put(PWNode* s, GraphNode** p, bool goal) override;
  StrategyMap* strategy(bool moves_only = false) override;

 private:
  struct Entry {
    EqStorage* storage;  // owned; null when the key is the whole state
    GraphNode* node;
    // Position in the group of the next entry with the same eq_hash.
    uint32_t next;
  };
  // The last entry with a key and eq_hash: its group and position there.
  struct Last {
    uint32_t group, position;
  };
  static constexpr uint32_t none = UINT32_MAX;
  // Index of the group of the state's key, made when absent (`created`).
  uint32_t group_of(const PWNode& s, bool& created);

  KeyTable<uint32_t> table_;  // key -> index into groups_
  std::vector<std::vector<Entry>> groups_;
  // Key and eq_hash -> the last entry with them; the probe buffer holds
  // the bytes looked up.
  KeyTable<Last> states_;
  std::vector<uint8_t> probe_;
};

// For each discrete part, the nodes in insertion order, compared by
// inclusion: a state included in a node joins it; a new state that
// includes nodes with a predecessor replaces them. The first node put (the
// root of the graph) is never replaced, so its holders keep a live node.
class PassedGNInc : public PassedGN {
 public:
  PassedGNInc(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
  GraphNode* put(PWNode* s, GraphNode** p, bool goal) override;
  StrategyMap* strategy(bool moves_only = false) override;

 protected:
  // The list of the state's discrete part, made when absent (`created`).
  std::vector<GraphNode*>& list_of(const PWNode& s, bool& created);
  // The state joins n: the edge from *p by s's transition is dropped (the
  // common end adds it again with s's region) and n's depth raised.
  // Returns the dropped edge's pending update (empty when none).
  static std::shared_ptr<void> join(GraphNode* n, PWNode* s, GraphNode** p);
  // Hands a pending update (when not empty) to the edge from -> to by t,
  // through s (PWNode::carry_pending).
  static void carry(GraphNode* from, GraphNode* to, const Transition* t, const PWNode* s,
                    const std::shared_ptr<void>& pending);

 private:
  // Moves every edge of t onto r, with the pending updates of the moved
  // edges; those of the caller's edges into t by s's transition, which the
  // common end of put makes again, are appended to `pending`. t is left
  // for put to retire once every replacement and the common end are done.
  void replace(GraphNode* t, GraphNode* r, PWNode* s, GraphNode** p, bool goal,
               bool& forward_added, bool& backward_added,
               std::vector<std::shared_ptr<void>>& pending);

  KeyTable<uint32_t> table_;  // key -> index into lists_
  std::vector<std::vector<GraphNode*>> lists_;
  GraphNode* root_ = nullptr;
};

// As PassedGNInc, but a state joins only a node it equals by mutual
// inclusion, and nothing is ever replaced.
class PassedGNEqNC : public PassedGNInc {
 public:
  PassedGNEqNC(int region_kind, uint32_t key_length, WaitingGN& forward, WaitingGN& backward);
  GraphNode* put(PWNode* s, GraphNode** p, bool goal) override;
};

// Strategy-list operations (states/strategy_map.cpp). add_local_strategy
// takes over the entry's region: it removes from it what the listed
// entries of the same form (and, for form 2, the same action) cover (for
// an arrival by a transition, every value of the clocks it does not
// initialise for which a listed one offers a choice), then appends the
// entry when something remains (kinds 1 and 5 only) and frees the region
// otherwise; clear_local_strategies frees the regions of the node's list
// and empties it. A node's list only grows while its winning part does:
// each update adds entries for the states it makes winning (stamped), and
// a node that replaces others takes their entries over.
void add_local_strategy(int region_kind, std::vector<LocalStrategy>& list,
                        const LocalStrategy& entry);
void clear_local_strategies(GraphNode& node, int region_kind);
// A stamp larger than every one given before (LocalStrategy::stamp): each
// update of a winning part that records entries takes one.
uint64_t next_strategy_stamp();

}  // namespace tivak
