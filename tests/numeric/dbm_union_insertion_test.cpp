// Insertion with reduction against a plain reference: the straightforward
// procedure (each zone of a first-in first-out worklist compared with every
// member from the front by DBM::relation, members it includes dropped,
// convex pairs merged into their hull and put back on the worklist) must
// give, after every addition, the same answer and the same members, byte
// for byte and in the same order, as DBMUnion::add_reduce, which compares
// on the members' images. Random zones of many dimensions, with small
// bounds and with bounds that need two and four bytes (so that the images
// widen mid-way), drawn as variations of a few seeds so that inclusions and
// convex unions are frequent; element-wise operations between additions
// make the images stale.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_union.hpp"

using tivak::DBM;
using tivak::DBMRelation;
using tivak::DBMUnion;
using tivak::time_bound;

namespace {

// The reference: members in a list, every test a full DBM::relation.
class ReferenceUnion {
 public:
  bool add_reduce(const DBM& d) {
    if (d.is_empty()) return false;
    bool result = true;
    std::list<std::unique_ptr<DBM>> work;
    work.push_back(std::make_unique<DBM>(d));
    for (bool first = true; !work.empty(); first = false) {
      std::unique_ptr<DBM> cur = std::move(work.front());
      work.pop_front();
      bool merged = false;
      for (auto it = members_.begin(); it != members_.end();) {
        const DBMRelation r = cur->relation(**it);
        if (r == tivak::DBM_INCLUDES) {
          it = members_.erase(it);
        } else if (r == tivak::DBM_CONVEX_UNION) {
          (*it)->hull_assign(*cur);
          auto next = std::next(it);
          work.splice(work.end(), members_, it);
          it = next;
          merged = true;
        } else if (r == tivak::DBM_EQUAL || r == tivak::DBM_INCLUDED) {
          // d itself inside a member is nothing new; a hull inside one
          // still brought d's points.
          if (first) result = false;
          merged = true;
          break;
        } else {
          ++it;
        }
      }
      if (!merged) members_.push_back(std::move(cur));
    }
    return result;
  }
  void up() {
    for (auto& m : members_) m->up();
  }
  const std::list<std::unique_ptr<DBM>>& members() const { return members_; }

 private:
  std::list<std::unique_ptr<DBM>> members_;
};

struct Rand {
  std::mt19937 gen;
  explicit Rand(unsigned seed) : gen(seed) {}
  int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
};

// A closed, non-empty zone of dimension n whose bounds are multiples of
// `scale` (plus small offsets), clocks >= 0.
DBM seed_zone(Rand& r, unsigned n, int scale) {
  for (;;) {
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound(-scale * r.range(0, 2), r.range(0, 3) != 0));
      if (r.range(0, 3) != 0) d.constrain(i, 0, time_bound(scale * r.range(2, 5), r.range(0, 3) != 0));
    }
    for (unsigned t = 0; t < n / 2 + 1 && n > 2; ++t) {
      const unsigned i = unsigned(r.range(1, int(n) - 1));
      unsigned j = unsigned(r.range(1, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(scale * r.range(-1, 3), r.range(0, 1) != 0));
    }
    if (!d.is_empty()) return d;
  }
}

// A variation of z: tightened or loosened in one entry, time-elapsed, or
// shifted along one clock (the moves that make inclusions and convex
// unions), or z itself.
DBM vary(Rand& r, const DBM& z, int scale) {
  const unsigned n = z.dimension();
  DBM d(z);
  const unsigned i = unsigned(r.range(0, int(n) - 1));
  unsigned j = unsigned(r.range(0, int(n) - 2));
  if (j >= i) ++j;
  switch (r.range(0, 4)) {
    case 0: {
      const int lo = d(j, i) == time_bound::infinity ? -3 * scale : -d(j, i).value();
      d.constrain(i, j, time_bound(lo + r.range(0, 2 * scale), r.range(0, 1) != 0));
      break;
    }
    case 1:
      if (i != 0) {
        d(i, 0) = time_bound::infinity;
        d.close();
      }
      break;
    case 2:
      d.up();
      break;
    case 3:
      if (i != 0 && d(i, 0) != time_bound::infinity) {
        d(i, 0) = d(i, 0).add_int(r.range(1, scale));
        d.close();
      }
      break;
    default:
      break;
  }
  return d.is_empty() ? z : d;
}

void expect_same(const DBMUnion& u, const ReferenceUnion& ref, const std::string& where) {
  ASSERT_EQ(u.size(), ref.members().size()) << where;
  auto it = ref.members().begin();
  for (const auto& m : u) {
    ASSERT_EQ(m->compare_bytes(**it), 0) << where << "\n" << m->to_string() << "vs\n"
                                         << (*it)->to_string();
    ASSERT_FALSE(m->is_empty()) << where;
    ++it;
  }
}

struct Case {
  unsigned dim_lo, dim_hi;
  int scale_lo, scale_hi;  // bounds of these magnitudes, mixed in one union
  int unions, additions;
  int seeds = 3;           // zones the additions vary
};

// Dimensions 2 to 20; bounds in one byte; in one byte and two (the images
// widen); in one, two and four. The last cases grow unions of dozens of
// members, which are indexed.
const Case cases[] = {
    {2, 6, 1, 1, 300, 60},         {7, 12, 1, 2, 150, 80},        {13, 20, 1, 1, 40, 80},
    {3, 9, 1, 100, 150, 60},       {3, 9, 2, 30000, 100, 60},     {4, 8, 1, 1, 20, 400, 40},
    {9, 14, 1, 2, 10, 500, 60},    {3, 7, 2, 200, 20, 300, 30},
};

void same_members_as_the_reference() {
  Rand r(38);
  int added = 0, covered = 0, merged = 0;
  size_t largest = 0;
  for (const Case& c : cases) {
    for (int t = 0; t < c.unions; ++t) {
      const unsigned n = unsigned(r.range(int(c.dim_lo), int(c.dim_hi)));
      std::vector<DBM> seeds;
      for (int s = 0; s < c.seeds; ++s)
        seeds.push_back(seed_zone(r, n, r.range(0, 3) == 0 ? c.scale_hi : c.scale_lo));
      DBMUnion u(n);
      ReferenceUnion ref;
      for (int a = 0; a < c.additions; ++a) {
        const DBM& from = seeds[size_t(r.range(0, c.seeds - 1))];
        DBM d = vary(r, from, from(1, 0) == time_bound::infinity ? c.scale_lo : c.scale_hi);
        if (r.range(0, 3) == 0) d = vary(r, d, c.scale_lo);
        const size_t before = u.size();
        const bool want = ref.add_reduce(d);
        const bool got = r.range(0, 1) ? u.add_reduce(d) : u.add_reduce(std::make_unique<DBM>(d));
        const std::string where = "dim " + std::to_string(n) + " addition " + std::to_string(a);
        ASSERT_EQ(got, want) << where;
        expect_same(u, ref, where);
        largest = std::max(largest, u.size());
        if (!want) ++covered;
        else if (u.size() <= before) ++merged;
        else ++added;
        // Now and then every member changes: the images are made again.
        if (r.range(0, 40) == 0) {
          u.up();
          ref.up();
          expect_same(u, ref, where + " after up");
        }
      }
      // A copy answers as the original.
      DBMUnion v(u);
      const DBM d = vary(r, seeds[0], c.scale_lo);
      ASSERT_EQ(v.add_reduce(d), ref.add_reduce(d));
      expect_same(v, ref, "copy");
    }
  }
  EXPECT_GT(added, 1000);
  EXPECT_GT(covered, 1000);
  EXPECT_GT(merged, 300);
  EXPECT_GE(largest, 40u);
}

TEST(DBMUnionInsertion, SameMembersAsTheReference) { same_members_as_the_reference(); }

// Every union indexed from its first member while it lives.
struct IndexEveryUnion {
  IndexEveryUnion() { DBMUnion::index_from_bytes(0); }
  ~IndexEveryUnion() { DBMUnion::index_from_bytes(16384); }
};

TEST(DBMUnionInsertion, SameMembersAsTheReferenceIndexed) {
  const IndexEveryUnion indexed;
  same_members_as_the_reference();
}

// The box lo_x <= x <= hi_x, lo_y <= y <= hi_y over the clocks x, y.
DBM box(int lo_x, int hi_x, int lo_y, int hi_y) {
  DBM d(3);
  d.constrain(1, 0, time_bound(hi_x, true));
  d.constrain(0, 1, time_bound(-lo_x, true));
  d.constrain(2, 0, time_bound(hi_y, true));
  d.constrain(0, 2, time_bound(-lo_y, true));
  return d;
}

// In a large union, a zone whose union with an early member is convex and
// that lies in a later member: the early member becomes the hull and goes
// to the end, though the answer is false.
TEST(DBMUnionInsertion, ConvexMemberBeforeOneThatIncludes) {
  const IndexEveryUnion indexed;
  DBMUnion u(3);
  ReferenceUnion ref;
  std::vector<DBM> zones = {box(0, 2, 0, 2), box(2, 6, 0, 6)};
  for (int k = 1; k <= 20; ++k) zones.push_back(box(10 * k, 10 * k + 2, 10 * k, 10 * k + 2));
  for (const DBM& z : zones) {
    ASSERT_TRUE(ref.add_reduce(z));
    ASSERT_TRUE(u.add_reduce(z));
  }
  expect_same(u, ref, "before");
  const DBM d = box(2, 4, 0, 2);
  ASSERT_FALSE(ref.add_reduce(d));
  ASSERT_FALSE(u.add_reduce(d));
  expect_same(u, ref, "after");
  EXPECT_EQ(u.members().back()->compare_bytes(box(0, 4, 0, 2)), 0);
}

// Two incomparable members whose unions with d are both convex and give
// one hull: the second hull lies in the first, yet d lay in no member and
// its points are new (a merge storage that answered false here lost d's
// successors). Indexed or not, the answer is true and one member is left.
TEST(DBMUnionInsertion, TwoHullsOfOneZoneLeaveItNew) {
  // Clocks a, b: a in [0, 5], b in [2, 3], b - a >= -2; and a in [0, 2],
  // b in [1, 3], b - a >= 1. d: a in [0, 5], b in [1, 3], -2 <= b - a <= 2.
  auto zone = [](int a_hi, int b_lo, int diff_lo, int diff_hi) {
    DBM z(3);
    z.constrain(0, 1, time_bound(0, true));
    z.constrain(1, 0, time_bound(a_hi, true));
    z.constrain(0, 2, time_bound(-b_lo, true));
    z.constrain(2, 0, time_bound(3, true));
    z.constrain(1, 2, time_bound(-diff_lo, true));
    if (diff_hi < 100) z.constrain(2, 1, time_bound(diff_hi, true));
    return z;
  };
  const DBM first = zone(5, 2, -2, 100), second = zone(2, 1, 1, 100), d = zone(5, 1, -2, 2);
  for (const bool indexed : {false, true}) {
    DBMUnion::index_from_bytes(indexed ? 0 : 16384);
    DBMUnion u(3);
    ReferenceUnion ref;
    for (const DBM* z : {&first, &second}) {
      ASSERT_TRUE(u.add_reduce(*z));
      ASSERT_TRUE(ref.add_reduce(*z));
    }
    ASSERT_EQ(u.size(), 2u);
    EXPECT_TRUE(ref.add_reduce(d));
    EXPECT_TRUE(u.add_reduce(d)) << (indexed ? "indexed" : "plain");
    expect_same(u, ref, indexed ? "indexed" : "plain");
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u.members().front()->compare_bytes(zone(5, 1, -2, 100)), 0);
  }
  DBMUnion::index_from_bytes(16384);
}

// The five-flag scan of the relation, entry by entry in row-major order,
// with the hull test on point sets: the union of the two covers their hull.
DBMRelation reference_relation(const DBM& a, const DBM& b) {
  const unsigned n = a.dimension();
  bool equal = true, included = true, includes = true, pa = true, pb = true, seen = false;
  unsigned c = 0, r = 0;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      if (a(i, j) < b(i, j)) {
        equal = includes = false;
        if (!seen) {
          c = j;
          r = i;
          seen = true;
        } else {
          pa = pa && c == j;
          pb = pb && r == i;
        }
      } else if (a(i, j) > b(i, j)) {
        equal = included = false;
        if (!seen) {
          c = i;
          r = j;
          seen = true;
        } else {
          pa = pa && c == i;
          pb = pb && r == j;
        }
      }
    }
  if (equal) return tivak::DBM_EQUAL;
  if (included) return tivak::DBM_INCLUDED;
  if (includes) return tivak::DBM_INCLUDES;
  if (!pa && !pb) return tivak::DBM_INCOMPARABLE;
  DBM hull(a);
  hull.hull_assign(b);
  DBMUnion both(n);
  both.append(a);
  both.append(b);
  return both.contains_dbm(hull) ? tivak::DBM_CONVEX_UNION : tivak::DBM_INCOMPARABLE;
}

// DBM::relation, which scans 16 entries at a time (and entry by entry past
// dimension 64), answers as the plain scan on pairs of related zones of
// dimension 2 to 20 and 66, every answer included.
TEST(DBMRelationScan, AnswersAsTheEntryByEntryScan) {
  Rand r(39);
  int seen[5] = {0, 0, 0, 0, 0};
  for (unsigned n = 2; n <= 21; ++n) {
    const unsigned dim = n == 21 ? 66 : n;
    for (int t = 0; t < (dim == 66 ? 20 : 300); ++t) {
      const int scale = r.range(0, 3) == 0 ? 300 : 1;
      const DBM a = seed_zone(r, dim, scale);
      DBM b = vary(r, a, scale);
      if (r.range(0, 2) == 0) b = vary(r, b, scale);
      if (r.range(0, 5) == 0) b = seed_zone(r, dim, scale);
      const DBMRelation want = reference_relation(a, b);
      ASSERT_EQ(a.relation(b), want) << "dim " << dim << "\n" << a.to_string() << "vs\n"
                                     << b.to_string();
      ++seen[want];
    }
  }
  for (int k = 0; k < 5; ++k) EXPECT_GT(seen[k], 20) << k;
}

}  // namespace
