// Named timers: report formatting, start/stop accounting, memory growth
// that never wraps, and the platform memory query.

#include <gtest/gtest.h>

#include <string>

#include "driver/timers.hpp"

namespace tivak {
namespace {

TEST(TimersTest, TimeFormatRoundsEachFigureOnItsOwn) {
  struct Case {
    double user, system;
    const char* expected;
  };
  // The total is rounded from the unrounded sum: 1.26 + 0.37 = 1.63 gives 1.6, although the
  // printed parts 1.3 and 0.4 add up to 1.7.
  const Case cases[] = {
      {1.26, 0.37, "Time: 1.6s (total) = 1.3s (user) + 0.4s (system)"},
      {0, 0, "Time: 0.0s (total) = 0.0s (user) + 0.0s (system)"},
      {12.04, 0.03, "Time: 12.1s (total) = 12.0s (user) + 0.0s (system)"},
  };
  for (const Case& c : cases) {
    LogItem item;
    item.user = c.user;
    item.system = c.system;
    EXPECT_EQ(log_time(item), c.expected);
  }
}

TEST(TimersTest, MemoryFormatInMegaOctets) {
  struct Case {
    uint64_t bytes;
    const char* expected;
  };
  // One Mo is 1,000,000 bytes, shown to one decimal: 49,999 bytes are 0.049999 and print as 0.0.
  const Case cases[] = {
      {2500000, "Max memory used: 2.5Mo"},
      {0, "Max memory used: 0.0Mo"},
      {49999, "Max memory used: 0.0Mo"},
      {123456789, "Max memory used: 123.5Mo"},
      // Beyond 32 bits the figure is still the whole count.
      {5000000000ull, "Max memory used: 5000.0Mo"},
  };
  for (const Case& c : cases) {
    LogItem item;
    item.memory = c.bytes;
    EXPECT_EQ(log_memory(item), c.expected);
  }
}

TEST(TimersTest, StartStopAccumulates) {
  LogRegistry items;
  // The braces give a sample of user time, system time and memory in place of a live measurement,
  // so the differences are known: 2.26 - 1.0 = 1.26, 0.87 - 0.5 = 0.37 and 2,500,000 bytes.
  log_start(items, "t", {1.0, 0.5, 10000000});
  log_stop(items, "t", {2.26, 0.87, 12500000});
  const LogItem& item = items.at("t");
  EXPECT_TRUE(item.timed);
  EXPECT_EQ(item.count, 1u);
  EXPECT_NEAR(item.user, 1.26, 1e-9);
  EXPECT_NEAR(item.system, 0.37, 1e-9);
  EXPECT_EQ(item.memory, 2500000u);
  EXPECT_EQ(log_time(items, "t"), "Time: 1.6s (total) = 1.3s (user) + 0.4s (system)");
  EXPECT_EQ(log_memory(items, "t"), "Max memory used: 2.5Mo");
  // A second pair under the same name adds to the figures.
  log_start(items, "t", {5.0, 1.0, 20000000});
  // This pair adds 1.0 s of user time, no system time and 1,000,000 bytes, giving 2.26 s and
  // 3,500,000 bytes.
  log_stop(items, "t", {6.0, 1.0, 21000000});
  EXPECT_EQ(items.at("t").count, 2u);
  EXPECT_NEAR(items.at("t").user, 2.26, 1e-9);
  EXPECT_EQ(items.at("t").memory, 3500000u);
}

TEST(TimersTest, StopWithoutStartMakesAnUntimedEntry) {
  LogRegistry items;
  // With no start to subtract, the sample is recorded whole, while the count stays 0 and the entry
  // is marked untimed.
  log_stop(items, "never", {0.7, 0.2, 3000000});
  const LogItem& item = items.at("never");
  EXPECT_FALSE(item.timed);
  EXPECT_EQ(item.count, 0u);
  EXPECT_DOUBLE_EQ(item.user, 0.7);
  EXPECT_DOUBLE_EQ(item.system, 0.2);
  EXPECT_EQ(item.memory, 3000000u);
}

TEST(TimersTest, MemoryGrowthNeverWraps) {
  struct Case {
    const char* name;
    uint64_t at_start, at_stop;
    const char* expected;
  };
  // The byte counts are unsigned, so 4,000,000 - 9,000,000 would wrap to a huge figure; a decrease
  // counts as 0. A failed query reads as 0, so after a failed start the whole stop value counts as
  // growth.
  const Case cases[] = {
      {"resident size shrank", 9000000, 4000000, "Max memory used: 0.0Mo"},
      {"query failed at the stop", 9000000, 0, "Max memory used: 0.0Mo"},
      {"query failed at the start", 0, 4000000, "Max memory used: 4.0Mo"},
      {"both failed", 0, 0, "Max memory used: 0.0Mo"},
  };
  for (const Case& c : cases) {
    LogRegistry items;
    log_start(items, "m", {0, 0, c.at_start});
    log_stop(items, "m", {0, 0, c.at_stop});
    EXPECT_EQ(log_memory(items, "m"), c.expected) << c.name;
  }
}

TEST(TimersTest, ClearAndAbsentNames) {
  LogRegistry items;
  log_start(items, "a");
  log_stop(items, "a");
  // A timer that is started and never stopped still has an entry, hence the size of 2.
  log_start(items, "b");
  EXPECT_EQ(items.size(), 2u);
  log_clear(items);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(log_time(items, "a"), "Time: 0.0s (total) = 0.0s (user) + 0.0s (system)");
  EXPECT_EQ(log_memory(items, "a"), "Max memory used: 0.0Mo");
  EXPECT_TRUE(items.empty());  // reporting creates nothing
}

TEST(TimersTest, LiveTimerMeasuresTheProcess) {
  LogRegistry items;
  log_start(items, "live");
  // volatile keeps the compiler from removing the loop, so there is some work to measure.
  volatile double x = 0;
  for (int i = 0; i < 1000000; ++i) x = x + i;
  log_stop(items, "live");
  const LogItem& item = items.at("live");
  EXPECT_GE(item.user, 0.0);
  EXPECT_GE(item.system, 0.0);
  // The bound is loose because the time depends on the machine.
  EXPECT_LT(item.user + item.system, 60.0);
}

TEST(TimersTest, MemoryQueryReportsTheProcess) {
  uint32_t resident = 0, virtual_size = 0;
  // 0 means success; the two sizes mean something only then, so a failure stops the test here.
  ASSERT_EQ(get_memory_usage(resident, virtual_size), 0);
  EXPECT_GT(resident, 0u);
  // Resident memory is the part of the address space held in RAM, so it cannot exceed the virtual
  // size.
  EXPECT_GE(virtual_size, resident);
}

}  // namespace
}  // namespace tivak
