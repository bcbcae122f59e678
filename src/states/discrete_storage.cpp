/*
 * Compares a discrete state with others either by the bytes of its key or by its cost alone.
 */
#include "states/discrete_storage.hpp"

#include <cstring>

#include "numeric/utils.hpp"
#include "states/vsstate.hpp"

namespace tivak {

VSStateEqStorage::VSStateEqStorage(const VSState& state)
    : key_length_(state.key_size()), key_(state.key()) {}

bool VSStateEqStorage::less(const EqStorage& other) const {
  const auto& o = static_cast<const VSStateEqStorage&>(other);
  // Result 2 means that this key sorts first; one length serves both keys, so they must be equally
  // long.
  return compare_bytes(key_.get(), o.key_.get(), key_length_) == 2;
}

bool VSStateEqStorage::equals(const PWNode& node) const {
  return compare_bytes(key_.get(), node.key_bytes(), key_length_) == 0;
}

std::unique_ptr<uint8_t[]> VSStateEqStorage::key() const {
  std::unique_ptr<uint8_t[]> k(new uint8_t[key_length_]);
  if (key_length_ > 0) std::memcpy(k.get(), key_.get(), key_length_);
  return k;
}

VSStateRIncStorage::VSStateRIncStorage(VSState& state) : RIncStorage(&state) {}

VSStateCostStorage::VSStateCostStorage(VSState& state)
    : RIncStorage(&state), cost_(state.cost()) {}

// With a stored cost of 5, a node of cost 7 is contained, and one of cost 5 both is contained and
// contains.
bool VSStateCostStorage::contains(const PWNode& node) const { return node.cost() >= cost_; }

bool VSStateCostStorage::is_contained_in(const PWNode& node) const {
  return node.cost() <= cost_;
}

}  // namespace tivak
