/*
 * Serves, searches and filters a deque of graph nodes. Additions go to the back, so taking from
 * the back explores depth-first and from the front breadth-first.
 */
#include "graph/waiting_gn.hpp"

#include <algorithm>

namespace tivak {

GraphNode* WaitingListGN::get() {
  if (nodes_.empty()) return nullptr;
  GraphNode* n;
  if (order_ == 1) {
    n = nodes_.back();
    nodes_.pop_back();
  } else {
    n = nodes_.front();
    nodes_.pop_front();
  }
  return n;
}

void WaitingListGN::add_unique(GraphNode* node) {
  if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) nodes_.push_back(node);
}

void WaitingListGN::restrict(const PResult& result) {
  if (result.is_true() || !job_->restrict || job_->restrict_new) return;
  // Survivors keep their relative order, so filtering does not disturb the order of exploration; a
  // node queued twice is tested twice.
  const auto end = std::remove_if(nodes_.begin(), nodes_.end(), [&](GraphNode* n) {
    if (!n->restricted(result)) return false;
    debug_log_count("restricted");
    return true;
  });
  nodes_.erase(end, nodes_.end());
}

bool WaitingListGN::remove(GraphNode* node) {
  const auto end = std::remove(nodes_.begin(), nodes_.end(), node);
  if (end == nodes_.end()) return false;
  nodes_.erase(end, nodes_.end());
  return true;
}

}  // namespace tivak
