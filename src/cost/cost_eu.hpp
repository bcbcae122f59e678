#pragma once
// CostEU: "mincost E (" phi " U " psi ")", the least cost with which a
// state where psi holds can be reached through states where phi holds.
//
// eval runs a best-first search from a copy of the initial state, ordered
// by cost plus heuristic (PriorityQueue<LtNodesCost>), and answers a new
// CostResult (a ParamCostResult for parametric cost classes) built by the
// states, with the traces to the optimal goals. Goals enter the queue even
// when the passed list covers them and count only when taken from it: the
// first goal taken has the least cost plus heuristic. After it, only states
// of that same cost are taken, for further traces (up to "ntraces") or,
// with parameters, for the valuations of every goal of that cost. When the
// cost may fall later (JobSettings::falling_costs), a run may go on from a
// goal where phi holds to a cheaper goal: those goals are explored too, a
// covered goal is dropped (the goal covering it costs no more), and each
// improvement replaces the one recorded trace; the order then bounds
// nothing without a cost heuristic (or with parameters), and the search
// runs until the queue is empty or it is interrupted; with one it takes
// the states whose cost plus heuristic lies below the best goal found. An
// interrupted search keeps the status of a possible under-approximation.
// Over split cost classes the passed list covers a node by the union of
// the stored ones (PassedCostPieces), each where it is no dearer.
//
// Ownership: the operand handles are taken over (TemporalProperty).

#include <cstdint>
#include <string>

#include "properties/temporal.hpp"

namespace tivak {
namespace property {

class CostEU : public TemporalProperty {
 public:
  CostEU(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  bool uses_cost() const override;  // true
  PResult* eval(PState& state) const override;
  CostEU* copy(CTS& target) const override;
  CostEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  CostEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  CostEU* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

}  // namespace property
}  // namespace tivak
