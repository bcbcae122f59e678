// Graph-node stores: equality store, inclusion store with node replacement
// and edge redirection, mutual-inclusion store, release of the states of
// replaced nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// A plain list of graph nodes (the graph layer has the real ones).
struct TestList : WaitingGN {
  std::deque<GraphNode*> nodes;
  GraphNode* get() override {
    if (nodes.empty()) return nullptr;
    GraphNode* n = nodes.back();
    nodes.pop_back();
    return n;
  }
  void add(GraphNode* n) override { nodes.push_back(n); }
  void add_unique(GraphNode* n) override {
    if (!queued(n)) add(n);
  }
  bool empty() const override { return nodes.empty(); }
  void restrict(const PResult&) override {}
  bool remove(GraphNode* n) override {
    const auto end = std::remove(nodes.begin(), nodes.end(), n);
    const bool found = end != nodes.end();
    nodes.erase(end, nodes.end());
    return found;
  }
  bool queued(GraphNode* n) const {
    return std::find(nodes.begin(), nodes.end(), n) != nodes.end();
  }
};

class GraphStoreTest : public ::testing::Test {
 protected:
  GraphStoreTest() { job.convergence = 2; }
  ~GraphStoreTest() override {
    // Every node made by a store, then the states (successors first).
    for (GraphNode* n : made) {
      if (live(n)) delete n;
    }
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
      if (FakeState::is_alive(*it)) delete *it;
    }
  }

  // A root state or a successor of `parent`, kept for the clean-up.
  FakeState* state(std::vector<uint8_t> key, int lo, int hi, FakeState* parent = nullptr,
                   const Transition* by = nullptr) {
    FakeState* s = parent == nullptr
                       ? new FakeState(job, std::move(key), lo, hi)
                       : new FakeState(*parent, by != nullptr ? by : t.get(), std::move(key), lo, hi);
    states.push_back(s);
    return s;
  }
  GraphNode* put(PassedGN& store, FakeState* s, GraphNode** p, bool goal = false) {
    GraphNode* r = store.put(s, p, goal);
    if (std::find(made.begin(), made.end(), r) == made.end()) made.push_back(r);
    return r;
  }
  bool live(GraphNode* n) const { return std::find(gone.begin(), gone.end(), n) == gone.end(); }
  // Edges of a node's successor list to n by t.
  static int edges(GraphNode* from, GraphNode* to, const Transition* by) {
    int k = 0;
    for (const SuccInfo& e : from->successors()) k += e.node == to && e.transition == by;
    return k;
  }
  static int preds(GraphNode* of, GraphNode* from, const Transition* by) {
    int k = 0;
    for (const PredInfo& e : of->predecessors()) k += e.node == from && e.transition == by;
    return k;
  }

  JobSettings job;
  std::unique_ptr<Transition> t = make_transition(1, "t");
  std::unique_ptr<Transition> u = make_transition(2, "u");
  TestList forward, backward;
  std::vector<FakeState*> states;
  std::vector<GraphNode*> made;
  std::vector<GraphNode*> gone;
};

TEST_F(GraphStoreTest, EqualityStoreReturnsTheStoredNode) {
  PassedGNEq store(0, 1, forward, backward);
  FakeState* a = state({0}, 1, 2);
  GraphNode* root = put(store, a, nullptr);
  EXPECT_EQ(root->state(), a);
  EXPECT_TRUE(a->pinned());
  FakeState* b = state({1}, 0, 0, a);
  GraphNode* from = root;
  GraphNode* nb = put(store, b, &from);
  EXPECT_EQ(nb->state(), b);
  EXPECT_EQ(edges(root, nb, t.get()), 1);
  EXPECT_EQ(preds(nb, root, t.get()), 1);
  // The edge of the equality store carries no region.
  EXPECT_EQ(root->successors()[0].reached, nullptr);

  // Equal: the stored node, winning part untouched although goal is set;
  // the edge is not doubled.
  FakeState* b2 = state({1}, 0, 0, a);
  EXPECT_EQ(put(store, b2, &from, true), nb);
  EXPECT_FALSE(nb->is_winning());
  EXPECT_FALSE(b2->pinned());
  EXPECT_EQ(edges(root, nb, t.get()), 1);
  // Same key, other domain: a new node.
  FakeState* b3 = state({1}, 0, 1, a, u.get());
  GraphNode* n3 = put(store, b3, &from, true);
  EXPECT_EQ(n3->state(), b3);
  EXPECT_TRUE(n3->is_winning());
  EXPECT_EQ(root->successors().size(), 2u);
  // Other domains under the same key, with a hash of their own or shared
  // with b3's: each is its node, found again.
  FakeState* b4 = state({1}, 2, 1, a);
  GraphNode* n4 = put(store, b4, &from);
  EXPECT_EQ(n4->state(), b4);
  FakeState* b5 = state({1}, 0, 2, a);
  GraphNode* n5 = put(store, b5, &from);
  EXPECT_EQ(n5->state(), b5);
  EXPECT_EQ(put(store, state({1}, 0, 1, a, u.get()), &from), n3);
  EXPECT_EQ(put(store, state({1}, 2, 1, a), &from), n4);
  EXPECT_EQ(put(store, state({1}, 0, 0, a), &from), nb);
}

TEST_F(GraphStoreTest, InclusionStoreJoinsCoveringNodeAndKeepsTheLatestRegion) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  GraphNode* n = put(store, state({1}, 0, 10, a), &from);
  // Included: joins n, whose depth rises to the state's; one edge by t,
  // holding the latest region.
  FakeState* c = state({1}, 2, 3, a);
  c->set_depth(5);
  EXPECT_EQ(put(store, c, &from), n);
  EXPECT_EQ(n->depth(), 5u);
  ASSERT_EQ(edges(root, n, t.get()), 1);
  const auto& region = *std::static_pointer_cast<std::pair<int, int>>(root->successors()[0].reached);
  EXPECT_EQ(region, std::make_pair(2, 3));
  EXPECT_EQ(preds(n, root, t.get()), 1);
}

TEST_F(GraphStoreTest, ARootWithoutPredecessorIsNotReplaced) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 2, 3);
  GraphNode* root = put(store, a, nullptr);
  FakeState* b = state({0}, 0, 5);
  GraphNode* nb = put(store, b, nullptr);
  EXPECT_NE(nb, root);
  EXPECT_EQ(nb->state(), b);
  EXPECT_EQ(root->state(), a);
}

// The root reached again through a cycle has a predecessor; a larger state
// of its discrete part still joins it by a new node beside it, so the
// searches holding the root keep a live node.
TEST_F(GraphStoreTest, ARootReachedAgainByACycleIsNotReplaced) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 2, 3);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  FakeState* b = state({1}, 0, 1, a);
  GraphNode* nb = put(store, b, &from);
  from = nb;
  FakeState* c = state({0}, 2, 3, b);
  EXPECT_EQ(put(store, c, &from), root);
  ASSERT_EQ(preds(root, nb, t.get()), 1);
  FakeState* d = state({0}, 0, 5, b, u.get());
  from = nb;
  GraphNode* nd = put(store, d, &from);
  EXPECT_NE(nd, root);
  EXPECT_EQ(root->state(), a);
  EXPECT_EQ(edges(nb, root, t.get()), 1);
  EXPECT_EQ(edges(nb, nd, u.get()), 1);
}

TEST_F(GraphStoreTest, ReplacementMovesEdgesAndQueuesAndReleasesTheOldState) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  // Two nodes of one key, both reached from the root by t; t1 has an edge
  // to x and a loop.
  FakeState* s1 = state({1}, 2, 3, a);
  GraphNode* t1 = put(store, s1, &from);
  forward.add(t1);
  FakeState* s2 = state({1}, 6, 7, a);
  from = root;
  GraphNode* t2 = put(store, s2, &from);
  forward.add(t2);
  backward.add(t2);
  from = t1;
  GraphNode* x = put(store, state({2}, 0, 0, s1, u.get()), &from);
  from = t1;
  EXPECT_EQ(put(store, state({1}, 2, 2, s1, u.get()), &from), t1);  // loop t1 -u-> t1
  ASSERT_EQ(edges(t1, t1, u.get()), 1);

  // A state of the same key covering both, reached from x by u.
  FakeState* big = state({1}, 0, 9, s1, u.get());
  from = x;
  GraphNode* r = put(store, big, &from);
  gone = {t1, t2};
  EXPECT_EQ(r->state(), big);
  EXPECT_EQ(from, x);
  // The root's two edges by t become one to r.
  EXPECT_EQ(root->successors().size(), 1u);
  EXPECT_EQ(edges(root, r, t.get()), 1);
  EXPECT_EQ(preds(r, root, t.get()), 1);
  // t1's edge to x and its loop move to r; x's edge by u leads to r.
  EXPECT_EQ(edges(r, x, u.get()), 1);
  EXPECT_EQ(preds(x, r, u.get()), 1);
  EXPECT_EQ(x->predecessors().size(), 1u);
  EXPECT_EQ(edges(r, r, u.get()), 1);
  EXPECT_EQ(preds(r, r, u.get()), 1);
  EXPECT_EQ(edges(x, r, u.get()), 1);
  EXPECT_EQ(preds(r, x, u.get()), 1);
  // Queued once in each list that held a replaced node.
  EXPECT_EQ(std::count(forward.nodes.begin(), forward.nodes.end(), r), 1);
  EXPECT_EQ(std::count(backward.nodes.begin(), backward.nodes.end(), r), 1);
  EXPECT_FALSE(forward.queued(t1) || forward.queued(t2) || backward.queued(t2));
  // s2 had no successor state: freed at once; s1 still has live successors.
  EXPECT_FALSE(FakeState::is_alive(s2));
  EXPECT_TRUE(FakeState::is_alive(s1));
  EXPECT_FALSE(s1->pinned());
}

// Every edge of n is recorded on both sides. Reads each neighbour, so an
// edge to a freed node is an AddressSanitizer report.
bool edges_agree(GraphNode* n) {
  for (const PredInfo& in : n->predecessors()) {
    int k = 0;
    for (const SuccInfo& e : in.node->successors()) k += e.node == n && e.transition == in.transition;
    if (k != 1) return false;
  }
  for (const SuccInfo& e : n->successors()) {
    int k = 0;
    for (const PredInfo& in : e.node->predecessors()) k += in.node == n && in.transition == e.transition;
    if (k != 1) return false;
  }
  return true;
}

// The caller's node is replaced after another node that it reaches by the
// transition of the new state: the edge between them is made once, as a
// loop on the new node, and no edge is left to either replaced node.
TEST_F(GraphStoreTest, AHolderReplacedAfterItsSuccessorLeavesNoEdgeToItself) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  GraphNode* t2 = put(store, state({1}, 6, 7, a), &from);
  from = root;
  FakeState* s1 = state({1}, 2, 3, a);
  GraphNode* t1 = put(store, s1, &from);
  from = t1;
  EXPECT_EQ(put(store, state({1}, 6, 6, s1, u.get()), &from), t2);  // t1 -u-> t2
  from = t1;
  GraphNode* r = put(store, state({1}, 0, 9, s1, u.get()), &from);
  gone = {t1, t2};
  EXPECT_EQ(from, r);
  EXPECT_TRUE(edges_agree(r));
  EXPECT_TRUE(edges_agree(root));
  EXPECT_EQ(r->predecessors().size(), 2u);
  EXPECT_EQ(preds(r, root, t.get()), 1);
  EXPECT_EQ(preds(r, r, u.get()), 1);
  EXPECT_EQ(edges(r, r, u.get()), 1);
  EXPECT_EQ(edges(root, r, t.get()), 1);
  EXPECT_EQ(root->successors().size(), 1u);
}

TEST_F(GraphStoreTest, AReplacedPredecessorHandsOverItsLoops) {
  PassedGNInc store(1, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  FakeState* s1 = state({1}, 2, 3, a);
  GraphNode* n1 = put(store, s1, &from);
  // n1 reaches a larger state of its own key by u: n1 is replaced, the
  // caller's variable follows, and the edge becomes a loop on the new node.
  from = n1;
  GraphNode* r = put(store, state({1}, 0, 5, s1, u.get()), &from);
  gone = {n1};
  EXPECT_EQ(from, r);
  EXPECT_EQ(edges(r, r, u.get()), 1);
  EXPECT_EQ(preds(r, r, u.get()), 1);
  EXPECT_EQ(edges(root, r, t.get()), 1);
  EXPECT_EQ(r->successors().size(), 1u);
  // Still alive: its successor state is the new node's.
  EXPECT_TRUE(FakeState::is_alive(s1));
}

// The pending update (here a list of ints) of the edge from -> to by `by`.
std::vector<int> pending(GraphNode* from, GraphNode* to, const Transition* by) {
  for (const SuccInfo& e : from->successors())
    if (e.node == to && e.transition == by && e.pending_costs)
      return *std::static_pointer_cast<std::vector<int>>(e.pending_costs);
  return {};
}

void set_pending(GraphNode* from, GraphNode* to, const Transition* by, std::vector<int> v) {
  for (SuccInfo& e : from->successors())
    if (e.node == to && e.transition == by)
      e.pending_costs = std::make_shared<std::vector<int>>(std::move(v));
}

TEST_F(GraphStoreTest, PendingUpdatesFollowTheEdgesThatAreMadeAgainOrMoved) {
  PassedGNInc store(2, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  FakeState* s1 = state({1}, 2, 3, a);
  GraphNode* t1 = put(store, s1, &from);
  from = root;
  GraphNode* t2 = put(store, state({1}, 6, 7, a), &from);
  from = t1;
  GraphNode* x = put(store, state({2}, 0, 0, s1, u.get()), &from);
  set_pending(root, t1, t.get(), {1});
  set_pending(root, t2, t.get(), {2});
  set_pending(t1, x, u.get(), {3});

  // Joining t1 again from the root by t: the edge is made again and keeps
  // what waited on it.
  from = root;
  EXPECT_EQ(put(store, state({1}, 2, 2, a), &from), t1);
  EXPECT_EQ(pending(root, t1, t.get()), std::vector<int>({1}));

  // x reaches t1 by u too.
  FakeState* sx = static_cast<FakeState*>(x->state());
  from = x;
  EXPECT_EQ(put(store, state({1}, 3, 3, sx, u.get()), &from), t1);
  set_pending(x, t1, u.get(), {4});

  // A state covering t1 and t2, from x by u: the root's two edges by t
  // become one with the updates of both; x's edge to t1 by u, made again
  // to r, keeps its own; t1's edge to x moves to r with its update.
  from = x;
  GraphNode* r = put(store, state({1}, 0, 9, sx, u.get()), &from);
  gone = {t1, t2};
  ASSERT_EQ(edges(root, r, t.get()), 1);
  // (t1's edge, made again by the join, follows t2's in the root's list.)
  EXPECT_EQ(pending(root, r, t.get()), std::vector<int>({2, 1}));
  ASSERT_EQ(edges(x, r, u.get()), 1);
  EXPECT_EQ(pending(x, r, u.get()), std::vector<int>({4}));
  EXPECT_EQ(pending(r, x, u.get()), std::vector<int>({3}));
}

TEST_F(GraphStoreTest, MutualInclusionStoreNeverReplaces) {
  PassedGNEqNC store(5, 1, forward, backward);
  FakeState* a = state({0}, 0, 0);
  GraphNode* root = put(store, a, nullptr);
  GraphNode* from = root;
  GraphNode* n = put(store, state({1}, 2, 3, a), &from);
  EXPECT_NE(put(store, state({1}, 2, 2, a), &from), n);  // included only
  GraphNode* big = put(store, state({1}, 0, 9, a), &from);
  EXPECT_NE(big, n);
  EXPECT_EQ(put(store, state({1}, 2, 3, a), &from), n);  // equal
  EXPECT_EQ(root->successors().size(), 3u);
}

}  // namespace
}  // namespace tivak_test
