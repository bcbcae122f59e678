#pragma once
// VSZPoly: the clock zone of a model with stopwatches: a discrete state and
// a polyhedron over one clock per enabled transition. Variable P + k is the
// clock of the k-th enabled transition t_k: how long t_k has run since it
// was last enabled, growing at t_k's integer speed s_k (0 suspends it). t_k
// may fire once its clock reaches its lower bound; its upper bound is an
// invariant. The zone is kept time-elapsed within the invariants and,
// unless "no_abstract", extrapolated with each unbounded transition's
// largest lower bound.
//
// Successors run virtual steps (firing constraints, clock update: index
// maps, resets, time elapse, upper bounds) that the parametric zone
// (VSZPar) reaches with parametric bounds through constrain_upper and
// lower_bound_expr.
//
// The cost zone class (CVSZPoly) adds a trailing cost dimension: the rate
// vector then carries the cost rate on it, and with extra 1 the clock
// update and the predecessor apply the fired transition's cost.
//
// Results are Boolean. Controller synthesis: reachability games on the
// clocks, as with clock zones (the winning part of a graph node is a
// polyhedron in this layout, each successor entry caches the predecessors
// of the successor's winning or losing part); safety games are refused.

#include <cstdint>

#include "states/vsspoly.hpp"

namespace tivak {

class VSZPoly : public VSSPoly {
 public:
  explicit VSZPoly(const JobSettings& job);
  VSZPoly(VSZPoly& parent, uint32_t position);
  VSZPoly(const VSZPoly& source, const Instruction& instruction);
  VSZPoly(const VSZPoly& source);
  ~VSZPoly() override;

  // New initial zone: init_poly on the universe.
  static VSZPoly* init(const JobSettings& job);

  // --- PWNode entries ----------------------------------------------------------
  // A plain copy, or the copy running the instruction whose clocks follow
  // its enabled list (fresh ones reset, then time elapses).
  PWNode* copy(const Instruction* instruction) const override;
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  // The valuations of the zone (parameters, clocks) from which no allowed
  // transition can reach, waiting at the speeds within the zone, a point
  // where it may fire: time stops there, a transition held back by its
  // allow condition having reached its deadline. Exact.
  Polyhedron stopped_region();
  int held_back_stop() override;

  // --- PState entries ----------------------------------------------------------
  // New PRPoly of the full dimension: empty when the speed is 0, else the
  // zone cut to the valuations where the transition may fire. The allow
  // condition is not tested (the iterator tests it before).
  PResult* firability_noallow(uint32_t position) override;
  // The infimum and the supremum of the transition's clock over the zone,
  // strict when the zone does not reach it; absent when the transition is
  // not enabled.
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // As for clock zones (VZone::stops_at_bound) at the speeds: t at speed s
  // reaches its lower end l after b iff x_t - s * x_o < l - s * b (<= when
  // t's lower end or b is open), which time passing leaves as it is. One
  // intersection; with parameters, its projection.
  PResult* stops_at_bound(const RunBound& bound) override;

  // --- discrete-state entries ----------------------------------------------------
  VSState* successor(uint32_t position) override;
  // Fixes the clock of the transition at `position` to date / denominator;
  // false when that leaves the zone empty.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;

  // --- pipeline steps, in table order ---------------------------------------------
  // Clocks at 0, time elapse at the speeds, upper bounds, extrapolation.
  virtual void init_poly();
  // On this new zone, still in the parent's layout: t_f's lower bound is
  // reached and no running transition with priority over it is firable.
  virtual void constrain_firing(const VSZPoly& parent, uint32_t f);
  // Index maps, then the clock updates.
  virtual void update_clocks(const VSZPoly& parent, uint32_t f);
  virtual void successor_maps(const VSZPoly& parent, uint32_t f, unsigned* map,
                              unsigned* parent_map, unsigned extra);
  // Resets of the fresh clocks, the fired transition's cost on a trailing
  // cost dimension (extra 1, f a fired position), time elapse, upper
  // bounds.
  virtual void apply_maps(const VSZPoly& parent, uint32_t f, const unsigned* map,
                          const unsigned* parent_map, unsigned extra);
  // x_v - b < 0 or <= 0 for t's upper bound b, unless it is infinite.
  void constrain_upper(const Transition& t, unsigned v);
  // x_v - a for t's lower bound a on the memory.
  virtual LinearExpression lower_bound_expr(uint8_t* memory, const Transition& t, unsigned v) const;
  // x_v - b for t's finite upper bound b on the memory.
  virtual LinearExpression upper_bound_expr(uint8_t* memory, const Transition& t, unsigned v) const;
  // The points of this zone from which firing t (enabled here) leads into
  // `target`, in the successor's layout: compute_pred with no extra
  // dimension.
  virtual Polyhedron pred(const VSZPoly& successor, const Polyhedron& target,
                          const Transition* t) const;
  // The same with `extra` trailing dimensions that the firing keeps; with
  // extra 1 the trailing one is the cost, taken back by t's cost.
  Polyhedron compute_pred(const VSZPoly& successor, const Polyhedron& target,
                          const Transition* t, unsigned extra) const;
  // The points of this zone whose earliest deadline (at the speeds) is an
  // uncontrollable transition's, strictly before every controllable one:
  // waiting there, the controller makes the environment move first.
  Polyhedron environment_deadlines() const;
  // The points among those from which waiting wins: every point that time
  // reaches at the rates in the zone lies in `moves` (an uncontrollable
  // move into a winning part is possible) and outside `bad`.
  Polyhedron forced_waits(const Polyhedron& moves, const Polyhedron& bad, const int* rates) const;

  // --- discrete-state entries ----------------------------------------------------
  // A zone counts the transition costs of its path, not the time spent:
  // only without cost rate is that the cost of the run.
  bool tells_run_cost() const override;

 protected:
  // The firing constraints of position f of `walked` (whose layout p has).
  void add_firing(Polyhedron& p, const VSState& walked, uint32_t f) const;
  // The cost as the polyhedron's cost dimension counts it: negated when
  // the property asks for a controller (the dimension then holds what is
  // left of a budget).
  int32_t signed_cost(int32_t cost) const;
  // The rate vector: 0 for the parameters, the speeds, and the cost rate
  // (signed_cost) on the trailing cost dimension when there is one.
  void fill_rates(int* rates) const;
  // Time elapse at this state's rates.
  void elapse();
  // The extrapolation of this state's clocks.
  void extrapolate();
  // Steps 2 and 3 of a successor on this new zone built from `parent`.
  void build_successor(const VSZPoly& parent, uint32_t f);
};

}  // namespace tivak
