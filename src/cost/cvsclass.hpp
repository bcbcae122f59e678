#pragma once
// CVSClass: the cost state class of the cost method "optim". A state class
// (VSClass) that also bounds from below the least cost of reaching each
// point of its firing domain, by a list of bounds c >= e over the firing
// variables (cost_bounds.hpp: variable i is the firing variable of the
// i-th enabled transition, as in the domain). The cost function is the
// largest bound; min_cost is its minimum over the domain, fixed when the
// class is built.
//
// Keys, inclusion, storages and convergence are VSClass's: they look at
// the discrete part and the firing domain only. Copies are deep; a copy
// that runs an instruction keeps the minimum but no bound (its successors
// have no lower bound on the cost).

#include <cstdint>
#include <string>

#include "cost/cost_bounds.hpp"
#include "numeric/avalue.hpp"
#include "states/vsclass.hpp"

namespace tivak {

class CVSClass : public VSClass {
 public:
  // The initial class: the single bound 0, minimum 0.
  explicit CVSClass(const JobSettings& job);
  // The successor by the parent's enabled transition at `position` (which
  // must be firable): the bounds carried through the firing, the delay and
  // the disabled transitions' variables eliminated. One more live child of
  // the parent.
  CVSClass(CVSClass& parent, uint32_t position);
  CVSClass(const CVSClass& source);
  CVSClass(const CVSClass& source, const Instruction& instruction);
  ~CVSClass() override;

  static CVSClass* init(const JobSettings& job);

  // Successors built over the process (benchmarks).
  static uint64_t successors_built;

  const CostBounds& cost_bounds() const { return cost_bounds_; }

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  Avalue cost() const override { return min_cost_; }

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  // The VSClass text and a newline, one line " c >= " expression per bound
  // (variables by letter), an empty line, "local cost = " the cost rate
  // here, then "mincost = " the cost (no newline after it).
  std::string to_string() const override;

 private:
  CostBounds cost_bounds_;
  Avalue min_cost_;
};

}  // namespace tivak
