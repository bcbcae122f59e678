/*
 * Holds the one process-wide pointer through which the states reach the maker installed from
 * above.
 */
#include "states/cost_result_maker.hpp"

#include <cassert>

namespace tivak {

namespace {

// Constant-initialised: null before any dynamic initialisation runs.
const CostResultMaker* installed = nullptr;

}  // namespace

const CostResultMaker& cost_result_maker() {
  assert(installed != nullptr && "the cost layer installs the cost result maker");
  return *installed;
}

const CostResultMaker* install_cost_result_maker(const CostResultMaker* maker) {
  // Read before the overwrite, so that a caller can reinstall the earlier maker later.
  const CostResultMaker* previous = installed;
  installed = maker;
  return previous;
}

}  // namespace tivak
