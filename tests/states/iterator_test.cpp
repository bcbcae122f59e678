// The successor iterator and the discrete storages.

#include <gtest/gtest.h>

#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// Since b is marked not firable, next() has to step over it and return a, then c, and only then
// null. got is declared after the iterator and s, so the successors are destroyed before the
// parent they point to.
TEST(IteratorTest, EnumeratesFirablePositionsThenEndsTheExpansion) {
  JobSettings job;
  auto a = make_transition(0, "a"), b = make_transition(1, "b"), c = make_transition(2, "c");
  FakeState s(job, {10});
  s.enabled = {a.get(), b.get(), c.get()};
  s.not_firable = {false, true, false};
  std::unique_ptr<PWNiterator> it(s.successors());
  std::vector<std::unique_ptr<PWNode>> got;
  while (PWNode* n = it->next()) got.emplace_back(n);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->transition(), a.get());
  EXPECT_EQ(got[1]->transition(), c.get());
  EXPECT_EQ(static_cast<FakeState*>(got[1].get())->key_vector(), std::vector<uint8_t>{13});
  EXPECT_EQ(got[0]->parent(), &s);
  // got still owns both successors, so s counts two references; the skipped b adds none.
  EXPECT_EQ(s.reference_count(), 2);
  // The iterator is still alive here, so it is the null return of next() that cleared the flag,
  // not the destructor.
  EXPECT_FALSE(s.expanding());
}

TEST(IteratorTest, AStateWithoutFirableTransitionEndsAtOnce) {
  JobSettings job;
  FakeState s(job, {0});
  std::unique_ptr<PWNiterator> it(s.successors());
  // Checked before next(), so that the false below can be put down to the null return.
  EXPECT_TRUE(s.expanding());
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(s.expanding());
}

TEST(IteratorTest, DestroyingTheIteratorEarlyEndsTheExpansion) {
  JobSettings job;
  auto a = make_transition(0, "a");
  FakeState s(job, {0});
  // Two entries, of which only one is fetched below: next() never gets to return null, and the
  // cleared flag has to come from the iterator's destructor.
  s.enabled = {a.get(), a.get()};
  {
    std::unique_ptr<PWNiterator> it(s.successors());
    std::unique_ptr<PWNode> first(it->next());
  }
  EXPECT_FALSE(s.expanding());
}

TEST(IteratorTest, ShuffleKeepsTheSetOfSuccessorsAndASingleOne) {
  JobSettings job;
  job.rs = true;
  std::vector<std::unique_ptr<Transition>> ts;
  FakeState s(job, {0});
  for (uint32_t i = 0; i < 6; ++i) {
    ts.push_back(make_transition(i, "t" + std::to_string(i)));
    s.enabled.push_back(ts.back().get());
  }
  std::unique_ptr<PWNiterator> it(s.successors());
  // A multiset ignores the shuffled order but still shows a successor that is lost or returned
  // twice.
  std::multiset<const Transition*> seen;
  while (PWNode* n = it->next()) {
    seen.insert(n->transition());
    delete n;
  }
  EXPECT_EQ(seen, std::multiset<const Transition*>(s.enabled.begin(), s.enabled.end()));

  FakeState one(job, {0});
  one.enabled = {ts[3].get()};
  std::unique_ptr<PWNiterator> it1(one.successors());
  std::unique_ptr<PWNode> n(it1->next());
  EXPECT_EQ(n->transition(), ts[3].get());
  EXPECT_EQ(it1->next(), nullptr);
}

TEST(DiscreteStorageTest, KeysOnlyDecide) {
  JobSettings job;
  FakeState a(job, {1, 2}), b(job, {1, 2}, 5, 9), c(job, {1, 3});
  VSStateEqStorage sa(a), sb(b), sc(c);
  // a and b share the key {1, 2}, so neither storage is less than the other and an ordered
  // container would treat them as one entry.
  EXPECT_FALSE(sa.less(sb));  // differ only outside the key
  EXPECT_FALSE(sb.less(sa));
  EXPECT_TRUE(sa.less(sc));
  EXPECT_FALSE(sc.less(sa));
  EXPECT_TRUE(sa.equals(b));
  EXPECT_FALSE(sa.equals(c));
  std::unique_ptr<uint8_t[]> k = sc.key();
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[1], 3);

  VSStateMergeStorage m;
  EXPECT_FALSE(m.addr(a, nullptr));
  EXPECT_EQ(m.size(), 1u);
  VSStateRIncStorage r(a);
  EXPECT_EQ(r.node(), &a);
  EXPECT_FALSE(r.contains(b));
  EXPECT_FALSE(r.is_contained_in(b));
}

TEST(DiscreteStorageTest, AFreedNodeClearsItsStorage) {
  JobSettings job;
  // On the heap, so that the node can go while the storage that points to it is still in scope.
  auto* a = new FakeState(job, {1});
  VSStateRIncStorage r(*a);
  delete a;
  EXPECT_EQ(r.node(), nullptr);
}

}  // namespace
}  // namespace tivak_test

namespace tivak_test {
namespace {

TEST(ComparatorTest, BytesAndStoragesAndNodes) {
  const uint8_t a[] = {1, 2, 9}, b[] = {1, 3, 0};
  // The second byte decides, 2 < 3; the third pair, 9 and 0, would say the opposite but lies
  // beyond the length of 2.
  EXPECT_TRUE((LtBytes{2}(a, b)));
  EXPECT_FALSE((LtBytes{2}(b, a)));
  EXPECT_FALSE((LtBytes{1}(a, b)));  // equal over one byte
  JobSettings job;
  FakeState x(job, {1}, 0, 1), y(job, {1}, 0, 2), cheap(job, {9}, 0, 0, 1);
  // Same key, upper bounds 1 and 2: a comparison that stopped at the key would find neither less.
  FakeEqStorage sx(x, 0, 1), sy(y, 0, 2);
  EXPECT_TRUE(LtEq()(&sx, &sy));
  EXPECT_FALSE(LtEq()(&sy, &sx));
  EXPECT_TRUE(LtNodes()(&x, &y));
  EXPECT_TRUE(LtNodesCost()(&x, &cheap));
  EXPECT_FALSE(LtNodesCost()(&cheap, &x));
}

}  // namespace
}  // namespace tivak_test
