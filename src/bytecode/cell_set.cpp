#include "bytecode/cell_set.hpp"

#include <algorithm>
#include <vector>

namespace tivak {

namespace {

// The key of a run at or after `key`, when the run has one: its index.
uint32_t index_at_or_after(const CellSet::Run& r, uint64_t key) {
  if (key <= r.first) return 0;
  return static_cast<uint32_t>((key - r.first + r.stride - 1) / r.stride);
}

}  // namespace

std::pair<CellSet::const_iterator, bool> CellSet::insert(uint64_t key) {
  auto it = runs_.upper_bound(key);
  if (it != runs_.begin()) {
    const Run& r = *std::prev(it);
    if (r.holds(key)) return {const_iterator(std::prev(it), index_at_or_after(r, key)), false};
    if (key < r.last()) {
      // Between two keys of a run: only a run that is not dense has that
      // (a caller's mistake); split so that runs stay apart.
      const Run left{r.first, r.stride, index_at_or_after(r, key)};
      const uint32_t right_first = left.count;
      const Run right{r.first + uint64_t{r.stride} * right_first, r.stride, r.count - right_first};
      runs_.erase(std::prev(it));
      runs_.insert(Run{left.first, left.count > 1 ? left.stride : 0, left.count});
      runs_.insert(Run{right.first, right.count > 1 ? right.stride : 0, right.count});
    }
  }
  ++size_;
  return {const_iterator(runs_.insert(Run{key, 0, 1}).first, 0), true};
}

void CellSet::insert_run(uint64_t first, uint64_t stride, uint64_t count) {
  if (count == 0) return;
  if (count == 1 || stride == 0) {
    insert(first);
    return;
  }
  uint64_t last = first + stride * (count - 1);
  // The runs it overlaps, and those of its lattice that end one stride
  // before it or start one stride after it: merged with it. A run it
  // overlaps off its lattice (not dense) makes it go in key by key.
  std::vector<Runs::const_iterator> merged;
  auto it = runs_.upper_bound(first);
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first <= last + stride; ++it) {
    const Run& x = *it;
    const uint64_t x_last = x.last();
    if (x_last + stride < first) continue;
    const bool on_lattice = (x.first > first ? x.first - first : first - x.first) % stride == 0;
    const bool same = x.count > 1 && x.stride == stride && on_lattice;
    if (x_last < first || x.first > last) {
      // Next to it: joined only when of the same lattice and dense.
      if (same) merged.push_back(it);
      continue;
    }
    if ((x.count == 1 && on_lattice) || same) {
      merged.push_back(it);
      continue;
    }
    for (uint64_t i = 0; i < count; ++i) insert(first + stride * i);
    return;
  }
  for (Runs::const_iterator m : merged) {
    first = std::min(first, m->first);
    last = std::max(last, m->last());
  }
  const uint64_t n = (last - first) / stride + 1;
  if (n > UINT32_MAX || stride > UINT32_MAX) {
    for (uint64_t i = 0; i < count; ++i) insert(first + stride * i);
    return;
  }
  for (Runs::const_iterator m : merged) {
    size_ -= m->count;
    runs_.erase(m);
  }
  runs_.insert(Run{first, static_cast<uint32_t>(stride), static_cast<uint32_t>(n)});
  size_ += n;
}

void CellSet::insert(const CellSet& other) {
  if (&other == this) return;
  for (const Run& r : other.runs_) insert_run(r.first, r.stride, r.count);
}

bool CellSet::contains(uint64_t key) const {
  auto it = runs_.upper_bound(key);
  return it != runs_.begin() && std::prev(it)->holds(key);
}

namespace {

// Whether two runs share a key: runs whose extents overlap do, unless both
// have several keys on lattices that miss each other there.
bool runs_meet(const CellSet::Run& a, const CellSet::Run& b) {
  if (a.last() < b.first || b.last() < a.first) return false;
  if (a.count == 1) return b.holds(a.first);
  if (b.count == 1) return a.holds(b.first);
  if (a.stride == b.stride) {
    const uint64_t d = a.first > b.first ? a.first - b.first : b.first - a.first;
    return d % a.stride == 0;
  }
  const CellSet::Run& s = a.count <= b.count ? a : b;
  const CellSet::Run& l = a.count <= b.count ? b : a;
  for (uint32_t i = index_at_or_after(s, l.first); i < s.count; ++i) {
    const uint64_t key = s.first + uint64_t{s.stride} * i;
    if (key > l.last()) break;
    if (l.holds(key)) return true;
  }
  return false;
}

}  // namespace

bool CellSet::meets(const CellSet& other) const {
  // Each run of the set with fewer runs, looked up among the other's.
  const Runs& few = runs_.size() <= other.runs_.size() ? runs_ : other.runs_;
  const Runs& many = runs_.size() <= other.runs_.size() ? other.runs_ : runs_;
  for (const Run& r : few) {
    auto it = many.upper_bound(r.first);
    if (it != many.begin()) --it;
    for (const uint64_t last = r.last(); it != many.end() && it->first <= last; ++it)
      if (runs_meet(r, *it)) return true;
  }
  return false;
}

CellSet::const_iterator CellSet::lower_bound(uint64_t key) const {
  auto it = runs_.upper_bound(key);
  if (it != runs_.begin()) {
    auto r = std::prev(it);
    if (r->last() >= key) return const_iterator(r, index_at_or_after(*r, key));
  }
  return const_iterator(it, 0);
}

bool CellSet::operator==(const CellSet& o) const {
  if (size_ != o.size_) return false;
  if (runs_.size() == o.runs_.size() &&
      std::equal(runs_.begin(), runs_.end(), o.runs_.begin(), [](const Run& a, const Run& b) {
        return a.first == b.first && a.stride == b.stride && a.count == b.count;
      }))
    return true;
  return std::equal(begin(), end(), o.begin());
}

bool CellSet::operator<(const CellSet& o) const {
  return std::lexicographical_compare(begin(), end(), o.begin(), o.end());
}

}  // namespace tivak
