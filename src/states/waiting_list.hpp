#pragma once
// Waiting lists: the nodes a search has accepted but not yet expanded, and
// the order in which it expands them.
//
// - SimpleWaitingList: depth-first (order 1: newest first) or breadth-first
//   (any other order: oldest first).
// - CostPriorityQueue: kept sorted by PWNode::cost_less; get takes the
//   front. A node is inserted before the first queued node that does not
//   come strictly before it, so among equal nodes the newest comes first.
//
// Both also take part in parameter restriction (restrict): they either
// record the restriction or prune the queued nodes it empties.
//
// Layout: the lists are intrusive doubly-linked lists threaded through the
// nodes themselves (PWNode's waiting links), so put, get and remove are
// O(1) without allocation (CostPriorityQueue::put scans for its place).
// A node is queued in at most one list at a time. The lists do not own
// their nodes: remove only unqueues, and destroying a list leaves the
// nodes still queued to the search (they merely stop being linked).

#include <cstdint>
#include <memory>

#include "states/presult.hpp"
#include "states/pwnode.hpp"

namespace tivak {

class WaitingList {
 public:
  // Order from the job's exploration setting (1 depth-first, 0 breadth-first).
  explicit WaitingList(const JobSettings& job);
  WaitingList(const JobSettings& job, int32_t order);
  WaitingList(const WaitingList&) = delete;
  WaitingList& operator=(const WaitingList&) = delete;

  // The next node to expand, taken out of the list; null when empty.
  virtual PWNode* get() = 0;
  virtual void put(PWNode* node) = 0;
  // Unqueues the node; true when it was queued here (the caller then owns
  // it again), false when it was not.
  virtual bool remove(PWNode* node) = 0;
  // Records the restriction or prunes the nodes it empties (job option
  // "restrict"; see the implementation).
  virtual void restrict(const PResult& result) = 0;
  virtual ~WaitingList();

  int32_t order() const { return order_; }
  // The recorded conjunction of restrictions, or null.
  const PResult* restriction() const { return restriction_.get(); }

 protected:
  std::unique_ptr<PResult> restriction_;
  const JobSettings* job_;
  int32_t order_;
};

class SimpleWaitingList : public WaitingList {
 public:
  explicit SimpleWaitingList(const JobSettings& job) : WaitingList(job) {}
  SimpleWaitingList(const JobSettings& job, int32_t order) : WaitingList(job, order) {}
  ~SimpleWaitingList() override;

  PWNode* get() override;
  void put(PWNode* node) override;
  bool remove(PWNode* node) override;
  void restrict(const PResult& result) override;

  bool is_empty() const { return head_ == nullptr; }
  uint64_t size() const { return size_; }

 protected:
  // Links node before `before` (at the back when null).
  void link_before(PWNode* node, PWNode* before);
  void unlink(PWNode* node);
  PWNode* head() const { return head_; }
  static PWNode* next_of(const PWNode* node) { return node->waiting_next_; }

 private:
  PWNode* head_ = nullptr;
  PWNode* tail_ = nullptr;
  uint64_t size_ = 0;
};

class CostPriorityQueue : public SimpleWaitingList {
 public:
  explicit CostPriorityQueue(const JobSettings& job) : SimpleWaitingList(job) {}

  // The front node, whatever the order.
  PWNode* get() override;
  void put(PWNode* node) override;
};

}  // namespace tivak
