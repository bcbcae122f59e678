// Controller synthesis pieces: the discrete game updates (with the letters
// f and d of uncontrollable transitions), the strategy lists of regions,
// the texts of the control properties and the result's refusals.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graph/control_reach.hpp"
#include "language/lconstraint.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "numeric/dbm_union.hpp"
#include "properties/control_result.hpp"
#include "states/fake_state.hpp"
#include "states/strategy_map.hpp"

namespace tivak_test {
namespace {

// Checks controller synthesis from single game steps up to the printed results. The game tests
// build one node with flagged successors and run the state's update on it, expecting a strategy
// entry exactly when the node becomes winning. The list tests then feed region entries through
// add_local_strategy and StrategyMap, which cut away what other entries already cover. Regions are
// raw allocations: the tests free those left in their own lists, while the map works on copies of
// its own. The last tests cover the verdicts, texts and refusals built on top.
std::unique_ptr<Transition> control_transition(uint32_t id, int32_t control) {
  return std::make_unique<Transition>(id, "t" + std::to_string(id), SExpression(), SExpression(),
                                      nullptr, SExpression(), SExpression(), SExpression(),
                                      SExpression(), false, control, SExpression());
}

constexpr int32_t C = 1;      // controllable
constexpr int32_t U = 0;      // uncontrollable
// The values 2 and 4 leave the lowest bit clear, so an edge with a letter still counts as
// uncontrollable.
constexpr int32_t UF = 2;     // uncontrollable, letter f
constexpr int32_t UD = 4;     // uncontrollable, letter d

// One outgoing edge of the node under test. The flag winning belongs to the successor node, and in
// a safety game it means won by the environment, not by the controller.
struct Edge {
  int32_t control;
  bool winning;
};

// The field wins is expected twice: as the return value of the update and as the node's state
// afterwards. The fields may_wait and action are compared only when wins is true, since a losing
// node has no entry to read them from.
struct UpdateCase {
  const char* name;
  bool safety;
  std::vector<Edge> edges;
  bool wins;
  bool may_wait;
  int action;  // index of the edge whose transition the entry names; -1 none
};

TEST(DiscreteGame, UpdatesFollowTheControlLetters) {
  // In the second row the d edge leads to a loser but does not block, so edge 0 wins as the
  // action, though waiting is not allowed. In the third row there is nothing controllable to play,
  // so the entry names no transition and only waits. In the safety rows the entry belongs to the
  // environment, which is why it can name an uncontrollable edge, as with action 0 for the single
  // U edge.
  const UpdateCase cases[] = {
      {"controllable to a winner, uncontrollable to a loser", false, {{C, true}, {U, false}},
       false, false, -1},
      {"the losing uncontrollable edge has letter d", false, {{C, true}, {UD, false}}, true,
       false, 0},
      {"only uncontrollable edges, one with letter f, all winning", false,
       {{U, true}, {UF, true}}, true, true, -1},
      {"letter f but one uncontrollable edge loses", false, {{UF, true}, {U, false}}, false,
       false, -1},
      {"the last controllable winner is the action", false, {{C, true}, {C, true}, {U, true}},
       true, true, 1},
      {"no edge: reachability loses", false, {}, false, false, -1},
      {"no edge: the environment wins a safety game", true, {}, true, true, -1},
      {"safety: one uncontrollable edge without d to a flagged node", true, {{U, true}}, true,
       true, 0},
      {"safety: with letter d it wins only with all controllable edges flagged", true,
       {{C, false}, {UD, true}}, false, false, -1},
      {"safety: letter d, every controllable edge flagged", true, {{C, true}, {UD, true}}, true,
       true, 1},
      {"safety: a letter-f edge to an unflagged node", true, {{C, true}, {UF, false}}, false,
       false, -1},
  };
  JobSettings job;
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // These vectors own what the node refers to by raw pointer. Growing them moves only the
    // unique_ptr handles, so the addresses already passed to add_succ stay valid.
    std::vector<std::unique_ptr<Transition>> ts;
    std::vector<std::unique_ptr<FakeState>> states;
    std::vector<std::unique_ptr<GraphNode>> nodes;
    auto parent = std::make_unique<FakeState>(job, std::vector<uint8_t>{0});
    GraphNode node(parent.get());
    for (size_t i = 0; i < c.edges.size(); ++i) {
      ts.push_back(control_transition(uint32_t(i), c.edges[i].control));
      // Each successor gets its own discrete data, i + 1, which also keeps it apart from the
      // parent's 0.
      states.push_back(std::make_unique<FakeState>(job, std::vector<uint8_t>{uint8_t(i + 1)}));
      nodes.push_back(std::make_unique<GraphNode>(states.back().get(), c.edges[i].winning));
      node.add_succ(nodes.back().get(), ts.back().get(), nullptr);
    }
    const VSState& s = *parent;
    // The qualified call turns off virtual dispatch, so the base class update runs whatever
    // FakeState may override.
    const bool changed = c.safety ? s.VSState::update_safety(node) : s.VSState::update_reach(node);
    EXPECT_EQ(changed, c.wins);
    EXPECT_EQ(s.is_winning(node), c.wins);
    // This must be an assertion, as the block below reads entry 0. It also checks that a failed
    // update leaves no entry behind.
    ASSERT_EQ(node.strategies().size(), c.wins ? 1u : 0u);
    if (c.wins) {
      const LocalStrategy& e = node.strategies()[0];
      EXPECT_EQ(e.may_wait(), c.may_wait);
      EXPECT_EQ(e.transition, c.action < 0 ? nullptr : ts[size_t(c.action)].get());
      EXPECT_EQ(e.form, 0);
      // A second update finds nothing new and adds no entry.
      EXPECT_FALSE(c.safety ? s.VSState::update_safety(node) : s.VSState::update_reach(node));
      EXPECT_EQ(node.strategies().size(), 1u);
    }
  }
}

// The zone lo <= x <= hi over one clock, with index 0 as the reference. The lower bound is written
// as 0 - x <= -lo, hence the negated value; box(2, 6) gives x <= 6 and -x <= -2. Both bounds are
// closed, so box(4, 4) is the single point 4.
DBM box(int lo, int hi) {
  DBM d(2);
  d.constrain(1, 0, time_bound(hi, true));
  d.constrain(0, 1, time_bound(-lo, true));
  return d;
}

// Allocates the region with new and leaves it to the entry, so an entry that stays in a test's
// list has to go through free_region(1, ...) at the end.
LocalStrategy zone_entry(int lo, int hi, int form, const Transition* action) {
  LocalStrategy e;
  e.set_region_pointer(new DBMUnion(box(lo, hi)));
  e.form = form;
  e.transition = action;
  return e;
}

TEST(StrategyLists, ZoneEntriesLoseWhatEarlierEntriesOfTheirFormCover) {
  auto a = control_transition(0, C);
  auto b = control_transition(1, C);
  std::vector<LocalStrategy> list;
  add_local_strategy(1, list, zone_entry(0, 4, 0, a.get()));
  // Inside the first one: dropped (its region is freed).
  add_local_strategy(1, list, zone_entry(1, 3, 0, b.get()));
  EXPECT_EQ(list.size(), 1u);
  // Overlapping: only [4, 6] minus the first remains, i.e. (4, 6].
  add_local_strategy(1, list, zone_entry(2, 6, 0, b.get()));
  ASSERT_EQ(list.size(), 2u);
  // The cast holds because zone_entry stores a DBMUnion in the entry; the entry itself does not
  // give the region's type.
  const auto& second = *static_cast<DBMUnion*>(list[1].region_pointer());
  // The point 4 belongs to the first entry's closed bound, so the remainder has to start strictly
  // above it.
  EXPECT_FALSE(second.contains_dbm(box(4, 4)));
  EXPECT_TRUE(second.contains_dbm(box(5, 6)));
  // Another form is not compared; form 2 compares only the same action.
  add_local_strategy(1, list, zone_entry(0, 4, 1, a.get()));
  add_local_strategy(1, list, zone_entry(0, 4, 2, a.get()));
  add_local_strategy(1, list, zone_entry(0, 4, 2, b.get()));
  // [1, 2] lies inside the form 2 entry [0, 4] of the same action a, so nothing of it remains and
  // the list does not grow.
  add_local_strategy(1, list, zone_entry(1, 2, 2, a.get()));
  // Two entries of form 0, one of form 1 and two of form 2, one for each action.
  EXPECT_EQ(list.size(), 5u);
  // Discrete lists never take entries this way.
  std::vector<LocalStrategy> discrete;
  add_local_strategy(0, discrete, LocalStrategy());
  EXPECT_TRUE(discrete.empty());
  // Only the survivors are freed here; the dropped entries lost their regions when they were
  // added.
  for (LocalStrategy& e : list) free_region(1, e);
}

// The entries the map keeps for one discrete state once the lists of two
// of its nodes are added, in that order.
const std::vector<LocalStrategy>& merged(StrategyMap& map, const std::vector<LocalStrategy>& first,
                                         const std::vector<LocalStrategy>& second) {
  // Both lists go in under the same single byte, so they meet in one discrete state.
  const uint8_t key[] = {7};
  map.add(key, 1, first);
  map.add(key, 1, second);
  // The entries are read only after finish, once both nodes have been added.
  map.finish();
  // With one key added, the first entry is the only one. The reference points into the map, so
  // callers must not use it after the map is gone.
  return map.entries().begin()->second;
}

TEST(StrategyLists, TheMapMergesNodesOfOneDiscreteStateAndOwnsItsCopies) {
  auto a = control_transition(0, C);
  std::vector<LocalStrategy> first{zone_entry(0, 4, 0, a.get())};
  std::vector<LocalStrategy> second{zone_entry(2, 8, 0, a.get())};
  {
    // The map lives in an inner block so that it is destroyed before the original regions are
    // checked and freed below. A map that shared them instead of copying would show up there.
    StrategyMap map(1);
    const auto& list = merged(map, first, second);
    ASSERT_EQ(map.entries().size(), 1u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].region_pointer(), first[0].region_pointer());
    // [2, 8] loses [0, 4] and keeps (4, 8], so the point 3 is gone.
    EXPECT_FALSE(static_cast<DBMUnion*>(list[1].region_pointer())->contains_dbm(box(3, 3)));
  }
  // The nodes' own regions are untouched.
  EXPECT_TRUE(static_cast<DBMUnion*>(second[0].region_pointer())->contains_dbm(box(2, 8)));
  free_region(1, first[0]);
  free_region(1, second[0]);
}

TEST(StrategyLists, TheEarliestStampKeepsWhereNodesOverlap) {
  auto a = control_transition(0, C);
  auto b = control_transition(1, C);
  // The first node's entry was recorded after the second node's: where they
  // overlap the second one's action stays (it leads into states won
  // earlier), and the survivors keep the order of the nodes.
  LocalStrategy late = zone_entry(0, 4, 0, a.get());
  late.stamp = 9;
  LocalStrategy early = zone_entry(2, 8, 0, b.get());
  // The lower stamp wins although this entry is added second. The entry with stamp 9 shrinks from
  // [0, 4] to [0, 2) and this one keeps the whole of [2, 8]; adding order alone would have cut [2,
  // 4] from this one instead.
  early.stamp = 3;
  std::vector<LocalStrategy> first{late};
  std::vector<LocalStrategy> second{early};
  {
    StrategyMap map(1);
    const auto& list = merged(map, first, second);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].transition, a.get());
    EXPECT_EQ(list[1].transition, b.get());
    const auto& kept_late = *static_cast<DBMUnion*>(list[0].region_pointer());
    EXPECT_TRUE(kept_late.contains_dbm(box(0, 1)));
    EXPECT_FALSE(kept_late.contains_dbm(box(3, 3)));
    EXPECT_TRUE(static_cast<DBMUnion*>(list[1].region_pointer())->contains_dbm(box(2, 8)));
  }
  free_region(1, first[0]);
  free_region(1, second[0]);
}

TEST(StrategyLists, AnArrivalOffersOnlyTheEarliestChoice) {
  auto a = control_transition(0, C);
  auto u = control_transition(1, U);
  // Clock 1 is kept (u's), clock 2 initialised (a's): the later arrival
  // loses every value of u for which the earlier one offers a choice of a.
  auto arrival = [&](int u_lo, int u_hi, int a_lo, int a_hi, const Transition* by) {
    DBM d(3);
    d.constrain(1, 0, time_bound(u_hi, true));
    d.constrain(0, 1, time_bound(-u_lo, true));
    d.constrain(2, 0, time_bound(a_hi, true));
    d.constrain(0, 2, time_bound(-a_lo, true));
    LocalStrategy e;
    e.set_region_pointer(new DBMUnion(d));
    e.form = 2;
    e.transition = by;
    // Labels follow the clock indices: clock 1 belongs to u and clock 2 to a. Naming a as
    // initialised as well makes its value a choice at arrival, while the value of u is given.
    e.clock_labels = {u.get(), a.get()};
    e.initialised = {a.get()};
    return e;
  };
  auto point = [](int x, int y) {
    DBM d(3);
    d.constrain(1, 0, time_bound(x, true));
    d.constrain(0, 1, time_bound(-x, true));
    d.constrain(2, 0, time_bound(y, true));
    d.constrain(0, 2, time_bound(-y, true));
    return d;
  };
  std::vector<LocalStrategy> list;
  add_local_strategy(1, list, arrival(0, 2, 3, 4, a.get()));
  // As boxes the two arrivals do not meet, since a lies in [3, 4] in the first and in [0, 1] here.
  // The first still offers some choice of a for each u in [0, 2], so this one keeps only u in (2,
  // 5]: the point (1, 0) goes and (4, 0) stays.
  add_local_strategy(1, list, arrival(0, 5, 0, 1, a.get()));
  ASSERT_EQ(list.size(), 2u);
  const auto& later = *static_cast<DBMUnion*>(list[1].region_pointer());
  EXPECT_FALSE(later.contains_dbm(point(1, 0)));
  EXPECT_TRUE(later.contains_dbm(point(4, 0)));
  // The start (no transition) is entered once: all its choices stay.
  add_local_strategy(1, list, arrival(0, 2, 3, 4, nullptr));
  add_local_strategy(1, list, arrival(0, 5, 0, 1, nullptr));
  // The entries without a transition are not cut by those of a either, although their regions are
  // the same.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(static_cast<DBMUnion*>(list[3].region_pointer())->contains_dbm(point(1, 0)));
  for (LocalStrategy& e : list) free_region(1, e);
}

TEST(ControlResultTest, VerdictFlagsAndRefusals) {
  use_colors = false;
  CTS model{0, "m"};
  // Safety: the environment's verdict is complemented.
  ControlResult safety(new PBool(true), false, new StrategyMap(0), model);
  EXPECT_TRUE(safety.is_false());
  std::unique_ptr<ControlResult> copy(safety.clone());
  EXPECT_TRUE(copy->is_false());
  EXPECT_FALSE(copy->controller());
  safety.negate();
  EXPECT_TRUE(safety.is_true());
  EXPECT_EQ(safety.witness_to_string(), "\nNo (partial) strategy for the environment.\n");
  ControlResult reach(new PBool(false), true, new StrategyMap(0), model);
  EXPECT_EQ(reach.witness_to_string(), "\nNo (partial) strategy for the controller.\n");
  PBool other(true);
  // The exit happens in a child process, so reach can still be used by the checks that follow.
  EXPECT_EXIT(reach.equals(other), testing::ExitedWithCode(1),
              "Cannot test ControlResults for equality");
  EXPECT_EXIT(reach.includes(other), testing::ExitedWithCode(1),
              "Cannot test ControlResults for inclusion");
  EXPECT_EXIT(reach.intersects(other), testing::ExitedWithCode(1),
              "Cannot test ControlResults for intersection");
}

TEST(ControlReachTest, TextsAndCopies) {
  CTS model{0, "m"};
  // The global points at a local model, so it is reset before the test returns and does not
  // dangle.
  current_cts = &model;
  property::ControlReach reach(new lconstraint::True(1), new lconstraint::False(1), 0, 1);
  EXPECT_EQ(reach.to_string(), "control (true U false)");
  EXPECT_TRUE(reach.is_control());
  EXPECT_FALSE(reach.is_simple());
  // The third argument is the kind: 1 puts "safety" before "control" in the text, 0 does not. The
  // space before the first closing bracket in the expected text comes with the deadlock atom and
  // has to match.
  property::ControlReach safety(new lconstraint::True(1),
                                new property::Or(new lconstraint::False(1),
                                                 new property::SCBad(1), 1),
                                1, 1);
  EXPECT_EQ(safety.to_string(), "safety control (true U (false or safety_control_deadlock ))");
  std::unique_ptr<property::ControlReach> copy(safety.copy(model));
  EXPECT_EQ(copy->to_string(), safety.to_string());
  EXPECT_EQ(copy->kind(), 1);
  current_cts = nullptr;
}

}  // namespace
}  // namespace tivak_test
