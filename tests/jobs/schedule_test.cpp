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
      {1, 1, true, true, 2, 1, true, "3/2"},      // (1, 2): the middle
      {1, 1, true, true, 2, 1, false, "2"},       // (1, 2]: reaches the closed end
      {1, 2, true, false, 0, 1, false, "1"},      // (1/2, inf): (1 + 1) / 2
      {3, 2, true, true, 7, 4, true, "13/8"},     // (3/2, 7/4): the middle
      {0, 1, false, true, 0, 1, false, "0"},      // a zero date is 0/1
      {0, 6, false, true, 0, 1, false, "0"},
      {4, 6, false, false, 0, 1, false, "2/3"},   // reduced
      // 32-bit products would overflow here; the date stays exact.
      {INT_MAX - 1, INT_MAX, true, true, INT_MAX - 1, INT_MAX - 1, true, "4294967293/4294967294"},
  };
  for (const Case& c : cases) {
    const mpq_class d = choose_date(c.lo_num, c.lo_den, c.lo_strict, c.bounded, c.hi_num,
                                    c.hi_den, c.hi_strict);
    EXPECT_EQ(d.get_str(), c.expected) << c.lo_num << "/" << c.lo_den;
    EXPECT_GT(d.get_den(), 0);
  }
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
