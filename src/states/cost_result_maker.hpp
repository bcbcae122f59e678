#pragma once
// CostResultMaker: how the states build the results of the minimum-cost
// searches (PState::cost_result and PState::init_cost_result). Those
// results (CostResult) live in the cost layer above this one; the cost
// layer installs its maker while the program starts (cost/dresult.cpp),
// so every program that links the cost results lets the states build them.
// The maker is not owned and outlives every state.

#include "numeric/avalue.hpp"

namespace tivak {

class PResult;

class CostResultMaker {
 public:
  virtual ~CostResultMaker() = default;
  // New result holding the cost.
  virtual PResult* make(const Avalue& cost) const = 0;
  // New result holding no cost yet.
  virtual PResult* make_undefined() const = 0;
};

// The installed maker; one must be installed.
const CostResultMaker& cost_result_maker();
// Installs the maker (replacing any other) and returns the one it replaced.
const CostResultMaker* install_cost_result_maker(const CostResultMaker* maker);

}  // namespace tivak
