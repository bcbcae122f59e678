// Clock zones of parsed models, and the reachable-marking oracle: on small
// timed models, state classes and clock zones (with and without
// extrapolation) reach the same discrete markings as a brute-force search of
// the concrete semantics on a grid of 1/2.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "language/expression.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/passed_list.hpp"
#include "states/vsclass.hpp"
#include "states/vzone.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

JobSettings timed_settings(Parsed& p, bool zones, bool no_abstract) {
  JobSettings s = p.job(0);
  s.mode = 1;
  s.zones = zones;
  s.no_abstract = no_abstract;
  return s;
}

TEST(VZoneParsed, PriorityConstrainsTheFiringBeforeTheRemap) {
  // t2 in [3, 4] with priority over t1 in [0, 5], enabled 1 time unit
  // after t1: t1 may fire (x2 < 3 is possible), and its firing happens
  // while x2 < 3.
  Parsed p(
      "initially { int s = 0; }\n"
      "transition go [1, 1] when (s == 0) { s = 1; }\n"
      "transition t1 [0, 5] when (true) { }\n"
      "transition [priority = 1] t2 [3, 4] when (s == 1) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = timed_settings(p, true, true);
  VZone init(job);
  EXPECT_EQ(init.to_string(), "s=0 \ngo in [0, 1]\nt1 in [0, 1]\nt1 - go = 0\n");
  ASSERT_TRUE(init.firable(0));
  std::unique_ptr<VZone> late(static_cast<VZone*>(init.successor(0)));
  EXPECT_EQ(late->to_string(), "s=1 \nt1 in [1, 5]\nt2 in [0, 4]\nt2 - t1 = -1\n");
  EXPECT_TRUE(late->firable(0));
  EXPECT_TRUE(late->firable(1));
  std::unique_ptr<VZone> next(static_cast<VZone*>(late->successor(0)));
  EXPECT_EQ(next->to_string(), "s=1 \nt1 in [0, 4]\nt2 in [0, 4]\n0 <= t2 - t1 < 3\n");
}

const DBM& domain_of(const VSClass& c) { return c.domain(); }
const DBM& domain_of(const VZone& z) { return z.zone(); }

TEST(VZoneParsed, CopyRunningAnInstruction) {
  // The copy enables b: its clock starts at 0 while c's keeps running.
  Parsed p(
      "initially { int s = 0; }\n"
      "transition a [1, 2] when (s == 0) { s = 1; }\n"
      "transition b [2, 4] when (s == 1) { }\n"
      "transition c [0, 5] when (true) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = timed_settings(p, true, false);
  VZone init(job);
  EXPECT_EQ(init.to_string(), "s=0 \na in [0, 2]\nc in [0, 2]\nc - a = 0\n");
  const Transition* a = p.model().find_transition("a");
  const auto* action = static_cast<const Instruction*>(a->action().expression());
  std::unique_ptr<PWNode> copy(init.copy(action));
  const VZone& z = static_cast<VZone&>(*copy);
  EXPECT_EQ(z.to_string(), "s=1 \nb in [0, 4]\nc in [0, 5]\n0 <= c - b <= 2\n");
  const SizeDigest d = z.zone().size_digest();
  EXPECT_EQ(z.size_digest().value(), d.value());
  EXPECT_EQ(z.size_digest().size(), d.size());
}

// Every reachable marking (the discrete state's text), exploring all
// successors; symbolic states are told apart by their discrete key and
// domain bytes. Fails when more than `limit` states are met.
template <class State>
std::set<std::string> reachable_markings(const JobSettings& job, size_t limit) {
  std::vector<std::unique_ptr<State>> nodes;
  nodes.emplace_back(new State(job));
  std::set<std::string> seen;
  std::set<std::string> markings;
  std::deque<State*> queue;
  auto visit = [&](State* s) {
    std::string key(reinterpret_cast<const char*>(s->key_bytes()), s->key_size());
    const DBM& d = domain_of(*s);
    key.append(reinterpret_cast<const char*>(d.data()),
               sizeof(time_bound) * d.dimension() * d.dimension());
    if (!seen.insert(key).second) return false;
    markings.insert(s->VSState::to_string());
    queue.push_back(s);
    return true;
  };
  visit(nodes.back().get());
  while (!queue.empty() && seen.size() <= limit) {
    State* s = queue.front();
    queue.pop_front();
    std::unique_ptr<PWNiterator> it(s->successors());
    while (PWNode* n = it->next()) {
      nodes.emplace_back(static_cast<State*>(n));
      visit(nodes.back().get());
    }
  }
  EXPECT_LE(seen.size(), limit);
  while (!nodes.empty()) nodes.pop_back();  // children before parents
  return markings;
}

// The reachable markings of the concrete semantics on a grid of 1/2, by
// brute force: one clock per enabled transition in half units (reset when
// the transition is newly enabled), time steps of 1/2 while no upper bound
// is passed, and firings of transitions whose lower bound is reached while
// no enabled transition with priority over them has reached its own. The
// clocks of transitions without upper bound (or with an empty interval)
// stop just past their lower bound, so the state space is finite. A
// transition whose interval is empty in the current state neither fires nor
// bounds the time. The discrete part is a VSState.
class GridOracle {
 public:
  explicit GridOracle(const JobSettings& job) : job_(job) {}
  ~GridOracle() {
    while (!nodes_.empty()) nodes_.pop_back();  // children before parents
  }

  std::set<std::string> markings(size_t limit) {
    nodes_.emplace_back(new VSState(job_));
    std::set<std::string> seen;
    std::set<std::string> markings;
    std::deque<Point> queue;
    auto visit = [&](Point p) {
      std::string key(reinterpret_cast<const char*>(p.state->key_bytes()), p.state->key_size());
      key.append(reinterpret_cast<const char*>(p.clocks.data()), p.clocks.size() * sizeof(int32_t));
      if (!seen.insert(key).second) return;
      markings.insert(p.state->VSState::to_string());
      queue.push_back(std::move(p));
    };
    visit({nodes_.back().get(), std::vector<int32_t>(nodes_.back()->enabled_count(), 0)});
    while (!queue.empty() && seen.size() <= limit) {
      const Point p = std::move(queue.front());
      queue.pop_front();
      const VSState& s = *p.state;
      if (may_wait(s, p.clocks)) {
        Point later = p;
        for (int32_t& c : later.clocks) ++c;
        stop_unbounded(s, later.clocks);
        visit(std::move(later));
      }
      for (uint32_t i = 0; i < s.enabled_count(); ++i)
        if (may_fire(s, p.clocks, i)) visit(fire(p, i));
    }
    EXPECT_LE(seen.size(), limit);
    return markings;
  }

 private:
  struct Point {
    VSState* state;
    std::vector<int32_t> clocks;
  };

  static const TimeInterval& interval(const VSState& s, uint32_t i) {
    return s.enabled_transition(i)->interval();
  }
  // The clock has reached the lower bound.
  static bool ready(const VSState& s, const std::vector<int32_t>& clocks, uint32_t i) {
    if (interval(s, i).is_empty(s.bytes(), s.constant_memory())) return false;
    const time_bound lo = interval(s, i).lower_bound(s.bytes(), s.constant_memory());
    return lo.is_strict() ? clocks[i] > -2 * lo.value() : clocks[i] >= -2 * lo.value();
  }
  static bool may_fire(const VSState& s, const std::vector<int32_t>& clocks, uint32_t i) {
    if (!ready(s, clocks, i)) return false;
    for (uint32_t u = 0; u < s.enabled_count(); ++u) {
      if (u != i && ready(s, clocks, u) &&
          s.enabled_transition(u)->has_priority_over(*s.enabled_transition(i), s.bytes(),
                                                     s.constant_memory()))
        return false;
    }
    return true;
  }
  // Half a time unit passes within every upper bound.
  static bool may_wait(const VSState& s, const std::vector<int32_t>& clocks) {
    for (uint32_t i = 0; i < s.enabled_count(); ++i) {
      const time_bound up = interval(s, i).upper_bound(s.bytes(), s.constant_memory());
      if (up == time_bound::infinity || interval(s, i).is_empty(s.bytes(), s.constant_memory()))
        continue;
      if (up.is_strict() ? clocks[i] + 1 >= 2 * up.value() : clocks[i] + 1 > 2 * up.value())
        return false;
    }
    return true;
  }
  static void stop_unbounded(const VSState& s, std::vector<int32_t>& clocks) {
    for (uint32_t i = 0; i < s.enabled_count(); ++i) {
      if (!interval(s, i).upper_infinite() &&
          !interval(s, i).is_empty(s.bytes(), s.constant_memory()))
        continue;
      const time_bound lo = interval(s, i).lower_bound(s.bytes(), s.constant_memory());
      clocks[i] = std::min(clocks[i], 1 - 2 * lo.value());
    }
  }
  Point fire(const Point& p, uint32_t i) {
    nodes_.emplace_back(p.state->successor(i));
    VSState* child = nodes_.back().get();
    const uint32_t n = p.state->enabled_count();
    std::vector<int32_t> map(child->enabled_count() + 1);
    child->map_enabled_to_parent(*p.state, i, map.data(), 0);
    Point q{child, std::vector<int32_t>(child->enabled_count(), 0)};
    for (uint32_t j = 0; j < child->enabled_count(); ++j)
      if (uint32_t(map[j]) != n) q.clocks[j] = p.clocks[map[j]];
    stop_unbounded(*child, q.clocks);
    return q;
  }

  const JobSettings& job_;
  std::vector<std::unique_ptr<VSState>> nodes_;
};

struct OracleCase {
  const char* name;
  std::string model;
  bool bounded;  // every interval bounded: zones terminate without extrapolation
  std::set<std::string> markings;  // empty: not written down
};

const std::vector<OracleCase>& oracle_models() {
  static const std::vector<OracleCase> cases = {
      {"a deadline forbids the slow branch",
       "initially { int x = 0; int y = 0; }\n"
       "transition a [0, 2] when (x == 0) { x = 1; }\n"
       "transition b [3, 5] when (y == 0) { y = 1; }\n"
       "transition c [0, 0] when (x == 1 && y == 1) { x = 2; }\n",
       true,
       {"y=0 x=0 ", "y=0 x=1 ", "y=1 x=1 ", "y=1 x=2 "}},
      {"a point interval with priority blocks the other branch",
       "initially { int s = 0; }\n"
       "transition [priority = 1] hi [1, 1] when (s == 0) { s = 1; }\n"
       "transition lo [1, 2] when (s == 0) { s = 2; }\n",
       true,
       {"s=0 ", "s=1 "}},
      {"an open upper end comes strictly first",
       "initially { int s = 0; }\n"
       "transition a (1, 2) when (s == 0) { s = 1; }\n"
       "transition b [2, 3] when (s == 0) { s = 2; }\n"
       "transition c [0, 1] when (s == 1) { s = 3; }\n",
       true,
       {"s=0 ", "s=1 ", "s=3 "}},
      {"a bounded buffer",
       "initially { int b = 0; }\n"
       "transition prod [1, 3] when (b < 3) { b = b + 1; }\n"
       "transition cons [2, 4] when (b > 0) { b = b - 1; }\n",
       true,
       {"b=0 ", "b=1 ", "b=2 ", "b=3 "}},
      {"a fast producer fills the buffer only with a slow consumer",
       "initially { int b = 0; }\n"
       "transition prod [2, 2] when (b < 5) { b = b + 1; }\n"
       "transition cons [1, 1] when (b > 0) { b = b - 1; }\n",
       true,
       {"b=0 ", "b=1 "}},
      {"an unbounded transition waits through a counting loop",
       "initially { int n = 0; int m = 0; }\n"
       "transition tick [1, 1] when (n < 4) { n = n + 1; }\n"
       "transition back [0, 1] when (n == 4) { n = 0; m = 1 - m; }\n"
       "transition slow [3, inf) when (m == 0) { m = 2; }\n",
       false,
       {}},
      {"mutual exclusion by delays",
       "initially { int id = 0; int p1 = 0; int p2 = 0; }\n"
       "transition a1 [0, inf) when (p1 == 0 && id == 0) { p1 = 1; }\n"
       "transition b1 [0, 2] when (p1 == 1) { p1 = 2; id = 1; }\n"
       "transition c1 [3, inf) when (p1 == 2 && id == 1) { p1 = 3; }\n"
       "transition r1 [0, inf) when (p1 == 2 && id != 1) { p1 = 0; }\n"
       "transition e1 [0, inf) when (p1 == 3) { p1 = 0; id = 0; }\n"
       "transition a2 [0, inf) when (p2 == 0 && id == 0) { p2 = 1; }\n"
       "transition b2 [0, 2] when (p2 == 1) { p2 = 2; id = 2; }\n"
       "transition c2 [3, inf) when (p2 == 2 && id == 2) { p2 = 3; }\n"
       "transition r2 [0, inf) when (p2 == 2 && id != 2) { p2 = 0; }\n"
       "transition e2 [0, inf) when (p2 == 3) { p2 = 0; id = 0; }\n",
       false,
       {}},
      {"priorities of point intervals over persistent transitions",
       "initially { int s = 0; int k = 0; }\n"
       "transition [priority = 2] p [2, 2] when (k < 2) { k = k + 1; }\n"
       "transition q [1, 3] when (k < 2) { s = s + 1; }\n"
       "transition [priority = 1] r [3, 3] when (s < 2) { s = 5; }\n",
       true,
       {}},
      {"a persistent transition with priority fires strictly after the fired one",
       // f fires before 2 (at 2, p has priority), so g, due at once, comes
       // before p: p never fires while s == 1.
       "initially { int s = 0; int q = 0; }\n"
       "transition [priority = 1] p [2, 2] when (q == 0) { q = s + 1; }\n"
       "transition f [0, 3] when (s == 0) { s = 1; }\n"
       "transition g [0, 0] when (s == 1) { s = 2; }\n",
       true,
       {"q=0 s=0 ", "q=0 s=1 ", "q=0 s=2 ", "q=1 s=0 ", "q=1 s=1 ", "q=1 s=2 ", "q=3 s=2 "}},
      {"an interval that comes out empty neither fires nor sets a deadline",
       "const int[3] lo = {0, 1, 5};\n"
       "const int[3] hi = {0, 1, 3};\n"
       "initially { int x = 0; int y = 0; }\n"
       "for $i = 0, 2 { transition t [lo[$i], hi[$i]] when (x == $i) { x = x + 1; } }\n"
       "transition u [1, 1] when (y < 3) { y = y + 1; }\n",
       true,
       {"y=0 x=0 ", "y=0 x=1 ", "y=0 x=2 ", "y=1 x=1 ", "y=1 x=2 ", "y=2 x=2 ", "y=3 x=2 "}},
      {"a transition with priority and an empty interval blocks nothing",
       "const int[1] lo = {3};\n"
       "initially { int x = 0; int y = 0; }\n"
       "for $i = 0, 0 { transition [priority = 1] h [lo[$i], 1] when (y == 0) { y = 2; } }\n"
       "transition l [4, 4] when (y == 0) { y = 1; }\n",
       true,
       {"y=0 x=0 ", "y=1 x=0 "}},
      {"a negative computed lower end counts as 0",
       "const int[1] a = {-2};\n"
       "initially { int s = 0; int y = 0; }\n"
       "for $i = 0, 0 { transition t [a[$i], 0] when (s == 0) { s = 1; } }\n"
       "transition u [1, 1] when (y == 0) { y = 1; }\n"
       "transition v [2, 2] when (s == 1) { s = 3; }\n",
       true,
       {"y=0 s=0 ", "y=0 s=1 ", "y=1 s=1 ", "y=1 s=3 "}},
  };
  return cases;
}

TEST(VZoneParsed, StateClassesAndZonesReachTheSameMarkings) {
  for (const OracleCase& c : oracle_models()) {
    Parsed p(c.model + "check deadlock\n");
    ASSERT_TRUE(p.ok()) << c.name;
    const auto classes = reachable_markings<VSClass>(timed_settings(p, false, true), 20000);
    const auto zones = reachable_markings<VZone>(timed_settings(p, true, false), 20000);
    EXPECT_EQ(classes, zones) << c.name;
    if (c.bounded) {
      const auto exact = reachable_markings<VZone>(timed_settings(p, true, true), 20000);
      EXPECT_EQ(classes, exact) << c.name;
    }
    if (!c.markings.empty()) {
      EXPECT_EQ(classes, c.markings) << c.name;
    }
    EXPECT_EQ(classes, GridOracle(timed_settings(p, false, true)).markings(200000)) << c.name;
    EXPECT_GT(classes.size(), 1u) << c.name;
  }
}

// The reachable markings found by a search with the state's own passed
// list (for the settings' convergence method) and a waiting list of the
// settings' order.
std::set<std::string> markings_through_stores(const JobSettings& job) {
  PWNode* init = job.zones ? static_cast<PWNode*>(VZone::init(job))
                           : static_cast<PWNode*>(VSClass::init(job));
  SimpleWaitingList waiting(job);
  std::unique_ptr<PassedList> passed(init->init_passed(waiting, init->key_size(), false));
  std::set<std::string> markings;
  auto text = [](PWNode* n) { return static_cast<VSState*>(n)->VSState::to_string(); };
  EXPECT_EQ(passed->put(init), 0);
  markings.insert(text(init));
  waiting.put(init);
  while (PWNode* x = waiting.get()) {
    std::unique_ptr<PWNiterator> it(x->successors());
    while (PWNode* y = it->next()) {
      const int verdict = passed->put(y);
      if (verdict == 0 || verdict == 4) {
        markings.insert(text(y));
        waiting.put(y);
      } else {
        y->release();
      }
    }
    it.reset();
    x->release();
  }
  return markings;
}

TEST(VZoneParsed, EveryConvergenceMethodAndOrderAgrees) {
  for (const OracleCase& c : oracle_models()) {
    Parsed p(c.model + "check deadlock\n");
    ASSERT_TRUE(p.ok()) << c.name;
    const auto expected = reachable_markings<VSClass>(timed_settings(p, false, true), 20000);
    for (bool zones : {false, true}) {
      for (int32_t method : {0, 1, 2, 3, 5}) {
        for (int32_t order : {0, 1}) {
          JobSettings job = timed_settings(p, zones, !zones);
          job.convergence = method;
          job.exploration = order;
          EXPECT_EQ(markings_through_stores(job), expected)
              << c.name << (zones ? " zones" : " classes") << " method " << method << " order "
              << order;
        }
      }
    }
  }
}

TEST(VZoneParsed, PriorityMeansTieBreakForClassesAndReadinessForZones) {
  // t1 in [0, 4] has priority over t2 in [1, 3]. A state class lets t2 fire
  // before the firing time chosen for t1; a zone lets t2 fire only while
  // t1's clock is below t1's lower bound, which never happens here.
  Parsed p(
      "initially { int s = 0; }\n"
      "transition [priority = 1] t1 [0, 4] when (s == 0) { s = 1; }\n"
      "transition t2 [1, 3] when (s == 0) { s = 2; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const auto classes = reachable_markings<VSClass>(timed_settings(p, false, true), 100);
  const auto zones = reachable_markings<VZone>(timed_settings(p, true, false), 100);
  EXPECT_EQ(classes, (std::set<std::string>{"s=0 ", "s=1 ", "s=2 "}));
  EXPECT_EQ(zones, (std::set<std::string>{"s=0 ", "s=1 "}));
}

TEST(VZoneParsed, MutualExclusionHolds) {
  Parsed p(
      "initially { int id = 0; int p1 = 0; int p2 = 0; }\n"
      "transition a1 [0, inf) when (p1 == 0 && id == 0) { p1 = 1; }\n"
      "transition b1 [0, 2] when (p1 == 1) { p1 = 2; id = 1; }\n"
      "transition c1 [3, inf) when (p1 == 2 && id == 1) { p1 = 3; }\n"
      "transition r1 [0, inf) when (p1 == 2 && id != 1) { p1 = 0; }\n"
      "transition e1 [0, inf) when (p1 == 3) { p1 = 0; id = 0; }\n"
      "transition a2 [0, inf) when (p2 == 0 && id == 0) { p2 = 1; }\n"
      "transition b2 [0, 2] when (p2 == 1) { p2 = 2; id = 2; }\n"
      "transition c2 [3, inf) when (p2 == 2 && id == 2) { p2 = 3; }\n"
      "transition r2 [0, inf) when (p2 == 2 && id != 2) { p2 = 0; }\n"
      "transition e2 [0, inf) when (p2 == 3) { p2 = 0; id = 0; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const auto zones = reachable_markings<VZone>(timed_settings(p, true, false), 20000);
  EXPECT_TRUE(zones.count("p2=0 p1=3 id=1 "));
  EXPECT_TRUE(zones.count("p2=3 p1=0 id=2 "));
  for (const std::string& m : zones) EXPECT_EQ(m.find("p2=3 p1=3"), std::string::npos) << m;
}

// A successor zone read from the parent's entries over the clocks it
// names only (few of the parent's clocks survive the firing) equals the
// zone made from the whole of the parent's: a copy constrained to the
// firing (the fired clock past its lower end, the clocks with priority
// over it below theirs), projected onto the child's clocks with the fresh
// ones at 0, time let pass, and each deadline added with its closure. On
// random models whose firings keep few of many enabled transitions, with
// priorities and without.
TEST(VZoneParsed, SuccessorsOfFewClocksMatchTheWholeParentZone) {
  std::mt19937 rng(20261221);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  int compared = 0;
  for (int model = 0; model < 16; ++model) {
    const bool priorities = model % 2 == 1;
    const int ntrans = 10 + pick(30);
    std::string text = "initially { int v = 0; int w = 0; }\n";
    for (int t = 0; t < ntrans; ++t) {
      const int lo = pick(4);
      const std::string up = pick(4) == 0 ? "inf)" : std::to_string(lo + pick(4)) + "]";
      const std::string prio =
          priorities && pick(2) == 0 ? "[priority = " + std::to_string(pick(3)) + "] " : "";
      const std::string guard = pick(5) == 0 ? "w == " + std::to_string(pick(2))
                                             : "v == " + std::to_string(pick(3));
      const std::string action = pick(4) == 0 ? "w = 1 - w;" : "v = " + std::to_string(pick(3)) +
                                                                   ";";
      text += "transition " + prio + "t" + std::to_string(t) + " [" + std::to_string(lo) + ", " +
              up + " when (" + guard + ") { " + action + " }\n";
    }
    Parsed p(text + "check deadlock\n");
    ASSERT_TRUE(p.ok()) << text;
    JobSettings job = timed_settings(p, true, true);
    std::vector<std::unique_ptr<VZone>> queue;
    queue.emplace_back(VZone::init(job));
    for (size_t q = 0; q < queue.size() && q < 6; ++q) {
      VZone& parent = *queue[q];
      const uint32_t n = parent.enabled_count();
      uint8_t* memory = parent.bytes();
      uint8_t* constants = parent.constant_memory();
      for (uint32_t pos = 0; pos < n; ++pos) {
        if (!parent.firable(pos)) continue;
        std::unique_ptr<VZone> child(static_cast<VZone*>(parent.successor(pos)));
        const Transition* fired = parent.enabled_transition(pos);
        DBM s = parent.zone();
        s.constrain(0, pos + 1, fired->interval().lower_bound(memory, constants));
        for (uint32_t k = 0; k < n; ++k) {
          const Transition* t = parent.enabled_transition(k);
          if (k != pos && t->has_priority_over(*fired, memory, constants) &&
              !t->interval().is_empty(memory, constants))
            s.constrain(k + 1, 0, t->interval().lower_bound(memory, constants).complement());
        }
        const uint32_t m = child->enabled_count();
        std::vector<int32_t> map(m + 1, 0);
        child->map_enabled_to_parent(parent, pos, map.data(), 1);
        for (uint32_t i = 1; i <= m; ++i)
          if (map[i] == int32_t(n + 1)) map[i] = 0;
        DBM expected(m + 1);
        for (uint32_t i = 0; i <= m; ++i)
          for (uint32_t j = 0; j <= m; ++j) expected(i, j) = s(unsigned(map[i]), unsigned(map[j]));
        expected.up();
        for (uint32_t k = 0; k < m; ++k)
          expected.constrain(k + 1, 0,
                             clock_domain::deadline(child->enabled_transition(k)->interval(),
                                                    child->bytes(), constants));
        bool same = child->zone().dimension() == expected.dimension();
        for (uint32_t i = 0; i <= m && same; ++i)
          for (uint32_t j = 0; j <= m && same; ++j) same = child->zone()(i, j) == expected(i, j);
        EXPECT_TRUE(same) << "model " << model << " firing " << fired->name() << "\n"
                          << child->to_string() << "\n"
                          << text;
        ++compared;
        if (queue.size() < 40) queue.push_back(std::move(child));
      }
    }
    // Children go before their parents.
    while (!queue.empty()) queue.pop_back();
  }
  EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace tivak
