// Search nodes: reference counts and release, ancestors, depth, the cached
// reachability condition, copies and graph edges.

#include <gtest/gtest.h>

#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// Nodes are raw pointers that each test frees itself, by release() or by deleting children before
// parents. t and u are fixture members, so they outlive the nodes that refer to them. Firing t
// adds one to the depth, firing the utility transition u adds nothing.
class NodeTest : public ::testing::Test {
 protected:
  JobSettings job;
  std::unique_ptr<Transition> t = make_transition(7, "t");
  std::unique_ptr<Transition> u = make_transition(8, "u", /*utility=*/true);

  // A child of p that has been fully expanded unless `expanding`.
  FakeState* child(FakeState* p, bool expanding = false, const Transition* by = nullptr) {
    auto* c = new FakeState(*p, by != nullptr ? by : t.get(), {1});
    // An expanding parent stops the climb of release(), so the flag is cleared by default to let a
    // chain of children be freed from its leaf.
    c->set_expanding(expanding);
    return c;
  }
};

TEST_F(NodeTest, ReleaseFreesUnusedNodesAndClimbsExpandedAncestors) {
  auto* root = new FakeState(job, {0});
  // The new root is still expanding and is freed all the same: release() looks at that flag in the
  // ancestors, not in the node it is called on. release_if_unused() does refuse such a node.
  root->release();
  EXPECT_FALSE(FakeState::is_alive(root));

  root = new FakeState(job, {0});
  root->set_expanding(false);
  FakeState* a = child(root);
  FakeState* b = child(a);
  // Only direct children count: b hangs below a, so root stays at 1.
  EXPECT_EQ(root->reference_count(), 1);
  a->release();  // a has a live child: nothing happens
  EXPECT_TRUE(FakeState::is_alive(a));
  // Freeing b takes a's count to 0, which frees a, which in turn takes root's count to 0.
  b->release();
  EXPECT_FALSE(FakeState::is_alive(b));
  EXPECT_FALSE(FakeState::is_alive(a));
  EXPECT_FALSE(FakeState::is_alive(root));
}

TEST_F(NodeTest, ReleaseStopsAtExpandingPinnedOrBusyAncestor) {
  // Each case gives p exactly one reason to survive, so a failure names the condition that was
  // ignored.
  struct Case {
    const char* what;
    bool expanding, pinned, sibling;
  };
  const Case cases[] = {
      {"expanding parent", true, false, false},
      {"pinned parent", false, true, false},
      {"parent with another child", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* root = new FakeState(job, {0});
    root->set_expanding(false);
    FakeState* p = child(root, c.expanding);
    p->set_pinned(c.pinned);
    FakeState* sibling = c.sibling ? child(p) : nullptr;
    FakeState* leaf = child(p);
    leaf->release();
    EXPECT_FALSE(FakeState::is_alive(leaf));
    EXPECT_TRUE(FakeState::is_alive(p));
    // The leaf's reference is dropped even where p itself stays.
    EXPECT_EQ(p->reference_count(), c.sibling ? 1 : 0);
    // Clean up.
    p->set_pinned(false);
    // With the pin or this flag left set, p would stay alive and keep root with it.
    p->set_expanding(false);
    if (sibling != nullptr) {
      // Freeing the last child climbs through p to root. Without a sibling no child is left to
      // start from, so p has to be released itself.
      sibling->release();
    } else {
      EXPECT_TRUE(p->release_if_unused());
    }
    EXPECT_FALSE(FakeState::is_alive(root));
  }
}

TEST_F(NodeTest, ReleaseIfUnusedKeepsExpandingAndPinnedNodes) {
  auto* root = new FakeState(job, {0});
  EXPECT_FALSE(root->release_if_unused());  // still expanding
  // Removes the first obstacle, which leaves the pin as the only reason for the next refusal.
  root->set_expanding(false);
  root->set_pinned(true);
  EXPECT_FALSE(root->release_if_unused());
  root->release();  // pinned: release does nothing either
  EXPECT_TRUE(FakeState::is_alive(root));
  root->set_pinned(false);
  EXPECT_TRUE(root->release_if_unused());
  EXPECT_FALSE(FakeState::is_alive(root));
}

TEST_F(NodeTest, ReleaseOfAVeryLongPathIsIterative) {
  // One recursive call per ancestor could exhaust the stack at this length.
  const int n = 200000;
  auto* root = new FakeState(job, {0});
  root->set_expanding(false);
  FakeState* leaf = root;
  for (int i = 0; i < n; ++i) leaf = child(leaf);
  EXPECT_EQ(leaf->depth(), n);
  leaf->release();
  EXPECT_FALSE(FakeState::is_alive(root));
}

TEST_F(NodeTest, HasAncestorCountsThePathRootButNothingAbove) {
  auto* r = new FakeState(job, {0});
  FakeState* a = child(r, true);
  FakeState* b = child(a, true);
  FakeState* c = child(b, true);
  struct Case {
    const char* what;
    PWNode* path_root;
    const PWNode* other;
    bool expected;
  };
  // The path is r, a, b, c. With path root a, the walk from c compares b and a and then ends, so r
  // is not found. With c as its own path root it ends before b. A node is not its own ancestor,
  // hence false for c even without a path root.
  const Case cases[] = {
      {"parent", a, b, true},
      {"path root itself", a, a, true},
      {"above the path root", a, r, false},
      {"own path root", c, b, false},
      {"no path root walks to the top", nullptr, r, true},
      {"null other", nullptr, nullptr, false},
      {"not an ancestor", nullptr, c, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->set_path_root(k.path_root);
    EXPECT_EQ(c->has_ancestor(k.other), k.expected);
  }
  // Children go first, because each node still refers to its parent. The nodes are expanding, so
  // they are deleted one by one instead of relying on a climb.
  delete c;
  delete b;
  delete a;
  delete r;
}

TEST_F(NodeTest, DepthSkipsUtilityTransitionsAndBoundsTheStepsQuery) {
  auto* r = new FakeState(job, {0});
  FakeState* a = child(r, true, u.get());
  EXPECT_EQ(a->depth(), 0);
  FakeState* b = child(a, true, t.get());
  EXPECT_EQ(b->depth(), 1);
  // r was reached by no transition, so the query has to answer false without one.
  EXPECT_FALSE(r->last_fired_is(7));
  EXPECT_TRUE(b->last_fired_is(7));
  EXPECT_FALSE(b->last_fired_is(8));

  struct Case {
    uint32_t k;
    bool strict;
    int max_depth;  // deepest depth that satisfies the bound, -1 none
  };
  // For k = 3 the strict bound admits depths up to 2 and the other up to 3. No depth from 0 on is
  // strictly below 0, so -1 makes the expected value false for the whole loop.
  const Case cases[] = {{3, false, 3}, {3, true, 2}, {0, true, -1}, {0, false, 0}};
  for (const Case& c : cases) {
    for (int d = 0; d <= 5; ++d) {
      b->set_depth(d);
      EXPECT_EQ(b->depth_within(c.k, c.strict), d <= c.max_depth)
          << "k=" << c.k << " strict=" << c.strict << " depth=" << d;
    }
  }
  delete b;
  delete a;
  delete r;
}

TEST_F(NodeTest, VariableSetsAreSharedUntilAFiringAddsSomething) {
  auto reader = make_transition(1, "reader");
  reader->read_variables() = {4, 9};
  reader->marked_variables() = {9};
  auto* r = new FakeState(job, {0});
  FakeState* a = child(r, true, reader.get());
  FakeState* b = child(a, true, t.get());
  FakeState* c = child(b, true, reader.get());
  EXPECT_EQ(a->read_variables(), (CellSet{4, 9}));
  // Addresses are compared, not contents: equal but separate sets would fail.
  EXPECT_EQ(&a->read_variables(), &b->read_variables());  // t reads nothing
  EXPECT_EQ(&b->read_variables(), &c->read_variables());  // nothing new
  EXPECT_EQ(c->marked_variables(), (CellSet{9}));
  EXPECT_EQ(a->counter(), 1);
  EXPECT_EQ(b->counter(), 1);
  // The counter rises with each firing of reader, even though the second one adds no new variable;
  // t leaves it at 1.
  EXPECT_EQ(c->counter(), 2);
  // c shares its set with a and b until now, so the addition must give c a set of its own; writing
  // in place would change b as well.
  c->add_read_variables({1});
  EXPECT_EQ(c->read_variables(), (CellSet{1, 4, 9}));
  EXPECT_EQ(b->read_variables(), (CellSet{4, 9}));
  delete c;
  delete b;
  delete a;
  delete r;
}

TEST_F(NodeTest, ReachabilityConditionIsComputedOnceAndCopied) {
  FakeState s(job, {0});
  // Each call hands the caller a result of its own to free, though the condition is computed once.
  std::unique_ptr<PResult> first(s.get_rc());
  std::unique_ptr<PResult> second(s.get_rc());
  EXPECT_EQ(s.rc_computations, 1);
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first->is_true());
  FakeState copy(s);
  std::unique_ptr<PResult> third(copy.get_rc());
  EXPECT_EQ(copy.rc_computations, 1);  // the copy starts without the cache
}

TEST_F(NodeTest, CopyIsOneMoreLiveChildOfTheSameParent) {
  auto* r = new FakeState(job, {0});
  r->set_expanding(false);
  FakeState* a = child(r);
  // Gives a a reference count of 1, so the copy's count of 0 below shows that children are not
  // taken over.
  FakeState* grandchild = child(a, true);
  auto* copy = static_cast<FakeState*>(a->copy(nullptr));
  EXPECT_EQ(copy->parent(), r);
  EXPECT_EQ(copy->transition(), a->transition());
  EXPECT_EQ(copy->depth(), a->depth());
  EXPECT_EQ(copy->hash(), a->hash());
  EXPECT_EQ(copy->reference_count(), 0);
  EXPECT_EQ(r->reference_count(), 2);
  // The climb stops at r, which still has a as a child; its count falls from 2 to 1.
  copy->release();
  EXPECT_FALSE(FakeState::is_alive(copy));
  EXPECT_TRUE(FakeState::is_alive(r));
  EXPECT_EQ(r->reference_count(), 1);
  // Now nothing else holds a or r, so both follow the grandchild.
  grandchild->release();
  EXPECT_FALSE(FakeState::is_alive(r));
}

TEST_F(NodeTest, SuccessorEntriesAreRecordedOnce) {
  FakeState s(job, {0});
  FakeState s2(job, {1});
  GraphNode g(&s), h(&s2);
  EXPECT_EQ(g.depth(), 0u);
  EXPECT_FALSE(g.is_winning());
  GraphNode goal(&s2, true);
  EXPECT_TRUE(goal.is_winning());

  SuccInfo* e = g.add_succ(&h, t.get(), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node, &h);
  EXPECT_EQ(e->transition, t.get());
  EXPECT_FALSE(e->up_to_date);
  EXPECT_EQ(g.pending_count(), 1);
  // Target and transition identify an entry. The third argument differs from the first call, yet
  // this is a duplicate: null comes back and the pending count stays at 1.
  EXPECT_EQ(g.add_succ(&h, t.get(), &s2), nullptr);
  EXPECT_EQ(g.pending_count(), 1);
  // The same target by another transition is a new entry.
  EXPECT_NE(g.add_succ(&h, u.get(), nullptr), nullptr);
  EXPECT_EQ(g.pending_count(), 2);
  ASSERT_EQ(g.successors().size(), 2u);
  g.clear_pending(g.successors()[0]);
  EXPECT_EQ(g.pending_count(), 1);
  EXPECT_EQ(s.history_key(), Avalue(0));
}

TEST_F(NodeTest, PredecessorEntriesDepthAndPending) {
  FakeState s(job, {0});
  FakeState* c = child(&s);
  GraphNode g(&s), h(c);
  EXPECT_EQ(h.depth(), 1u);
  EXPECT_TRUE(h.add_pred(&g, t.get()));
  EXPECT_FALSE(h.add_pred(&g, t.get()));
  EXPECT_TRUE(h.add_pred(&g, u.get()));
  EXPECT_EQ(h.predecessors().size(), 2u);
  // The depth can only grow: 0 leaves it at 1, while 4 replaces it.
  h.raise_depth(0);
  EXPECT_EQ(h.depth(), 1u);
  h.raise_depth(4);
  EXPECT_EQ(h.depth(), 4u);
  // No outgoing edge: the counter goes below zero.
  SuccInfo e(&g, t.get());
  // Set first, so that the false below proves that clear_pending() resets the flag besides
  // lowering the counter.
  e.up_to_date = true;
  h.clear_pending(e);
  EXPECT_EQ(h.pending_count(), -1);
  EXPECT_FALSE(e.up_to_date);
  delete c;
}

TEST(LocalStrategyTest, CopiesShareTheRegionAndCopyTheLists) {
  auto t = make_transition(0, "t");
  int region = 0;
  LocalStrategy a;
  EXPECT_EQ(a.region, 0u);
  EXPECT_EQ(a.transition, nullptr);
  EXPECT_EQ(a.form, 0);
  // region lives on the stack, so the strategies must only borrow the pointer; a destructor that
  // freed it would fail here, for the original and for the copy.
  a.set_region_pointer(&region);
  a.clock_labels.push_back(t.get());
  a.transition = t.get();
  a.form = 2;
  LocalStrategy b(a);
  EXPECT_EQ(b.region_pointer(), &region);
  EXPECT_EQ(b.clock_labels, a.clock_labels);
  EXPECT_EQ(b.form, 2);
  LocalStrategy d;
  d.set_may_wait(true);
  EXPECT_TRUE(d.may_wait());
  d.set_may_wait(false);
  EXPECT_FALSE(d.may_wait());
}

}  // namespace
}  // namespace tivak_test
