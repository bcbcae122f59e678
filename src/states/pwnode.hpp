#pragma once
// PWNode: a search node, the tree-bookkeeping half of every symbolic state.
// PWNiterator: base of the successor iterators that PWNode::successors
// returns.
//
// Every symbolic state a search handles is at the same time a node of the
// exploration tree. The node keeps its parent (not owning), the number of
// its live children, the transition fired to reach it, its depth, the
// variable sets read and marked along its path, the hash of its discrete
// key and the settings block it was built under (not owned).
//
// Invariants:
// - reference count == number of live nodes whose parent is this node. The
//   successor and copy constructors increment the parent's count and the
//   destructor decrements it, so the count stays exact however a node goes.
// - A node is freed only by release / release_if_unused (or by a caller
//   that owns a root outright). Both climb the parent chain iteratively,
//   freeing every ancestor that is fully expanded, unpinned and childless.
// - A node keeps a link to every inclusion storage that holds it (it may
//   sit in several reverse-inclusion lists at once); its destructor clears
//   the node pointer of each, so no storage ever refers to a freed node.
// - A node is queued in at most one waiting list at a time; the list links
//   it intrusively (O(1) removal) and a node destroyed while queued unlinks
//   itself first.
// - Equal discrete keys have equal hashes: the byte-keyed passed lists look
//   a node up by its hash and its own key bytes.
//
// The operation table below is the state interface shared by every
// representation, in its fixed order; PState adds its own operations.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "driver/interrupt.hpp"
#include "numeric/avalue.hpp"

namespace tivak {

struct JobSettings;
class Transition;
class Instruction;
class PResult;
class PassedList;
class WaitingList;
class RIncStorage;
class MergeStorage;
class ByteArena;
class EqStorage;
class GraphNode;
struct SuccInfo;
class WaitingGN;
class PassedGN;
class PWNiterator;

// A cell set shared by the nodes of a path, never changed once shared, and
// the transitions whose read cells it is known to hold (so a firing that
// adds nothing is told so without a lookup per cell): a few indices, then
// a bit set over indices (bit t: transition t), so that the set made for a
// single successor stays as small as its cells.
struct SharedCells {
  explicit SharedCells(CellSet c) : cells(std::move(c)) {}
  CellSet cells;
  mutable std::vector<uint32_t> few_reads_of;
  mutable std::vector<uint64_t> holds_reads_of;
  // The indices listed one by one before the bit set takes over.
  static constexpr size_t few = 8;
  bool holds_reads(uint32_t t) const {
    if (!holds_reads_of.empty())
      return t / 64 < holds_reads_of.size() && (holds_reads_of[t / 64] >> (t % 64) & 1) != 0;
    for (uint32_t u : few_reads_of)
      if (u == t) return true;
    return false;
  }
  void note_reads(uint32_t t) const {
    if (holds_reads_of.empty() && few_reads_of.size() < few) {
      few_reads_of.push_back(t);
      return;
    }
    if (holds_reads_of.empty()) {
      for (uint32_t u : few_reads_of) mark(u);
      few_reads_of.clear();
    }
    mark(t);
  }

 private:
  void mark(uint32_t t) const {
    if (holds_reads_of.size() <= t / 64) holds_reads_of.resize(t / 64 + 1, 0);
    holds_reads_of[t / 64] |= uint64_t(1) << (t % 64);
  }
};

class PWNode {
 public:
  // A root: count 0, expanding, not pinned, no parent, path root or fired
  // transition, depth 0, empty sets, counter 0, hash 0.
  explicit PWNode(const JobSettings& job);
  // The successor of `parent` by `fired`: the parent's path root, depth
  // (+1 unless `fired` is a utility transition), variable sets extended by
  // the transition's read and marked sets (counter +1 when its marked set
  // is not empty), hash and settings. Increments the parent's count.
  PWNode(PWNode& parent, const Transition* fired);
  // A copy: every field of the source except that the copy starts with no
  // live child, expanding, not pinned, in no storage and no waiting list.
  // When the source has a parent, the copy is one more live child of it.
  PWNode(const PWNode& source);
  PWNode& operator=(const PWNode&) = delete;
  // Decrements the parent's count, clears every storage's pointer to this
  // node, and leaves the waiting list that still queues it.
  virtual ~PWNode();

  // --- the operation table ------------------------------------------------
  // Strict total order on states, for ordered containers.
  virtual bool key_less(const PWNode& other) const = 0;
  virtual bool equals(const PWNode& other) const = 0;
  // 0 equal, 1 this strictly included in other, 2 otherwise (also when the
  // discrete parts differ).
  virtual int compare(const PWNode& other) const = 0;
  // This state includes the other.
  virtual bool contains(const PWNode& other) const = 0;
  virtual bool empty() const = 0;
  // New iterator over the successors (owned by the caller).
  virtual PWNiterator* successors() = 0;
  // New passed list for the job's convergence method.
  virtual PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                                  bool check_ancestors) const = 0;
  // New waiting list suited to the representation.
  virtual WaitingList* init_waiting() const = 0;
  // New inclusion storage holding this node (registers with the node).
  virtual RIncStorage* rinc_storage() = 0;
  // New merge storage started with this state.
  virtual MergeStorage* merge_storage() const = 0;
  // The same placed in the arena (the list that files it runs its
  // destructor, the arena frees the bytes with the search), or null when
  // the representation makes its merge storages on the heap only.
  virtual MergeStorage* merge_storage_in(ByteArena&) const { return nullptr; }
  // New equality storage keeping a copy of this state.
  virtual EqStorage* eq_storage() const = 0;
  // New copy of the discrete key (key_size bytes).
  virtual std::unique_ptr<uint8_t[]> key() const = 0;
  // The whole state as new bytes (discrete key, then the representation's
  // bytes); `length` receives their number.
  virtual std::unique_ptr<uint8_t[]> full_key(uint32_t& length) const = 0;
  // full_key after abstracting the parameters of the numeric domain with
  // the given parameter bounds (ignored by representations without them).
  virtual std::unique_ptr<uint8_t[]> abstract_key(const std::vector<bool>& has_lower,
                                                  const std::vector<bool>& has_upper,
                                                  const std::vector<int32_t>& lower,
                                                  const std::vector<int32_t>& upper,
                                                  uint32_t& length) const = 0;
  virtual uint32_t full_key_size() const = 0;
  virtual uint32_t key_size() const = 0;
  // New copy of the state; with an instruction, the copy's discrete part is
  // then changed by running it.
  virtual PWNode* copy(const Instruction* instruction) const = 0;
  // Intersects the parameter domain with the result's constraint; true
  // when the state became empty.
  virtual bool restriction(const PResult& result) = 0;
  // New successor by that transition at the date's value over
  // `denominator` (an empty handle: no date), or null when it is not
  // enabled or not firable then.
  virtual PWNode* fire(const Transition& transition, const SExpression& date,
                       int32_t denominator = 1) = 0;
  // New successor by the enabled transition of the same name, or null.
  virtual PWNode* successor_named(const Transition& transition) = 0;
  virtual Avalue cost() const = 0;
  virtual Avalue heuristic() const = 0;
  // Ordering key of the backward graph queue: the depth.
  virtual Avalue history_key() const;
  // This node comes strictly before the other in a cost-ordered queue.
  virtual bool cost_less(const PWNode& other) const = 0;
  // Controller synthesis (graph nodes of the state-graph store).
  virtual bool update_reach(GraphNode& node) const = 0;
  virtual bool update_safety(GraphNode& node) const = 0;
  virtual void init_winning(GraphNode& node, bool goal) const = 0;
  virtual void init_gn(GraphNode& node) const = 0;
  virtual void merge_winning(GraphNode& node, GraphNode& other) const = 0;
  // Nothing by default.
  virtual void refresh_succ_infos(GraphNode& node) const;
  // A store that erases or merges an edge hands the edge's pending update
  // (SuccInfo::pending_costs, not empty) to the entry that stands for it
  // now. Nothing by default: only the backward zones keep such updates.
  virtual void carry_pending(SuccInfo& into, const std::shared_ptr<void>& pending) const;
  // Records the edge node --transition--> successor: null when that edge
  // is already recorded, else the new entry (the node's pending count +1).
  // The successor state is not used here.
  virtual SuccInfo* add_succ_info(GraphNode& node, const Transition* transition,
                                  PWNode* successor_state, GraphNode* successor) const;
  // New result saying whether the graph node is winning; `previous` (may
  // be null) is taken over and deleted.
  virtual PResult* winning_result(GraphNode& node, PResult* previous) const = 0;
  virtual bool is_winning(const GraphNode& node) const = 0;
  virtual PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const = 0;

  // --- store access -------------------------------------------------------
  // The node's own discrete key bytes (key_size of them), valid while the
  // node lives. Stores look nodes up with them, without a copy.
  virtual const uint8_t* key_bytes() const = 0;
  // Two states with equal keys are equal: the equality list then keeps
  // the key alone, without an equality storage per state.
  virtual bool key_is_whole_state() const { return false; }
  // A hash of what the equality storage compares beyond the discrete key:
  // equal states have equal hashes. Equality lists look states up by key
  // and hash, so a key with thousands of classes costs no linear scan.
  // 0 where the representation gives none.
  virtual uint64_t eq_hash() const { return 0; }
  // Writes the key bytes then eq_hash (key_size + 8 bytes): what equality
  // lists look a state up by.
  void eq_probe(uint8_t* out) const {
    const uint32_t k = key_size();
    const uint64_t h = eq_hash();
    std::memcpy(out, key_bytes(), k);
    std::memcpy(out + k, &h, sizeof h);
  }

  // --- bookkeeping --------------------------------------------------------
  PWNode* parent() const { return parent_; }
  const Transition* transition() const { return transition_; }
  int32_t counter() const { return counter_; }
  int32_t depth() const { return depth_; }
  uint64_t hash() const { return hash_; }
  void set_hash(uint64_t hash) { hash_ = hash; }
  const JobSettings& job() const { return *job_; }

  PWNode* path_root() const { return path_root_; }
  void set_path_root(PWNode* root) { path_root_ = root; }
  void set_depth(int32_t depth) { depth_ = depth; }
  int32_t reference_count() const { return reference_count_; }
  bool expanding() const { return expanding_; }
  void set_expanding(bool expanding) { expanding_ = expanding; }
  bool pinned() const { return pinned_; }
  void set_pinned(bool pinned) { pinned_ = pinned; }

  const CellSet& read_variables() const;
  const CellSet& marked_variables() const;
  // Union into the node's set; the set is shared with the parent until
  // something new is added.
  void add_read_variables(const CellSet& cells);
  void add_marked_variables(const CellSet& cells);

  // Whether `other` lies on this node's parent chain, the path root
  // included and the nodes above it excluded. A node that is its own path
  // root has no ancestor; a node without path root walks to the top.
  bool has_ancestor(const PWNode* other) const;

  // The search is done with this node: unless it is pinned or has a live
  // child, it is deleted, and then every ancestor that is no longer
  // expanding, not pinned and childless is deleted in turn.
  void release();
  // The same for a node whose last child may have gone: does nothing when
  // the node is expanding, pinned or has a live child. Returns whether this
  // node was deleted.
  bool release_if_unused();

 private:
  friend class RIncStorage;
  friend class SimpleWaitingList;
  friend class CostPriorityQueue;
  template <class Cmp>
  friend class PriorityQueue;

  // Deletes `node`, then climbs while each ancestor may go.
  static void free_chain(PWNode* node);

  int32_t reference_count_ = 0;
  bool expanding_ = true;
  bool pinned_ = false;
  PWNode* parent_ = nullptr;
  PWNode* path_root_ = nullptr;
  const Transition* transition_ = nullptr;
  int32_t depth_ = 0;
  // Head of the intrusive list of inclusion storages holding this node.
  RIncStorage* storage_links_ = nullptr;
  // Shared with ancestors until a firing adds something; null means empty.
  std::shared_ptr<const SharedCells> read_variables_;
  std::shared_ptr<const SharedCells> marked_variables_;
  int32_t counter_ = 0;
  uint64_t hash_ = 0;
  const JobSettings* job_;
  // Intrusive waiting-list membership (see SimpleWaitingList).
  WaitingList* waiting_list_ = nullptr;
  PWNode* waiting_prev_ = nullptr;
  PWNode* waiting_next_ = nullptr;
};

// Enumerates the successors of one state, built one at a time on demand.
// The state is not owned. Destroying the iterator (or exhausting it) ends
// the state's expansion.
class PWNiterator {
 public:
  // Every search expands its states through an iterator: in fuzzing
  // builds the count of expansions bounds each job's work (driver/
  // interrupt.hpp), whatever the search and the representation.
  explicit PWNiterator(PWNode* state) : state_(state) { fuzz_bound_state(); }
  PWNiterator(const PWNiterator&) = delete;
  PWNiterator& operator=(const PWNiterator&) = delete;
  // The next successor (new, a live child of the state), or null at the end.
  virtual PWNode* next() = 0;
  virtual ~PWNiterator() = default;

 protected:
  PWNode* state_;
  // Positions in the state's enabled-transition list still to fire.
  std::vector<uint32_t> positions_;
  uint32_t next_index_ = 0;
};

// Orders node pointers by PWNode::key_less.
struct LtNodes {
  bool operator()(const PWNode* a, const PWNode* b) const { return a->key_less(*b); }
};

// Orders node pointers by PWNode::cost_less (cost-ordered queues).
struct LtNodesCost {
  bool operator()(const PWNode* a, const PWNode* b) const { return a->cost_less(*b); }
};

}  // namespace tivak
