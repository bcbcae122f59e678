#pragma once
// PairingHeap: a min-heap of values (pointers, never owned) under a
// stateless comparator Cmp (Cmp{}(a, b): a comes before b), with an index
// from value to heap node so that any queued value can be taken out again.
// PHNode is one heap node, PHIterator a walk over the nodes that may erase
// as it goes.
//
// Tree: each node links to its first child and its next sibling; its back
// link is the parent when it is a first child, else its left sibling, so a
// sibling list is doubly linked. A root has no back link and no sibling.
//
// Merge rule: when neither value comes before the other, the receiver of
// merge_with stays on top. pairing_merge merges a sibling list in pairs
// from left to right, then folds the pairs from the right end back to the
// left, the left operand receiving each merge. It runs in two loops (no
// recursion), so a root with millions of children pops in constant stack.
//
// Index and ownership: the index is an ordered map from value to node, and
// its map entries ARE the heap nodes: a push creates exactly one map node,
// which holds the heap node in place; pop and delete destroy it. Map nodes
// come from the heap's own pool (slabs of 4096, freed blocks reused first),
// so a long search pushes and pops without calling the allocator (about
// 15% faster than the global allocator in bench/heap_bench). A value is
// queued exactly when it is in the index, never twice. The heap owns its
// nodes; destroying it destroys those left (not the values).

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "driver/console.hpp"

namespace tivak {

template <class V, class Cmp>
class PairingHeap;

template <class V, class Cmp>
class PHNode {
 public:
  explicit PHNode(V value) : value_(value) {}
  PHNode(const PHNode&) = delete;
  PHNode& operator=(const PHNode&) = delete;

  V find_min() const { return value_; }
  PHNode* back() const { return back_; }
  PHNode* first_child() const { return child_; }
  PHNode* next_sibling() const { return next_; }

  // Makes c the first child (the former first child becomes c's next
  // sibling). Returns c.
  PHNode* add_child(PHNode* c) {
    c->back_ = this;
    if (child_ != nullptr) {
      child_->back_ = c;
      c->next_ = child_;
    }
    child_ = c;
    return c;
  }

  // Links two roots; returns the root of the result: o when o's value
  // comes before this one's, else this node (ties keep the receiver).
  PHNode* merge_with(PHNode* o) {
    if (o == nullptr) return this;
    if (Cmp{}(o->value_, value_)) {
      o->add_child(this);
      return o;
    }
    add_child(o);
    return this;
  }

  PHNode* insert(PHNode* n) { return merge_with(n); }

  // Called on the first node of a sibling list: one tree holding the whole
  // list, its root without back link or sibling.
  PHNode* pairing_merge() {
    // First pass, left to right: each pair merged, the pair roots pushed on
    // a stack threaded through their sibling links (last pair on top).
    PHNode* stack = nullptr;
    for (PHNode* a = this; a != nullptr;) {
      PHNode* b = a->next_;
      PHNode* rest = b != nullptr ? b->next_ : nullptr;
      a->back_ = a->next_ = nullptr;
      PHNode* m = a;
      if (b != nullptr) {
        b->back_ = b->next_ = nullptr;
        m = a->merge_with(b);
      }
      m->next_ = stack;
      stack = m;
      a = rest;
    }
    // Second pass, right to left: each pair receives the merge of those to
    // its right.
    PHNode* result = stack;
    stack = stack->next_;
    result->next_ = nullptr;
    while (stack != nullptr) {
      PHNode* m = stack;
      stack = m->next_;
      m->next_ = nullptr;
      result = m->merge_with(result);
    }
    return result;
  }

  // The merge of this node's children, or null when it has none.
  PHNode* delete_min() {
    PHNode* c = child_;
    child_ = nullptr;
    return c != nullptr ? c->pairing_merge() : nullptr;
  }

  // Takes this node (never a root) out of its tree and puts its merged
  // children in its place; returns the node now standing there (its
  // merged children, else its former next sibling), or null.
  PHNode* delete_node() {
    PHNode* p = back_;
    PHNode* n = next_;
    PHNode* r = delete_min();
    PHNode* replacement = n;
    if (r != nullptr) {
      r->next_ = n;
      if (n != nullptr) n->back_ = r;
      replacement = r;
    }
    if (replacement != nullptr) replacement->back_ = p;
    if (p->next_ == this) {
      p->next_ = replacement;
    } else {
      p->child_ = replacement;
    }
    back_ = next_ = nullptr;
    return replacement;
  }

 private:
  V value_;
  PHNode* back_ = nullptr;
  PHNode* child_ = nullptr;
  PHNode* next_ = nullptr;
};

// A first-in first-out walk over the nodes of a heap, from the root: each
// visited node adds its first child, then its next sibling. After an erase
// the replacement node takes the erased node's place at the front, so a
// walk that erases still visits every remaining node exactly once.
template <class V, class Cmp>
class PHIterator {
 public:
  using Node = PHNode<V, Cmp>;

  explicit PHIterator(Node* root) {
    if (root != nullptr) work_.push_back(root);
  }

  bool done() const { return work_.empty(); }
  Node* current_node() const { return work_.empty() ? nullptr : work_.front(); }
  // The current value; fatal when the walk is done.
  V operator*() const {
    if (work_.empty()) fatal("cannot access element in iterator");
    return work_.front()->find_min();
  }
  void next() {
    if (work_.empty()) return;
    Node* n = work_.front();
    work_.pop_front();
    if (n->first_child() != nullptr) work_.push_back(n->first_child());
    if (n->next_sibling() != nullptr) work_.push_back(n->next_sibling());
  }
  // Drops the current node; a non-null n becomes the current one.
  void replace(Node* n) {
    work_.pop_front();
    if (n != nullptr) work_.push_front(n);
  }

 private:
  std::deque<Node*> work_;
};

// Fixed-size blocks for the index's map nodes: freed blocks are reused
// first, fresh ones are cut from slabs that live as long as the pool.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  void* allocate(std::size_t size) {
    if (block_ == 0) block_ = size < sizeof(void*) ? sizeof(void*) : size;
    if (free_ != nullptr) {
      void* p = free_;
      free_ = *static_cast<void**>(free_);
      return p;
    }
    if (left_ == 0) {
      slabs_.emplace_back(new unsigned char[block_ * slab_blocks]);
      next_ = slabs_.back().get();
      left_ = slab_blocks;
    }
    void* p = next_;
    next_ += block_;
    --left_;
    return p;
  }
  void deallocate(void* p) {
    *static_cast<void**>(p) = free_;
    free_ = p;
  }

 private:
  static constexpr std::size_t slab_blocks = 4096;
  std::size_t block_ = 0;
  void* free_ = nullptr;
  unsigned char* next_ = nullptr;
  std::size_t left_ = 0;
  std::vector<std::unique_ptr<unsigned char[]>> slabs_;
};

// The allocator of the index: single nodes from the heap's pool.
template <class T>
struct PoolAllocator {
  using value_type = T;
  NodePool* pool;
  explicit PoolAllocator(NodePool* p) : pool(p) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& o) : pool(o.pool) {}
  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(pool->allocate(sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n != 1) {
      ::operator delete(p);
    } else {
      pool->deallocate(p);
    }
  }
  template <class U>
  bool operator==(const PoolAllocator<U>& o) const { return pool == o.pool; }
  template <class U>
  bool operator!=(const PoolAllocator<U>& o) const { return pool != o.pool; }
};

template <class V, class Cmp>
class PairingHeap {
 public:
  using Node = PHNode<V, Cmp>;
  using Iterator = PHIterator<V, Cmp>;

  PairingHeap() : index_(std::less<V>(), PoolAllocator<std::pair<const V, Node>>(&pool_)) {}
  PairingHeap(const PairingHeap&) = delete;
  PairingHeap& operator=(const PairingHeap&) = delete;

  bool is_empty() const { return root_ == nullptr; }
  std::size_t size() const { return index_.size(); }
  bool contains(V v) const { return index_.count(v) != 0; }
  Node* root() const { return root_; }
  // The node holding v, or null.
  Node* node_of(V v) const {
    auto it = index_.find(v);
    return it == index_.end() ? nullptr : const_cast<Node*>(&it->second);
  }

  // Queues v; nothing changes when v is already queued.
  void insert(V v) {
    auto placed = index_.try_emplace(v, v);
    if (!placed.second) return;
    Node* n = &placed.first->second;
    root_ = root_ == nullptr ? n : root_->insert(n);
  }

  // Takes out the first value. The heap must not be empty.
  V pop() {
    Node* r = root_;
    const V v = r->find_min();
    root_ = r->delete_min();
    index_.erase(v);
    return v;
  }

  // Takes v out; false when it was not queued.
  bool delete_value(V v) {
    auto it = index_.find(v);
    if (it == index_.end()) return false;
    Node* n = &it->second;
    if (n == root_) {
      pop();
    } else {
      n->delete_node();
      index_.erase(it);
    }
    return true;
  }

  // Takes out the node n; returns the node now standing in its place (the
  // new root when n was the root).
  Node* delete_node(Node* n) {
    if (n == root_) {
      pop();
      return root_;
    }
    Node* replacement = n->delete_node();
    index_.erase(n->find_min());
    return replacement;
  }

  Iterator iterator() const { return Iterator(root_); }

  // Erases the node under the walk, which goes on at its replacement.
  void erase(Iterator& it) { it.replace(delete_node(it.current_node())); }

 private:
  Node* root_ = nullptr;
  NodePool pool_;  // before the index, which frees into it
  std::map<V, Node, std::less<V>, PoolAllocator<std::pair<const V, Node>>> index_;
};

}  // namespace tivak
