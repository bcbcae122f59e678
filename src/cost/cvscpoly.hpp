#pragma once
// CVSCPoly and CVSCPar: the polyhedral cost state classes, for costs with
// stopwatches (CVSCPoly, on VSCPoly) or with timing parameters (CVSCPar,
// on VSCPar). The cost is one more polyhedron dimension, the last one
// (index P + n, after the parameters and the n firing delays): the
// polyhedron holds the points (parameters, delays, c) such that the state
// with those delays is reached, under those parameters, at a cost of at
// most c. The set is closed upwards in c, so the inclusion, storage and
// convergence operations of the base classes, which compare whole
// polyhedra, compare costs too: a class that includes another reaches each
// of its states at no higher cost.
//
// min_cost is the infimum of c over the polyhedron, fixed when the class is
// built (0 for an initial class). CVSCPar also answers the cost queries
// with parameter constraints: where its minimum is reached, and where a
// cost bound is met.
//
// In the abstraction of the parametric mode the cost dimension does not
// move (rate 0): each state keeps its cost. Copies are deep.

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/avalue.hpp"
#include "states/discrete_storage.hpp"
#include "states/vscpar.hpp"
#include "states/vscpoly.hpp"

namespace tivak {

// Labels of a polyhedral cost state's dimensions: the unfixed parameters,
// the enabled transitions, "#cost".
std::vector<std::string> cost_labels(const VSSPoly& s);

class CVSCPoly : public VSCPoly {
 public:
  explicit CVSCPoly(const JobSettings& job);
  // The successor by the parent's enabled transition at `position` (which
  // must be firable). One more live child of the parent.
  CVSCPoly(CVSCPoly& parent, uint32_t position);
  CVSCPoly(const CVSCPoly& source);
  // The copy running the instruction; its polyhedron is not yet renumbered
  // (copy does it).
  CVSCPoly(const CVSCPoly& source, const Instruction& instruction);
  ~CVSCPoly() override;

  // The initial class: the static intervals, then c >= 0.
  static CVSCPoly* init(const JobSettings& job);

  // Successors built over the process, by both classes (benchmarks).
  static uint64_t successors_built;

  // The bounding box of the polyhedron (Polyhedron::bounding_box), computed
  // at the first call.
  const std::vector<double>& box_lower() const;
  const std::vector<double>& box_upper() const;

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  Avalue cost() const override { return min_cost_; }
  // The inclusion storage of polyhedral classes, which tells most classes
  // that do not include each other apart by their costs and boxes first
  // (CVSCPolyRIncStorage).
  RIncStorage* rinc_storage() override;

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  // The discrete text, a newline, then the polyhedron named by the
  // parameters, the enabled transitions and "#cost" (no newline after it).
  std::string to_string() const override;

 private:
  void compute_box() const;

  Avalue min_cost_;
  mutable std::vector<double> box_lower_, box_upper_;
};

// Inclusion storage of a polyhedral cost class: a copy of its polyhedron,
// its least cost and its box. Inclusion of two polyhedra (a library test on
// their constraints and generators) holds only between classes whose least
// costs and boxes are ordered alike: those two tests, on numbers, answer
// most comparisons before it.
class CVSCPolyRIncStorage : public VSStateRIncStorage {
 public:
  explicit CVSCPolyRIncStorage(CVSCPoly& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  Polyhedron poly_;
  Avalue cost_;
  std::vector<double> lower_, upper_;
};

class CVSCPar : public VSCPar {
 public:
  explicit CVSCPar(const JobSettings& job);
  CVSCPar(CVSCPar& parent, uint32_t position);
  CVSCPar(const CVSCPar& source);
  CVSCPar(const CVSCPar& source, const Instruction& instruction);
  ~CVSCPar() override;

  // The initial parametric class, then c >= 0; the size digest is not
  // recomputed.
  static CVSCPar* init(const JobSettings& job);

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  Avalue cost() const override { return min_cost_; }

  // --- PState entries ----------------------------------------------------------
  // The parameter valuations under which some state of the class costs
  // below the bound (strict) or at most the bound: a PRPoly.
  PResult* cost_limit(const SExpression& bound, bool strict) const override;
  // A ParamCostResult: the minimum cost and the parameter valuations under
  // which this class reaches it.
  PResult* cost_result() const override;
  // A ParamCostResult without a cost, over the parameters.
  PResult* init_cost_result() const override;

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  std::string to_string() const override;

 private:
  Avalue min_cost_;
};

}  // namespace tivak
