// State classes: initial domains, successor domains written from the
// parent's, firability with priorities, firing dates, order, keys, clock
// bounds, convergence and storages.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "language/type_table.hpp"
#include "driver/console.hpp"
#include "states/graph_node.hpp"
#include "states/passed_list.hpp"
#include "states/timed_model.hpp"
#include "states/vsclass.hpp"
#include "states/waiting_list.hpp"

namespace tivak_timed_test {
namespace {

// Checks timed states kept as state classes, where a class holds, for the enabled transitions, the
// remaining time until each may fire. The tests build a small TimedModel, add transitions, call
// finish() to analyse it, and construct the initial VSClass from the returned settings. From there
// they take successors by position or by date and compare the printed domain, the raw matrix bytes
// or the storages made from a class. A successor keeps a reference on its parent, so parents have
// to outlive their children.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The position indexes the enabled transitions, not the model's list. Firability is not tested
// here, so callers pick a position that can fire. The result belongs to the caller and must be
// destroyed before c.
std::unique_ptr<VSClass> fire(VSClass& c, uint32_t position) {
  return std::unique_ptr<VSClass>(static_cast<VSClass*>(c.successor(position)));
}

TEST(VSClassTest, InitialClassPrintsTheStaticInterval) {
  TimedModel m;
  m.add("t", {2, 5});
  VSClass c(m.finish());
  EXPECT_TRUE(ends_with(c.to_string(), "\nt in [2, 5]\n")) << c.to_string();
  EXPECT_FALSE(c.empty());
  EXPECT_TRUE(c.firable(0));
}

TEST(VSClassTest, FiringOneTransitionShiftsTheOther) {
  struct Case {
    const char* name;
    int t1_priority;
    uint32_t fired;
    std::string text;
  };
  // Firing t2 at d, with d in [1, 3], leaves t1 the remainder of [0, 4] after d, so at most 4 - 1
  // = 3, and the fired t2 restarts with [1, 3]. When t1 has priority, t2 can fire only strictly
  // before t1, so the remainder 0 is excluded and the lower end becomes open.
  const std::vector<Case> cases = {
      {"firing t2: t1 persists with [0, 3]", 0, 1, "\nt1 in [0, 3]\nt2 in [1, 3]\n"},
      {"firing t1: t2 persists with [0, 3]", 0, 0, "\nt1 in [0, 4]\nt2 in [0, 3]\n"},
      {"t1 with priority over t2 persists strictly after t2's firing", 1, 1,
       "\nt1 in ]0, 3]\nt2 in [1, 3]\n"},
  };
  for (const Case& c : cases) {
    TimedModel m;
    m.add("t1", {0, 4}, c.t1_priority);
    m.add("t2", {1, 3});
    VSClass init(m.finish());
    EXPECT_TRUE(init.firable(0)) << c.name;
    EXPECT_TRUE(init.firable(1)) << c.name;
    auto next = fire(init, c.fired);
    EXPECT_EQ(next->to_string(), c.text) << c.name;
    // The one reference is the one held by next; building a successor leaves no other behind.
    EXPECT_EQ(init.reference_count(), 1) << c.name;
  }
}

TEST(VSClassTest, SuccessorDomainIsTheClosedDomain) {
  // The directly written successor equals its own closure.
  TimedModel m;
  m.add("a", {1, 4});
  m.add("b", {2, 6}, 1);
  m.add("c", {0, 3}, 0);
  m.add("d", {3, 5, false, true, false}, 2);
  VSClass init(m.finish());
  // Owns the successors of every level. A vector does not promise an order for destroying its
  // elements, so the loop at the end pops them from the back, which releases children before the
  // parents they refer to.
  std::vector<std::unique_ptr<VSClass>> all;
  std::vector<VSClass*> frontier = {&init};
  for (int depth = 0; depth < 4; ++depth) {
    // Raw pointers stay valid while all grows, because the vector moves the unique_ptrs and not
    // the classes they own.
    std::vector<VSClass*> next;
    for (VSClass* s : frontier) {
      for (uint32_t p = 0; p < s->enabled_count(); ++p) {
        if (!s->firable(p)) continue;
        all.push_back(fire(*s, p));
        // Closing a copy and comparing bytes shows that the stored matrix is already in canonical
        // form. Keys and equality work on these bytes, so a bound left loose would make equal
        // domains look different.
        DBM closed(all.back()->domain());
        closed.close();
        EXPECT_FALSE(closed.is_empty());
        EXPECT_EQ(closed.compare_bytes(all.back()->domain()), 0) << all.back()->to_string();
        next.push_back(all.back().get());
      }
    }
    frontier = next;
  }
  // Keeps the test from passing on an exploration that stopped early and compared next to nothing.
  EXPECT_GT(all.size(), 10u);
  while (!all.empty()) all.pop_back();  // children before parents
}

TEST(VSClassTest, Firability) {
  struct Case {
    const char* name;
    Interval i1;
    int p1;
    Interval i2;
    bool firable1;
    bool firable2;
  };
  // A transition can fire if it can come first. With t1 in [0, 0] and t2 in [1, 3], t1 must fire
  // at 0, before t2 may. At equal dates priority decides: both are due at 1, so t1 with priority 1
  // blocks t2. In the last row t1 has to fire before 1 and t2 cannot fire until 1.
  const std::vector<Case> cases = {
      {"t1 in [0, 0] must fire before t2 in [1, 3]", {0, 0}, 0, {1, 3}, true, false},
      {"point intervals, t1 with priority blocks t2", {1, 1}, 1, {1, 1}, true, false},
      {"point intervals without priority", {1, 1}, 0, {1, 1}, true, true},
      {"a strict upper end below a closed lower end", {0, 1, false, false, true}, 0, {1, 3},
       true, false},
  };
  for (const Case& c : cases) {
    TimedModel m;
    m.add("t1", c.i1, c.p1);
    m.add("t2", c.i2);
    VSClass s(m.finish());
    EXPECT_EQ(s.firable(0), c.firable1) << c.name;
    EXPECT_EQ(s.firable(1), c.firable2) << c.name;
  }
}

TEST(VSClassTest, SetFiringDate) {
  struct Case {
    int date;
    int denominator;
    bool result;
    std::string text;
    std::string err;
  };
  const std::string warning =
      "[warning] set_firing_date: denominator different from 1 ignored (normal state classes)\n";
  const std::vector<Case> cases = {
      {7, 1, false, "", ""},
      {3, 1, true, "\nt = 3\n", ""},
      {3, 2, true, "\nt = 3\n", warning},
  };
  for (const Case& c : cases) {
    // The warning is compared as exact text, so colours are turned off first.
    use_colors = false;
    TimedModel m;
    m.add("t", {2, 5});
    VSClass s(m.finish());
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.set_firing_date(0, m.date(c.date), c.denominator), c.result) << c.date;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    if (c.result) {
      EXPECT_EQ(s.to_string(), c.text);
    }
    // Also holds for the refused date 7, which lies outside [2, 5]: the call returns false but the
    // class keeps a non-empty domain. VZone differs here and becomes empty.
    EXPECT_FALSE(s.empty());
  }
}

TEST(VSClassTest, FireAtADateGoesThroughTheNarrowedClass) {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  VSClass s(m.finish());
  // The refused date is tried on a copy, so that s still has its full domain for the second
  // firing. Date 5 is past t1's upper end 4, hence the null result.
  VSClass late(s);
  EXPECT_EQ(late.fire(*m.transition("t1"), m.date(5)), nullptr);
  std::unique_ptr<PWNode> n(s.fire(*m.transition("t1"), m.date(2)));
  ASSERT_NE(n, nullptr);
  // t2 had [1, 3] and t1 fired at 2: t2 now has [0, 1].
  EXPECT_EQ(static_cast<VSClass&>(*n).to_string(), "\nt1 in [0, 4]\nt2 in [0, 1]\n");
}

TEST(VSClassTest, OrderUnderEqualityConvergenceOnly) {
  for (int32_t method : {0, 2}) {
    TimedModel m;
    m.add("t1", {0, 4});
    m.add("t2", {1, 3});
    m.finish().convergence = method;
    VSClass a(m.job);
    auto b = fire(a, 1);
    ASSERT_FALSE(a.equals(*b));
    // Counts in how many directions the order holds. Under method 0 distinct domains must be
    // ordered one way, giving 1. Under method 2 neither is less, giving 0, so classes that differ
    // only in their domain share a key and can be compared for inclusion or merging.
    const int less = int(a.key_less(*b)) + int(b->key_less(a));
    EXPECT_EQ(less, method == 0 ? 1 : 0) << method;
    // The successor has t1 in [0, 3] where a has [0, 4], so a is the larger one and compare gives
    // 2.
    EXPECT_EQ(a.compare(*b), 2);
    auto c = fire(a, 1);
    EXPECT_TRUE(b->equals(*c));
    EXPECT_EQ(b->compare(*c), 0);
    EXPECT_TRUE(b->contains(*c));
  }
}

// Fixes the codes of compare: 0 for equal domains, 1 when the receiver is included in the
// argument, 2 when it includes the argument. Here b is the point 3 inside a's [2, 5].
TEST(VSClassTest, InclusionAndCompare) {
  // A class and a copy narrowed by a firing date.
  TimedModel m;
  m.add("t", {2, 5});
  VSClass a(m.finish());
  VSClass b(a);
  ASSERT_TRUE(b.set_firing_date(0, m.date(3), 1));
  EXPECT_TRUE(a.contains(b));
  EXPECT_FALSE(b.contains(a));
  EXPECT_EQ(b.compare(a), 1);
  EXPECT_EQ(a.compare(b), 2);
  EXPECT_EQ(a.compare(a), 0);
}

TEST(VSClassTest, FullKeyIsTheDiscreteKeyThenTheMatrix) {
  TimedModel m;
  // The variable gives the discrete part some bytes, so that the matrix starts at a non-zero
  // offset k.
  m.model().declare("x", type_table.int32_type(), false, false, nullptr, false, true);
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  VSClass s(m.finish());
  const uint32_t k = s.key_size();
  EXPECT_GT(k, 0u);
  // Two enabled transitions and the zero reference make a 3 by 3 matrix; with 4 bytes a bound that
  // is 36 bytes.
  EXPECT_EQ(s.full_key_size(), k + 36);
  uint32_t length = 0;
  auto key = s.full_key(length);
  EXPECT_EQ(length, k + 36);
  EXPECT_EQ(std::memcmp(key.get(), s.key_bytes(), k), 0);
  EXPECT_EQ(std::memcmp(key.get() + k, s.domain().data(), 36), 0);
}

TEST(VSClassTest, ClockBounds) {
  TimedModel m;
  m.add("t", {2, 0, true});
  m.add("off", {1, 2}, 0, false);
  m.add("u", {1, 3, false, true, true});
  VSClass s(m.finish());
  // The outputs are reused from call to call, so a bound has to write its flags even when they are
  // false. For example, infinite is true after the first max_clockval and the min_clockval that
  // follows must clear it.
  int32_t num = -1, den = -1;
  bool strict = false, infinite = false, absent = false;
  s.max_clockval(*m.transition("t"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 1073741823);
  EXPECT_EQ(den, 1);
  EXPECT_FALSE(strict);
  EXPECT_TRUE(infinite);
  EXPECT_FALSE(absent);
  s.min_clockval(*m.transition("t"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 2);
  EXPECT_FALSE(strict);
  EXPECT_FALSE(infinite);
  // A transition that is not enabled has no clock: absent is set, and the bounds read as [0, inf[
  // with a strict infinite end.
  s.min_clockval(*m.transition("off"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  EXPECT_TRUE(absent);
  EXPECT_FALSE(strict);
  s.max_clockval(*m.transition("off"), num, den, strict, infinite, absent);
  EXPECT_TRUE(absent);
  EXPECT_TRUE(strict);
  EXPECT_TRUE(infinite);
  s.min_clockval(*m.transition("u"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 1);
  EXPECT_TRUE(strict);
  s.max_clockval(*m.transition("u"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 3);
  EXPECT_TRUE(strict);
  EXPECT_FALSE(infinite);
}

TEST(VSClassTest, PassedListByConvergence) {
  // Method 4 keeps nothing whatever the cost setting; with the other methods tried here, a cost
  // forces the inclusion list.
  const std::vector<ConvergenceCase> cases = {
      {4, false, "off"},   {5, false, "rinc"}, {0, false, "eq"},  {3, false, "hmerge"},
      {2, false, "merge"}, {1, false, "merge"}, {4, true, "off"},  {0, true, "rinc"},
      {2, true, "rinc"},   {3, true, "rinc"},
  };
  for (const ConvergenceCase& c : cases)
    EXPECT_EQ(passed_kind<VSClass>(c.method, c.cost), c.kind) << c.method << " " << c.cost;
}

TEST(VSClassTest, Storages) {
  TimedModel m;
  m.add("t", {2, 5});
  VSClass a(m.finish());
  VSClass narrowed(a);
  ASSERT_TRUE(narrowed.set_firing_date(0, m.date(3), 1));
  VSClass same(a);

  std::unique_ptr<EqStorage> ea(a.eq_storage()), en(narrowed.eq_storage());
  EXPECT_TRUE(ea->equals(same));
  EXPECT_FALSE(ea->equals(narrowed));
  // Distinct domains are less in just one direction, while equal ones are less in neither, as a
  // sorted container needs.
  EXPECT_NE(ea->less(*en), en->less(*ea));
  std::unique_ptr<EqStorage> es(same.eq_storage());
  EXPECT_FALSE(ea->less(*es));
  EXPECT_FALSE(es->less(*ea));

  // Starts from the smaller domain. Adding a brings something new and absorbs the stored domain,
  // so the size stays 1; adding narrowed again brings nothing and returns false.
  std::unique_ptr<MergeStorage> mn(narrowed.merge_storage());
  EXPECT_EQ(mn->size(), 1u);
  EXPECT_TRUE(mn->addr(a, nullptr));  // a includes the stored domain
  EXPECT_EQ(mn->size(), 1u);
  EXPECT_FALSE(mn->addr(narrowed, nullptr));

  std::unique_ptr<RIncStorage> ra(a.rinc_storage());
  EXPECT_EQ(ra->node(), &a);
  EXPECT_TRUE(ra->contains(narrowed));
  EXPECT_FALSE(ra->is_contained_in(narrowed));
  EXPECT_TRUE(ra->contains(same));
  EXPECT_TRUE(ra->is_contained_in(same));
}

TEST(VSClassTest, CopyWithoutInstructionIsEqual) {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  VSClass a(m.finish());
  std::unique_ptr<PWNode> c(a.copy(nullptr));
  EXPECT_TRUE(a.equals(*c));
  EXPECT_EQ(static_cast<VSClass&>(*c).to_string(), a.to_string());
}

TEST(VSClassTest, AbstractionForgetsAbsoluteTime) {
  TimedModel m;
  m.add("t1", {2, 4});
  m.add("t2", {1, 3});
  // finish() returns a reference to m.job, so this changes the settings that the class is built
  // from on the next line. The bounds that remain come from 1 - 4 = -3 and 3 - 2 = 1.
  m.finish().no_abstract = false;
  VSClass a(m.job);
  // Only the difference bounds remain.
  EXPECT_EQ(a.to_string(), "\nt1 in [0, inf[\nt2 in [0, inf[\n-3 <= t2 - t1 <= 1\n");
}

TEST(VSClassTest, WinningPartsOfGraphNodes) {
  TimedModel m;
  m.add("t", {2, 5});
  VSClass a(m.finish());
  GraphNode plain(&a);
  EXPECT_FALSE(a.is_winning(plain));
  GraphNode goal(&a, true);
  EXPECT_TRUE(a.is_winning(goal));
  // Passes goal's winning part on to plain, which was not winning before.
  a.merge_winning(plain, goal);
  EXPECT_TRUE(a.is_winning(plain));
  std::unique_ptr<PResult> r(a.winning_result(goal, a.init_result(false)));
  EXPECT_TRUE(r->is_true());
  // Safety games are refused on timed states.
  EXPECT_EXIT(a.update_safety(plain), testing::ExitedWithCode(1),
              "Safety control not implemented for timed systems\\.");
}

}  // namespace
}  // namespace tivak_timed_test
