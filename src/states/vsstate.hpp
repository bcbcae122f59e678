#pragma once
// VSState: the discrete symbolic state, and the concrete base of every
// other representation (state classes, clock zones, polyhedral classes...).
// It is one valuation of the model's variables (the discrete bytes), the
// transitions enabled in it (in strictly increasing transition index), the
// integer cost accumulated along the path, a heuristic estimate of the
// remaining cost and a size digest.
//
// The discrete bytes follow the layout of the model's variable list: the
// first `state_size` bytes are the state part (every state variable, value
// bytes then known-flag bytes); the rest is scratch memory in which actions
// and expressions keep their block-local variables. Keys, hashes and every
// comparison cover the state part only; a successor copies only the state
// part (its scratch part starts zeroed).
//
// Ownership and layout: a state has ONE block holding its discrete bytes
// followed (pointer-aligned) by its enabled array. The successors of
// discrete states, state classes and zones are built ahead of their node
// (prepare_successor: bytes, hash and enabled list in memory reused from
// successor to successor), so that the node, its discrete block and its
// domain's matrix are one allocation of exactly their size
// (allocate_node); such a block belongs to the node's own memory. The
// other successors own their block: it is first sized by an upper bound
// of the enabled count (the parent's count plus the guards the fired
// transition may change), so the enabled list is built in place; the
// representations with a domain then move it to one exact block that
// holds their matrix too (compact_with), and the block they leave serves
// the next successor. A full
// recomputation (initial states, instruction copies) builds the list in a
// reusable scratch list and resizes the block exactly. The
// transitions are the model's (job().cts), not owned. The read and marked
// variable sets are shared with the parent while a firing adds nothing
// (PWNode).
//
// Construction order: every representation's constructors first run the
// matching VSState constructor (initial, successor, copy with instruction,
// plain copy) and then build their own domain. The entries of the state
// interface are virtual; the helpers used by the representations
// (compute_enabled, compute_successor_enabled, map_enabled_to_parent,
// enabled_position, the cost and heuristic accessors) are not.
//
// A job without a model (job().cts null: test doubles that keep their own
// discrete part) gives states without bytes and without enabled
// transitions.
//
// VSSiterator: the successor iterator of every representation. Firability
// of each enabled position is decided once, at construction, through the
// operation table (so each representation's timing test applies); with the
// job option "rs" the positions are shuffled with the C library's rand
// (never seeded, so the order repeats from run to run). Successors are
// built one at a time. Exhausting or destroying the iterator ends the
// state's expansion. The interrupt is polled before each successor and
// between slices of the firability tests and of the guards a successor
// evaluates again: one state may have tens of thousands of successors.

#include <cstdint>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

#include "numeric/avalue.hpp"
#include "numeric/size_digest.hpp"
#include "states/pstate.hpp"

namespace tivak {

class CTS;
class Instruction;

class VSState : public PState {
 public:
  // The initial state of the job's model: the initialisation run on zeroed
  // bytes, hashed, every guard evaluated. Sets analysed_cts.
  explicit VSState(const JobSettings& job);
  // The successor of `parent` by `fired`, a transition enabled in it: the
  // parent's state part with the action run on it, the enabled list built
  // incrementally, cost increased by the transition's cost evaluated
  // before the action, heuristic recomputed. One more live child of the
  // parent.
  VSState(VSState& parent, const Transition* fired);
  // A copy whose discrete part is then changed by running `instruction`;
  // rehashed and every guard evaluated again.
  VSState(const VSState& source, const Instruction& instruction);
  // A plain copy: every field, the state part and the enabled array.
  VSState(const VSState& source);
  VSState& operator=(const VSState&) = delete;
  ~VSState() override;

  // New initial state of the job (its settings and its model, `cts`).
  static VSState* init(const JobSettings& job);

  // --- helpers of the representations (non-virtual) -------------------------
  // Rebuilds the enabled array from scratch: every guard evaluated.
  void compute_enabled();
  // Builds this successor's enabled array from the parent's and the model's
  // tables for `fired`: only the guards that the firing may change are
  // evaluated. Requires this state's bytes to hold the successor valuation.
  void compute_successor_enabled(const VSState& parent, const Transition& fired);
  // For each enabled position j of this successor of `parent` (reached by
  // firing the parent's enabled transition at `fired_position`, or by no
  // transition when it equals the parent's count): output[j + offset] :=
  // the transition's position in the parent plus offset when it is
  // persistent, the parent's count plus offset when newly enabled. A
  // transition is newly enabled when the parent did not enable it, when it
  // is the fired transition, or when its guard is unknown or false after
  // the fired transition's intermediate block.
  void map_enabled_to_parent(const VSState& parent, uint32_t fired_position, int32_t* output,
                             int32_t offset) const;
  // Position of the transition of that index in the enabled array, or the
  // enabled count when it is not enabled.
  uint32_t enabled_position(uint32_t transition_index) const;
  // Number of enabled transitions (positions 0 .. count-1). Virtual only so
  // that test doubles can supply their own list; the representations never
  // override it.
  virtual uint32_t enabled_count() const { return enabled_count_; }
  // The enabled transition at that position.
  const Transition* enabled_transition(uint32_t position) const { return enabled_[position]; }
  const Transition* const* enabled_transitions() const { return enabled_; }

  SizeDigest size_digest() const { return size_digest_; }
  // The integer cost accumulated from the root.
  int32_t integer_cost() const { return cost_; }
  void add_cost(int32_t cost) { cost_ += cost; }
  // cost_ += cost, ending the run naming `fired` when the sum overflows.
  void add_path_cost(const Transition& fired, int32_t cost);
  void set_heuristic(const Avalue& heuristic) { heuristic_ = heuristic; }
  bool heuristic_flag() const { return heuristic_flag_; }
  // The model's cost heuristic on this state, when the model has one;
  // else the job's guide's answer, when the job has one and the switch is
  // set and the answer is a cost; otherwise the heuristic stays as it is.
  // Run by the successor constructor.
  void compute_heuristic();

  // The discrete bytes (memory_size of them; the first state_size are the
  // state part).
  uint8_t* bytes() const { return bytes_; }
  // The job's model (null for test doubles).
  const CTS* model() const;
  // Length of the state part (0 without a model).
  uint32_t state_size() const;

  // --- PWNode entries ----------------------------------------------------------
  bool key_less(const PWNode& other) const override;
  bool equals(const PWNode& other) const override;
  int compare(const PWNode& other) const override;
  bool contains(const PWNode& other) const override;
  bool empty() const override;
  PWNiterator* successors() override;
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  WaitingList* init_waiting() const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  EqStorage* eq_storage() const override;
  std::unique_ptr<uint8_t[]> key() const override;
  std::unique_ptr<uint8_t[]> full_key(uint32_t& length) const override;
  std::unique_ptr<uint8_t[]> abstract_key(const std::vector<bool>& has_lower,
                                          const std::vector<bool>& has_upper,
                                          const std::vector<int32_t>& lower,
                                          const std::vector<int32_t>& upper,
                                          uint32_t& length) const override;
  uint32_t full_key_size() const override;
  uint32_t key_size() const override;
  PWNode* copy(const Instruction* instruction) const override;
  bool restriction(const PResult& result) override;
  PWNode* fire(const Transition& transition, const SExpression& date,
               int32_t denominator = 1) override;
  PWNode* successor_named(const Transition& transition) override;
  Avalue cost() const override;
  Avalue heuristic() const override;
  bool cost_less(const PWNode& other) const override;
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  bool is_winning(const GraphNode& node) const override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;
  const uint8_t* key_bytes() const override { return bytes_; }
  // Only a plain discrete state: every representation built on it adds a
  // domain that the key does not hold.
  bool key_is_whole_state() const override { return typeid(*this) == typeid(VSState); }

  // --- StateQueries ------------------------------------------------------------
  uint8_t* state_memory() const override { return bytes_; }
  uint8_t* constant_memory() const override;

  // --- PState entries ----------------------------------------------------------
  bool deadlock() const override;
  bool no_control_enabled() const override;
  bool bounded(int64_t k) const override;
  PResult* cost_limit(const SExpression& bound, bool flag) const override;
  RValue evaluate(const SExpression& expression) const override;
  std::string transition_names(bool firable_only) const override;
  bool time_divergent() const override;
  PResult* init_result(bool value) const override;
  PResult* fire_constraint(uint32_t index) override;
  PResult* firability_noallow(uint32_t position) override;
  PResult* rc_or_false(bool flag) override;
  // A cost result of cost(), and one with no cost yet, built by the
  // installed CostResultMaker.
  PResult* cost_result() const override;
  PResult* init_cost_result() const override;
  PResult& compute_rc() override;
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  int32_t max_count() const override;

  // --- discrete-state entries, in table order --------------------------------
  // The enabled transition at that position may fire: its allow condition
  // holds (allows), then firable_noallow through the table.
  virtual bool firable(uint32_t position);
  // No other enabled transition has priority over it.
  virtual bool firable_noallow(uint32_t position);
  // New successor by the enabled transition at that position.
  virtual VSState* successor(uint32_t position);
  // Which parts of that successor to build apart (JobSettings::held_cells):
  // 0, the whole successor; else bit 1 the firings at no delay after this
  // state was entered, bit 2 those after some delay (each bit set: that
  // part exists). States: 0.
  virtual uint32_t delay_parts(uint32_t position);
  // The successor part (1 or 2) of delay_parts. States: successor().
  virtual VSState* successor_part(uint32_t position, uint32_t part);
  // Constrains this state so that the transition at that position fires at
  // date / denominator; false when impossible. Discrete states: true.
  virtual bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator);
  // Hook run by PWNode::fire on the new successor. Discrete states: nothing.
  virtual void set_fired_delay(const SExpression& date, int32_t denominator);
  // The state variables ("name=value " each); with costs (or "hpa"), when
  // cost() is the cost of the run (tells_run_cost), a second line
  // "cost: " c, and " (+ " h ")" for a non-zero heuristic.
  std::string to_string() const override;
  // Whether cost() is the cost of the run to this state. States: true.
  virtual bool tells_run_cost() const;
  // set_firing_date at the position of an enabled transition (by pointer).
  virtual bool set_transition_date(const Transition& transition, const SExpression& date,
                                   int32_t denominator);
  // Recomputes the state's size digest: (0, 0) for discrete states.
  virtual void update_size_digest();

  // The allow condition of the enabled transition at that position holds
  // (an unknown one is fatal).
  bool allows(uint32_t position);
  // Another enabled transition (not a utility one when `own_only`) has
  // priority over the one at that position: the untimed priority rule.
  bool higher_priority_enabled(uint32_t position, bool own_only);
  // Timed, without timing parameters: whether time may stop in a state of
  // this one with nothing able to fire, a transition that its allow
  // condition holds back having reached its deadline (the run stops
  // there). 0: in none, 1: in some, 2: cannot tell (the default; untimed
  // states are single states, whose successors tell it, and are not asked).
  virtual int held_back_stop();

 protected:
  // For the successor constructors of the representations, once the
  // enabled list is final: moves the state to a block of exactly its size
  // followed by `trailing` bytes (8-byte aligned), which are returned for
  // the representation's domain, so that a successor costs the node and
  // one block. Null (nothing moved) when the memory is too large to copy
  // again.
  uint8_t* compact_with(size_t trailing);
  // The hash of the state part again, after a successor constructor wrote
  // to it.
  void rehash();
  // The guard of `transition` holds in this state: an unknown value counts
  // as true with the option unknown=explore, else is fatal.
  bool guard_holds(const Transition& transition) const;

  // --- successors in one allocation -------------------------------------------
  // Builds the discrete part of the successor of `parent` by `fired`, as
  // the successor constructor makes it (state part with the action run on
  // it, hash, enabled list; guards that ask the state see the successor's
  // depth and fired transition and no enabled transition yet), in memory
  // reused from successor to successor. Returns the bytes it takes at the
  // start of the successor's block (8-byte multiple), or 0 when nothing
  // was prepared (no model, or a memory too large to copy twice): the
  // caller then takes the ordinary successor constructor. The prepared
  // part serves the next prepared constructor only.
  static size_t prepare_successor(VSState& parent, const Transition* fired);
  // The enabled count of the prepared successor.
  static uint32_t prepared_enabled_count();
  // Memory for a node of `node_size` bytes followed by `block_size` bytes
  // for its block (returned in `block`); the node is constructed there by
  // placement new and freed by its plain delete.
  static void* allocate_node(size_t node_size, size_t block_size, uint8_t*& block);
  // The successor whose discrete part prepare_successor just built, with
  // its bytes and enabled list copied to the start of `block` (the
  // prepared size; not owned: part of the node's allocation). Cost and
  // heuristic as in the successor constructor.
  VSState(VSState& parent, const Transition* fired, uint8_t* block);

 public:
  // Unsized: a node made by allocate_node is larger than its type.
  static void operator delete(void* p) { ::operator delete(p); }

 protected:

  int32_t cost_ = 0;
  Avalue heuristic_;
  bool heuristic_flag_ = true;
  SizeDigest size_digest_;

 private:
  // (Re)allocates the block for `capacity` enabled transitions, with the
  // state part copied from `state` (the current bytes when null; zeroed
  // when there are none) and the scratch part zeroed; the enabled
  // transitions are kept as far as they fit. With `spare`, the block a
  // previous successor left behind when it moved to its exact block is
  // taken when it is large enough.
  void allocate(uint32_t capacity, const uint8_t* state = nullptr, bool spare = false);
  // Room for the enabled list of a successor by transition k: the parent's
  // enabled transitions plus those whose guards k re-evaluates or makes
  // true, at most every transition.
  static uint32_t successor_capacity(const CTS& model, uint32_t parent_count, uint32_t k);
  // Whether the transition (by pointer) is enabled.
  bool is_enabled(const Transition& transition) const;
  // Makes the successor scratch's member order that of this state's enabled
  // list (`position`: the model's member positions), unless it is already.
  void order_by_member(const uint32_t* position) const;
  // Evaluates the priority values of the enabled transitions into the
  // scratch summary, unless it is already this state's.
  void summarise_priorities() const;
  // Drops the scratch orders built for this state (its list changes, or
  // it goes).
  void forget_orders() const;

  // The enabled list of the successor of `parent` by `fired` whose bytes
  // are `bytes`, written to `out` (room for successor_capacity entries);
  // guards that the interpreter decides ask `queries`. Returns the count.
  static uint32_t successor_enabled(const VSState& parent, const Transition& fired,
                                    const uint8_t* bytes, const StateQueries& queries,
                                    const Transition** out);

  // The discrete bytes, then (pointer-aligned) the enabled array; freed
  // with the state when owns_bytes_.
  uint8_t* bytes_ = nullptr;
  bool owns_bytes_ = true;
  const Transition** enabled_ = nullptr;
  uint32_t enabled_count_ = 0;
  uint32_t enabled_capacity_ = 0;
};

// Ends the process with "Safety control not implemented for timed
// systems.": the safety game is played on discrete states only, and every
// timed representation refuses it at its first backward step.
[[noreturn]] void refuse_timed_safety();

// Ends the process when a class game would let the controller choose a
// firing time knowing the environment's: entering `successor` by the
// parent's transition at `fired_position` newly enables a controllable
// transition while an uncontrollable one stays enabled whose interval is
// not a single date. Its firing time, chosen earlier, is in the class, and
// the controller's choice could read it; clock zones keep no such dates.
void refuse_seen_environment_date(const VSState& successor, const VSState& parent,
                                  uint32_t fired_position);

// Ends the process when a class game would carry the firing time of a
// transition without upper bound around a cycle: `edge`, a successor entry
// of `node`, keeps such a transition enabled, and its target leads back to
// `node` along edges that all keep it enabled. The class holds that firing
// time, which may be any date, and each turn of the cycle could make the
// winning dates one step larger without end (clock zones forget clock
// values past the largest constant).
void refuse_unbounded_date_on_cycle(const GraphNode& node, const SuccInfo& edge);

// Ends the process when a firing domain cannot tell whether a state stops
// at the bound of a bounded inevitability: the transition, which may fire,
// has no finite upper end there (its stand-in beyond the bound did not fit
// the largest time bound).
[[noreturn]] void refuse_unbounded_at_bound(const RunBound& bound, const Transition& t);
// The same for a transition without upper end whose computed speed is above
// 1 in a state (RunBound::speed_one_cap).
[[noreturn]] void refuse_fast_at_bound(const RunBound& bound, const Transition& t, int32_t speed);

// Frees the scratch memory that successor computations reuse from state to
// state, and with it their invariants (the enabled bit set all zero): a
// computation stopped midway (a fatal error that a test or fuzzing driver
// recovers from) leaves it inconsistent. Every job starts so.
void release_successor_scratch();

class VSSiterator : public PWNiterator {
 public:
  explicit VSSiterator(VSState* state);
  ~VSSiterator() override;
  PWNode* next() override;
};

}  // namespace tivak
