/*
 * Keeps the nodes awaiting expansion in a chain and decides which one leaves next. Every insertion
 * goes through link_before and every single removal through unlink, so the head, tail, size and
 * each node's back pointer change together. That back pointer is how remove recognises its own
 * nodes.
 */
#include "states/waiting_list.hpp"

#include <cassert>

#include "states/job_settings.hpp"

namespace tivak {

WaitingList::WaitingList(const JobSettings& job) : job_(&job), order_(job.exploration) {}

WaitingList::WaitingList(const JobSettings& job, int32_t order) : job_(&job), order_(order) {}

WaitingList::~WaitingList() = default;

SimpleWaitingList::~SimpleWaitingList() {
  // The nodes stay with the search; they only stop being linked here.
  for (PWNode* n = head_; n != nullptr;) {
    PWNode* next = n->waiting_next_;
    n->waiting_list_ = nullptr;
    n->waiting_prev_ = n->waiting_next_ = nullptr;
    n = next;
  }
}

void SimpleWaitingList::link_before(PWNode* node, PWNode* before) {
  // A node sits in at most one waiting list, once.
  assert(node->waiting_list_ == nullptr);
  node->waiting_list_ = this;
  node->waiting_next_ = before;
  // Must read the old predecessor before the link of `before` is overwritten below.
  node->waiting_prev_ = before != nullptr ? before->waiting_prev_ : tail_;
  if (node->waiting_prev_ != nullptr) {
    node->waiting_prev_->waiting_next_ = node;
  } else {
    head_ = node;
  }
  if (before != nullptr) {
    before->waiting_prev_ = node;
  } else {
    tail_ = node;
  }
  ++size_;
}

void SimpleWaitingList::unlink(PWNode* node) {
  if (node->waiting_prev_ != nullptr) {
    node->waiting_prev_->waiting_next_ = node->waiting_next_;
  } else {
    head_ = node->waiting_next_;
  }
  if (node->waiting_next_ != nullptr) {
    node->waiting_next_->waiting_prev_ = node->waiting_prev_;
  } else {
    tail_ = node->waiting_prev_;
  }
  node->waiting_list_ = nullptr;
  node->waiting_prev_ = node->waiting_next_ = nullptr;
  --size_;
}

PWNode* SimpleWaitingList::get() {
  // Nodes are put at the back, so the tail is the newest and the head the oldest.
  PWNode* n = order_ == 1 ? tail_ : head_;
  if (n != nullptr) unlink(n);
  return n;
}

void SimpleWaitingList::put(PWNode* node) { link_before(node, nullptr); }

bool SimpleWaitingList::remove(PWNode* node) {
  if (node == nullptr || node->waiting_list_ != this) return false;
  unlink(node);
  return true;
}

// A true result constrains nothing and is dropped; otherwise the job's options choose between
// conjoining it to the record and pruning.
void SimpleWaitingList::restrict(const PResult& result) {
  if (result.is_true()) return;
  if (!job_->restrict || job_->restrict_new) {
    if (restriction_ == nullptr) {
      restriction_.reset(result.clone());
    } else {
      restriction_->conjunct(result);
    }
    return;
  }
  // Prune: a queued node is still expanding and childless, so releasing it
  // frees no other queued node.
  for (PWNode* n = head_; n != nullptr;) {
    // Saved first, since unlink clears the node's links.
    PWNode* next = n->waiting_next_;
    if (n->restriction(result)) {
      unlink(n);
      n->release();
    }
    n = next;
  }
}

// Ignores order_: under order 1 the inherited get would take the tail, which sorts last.
PWNode* CostPriorityQueue::get() {
  PWNode* n = head();
  if (n != nullptr) unlink(n);
  return n;
}

void CostPriorityQueue::put(PWNode* node) {
  PWNode* m = head();
  while (m != nullptr && m->cost_less(*node)) m = next_of(m);
  // With keys 2, 5, 7 queued, a new 5 passes 2 and lands before the old 5; a null m appends.
  link_before(node, m);
}

}  // namespace tivak
