#pragma once
// CellSet: a set of memory cells, each named by its key (the byte offset
// of the cell's known byte), iterated in ascending order of keys.
//
// The keys are held as runs: first, first + stride, ..., first + (count -
// 1) * stride. A run of several keys is dense: every key of the layout
// between its first and last key belongs to it. Only insert_run makes such
// runs (the caller vouches for density: the elements of a numeric array,
// each one stride long with its key on its last byte); single keys never
// join with each other, and runs join only where the union stays dense (a
// run overlapping or following another of the same stride and lattice). So
// the cells of an array read at an index the state computes are one run,
// whatever the array's length, and two cell sets meet exactly when some
// run of one covers a key of the other. Runs never overlap.
//
// Layout: a balanced tree of runs ordered by first key, one node per run
// (the size of a std::set<uint64_t> node), so sets of scalars cost what
// they did, and an array of any length costs one node.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

namespace tivak {

class CellSet {
 public:
  struct Run {
    uint64_t first;
    // A run's length may change in the tree without moving it: the order
    // is by first key only.
    mutable uint32_t stride;  // 0 for a single key
    mutable uint32_t count;
    uint64_t last() const { return first + uint64_t{stride} * (count - 1); }
    // Whether `key` is one of the run's keys.
    bool holds(uint64_t key) const {
      return key >= first && key <= last() && (stride == 0 ? key == first : (key - first) % stride == 0);
    }
  };
  struct ByFirst {
    using is_transparent = void;
    bool operator()(const Run& a, const Run& b) const { return a.first < b.first; }
    bool operator()(const Run& a, uint64_t k) const { return a.first < k; }
    bool operator()(uint64_t k, const Run& b) const { return k < b.first; }
  };
  using Runs = std::set<Run, ByFirst>;

  // Iterates over the keys, in ascending order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = uint64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint64_t*;
    using reference = uint64_t;

    const_iterator() = default;
    const_iterator(Runs::const_iterator run, uint32_t index) : run_(run), index_(index) {}
    uint64_t operator*() const { return run_->first + uint64_t{run_->stride} * index_; }
    const_iterator& operator++() {
      if (++index_ == run_->count) {
        ++run_;
        index_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return run_ == o.run_ && index_ == o.index_; }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    Runs::const_iterator run_;
    uint32_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = uint64_t;

  CellSet() = default;
  CellSet(std::initializer_list<uint64_t> keys) {
    for (uint64_t k : keys) insert(k);
  }

  // Adds one key: where it is, and true when it was not there.
  std::pair<const_iterator, bool> insert(uint64_t key);
  // The same, with a position (unused: std::inserter's form).
  const_iterator insert(const_iterator, uint64_t key) { return insert(key).first; }
  // Adds the dense run of `count` keys from `first`, `stride` apart.
  void insert_run(uint64_t first, uint64_t stride, uint64_t count);
  // Adds every key of `other`, run by run.
  void insert(const CellSet& other);
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(static_cast<uint64_t>(*first));
  }

  size_t count(uint64_t key) const { return contains(key) ? 1 : 0; }
  bool contains(uint64_t key) const;
  // Whether the two sets have a key in common.
  bool meets(const CellSet& other) const;
  // The number of keys.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    runs_.clear();
    size_ = 0;
  }
  // The largest key (the set is not empty).
  uint64_t last_key() const { return std::prev(runs_.end())->last(); }

  const_iterator begin() const { return const_iterator(runs_.begin(), 0); }
  const_iterator end() const { return const_iterator(runs_.end(), 0); }
  // The first key at least `key`.
  const_iterator lower_bound(uint64_t key) const;
  const Runs& runs() const { return runs_; }

  bool operator==(const CellSet& o) const;
  bool operator!=(const CellSet& o) const { return !(*this == o); }
  // Keys compared in order, as sets of keys are.
  bool operator<(const CellSet& o) const;

 private:
  Runs runs_;
  size_t size_ = 0;
};

}  // namespace tivak
