// Inclusion storages of state classes and clock zones: the one-scan answer
// (relate) agrees with the two questions asked one by one, on every pair
// of states a small model reaches, convex unions included. Merge storages,
// which hold their first domain inline, answer and count like a union of
// the same domains.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "states/timed_model.hpp"
#include "states/vsclass.hpp"
#include "states/vzone.hpp"

namespace tivak_timed_test {
namespace {

const DBM& domain_of(const VSClass& s) { return s.domain(); }
const DBM& domain_of(const VZone& s) { return s.zone(); }

// States that free children before their parents.
template <class State>
struct Reached {
  std::vector<std::unique_ptr<State>> all;
  ~Reached() {
    while (!all.empty()) all.pop_back();
  }
};

// The states of firing sequences of up to three steps, and copies with a
// firing date fixed, all of one discrete state (no actions).
template <class State>
void reach(TimedModel& m, State& init, std::vector<std::unique_ptr<State>>& all) {
  all.push_back(std::make_unique<State>(init));
  for (size_t from = 0, to = 1, depth = 0; depth < 3; ++depth, from = to, to = all.size())
    for (size_t s = from; s < to; ++s)
      for (uint32_t p = 0; p < all[s]->enabled_count(); ++p)
        if (all[s]->firable(p))
          all.push_back(std::unique_ptr<State>(static_cast<State*>(all[s]->successor(p))));
  for (int v = 0; v <= 4; ++v) {
    auto d = std::make_unique<State>(init);
    if (d->set_firing_date(uint32_t(v % 2), m.date(v), 1)) all.push_back(std::move(d));
  }
}

template <class State>
void expect_relate_agrees() {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  m.add("t3", {2, 6});
  State init(m.finish());
  Reached<State> r;
  reach(m, init, r.all);
  const auto& all = r.all;
  ASSERT_GT(all.size(), 20u);
  int seen[3] = {0, 0, 0}, convex = 0;
  for (const auto& a : all) {
    std::unique_ptr<RIncStorage> s(a->rinc_storage());
    for (const auto& b : all) {
      const RIncRelation want = s->contains(*b)          ? RINC_CONTAINS
                                : s->is_contained_in(*b) ? RINC_CONTAINED
                                                         : RINC_NEITHER;
      ASSERT_EQ(s->relate(*b), want) << a->to_string() << "\nagainst\n" << b->to_string();
      ++seen[want];
      convex += domain_of(*a).relation(domain_of(*b)) == DBM_CONVEX_UNION;
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_GT(seen[k], 5) << k;
  EXPECT_GT(convex, 0);
}

TEST(DomainStorageTest, ClassInclusionStoragesAnswerBothQuestionsInOneScan) {
  expect_relate_agrees<VSClass>();
}

TEST(DomainStorageTest, ZoneInclusionStoragesAnswerBothQuestionsInOneScan) {
  expect_relate_agrees<VZone>();
}

// Random sequences of the reached states go into a merge storage and into
// a DBMUnion by add_reduce: the same answers and member counts throughout.
// The third transition's upper bound decides how wide the stored bounds
// are: all in one byte (6), some in one byte and some in two, so that the
// hull of two classes packed in one byte needs two (64), all in two
// (600), all in four (400000). Storages are made on the heap and in an arena.
struct MergeCase {
  int upper;
  bool in_arena;
};

template <class State>
void expect_merge_like_union(const MergeCase& c) {
  TimedModel m;
  m.add("t1", {0, 4});
  m.add("t2", {1, 3});
  m.add("t3", {2, c.upper});
  State init(m.finish());
  Reached<State> r;
  reach(m, init, r.all);
  std::mt19937 gen(7);
  ByteArena arena;
  int added = 0, covered = 0, grown = 0;
  for (int t = 0; t < 200; ++t) {
    std::vector<State*> seq;
    for (const auto& a : r.all) seq.push_back(a.get());
    std::shuffle(seq.begin(), seq.end(), gen);
    seq.resize(1 + t % 8);
    MergeStorage* s = c.in_arena ? seq[0]->merge_storage_in(arena) : seq[0]->merge_storage();
    ASSERT_NE(s, nullptr);
    DBMUnion want(domain_of(*seq[0]).dimension());
    want.add_reduce(domain_of(*seq[0]));
    for (size_t k = 1; k < seq.size(); ++k) {
      const bool a = want.add_reduce(domain_of(*seq[k]));
      ASSERT_EQ(s->addr(*seq[k], nullptr), a) << k;
      ASSERT_EQ(s->size(), want.size()) << k;
      (a ? added : covered) += 1;
    }
    grown += want.size() > 1;
    if (c.in_arena) {
      s->~MergeStorage();
    } else {
      delete s;
    }
  }
  EXPECT_GT(added, 100);
  EXPECT_GT(covered, 50);
  EXPECT_GT(grown, 50);
}

const MergeCase merge_cases[] = {
    {6, false}, {6, true}, {64, true}, {600, false}, {600, true}, {400000, true},
};

TEST(DomainStorageTest, ClassMergeStoragesAnswerLikeAUnion) {
  for (const MergeCase& c : merge_cases) {
    SCOPED_TRACE(c.upper);
    expect_merge_like_union<VSClass>(c);
  }
}

TEST(DomainStorageTest, ZoneMergeStoragesAnswerLikeAUnion) {
  for (const MergeCase& c : merge_cases) {
    SCOPED_TRACE(c.upper);
    expect_merge_like_union<VZone>(c);
  }
}

}  // namespace
}  // namespace tivak_timed_test
