// Successors built ahead of their node (discrete part first, then node,
// bytes, enabled list and matrix in one allocation) against the ordinary
// successor constructors: on every state of small parsed models reached
// within a few firings, both give the same memory, hash, enabled list,
// domain, cost, depth and text, for discrete states, state classes and
// zones; and a guard that fails while the successor is built ends the
// run with the interpreter's error.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"
#include "states/vsclass.hpp"
#include "states/vzone.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

enum class Kind { Discrete, Classes, Zones };

// The ordinary constructor of the kind (its block sized by a bound, then
// moved to an exact block by the representations with a domain).
VSState* ordinary_successor(Kind kind, VSState& parent, uint32_t position) {
  switch (kind) {
    case Kind::Discrete:
      return new VSState(parent, parent.enabled_transition(position));
    case Kind::Classes:
      return new VSClass(static_cast<VSClass&>(parent), position);
    case Kind::Zones:
      return new VZone(static_cast<VZone&>(parent), position);
  }
  return nullptr;
}

VSState* initial(Kind kind, const JobSettings& job) {
  switch (kind) {
    case Kind::Discrete:
      return VSState::init(job);
    case Kind::Classes:
      return VSClass::init(job);
    case Kind::Zones:
      return VZone::init(job);
  }
  return nullptr;
}

const DBM* domain_of(Kind kind, const VSState& s) {
  if (kind == Kind::Classes) return &static_cast<const VSClass&>(s).domain();
  if (kind == Kind::Zones) return &static_cast<const VZone&>(s).zone();
  return nullptr;
}

void expect_same(Kind kind, const VSState& a, const VSState& b, const std::string& where) {
  const size_t msize = a.model()->variables().memory_size();
  EXPECT_EQ(std::memcmp(a.bytes(), b.bytes(), msize), 0) << where;
  EXPECT_EQ(a.hash(), b.hash()) << where;
  ASSERT_EQ(a.enabled_count(), b.enabled_count()) << where;
  for (uint32_t j = 0; j < a.enabled_count(); ++j)
    EXPECT_EQ(a.enabled_transition(j), b.enabled_transition(j)) << where << " position " << j;
  EXPECT_EQ(a.integer_cost(), b.integer_cost()) << where;
  EXPECT_EQ(a.depth(), b.depth()) << where;
  EXPECT_EQ(a.transition(), b.transition()) << where;
  EXPECT_EQ(a.to_string(), b.to_string()) << where;
  if (const DBM* da = domain_of(kind, a)) {
    const DBM* db = domain_of(kind, b);
    ASSERT_EQ(da->dimension(), db->dimension()) << where;
    EXPECT_EQ(da->compare_bytes(*db), 0) << where;
  }
}

// Explores `levels` firings deep from the initial state; at each state,
// every firable position gives the same successor both ways. Returns the
// number of successors compared.
int compare_tree(Kind kind, const JobSettings& job, int levels) {
  std::vector<std::unique_ptr<VSState>> keep;
  std::deque<std::pair<VSState*, int>> queue;
  keep.emplace_back(initial(kind, job));
  queue.emplace_back(keep.back().get(), 0);
  int compared = 0;
  while (!queue.empty()) {
    auto [s, level] = queue.front();
    queue.pop_front();
    if (level == levels) continue;
    for (uint32_t i = 0; i < s->enabled_count(); ++i) {
      if (!s->firable(i)) continue;
      std::unique_ptr<VSState> plain(ordinary_successor(kind, *s, i));
      VSState* made = s->successor(i);
      expect_same(kind, *made, *plain, s->to_string() + " by " + s->enabled_transition(i)->name());
      ++compared;
      plain.reset();
      keep.emplace_back(made);
      queue.emplace_back(made, level + 1);
    }
  }
  // Children first: each node is one live child of its parent.
  while (!keep.empty()) keep.pop_back();
  return compared;
}

struct Case {
  const char* name;
  const char* model;
  int levels;
};

const Case cases[] = {
    // Flat guards over one lock and an array, writes of constants and
    // increments, a block-local variable in the scratch part.
    {"fischer",
     "initially { int id = 0; int incs = 0; int[3] pc = { 0, 0, 0 }; }\n"
     "for $i = 0, 2 {\n"
     "  transition req [0, inf] when (pc[$i] == 0 && id == 0) { pc[$i] = 1; }\n"
     "  transition set [0, 4] when (pc[$i] == 1) { int t = $i + 1; id = t; pc[$i] = 2; }\n"
     "  transition retry [0, inf] when (pc[$i] == 2 && id == 0) { pc[$i] = 1; }\n"
     "  transition enter (4, inf) when (pc[$i] == 2 && id == $i + 1) { pc[$i] = 3; incs++; }\n"
     "  transition exit [0, inf] when (pc[$i] == 3) { pc[$i] = 0; id = 0; incs--; }\n"
     "}\n"
     "check AG (incs <= 1)\n",
     5},
    // Guards the flat table leaves to the interpreter (arithmetic, a
    // dynamic index, "||"), costs read from the memory,
    // priorities, a transition that disables itself.
    {"interpreted",
     "initially { int x = 0; int y = 1; int[4] a = { 3, 1, 0, 2 }; }\n"
     "transition [cost = x + 1] up [0, 2] when (x + y < 5) { x = x + 1; }\n"
     "transition [priority = 1] swap [1, 2] when (a[x % 4] > 0 || y == 3) { y = a[x % 4]; }\n"
     "transition [cost = 2] once [1, 3] when (y != 0) { y = 0; }\n"
     "transition stay (0, inf) when (x * 2 >= y) { a[y % 4] = a[y % 4] + 1; }\n"
     "check AG (x <= 5)\n",
     4},
    // Unknown values: an unknown guard counts as enabled (unknown=explore).
    {"unknown",
     "initially { int u; int k = 0; }\n"
     "transition a [0, 2] when (k == 0) { k = 1; }\n"
     "transition b [1, 3] when (u == 1) { k = 2; }\n"
     "transition c [0, inf] when (k >= 1) { u = k; k = 0; }\n"
     "check AG (k <= 2) with [unknown = explore]\n",
     4},
};

TEST(SuccessorBlock, SuccessorsEqualThoseOfTheOrdinaryConstructors) {
  for (const Case& c : cases) {
    for (Kind kind : {Kind::Discrete, Kind::Classes, Kind::Zones}) {
      Parsed p(c.model);
      ASSERT_TRUE(p.ok()) << c.name;
      JobSettings job = p.job(0);
      job.mode = kind == Kind::Discrete ? 0 : 1;
      job.zones = kind == Kind::Zones;
      job.explore_unknown = std::string(c.name) == "unknown";
      const int compared = compare_tree(kind, job, c.levels);
      EXPECT_GE(compared, 4) << c.name << " " << int(kind);
    }
  }
}

TEST(SuccessorBlockDeathTest, AGuardFailingInTheSuccessorEndsTheRun) {
  // b's guard is re-evaluated after a (which writes d) and divides by 0.
  const char* model =
      "initially { int d = 1; }\n"
      "transition a [0, 1] when (d == 1) { d = 0; }\n"
      "transition b [0, 1] when (4 / d == 4)\n"
      "  { }\n"
      "check AG (d >= 0)\n";
  EXPECT_EXIT(
      {
        Parsed p(model);
        JobSettings job = p.job(0);
        job.mode = 1;
        std::unique_ptr<VSState> s(VSClass::init(job));
        std::unique_ptr<VSState> t(s->successor(0));
      },
      testing::ExitedWithCode(1), "\\[error\\] Line 3: Division by 0\\. \\(in transition b\\)");
}

}  // namespace
}  // namespace tivak
