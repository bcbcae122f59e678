// Inclusion storages of state classes and clock zones: the one-scan answer
// (relate) agrees with the two questions asked one by one, on every pair
// of states a small model reaches, convex unions included.

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace tivak_timed_test
