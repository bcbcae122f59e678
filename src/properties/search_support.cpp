#include "properties/search_support.hpp"

#include <vector>

namespace tivak {
namespace property {
namespace search {

const PState* deferred_release_root = nullptr;

namespace {

std::vector<std::unique_ptr<HeldStores>> handed_over;

}  // namespace

void release_after_answer(const PState& s0, std::unique_ptr<HeldStores> stores) {
  if (&s0 == deferred_release_root && interrupted)
    handed_over.push_back(std::move(stores));
  else
    stores.reset();
}

void release_stores(const PState& s0, std::unique_ptr<WaitingList> waiting,
                    std::unique_ptr<PassedList> passed) {
  release_after_answer(s0, [waiting = std::move(waiting), passed = std::move(passed)]() mutable {
    drain(*waiting);
    waiting.reset();
    passed.reset();
  });
}

void release_deferred() {
  for (std::unique_ptr<HeldStores>& stores : handed_over) stores.reset();
  handed_over.clear();
}

}  // namespace search
}  // namespace property
}  // namespace tivak
