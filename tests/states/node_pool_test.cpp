// The node pool: blocks of every size class and beyond, reuse of freed
// blocks, and the regions' release when the last block goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "states/node_pool.hpp"

using namespace tivak;

namespace {

struct Live {
  uint8_t* p;
  size_t n;
  uint8_t fill;
};

}  // namespace

// Random sizes from 1 byte past the largest class, allocated and freed in
// random order: every block is aligned, writable over its whole size and
// keeps its bytes until it is freed (an overlap or a wrong class shows as a
// changed byte).
TEST(BlockPool, BlocksAreAlignedDisjointAndKeepTheirBytes) {
  BlockPool pool;
  std::mt19937 rng(7);
  std::vector<Live> live;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      const size_t n = 1 + rng() % (BlockPool::largest + 200);
      auto* p = static_cast<uint8_t*>(pool.allocate(n));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
      const uint8_t fill = uint8_t(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      const size_t i = rng() % live.size();
      const Live l = live[i];
      for (size_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.fill) << "block of " << l.n << " bytes";
      pool.release(l.p);
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(pool.live(), live.size());
  }
  for (const Live& l : live) {
    for (size_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.fill);
    pool.release(l.p);
  }
  EXPECT_EQ(pool.live(), 0u);
}

// A freed block serves the next request of its class; a block of another
// class does not.
TEST(BlockPool, FreedBlocksAreReusedWithinTheirClass) {
  BlockPool pool;
  void* keep = pool.allocate(8);  // keeps the pool from resetting
  void* a = pool.allocate(100);
  pool.release(a);
  void* b = pool.allocate(300);
  EXPECT_NE(b, a);
  void* c = pool.allocate(97);
  EXPECT_EQ(c, a);
  pool.release(b);
  pool.release(c);
  pool.release(keep);
}

// Once every block is freed only the first region stays, reused from its
// start; blocks larger than the largest class never touch the regions.
TEST(BlockPool, LastReleaseReturnsTheRegionsButTheFirst) {
  BlockPool pool;
  void* large = pool.allocate(BlockPool::largest);
  EXPECT_EQ(pool.mapped(), 0u);
  std::vector<void*> blocks;
  void* first = pool.allocate(1000);
  blocks.push_back(first);
  while (pool.mapped() < 3 * (size_t(2) << 20)) blocks.push_back(pool.allocate(4000));
  pool.release(large);
  for (void* p : blocks) pool.release(p);
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.mapped(), size_t(2) << 20);
  EXPECT_EQ(pool.allocate(1000), first);
}
