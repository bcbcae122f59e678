// The interrupt polls outside the searches: the sliced fill and move, and
// the scopes in which an interrupt ends the process.

#include "driver/interrupt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tivak {
namespace {

class InterruptTest : public ::testing::Test {
 protected:
  InterruptTest() { use_colors = false; }
  ~InterruptTest() override { clear_interrupt(); }
};

// Sizes around the slice; with the flag set, only the first slice is done.
TEST_F(InterruptTest, FillAndMoveStopAfterTheirFirstSlice) {
  const size_t s = interrupt_slice;
  struct Case {
    size_t n;
    bool flag;
    size_t done;  // bytes handled
    bool complete;
  };
  const Case cases[] = {
      {0, true, 0, true},          {1, true, 1, true},
      {s, true, s, true},          {s + 1, true, s, false},
      {3 * s, true, s, false},     {3 * s, false, 3 * s, true},
      {2 * s + 7, false, 2 * s + 7, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.n + 1, 0);
    clear_interrupt();
    interrupted = c.flag;
    EXPECT_EQ(fill_polling(buffer.data(), 5, c.n), c.complete) << c.n;
    EXPECT_EQ(work_cut_short, !c.complete) << c.n;
    size_t filled = 0;
    while (filled < buffer.size() && buffer[filled] == 5) ++filled;
    EXPECT_EQ(filled, c.done) << c.n;

    std::vector<uint8_t> target(c.n + 1, 0);
    EXPECT_EQ(move_polling(target.data(), buffer.data(), c.n), c.complete) << c.n;
    size_t moved = 0;
    while (moved < target.size() && target[moved] == 5) ++moved;
    EXPECT_EQ(moved, c.done) << c.n;
  }
}

// Overlapping moves in both directions give memmove's result.
TEST_F(InterruptTest, MoveHandlesOverlap) {
  const size_t n = 2 * interrupt_slice + 100;
  for (const bool upward : {true, false}) {
    std::vector<uint8_t> buffer(n + 300);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<uint8_t> expected = buffer;
    uint8_t* from = buffer.data() + (upward ? 0 : 300);
    uint8_t* to = buffer.data() + (upward ? 300 : 0);
    std::memmove(expected.data() + (to - buffer.data()), expected.data() + (from - buffer.data()),
                 n);
    EXPECT_TRUE(move_polling(to, from, n));
    EXPECT_EQ(buffer, expected) << (upward ? "upward" : "downward");
  }
}

TEST_F(InterruptTest, ScopesNestAndRestore) {
  EXPECT_EQ(interrupt_activity, nullptr);
  {
    InterruptIsFatal outer("reading the model");
    EXPECT_STREQ(interrupt_activity, "reading the model");
    {
      InterruptIsFatal inner("computing the initial state");
      EXPECT_STREQ(interrupt_activity, "computing the initial state");
    }
    EXPECT_STREQ(interrupt_activity, "reading the model");
  }
  EXPECT_EQ(interrupt_activity, nullptr);
  // Outside every scope a poll reports the flag and records the cut.
  EXPECT_FALSE(interrupt_requested());
  EXPECT_FALSE(work_cut_short);
  interrupted = true;
  EXPECT_FALSE(work_cut_short);
  EXPECT_TRUE(interrupt_requested());
  EXPECT_TRUE(work_cut_short);
  clear_interrupt();
  EXPECT_FALSE(interrupted);
  EXPECT_FALSE(work_cut_short);
}

TEST_F(InterruptTest, APollInAScopeEndsTheProcess) {
  EXPECT_EXIT(
      {
        InterruptIsFatal scope("reading the model");
        interrupted = true;
        interrupt_requested();
      },
      ::testing::ExitedWithCode(1), "^\\[error\\] Interrupted while reading the model\n$");
  // A fill under a scope ends the process at its first poll.
  std::vector<uint8_t> buffer(2 * interrupt_slice);
  EXPECT_EXIT(
      {
        InterruptIsFatal scope("computing the initial state");
        interrupted = true;
        fill_polling(buffer.data(), 0, buffer.size());
      },
      ::testing::ExitedWithCode(1), "Interrupted while computing the initial state");
  // The flag alone, under a scope, does nothing until a poll sees it.
  InterruptIsFatal scope("reading the model");
  interrupted = true;
  EXPECT_TRUE(fill_polling(buffer.data(), 0, interrupt_slice));
  clear_interrupt();
}

}  // namespace
}  // namespace tivak
