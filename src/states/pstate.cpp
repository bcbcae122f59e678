/*
 * Gives PState's default answers about path depth, last fired transition and reachability
 * condition, and defines the global model pointer that parametric results take names from.
 */
#include "states/pstate.hpp"

#include "model/transition.hpp"

namespace tivak {

CTS* analysed_cts = nullptr;

PState::~PState() = default;

bool PState::depth_within(int64_t k, bool strict) const {
  const int64_t d = depth();
  return strict ? d < k : d <= k;
}

// False when no transition led to the state, whatever the index.
bool PState::last_fired_is(uint32_t index) const {
  return transition() != nullptr && transition()->id() == index;
}

PResult* PState::get_rc() { return rc().clone(); }

PResult* PState::stops_at_bound(const RunBound&) { return init_result(false); }

}  // namespace tivak
