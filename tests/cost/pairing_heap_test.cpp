// Pairing heap: merge order and tie rule, duplicate insertion, removal of
// absent values and of inner nodes, walks that erase, the iterator's
// failure, a pop over a million siblings, and a randomised run against a
// multiset.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "cost/pairing_heap.hpp"

namespace tivak {
namespace {

struct Item {
  int key;
};

struct LtItem {
  bool operator()(const Item* a, const Item* b) const { return a->key < b->key; }
};

using Heap = PairingHeap<Item*, LtItem>;
using Node = Heap::Node;

// Items with the given keys, at stable addresses.
std::vector<std::unique_ptr<Item>> items(const std::vector<int>& keys) {
  std::vector<std::unique_ptr<Item>> v;
  for (int k : keys) v.push_back(std::make_unique<Item>(Item{k}));
  return v;
}

// Checks the links and the heap order of the subtree under `root` (a root:
// no back link, no sibling) and returns its node count. Iterative, so
// that it walks deep and wide trees alike.
size_t check_tree(const Node* root) {
  if (root == nullptr) return 0;
  EXPECT_EQ(root->back(), nullptr);
  EXPECT_EQ(root->next_sibling(), nullptr);
  size_t count = 0;
  std::vector<const Node*> work = {root};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    ++count;
    const Node* previous = n;
    for (const Node* c = n->first_child(); c != nullptr; c = c->next_sibling()) {
      EXPECT_EQ(c->back(), previous);
      EXPECT_FALSE(LtItem{}(c->find_min(), n->find_min())) << "child before its parent";
      previous = c;
      work.push_back(c);
    }
  }
  return count;
}

TEST(PairingHeapTest, TiedInsertKeepsTheRootAndAddsAFirstChild) {
  auto v = items({4, 4, 4});
  Heap h;
  for (auto& i : v) h.insert(i.get());
  ASSERT_EQ(h.root()->find_min(), v[0].get());
  // Each new node became the root's first child.
  EXPECT_EQ(h.root()->first_child()->find_min(), v[2].get());
  EXPECT_EQ(h.root()->first_child()->next_sibling()->find_min(), v[1].get());
  EXPECT_EQ(check_tree(h.root()), 3u);
}

TEST(PairingHeapTest, DuplicateInsertAndAbsentDeleteChangeNothing) {
  auto v = items({2, 1});
  Heap h;
  EXPECT_TRUE(h.is_empty());
  EXPECT_FALSE(h.delete_value(v[0].get()));
  h.insert(v[0].get());
  h.insert(v[0].get());
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(h.root()->first_child(), nullptr);
  EXPECT_FALSE(h.delete_value(v[1].get()));
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(h.pop(), v[0].get());
  EXPECT_TRUE(h.is_empty());
}

// The root r has children c1 .. c5 (first child c1). Popping it merges c1
// with c2 and c3 with c4 from the left, then (c3, c4) with c5, then (c1, c2)
// with that; the expected shapes name each node's children in list order.
TEST(PairingHeapTest, PopMergesPairsLeftToRightThenFoldsFromTheRight) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // c1 .. c5
    int root;               // index of the new root
    std::vector<std::vector<int>> children;  // per c_i, its children's indices
  };
  const Case cases[] = {
      // c2 wins (c1, c2), c4 wins (c3, c4), c5 wins against c4 and then c2.
      {"decreasing keys", {5, 4, 3, 2, 1}, 4, {{}, {0}, {}, {2}, {1, 3}}},
      // Ties: the left operand stays on top in every merge.
      {"all tied", {7, 7, 7, 7, 7}, 0, {{2, 1}, {}, {4, 3}, {}, {}}},
      // c3 wins (c3, c4) and keeps c5, then takes (c1, c2) as first child
      // (merging left to right instead would put c5 first).
      {"mixed keys", {2, 5, 1, 4, 3}, 2, {{1}, {}, {0, 4, 3}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = items({0});
    auto v = items(c.keys);
    Heap h;
    h.insert(r[0].get());
    for (int i = 4; i >= 0; --i) h.insert(v[size_t(i)].get());
    ASSERT_EQ(h.root()->first_child()->find_min(), v[0].get());
    EXPECT_EQ(h.pop(), r[0].get());
    ASSERT_EQ(check_tree(h.root()), 5u);
    EXPECT_EQ(h.root()->find_min(), v[size_t(c.root)].get());
    for (size_t i = 0; i < 5; ++i) {
      std::vector<int> got;
      for (Node* k = h.node_of(v[i].get())->first_child(); k != nullptr; k = k->next_sibling()) {
        for (int j = 0; j < 5; ++j) {
          if (k->find_min() == v[size_t(j)].get()) got.push_back(j);
        }
      }
      EXPECT_EQ(got, c.children[i]) << "children of c" << i + 1;
    }
  }
}

TEST(PairingHeapTest, DeletingInnerNodesKeepsTheTreeAndTheOrder) {
  // A root with children, one of which has children of its own: remove a
  // first child, a middle sibling, a last sibling and a node with children.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<int> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(int(random() % 30));
    auto v = items(keys);
    Heap h;
    for (auto& i : v) h.insert(i.get());
    // Shape the tree: a few pops and reinsertions.
    for (int i = 0; i < 5; ++i) h.insert(h.pop());
    std::vector<Item*> left;
    for (auto& i : v) left.push_back(i.get());
    std::shuffle(left.begin(), left.end(), random);
    for (size_t k = 0; k < 20; ++k) {
      ASSERT_TRUE(h.delete_value(left[k]));
      EXPECT_FALSE(h.contains(left[k]));
      ASSERT_EQ(check_tree(h.root()), h.size());
    }
    std::multiset<int> expected;
    for (size_t k = 20; k < left.size(); ++k) expected.insert(left[k]->key);
    for (int key : expected) EXPECT_EQ(h.pop()->key, key);
    EXPECT_TRUE(h.is_empty());
  }
}

TEST(PairingHeapTest, AWalkThatErasesVisitsEveryOtherNodeOnce) {
  auto v = items({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4});
  Heap h;
  for (auto& i : v) h.insert(i.get());
  h.insert(h.pop());  // some depth
  h.insert(h.pop());
  // Erase the root first, then every node with an even key.
  Item* first = h.root()->find_min();
  std::multiset<const Item*> visited;
  bool erased_root = false;
  for (auto it = h.iterator(); !it.done();) {
    Item* i = *it;
    visited.insert(i);
    if (i == first || i->key % 2 == 0) {
      if (i == first) erased_root = true;
      h.erase(it);
    } else {
      it.next();
    }
  }
  EXPECT_TRUE(erased_root);
  EXPECT_EQ(visited.size(), v.size());
  for (auto& i : v) EXPECT_EQ(visited.count(i.get()), 1u);
  ASSERT_EQ(check_tree(h.root()), h.size());
  for (auto& i : v) EXPECT_EQ(h.contains(i.get()), i.get() != first && i->key % 2 != 0);
}

TEST(PairingHeapTest, DereferencingAFinishedIteratorIsFatal) {
  auto v = items({1});
  Heap h;
  h.insert(v[0].get());
  auto it = h.iterator();
  EXPECT_EQ(*it, v[0].get());
  it.next();
  EXPECT_TRUE(it.done());
  EXPECT_EQ(it.current_node(), nullptr);
  EXPECT_EXIT(*it, ::testing::ExitedWithCode(1), "cannot access element in iterator");
  EXPECT_TRUE(Heap().iterator().done());
}

TEST(PairingHeapTest, PoppingARootWithAMillionChildrenNeedsNoDeepStack) {
  const int n = 1000000;
  std::vector<Item> v(size_t(n) + 1);
  Heap h;
  v[0].key = -1;
  h.insert(&v[0]);
  // Every later value comes after the root: a root with n children.
  for (int i = 1; i <= n; ++i) {
    v[size_t(i)].key = int(int64_t(i) * 7919 % n);
    h.insert(&v[size_t(i)]);
  }
  // The keys are 0 .. n-1, each once.
  EXPECT_EQ(h.pop(), &v[0]);
  EXPECT_EQ(h.pop()->key, 0);
  EXPECT_EQ(h.pop()->key, 1);
  // A node with children of its own taken out from inside the tree.
  Node* inner = h.root()->first_child();
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner->first_child(), nullptr);
  const int gone = inner->find_min()->key;
  EXPECT_TRUE(h.delete_value(inner->find_min()));
  EXPECT_EQ(h.size(), size_t(n) - 3);
  for (int k = 2; k < 12; ++k) {
    if (k != gone) {
      EXPECT_EQ(h.pop()->key, k);
    }
  }
}

TEST(PairingHeapTest, PopOrderMatchesAMultisetOnRandomOperations) {
  std::mt19937 random(20240611);
  const int universe = 2000;
  std::vector<Item> v(universe);
  for (int i = 0; i < universe; ++i) v[size_t(i)].key = i;
  std::shuffle(v.begin(), v.end(), random);  // distinct keys at shuffled addresses
  Heap h;
  std::set<int> model;
  for (int step = 0; step < 60000; ++step) {
    Item* i = &v[random() % universe];
    switch (random() % 4) {
      case 0:
      case 1:
        h.insert(i);
        model.insert(i->key);
        break;
      case 2:
        if (!model.empty()) {
          ASSERT_EQ(h.pop()->key, *model.begin());
          model.erase(model.begin());
        }
        break;
      default:
        ASSERT_EQ(h.delete_value(i), model.erase(i->key) == 1);
        break;
    }
    ASSERT_EQ(h.size(), model.size());
    if (step % 5000 == 0) {
      ASSERT_EQ(check_tree(h.root()), model.size());
    }
  }
  while (!model.empty()) {
    ASSERT_EQ(h.pop()->key, *model.begin());
    model.erase(model.begin());
  }
  EXPECT_TRUE(h.is_empty());
}

}  // namespace
}  // namespace tivak
