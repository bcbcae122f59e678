#pragma once
// CVSZPoly: the cost zone held as a polyhedron, the state of controller
// synthesis with costs on models with stopwatches. A VSZPoly (parameters,
// one clock per enabled transition) with one more, trailing, dimension:
// the cost, at index P + n. Controller synthesis negates every cost on it
// (VSZPoly::signed_cost), so the dimension holds what is left of a budget
// that starts at some c >= 0: time elapse lowers it at the cost rate, a
// firing by the transition's cost, and the predecessor through a firing
// gives that cost back. A goal's winning part keeps the points with
// nothing overspent (cost >= 0); the optimal cost of a node is then the
// least budget of its winning part with every clock at 0.
//
// cost() is the infimum of the cost dimension over the polyhedron (0 in
// the initial state): with the negated costs, minus the most a state may
// have spent. Successors are not extrapolated. Copies are deep; the
// winning part of a graph node is a Polyhedron of the state's dimension.

#include <cstdint>
#include <string>

#include "numeric/avalue.hpp"
#include "states/vszpoly.hpp"

namespace tivak {

class CVSZPoly : public VSZPoly {
 public:
  explicit CVSZPoly(const JobSettings& job);
  // The successor base by the parent's enabled position (polyhedron still
  // in the parent's layout); the cost is the parent's.
  CVSZPoly(CVSZPoly& parent, uint32_t position);
  CVSZPoly(const CVSZPoly& source);
  // The copy running the instruction; its polyhedron is renumbered by copy.
  CVSZPoly(const CVSZPoly& source, const Instruction& instruction);
  ~CVSZPoly() override;

  // The initial zone: the cost dimension with cost >= 0, then init_poly
  // (clocks at 0, time elapse with the cost rate, upper bounds).
  static CVSZPoly* init(const JobSettings& job);

  // --- PWNode entries --------------------------------------------------------
  // A plain copy, or the copy running the instruction, its clocks and cost
  // dimension following its enabled list; the cost stays.
  PWNode* copy(const Instruction* instruction) const override;
  Avalue cost() const override { return cost_; }
  // The cost dimension counts the time spent too: its infimum is the least
  // cost of the runs into the zone, except under controller synthesis,
  // where it holds what is left of a budget.
  bool tells_run_cost() const override;
  // A goal node's winning part is the zone's points with cost >= 0; other
  // nodes keep an empty one.
  void init_winning(GraphNode& node, bool goal) const override;
  // Folds the least cost of the node's winning part with every clock at 0
  // into `previous` (a cost result; a new undefined one when null). An
  // empty winning part, or one without such a point, leaves it as it is.
  PResult* winning_result(GraphNode& node, PResult* previous) const override;

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  // The discrete text, a newline, then the polyhedron named by the
  // parameters, the enabled transitions and "#cost".
  std::string to_string() const override;

  // --- pipeline steps --------------------------------------------------------
  // compute_pred with the cost dimension.
  Polyhedron pred(const VSZPoly& successor, const Polyhedron& target,
                  const Transition* t) const override;

 private:
  // Index maps and clock update with the cost dimension carried, from
  // `parent` by its position f (its count: a copy).
  void renumber(const CVSZPoly& parent, uint32_t f);

  Avalue cost_;
};

}  // namespace tivak
