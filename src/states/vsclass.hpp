#pragma once
// VSClass: a state class of a timed model, the default timed
// representation: a discrete state (VSState) together with its firing
// domain, a closed DBM of dimension n + 1 over the firing times of the n
// transitions enabled in the discrete state.
//
// Variable 0 of the domain is the reference (value 0); variable i
// (1 <= i <= n) is the firing time of the i-th enabled transition, in the
// order of the enabled list (increasing transition index), measured from
// the moment the class was entered. Entry (i, 0) bounds x_i from above,
// entry (0, i) is its negated lower bound, entry (i, j) bounds x_i - x_j.
//
// Invariants:
// - The domain built by the constructors is closed. The successor domain is
//   written in canonical form directly from the parent's (O(m*n + m^2)
//   bound operations, no closure), so successors are only built for
//   positions that firable_noallow accepted; empty() is false for every
//   class (a date outside the domain makes set_firing_date answer false).
// - The discrete part decides the enabled list, so classes with equal
//   discrete parts have domains of one dimension; comparisons rely on it.
//
// Ownership: a class owns its domain; a successor keeps the matrix in the
// block of its discrete part (VSState::allocate_node, or compact_with). Storages keep private copies of what they
// compare (a domain, or a union of domains), so passed lists never read the
// stored class again. The inclusion storage also refers to its node
// (RIncStorage).
//
// Controller synthesis (reachability games on firing times): the winning
// part of a graph node is a DBMUnion over the class's variables; each
// successor entry caches the predecessors of the successor's winning part
// (cache_a) and the part where the firing is unsafe (cache_b) until the
// successor's winning part changes. Safety games are refused.
//
// The clock zones (VZone) share the helpers at the end of this header.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_union.hpp"
#include "numeric/utils.hpp"
#include "states/discrete_storage.hpp"
#include "states/key_table.hpp"
#include "states/packed_matrix.hpp"
#include "states/vsstate.hpp"

namespace tivak {

class TimeInterval;

class VSClass : public VSState {
 public:
  // The initial class of the job's model: the initial discrete state and
  // the static intervals of its enabled transitions.
  explicit VSClass(const JobSettings& job);
  // The successor by firing the parent's enabled transition at `position`
  // (the position must be firable); one more live child of the parent.
  VSClass(VSClass& parent, uint32_t position, uint32_t part = 0);
  // A copy whose discrete part runs `instruction`; the firing times of
  // transitions it enables (or that were newly enabled when the source was
  // made) are set to their static intervals again.
  VSClass(const VSClass& source, const Instruction& instruction);
  // A plain copy.
  VSClass(const VSClass& source);
  VSClass& operator=(const VSClass&) = delete;
  ~VSClass() override;

  // New initial class of the job.
  static VSClass* init(const JobSettings& job);

  // The firing domain.
  const DBM& domain() const { return domain_; }

  // --- PWNode entries --------------------------------------------------------
  // Discrete byte order; under convergence "eq" the domain bytes break ties.
  bool key_less(const PWNode& other) const override;
  bool equals(const PWNode& other) const override;
  // 2 when the discrete parts differ, else 0 equal / 1 strictly included.
  int compare(const PWNode& other) const override;
  bool contains(const PWNode& other) const override;
  bool empty() const override { return false; }
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  MergeStorage* merge_storage_in(ByteArena& arena) const override;
  EqStorage* eq_storage() const override;
  // Hash of the matrix bytes the equality storage compares.
  uint64_t eq_hash() const override;
  // The discrete key followed by the domain's raw matrix words.
  std::unique_ptr<uint8_t[]> full_key(uint32_t& length) const override;
  uint32_t full_key_size() const override;
  PWNode* copy(const Instruction* instruction) const override;
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  // The base entry, plus (controller synthesis only) a copy of the
  // successor's domain as the new entry's reached region.
  SuccInfo* add_succ_info(GraphNode& node, const Transition* transition,
                          PWNode* successor_state, GraphNode* successor) const override;
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  bool is_winning(const GraphNode& node) const override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- PState entries ----------------------------------------------------------
  // Bounds of the transition's firing time (absent when not enabled).
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // The domain is the union, over the concrete states s of the class, of
  // the boxes of firing times [max(0, u_t(s) - w_t), u_t(s)], u_t(s) the
  // time left to t's upper end and w_t its static width (the firing rule
  // is pointwise on firing-time vectors). With the reference's firing time
  // the exact time left to b, a state stops at b iff u_t - u_ref > w_t
  // (>= when t's lower end or b is open) for every t that may fire: the
  // corner of its box is such a point of the domain, and every such point
  // lies in the box of a state that stops. A carrier reaches u_t where t
  // itself does not. Since the domain is closed and the constraints all
  // bound differences to the reference, they meet the domain iff each one
  // does: one entry per transition.
  PResult* stops_at_bound(const RunBound& bound) override;

  // --- discrete-state entries ----------------------------------------------------
  // Its interval is not empty on the class's memory, and no other enabled
  // transition must fire strictly before it, nor at the same time while
  // having priority over it.
  bool firable_noallow(uint32_t position) override;
  int held_back_stop() override;
  VSState* successor(uint32_t position) override;
  // Where this class holds a transition (JobSettings::held_cells) that a
  // firing of the transition at `position` at no delay keeps held while a
  // later one frees it, the two parts of the firing that exist; else 0.
  // The two would share a convex domain that no longer tells where the
  // held transition may fire at once.
  uint32_t delay_parts(uint32_t position) override;
  VSState* successor_part(uint32_t position, uint32_t part) override;
  // Fixes the firing time of the transition at `position` to the date
  // (an integer; a denominator other than 1 draws a warning and is
  // ignored); false when the date lies outside the domain.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  // The discrete text, a newline, then the domain named by transitions.
  std::string to_string() const override;

  // Controller synthesis: the part of this class (in its variables) from
  // which firing the enabled transition at `position` leads into `target`
  // (a union over the successor's variables, within `reached` when given,
  // else within the successor's domain), the successor's newly enabled
  // firing times chosen by the controller first, then by the environment.
  DBMUnion predecessor_zones(const VSClass& successor, const DBM* reached,
                             const DBMUnion& target, uint32_t position) const;

 protected:
  DBM domain_;

 private:
  // Every enabled transition is uncontrollable and none has a deadline:
  // the environment may let time pass for ever.
  bool environment_may_idle() const;
  // The successor whose discrete part VSState::prepare_successor built
  // (`discrete` bytes of `block`); the domain's matrix follows them.
  VSClass(VSClass& parent, uint32_t position, uint8_t* block, size_t discrete,
          uint32_t part = 0);
  // Writes the successor's domain from the parent's (the matrix is
  // allocated, its entries not yet written), and its held transitions
  // when the job tracks them: those of higher priority than the fired one
  // that stay enabled, and after a firing at no delay (part 1) those the
  // parent held too.
  void build_successor_domain(VSClass& parent, uint32_t position, uint32_t part);
  // The successor by the transition at `position`, of the part (0 whole).
  VSState* successor_of_part(uint32_t position, uint32_t part);
  // The firing times of the part of delay_parts (1: the transition at
  // `position` at no delay, 2: after a delay) in scratch memory.
  DBM& part_domain(uint32_t position, uint32_t part) const;
  // No other enabled transition must fire strictly before the one at
  // `position` in the firing domain d, nor at the same time while having
  // priority over it.
  bool firable_in(const DBM& d, uint32_t position);
};

// --- storages of the DBM-based representations ------------------------------------
// Private copies of a state's DBM, which `Domain` gives; the nodes compared
// against are of the same representation.

template <class State, const DBM& (State::*Domain)() const>
class DomainEqStorage : public VSStateEqStorage {
 public:
  explicit DomainEqStorage(const State& state)
      : VSStateEqStorage(state), domain_((state.*Domain)()) {}
  // Discrete key order, then domain byte order.
  bool less(const EqStorage& other) const override {
    const auto& o = static_cast<const DomainEqStorage&>(other);
    const int c = compare_bytes(key_.get(), o.key_.get(), key_length_);
    if (c != 0) return c == 2;
    return domain_.compare_bytes(o.domain_) == 2;
  }
  bool equals(const PWNode& node) const override {
    return VSStateEqStorage::equals(node) &&
           domain_.compare_bytes((static_cast<const State&>(node).*Domain)()) == 0;
  }

 private:
  DBM domain_;
};

// Holds its first member inline, packed (packed_matrix.hpp) in the bytes
// that follow the object; the union is made when a second, incomparable
// member comes (most keys never get one), or when a member does not pack
// (a diagonal entry other than <= 0) or no longer fits the packed width,
// and its pointer then takes the packed
// bytes' place (they are at least a pointer long). Members, their order
// and their matrices are those of DBMUnion::add_reduce. Made by `make` on
// the heap (plain `delete` frees it) or by `make_in` in an arena (the
// owner runs the destructor, the arena frees the bytes): one block per
// stored state, 16 bytes before the packed matrix.
template <class State, const DBM& (State::*Domain)() const>
class DomainMergeStorage : public VSStateMergeStorage {
 public:
  // New storage of the state, on the heap.
  static DomainMergeStorage* make(const State& state) {
    const DBM& d = (state.*Domain)();
    const unsigned w = width_of(d);
    return new (::operator new(block_bytes(d.dimension(), w))) DomainMergeStorage(d, w);
  }
  // New storage of the state in the arena's memory.
  static DomainMergeStorage* make_in(const State& state, ByteArena& arena) {
    const DBM& d = (state.*Domain)();
    const unsigned w = width_of(d);
    return new (arena.allocate(block_bytes(d.dimension(), w))) DomainMergeStorage(d, w);
  }
  // Unsized: the block is larger than the object.
  static void operator delete(void* p) { ::operator delete(p); }
  ~DomainMergeStorage() override { delete union_(); }
  // Adds the node's domain with reduction; the restriction is not used.
  bool addr(PWNode& node, const PResult*) override {
    const DBM& d = (static_cast<const State&>(node).*Domain)();
    // One discrete part, one set of enabled transitions: one dimension.
    assert(d.dimension() == dim_);
    if (width_ == 0) return union_()->add_reduce(d);
    if (d.is_empty()) return false;
    // Included in the first member (the common case of a state met
    // again): answered on the packed bytes, nothing unpacked.
    if (packed_bounds_at_least(packed(), dim_, width_, d.data())) return false;
    time_bound* m = unpack_buffer(size_t(dim_) * dim_);
    unpack_matrix(packed(), dim_, width_, m);
    DBM first = DBM::in_block(m, dim_);
    ++union_scan_counts.relations;
    switch (d.relation(first)) {
      case DBM_EQUAL:
      case DBM_INCLUDED:
        return false;
      case DBM_INCLUDES:
        keep(d);
        return true;
      case DBM_CONVEX_UNION:
        first.hull_assign(d);
        keep(first);
        return true;
      case DBM_INCOMPARABLE:
        break;
    }
    // Added with reduction (it appends d) so that the union knows its
    // members incomparable.
    DBMUnion* u = start_union(new DBMUnion(first));
    u->add_reduce(d);
    return true;
  }
  // Included in one member (as addr finds it), nothing added.
  bool covers(const PWNode& node) const override {
    const DBM& d = (static_cast<const State&>(node).*Domain)();
    if (d.is_empty()) return true;
    if (width_ == 0) {
      for (const auto& m : *union_()) {
        const DBMRelation r = d.relation(*m);
        if (r == DBM_EQUAL || r == DBM_INCLUDED) return true;
      }
      return false;
    }
    auto* self = const_cast<DomainMergeStorage*>(this);
    if (packed_bounds_at_least(self->packed(), dim_, width_, d.data())) return true;
    time_bound* m = unpack_buffer(size_t(dim_) * dim_);
    unpack_matrix(self->packed(), dim_, width_, m);
    const DBMRelation r = d.relation(DBM::in_block(m, dim_));
    return r == DBM_EQUAL || r == DBM_INCLUDED;
  }
  uint32_t size() const override { return width_ == 0 ? uint32_t(union_()->size()) : 1; }

 private:
  // Packed at width w; 0: in a union, empty when the domain is empty.
  DomainMergeStorage(const DBM& d, unsigned w) : dim_(d.dimension()), width_(uint8_t(w)) {
    if (w != 0) {
      pack_matrix(d.data(), dim_, w, packed());
    } else if (d.is_empty()) {
      start_union(new DBMUnion(dim_));
    } else {
      start_union(new DBMUnion(d));
    }
  }

  static unsigned width_of(const DBM& d) {
    return d.is_empty() ? 0 : packed_width(d.data(), d.dimension());
  }
  static size_t head_bytes() { return (sizeof(DomainMergeStorage) + 7) / 8 * 8; }
  static size_t block_bytes(unsigned n, unsigned w) {
    const size_t p = packed_bytes(n, w);
    return head_bytes() + (p < sizeof(DBMUnion*) ? sizeof(DBMUnion*) : p);
  }
  uint8_t* packed() { return reinterpret_cast<uint8_t*>(this) + head_bytes(); }
  // The union, once width_ is 0 (else null).
  DBMUnion* union_() const {
    if (width_ != 0) return nullptr;
    DBMUnion* u;
    std::memcpy(&u, reinterpret_cast<const uint8_t*>(this) + head_bytes(), sizeof u);
    return u;
  }
  // The union takes the packed bytes' place; returns it.
  DBMUnion* start_union(DBMUnion* u) {
    width_ = 0;
    std::memcpy(packed(), &u, sizeof u);
    return u;
  }

  // The only member becomes m: packed in place when it fits the width,
  // else the union's first member.
  void keep(const DBM& m) {
    const unsigned w = packed_width(m.data(), dim_);
    if (w != 0 && w <= width_) {
      pack_matrix(m.data(), dim_, width_, packed());
    } else {
      start_union(new DBMUnion(m));
    }
  }

  uint32_t dim_;
  // Bytes per packed entry; 0 once the union holds the members.
  uint8_t width_;
};

template <class State, const DBM& (State::*Domain)() const>
class DomainRIncStorage : public VSStateRIncStorage {
 public:
  explicit DomainRIncStorage(State& state) : VSStateRIncStorage(state), domain_((state.*Domain)()) {}
  // The stored copy of the domain.
  const DBM& domain() const { return domain_; }
  bool contains(const PWNode& node) const override {
    const DBMRelation r = domain_.relation((static_cast<const State&>(node).*Domain)());
    return r == DBM_EQUAL || r == DBM_INCLUDES;
  }
  bool is_contained_in(const PWNode& node) const override {
    const DBMRelation r = domain_.relation((static_cast<const State&>(node).*Domain)());
    return r == DBM_EQUAL || r == DBM_INCLUDED;
  }
  // One scan of the two matrices, without the hull test (a convex union
  // answers neither).
  RIncRelation relate(const PWNode& node) const override {
    switch (domain_.inclusion((static_cast<const State&>(node).*Domain)())) {
      case DBM_EQUAL:
      case DBM_INCLUDES:
        return RINC_CONTAINS;
      case DBM_INCLUDED:
        return RINC_CONTAINED;
      default:
        return RINC_NEITHER;
    }
  }

 private:
  DBM domain_;
};

using VSClassEqStorage = DomainEqStorage<VSClass, &VSClass::domain>;
using VSClassMergeStorage = DomainMergeStorage<VSClass, &VSClass::domain>;
using VSClassRIncStorage = DomainRIncStorage<VSClass, &VSClass::domain>;

// --- helpers shared by the DBM-based representations -----------------------------
namespace clock_domain {

// A DBM of dimension n whose entries are not initialised (the caller writes
// every entry): the matrix block is the only allocation.
DBM uninitialised(unsigned n);
// Bytes of an n*n matrix.
inline size_t matrix_bytes(unsigned n) { return sizeof(time_bound) * size_t(n) * n; }
// The domain of dimension n of a successor, in the trailing bytes of its
// block (VSState::compact_with), or in a block of its own when there are
// none (null); entries not initialised.
DBM successor_domain(uint8_t* block, unsigned n);
// A working DBM of dimension n, reused from call to call (one per
// dimension and slot, allocated once); its contents are the caller's to set.
// Slot 1 serves a caller that holds slot 0's DBM of the same dimension.
DBM& scratch(unsigned n, unsigned slot = 0);
// A reusable array of at least n ints.
int32_t* int_buffer(size_t n);
// The upper bound of the interval on the memories, which time may not pass
// while its transition is enabled; none (infinity) when the interval is
// empty there, as the transition then cannot fire.
time_bound deadline(const TimeInterval& interval, uint8_t* memory, uint8_t* constants);

// Discrete parts equal, then by the domains' bytes when the convergence
// method is equality (0).
bool key_less(const VSState& a, const DBM& da, const VSState& b, const DBM& db);
bool equals(const VSState& a, const DBM& da, const VSState& b, const DBM& db);
bool contains(const VSState& a, const DBM& da, const VSState& b, const DBM& db);
int compare(const VSState& a, const DBM& da, const VSState& b, const DBM& db);
// The discrete key followed by the matrix bytes.
std::unique_ptr<uint8_t[]> full_key(const VSState& s, const DBM& d, uint32_t& length);
// Hash of the matrix bytes (the eq_hash of a state whose domain is d).
uint64_t matrix_hash(const DBM& d);
// Constrains variable position + 1 of d to the date (see VSClass).
bool set_firing_date(const VSState& s, DBM& d, uint32_t position, const SExpression& date,
                     int32_t denominator);
// Lower and upper bounds of the variable of `transition` in d.
void min_clockval(const VSState& s, const DBM& d, const Transition& transition,
                  int32_t& numerator, int32_t& denominator, bool& strict, bool& infinite,
                  bool& absent);
void max_clockval(const VSState& s, const DBM& d, const Transition& transition,
                  int32_t& numerator, int32_t& denominator, bool& strict, bool& infinite,
                  bool& absent);
// The discrete text, a newline, and d with the labels "0" and the names of
// the enabled transitions.
std::string to_string(const VSState& s, const DBM& d);
// The winning part of a graph node of controller synthesis (a DBMUnion).
DBMUnion& winning(const GraphNode& node);
// Graph-node store for controller synthesis: inclusion unless the
// convergence method is equality (region kind 1, the state size as key);
// `domain`, when given, reads a state's DBM for the inclusion walk: only
// for states that compare by their DBM alone.
PassedGN* passed_gn(const VSState& s, WaitingGN& forward, WaitingGN& backward,
                    const DBM& (*domain)(const PWNode&) = nullptr);

}  // namespace clock_domain

}  // namespace tivak
