// Split cost state classes and the minimum-cost search, checked against
// oracles that do not share their reasoning:
// - coverage: along the classes a search meets, the regions of the pieces
//   of every successor lie in the firing domain of the state class built by
//   the same firing, and every integer valuation of that domain lies in
//   some piece (a reachable valuation is never lost);
// - minimum cost: a search over concrete runs whose firing dates are
//   integers (Dijkstra over valuations and integer clocks). Every interval
//   of these models is closed with integer ends, so the dates of a
//   cheapest run can be taken integral: along one transition sequence the
//   feasible dates form a polyhedron of integral difference constraints,
//   whose vertices are integral;
// - replay: the recorded trace fires from a fresh initial class, ends in a
//   goal, and the cheapest cost along it is the optimum;
// - covering: the passed list of the search (PassedCostPieces) says a
//   class is covered only when at every point of a fine grid of its domain
//   some stored class holds that point at no higher cost.
// The models are small random ones (fixed seed) and hand-written ones with
// point intervals, which force ties between candidate bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cost/cvsclass_sp.hpp"
#include "cost/cvsclass_sp_passed.hpp"
#include "cost/priority_queue.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/cost_oracle_models.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "properties/search_support.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using namespace cost_oracle;

JobSettings cost_settings(Parsed& p) {
  JobSettings s = p.job(0);
  s.mode = 1;
  s.zones = false;
  s.no_abstract = true;
  s.has_cost = true;
  return s;
}

// Whether the valuation x / q (x[0] = 0) satisfies every bound of d.
bool holds_at(const DBM& d, const std::vector<int>& x, int q = 1) {
  const unsigned n = d.dimension();
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      if (i == j) continue;
      const time_bound b = d(i, j);
      if (!b.is_finite()) continue;
      const int64_t diff = int64_t(x[i]) - x[j], bound = int64_t(b.value()) * q;
      if (b.is_strict() ? diff >= bound : diff > bound) return false;
    }
  return true;
}

// Calls `visit` with every valuation x / q of d whose coordinates lie
// within their bounds (`above` steps above the lower one when unbounded).
template <class F>
void grid_points(const DBM& d, int q, int above, F visit) {
  const unsigned n = d.dimension();
  std::vector<int> lo(n, 0), hi(n, 0), x(n, 0);
  for (unsigned i = 1; i < n; ++i) {
    lo[i] = -d(0, i).value() * q;
    hi[i] = d(i, 0).is_finite() ? d(i, 0).value() * q : lo[i] + above;
    x[i] = lo[i];
  }
  for (;;) {
    if (holds_at(d, x, q)) visit(x);
    unsigned k = 1;
    while (k < n && x[k] == hi[k]) x[k] = lo[k], ++k;
    if (k >= n) return;
    ++x[k];
  }
}

TEST(MincostOracle, PieceRegionsCoverTheFiringDomainOfEverySuccessor) {
  use_colors = false;
  int successors = 0, split = 0;
  for (const OModel& m : all_models()) {
    SCOPED_TRACE(m.name + "\n" + model_text(m));
    Parsed p(model_text(m) + "check EF (s == 9)\n");
    ASSERT_TRUE(p.ok());
    JobSettings job = cost_settings(p);
    // Breadth-first over the classes the search would store, to a bound.
    std::vector<std::unique_ptr<PWNode>> nodes;
    nodes.emplace_back(CVSClassSp::init(job));
    for (size_t next = 0; next < nodes.size() && nodes.size() < 80; ++next) {
      auto& c = static_cast<CVSClassSp&>(*nodes[next]);
      for (uint32_t i = 0; i < c.enabled_count(); ++i) {
        if (!c.firable(i)) continue;
        std::unique_ptr<CVSClassSp> s(static_cast<CVSClassSp*>(c.successor(i)));
        ++successors;
        if (s->pieces().size() > 1) ++split;
        const DBM& domain = s->domain();
        for (size_t k = 0; k < s->pieces().size(); ++k) {
          const DBMRelation r = s->region(k).relation(domain);
          EXPECT_TRUE(r == DBM_EQUAL || r == DBM_INCLUDED) << s->to_string();
        }
        grid_points(domain, 1, 4, [&](const std::vector<int>& x) {
          bool covered = false;
          for (size_t k = 0; k < s->pieces().size() && !covered; ++k)
            covered = holds_at(s->region(k), x);
          std::string point;
          for (size_t v = 1; v < x.size(); ++v) point += std::to_string(x[v]) + " ";
          EXPECT_TRUE(covered) << "after " << c.enabled_transition(i)->name() << " at " << point
                               << "\n"
                               << s->to_string();
        });
      }
      std::unique_ptr<PWNiterator> it(c.successors());
      while (PWNode* t = it->next()) nodes.emplace_back(t);
    }
    while (!nodes.empty()) nodes.pop_back();
  }
  // The models do split successors, so the elimination is exercised.
  EXPECT_GT(split, successors / 20);
}

TEST(MincostOracle, MinimumCostMatchesIntegerDatesAndTheTraceReplays) {
  use_colors = false;
  int reached = 0;
  for (const OModel& m : all_models()) {
    const int64_t expected = brute_min_cost(m);
    SCOPED_TRACE(m.name + "\n" + model_text(m) + "brute force: " + std::to_string(expected));
    Parsed p(model_text(m) + "check mincost (s == " + std::to_string(m.goal) + ")\n");
    ASSERT_TRUE(p.ok());
    auto& job = static_cast<PropertyJob&>(p.job(0));
    current_cts = job.model();
    interrupted = false;
    std::unique_ptr<PState> s0(job.initial_state());
    std::unique_ptr<PResult> r(job.property()->check(*s0));
    const auto& result = static_cast<const CostResult&>(*r);
    EXPECT_EQ(result.status(), 2);
    if (expected < 0) {
      EXPECT_TRUE(result.is_undefined());
      EXPECT_EQ(result.trace_count(), 0u);
      continue;
    }
    ++reached;
    ASSERT_FALSE(result.is_undefined());
    EXPECT_EQ(result.cost(), Avalue(int(expected)));
    ASSERT_EQ(result.traces().size(), 1u);
    // Replay: the transitions fire in turn; the last class is a goal whose
    // cheapest cost is the optimum.
    std::vector<std::unique_ptr<PWNode>> path;
    PWNode* at = s0.get();
    for (const Transition* t : result.traces().front()) {
      PWNode* next = at->successor_named(*t);
      ASSERT_NE(next, nullptr) << t->name();
      path.emplace_back(next);
      at = next;
    }
    auto* last = static_cast<CVSClassSp*>(at);
    EXPECT_EQ(last->to_string().rfind("s=" + std::to_string(m.goal) + " ", 0), 0u)
        << last->to_string();
    EXPECT_EQ(last->cost(), Avalue(int(expected))) << last->to_string();
    while (!path.empty()) path.pop_back();
    r.reset();
    EXPECT_EQ(s0->reference_count(), 0);
  }
  EXPECT_GT(reached, 20);
}

// The value of the class's expression at x / q.
Avalue cost_at(const CVSClassSp& c, const std::vector<int>& x, int q) {
  const LinearExpression& e = c.pieces().front().cost;
  std::vector<int> k(x.size());
  e.get_coefficients(unsigned(x.size()), k.data());
  int64_t s = 0;
  for (size_t i = 1; i < x.size(); ++i) s += int64_t(k[i]) * x[i];
  return e.constant() + Avalue(int(s), 0, 0, q);
}

TEST(MincostOracle, PassedListCoversAClassOnlyWhereStoredClassesAreNoDearer) {
  use_colors = false;
  // Two models with open bounds, whose cost classes straddle the pieces of
  // each other (the least cost of their goals grew without end once the
  // list covered a class by one stored class only), then the oracle models.
  std::vector<std::string> texts = {
      "initially { int x = 1; int y = 0; int s = 0; }\n"
      "transition t1 [3, 3] when (true) { y = (y + 1) % 2; }\n"
      "transition t2 [1, 1] when (x != 2) { s = 0; }\n"
      "transition [cost = 1] t3 [2, 3] when (true) { y = 0; }\n"
      "transition [cost = 1] t4 [0, 2) when (true) { y = (y + 1) % 2; }\n"
      "transition t5 [3, inf) when (true) { x = (x + 2) % 3; }\n"
      "cost_rate 0 + 2 * y\n",
      "initially { int x = 0; int y = 0; int s = 0; }\n"
      "transition [cost = 1] a (0, 2) when (true) { y = (y + 1) % 2; }\n"
      "transition b (1, 3] when (y == 1) { x = (x + 1) % 2; }\n"
      "transition [cost = 2] c [2, 2] when (true) { y = 0; }\n"
      "cost_rate 1 + 2 * x\n"};
  for (const OModel& m : hand_models()) texts.push_back(model_text(m));
  const int q = 2;
  uint64_t covered = 0, jointly = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Parsed p(text + "check mincost (s == 9)\n");
    ASSERT_TRUE(p.ok());
    JobSettings job = cost_settings(p);
    PriorityQueue<LtNodesCost> waiting(job);
    PassedCostPieces passed(waiting, property::search::key_length(job));
    // Breadth-first over the piece classes, every one put into the list;
    // every class stored stays alive, so that the test reads them all.
    std::vector<std::unique_ptr<PWNode>> met;
    met.emplace_back(CVSClassSp::init(job));
    for (size_t next = 0; next < met.size() && met.size() < 600; ++next) {
      auto* c = static_cast<CVSClassSp*>(met[next].get());
      std::unique_ptr<PWNiterator> it(c->successors());
      while (PWNode* t = it->next()) {
        auto* n = static_cast<CVSClassSp*>(t);
        std::unique_ptr<PWNode> owned(n);
        if (passed.put(n) == 0) {
          met.push_back(std::move(owned));
          continue;
        }
        ++covered;
        std::vector<const CVSClassSp*> same;
        for (const auto& m : met) {
          const auto* o = static_cast<const CVSClassSp*>(m.get());
          if (o->key_size() == n->key_size() &&
              std::equal(o->key_bytes(), o->key_bytes() + o->key_size(), n->key_bytes()))
            same.push_back(o);
        }
        grid_points(n->domain(), q, 3 * q, [&](const std::vector<int>& x) {
          const Avalue mine = cost_at(*n, x, q);
          bool held = false;
          for (const CVSClassSp* o : same)
            if (holds_at(o->domain(), x, q) && cost_at(*o, x, q) <= mine) held = true;
          EXPECT_TRUE(held) << n->to_string();
        });
      }
    }
    jointly += passed.covered_jointly();
    while (!met.empty()) met.pop_back();
  }
  EXPECT_GT(covered, 100u);
  // Some classes are covered only by several stored ones together.
  EXPECT_GT(jointly, 10u);
}

}  // namespace
}  // namespace tivak
