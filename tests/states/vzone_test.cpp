// Clock zones: initial zones, successors (guard, priorities, resets, time
// elapse, invariants), firability, extrapolation, firing dates,
// convergence and storages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "states/graph_node.hpp"
#include "states/passed_list.hpp"
#include "states/timed_model.hpp"
#include "states/vzone.hpp"
#include "states/waiting_list.hpp"

namespace tivak_timed_test {
namespace {

// Checks timed states kept as clock zones, where a clock measures the time since its transition
// became enabled and so grows, unlike the remaining times of a state class. A successor applies
// the guard and priorities, resets the fired clock, lets time pass up to the tightest upper bound
// and, unless no_abstract is set, extrapolates. The tests build a TimedModel, finish it, construct
// the initial VZone and compare printed zones, matrices and storages. Children must be destroyed
// before the zone they were fired from.
std::unique_ptr<VZone> fire(VZone& z, uint32_t position) {
  return std::unique_ptr<VZone>(static_cast<VZone*>(z.successor(position)));
}

TEST(VZoneTest, SingleTransition) {
  TimedModel m;
  m.add("t", {2, 5});
  VZone z(m.finish());
  // The zone starts at 0 and not at 2, because it includes the waiting time before t may fire.
  // Firing resets the clock and lets time pass again, which gives the same zone.
  EXPECT_EQ(z.to_string(), "\nt in [0, 5]\n");
  EXPECT_TRUE(z.firable(0));
  auto next = fire(z, 0);
  EXPECT_TRUE(next->equals(z));
  EXPECT_FALSE(next->empty());
}

TEST(VZoneTest, FiringRestartsOnlyTheFiredClock) {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  VZone z(m.finish());
  // Both clocks start together and t2 must fire by 3, so t1 also stops at 3 although its own bound
  // is 4.
  EXPECT_EQ(z.to_string(), "\nt1 in [0, 3]\nt2 in [0, 3]\nt2 - t1 = 0\n");
  // Firing t1 resets its clock while t2's keeps its value, so t2's is the older one and the
  // difference is at least 0.
  auto next = fire(z, 0);
  EXPECT_EQ(next->to_string(), "\nt1 in [0, 3]\nt2 in [0, 3]\n0 <= t2 - t1\n");
}

TEST(VZoneTest, Firability) {
  struct Case {
    const char* name;
    Interval i1;
    int p1;
    Interval i2;
    bool firable1;
    bool firable2;
  };
  // Both clocks start at 0 and time stops at the smaller upper bound. In the last row t1 becomes
  // firable at 2 and then blocks t2, but t2 can still fire while the clocks are below 2; t1 can
  // fire between 2 and 4.
  const std::vector<Case> cases = {
      {"point intervals, t1 with priority blocks t2", {1, 1}, 1, {1, 1}, true, false},
      {"point intervals without priority", {1, 1}, 0, {1, 1}, true, true},
      {"t1 in [0, 0] forces time to stay at 0", {0, 0}, 0, {1, 3}, true, false},
      {"a priority below the lower bound still leaves room", {2, 5}, 1, {0, 4}, true, true},
  };
  for (const Case& c : cases) {
    TimedModel m;
    m.add("t1", c.i1, c.p1);
    m.add("t2", c.i2);
    VZone z(m.finish());
    EXPECT_EQ(z.firable(0), c.firable1) << c.name;
    EXPECT_EQ(z.firable(1), c.firable2) << c.name;
  }
}

TEST(VZoneTest, PriorityConstrainsTheFiringMoment) {
  // t1 in [2, 5] has priority over t2 in [0, 4]: t2 fires while x1 < 2,
  // so afterwards t1's clock is below 2 plus what time adds.
  TimedModel m;
  m.add("t1", {2, 5}, 1);
  m.add("t2", {0, 4});
  VZone z(m.finish());
  EXPECT_EQ(z.to_string(), "\nt1 in [0, 4]\nt2 in [0, 4]\nt2 - t1 = 0\n");
  // With t2's clock at most 4 and a lead below 2, t1's clock could come close to 6; its own upper
  // bound cuts it at 5.
  auto next = fire(z, 1);
  // x1 - x2 < 2 after the firing: t1's clock leads t2's by less than 2.
  EXPECT_EQ(next->to_string(), "\nt1 in [0, 5]\nt2 in [0, 4]\n-2 < t2 - t1 <= 0\n");
}

TEST(VZoneTest, Extrapolation) {
  struct Case {
    bool no_abstract;
    std::string text;
  };
  // Firing t2 at 5 leaves t1's clock at 5, and up to 5 more units pass, giving [5, 10]. Above 2,
  // its largest constant, t1's clock value no longer matters, so extrapolation widens the range to
  // [2, inf[ and loosens the difference to -2.
  const std::vector<Case> cases = {
      {true, "\nt1 in [5, 10]\nt2 in [0, 5]\nt2 - t1 = -5\n"},
      {false, "\nt1 in [2, inf[\nt2 in [0, 5]\nt2 - t1 <= -2\n"},
  };
  for (const Case& c : cases) {
    TimedModel m;
    m.add("t1", {2, 0, true});
    m.add("t2", {5, 5});
    m.finish().no_abstract = c.no_abstract;
    VZone z(m.job);
    EXPECT_EQ(z.to_string(), "\nt1 in [0, 5]\nt2 in [0, 5]\nt2 - t1 = 0\n");
    ASSERT_TRUE(z.firable(1));
    auto next = fire(z, 1);
    EXPECT_EQ(next->to_string(), c.text) << c.no_abstract;
    // A second round reaches the same zone only with extrapolation.
    auto again = fire(*next, 1);
    EXPECT_EQ(again->equals(*next), !c.no_abstract);
  }
}

TEST(VZoneTest, SuccessorsAreClosed) {
  TimedModel m;
  m.add("a", {1, 4});
  m.add("b", {2, 6}, 1);
  m.add("c", {0, 0, true});
  m.add("d", {3, 5, false, true, false}, 2);
  // Extrapolation is on because loosening bounds can leave a matrix that is no longer closed; the
  // test checks that the stored zone is closed again afterwards.
  m.finish().no_abstract = false;
  VZone init(m.job);
  // Owns all successors, parents ahead of their children; the loop at the end pops from the back
  // so that children go first.
  std::vector<std::unique_ptr<VZone>> all;
  std::vector<VZone*> frontier = {&init};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<VZone*> next;
    for (VZone* s : frontier) {
      for (uint32_t p = 0; p < s->enabled_count(); ++p) {
        if (!s->firable(p)) continue;
        all.push_back(fire(*s, p));
        DBM closed(all.back()->zone());
        closed.close();
        EXPECT_FALSE(all.back()->empty());
        EXPECT_EQ(closed.compare_bytes(all.back()->zone()), 0) << all.back()->to_string();
        next.push_back(all.back().get());
      }
    }
    frontier = next;
  }
  EXPECT_GT(all.size(), 10u);
  while (!all.empty()) all.pop_back();
}

TEST(VZoneTest, SetFiringDate) {
  use_colors = false;
  TimedModel m;
  m.add("t", {2, 5});
  VZone z(m.finish());
  // A copy takes the refused date, since 7 is outside [2, 5] and the refusal empties the zone. z
  // stays intact for the accepted date.
  VZone outside(z);
  EXPECT_FALSE(outside.set_firing_date(0, m.date(7), 1));
  EXPECT_TRUE(outside.empty());
  EXPECT_FALSE(outside.firable(0));
  testing::internal::CaptureStderr();
  // The denominator 2 is dropped with a warning, so the clock is fixed at 3 and not at 3/2.
  EXPECT_TRUE(z.set_firing_date(0, m.date(3), 2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[warning] set_firing_date: denominator different from 1 ignored (normal state "
            "classes)\n");
  EXPECT_EQ(z.to_string(), "\nt = 3\n");
}

TEST(VZoneTest, PassedListByConvergence) {
  // Method 3 gives the plain merge list here, whereas state classes get the hmerge one.
  const std::vector<ConvergenceCase> cases = {
      {4, false, "off"},   {5, false, "rinc"}, {0, false, "eq"}, {3, false, "merge"},
      {2, false, "merge"}, {4, true, "off"},   {3, true, "rinc"},
  };
  for (const ConvergenceCase& c : cases)
    EXPECT_EQ(passed_kind<VZone>(c.method, c.cost), c.kind) << c.method << " " << c.cost;
}

TEST(VZoneTest, StoragesAndComparisons) {
  TimedModel m;
  m.add("t", {2, 5});
  VZone a(m.finish());
  VZone narrowed(a);
  ASSERT_TRUE(narrowed.set_firing_date(0, m.date(3), 1));
  VZone same(a);
  EXPECT_TRUE(a.contains(narrowed));
  EXPECT_FALSE(narrowed.contains(a));
  EXPECT_EQ(narrowed.compare(a), 1);
  EXPECT_EQ(a.compare(same), 0);

  std::unique_ptr<EqStorage> ea(a.eq_storage()), en(narrowed.eq_storage());
  EXPECT_TRUE(ea->equals(same));
  EXPECT_FALSE(ea->equals(narrowed));
  EXPECT_NE(ea->less(*en), en->less(*ea));

  // narrowed is the point 3 inside the stored [0, 5], so adding it brings nothing: addr returns
  // false and the size stays 1.
  std::unique_ptr<MergeStorage> ma(a.merge_storage());
  EXPECT_FALSE(ma->addr(narrowed, nullptr));
  EXPECT_EQ(ma->size(), 1u);

  std::unique_ptr<RIncStorage> rn(narrowed.rinc_storage());
  EXPECT_FALSE(rn->contains(a));
  EXPECT_TRUE(rn->is_contained_in(a));
}

TEST(VZoneTest, SizeDigestIsTheZones) {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3, false, true, true});
  m.add("t3", {2, 0, true});
  VZone z(m.finish());
  std::vector<std::unique_ptr<VZone>> all;
  all.push_back(fire(z, 1));
  // The argument is evaluated before push_back changes the vector, so all.back() is still the
  // previous zone and the three firings form a chain.
  all.push_back(fire(*all.back(), 0));
  all.push_back(fire(*all.back(), 2));
  // The digest of a state must match the one computed from its own matrix, in both size and value,
  // for the initial zone and along the chain.
  for (const VZone* s : {&z, all[0].get(), all[1].get(), all[2].get()}) {
    const SizeDigest d = s->zone().size_digest();
    EXPECT_EQ(s->size_digest().size(), d.size()) << s->to_string();
    EXPECT_EQ(s->size_digest().value(), d.value()) << s->to_string();
  }
  EXPECT_EQ(all[0]->size_digest().value().to_string(),
            all[0]->zone().size_digest().value().to_string());
  while (!all.empty()) all.pop_back();
}

TEST(VZoneTest, WinningPartsOfGraphNodes) {
  TimedModel m;
  m.add("t", {2, 5});
  VZone z(m.finish());
  GraphNode goal(&z, true);
  EXPECT_TRUE(z.is_winning(goal));
  // A null second result is accepted here, and the winning part of goal comes back alone as true.
  std::unique_ptr<PResult> r(z.winning_result(goal, nullptr));
  EXPECT_TRUE(r->is_true());
  GraphNode plain(&z);
  EXPECT_FALSE(z.is_winning(plain));
  // Safety games are refused on timed states.
  EXPECT_EXIT(z.update_safety(plain), testing::ExitedWithCode(1),
              "Safety control not implemented for timed systems\\.");
}

}  // namespace
}  // namespace tivak_timed_test
