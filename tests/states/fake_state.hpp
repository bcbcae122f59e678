/*
 * Implements the node interface of the state stores with states whose behaviour follows from a
 * byte key, two integers and a few settable fields. A test builds a root, derives successors
 * through the constructor or successor(), and passes them to stores chosen by the job settings.
 * The stores call back for hashes, comparisons and small storage objects, which cast the nodes
 * they are given back to FakeState, so other state classes must not be mixed in. The set of live
 * instances and the result factory are shared by the whole program and outlast a single test.
 * Operations with no fake behaviour end in fatal().
 */
#pragma once
// A small symbolic state for testing the search machinery without a real
// representation: a discrete key (a byte string) and a "domain" that is an
// integer interval [lo, hi]. Inclusion is interval inclusion within one
// key; merge storages keep the list of intervals not covered by an earlier
// one. Live instances are tracked so tests can see which nodes were freed.
//
// FakeResult: a two-valued result for restriction tests (no traces text).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "model/transition.hpp"
#include "numeric/utils.hpp"
#include "states/discrete_storage.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/vsstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak_test {

using namespace tivak;

// All expression arguments are default-constructed, so transitions made here differ only in id,
// name and utility flag. Stores and states keep the raw pointer, so the returned owner has to
// outlive them.
inline std::unique_ptr<Transition> make_transition(uint32_t id, const std::string& name,
                                                   bool utility = false) {
  return std::make_unique<Transition>(id, name, SExpression(), SExpression(), nullptr,
                                      SExpression(), SExpression(), SExpression(), SExpression(),
                                      utility, 1, SExpression());
}

// The binary operations cast their operand without a check, so a FakeResult may only be combined
// or compared with another FakeResult.
class FakeResult : public PResult {
 public:
  explicit FakeResult(bool value) : value_(value) {}
  std::string to_string() const override { return value_ ? "T" : "F"; }
  // The counter rises even when the value stays the same, which lets a test see that a conjunction
  // took place. disjunct and negate leave it alone.
  PResult& conjunct(const PResult& o) override {
    value_ = value_ && static_cast<const FakeResult&>(o).value_;
    ++conjunctions_;
    return *this;
  }
  PResult& disjunct(const PResult& o) override {
    value_ = value_ || static_cast<const FakeResult&>(o).value_;
    return *this;
  }
  PResult& negate() override {
    value_ = !value_;
    return *this;
  }
  // The conjunction count is copied with the value: a clone of a result conjoined twice starts at
  // 2, not 0.
  FakeResult* clone() const override { return new FakeResult(*this); }
  bool is_false() const override { return !value_; }
  bool is_true() const override { return value_; }
  bool equals(const PResult& o) const override {
    return value_ == static_cast<const FakeResult&>(o).value_;
  }
  bool includes(const PResult& o) const override { return equals(o); }
  bool intersects(const PResult& o) const override {
    return value_ && static_cast<const FakeResult&>(o).value_;
  }
  bool value() const { return value_; }
  int conjunctions() const { return conjunctions_; }

 private:
  bool value_;
  int conjunctions_ = 0;
};

// Declared early because the storages below cast nodes to FakeState; their member functions are
// defined after that class, where its accessors are known.
class FakeState;

// Equality: same key and same interval. Ordered by key, then interval.
class FakeEqStorage : public VSStateEqStorage {
 public:
  FakeEqStorage(const VSState& s, int lo, int hi) : VSStateEqStorage(s), lo_(lo), hi_(hi) {}
  bool less(const EqStorage& other) const override;
  bool equals(const PWNode& node) const override;

 private:
  int lo_, hi_;
};

// A union of intervals; a node adds nothing when one member includes it.
class FakeMergeStorage : public MergeStorage {
 public:
  // The creating node's interval is the first member, so the list is never empty and size() starts
  // at 1.
  FakeMergeStorage(int lo, int hi) { members_.push_back({lo, hi}); }
  bool addr(PWNode& node, const PResult* restriction) override;
  bool covers(const PWNode& node) const override;
  uint32_t size() const override { return uint32_t(members_.size()); }
  const PResult* last_restriction() const { return last_restriction_; }

 private:
  // Order of arrival matters, since a later, larger interval does not remove smaller ones: [2,3]
  // then [0,5] leaves two members, while [0,5] then [2,3] leaves one.
  std::vector<std::pair<int, int>> members_;
  // Borrowed from the caller of addr and not owned. Compare it by address unless the restriction
  // is known to be still alive; it is null before the first addr.
  const PResult* last_restriction_ = nullptr;
};

// Interval inclusion in both directions (the interval is copied, so the
// storage answers after its node is gone).
class FakeRIncStorage : public RIncStorage {
 public:
  FakeRIncStorage(VSState& s, int lo, int hi) : RIncStorage(&s), lo_(lo), hi_(hi) {}
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  int lo_, hi_;
};

class FakeState : public VSState {
 public:
  // A root.
  FakeState(const JobSettings& job, std::vector<uint8_t> key, int lo = 0, int hi = 0,
            int cost = 0)
      : VSState(job), key_(std::move(key)), lo_(lo), hi_(hi), cost_(cost) {
    // Only the key is hashed, not the interval. States that include one another share a key but
    // may differ in interval, so they must get the same hash to be found together.
    set_hash(hash_bytes(125, key_.data(), uint32_t(key_.size())));
    alive().insert(this);
  }
  // A successor of `parent` by `fired`.
  FakeState(FakeState& parent, const Transition* fired, std::vector<uint8_t> key, int lo = 0,
            int hi = 0, int cost = 0)
      : VSState(parent, fired), key_(std::move(key)), lo_(lo), hi_(hi), cost_(cost) {
    set_hash(hash_bytes(125, key_.data(), uint32_t(key_.size())));
    alive().insert(this);
  }
  // The knobs enabled and not_firable are copied, but empties_on_restrict and the two counters are
  // not listed and restart at their defaults. The copy registers its own address, since the
  // destructor will remove it.
  FakeState(const FakeState& o)
      : VSState(o), enabled(o.enabled), not_firable(o.not_firable), key_(o.key_), lo_(o.lo_),
        hi_(o.hi_), cost_(o.cost_), heuristic_(o.heuristic_) {
    alive().insert(this);
  }
  ~FakeState() override { alive().erase(this); }

  // A function-local static gives one set for the whole program, built on first use. It holds bare
  // addresses, so is_alive can be asked about a deleted state without reading it; an address
  // reused by a new state counts as alive again.
  static std::set<const void*>& alive() {
    static std::set<const void*> set;
    return set;
  }
  static bool is_alive(const void* p) { return alive().count(p) != 0; }

  // How init_result builds results (tests of the result layer install one).
  static PResult* (*&result_factory())(bool) {
    // The accessor returns a reference to this pointer, so a test installs a factory by assigning
    // to result_factory(). It stays installed for later tests until it is set back to null.
    static PResult* (*factory)(bool) = nullptr;
    return factory;
  }

  int lo() const { return lo_; }
  int hi() const { return hi_; }
  const std::vector<uint8_t>& key_vector() const { return key_; }
  void set_heuristic(int h) { heuristic_ = h; }
  // Rewrites the key in place (same length) and rehashes: one node can
  // probe a store with many keys.
  void assign_key(const uint8_t* bytes) {
    // The caller must supply at least key_.size() readable bytes. The hash has to be renewed with
    // the key, or the node would be looked up under its former key.
    std::copy(bytes, bytes + key_.size(), key_.begin());
    set_hash(hash_bytes(125, key_.data(), uint32_t(key_.size())));
  }

  // Test knobs.
  std::vector<const Transition*> enabled;
  std::vector<bool> not_firable;  // by position; missing entries are firable
  bool empties_on_restrict = false;
  int restrictions = 0;
  int rc_computations = 0;

  // --- PWNode ---------------------------------------------------------------
  bool key_less(const PWNode& o) const override {
    const auto& f = static_cast<const FakeState&>(o);
    // Despite the name, the interval takes part in the order: with equal keys, [0,2] comes before
    // [1,1], and [1,1] before [1,4].
    return std::tie(key_, lo_, hi_) < std::tie(f.key_, f.lo_, f.hi_);
  }
  bool equals(const PWNode& o) const override {
    const auto& f = static_cast<const FakeState&>(o);
    return key_ == f.key_ && lo_ == f.lo_ && hi_ == f.hi_;
  }
  // Coarse on purpose: domains that differ in hi alone share a hash, so the
  // equality stores meet both a shared and a distinct hash.
  uint64_t eq_hash() const override { return uint64_t(lo_) * 0x9e3779b97f4a7c15ull; }
  // Returns 0 for equal, 1 when this state lies strictly inside o, and 2 otherwise, including when
  // this state is the larger one. [2,3] against [0,5] gives 1, the reverse gives 2. Equality is
  // tested first because the inclusion test would also accept it.
  int compare(const PWNode& o) const override {
    const auto& f = static_cast<const FakeState&>(o);
    if (key_ != f.key_) return 2;
    if (lo_ == f.lo_ && hi_ == f.hi_) return 0;
    if (f.lo_ <= lo_ && hi_ <= f.hi_) return 1;
    return 2;
  }
  bool contains(const PWNode& o) const override {
    const auto& f = static_cast<const FakeState&>(o);
    return key_ == f.key_ && lo_ <= f.lo_ && f.hi_ <= hi_;
  }
  // Bounds are inclusive, so [0,0] holds one point and [2,1] is empty.
  bool empty() const override { return lo_ > hi_; }
  PWNiterator* successors() override { return new VSSiterator(this); }
  PassedList* init_passed(WaitingList& w, uint32_t length, bool check) const override {
    // Codes without a case of their own, such as 1 and 2, get the merge list. Only case 5 receives
    // the waiting list as well.
    switch (job().convergence) {
      case 0: return new PassedVEq(check);
      case 3: return new PassedVHMerge(length, check);
      case 4: return new PassedVOff();
      case 5: return new PassedRInc(check, w, length);
      default: return new PassedVMerge(length, check);
    }
  }
  WaitingList* init_waiting() const override {
    if (job().has_cost) return new CostPriorityQueue(job());
    return new SimpleWaitingList(job());
  }
  RIncStorage* rinc_storage() override {
    // With costs, the library's own cost storage is used and the interval inclusion of
    // FakeRIncStorage plays no part.
    if (job().has_cost) return new VSStateCostStorage(*this);
    return new FakeRIncStorage(*this, lo_, hi_);
  }
  MergeStorage* merge_storage() const override { return new FakeMergeStorage(lo_, hi_); }
  EqStorage* eq_storage() const override { return new FakeEqStorage(*this, lo_, hi_); }
  std::unique_ptr<uint8_t[]> key() const override {
    // Only the first key_size() bytes are written. The extra byte at the end stays unset, so
    // readers must go by the length.
    std::unique_ptr<uint8_t[]> k(new uint8_t[key_.size() + 1]);
    std::copy(key_.begin(), key_.end(), k.get());
    return k;
  }
  std::unique_ptr<uint8_t[]> full_key(uint32_t& length) const override {
    length = key_size();
    return key();
  }
  std::unique_ptr<uint8_t[]> abstract_key(const std::vector<bool>&, const std::vector<bool>&,
                                          const std::vector<int32_t>&,
                                          const std::vector<int32_t>&,
                                          uint32_t& length) const override {
    // The masks and bounds are ignored: the abstract key is the full key, so no two different keys
    // are merged by abstraction.
    return full_key(length);
  }
  uint32_t full_key_size() const override { return key_size(); }
  uint32_t key_size() const override { return uint32_t(key_.size()); }
  PWNode* copy(const Instruction*) const override { return new FakeState(*this); }
  // The interval is left as it is. The call is counted, and the answer is whatever the test put in
  // empties_on_restrict, where true reports an emptied state.
  bool restriction(const PResult&) override {
    ++restrictions;
    return empties_on_restrict;
  }
  PWNode* fire(const Transition&, const SExpression&, int32_t) override { unused("fire"); }
  PWNode* successor_named(const Transition&) override { unused("successor_named"); }
  Avalue cost() const override { return Avalue(cost_); }
  Avalue heuristic() const override { return Avalue(heuristic_); }
  bool cost_less(const PWNode& o) const override {
    const Avalue fa = cost() + heuristic();
    const Avalue fb = o.cost() + o.heuristic();
    // Ties on the sum go to the smaller heuristic: cost 3 with heuristic 2 and cost 4 with
    // heuristic 1 both total 5, and the second comes first.
    if (fa != fb) return fa < fb;
    return heuristic() < o.heuristic();
  }
  bool update_reach(GraphNode&) const override { unused("update_reach"); }
  bool update_safety(GraphNode&) const override { unused("update_safety"); }
  void init_winning(GraphNode& g, bool goal) const override {
    // The winning part is stored type-erased, and merge_winning and is_winning cast it back to
    // bool and dereference it. One of the two init functions must therefore have run on a graph
    // node before either is called.
    g.winning() = std::make_shared<bool>(goal);
  }
  void init_gn(GraphNode& g) const override { g.winning() = std::make_shared<bool>(false); }
  void merge_winning(GraphNode& g, GraphNode& o) const override {
    *std::static_pointer_cast<bool>(g.winning()) |= *std::static_pointer_cast<bool>(o.winning());
  }
  // The base entry; a given state's interval becomes the entry's reached
  // region (a pair lo, hi).
  SuccInfo* add_succ_info(GraphNode& g, const Transition* t, PWNode* s,
                          GraphNode* n) const override {
    SuccInfo* e = PWNode::add_succ_info(g, t, s, n);
    // The base call may yield no entry, and a caller may pass no state; in both cases no region is
    // written. The pair is a fresh copy, so it stays readable after the state is freed.
    if (e != nullptr && s != nullptr) {
      const auto* f = static_cast<const FakeState*>(s);
      e->reached = std::make_shared<std::pair<int, int>>(f->lo(), f->hi());
    }
    return e;
  }
  // Pending updates are lists of ints here: carrying one appends it to the
  // entry's list (made when absent).
  void carry_pending(SuccInfo& into, const std::shared_ptr<void>& pending) const override {
    // The list must not be null, as it is dereferenced at once. Items already waiting on the entry
    // stay in front: carrying {1} into an entry holding {2} gives {2, 1}.
    const auto& from = *std::static_pointer_cast<std::vector<int>>(pending);
    if (!into.pending_costs) into.pending_costs = std::make_shared<std::vector<int>>();
    auto& to = *std::static_pointer_cast<std::vector<int>>(into.pending_costs);
    to.insert(to.end(), from.begin(), from.end());
  }
  PResult* winning_result(GraphNode&, PResult*) const override { unused("winning_result"); }
  bool is_winning(const GraphNode& g) const override {
    return *std::static_pointer_cast<bool>(const_cast<GraphNode&>(g).winning());
  }
  // Equality store with convergence "eq", inclusion store otherwise.
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override {
    // Only code 0 selects the equality store here, unlike init_passed, which tells several codes
    // apart.
    if (job().convergence == 0) return new PassedGNEq(0, key_size(), forward, backward);
    return new PassedGNInc(1, key_size(), forward, backward);
  }
  // Points into the state itself, so it is valid only as long as the state. assign_key overwrites
  // the same bytes in place, so a held pointer then shows the new key.
  const uint8_t* key_bytes() const override { return key_.data(); }

  // --- StateQueries / PState ------------------------------------------------
  uint8_t* state_memory() const override { return const_cast<uint8_t*>(key_.data()); }
  uint8_t* constant_memory() const override { return nullptr; }
  // Looks at the enabled list alone: a state whose transitions are all marked not firable is still
  // no deadlock.
  bool deadlock() const override { return enabled.empty(); }
  bool no_control_enabled() const override { return true; }
  bool bounded(int64_t) const override { return true; }
  PResult* cost_limit(const SExpression&, bool) const override { unused("cost_limit"); }
  RValue evaluate(const SExpression&) const override { unused("evaluate"); }
  std::string transition_names(bool) const override { unused("transition_names"); }
  bool time_divergent() const override { return false; }
  PResult* init_result(bool value) const override {
    // Without an installed factory the results are FakeResults. Once a factory returns another
    // type, they must not be mixed with FakeResults, whose operations cast blindly.
    if (result_factory() == nullptr) return new FakeResult(value);
    return result_factory()(value);
  }
  PResult* fire_constraint(uint32_t) override { unused("fire_constraint"); }
  PResult* firability_noallow(uint32_t) override { unused("firability_noallow"); }
  PResult* rc_or_false(bool flag) override { return flag ? get_rc() : init_result(false); }
  PResult* cost_result() const override { unused("cost_result"); }
  PResult* init_cost_result() const override { unused("init_cost_result"); }
  PResult& compute_rc() override {
    // Counts real computations, so a test can tell them from reuse of a stored result. The new
    // result replaces the one in rc_, so a reference from an earlier call should not be kept.
    ++rc_computations;
    rc_.reset(init_result(true));
    return *rc_;
  }
  void min_clockval(const Transition&, int32_t&, int32_t&, bool&, bool&,
                    bool&) const override {
    unused("min_clockval");
  }
  void max_clockval(const Transition&, int32_t&, int32_t&, bool&, bool&,
                    bool&) const override {
    unused("max_clockval");
  }
  int32_t max_count() const override { return 0; }

  // --- VSState --------------------------------------------------------------
  bool firable(uint32_t pos) override { return firable_noallow(pos); }
  bool firable_noallow(uint32_t pos) override {
    // The size test comes first and guards the index; with an empty list, all positions are
    // firable.
    return pos >= not_firable.size() || !not_firable[pos];
  }
  // The successor's key is this key with its last byte raised by pos + 1.
  VSState* successor(uint32_t pos) override {
    // pos must be below enabled.size(), as the index is unchecked. Key {1} with pos 1 gives {3};
    // the byte wraps, so {255} with pos 0 gives {0}. An empty key stays empty. Interval and cost
    // are inherited, but the successor's own enabled list starts empty, so it is a deadlock until
    // a test fills it.
    std::vector<uint8_t> k = key_;
    if (!k.empty()) k.back() = uint8_t(k.back() + pos + 1);
    return new FakeState(*this, enabled[pos], k, lo_, hi_, cost_);
  }
  bool set_firing_date(uint32_t, const SExpression&, int32_t) override { return true; }
  void set_fired_delay(const SExpression&, int32_t) override {}
  std::string to_string() const override { return "fake"; }
  bool set_transition_date(const Transition&, const SExpression&, int32_t) override {
    return true;
  }
  void update_size_digest() override {}
  uint32_t enabled_count() const override { return uint32_t(enabled.size()); }

 private:
  // noreturn is what allows the overrides above to call this in place of a return statement, even
  // where they promise a value.
  [[noreturn]] static void unused(const char* what) {
    fatal(std::string("fake state: ") + what + " not used in tests");
  }

  std::vector<uint8_t> key_;
  int lo_, hi_;
  int cost_;
  int heuristic_ = 0;
};

inline bool FakeEqStorage::less(const EqStorage& other) const {
  const auto& o = static_cast<const FakeEqStorage&>(other);
  if (VSStateEqStorage::less(other)) return true;
  // The base order is tried both ways, and intervals decide only when neither side is less.
  // Without this test, a pair could be less in both directions and break a sorted container. The
  // qualified call runs the base version; a plain less() would dispatch back here and recurse
  // without end.
  if (o.VSStateEqStorage::less(*this)) return false;
  return std::make_pair(lo_, hi_) < std::make_pair(o.lo_, o.hi_);
}

inline bool FakeEqStorage::equals(const PWNode& node) const {
  const auto& f = static_cast<const FakeState&>(node);
  return VSStateEqStorage::equals(node) && f.lo() == lo_ && f.hi() == hi_;
}

inline bool FakeMergeStorage::addr(PWNode& node, const PResult* restriction) {
  // Recorded before the coverage test, so the restriction is seen even when the node is refused.
  last_restriction_ = restriction;
  const auto& f = static_cast<const FakeState&>(node);
  for (const auto& m : members_) {
    // One member must cover the interval alone; members are not joined. With [0,2] and [3,5]
    // stored, [1,4] is still added and the result is true.
    if (m.first <= f.lo() && f.hi() <= m.second) return false;
  }
  members_.push_back({f.lo(), f.hi()});
  return true;
}

// Same test as in addr, but nothing is added or recorded. Keys are not compared in either, so the
// storage must only be asked about nodes of its own key.
inline bool FakeMergeStorage::covers(const PWNode& node) const {
  const auto& f = static_cast<const FakeState&>(node);
  for (const auto& m : members_) {
    if (m.first <= f.lo() && f.hi() <= m.second) return true;
  }
  return false;
}

inline bool FakeRIncStorage::contains(const PWNode& node) const {
  const auto& f = static_cast<const FakeState&>(node);
  // Uses the copied bounds and ignores the key, so the answer means something only for nodes with
  // the key of the storing state. A stored [0,5] contains [2,3].
  return lo_ <= f.lo() && f.hi() <= hi_;
}

inline bool FakeRIncStorage::is_contained_in(const PWNode& node) const {
  const auto& f = static_cast<const FakeState&>(node);
  // The converse test: a stored [2,3] is contained in [0,5]. For equal intervals both directions
  // hold.
  return f.lo() <= lo_ && hi_ <= f.hi();
}

}  // namespace tivak_test
