#include "numeric/dbm_union.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_test_util.hpp"

using tivak::DBM;
using tivak::DBMUnion;
using tivak::time_bound;
using tivak_test::le;
using tivak_test::lt;
using tivak_test::zone;

namespace {

// One clock between lo and hi, each end open or closed.
DBM interval(int lo, int hi, bool lo_open = false, bool hi_open = false) {
  return zone(2, {{1, 0, time_bound(hi, !hi_open)}, {0, 1, time_bound(-lo, !lo_open)}});
}

DBMUnion of(std::initializer_list<DBM> ds) {
  DBMUnion u(ds.begin()->dimension());
  for (const DBM& d : ds) u.append(d);
  return u;
}

}  // namespace

TEST(DBMUnion, AddReduce) {
  DBMUnion u(2);
  EXPECT_FALSE(u.add_reduce(interval(2, 1)));  // empty
  EXPECT_TRUE(u.is_empty());

  EXPECT_TRUE(u.add_reduce(interval(0, 2)));
  EXPECT_FALSE(u.add_reduce(interval(0, 2)));  // equal to a member
  EXPECT_FALSE(u.add_reduce(interval(1, 2)));  // inside a member
  EXPECT_EQ(u.size(), 1u);

  // Convex union: one member 0 <= x <= 3.
  EXPECT_TRUE(u.add_reduce(interval(1, 3)));
  EXPECT_EQ(u.to_string(), "A in [0, 3]\n");

  // A gap keeps two members.
  DBMUnion v(interval(0, 1));
  EXPECT_TRUE(v.add_reduce(interval(2, 3, true)));
  EXPECT_EQ(v.size(), 2u);

  // A newcomer that includes members removes them.
  DBMUnion w = of({interval(0, 1), interval(3, 4)});
  EXPECT_TRUE(w.add_reduce(interval(0, 5)));
  EXPECT_EQ(w.to_string(), "A in [0, 5]\n");

  // A merge whose hull merges again: [0,1] and [2,3], then [1,2] joins all.
  DBMUnion x = of({interval(0, 1), interval(2, 3)});
  EXPECT_TRUE(x.add_reduce(interval(1, 2)));
  EXPECT_EQ(x.to_string(), "A in [0, 3]\n");

  // reduce re-adds every member once.
  DBMUnion y = of({interval(0, 1), interval(1, 2), interval(0, 2)});
  y.reduce();
  EXPECT_EQ(y.to_string(), "A in [0, 2]\n");

  DBMUnion z(2);
  z.add_union(of({interval(0, 1), interval(1, 4)}));
  EXPECT_EQ(z.to_string(), "A in [0, 4]\n");
}

TEST(DBMUnion, ComplementAndCoverage) {
  const DBMUnion none(2);
  const DBMUnion all = DBMUnion::complement(none);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.to_string(), "A in ]-inf, inf[\n");
  const DBMUnion nothing = DBMUnion::complement(all);
  EXPECT_TRUE(nothing.is_empty());
  EXPECT_EQ(nothing.to_string(), "false");

  const DBMUnion u = of({interval(0, 2), interval(3, 5)});
  EXPECT_EQ(DBMUnion::complement(u).to_string(),
            "A in ]-inf, 0[\n\nor\nA in ]2, 3[\n\nor\nA in ]5, inf[\n");

  // Every union contains the union with no member; a union with no member
  // covers no DBM, not even an empty one; any other covers an empty DBM.
  EXPECT_TRUE(u.contains(none));
  EXPECT_TRUE(none.contains(none));
  EXPECT_FALSE(none.contains_dbm(interval(0, 1)));
  EXPECT_FALSE(none.contains_dbm(interval(1, 0)));
  EXPECT_TRUE(u.contains_dbm(interval(1, 0)));

  EXPECT_TRUE(u.contains_dbm(interval(3, 4)));
  EXPECT_FALSE(u.contains_dbm(interval(1, 4)));
  // Covered by two members together.
  EXPECT_TRUE(of({interval(0, 2), interval(2, 5)}).contains_dbm(interval(1, 4)));
  EXPECT_TRUE(u.contains(of({interval(0, 1), interval(4, 5)})));
  EXPECT_FALSE(u.contains(of({interval(0, 1), interval(2, 3)})));
  EXPECT_TRUE(u.equals(of({interval(0, 2), interval(3, 4), interval(4, 5)})));
}

TEST(DBMUnion, Intersect) {
  DBMUnion u = of({interval(0, 2), interval(3, 5)});
  u.intersect(of({interval(1, 4)}));
  EXPECT_EQ(u.to_string(), "A in [1, 2]\n\nor\nA in [3, 4]\n");
  u.intersect(of({interval(6, 7)}));
  EXPECT_TRUE(u.is_empty());
}

TEST(DBMUnion, ElementWise) {
  DBMUnion u = of({interval(0, 2), interval(3, 5)});
  u.constrain(1, 0, le(4));
  EXPECT_EQ(u.to_string(), "A in [0, 2]\n\nor\nA in [3, 4]\n");
  u.constrain(0, 1, lt(-2));  // x > 2: the first member empties and goes
  EXPECT_EQ(u.to_string(), "A in [3, 4]\n");
  u.constrain(1, 0, le(1));  // empties every member
  EXPECT_TRUE(u.is_empty());

  DBMUnion v = of({interval(1, 2), interval(4, 5)});
  EXPECT_FALSE(v.lower_bounds_allow_zero());
  v.down();
  EXPECT_TRUE(v.lower_bounds_allow_zero());
  EXPECT_EQ(v.to_string(), "A in [0, 2]\n\nor\nA in [0, 5]\n");  // no reduction
  v.up();
  EXPECT_EQ(v.to_string(), "A in [0, inf[\n\nor\nA in [0, inf[\n");
  EXPECT_FALSE(DBMUnion(2).lower_bounds_allow_zero());

  DBMUnion w(zone(3, {{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(3)}, {0, 2, le(0)}}));
  const int map[] = {0, 2};
  w.remap(map, 2);
  EXPECT_EQ(w.dimension(), 2u);
  EXPECT_EQ(w.to_string(), "A in [0, 3]\n");
  w.reset(1);
  EXPECT_EQ(w.to_string(), "A = 0\n");
  w.unconstrain_clock(1);
  EXPECT_EQ(w.to_string(), "A in ]-inf, inf[\n");

  DBMUnion x(interval(7, 9));
  x.extrapolate(5);
  EXPECT_EQ(x.to_string(), "A in ]5, inf[\n");
  x.abstract_time();
  EXPECT_EQ(x.to_string(), "A in [0, inf[\n");
}

TEST(DBMUnion, Rebase) {
  // 1 <= x <= 3, 0 <= z <= 2, z <= x, y free: y takes the reference's
  // place, so 1 <= x - y <= 3 and 0 <= z - y <= 2; z <= x stays.
  DBMUnion u(zone(4, {{1, 0, le(3)}, {0, 1, le(-1)}, {3, 0, le(2)}, {0, 3, le(0)}, {3, 1, le(0)}}));
  u.rebase(2);
  const DBM& d = *u.members().front();
  EXPECT_EQ(d(1, 2), le(3));
  EXPECT_EQ(d(2, 1), le(-1));
  EXPECT_EQ(d(3, 2), le(2));
  EXPECT_EQ(d(2, 3), le(0));
  EXPECT_EQ(d(3, 1), le(0));
  for (unsigned i = 1; i < 4; ++i) {
    EXPECT_EQ(d(i, 0), time_bound::infinity);
    EXPECT_EQ(d(0, i), time_bound::infinity);
  }
}

TEST(DBMUnion, Projections) {
  // 0 <= x <= 2, 0 <= y <= 2, x - y <= 0 without x is 0 <= y <= 2.
  const DBM tri =
      zone(3, {{1, 0, le(2)}, {0, 1, le(0)}, {2, 0, le(2)}, {0, 2, le(0)}, {1, 2, le(0)}});
  const DBMUnion D(tri);
  EXPECT_EQ(DBMUnion::remove_clocks(D, {1}).to_string(), "A in [0, 2]\n");
  // Every extension inside D has x <= 1 exactly when y <= 1.
  const DBMUnion U(zone(3, {{1, 0, le(1)}}));
  EXPECT_EQ(DBMUnion::universal_projection(U, {1}, D).to_string(), "A in [0, 1]\n");
}

TEST(DBMUnion, SafeTimePredecessor) {
  // One clock, goal [0, 5]. Without bad zones: its past.
  const DBMUnion G(interval(0, 5));
  EXPECT_EQ(DBMUnion::safe_time_predecessor(G, DBMUnion(2)).to_string(), "A in [0, 5]\n");
  // Goal x = 5 avoiding x = 3: 3 < x <= 5.
  EXPECT_EQ(DBMUnion::safe_time_predecessor(DBMUnion(interval(5, 5)), DBMUnion(interval(3, 3)))
                .to_string(),
            "A in ]3, 5]\n");
  // Two bad zones [0, 2[ and [3, 4]: the goal is reached safely from
  // [2, 3[ and from ]4, 5], never from inside a bad zone.
  const DBMUnion B = of({interval(0, 2, false, true), interval(3, 4)});
  const DBMUnion P = DBMUnion::safe_time_predecessor(G, B);
  EXPECT_TRUE(P.equals(of({interval(2, 3, false, true), interval(4, 5, true)}))) << P.to_string();
}

TEST(DBMUnion, Texts) {
  EXPECT_EQ(DBMUnion(2).to_string(), "false");
  EXPECT_EQ(DBMUnion(2).to_string_labels({"0", "x"}), "");
  EXPECT_EQ(DBMUnion(0).to_string_labels({}), "false");
  EXPECT_EQ(DBMUnion(DBM(1)).to_string(), "true");
  EXPECT_EQ(of({interval(0, 1), interval(2, 3)}).to_string_labels({"0", "t"}),
            "t in [0, 1]\n\nor\nt in [2, 3]\n");
}

TEST(DBMUnion, Copies) {
  const DBMUnion u = of({interval(0, 1), interval(2, 3)});
  DBMUnion v(u);
  DBMUnion w(5);
  w = u;
  EXPECT_EQ(w.dimension(), 2u);
  EXPECT_EQ(v.to_string(), u.to_string());
  EXPECT_EQ(w.to_string(), u.to_string());
  // Copies are deep.
  v.constrain(1, 0, le(0));
  EXPECT_EQ(u.size(), 2u);
  EXPECT_EQ(v.size(), 1u);
  DBMUnion e(2);
  e.append(interval(1, 0));  // append does no test
  EXPECT_EQ(e.size(), 1u);
  w.clear();
  EXPECT_TRUE(w.is_empty());
}
