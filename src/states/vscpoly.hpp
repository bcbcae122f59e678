#pragma once
// VSCPoly: the state class of a model with stopwatches: a discrete state
// and a polyhedron over the remaining firing delays of its enabled
// transitions. Variable P + k is the delay x_k of the k-th enabled
// transition t_k, counted in t_k's own running time: t_k may fire when it
// has run x_k more time units, and while the discrete state stays, x_k
// decreases at t_k's integer speed s_k (0 suspends it). Speeds and
// priorities are evaluated on the discrete part of the state whose enabled
// list is walked. Shifting delays at different speeds gives general linear
// constraints, hence the polyhedron.
//
// Successors run a pipeline of virtual steps (firing-first constraints,
// delay shift, index maps, static intervals of the fresh variables) so
// that the parametric class (VSCPar) replaces the intervals and the cost
// classes carry one more dimension. With all speeds 1 it is the classical
// state-class successor.
//
// Results are Boolean; the firability result holds the polyhedron of the
// class's full dimension in which the transition fires first.
//
// Controller synthesis: reachability games on the delays (the winning part
// of a graph node is a polyhedron in this layout; each successor entry
// keeps the successor's polyhedron as the firing produced it and caches
// the winning predecessor and the safe region of the firing); safety games
// are refused.

#include <cstdint>

#include "states/vsspoly.hpp"

namespace tivak {

class VSCPoly : public VSSPoly {
 public:
  explicit VSCPoly(const JobSettings& job);
  VSCPoly(VSCPoly& parent, uint32_t position);
  VSCPoly(const VSCPoly& source, const Instruction& instruction);
  VSCPoly(const VSCPoly& source);
  ~VSCPoly() override;

  // New initial class: the universe constrained by init_poly.
  static VSCPoly* init(const JobSettings& job);

  // --- PWNode entries ----------------------------------------------------------
  // A plain copy, or the copy running the instruction whose polyhedron
  // follows its enabled list (fresh variables get their intervals).
  PWNode* copy(const Instruction* instruction) const override;
  bool update_reach(GraphNode& node) const override;
  bool update_safety(GraphNode& node) const override;
  PResult* winning_result(GraphNode& node, PResult* previous) const override;
  // The base entry, plus (controller synthesis only) a copy of the
  // successor's polyhedron as the new entry's reached region.
  SuccInfo* add_succ_info(GraphNode& node, const Transition* transition,
                          PWNode* successor_state, GraphNode* successor) const override;
  // The part of this class from which firing the transition at position f
  // leads into `target` (in the successor's layout, within `reached` when
  // given, else within the successor's polyhedron), the successor's newly
  // enabled delays chosen by the controller first, then by the environment.
  Polyhedron predecessor_poly(const VSCPoly& successor, const Polyhedron* reached,
                              const Polyhedron& target, uint32_t f) const;

  // --- PState entries ----------------------------------------------------------
  // New PRPoly of the full dimension: empty when the transition's speed is
  // 0, else the class cut to the valuations where it fires first (allow
  // condition ignored).
  PResult* firability_noallow(uint32_t position) override;
  // Bounds of the transition's delay, read from the first disjunct (absent
  // when not enabled).
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // As for state classes (VSClass::stops_at_bound) with delays in running
  // time: t at speed s reaches its lower end after b iff
  // x_c - s * x_ref > w_t (>= when t's lower end or b is open), x_c the
  // delay of t's carrier and w_t its static width (linear forms over the
  // parameters). One intersection, and one more at the bound itself for
  // the transitions that fire at once nowhere in the class; with
  // parameters, their projections.
  PResult* stops_at_bound(const RunBound& bound) override;
  // The class cut to where it stops at the bound (stops_at_bound's
  // polyhedron, else the one at the bound); unchanged when it never stops
  // there. Whether it stops there.
  bool restrict_to_stop(const RunBound& bound);
  // That polyhedron, over this class's dimensions; `at_bound` (a copy of
  // the class) is cut to the states that stop at the bound itself.
  Polyhedron stop_region(const RunBound& bound, Polyhedron* at_bound = nullptr);

  // --- discrete-state entries ----------------------------------------------------
  VSState* successor(uint32_t position) override;
  // Fixes the delay of the transition at `position` to date / denominator;
  // false when that leaves the class empty.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;

  // --- pipeline steps, in table order ---------------------------------------------
  // The static intervals of the enabled transitions; in mode 3 without
  // "no_abstract", the abstraction step.
  virtual void init_poly();
  // On this new class, still in the parent's layout: the parent's t_f
  // reaches its firing point no later than every running transition
  // (strictly before one with priority over it).
  virtual void constrain_firing(const VSCPoly& parent, uint32_t f);
  // The running transitions progress by the time t_f needed.
  virtual void shift_delays(const VSCPoly& parent, uint32_t f);
  // The static interval of t on variable v.
  virtual void constrain_interval(const Transition& t, unsigned v);
  // Fills the index maps (VSSPoly::fill_maps) and remaps into this layout.
  virtual void successor_maps(const VSCPoly& parent, uint32_t f, unsigned* map,
                              unsigned* parent_map, unsigned extra);
  // Static intervals on every fresh variable.
  virtual void apply_maps(const VSCPoly& parent, uint32_t f, const unsigned* map,
                          const unsigned* parent_map);

  // The abstraction step: delays freed along their common diagonal, cut
  // back to non-negative values.
  void time_elapse();

 protected:
  // Every enabled transition is uncontrollable and none reaches a deadline
  // (unbounded, or suspended): the environment may let time pass for ever.
  bool environment_may_idle() const;
  // Constraints of the firing-first race of position f on `p` (this
  // state's layout), speeds and priorities on `memory`.
  void add_firing_first(Polyhedron& p, const VSState& walked, uint32_t f) const;
  // Steps 2 to 6 of a successor on this new class built from `parent`.
  void build_successor(const VSCPoly& parent, uint32_t f);
  // The index maps and intervals of an instruction copy made from `source`.
  void follow_enabled_list(const VSCPoly& source);
};

}  // namespace tivak
