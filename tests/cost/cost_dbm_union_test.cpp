// Unions of priced zones: the pruning adds under the three rules (examples
// and a point oracle: pruning keeps the best value at every point), merging
// under the maximum rule, the intersections, copy-on-write sharing, the
// cost at the origin and the coverage of unions.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cost/cost_dbm_test_util.hpp"
#include "cost/cost_dbm_union.hpp"
#include "numeric/dbm_union.hpp"

namespace tivak_test {
namespace {

using tivak::DBMUnion;

// One clock lo <= x <= hi with the constant cost c.
CostDBM flat(int lo, int hi, int c) { return priced(interval(lo, hi), {0, 0}, le(c)); }

std::vector<const CostDBM*> handles(const CostDBMUnion& u) {
  std::vector<const CostDBM*> h;
  for (const auto& p : u) h.push_back(p.get());
  return h;
}

std::vector<std::string> texts(const CostDBMUnion& u) {
  std::vector<std::string> t;
  for (const auto& p : u) t.push_back(p->to_string());
  return t;
}

TEST(CostDBMUnion, AddMinSkipsACoveredZone) {
  CostDBMUnion u(2);
  u.add_min(priced(interval(0, 5), {0, 1}, le(0)));  // cost x
  const auto before = handles(u);
  u.add_min(flat(1, 2, 5));  // dearer than x on [1, 2]
  u.add_min(flat(0, 5, 5));  // as dear at x = 5
  EXPECT_EQ(handles(u), before);
}

TEST(CostDBMUnion, AddMinErasesTheZonesItCovers) {
  CostDBMUnion u(2);
  u.add_min(flat(0, 1, 10));
  u.add_min(flat(7, 9, 1));
  u.add_min(flat(5, 6, 3));
  u.add_min(flat(0, 6, 2));
  EXPECT_EQ(texts(u), (std::vector<std::string>{flat(7, 9, 1).to_string(),
                                                flat(0, 6, 2).to_string()}));
}

TEST(CostDBMUnion, AnEqualPieceIsNotAdded) {
  const CostDBM a = priced(interval(1, 4), {0, 2}, le(3));
  const std::vector<std::function<void(CostDBMUnion&)>> rules = {
      [&](CostDBMUnion& u) { u.add_min(a); },
      [&](CostDBMUnion& u) { u.add_max(a); },
      [&](CostDBMUnion& u) { u.add_exact(a); },
  };
  for (size_t k = 0; k < rules.size(); ++k) {
    SCOPED_TRACE(k);
    CostDBMUnion u(2);
    u.add(a);
    const auto before = handles(u);
    rules[k](u);
    EXPECT_EQ(handles(u), before);
  }
}

TEST(CostDBMUnion, ExactRuleKeepsDifferentCosts) {
  CostDBMUnion u(2);
  u.add_exact(flat(0, 4, 3));
  u.add_exact(flat(1, 2, 2));  // inside, other cost: kept
  u.add_exact(flat(1, 2, 3));  // inside, same cost: covered
  EXPECT_EQ(u.size(), 2u);
  u.add_exact(flat(0, 5, 3));  // covers the first at equal cost
  EXPECT_EQ(texts(u), (std::vector<std::string>{flat(1, 2, 2).to_string(),
                                                flat(0, 5, 3).to_string()}));
}

TEST(CostDBMUnion, EmptyZonesAreRefused) {
  CostDBM e = flat(0, 4, 1);
  e.intersect(interval(6, 7));
  ASSERT_TRUE(e.is_empty());
  CostDBMUnion u(2);
  u.add(flat(0, 1, 0));
  u.push(std::make_shared<CostDBM>(e));
  u.add(e);
  u.add_min(e);
  EXPECT_EQ(u.size(), 1u);
  EXPECT_TRUE(CostDBMUnion(e).empty());
}

TEST(CostDBMUnion, IntersectUnionWithNoMemberEmpties) {
  CostDBMUnion u(2);
  u.add(flat(0, 1, 0));
  u.intersect_union_max(DBMUnion(2u));
  EXPECT_TRUE(u.empty());
}

TEST(CostDBMUnion, MergeMax) {
  CostDBMUnion u(2);
  u.add(flat(0, 4, 0));
  u.add(flat(10, 11, 0));
  CostDBMUnion in(2);
  in.add(flat(1, 2, -1));  // covered: the union's value 0 is larger
  in.add(flat(5, 6, 1));
  in.add(flat(5, 7, 5));  // covers the previous one dearer: both are new
  in.add(flat(9, 12, 1));  // covers [10, 11] dearer: that piece goes
  CostDBMUnion out(2);
  u.merge_max(out, in);
  const auto& p = in.pieces();
  EXPECT_EQ(handles(out), (std::vector<const CostDBM*>{p[1].get(), p[2].get(), p[3].get()}));
  EXPECT_EQ(texts(u), (std::vector<std::string>{flat(0, 4, 0).to_string(), p[1]->to_string(),
                                                p[2]->to_string(), p[3]->to_string()}));
  // Nothing new: out stays empty.
  CostDBMUnion none(2);
  u.merge_max(none, in);
  EXPECT_TRUE(none.empty());
}

// Every in-place operation on a union that shares pieces with another
// (a copy, push_all, merge_max; the pruning adds of a whole union may share
// too) leaves the other's pieces alone.
TEST(CostDBMUnion, CopyOnWrite) {
  const DBM box = zone(2, {{0, 1, le(-1)}, {1, 0, le(3)}});
  const int map[] = {0, 1, 2};
  const struct {
    const char* what;
    std::function<void(CostDBMUnion&)> op;
  } cases[] = {
      {"intersect", [&](CostDBMUnion& u) { u.intersect(box); }},
      {"intersect_union_min", [&](CostDBMUnion& u) { u.intersect_union_min(DBMUnion(box)); }},
      {"constrain", [](CostDBMUnion& u) { u.constrain(1, 0, le(2)); }},
      {"remap", [&](CostDBMUnion& u) { u.remap(map, 3); }},
      {"add_offset", [](CostDBMUnion& u) { u.add_offset(le(-3)); }},
  };
  const struct {
    const char* what;
    std::function<CostDBMUnion(const CostDBMUnion&)> build;
    bool shares;
  } builders[] = {
      {"copy", [](const CostDBMUnion& a) { return CostDBMUnion(a); }, true},
      {"push_all",
       [](const CostDBMUnion& a) {
         CostDBMUnion b(2);
         b.push_all(a);
         return b;
       },
       true},
      {"merge_max",
       [](const CostDBMUnion& a) {
         CostDBMUnion b(2), out(2);
         b.merge_max(out, a);
         return b;
       },
       true},
      {"add_all_min",
       [](const CostDBMUnion& a) {
         CostDBMUnion b(2);
         b.add_all_min(a);
         return b;
       },
       false},
      {"add_all_max",
       [](const CostDBMUnion& a) {
         CostDBMUnion b(2);
         b.add_all_max(a);
         return b;
       },
       false},
      {"add_all_exact",
       [](const CostDBMUnion& a) {
         CostDBMUnion b(2);
         b.add_all_exact(a);
         return b;
       },
       false},
  };
  for (const auto& m : builders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(m.what) + ", " + c.what);
      CostDBMUnion a(2);
      a.add(priced(interval(0, 4), {0, 2}, le(1)));
      a.add(priced(interval(2, 6), {0, -1}, le(5)));
      const auto ha = handles(a);
      const auto ta = texts(a);
      CostDBMUnion b = m.build(a);
      EXPECT_EQ(texts(b), ta);
      if (m.shares) {
        EXPECT_EQ(handles(b), ha);
      }
      c.op(b);
      EXPECT_TRUE(offsets_at_corners(b));
      EXPECT_EQ(handles(a), ha);
      EXPECT_EQ(texts(a), ta);
      EXPECT_NE(texts(b), ta);
      for (const auto* h : handles(b)) EXPECT_EQ(std::count(ha.begin(), ha.end(), h), 0);
    }
  // A union holding its pieces alone is changed in place.
  CostDBMUnion a(2);
  a.add(flat(0, 4, 1));
  const auto ha = handles(a);
  a.constrain(1, 0, le(2));
  a.add_offset(le(1));
  EXPECT_EQ(handles(a), ha);
  EXPECT_EQ(a.pieces()[0]->offset(), le(2));
}

TEST(CostDBMUnion, SharingAndPrivateCopies) {
  CostDBMUnion a(2);
  a.add(flat(0, 4, 1));
  a.add(flat(5, 6, 2));
  CostDBMUnion pushed(2);
  pushed.push_all(a);
  EXPECT_EQ(handles(pushed), handles(a));
  CostDBMUnion assigned(7);
  assigned.add(flat(8, 9, 0));
  assigned.assign(a);
  EXPECT_EQ(assigned.dimension(), 2);
  EXPECT_EQ(texts(assigned), texts(a));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NE(assigned.pieces()[i], a.pieces()[i]);
}

TEST(CostDBMUnion, CostAtOrigin) {
  CostDBMUnion u(2);
  EXPECT_EQ(u.cost_at_origin(), time_bound::minus_infinity);
  u.add(flat(1, 3, 0));
  EXPECT_EQ(u.cost_at_origin(), time_bound::minus_infinity);
  u.add(priced(interval(0, 3), {0, 5}, le(4)));
  u.add(flat(0, 1, 7));
  u.add(flat(2, 3, 100));
  EXPECT_EQ(u.cost_at_origin(), le(7));
}

TEST(CostDBMUnion, CoversDearer) {
  CostDBMUnion u(2);
  EXPECT_FALSE(u.covers_dearer(flat(0, 1, 0)));
  EXPECT_TRUE(u.covers_dearer(CostDBMUnion(2)));
  u.add(flat(0, 2, 0));
  u.add(flat(2, 4, 0));
  EXPECT_TRUE(u.covers_dearer(CostDBMUnion(2)));
  EXPECT_TRUE(u.covers_dearer(flat(3, 4, -1)));
  // Covered only by both pieces together.
  EXPECT_FALSE(u.covers_dearer(flat(1, 3, -1)));
  CostDBMUnion v(2);
  v.add(flat(0, 1, -2));
  v.add(flat(3, 4, 0));
  EXPECT_TRUE(u.covers_dearer(v));
  v.add(flat(1, 3, -1));
  EXPECT_FALSE(u.covers_dearer(v));
}

TEST(CostDBMUnion, Zones) {
  CostDBMUnion u(2);
  u.add(flat(0, 2, 0));
  u.add(flat(1, 4, 3));
  const DBMUnion z = u.zones();
  EXPECT_EQ(z.dimension(), 2u);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z.members().front()->to_string(), interval(0, 2).to_string());
  EXPECT_EQ(z.members().back()->to_string(), interval(1, 4).to_string());
}

// ---- point oracle of the rules ----------------------------------------------

enum Rule { kMin, kMax, kExact };

// The values at p of the priced zones holding it (G times the value).
std::multiset<int64_t> values_at(const std::vector<CostDBM>& zs, const Point& p, int64_t G) {
  std::multiset<int64_t> v;
  for (const CostDBM& z : zs)
    if (in(z, p, G)) v.insert(cost_at(z, p, G));
  return v;
}

std::vector<CostDBM> pieces_of(const CostDBMUnion& u) {
  std::vector<CostDBM> v;
  for (const auto& p : u) v.push_back(*p);
  return v;
}

// At every point: held by some piece exactly when held by some zone given;
// the least (largest) value the same under the minimum (maximum) rule; and
// under the exact rule the same set of values.
void expect_same_function(const std::vector<CostDBM>& given, const CostDBMUnion& u, Rule rule,
                          unsigned n, int top) {
  const std::vector<CostDBM> kept = pieces_of(u);
  for (const Point& p : grid(n, top, 2)) {
    const auto a = values_at(given, p, 2), b = values_at(kept, p, 2);
    ASSERT_EQ(a.empty(), b.empty());
    if (a.empty()) continue;
    if (rule == kMin) {
      ASSERT_EQ(*a.begin(), *b.begin());
    } else if (rule == kMax) {
      ASSERT_EQ(*a.rbegin(), *b.rbegin());
    } else {
      ASSERT_EQ(std::set<int64_t>(a.begin(), a.end()), std::set<int64_t>(b.begin(), b.end()));
    }
  }
}

TEST(CostDBMUnion, PruningKeepsTheBestValue) {
  Rand r(113);
  for (int round = 0; round < 150; ++round) {
    const unsigned n = unsigned(r.range(2, 3));
    const Rule rule = Rule(round % 3);
    std::vector<CostDBM> given;
    CostDBMUnion u{int(n)};
    const int count = r.range(2, 7);
    for (int t = 0; t < count; ++t) {
      // Few rates and offsets, so that pieces often cover one another.
      given.push_back(priced(random_zone(r, n, 4, true, false), random_rates(r, n, 0, 1),
                             le(r.range(0, 3))));
      if (rule == kMin) u.add_min(given.back());
      if (rule == kMax) u.add_max(given.back());
      if (rule == kExact) u.add_exact(given.back());
    }
    SCOPED_TRACE(round);
    EXPECT_LE(u.size(), given.size());
    EXPECT_TRUE(offsets_at_corners(u));
    expect_same_function(given, u, rule, n, 4);
    // The intersections: the zones given, cut by a DBM or by each member of
    // a DBMUnion.
    DBMUnion cut(n);
    cut.append(random_zone(r, n, 4, true, false));
    cut.append(random_zone(r, n, 4, true, false));
    std::vector<CostDBM> cut_given;
    for (const auto& m : cut)
      for (const CostDBM& g : given) {
        cut_given.push_back(g);
        cut_given.back().intersect(*m);
      }
    CostDBMUnion v(u);
    if (rule == kMin) v.intersect_union_min(cut);
    if (rule == kMax) v.intersect_union_max(cut);
    if (rule == kExact) v.intersect_union_exact(cut);
    EXPECT_TRUE(offsets_at_corners(v));
    expect_same_function(cut_given, v, rule, n, 4);
    const DBM& first = *cut.members().front();
    std::vector<CostDBM> first_given;
    for (const CostDBM& g : given) {
      first_given.push_back(g);
      first_given.back().intersect(first);
    }
    CostDBMUnion w(u);
    w.intersect(first);
    EXPECT_TRUE(offsets_at_corners(w));
    expect_same_function(first_given, w, rule, n, 4);
    for (const auto& p : w) EXPECT_FALSE(p->is_empty());
    // A constraint and a discrete cost on every piece: what pruning
    // dropped stays dominated.
    const unsigned i = unsigned(r.range(0, int(n) - 1));
    unsigned j = unsigned(r.range(0, int(n) - 2));
    if (j >= i) ++j;
    const time_bound b(r.range(-3, 3), r.coin()), k(r.range(-3, 3), true);
    for (CostDBM& g : given) {
      g.constrain(i, j, b);
      g.add_offset(k);
    }
    CostDBMUnion x(u);
    x.constrain(i, j, b);
    x.add_offset(k);
    EXPECT_TRUE(offsets_at_corners(x));
    expect_same_function(given, x, rule, n, 4);
    for (const auto& p : x) EXPECT_FALSE(p->is_empty());
  }
}

}  // namespace
}  // namespace tivak_test
