// Schedules: the date rule, the folding of utility firings, absolute dates
// and the text.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "jobs/schedule.hpp"
#include "language/lexpression.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

std::unique_ptr<Transition> make_transition(const char* name, bool utility) {
  auto interval = std::make_unique<TimeInterval>(SExpression(), SExpression(), false, true, true);
  return std::make_unique<Transition>(0, name, SExpression(), SExpression(), std::move(interval),
                                      SExpression(), SExpression(), SExpression(), SExpression(),
                                      utility, 1, SExpression());
}

DateRange range(int32_t lo_num, int32_t lo_den, bool lo_strict, bool bounded, int32_t hi_num,
                int32_t hi_den, bool hi_strict) {
  DateRange r{mpq_class(lo_num, lo_den), lo_strict, bounded, mpq_class(hi_num, hi_den),
              hi_strict};
  r.lo.canonicalize();
  r.hi.canonicalize();
  return r;
}

// The date of the first firing (read last: it shares no room).
TEST(ScheduleTest, DateRule) {
  struct Case {
    int32_t lo_num, lo_den;
    bool lo_strict, bounded;
    int32_t hi_num, hi_den;
    bool hi_strict;
    const char* expected;
  };
  const Case cases[] = {
      {2, 1, false, true, 5, 1, false, "2"},      // closed lower bound
      {1, 1, true, true, 3, 1, true, "2"},        // (1, 3): lower + 1 fits
      {1, 1, true, true, 2, 1, true, "3/2"},      // (1, 2): the simplest fraction
      {1, 1, true, true, 2, 1, false, "2"},       // (1, 2]: reaches the closed end
      {1, 2, true, false, 0, 1, false, "1"},      // (1/2, inf): the next integer
      {7, 3, true, false, 0, 1, false, "3"},      // (7/3, inf)
      {7, 3, true, true, 5, 2, false, "5/2"},     // (7/3, 5/2]: the closed end
      {7, 3, true, true, 5, 2, true, "12/5"},     // (7/3, 5/2): the least denominator
      {3, 2, true, true, 7, 4, true, "5/3"},      // (3/2, 7/4)
      {0, 1, false, true, 0, 1, false, "0"},      // a zero date is 0/1
      {0, 6, false, true, 0, 1, false, "0"},
      {4, 6, false, false, 0, 1, false, "2/3"},   // reduced
      // 32-bit products would overflow here; the date stays exact.
      {INT_MAX - 1, INT_MAX, true, true, INT_MAX - 1, INT_MAX - 1, true, "2147483647/2147483648"},
  };
  for (const Case& c : cases) {
    mpz_class grid(2);
    const mpq_class d =
        choose_date(range(c.lo_num, c.lo_den, c.lo_strict, c.bounded, c.hi_num, c.hi_den,
                          c.hi_strict),
                    0, grid, [](const mpq_class&) { return true; });
    EXPECT_EQ(d.get_str(), c.expected) << c.lo_num << "/" << c.lo_den;
    EXPECT_GT(d.get_den(), 0);
  }
}

// With k firings before it still to be dated, a date in an open range keeps
// to the first 1 / (k + 1) of the range unless a date of the whole range
// narrows nothing before, and stays on the grid: thirty-one firings of
// (0, 1) under a deadline at 1 fire every 1/32, where halving the room at
// each would leave 32 bits.
TEST(ScheduleTest, DateRuleLeavesRoomForEarlierFirings) {
  struct Case {
    int32_t lo_num, lo_den;
    bool lo_strict, bounded;
    int32_t hi_num, hi_den;
    bool hi_strict;
    uint64_t earlier;
    bool narrows;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, true, true, 1, 1, false, 30, true, "1/32"},   // the share, on the grid
      {0, 1, true, true, 1, 1, false, 30, false, "1"},     // the whole range takes nothing
      {0, 1, true, true, 31, 32, true, 29, true, "1/32"},
      {0, 1, true, true, 10, 1, true, 3, true, "1"},       // (0, 5/2]: an integer fits
      {1, 1, true, true, 2, 1, false, 1, true, "3/2"},     // (1, 3/2]: its closed end
      {1, 1, true, true, 2, 1, true, 2, false, "3/2"},     // narrows nothing, on the grid
      {7, 3, true, true, 5, 2, true, 1, true, "12/5"},     // (7/3, 29/12]: the whole range's
      {0, 1, true, true, 1, 1, true, 4, true, "1/32"},     // (0, 1/5]: 1/5 is off the grid
      {0, 1, true, true, 1, 64, true, 1, true, "1/128"},   // (0, 1/128]: the grid refined
      {2, 1, false, true, 9, 1, false, 5, true, "2"},      // a closed lower bound itself
      {1, 1, true, false, 0, 1, false, 7, true, "2"},      // no upper end: the next integer
  };
  for (const Case& c : cases) {
    mpz_class grid(32);
    const mpq_class d = choose_date(
        range(c.lo_num, c.lo_den, c.lo_strict, c.bounded, c.hi_num, c.hi_den, c.hi_strict),
        c.earlier, grid, [&](const mpq_class&) { return c.narrows; });
    EXPECT_EQ(d.get_str(), c.expected) << c.lo_num << "/" << c.lo_den << " earlier " << c.earlier;
  }
  // A chain of such dates stays inside the room under the deadline, on the
  // grid of 32.
  mpz_class grid(32);
  mpq_class left(1);
  for (uint64_t k = 31; k-- > 0;) {
    DateRange r{mpq_class(0), true, true, left, k == 30 ? false : true};
    const mpq_class d = choose_date(r, k, grid, [](const mpq_class&) { return true; });
    ASSERT_GT(d, 0);
    ASSERT_LT(d, left);
    if (k > 0) {
      EXPECT_EQ(d.get_den(), 32);
    }
    left -= d;
  }
  EXPECT_EQ(grid, 32);
  EXPECT_GT(left, 0);
}

TEST(ScheduleTest, FoldsUtilityFiringsAndMakesDatesAbsolute) {
  auto a = make_transition("a", false);
  auto b = make_transition("b", false);
  auto u = make_transition("u", true);
  struct Case {
    bool absolute;
    const char* expected;
  };
  // u @ 1, a @ 1/2, b @ 2, u @ 1, u @ 1/3, a @ 1/2
  const Case cases[] = {
      {false, "a@3/2, b@2, a@11/6"},
      {true, "a@3/2, b@7/2, a@16/3"},
  };
  for (const Case& c : cases) {
    Schedule s = {{u.get(), mpq_class(1)},    {a.get(), mpq_class(1, 2)},
                  {b.get(), mpq_class(2)},    {u.get(), mpq_class(1)},
                  {u.get(), mpq_class(1, 3)}, {a.get(), mpq_class(1, 2)}};
    fold_schedule(s, c.absolute);
    EXPECT_EQ(schedule_to_string(s), c.expected);
  }
  Schedule dates = {{a.get(), mpq_class(1)}, {b.get(), mpq_class(2)}, {a.get(), mpq_class(1, 2)}};
  fold_schedule(dates, true);
  EXPECT_EQ(schedule_to_string(dates), "a@1, b@3, a@7/2");
  Schedule only_utility = {{u.get(), mpq_class(1)}};
  fold_schedule(only_utility, false);
  EXPECT_EQ(schedule_to_string(only_utility), "the result is obtained in the initial state.");
}

}  // namespace
}  // namespace tivak
