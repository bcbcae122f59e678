#pragma once
// VSZPar: the clock zone of a model with timing parameters (with or without
// stopwatches): a VSZPoly whose polyhedron also constrains the P unfixed
// parameters, so that a zone stands for the parameter valuations under
// which its discrete state is reached with its clock values. Bounds are
// linear forms over the parameters; the initial zone holds the admissible
// parameter domain. Every result it makes is a PRPoly over the parameters.
// Integer parameters take the integer hull of every zone; otherwise
// successor constraints are divided by their gcd. Successor zones are
// extrapolated as the initial one (unless "no_abstract"): the clock of a
// transition without upper end is forgotten beyond the largest value its
// lower end takes over the admissible parameters (Transition::
// lower_bound_max; none when the lower end is unbounded there).

#include <cstdint>

#include "states/vszpoly.hpp"

namespace tivak {

class VSZPar : public VSZPoly {
 public:
  explicit VSZPar(const JobSettings& job);
  VSZPar(VSZPar& parent, uint32_t position);
  VSZPar(const VSZPar& source, const Instruction& instruction);
  VSZPar(const VSZPar& source);
  ~VSZPar() override;

  // New initial zone with its parameter domain.
  static VSZPar* init(const JobSettings& job);

  // --- PWNode entries ----------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  // Cuts the zone to r's parameter valuations ("restrict", not "new");
  // otherwise only tests. True when empty.
  bool restriction(const PResult& result) override;
  // The parameter valuations for which the node's winning part holds the
  // all-zero clock valuation.
  PResult* winning_result(GraphNode& node, PResult* previous) const override;

  // --- PState entries ----------------------------------------------------------
  PResult* init_result(bool value) const override;
  PResult* fire_constraint(uint32_t index) override;
  PResult& compute_rc() override;

  // --- discrete-state entries ----------------------------------------------------
  VSState* successor(uint32_t position) override;
  // The date is a linear form over the parameters.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;

  // --- pipeline steps -------------------------------------------------------------
  void init_poly() override;
  LinearExpression lower_bound_expr(uint8_t* memory, const Transition& t,
                                    unsigned v) const override;
  LinearExpression upper_bound_expr(uint8_t* memory, const Transition& t,
                                    unsigned v) const override;
};

}  // namespace tivak
