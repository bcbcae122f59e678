// CellSet against a plain ordered set of keys, on random layouts: scalars
// of several widths and arrays of them (nested too), each cell one key on
// its last byte. Keys go in one by one (static cells) and as the dense run
// of a whole array or a row of one, in random order; membership, size,
// iteration, lower_bound, meeting and comparison answer as the plain set
// does, and an array costs one run.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "bytecode/cell_set.hpp"

using namespace tivak;

namespace {

// A dense run: the keys of consecutive cells of one stride.
struct Dense {
  uint64_t first;
  uint64_t stride;
  uint64_t count;
};

// A random layout: its scalar keys, and the dense runs of its arrays
// (whole arrays and rows of two-dimensional ones).
struct Layout {
  std::vector<uint64_t> scalars;
  std::vector<Dense> arrays;
};

Layout random_layout(std::mt19937& random) {
  Layout l;
  uint64_t at = 0;
  const int variables = 3 + static_cast<int>(random() % 8);
  for (int v = 0; v < variables; ++v) {
    const uint64_t width = uint64_t{1} << (random() % 4);  // 1, 2, 4 or 8 value bytes
    const uint64_t stride = width + 1;
    switch (random() % 3) {
      case 0:
        l.scalars.push_back(at + width);
        at += stride;
        break;
      case 1: {
        const uint64_t n = 1 + random() % 6;
        l.arrays.push_back(Dense{at + width, stride, n});
        for (uint64_t i = 0; i < n; ++i) l.scalars.push_back(at + width + i * stride);
        at += n * stride;
        break;
      }
      default: {
        const uint64_t rows = 1 + random() % 3, columns = 1 + random() % 4;
        l.arrays.push_back(Dense{at + width, stride, rows * columns});
        for (uint64_t r = 0; r < rows; ++r)
          l.arrays.push_back(Dense{at + width + r * columns * stride, stride, columns});
        for (uint64_t i = 0; i < rows * columns; ++i) l.scalars.push_back(at + width + i * stride);
        at += rows * columns * stride;
        break;
      }
    }
  }
  return l;
}

// Fills `cells` and `plain` with the same random keys and runs.
void fill(std::mt19937& random, const Layout& l, CellSet& cells, std::set<uint64_t>& plain) {
  const int steps = static_cast<int>(random() % 10);
  for (int s = 0; s < steps; ++s) {
    if (!l.arrays.empty() && random() % 2 == 0) {
      const Dense& d = l.arrays[random() % l.arrays.size()];
      cells.insert_run(d.first, d.stride, d.count);
      for (uint64_t i = 0; i < d.count; ++i) plain.insert(d.first + i * d.stride);
    } else {
      const uint64_t key = l.scalars[random() % l.scalars.size()];
      EXPECT_EQ(cells.insert(key).second, plain.insert(key).second);
    }
  }
}

}  // namespace

TEST(CellSet, AnswersAsAPlainSetOfKeys) {
  std::mt19937 random(53);
  for (int trial = 0; trial < 3000; ++trial) {
    const Layout l = random_layout(random);
    CellSet a, b;
    std::set<uint64_t> pa, pb;
    fill(random, l, a, pa);
    fill(random, l, b, pb);
    ASSERT_EQ(a.size(), pa.size());
    EXPECT_EQ(a.empty(), pa.empty());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), pa.begin(), pa.end()));
    const uint64_t end = l.scalars.empty() ? 1 : l.scalars.back() + 2;
    for (uint64_t k = 0; k <= end; ++k) {
      EXPECT_EQ(a.count(k), pa.count(k)) << k;
      auto found = a.lower_bound(k);
      auto expected = pa.lower_bound(k);
      ASSERT_EQ(found == a.end(), expected == pa.end()) << k;
      if (expected != pa.end()) EXPECT_EQ(*found, *expected) << k;
    }
    if (!pa.empty()) EXPECT_EQ(a.last_key(), *pa.rbegin());
    bool meet = false;
    for (uint64_t k : pa) meet = meet || pb.count(k) != 0;
    EXPECT_EQ(a.meets(b), meet);
    EXPECT_EQ(b.meets(a), meet);
    EXPECT_EQ(a == b, pa == pb);
    EXPECT_EQ(a < b, pa < pb);
    // The union, run by run.
    CellSet u = a;
    u.insert(b);
    std::set<uint64_t> pu = pa;
    pu.insert(pb.begin(), pb.end());
    EXPECT_EQ(u.size(), pu.size());
    EXPECT_TRUE(std::equal(u.begin(), u.end(), pu.begin(), pu.end()));
    // Runs never overlap and are ordered.
    uint64_t previous_last = 0;
    bool first_run = true;
    for (const CellSet::Run& r : u.runs()) {
      EXPECT_TRUE(first_run || r.first > previous_last);
      previous_last = r.last();
      first_run = false;
    }
  }
}

TEST(CellSet, AnArrayIsOneRunWhateverItsLength) {
  CellSet cells;
  cells.insert(3);
  cells.insert_run(9, 5, 1000000);  // a[0 .. 999999] of int
  cells.insert(9 + 5 * 17);         // a[17], already there
  cells.insert_run(9 + 5 * 1000000, 5, 10);  // the next array, touching it
  EXPECT_EQ(cells.runs().size(), 2u);
  EXPECT_EQ(cells.size(), 1000011u);
  EXPECT_TRUE(cells.contains(9 + 5 * 999999));
  EXPECT_FALSE(cells.contains(10));
  // A row inside the array adds nothing.
  cells.insert_run(9 + 5 * 400, 5, 100);
  EXPECT_EQ(cells.runs().size(), 2u);
  // A scalar inside a run's keys is found there; one just past it stays
  // apart (a smaller cell may lie between).
  cells.insert(9 + 5 * 1000010);
  EXPECT_EQ(cells.runs().size(), 3u);
}
