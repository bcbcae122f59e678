#include "states/vsstate.hpp"

#include <cstdlib>
#include <utility>

#include "driver/console.hpp"
#include "states/job_settings.hpp"

namespace tivak {

VSState* VSState::init(const JobSettings&) { fatal("discrete states not available yet"); }

VSSiterator::VSSiterator(VSState* state) : PWNiterator(state) {
  const uint32_t count = state->enabled_count();
  for (uint32_t i = 0; i < count; ++i) {
    if (state->firable(i)) positions_.push_back(i);
  }
  if (state->job().rs) {
    const uint32_t n = uint32_t(positions_.size());
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t k = j + uint32_t(std::rand()) % (n - j);
      std::swap(positions_[j], positions_[k]);
    }
  }
}

VSSiterator::~VSSiterator() { state_->set_expanding(false); }

PWNode* VSSiterator::next() {
  if (next_index_ == positions_.size()) {
    state_->set_expanding(false);
    return nullptr;
  }
  return static_cast<VSState*>(state_)->successor(positions_[next_index_++]);
}

}  // namespace tivak
