/*
 * Keeps the exploration tree consistent as search nodes are made, copied and freed, and carries
 * along each path the cells read and marked so far. Constructing a node under a parent raises the
 * parent's count and destroying it lowers that count, which free_chain then reads to decide how
 * far up it may delete. Cell sets pass from parent to child by shared pointer and are replaced by
 * a grown copy when a firing adds a cell, so other holders of the old set see no change.
 */
#include "states/pwnode.hpp"

#include <cassert>

#include "model/transition.hpp"
#include "states/graph_node.hpp"
#include "states/storage.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

namespace {

const CellSet& empty_cells() {
  static const CellSet empty;
  return empty;
}

// set := set ∪ cells, copying the shared set only when something is new.
std::shared_ptr<const SharedCells> united(const std::shared_ptr<const SharedCells>& set,
                                          const CellSet& cells) {
  if (!set) return std::make_shared<const SharedCells>(cells);
  for (uint64_t c : cells) {
    if (set->cells.count(c) == 0) {
      // The grown copy starts without the notes of which transitions' reads it holds; those are
      // noted again as transitions fire.
      auto grown = std::make_shared<SharedCells>(set->cells);
      grown->cells.insert(cells.begin(), cells.end());
      return grown;
    }
  }
  return set;
}

void unite(std::shared_ptr<const SharedCells>& set, const CellSet& cells) {
  if (!cells.empty()) set = united(set, cells);
}

// The same for the read cells of `fired`, remembering in the shared set
// that it holds them.
void unite_reads(std::shared_ptr<const SharedCells>& set, const Transition& fired) {
  const CellSet& cells = fired.read_variables();
  if (cells.empty()) return;
  const uint32_t t = fired.id();
  if (set && set->holds_reads(t)) return;
  set = united(set, cells);
  // set is not null here, since cells is not empty. The note may land on a set shared with other
  // nodes, which is sound because that set does hold these cells.
  set->note_reads(t);
}

}  // namespace

PWNode::PWNode(const JobSettings& job) : job_(&job) {}

PWNode::PWNode(PWNode& parent, const Transition* fired)
    : parent_(&parent),
      path_root_(parent.path_root_),
      transition_(fired),
      depth_(parent.depth_),
      read_variables_(parent.read_variables_),
      marked_variables_(parent.marked_variables_),
      counter_(parent.counter_),
      hash_(parent.hash_),
      job_(parent.job_) {
  assert(fired != nullptr);
  ++parent.reference_count_;
  if (!fired->utility()) ++depth_;
  unite_reads(read_variables_, *fired);
  unite(marked_variables_, fired->marked_variables());
  if (!fired->marked_variables().empty()) ++counter_;
}

PWNode::PWNode(const PWNode& source)
    : parent_(source.parent_),
      path_root_(source.path_root_),
      transition_(source.transition_),
      depth_(source.depth_),
      read_variables_(source.read_variables_),
      marked_variables_(source.marked_variables_),
      counter_(source.counter_),
      hash_(source.hash_),
      job_(source.job_) {
  // Balances the unconditional decrement in the destructor; without it the parent could reach zero
  // and be freed while children still point to it.
  if (parent_ != nullptr) ++parent_->reference_count_;
}

PWNode::~PWNode() {
  if (waiting_list_ != nullptr) waiting_list_->remove(this);
  // A storage outliving the node then finds a null node_ in its own destructor and does not touch
  // the freed link list.
  for (RIncStorage* s = storage_links_; s != nullptr; s = s->next_link_) s->node_ = nullptr;
  if (parent_ != nullptr) --parent_->reference_count_;
}

Avalue PWNode::history_key() const { return Avalue(depth_); }

void PWNode::refresh_succ_infos(GraphNode&) const {}

void PWNode::carry_pending(SuccInfo&, const std::shared_ptr<void>&) const {}

SuccInfo* PWNode::add_succ_info(GraphNode& node, const Transition* transition, PWNode*,
                                GraphNode* successor) const {
  for (const SuccInfo& e : node.successors()) {
    if (e.node == successor && e.transition == transition) return nullptr;
  }
  node.successors().emplace_back(successor, transition);
  ++node.pending();
  return &node.successors().back();
}

const CellSet& PWNode::read_variables() const {
  return read_variables_ ? read_variables_->cells : empty_cells();
}

const CellSet& PWNode::marked_variables() const {
  return marked_variables_ ? marked_variables_->cells : empty_cells();
}

void PWNode::add_read_variables(const CellSet& cells) { unite(read_variables_, cells); }

void PWNode::add_marked_variables(const CellSet& cells) { unite(marked_variables_, cells); }

bool PWNode::has_ancestor(const PWNode* other) const {
  if (path_root_ == this || other == nullptr) return false;
  for (const PWNode* q = parent_; q != nullptr; q = q->parent_) {
    if (q == other) return true;
    // Tested after the comparison with other, so the path root itself still counts as an ancestor.
    if (q == path_root_) return false;
  }
  return false;
}

void PWNode::free_chain(PWNode* node) {
  // Iterative: paths can be millions of nodes long.
  while (node != nullptr) {
    // Read before the delete, which destroys parent_.
    PWNode* up = node->parent_;
    delete node;  // decrements up's count
    if (up == nullptr || up->expanding_ || up->pinned_ || up->reference_count_ != 0) return;
    node = up;
  }
}

void PWNode::release() {
  // Unlike release_if_unused, this ignores expanding_ on the node itself; ancestors must still
  // have finished expanding.
  if (pinned_ || reference_count_ != 0) return;
  free_chain(this);
}

bool PWNode::release_if_unused() {
  if (expanding_ || pinned_ || reference_count_ != 0) return false;
  free_chain(this);
  return true;
}

}  // namespace tivak
