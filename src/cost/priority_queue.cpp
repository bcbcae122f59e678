/*
 * Keeps two records of membership in step: a node's place in the heap and its waiting_list_
 * pointer, which put sets and get, remove and restrict clear. The membership checks read the
 * pointer alone, so a node is refused without a heap search. A restriction is either accumulated
 * in restriction_ or applied at once by a sweep over the heap.
 */
#include "cost/priority_queue.hpp"

#include <cassert>

#include "states/job_settings.hpp"

namespace tivak {

template <class Cmp>
PriorityQueue<Cmp>::~PriorityQueue() {
  // Nodes can outlive the queue, so none may keep a pointer to it.
  for (auto it = heap_.iterator(); !it.done(); it.next()) (*it)->waiting_list_ = nullptr;
}

template <class Cmp>
PWNode* PriorityQueue<Cmp>::get() {
  if (heap_.is_empty()) return nullptr;
  PWNode* n = heap_.pop();
  n->waiting_list_ = nullptr;
  return n;
}

template <class Cmp>
void PriorityQueue<Cmp>::put(PWNode* node) {
  if (node->waiting_list_ == this) return;
  // A node sits in at most one waiting list.
  assert(node->waiting_list_ == nullptr);
  heap_.insert(node);
  node->waiting_list_ = this;
}

template <class Cmp>
bool PriorityQueue<Cmp>::remove(PWNode* node) {
  if (node == nullptr || node->waiting_list_ != this) return false;
  const bool queued = heap_.delete_value(node);
  assert(queued);
  node->waiting_list_ = nullptr;
  return queued;
}

template <class Cmp>
void PriorityQueue<Cmp>::restrict(const PResult& result) {
  if (result.is_true()) return;
  if (!job_->restrict || job_->restrict_new) {
    if (restriction_ == nullptr) {
      restriction_.reset(result.clone());
    } else {
      restriction_->conjunct(result);
    }
    return;
  }
  // A queued node is still expanding and childless, so releasing it frees
  // no other queued node.
  for (auto it = heap_.iterator(); !it.done();) {
    PWNode* n = *it;
    if (n->restriction(result)) {
      heap_.erase(it);
      // Cleared before the release, so that a node destroyed there counts as unqueued already and
      // does not touch the heap in mid-walk.
      n->waiting_list_ = nullptr;
      n->release();
    } else {
      it.next();
    }
  }
}

template class PriorityQueue<LtNodesCost>;

}  // namespace tivak
