#pragma once
// VSCPar: the state class of a model with timing parameters (with or
// without stopwatches): a VSCPoly whose polyhedron also constrains the P
// unfixed parameters, so that a class stands for the parameter valuations
// under which its discrete state is reached with its delays. Firing
// intervals are linear forms over the parameters; the initial class holds
// the admissible parameter domain. Every result it makes (truth values,
// reachability conditions, fire constraints, winning) is a PRPoly over the
// parameters; only the inherited firability result keeps the full
// dimension.
//
// Integer parameters ("params"="integer", "ip") take the integer hull of
// every class; "ihc" keeps the class exact and hulls only its convergence
// polyhedron, cached once per class (built from the parent's, up the
// path); "bn" and "bnc" bound coefficients of the class, respectively of
// its convergence copy. Without integer treatment successor constraints are
// divided by their gcd.
//
// Ownership: the convergence cache is owned by the class, absent until the
// first comparison needs it, and never updated afterwards (a restriction
// or a firing date does not change it).

#include <cstdint>
#include <memory>

#include "states/vscpoly.hpp"

namespace tivak {

class VSCPar : public VSCPoly {
 public:
  explicit VSCPar(const JobSettings& job);
  VSCPar(VSCPar& parent, uint32_t position);
  VSCPar(const VSCPar& source, const Instruction& instruction);
  VSCPar(const VSCPar& source);
  ~VSCPar() override;

  // New initial class: parametric intervals, the parameter domain, the
  // size digest.
  static VSCPar* init(const JobSettings& job);

  // "ihc": the class cut to its parent's convergence parameters, integer
  // hull; "bnc": bounded coefficients; otherwise the class's polyhedron.
  const Polyhedron& convergence_polyhedron() const override;

  // --- PWNode entries ----------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  // Cuts the class to r's parameter valuations ("restrict", not "new"),
  // then its integer treatment; otherwise only tests. True when empty.
  bool restriction(const PResult& result) override;
  // The parameter valuations under which the node's winning part covers
  // every uncontrollable delay of the class.
  PResult* winning_result(GraphNode& node, PResult* previous) const override;

  // --- PState entries ----------------------------------------------------------
  // The universe or the empty set over the parameters.
  PResult* init_result(bool value) const override;
  // Projection on the parameters of the transition's firability; empty
  // when not enabled.
  PResult* fire_constraint(uint32_t index) override;
  // Projection of the class on the parameters.
  PResult& compute_rc() override;

  // --- discrete-state entries ----------------------------------------------------
  VSState* successor(uint32_t position) override;
  // The date is a linear form over the parameters.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  // The polyhedron's digest over the parameters.
  void update_size_digest() override;

  // --- pipeline steps -------------------------------------------------------------
  void init_poly() override;
  // The parametric interval: x_v - L and x_v - U with the bounds' linear
  // forms.
  void constrain_interval(const Transition& t, unsigned v) override;

  // --- schedules of traces (non-virtual) --------------------------------------------
  // A copy of the parent class cut to the valuations from which firing this
  // class's arrival transition leads into this class. Owned by the caller.
  VSCPar* restricted_parent() const;
  // Lower and upper bound of the transition's delay (first disjunct): each
  // end's numerator, denominator, strictness and existence. False when one
  // of them does not fit 32 bits (the outputs are then meaningless). The
  // transition must be enabled.
  struct DelayBounds {
    int32_t lo_num = 0, lo_den = 1, hi_num = 0, hi_den = 1;
    bool lo_strict = false, lo_bounded = false, hi_strict = false, hi_bounded = false;
  };
  bool firing_date_bounds(const Transition& transition, DelayBounds& bounds) const;
  // Whether fixing the transition's delay to numerator / denominator may
  // narrow what the firings before this class may still choose: the
  // transition persists from the parent (its delay then fixes how long it
  // waited before), or the fixed date cuts the parameters or the domains of
  // the transitions that persist. The transition must be enabled.
  bool date_cuts_others(const Transition& transition, int32_t numerator,
                        int32_t denominator) const;

 private:
  // Integer hull with integer parameters, else coefficient bounding with
  // "bn"; `normalize` otherwise.
  void integer_treatment(bool normalize);

  mutable std::unique_ptr<Polyhedron> cache_;
};

}  // namespace tivak
