#pragma once
// GuardTables: what the firing of each transition k tells about every
// guard, for the successors of a state. After k fires, the guards of its
// `reevaluate` entry must be evaluated again, those of its `disabled` entry
// are false and those of its `enabled` entry true; a guard in none of the
// three keeps its value. The three entries of one k are disjoint.
//
// An entry lists some transition indices one by one, in increasing order,
// and holds the others as runs of the member array: a run stands for guards
// that one firing decides together. The member array holds every guard:
// first those that compare one cell with constants (grouped by that cell,
// then by comparison, sorted by constant: the value a firing stores in the
// cell splits each comparison's block into at most three runs, below,
// equal to and above it), then the others by their value on an all-unknown
// memory (unknown, then unknown and asking the state, false, true), each
// class ordered by the cells its guards read, so that the guards that read
// one cell, or one array at an index the state computes, stand side by
// side. So a firing that decides a hundred thousand guards (x = k over
// guards x == c) takes a few runs, not a hundred thousand indices, one
// that has a hundred thousand guards evaluated again (x = k over guards x
// + 0 == c) takes one run, and the tables stay about linear in the size of
// the model. A transition index occurs once in the member array:
// `position` tells where, so that the states can drop the parent's
// transitions that a long run disables without walking the run.
//
// Built by the model analysis, then immutable: the copies of a model whose
// analysis reads the same inputs (`inputs`, the words of everything the
// construction reads) share one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivak {

// A run of transition indices inside one of the model's flat arrays.
struct IndexRange {
  const uint32_t* first;
  const uint32_t* last;
  const uint32_t* begin() const { return first; }
  const uint32_t* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
  bool empty() const { return first == last; }
};

// Positions [first, last) of the member array.
struct MemberRun {
  uint32_t first;
  uint32_t last;
  uint32_t size() const { return last - first; }
};

// One entry: the indices listed one by one, and runs of the member array.
struct TableEntry {
  IndexRange listed;
  const MemberRun* runs_first;
  const MemberRun* runs_last;
  const uint32_t* members;

  size_t size() const {
    size_t n = listed.size();
    for (const MemberRun* r = runs_first; r != runs_last; ++r) n += r->size();
    return n;
  }
  bool empty() const { return listed.empty() && runs_first == runs_last; }
  // Every index of the entry, in increasing order.
  std::vector<uint32_t> sorted() const;
  // The empty entry.
  static TableEntry none() { return TableEntry{{nullptr, nullptr}, nullptr, nullptr, nullptr}; }
};

struct GuardTables {
  enum Kind { kReevaluate, kDisabled, kEnabled };
  // The entries of all transitions back to back: entry k's indices are
  // listed[listed_start[k] .. listed_start[k + 1]), its runs likewise.
  struct Table {
    std::vector<uint32_t> listed;
    std::vector<uint32_t> listed_start;
    std::vector<MemberRun> runs;
    std::vector<uint32_t> run_start;
  };
  Table tables[3];
  std::vector<uint32_t> members;
  // Per transition index, its place in `members`; no_position when none.
  std::vector<uint32_t> position;
  static constexpr uint32_t no_position = UINT32_MAX;
  // What the construction read; `shareable` false when another model must
  // not take these tables (an interrupt was raised while they were built,
  // or the inputs leave out a huge constant image).
  std::vector<int64_t> inputs;
  bool shareable = true;

  // Entry k of one table; empty when k has none.
  TableEntry entry(Kind kind, uint32_t k) const {
    const Table& t = tables[kind];
    if (k + 1 >= t.listed_start.size()) return TableEntry::none();
    const uint32_t* listed = t.listed.data();
    const MemberRun* runs = t.runs.data();
    return TableEntry{{listed + t.listed_start[k], listed + t.listed_start[k + 1]},
                      runs + t.run_start[k], runs + t.run_start[k + 1], members.data()};
  }
};

}  // namespace tivak
