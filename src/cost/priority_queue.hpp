#pragma once
// PriorityQueue<Cmp>: the cost-ordered waiting list of the best-first
// searches: a pairing heap of search nodes under Cmp (LtNodesCost: cost
// plus heuristic, then heuristic), so get returns the first node by that
// order and any queued node can be taken out again (the reverse-inclusion
// passed list unqueues the nodes it supersedes).
//
// The queue does not own its nodes. A queued node records the queue as its
// waiting list, so a node destroyed while queued leaves the heap first;
// destroying the queue only forgets the nodes still queued. The exploration
// order of the WaitingList part is not read.

#include "cost/pairing_heap.hpp"
#include "states/pwnode.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

template <class Cmp>
class PriorityQueue : public WaitingList {
 public:
  explicit PriorityQueue(const JobSettings& job) : WaitingList(job) {}
  ~PriorityQueue() override;

  // The first node by Cmp, taken out; null when empty.
  PWNode* get() override;
  // Queues the node; a node already queued here stays queued once.
  void put(PWNode* node) override;
  // Unqueues the node; true when it was queued here.
  bool remove(PWNode* node) override;
  // A true restriction does nothing. With "restrict" given without "new",
  // every queued node the restriction empties is erased and released;
  // otherwise the restriction is stored, conjoined with the one stored.
  void restrict(const PResult& result) override;

  const PairingHeap<PWNode*, Cmp>& heap() const { return heap_; }
  bool is_empty() const { return heap_.is_empty(); }

 private:
  PairingHeap<PWNode*, Cmp> heap_;
};

extern template class PriorityQueue<LtNodesCost>;

}  // namespace tivak
