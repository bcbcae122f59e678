#pragma once
// The waiting lists of graph nodes:
// - WaitingListGN: a plain list, used forwards: order 1 (the default
//   exploration) serves the most recently added node first, any other order
//   ("exploration"="bf") the oldest first. A node may be queued twice.
// - PriorityQueueGN<Cmp>: a pairing heap with an index (cost/pairing_heap),
//   used backwards; a node is queued at most once and any queued node can
//   be taken out again in logarithmic time.
// Neither owns its nodes: destroying a list leaves them alive.

#include <cstdint>
#include <deque>
#include <memory>

#include "cost/pairing_heap.hpp"
#include "driver/timers.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/presult.hpp"
#include "states/pwnode.hpp"

namespace tivak {

class WaitingListGN : public WaitingGN {
 public:
  explicit WaitingListGN(const JobSettings& job) : job_(&job), order_(job.exploration) {}
  // The same in the given order, whatever the job's.
  WaitingListGN(const JobSettings& job, int32_t order) : job_(&job), order_(order) {}
  WaitingListGN(const WaitingListGN&) = delete;
  WaitingListGN& operator=(const WaitingListGN&) = delete;
  ~WaitingListGN() = default;

  GraphNode* get() override;
  void add(GraphNode* node) override { nodes_.push_back(node); }
  // Linear in the length of the list.
  void add_unique(GraphNode* node) override;
  bool empty() const override { return nodes_.empty(); }
  // With "restrict" given without "new" and a restriction that is not
  // true: the queued nodes that it empties are taken out (not deleted).
  void restrict(const PResult& result) override;
  // Takes out every occurrence; linear in the length of the list.
  bool remove(GraphNode* node) override;

  size_t size() const { return nodes_.size(); }

 private:
  const JobSettings* job_;
  int32_t order_;
  std::deque<GraphNode*> nodes_;
};

// Backward queue of controller synthesis: the node whose state is
// shallowest (PWNode::history_key, read at every comparison) first.
struct LtBackGNHistory {
  bool operator()(const GraphNode* a, const GraphNode* b) const {
    return a->state()->history_key() < b->state()->history_key();
  }
};

template <class Cmp>
class PriorityQueueGN : public WaitingGN {
 public:
  explicit PriorityQueueGN(const JobSettings& job) : job_(&job) {}
  PriorityQueueGN(const PriorityQueueGN&) = delete;
  PriorityQueueGN& operator=(const PriorityQueueGN&) = delete;
  ~PriorityQueueGN() = default;

  GraphNode* get() override { return heap_.is_empty() ? nullptr : heap_.pop(); }
  // Both queue a node at most once.
  void add(GraphNode* node) override { heap_.insert(node); }
  void add_unique(GraphNode* node) override { heap_.insert(node); }
  bool empty() const override { return heap_.is_empty(); }
  // Unless "restrict" is given without "new", the restriction is stored
  // (conjoined with the one stored before); otherwise the queued nodes it
  // empties are unqueued. They are not deleted: their stores and the edges
  // of other nodes still refer to them.
  void restrict(const PResult& result) override {
    if (result.is_true()) return;
    if (!job_->restrict || job_->restrict_new) {
      if (restriction_ == nullptr) {
        restriction_.reset(result.clone());
      } else {
        restriction_->conjunct(result);
      }
      return;
    }
    for (auto it = heap_.iterator(); !it.done();) {
      if ((*it)->restricted(result)) {
        heap_.erase(it);
        debug_log_count("restricted");
      } else {
        it.next();
      }
    }
  }
  bool remove(GraphNode* node) override { return heap_.delete_value(node); }

  bool contains(GraphNode* node) const { return heap_.contains(node); }
  size_t size() const { return heap_.size(); }
  const PResult* restriction() const { return restriction_.get(); }

 private:
  PairingHeap<GraphNode*, Cmp> heap_;
  std::unique_ptr<PResult> restriction_;
  const JobSettings* job_;
};

}  // namespace tivak
