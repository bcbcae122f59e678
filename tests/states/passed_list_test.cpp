// Passed lists: the verdicts of every convergence method, ancestor checks,
// statistics, and the ownership of storages and superseded nodes.

#include <gtest/gtest.h>

#include <map>

#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

class PassedTest : public ::testing::Test {
 protected:
  PassedTest() { job.exploration = 0; }
  ~PassedTest() override {
    // Children first.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
      if (FakeState::is_alive(*it)) delete *it;
    }
  }

  FakeState* root(std::vector<uint8_t> key, int lo = 0, int hi = 0, int cost = 0) {
    nodes_.push_back(new FakeState(job, std::move(key), lo, hi, cost));
    return nodes_.back();
  }
  FakeState* child(FakeState* p, std::vector<uint8_t> key, int lo = 0, int hi = 0) {
    nodes_.push_back(new FakeState(*p, t.get(), std::move(key), lo, hi));
    return nodes_.back();
  }

  JobSettings job;
  std::unique_ptr<Transition> t = make_transition(0, "t");

 private:
  std::vector<FakeState*> nodes_;
};

TEST_F(PassedTest, OffAnswersNewForEveryNode) {
  PassedVOff off;
  EXPECT_FALSE(off.check_ancestors());
  FakeState* a = root({1});
  EXPECT_EQ(off.put(a), 0);
  EXPECT_EQ(off.put(a), 0);
  EXPECT_EQ(off.put(root({1})), 0);
}

TEST_F(PassedTest, EqualityAnswersNewCoveredAndCoveredOnThePath) {
  {
    PassedVEq eq(false);
    FakeState* a = root({1, 2}, 0, 1);
    EXPECT_EQ(eq.put(a), 0);
    EXPECT_EQ(eq.put(root({1, 2}, 0, 1)), 1);
    EXPECT_EQ(eq.put(root({1, 2}, 0, 2)), 0);  // same key, other domain
    EXPECT_EQ(eq.put(root({1, 3}, 0, 1)), 0);
    EXPECT_EQ(eq.put(root({1, 2}, 0, 2)), 1);
    // Same key, other hash; then each again, found under its own hash.
    EXPECT_EQ(eq.put(root({1, 2}, 3, 2)), 0);
    EXPECT_TRUE(eq.covers(*root({1, 2}, 3, 2)));
    EXPECT_FALSE(eq.covers(*root({1, 2}, 3, 1)));
    EXPECT_EQ(eq.put(root({1, 2}, 0, 1)), 1);
    EXPECT_EQ(eq.put(root({1, 2}, 3, 2)), 1);
  }
  // r {0} -> p {1} -> n: n equal to its parent, to its path root only, or
  // its own path root.
  {
    SCOPED_TRACE("equal to its parent");
    PassedVEq eq(true);
    FakeState* r = root({0});
    FakeState* p = child(r, {1});
    FakeState* n = child(p, {1});
    eq.put(r);
    eq.put(p);
    EXPECT_EQ(eq.put(n), 2);
  }
  {
    SCOPED_TRACE("equal only to its path root");
    PassedVEq eq(true);
    FakeState* r = root({0});
    FakeState* p = child(r, {1});
    FakeState* n = child(p, {0});
    n->set_path_root(r);
    eq.put(r);
    eq.put(p);
    EXPECT_EQ(eq.put(n), 1);
    n->set_path_root(nullptr);  // no path root: compares up to the top
    EXPECT_EQ(eq.put(n), 2);
  }
  {
    SCOPED_TRACE("its own path root");
    PassedVEq eq(true);
    FakeState* r = root({0});
    FakeState* n = child(r, {0});
    n->set_path_root(n);
    eq.put(r);
    EXPECT_EQ(eq.put(n), 1);
  }
}

// Both merge lists answer alike.
class MergeTest : public PassedTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::unique_ptr<PassedList> make(uint32_t length, bool check) {
    if (GetParam()) return std::make_unique<PassedVHMerge>(length, check);
    return std::make_unique<PassedVMerge>(length, check);
  }
};

TEST_P(MergeTest, CoveredWhenMergingAddsNothing) {
  auto list = make(1, false);
  EXPECT_EQ(list->put(root({1}, 0, 5)), 0);
  EXPECT_EQ(list->put(root({1}, 2, 8)), 0);  // adds
  EXPECT_EQ(list->put(root({1}, 3, 4)), 1);  // inside [0, 5]
  EXPECT_EQ(list->put(root({2}, 3, 4)), 0);  // other key
}

TEST_P(MergeTest, AncestorChecksFindEqualOrStrictlyIncludingAncestors) {
  struct Case {
    const char* what;
    int ancestor_lo, ancestor_hi;  // the parent's domain
    bool path_root_is_parent;
    int expected;
  };
  const Case cases[] = {
      {"an equal ancestor", 2, 3, false, 2},
      {"a strictly including ancestor", 0, 9, false, 0},
      {"an unrelated ancestor", 5, 9, false, 1},
      {"the equal ancestor is the path root", 2, 3, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = make(1, true);
    FakeState* r = root({0});
    FakeState* p = child(r, {1}, c.ancestor_lo, c.ancestor_hi);
    FakeState* n = child(p, {1}, 2, 3);
    if (c.path_root_is_parent) n->set_path_root(p);
    list->put(r);
    list->put(root({1}, 0, 9));  // covers n
    EXPECT_EQ(list->put(n), c.expected);
  }
}

TEST_P(MergeTest, RestrictionReachesTheMergeStorage) {
  auto list = make(1, false);
  FakeResult r(true), s(false);
  list->add_restriction(r);
  list->add_restriction(s);
  ASSERT_NE(list->restriction(), nullptr);
  EXPECT_FALSE(list->restriction()->is_true());  // conjoined
  FakeState* a = root({1}, 0, 1);
  list->put(a);
  list->put(root({1}, 4, 5));
  // The second put handed the list's restriction to the storage.
  FakeState* b = root({1}, 0, 1);
  if (GetParam()) {
    auto* h = static_cast<PassedVHMerge*>(list.get());
    EXPECT_EQ(h->put_restricted(b, &r), 1);
    const auto* st = static_cast<const FakeMergeStorage*>(
        h->bucket_storage(PassedVHMerge::bucket_of(key_hash(b->key_bytes(), b->key_size())), 0));
    EXPECT_EQ(st->last_restriction(), &r);
  } else {
    EXPECT_EQ(static_cast<PassedVMerge*>(list.get())->put_restricted(b, &r), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothMergeLists, MergeTest, ::testing::Values(false, true));

TEST_F(PassedTest, MergeStatisticsLines) {
  PassedVMerge empty(1, false);
  testing::internal::CaptureStdout();
  empty.print_statistics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of nodes in passed list (markings): 0\n"
            "Number of generated symbolic states: 0\n"
            "Number of inclusions: 0\n"
            "Average length of collision lists: nan\n");

  PassedVMerge merge(1, false);
  merge.put(root({1}, 0, 1));
  merge.put(root({1}, 5, 6));
  merge.put(root({1}, 0, 1));
  merge.put(root({2}, 0, 1));
  testing::internal::CaptureStdout();
  merge.print_statistics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of nodes in passed list (markings): 2\n"
            "Number of generated symbolic states: 4\n"
            "Number of inclusions: 1\n"
            "Average length of collision lists: 1.5\n");

  struct Silent {
    const char* what;
    std::unique_ptr<PassedList> list;
  };
  Silent silent[] = {{"eq", std::make_unique<PassedVEq>(false)},
                     {"off", std::make_unique<PassedVOff>()},
                     {"hash", std::make_unique<PassedVHMerge>(1, false)}};
  for (Silent& s : silent) {
    SCOPED_TRACE(s.what);
    s.list->put(root({1}));
    testing::internal::CaptureStdout();
    s.list->print_statistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(PassedTest, HashedMergeKeepsCollidingKeysInInsertionOrder) {
  // Find two 4-byte keys whose hashes share a bucket.
  std::map<uint32_t, uint32_t> seen;
  uint32_t first = 0, second = 0;
  for (uint32_t i = 0;; ++i) {
    const uint8_t k[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
    const uint32_t b = PassedVHMerge::bucket_of(key_hash(k, 4));
    auto it = seen.find(b);
    if (it != seen.end()) {
      first = it->second;
      second = i;
      break;
    }
    seen[b] = i;
  }
  auto bytes = [](uint32_t i) {
    return std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
  };
  PassedVHMerge list(4, false);
  FakeState* a = root(bytes(second), 0, 1);
  FakeState* b = root(bytes(first), 2, 3);
  const uint32_t bucket = PassedVHMerge::bucket_of(key_hash(a->key_bytes(), a->key_size()));
  ASSERT_EQ(bucket, PassedVHMerge::bucket_of(key_hash(b->key_bytes(), b->key_size())));
  EXPECT_EQ(list.put(a), 0);
  EXPECT_EQ(list.put(b), 0);
  EXPECT_EQ(list.bucket_size(bucket), 2u);
  EXPECT_EQ(list.put(root(bytes(first), 2, 3)), 1);
  EXPECT_EQ(list.put(root(bytes(second), 0, 1)), 1);
  EXPECT_EQ(list.bucket_size(bucket), 2u);
  // Insertion order: a's storage first. a's domain is [0, 1].
  FakeState* probe = root(bytes(second), 0, 1);
  EXPECT_FALSE(const_cast<MergeStorage*>(list.bucket_storage(bucket, 0))->addr(*probe, nullptr));
}

TEST_F(PassedTest, ReverseInclusionCoversOrSupersedes) {
  SimpleWaitingList w(job);
  PassedRInc list(false, w, 1);
  FakeState* big = root({1}, 0, 10);
  EXPECT_EQ(list.put(big), 0);
  EXPECT_EQ(list.put(root({1}, 2, 3)), 1);  // included in big
  // A node including several stored states supersedes all of them.
  PassedRInc list2(false, w, 1);
  FakeState* r = root({0});
  FakeState* s1 = child(r, {1}, 1, 2);
  FakeState* s2 = child(r, {1}, 4, 5);
  FakeState* other = child(r, {1}, 20, 30);
  EXPECT_EQ(list2.put(s1), 0);
  EXPECT_EQ(list2.put(s2), 0);
  EXPECT_EQ(list2.put(other), 0);
  w.put(s1);
  w.put(other);
  // s2 was already taken from the waiting list (being explored).
  FakeState* n = child(r, {1}, 0, 9);
  EXPECT_EQ(list2.put(n), 0);
  EXPECT_FALSE(FakeState::is_alive(s1));  // unqueued, so released
  EXPECT_TRUE(FakeState::is_alive(s2));   // not queued: the search keeps it
  EXPECT_EQ(list2.storages_for(*n), 2u);  // other, n
  EXPECT_EQ(w.get(), other);
  EXPECT_EQ(w.get(), nullptr);
  EXPECT_EQ(r->reference_count(), 3);  // s2, other, n

  // Including an earlier storage and included in a later one: covered,
  // after the included one was dropped.
  FakeState* m = child(r, {1}, 21, 40);  // includes nothing, partly overlaps
  EXPECT_EQ(list2.put(m), 0);
  FakeState* q = child(r, {1}, 22, 29);  // included in other
  EXPECT_EQ(list2.put(q), 1);
  FakeState* z = child(r, {1}, 0, 9);
  EXPECT_EQ(list2.put(z), 1);  // equal to n: contains is asked first
}

// As the merge lists: only an ancestor equal to the node closes a cycle
// (2); a strictly including ancestor has the node explored again without
// storing it (0); including a stored state, on the path or not, is no
// cycle; the path root is not compared.
TEST_F(PassedTest, ReverseInclusionAncestorChecks) {
  struct Case {
    const char* what;
    int stored_lo, stored_hi;  // the stored node's interval; n is [3, 4]
    bool stored_on_path;       // the stored node is n's parent
    bool stored_is_root;       // ... and n's path root
    int expected;
  };
  const Case cases[] = {
      {"equal to a node on the path", 3, 4, true, false, 2},
      {"equal to the path root", 3, 4, true, true, 1},
      {"strictly included in a node on the path", 0, 9, true, false, 0},
      {"strictly included in the path root", 0, 9, true, true, 1},
      {"covered by a node off the path", 0, 9, false, false, 1},
      {"including a node on the path", 3, 3, true, false, 0},
      {"including the path root", 3, 3, true, true, 0},
      {"including a node off the path", 3, 3, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleWaitingList w(job);
    PassedRInc list(true, w, 1);
    FakeState* r = root({0});
    // n's parent: the stored state, or one unrelated to n.
    FakeState* a = c.stored_on_path ? child(r, {1}, c.stored_lo, c.stored_hi)
                                    : child(r, {1}, 20, 30);
    FakeState* off = child(r, {1}, c.stored_lo, c.stored_hi);
    FakeState* stored = c.stored_on_path ? a : off;
    FakeState* n = child(a, {1}, 3, 4);
    if (c.stored_is_root) n->set_path_root(a);
    list.put(stored);
    EXPECT_EQ(list.put(n), c.expected);
  }
}

TEST_F(PassedTest, ReverseInclusionStatisticsLines) {
  SimpleWaitingList w(job);
  PassedRInc list(false, w, 1);
  list.put(root({1}, 0, 5));
  list.put(root({1}, 1, 2));
  list.put(root({2}));
  testing::internal::CaptureStdout();
  list.print_statistics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of nodes in passed list (markings): 2\n"
            "Number of generated symbolic states: 3\n");
}

TEST_F(PassedTest, ANodeInTwoReverseInclusionListsKeepsBothLinks) {
  for (bool free_node_first : {true, false}) {
    SCOPED_TRACE(free_node_first ? "node freed first" : "list freed first");
    SimpleWaitingList w(job);
    auto first = std::make_unique<PassedRInc>(true, w, 1);
    auto second = std::make_unique<PassedRInc>(true, w, 1);
    auto* n = new FakeState(job, {1}, 2, 3);
    EXPECT_EQ(first->put(n), 0);
    EXPECT_EQ(second->put(n), 0);
    if (free_node_first) {
      delete n;
      // Both storages have forgotten the node: a covered node finds no
      // ancestor, an including node finds nothing to unqueue.
      EXPECT_EQ(first->put(root({1}, 2, 3)), 1);
      EXPECT_EQ(second->put(root({1}, 0, 9)), 0);
    } else {
      first.reset();
      EXPECT_EQ(second->put(root({1}, 2, 2)), 1);
      delete n;
      EXPECT_EQ(second->put(root({1}, 0, 9)), 0);
    }
  }
}

TEST_F(PassedTest, ListsOfDifferentKeyLengthsLiveSideBySide) {
  // A nested search on a reduced model uses shorter keys while the outer
  // search's list is alive.
  PassedVHMerge outer(3, false);
  EXPECT_EQ(outer.put(root({1, 2, 3})), 0);
  PassedVMerge inner(1, false);
  SimpleWaitingList w(job);
  PassedRInc inner_rinc(false, w, 1);
  EXPECT_EQ(inner.put(root({1})), 0);
  EXPECT_EQ(inner_rinc.put(root({1})), 0);
  EXPECT_EQ(outer.put(root({1, 2, 3})), 1);
  EXPECT_EQ(outer.put(root({1, 2, 4})), 0);
  EXPECT_EQ(inner.put(root({1})), 1);
  EXPECT_EQ(inner_rinc.put(root({1})), 1);
}

TEST_F(PassedTest, CostStoragesCompareCostsWithinAKey) {
  job.has_cost = true;
  {
    FakeState four(job, {1}, 0, 0, 4);
    VSStateCostStorage s(four);
    EXPECT_EQ(s.node(), &four);
    EXPECT_TRUE(s.contains(FakeState(job, {1}, 0, 0, 4)));
    EXPECT_TRUE(s.contains(FakeState(job, {1}, 0, 0, 6)));
    EXPECT_FALSE(s.contains(FakeState(job, {1}, 0, 0, 2)));
    EXPECT_TRUE(s.is_contained_in(FakeState(job, {1}, 0, 0, 2)));
  }
  SimpleWaitingList w(job);
  PassedRInc list(false, w, 1);
  EXPECT_EQ(list.put(root({1}, 0, 0, 4)), 0);
  EXPECT_EQ(list.put(root({1}, 0, 0, 6)), 1);
  EXPECT_EQ(list.put(root({1}, 0, 0, 4)), 1);  // equal cost: covered
  FakeState* cheaper = root({1}, 0, 0, 2);
  EXPECT_EQ(list.put(cheaper), 0);  // supersedes the stored node
  EXPECT_EQ(list.storages_for(*cheaper), 1u);
}

}  // namespace
}  // namespace tivak_test
