#pragma once
// VZone: a clock zone of a timed model: a discrete state (VSState) together
// with a DBM of dimension n + 1 over one clock per enabled transition, each
// clock measuring the time since its transition was last enabled.
//
// Variable 0 is the reference; variable i (1 <= i <= n) is the clock of the
// i-th enabled transition in the order of the enabled list. The zone is
// kept time-elapsed: it holds every valuation reachable in the discrete
// state by letting time pass within the upper bounds (invariants) of the
// enabled transitions whose intervals are not empty; every clock is >= 0.
//
// Invariants:
// - The zone is closed (canonical) and, for zones built from firable
//   transitions, not empty. Successors are built with incremental
//   operations only (guard and priority constraints, projection with the
//   resets, time elapse, invariants), never a full closure; only an
//   extrapolation that actually loosens a bound re-closes the whole matrix.
// - Unless the job's no_abstract is set, the clock of a transition without
//   upper bound is extrapolated beyond its lower bound, so zones that differ
//   only in how far such a clock went past it coincide; but for the clock
//   of the job's exact_clock transition.
// - empty() asks the DBM: set_firing_date may empty a zone in place.
//
// Ownership: a zone owns its DBM; a successor keeps the matrix in the block
// of its discrete part (VSState::allocate_node, or compact_with). Storages
// keep private copies, as for state classes (VSClass), whose comparison
// helpers it shares. The size digest is the zone's
// (DBM::size_digest), recomputed by every constructor but the plain copy.
//
// Controller synthesis (timed games on clocks, reachability only; safety
// games are refused): the winning part of a graph node is a DBMUnion over
// the clocks; each successor entry caches, in cache_a, the valuations from
// which its firing leads into the successor's winning part (controllable)
// or losing part (uncontrollable), and for an uncontrollable edge where the
// environment can be made to move, in cache_b, those from which it leads
// into the winning part; until the successor's winning part changes. The
// controller may wait for a deadline of the environment: a transition must
// fire by its upper bound.

#include <cstdint>
#include <memory>
#include <string>

#include "numeric/dbm.hpp"
#include "numeric/dbm_union.hpp"
#include "states/discrete_storage.hpp"
#include "states/vsclass.hpp"
#include "states/vsstate.hpp"

namespace tivak {

class VZone : public VSState {
 public:
  // The initial zone: all clocks equal, from 0 up to the smallest upper
  // bound of the enabled transitions (no extrapolation).
  explicit VZone(const JobSettings& job);
  // The successor by firing the parent's enabled transition at `position`
  // (the position must be firable); one more live child of the parent.
  VZone(VZone& parent, uint32_t position);
  // A copy whose discrete part runs `instruction`; clocks of transitions it
  // newly enables start at 0, then time elapses (no extrapolation).
  VZone(const VZone& source, const Instruction& instruction);
  // A plain copy (the size digest is copied).
  VZone(const VZone& source);
  VZone& operator=(const VZone&) = delete;
  ~VZone() override;

  // New initial zone of the job.
  static VZone* init(const JobSettings& job);

  const DBM& zone() const { return zone_; }

  // --- PWNode entries --------------------------------------------------------
  bool key_less(const PWNode& other) const override;
  bool equals(const PWNode& other) const override;
  int compare(const PWNode& other) const override;
  bool contains(const PWNode& other) const override;
  bool empty() const override { return zone_.is_empty(); }
  // As for state classes, but without a hashed merge list.
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  MergeStorage* merge_storage_in(ByteArena& arena) const override;
  EqStorage* eq_storage() const override;
  // Hash of the matrix bytes the equality storage compares.
  uint64_t eq_hash() const override;
  PWNode* copy(const Instruction* instruction) const override;
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  bool is_winning(const GraphNode& node) const override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- PState entries ----------------------------------------------------------
  // Bounds of the transition's clock (absent when not enabled).
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // A valuation stops at b iff every transition t that may fire reaches
  // its lower end l_t after b: x_t - x_o < l_t - b (<= when t's lower end
  // or b is open), x_o the observer's clock (the time elapsed). These
  // differences do not change as time passes, and the constraints all
  // bound differences to x_o, so they meet the closed zone iff each one
  // does. Extrapolation keeps the answer: the valuations that stop form a
  // union of the regions it respects (a clock past its transition's lower
  // end is never in it, and the other constants are the model's).
  PResult* stops_at_bound(const RunBound& bound) override;

  // --- discrete-state entries ----------------------------------------------------
  // The transition's interval is not empty on the zone's memory, and some
  // valuation of the zone has its clock past its lower bound while every
  // transition with priority over it is still below its own (transitions
  // whose intervals are empty here cannot fire and do not count). The zone
  // is not changed.
  bool firable_noallow(uint32_t position) override;
  int held_back_stop() override;
  VSState* successor(uint32_t position) override;
  // Fixes the clock of the transition at `position` to the date (see
  // VSClass::set_firing_date); may leave the zone empty.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  std::string to_string() const override;
  // A zone counts the transition costs of its path, not the time spent:
  // only without cost rate is that the cost of the run.
  bool tells_run_cost() const override;
  // The size digest becomes the zone's.
  void update_size_digest() override;

  // Constrains r (over this zone's clocks) to where the enabled transition
  // at position p may fire: its lower bound reached, no transition with
  // priority over it past its own (the priority rule of zones).
  void constrain_to_firing(DBMUnion& r, uint32_t p) const;
  // Controller synthesis: the valuations of this zone from which firing t
  // (enabled here) leads into `target`, a union over the successor's
  // clocks.
  DBMUnion predecessor_zones(const VZone& successor, const DBMUnion& target,
                             const Transition* t) const;
  // The valuations of this zone whose earliest deadline is an
  // uncontrollable transition's, strictly before every controllable one:
  // waiting there, the controller makes the environment move first.
  DBMUnion environment_deadlines() const;
  // The valuations among those from which waiting wins: every valuation
  // that time reaches in the zone lies in `moves` (an uncontrollable move
  // into a winning part is possible) and outside `bad` (none leads out).
  DBMUnion forced_waits(const DBMUnion& moves, const DBMUnion& bad) const;

 protected:
  DBM zone_;

 private:
  // The successor whose discrete part VSState::prepare_successor built
  // (`discrete` bytes of `block`); the zone's matrix follows them.
  VZone(VZone& parent, uint32_t position, uint8_t* block, size_t discrete);
  // Writes the successor's zone from the parent's (the matrix is
  // allocated, its entries not yet written).
  void build_successor_zone(VZone& parent, uint32_t position);
  // The upper bounds of the enabled transitions on this state's memory, as
  // constraints on a zone whose clocks have no upper bound (after time
  // elapse); one quadratic pass.
  void apply_invariants();
  // The extrapolation of the clocks of unbounded transitions; re-closes
  // only when a bound changed.
  void extrapolate();
};

using VZoneEqStorage = DomainEqStorage<VZone, &VZone::zone>;
using VZoneMergeStorage = DomainMergeStorage<VZone, &VZone::zone>;
using VZoneRIncStorage = DomainRIncStorage<VZone, &VZone::zone>;

}  // namespace tivak
