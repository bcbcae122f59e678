// The cost-ordered waiting list: order by cost plus heuristic, queued
// once, removal, nodes freed while queued, the reverse-inclusion list
// unqueuing superseded nodes, and restriction (stored or pruning).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "cost/priority_queue.hpp"
#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

using Queue = PriorityQueue<LtNodesCost>;

// Calls get() until it returns null, so the result is the order in which the list serves its
// nodes. It frees none of them.
std::vector<PWNode*> drain(WaitingList& w) {
  std::vector<PWNode*> out;
  while (PWNode* n = w.get()) out.push_back(n);
  return out;
}

TEST(PriorityQueueTest, GetsByCostPlusHeuristicThenHeuristic) {
  JobSettings job;
  FakeState c5(job, {0}, 0, 0, 5), c7(job, {1}, 0, 0, 7), c1(job, {2}, 0, 0, 1);
  FakeState h(job, {3}, 0, 0, 4), g(job, {4}, 0, 0, 6);
  h.set_heuristic(2);  // 4 + 2 = 6
  g.set_heuristic(0);  // 6 + 0 = 6: the smaller heuristic first
  Queue q(job);
  EXPECT_EQ(q.get(), nullptr);
  // h goes in before g, so insertion order cannot explain the expected tie-break. The keys are c1
  // 1, c5 5, g 6 + 0, h 4 + 2 and c7 7.
  for (PWNode* n : std::vector<PWNode*>{&c5, &c7, &h, &c1, &g}) q.put(n);
  const std::vector<PWNode*> expected = {&c1, &c5, &g, &h, &c7};
  EXPECT_EQ(drain(q), expected);
}

TEST(PriorityQueueTest, ANodeIsQueuedOnceAndRemovedOnce) {
  JobSettings job;
  FakeState a(job, {0}, 0, 0, 3), b(job, {1}, 0, 0, 1), c(job, {2}, 0, 0, 2);
  Queue q(job), other(job);
  EXPECT_FALSE(q.remove(&a));  // not queued
  q.put(&a);
  // Putting a node that is already queued changes nothing, so the heap still holds one entry.
  q.put(&a);
  EXPECT_EQ(q.heap().size(), 1u);
  q.put(&b);
  q.put(&c);
  // b is queued, but in q: the other queue must refuse it and leave it where it is, as the next
  // removal shows.
  EXPECT_FALSE(other.remove(&b));
  EXPECT_TRUE(q.remove(&b));
  EXPECT_FALSE(q.remove(&b));
  const std::vector<PWNode*> expected = {&c, &a};
  EXPECT_EQ(drain(q), expected);
  // A node taken out may be queued again, elsewhere too.
  other.put(&b);
  EXPECT_EQ(other.get(), &b);
}

TEST(PriorityQueueTest, ANodeFreedWhileQueuedLeavesTheHeap) {
  JobSettings job;
  FakeState a(job, {0}, 0, 0, 2);
  auto b = std::make_unique<FakeState>(job, std::vector<uint8_t>{1}, 0, 0, 1);
  Queue q(job);
  q.put(&a);
  q.put(b.get());
  // b costs 1 against 2 for a, so the node destroyed here is the heap's minimum. Were it left in
  // the heap, the next get() would return a dangling pointer.
  b.reset();
  EXPECT_EQ(q.heap().size(), 1u);
  EXPECT_EQ(q.get(), &a);
  EXPECT_EQ(q.get(), nullptr);
  // Nodes still queued when the queue goes outlive it.
  auto c = std::make_unique<FakeState>(job, std::vector<uint8_t>{2});
  {
    Queue r(job);
    r.put(c.get());
  }
  // The queue r is already gone, so destroying c must not reach back into it.
  c.reset();
}

TEST(PriorityQueueTest, TheReverseInclusionListUnqueuesWhatItSupersedes) {
  JobSettings job;
  job.convergence = 5;
  Queue q(job);
  // The passed list is given q so that it can take out of it the nodes that it supersedes and
  // frees.
  PassedRInc passed(false, q, 1);
  auto* narrow = new FakeState(job, {7}, 2, 3, 1);
  auto* other = new FakeState(job, {8}, 0, 9, 2);
  // Same vector {7} as `narrow`, and 0 to 5 covers 2 to 3, so it supersedes that node although it
  // costs more (3 against 1). `other` has {8} and stays.
  auto* wide = new FakeState(job, {7}, 0, 5, 3);
  for (FakeState* s : {narrow, other}) {
    ASSERT_EQ(passed.put(s), 0);
    q.put(s);
  }
  ASSERT_EQ(passed.put(wide), 0);  // supersedes `narrow`, which is freed
  q.put(wide);
  EXPECT_FALSE(FakeState::is_alive(narrow));
  const std::vector<PWNode*> expected = {other, wide};
  EXPECT_EQ(drain(q), expected);
  // get() only hands nodes back, so the two survivors are the test's to free; `narrow` was freed
  // by the passed list.
  delete other;
  delete wide;
}

TEST(PriorityQueueTest, RestrictionsAreStoredUnlessPruningIsAsked) {
  struct Case {
    const char* what;
    bool restrict, restrict_new;
  };
  // Both settings store the restriction. Setting restrict alone, as the next test does, prunes
  // instead.
  const Case cases[] = {{"no restrict option", false, false}, {"restrict = new", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobSettings job;
    job.restrict = c.restrict;
    job.restrict_new = c.restrict_new;
    FakeState a(job, {0});
    // Testing this node would empty it, so its zero count and its return from get() at the end
    // show that storing tests no node.
    a.empties_on_restrict = true;
    Queue q(job);
    q.put(&a);
    q.restrict(FakeResult(true));  // true: nothing at all
    EXPECT_EQ(q.restriction(), nullptr);
    q.restrict(FakeResult(false));
    ASSERT_NE(q.restriction(), nullptr);
    q.restrict(FakeResult(false));
    // The reference is held across the next restrict(), because a true result must leave the
    // stored object and its count as they are.
    const auto& stored = static_cast<const FakeResult&>(*q.restriction());
    EXPECT_EQ(stored.conjunctions(), 1);  // the second conjoined with the first
    q.restrict(FakeResult(true));
    EXPECT_EQ(stored.conjunctions(), 1);
    EXPECT_EQ(a.restrictions, 0);
    EXPECT_EQ(q.get(), &a);
  }
}

TEST(PriorityQueueTest, PruningTestsEveryQueuedNodeOnceAndReleasesTheEmptied) {
  // The fixed seed makes each run use the same costs and choices.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    JobSettings job;
    job.restrict = true;
    Queue q(job);
    std::vector<FakeState*> nodes;
    for (int i = 0; i < 60; ++i) {
      // 60 nodes share the 25 costs 0 to 24, so ties are certain.
      nodes.push_back(new FakeState(job, {uint8_t(i)}, 0, 0, int(random() % 25)));
      q.put(nodes.back());
    }
    // Deepen the tree, then empty the first node and about a third of the
    // others.
    for (int i = 0; i < 10; ++i) q.put(q.get());
    // The minimum is always among the emptied nodes, so pruning has to replace the front of the
    // heap in every round.
    PWNode* first = q.heap().root()->find_min();
    std::vector<bool> emptied(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      emptied[i] = nodes[i] == first || random() % 3 == 0;
      nodes[i]->empties_on_restrict = emptied[i];
    }
    // Costs and survivors are collected before the pruning, since the emptied nodes cannot be read
    // once they are freed.
    std::vector<int> costs;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!emptied[i]) costs.push_back(nodes[i]->cost().numerator());
    }
    std::vector<FakeState*> kept;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!emptied[i]) kept.push_back(nodes[i]);
    }
    q.restrict(FakeResult(true));  // true: no node is tested
    for (FakeState* n : nodes) EXPECT_EQ(n->restrictions, 0);
    q.restrict(FakeResult(false));
    EXPECT_EQ(q.restriction(), nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(FakeState::is_alive(nodes[i]), !emptied[i]);
    }
    // Only the kept nodes can still be read. A count of one shows that removals during the pruning
    // made it neither skip a node nor test it twice.
    for (FakeState* n : kept) EXPECT_EQ(n->restrictions, 1);
    std::sort(costs.begin(), costs.end());
    std::vector<int> got;
    while (PWNode* n = q.get()) {
      got.push_back(n->cost().numerator());
      delete n;
    }
    // Costs are compared rather than nodes, because the order among equal keys is not fixed here.
    EXPECT_EQ(got, costs);
  }
}

}  // namespace
}  // namespace tivak_test
