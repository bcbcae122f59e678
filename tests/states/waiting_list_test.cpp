// Waiting lists: exploration orders, the cost order and its ties, removal
// and parameter restriction.

#include <gtest/gtest.h>

#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// Empties the list by calling get() until it returns null, so the vector holds the nodes in the
// order the list hands them out. The nodes are only collected, never freed, so their owners must
// still release them.
std::vector<PWNode*> drain(WaitingList& w) {
  std::vector<PWNode*> out;
  while (PWNode* n = w.get()) out.push_back(n);
  return out;
}

TEST(WaitingListTest, OrderFollowsTheExplorationSetting) {
  struct Case {
    const char* what;
    int32_t exploration;
    std::vector<int> expected;  // indices of a, b, c
  };
  // The indices give the removal order after a, b, d are put in that sequence: with exploration 1
  // the last node put comes out first, with 0 the first one does.
  const Case cases[] = {{"default depth-first", 1, {2, 1, 0}},
                        {"exploration=bf", 0, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobSettings job;
    job.exploration = c.exploration;
    FakeState a(job, {0}), b(job, {1}), d(job, {2});
    PWNode* nodes[] = {&a, &b, &d};
    SimpleWaitingList w(job);
    // An empty list must answer null, because drain() has no other way to stop.
    EXPECT_EQ(w.get(), nullptr);
    for (PWNode* n : nodes) w.put(n);
    std::vector<PWNode*> expected;
    for (int i : c.expected) expected.push_back(nodes[i]);
    EXPECT_EQ(drain(w), expected);
  }
}

TEST(WaitingListTest, CostQueueOrdersByCostPlusHeuristicNewestFirstAmongEquals) {
  // Both settings share one expected order, since the exploration mode must not influence a cost
  // queue.
  for (int32_t exploration : {0, 1}) {
    JobSettings job;
    job.exploration = exploration;
    FakeState c5(job, {0}, 0, 0, 5), c7(job, {1}, 0, 0, 7), c5b(job, {2}, 0, 0, 5);
    // Equal sums: the smaller heuristic first.
    FakeState h(job, {3}, 0, 0, 4), g(job, {4}, 0, 0, 6);
    h.set_heuristic(2);  // 4 + 2 = 6
    g.set_heuristic(0);  // 6 + 0 = 6
    CostPriorityQueue q(job);
    q.put(&c5);
    q.put(&c7);
    q.put(&c5b);
    q.put(&h);
    q.put(&g);
    // The sums are 5 for c5 and c5b, 6 for g and h, and 7 for c7. Among the fives, c5b leads
    // because it was put later.
    const std::vector<PWNode*> expected = {&c5b, &c5, &g, &h, &c7};
    EXPECT_EQ(drain(q), expected) << "exploration " << exploration;
  }
}

TEST(WaitingListTest, RemoveUnqueuesOnlyNodesQueuedInThatList) {
  JobSettings job;
  job.exploration = 0;
  FakeState a(job, {0}), b(job, {1}), c(job, {2});
  SimpleWaitingList w(job), other(job);
  w.put(&a);
  w.put(&b);
  w.put(&c);
  EXPECT_TRUE(w.remove(&b));
  EXPECT_FALSE(w.remove(&b));  // no longer queued
  // Here a is queued in w, so other must refuse it and leave it in place; the drain of w below
  // still finds it.
  EXPECT_FALSE(other.remove(&a));
  EXPECT_EQ(w.size(), 2u);
  const std::vector<PWNode*> expected = {&a, &c};
  EXPECT_EQ(drain(w), expected);
  // A node that left a list may be queued again.
  other.put(&b);
  EXPECT_EQ(other.get(), &b);
}

TEST(WaitingListTest, ANodeFreedWhileQueuedLeavesTheList) {
  JobSettings job;
  SimpleWaitingList w(job);
  auto* a = new FakeState(job, {0});
  FakeState b(job, {1});
  w.put(a);
  w.put(&b);
  // Deleting a queued node has to unlink it, or the list would keep a dangling pointer. The null
  // from the second get() shows that a is gone, not just waiting behind b.
  delete a;
  EXPECT_EQ(w.get(), &b);
  EXPECT_EQ(w.get(), nullptr);
}

TEST(WaitingListTest, RestrictRecordsOrPrunes) {
  struct Case {
    const char* what;
    bool restrict, restrict_new, result_true;
    bool records;  // else prunes (or does nothing for a true result)
  };
  const Case cases[] = {
      {"no restrict option", false, false, false, true},
      {"restrict=new", true, true, false, true},
      {"restrict: prunes", true, false, false, false},
      {"true result with pruning", true, false, true, false},
      {"true result without pruning", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobSettings job;
    job.exploration = 0;
    job.restrict = c.restrict;
    job.restrict_new = c.restrict_new;
    // Nodes live on the heap because pruning deletes those whose restriction comes out empty.
    auto* root = new FakeState(job, {0});
    auto t = make_transition(0, "t");
    auto* a = new FakeState(*root, t.get(), {1});
    auto* b = new FakeState(*root, t.get(), {2});
    auto* d = new FakeState(*root, t.get(), {3});
    b->empties_on_restrict = true;
    SimpleWaitingList w(job);
    w.put(a);
    w.put(b);
    w.put(d);
    FakeResult r(c.result_true);
    // When pruning, the first call frees b and the second reaches only a and d, hence two
    // restrictions on a. When recording, the first call stores the result and the second is
    // conjoined to it, hence one conjunction.
    w.restrict(r);
    w.restrict(r);
    const bool pruned = c.restrict && !c.restrict_new && !c.result_true;
    if (c.records) {
      ASSERT_NE(w.restriction(), nullptr);
      EXPECT_EQ(static_cast<const FakeResult*>(w.restriction())->conjunctions(), 1);
    } else {
      EXPECT_EQ(w.restriction(), nullptr);
    }
    EXPECT_EQ(a->restrictions, pruned ? 2 : 0);
    EXPECT_EQ(FakeState::is_alive(b), !pruned);
    std::vector<PWNode*> expected = {a, b, d};
    if (pruned) expected = {a, d};
    EXPECT_EQ(drain(w), expected);
    // Each child holds one reference to root, so freeing b lowers the count from 3 to 2.
    EXPECT_EQ(root->reference_count(), pruned ? 2 : 3);
    // A pruned b has already been deleted by the list, so deleting it again would be a double
    // free.
    if (!pruned) delete b;
    delete a;
    delete d;
    delete root;
  }
}

TEST(WaitingListTest, InitialStateChoosesTheListKind) {
  JobSettings job;
  FakeState s(job, {0});
  std::unique_ptr<WaitingList> plain(s.init_waiting());
  EXPECT_NE(dynamic_cast<SimpleWaitingList*>(plain.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CostPriorityQueue*>(plain.get()), nullptr);
  // The same state now yields the other list kind, so init_waiting() reads the job's setting when
  // called, not when the state was built.
  job.has_cost = true;
  std::unique_ptr<WaitingList> cost(s.init_waiting());
  EXPECT_NE(dynamic_cast<CostPriorityQueue*>(cost.get()), nullptr);
}

}  // namespace
}  // namespace tivak_test
