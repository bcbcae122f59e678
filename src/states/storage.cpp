#include "states/storage.hpp"

#include "states/pwnode.hpp"

namespace tivak {

RIncStorage::RIncStorage(PWNode* node) : node_(node) {
  if (node_ != nullptr) {
    next_link_ = node_->storage_links_;
    node_->storage_links_ = this;
  }
}

RIncStorage::~RIncStorage() {
  if (node_ == nullptr) return;
  // A node is held by one storage per list; its link list is short.
  RIncStorage** p = &node_->storage_links_;
  while (*p != nullptr && *p != this) p = &(*p)->next_link_;
  if (*p == this) *p = next_link_;
}

RIncRelation RIncStorage::relate(const PWNode& node) const {
  if (contains(node)) return RINC_CONTAINS;
  return is_contained_in(node) ? RINC_CONTAINED : RINC_NEITHER;
}

}  // namespace tivak
