// Graph waiting lists: the plain list in both orders, removal of every
// copy, restriction; the history-ordered priority queue and the backward
// queue of the backward cost search.

#include <gtest/gtest.h>

#include <vector>

#include "graph/backward_mincost.hpp"
#include "graph/waiting_gn.hpp"
#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// Checks the order, duplicate handling and restriction of the graph waiting lists. Most tests fill
// a list from three nodes and empty it through this helper, which takes nodes until get returns
// null, so one comparison covers both content and order. The nodes belong to the fixture and are
// declared before the lists, so they outlive them.
std::vector<GraphNode*> drain(WaitingGN& w) {
  std::vector<GraphNode*> out;
  while (GraphNode* n = w.get()) out.push_back(n);
  return out;
}

// Three nodes over states with data 1, 2 and 3. The states are declared before the nodes, so the
// nodes are destroyed first and do not outlive the states they point to.
struct Nodes {
  explicit Nodes(const JobSettings& job) : root(job, {0}) {
    for (int d = 0; d < 3; ++d) {
      states.push_back(std::make_unique<FakeState>(job, std::vector<uint8_t>{uint8_t(d + 1)}));
      nodes.push_back(std::make_unique<GraphNode>(states.back().get()));
    }
  }
  GraphNode* operator[](size_t i) const { return nodes[i].get(); }
  FakeState root;
  std::vector<std::unique_ptr<FakeState>> states;
  std::vector<std::unique_ptr<GraphNode>> nodes;
};

TEST(WaitingListGNTest, OrderFromTheExplorationSetting) {
  struct Case {
    int32_t exploration;
    std::vector<size_t> expected;
  };
  // Setting 1 takes the newest node first, setting 0 the oldest.
  for (const Case& c : {Case{1, {2, 1, 0}}, Case{0, {0, 1, 2}}}) {
    JobSettings job;
    job.exploration = c.exploration;
    Nodes n(job);
    WaitingListGN w(job);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(w.get(), nullptr);
    for (size_t i = 0; i < 3; ++i) w.add(n[i]);
    std::vector<GraphNode*> expected;
    for (size_t i : c.expected) expected.push_back(n[i]);
    EXPECT_EQ(drain(w), expected);
  }
}

TEST(WaitingListGNTest, AddTwiceRemoveAllAndUnique) {
  JobSettings job;
  Nodes n(job);
  WaitingListGN w(job);
  w.add(n[0]);
  w.add(n[1]);
  w.add(n[0]);
  EXPECT_EQ(w.size(), 3u);
  // Plain add keeps duplicates, so the list holds nodes 0, 1, 0; add_unique finds node 1 and
  // changes nothing. One remove then takes both copies of node 0.
  w.add_unique(n[1]);
  EXPECT_EQ(w.size(), 3u);
  EXPECT_TRUE(w.remove(n[0]));
  EXPECT_FALSE(w.remove(n[0]));
  EXPECT_FALSE(w.remove(n[2]));
  EXPECT_EQ(drain(w), std::vector<GraphNode*>{n[1]});
}

TEST(WaitingListGNTest, RestrictionPrunesOnlyWithRestrictGivenWithoutNew) {
  struct Case {
    bool restrict, restrict_new, value;
    size_t left;
  };
  for (const Case& c : {Case{false, false, false, 3}, Case{true, true, false, 3},
                        Case{true, false, true, 3}, Case{true, false, false, 2}}) {
    JobSettings job;
    job.restrict = c.restrict;
    job.restrict_new = c.restrict_new;
    Nodes n(job);
    n.states[1]->empties_on_restrict = true;
    WaitingListGN w(job);
    for (size_t i = 0; i < 3; ++i) w.add(n[i]);
    w.restrict(FakeResult(c.value));
    EXPECT_EQ(w.size(), c.left);
    // Removing node 1 succeeds only if the restriction left it queued, so this shows which node
    // was pruned and not just how many.
    EXPECT_EQ(w.remove(n[1]), c.left == 3);
  }
}

TEST(PriorityQueueGNTest, ShallowestStateFirstQueuedOnce) {
  JobSettings job;
  Nodes n(job);
  // Depths are set before the nodes are added, as the order depends on them: 1, 2, 3 gives nodes
  // 1, 2, 0.
  const int32_t depths[] = {3, 1, 2};
  for (size_t i = 0; i < 3; ++i) n.states[i]->set_depth(depths[i]);
  PriorityQueueGN<LtBackGNHistory> q(job);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.get(), nullptr);
  for (size_t i = 0; i < 3; ++i) q.add(n[i]);
  q.add(n[0]);
  q.add_unique(n[1]);
  EXPECT_EQ(q.size(), 3u);
  EXPECT_TRUE(q.remove(n[2]));
  EXPECT_FALSE(q.remove(n[2]));
  // Added again last, node 2 still comes out between the others, by its depth.
  q.add(n[2]);
  EXPECT_EQ(drain(q), (std::vector<GraphNode*>{n[1], n[2], n[0]}));
}

TEST(PriorityQueueGNTest, BackwardCostQueueServesDeepestThenFewestPending) {
  // Depth 2 with pending counts -1 and 3, depth 1 with 0: the deeper ones
  // first, and among them 3 before -1, which counts as a huge unsigned.
  JobSettings job;
  Nodes n(job);
  n[0]->raise_depth(2);
  n[0]->pending() = -1;
  n[1]->raise_depth(2);
  n[1]->pending() = 3;
  n[2]->raise_depth(1);
  PriorityQueueGN<LtBackGN> q(job);
  for (size_t i = 0; i < 3; ++i) q.add(n[i]);
  EXPECT_EQ(drain(q), (std::vector<GraphNode*>{n[1], n[0], n[2]}));
}

TEST(PriorityQueueGNTest, RestrictionStoresOrUnqueuesWithoutDeleting) {
  JobSettings job;
  Nodes n(job);
  n.states[0]->empties_on_restrict = true;
  n.states[2]->empties_on_restrict = true;
  {
    PriorityQueueGN<LtBackGNHistory> q(job);
    for (size_t i = 0; i < 3; ++i) q.add(n[i]);
    q.restrict(FakeResult(false));
    q.restrict(FakeResult(false));
    ASSERT_NE(q.restriction(), nullptr);
    // The first call stores a restriction and the second is joined to it, hence a single
    // conjunction. The queue itself keeps its three nodes.
    EXPECT_EQ(static_cast<const FakeResult*>(q.restriction())->conjunctions(), 1);
    EXPECT_EQ(q.size(), 3u);
  }
  // With pruning on, the true result removes nothing, while the false one drops nodes 0 and 2,
  // whose states become empty, and stores no restriction.
  job.restrict = true;
  PriorityQueueGN<LtBackGNHistory> q(job);
  for (size_t i = 0; i < 3; ++i) q.add(n[i]);
  q.restrict(FakeResult(true));
  EXPECT_EQ(q.size(), 3u);
  q.restrict(FakeResult(false));
  EXPECT_EQ(q.restriction(), nullptr);
  // Unqueued, still alive (the fixture owns them; the sanitizer would see
  // a double delete otherwise).
  EXPECT_EQ(drain(q), std::vector<GraphNode*>{n[1]});
  EXPECT_EQ(n[0]->state(), n.states[0].get());
}

}  // namespace
}  // namespace tivak_test
