#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/dbm_test_util.hpp"
#include "numeric/dbm_union.hpp"
#include "numeric/fatal_check.hpp"

using tivak::DBM;
using tivak::DBMUnion;
using tivak::time_bound;
using tivak_test::le;
using tivak_test::lt;
using tivak_test::zone;

namespace {

const time_bound inf = time_bound::infinity;

// One clock: lo <= x <= hi (non-strict).
DBM interval(int lo, int hi) { return zone(2, {{1, 0, le(hi)}, {0, 1, le(-lo)}}); }

}  // namespace

TEST(DBM, UniverseAndEmptiness) {
  const DBM one(1);
  EXPECT_EQ(one.to_string(), "true");
  DBM d(3);
  EXPECT_FALSE(d.is_empty());
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(d(i, j), i == j ? time_bound::le_zero : inf);
  EXPECT_EQ(d.to_string(), "A in ]-inf, inf[\nB in ]-inf, inf[\n");

  d.constrain(1, 0, le(3));
  const DBM before(d);
  d.constrain(1, 0, le(4));  // not tighter: nothing changes
  EXPECT_EQ(d.compare_bytes(before), 0);
  d.constrain(0, 1, le(-5));  // x >= 5 against x <= 3
  EXPECT_TRUE(d.is_empty());
  EXPECT_EQ(d.to_string(), "false");

  // Intersecting an empty DBM leaves it unchanged.
  const DBM frozen(d);
  d.intersect(zone(3, {{1, 0, le(1)}, {0, 1, le(0)}}));
  EXPECT_TRUE(d.is_empty());
  EXPECT_EQ(d.compare_bytes(frozen), 0);
}

TEST(DBM, Texts) {
  struct Case {
    const char* what;
    DBM d;
    const char* text;
  } cases[] = {
      {"point", zone(2, {{1, 0, le(3)}, {0, 1, le(-3)}}), "A = 3\n"},
      {"half-open", zone(2, {{1, 0, lt(5)}, {0, 1, le(-2)}}), "A in [2, 5[\n"},
      {"no upper bound", zone(2, {{0, 1, lt(0)}}), "A in ]0, inf[\n"},
      {"fixed difference", zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {2, 1, le(2)}, {1, 2, le(-2)}}),
       "A in [0, inf[\nB in [2, inf[\nB - A = 2\n"},
      {"two-sided difference",
       zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {2, 1, le(4)}, {1, 2, lt(-1)}}),
       "A in [0, inf[\nB in ]1, inf[\n1 < B - A <= 4\n"},
      {"upper difference only", zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {2, 1, lt(7)}}),
       "A in [0, inf[\nB in [0, inf[\nB - A < 7\n"},
      {"lower difference only", zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {1, 2, le(-3)}}),
       "A in [0, inf[\nB in [3, inf[\n3 <= B - A\n"},
      // Both differences implied through the reference: no difference line.
      {"implied difference", zone(3, {{1, 0, le(1)}, {0, 1, le(0)}, {2, 0, le(2)}, {0, 2, le(-1)}}),
       "A in [0, 1]\nB in [1, 2]\n"},
      {"negative values", zone(2, {{1, 0, le(-1)}, {0, 1, lt(3)}}), "A in ]-3, -1]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.d.to_string(), c.text);
  }
  const DBM d = zone(2, {{1, 0, le(3)}, {0, 1, le(-3)}});
  EXPECT_EQ(d.to_string_labels({"0", "t1"}), "t1 = 3\n");
}

TEST(DBM, ClockNamesPastZ) {
  DBM d(28);
  d.constrain(27, 0, le(1));
  const std::string s = d.to_string();
  EXPECT_NE(s.find("\nZ in ]-inf, inf[\n[ in ]-inf, 1]\n"), std::string::npos) << s;
}

TEST(DBM, Relation) {
  struct Case {
    const char* what;
    DBM a, b;
    tivak::DBMRelation r;
  } cases[] = {
      {"overlapping intervals", interval(0, 2), interval(1, 3), tivak::DBM_CONVEX_UNION},
      {"gap between intervals", interval(0, 1), interval(2, 3), tivak::DBM_INCOMPARABLE},
      {"touching intervals", interval(0, 1), interval(1, 3), tivak::DBM_CONVEX_UNION},
      {"open touch leaves a point out", interval(0, 1), zone(2, {{1, 0, le(3)}, {0, 1, lt(-1)}}),
       tivak::DBM_CONVEX_UNION},
      {"open gap of one point", zone(2, {{1, 0, lt(1)}, {0, 1, le(0)}}),
       zone(2, {{1, 0, le(3)}, {0, 1, lt(-1)}}), tivak::DBM_INCOMPARABLE},
      {"inside", interval(1, 2), interval(0, 3), tivak::DBM_INCLUDED},
      {"around", interval(0, 3), interval(1, 2), tivak::DBM_INCLUDES},
      {"equal", interval(0, 3), interval(0, 3), tivak::DBM_EQUAL},
      {"two clocks, not convex",
       zone(3, {{1, 0, le(2)}, {0, 1, le(0)}, {2, 0, le(1)}, {0, 2, le(0)}}),
       zone(3, {{1, 0, le(1)}, {0, 1, le(0)}, {2, 0, le(2)}, {0, 2, le(0)}}),
       tivak::DBM_INCOMPARABLE},
      {"two clocks, stacked boxes",
       zone(3, {{1, 0, le(2)}, {0, 1, le(0)}, {2, 0, le(1)}, {0, 2, le(0)}}),
       zone(3, {{1, 0, le(2)}, {0, 1, le(0)}, {2, 0, le(2)}, {0, 2, le(-1)}}),
       tivak::DBM_CONVEX_UNION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.relation(c.b), c.r);
    EXPECT_EQ(c.a.strictly_included_in(c.b), c.r == tivak::DBM_INCLUDED);
  }
  // Identical matrices are equal whatever their empty flags say.
  DBM a = zone(2, {{1, 0, le(0)}});
  DBM b(a);
  b.constrain(0, 1, le(-1));  // empties b
  ASSERT_TRUE(b.is_empty());
  DBM c(2);
  for (unsigned i = 0; i < 2; ++i)
    for (unsigned j = 0; j < 2; ++j) c(i, j) = b(i, j);
  EXPECT_FALSE(c.is_empty());
  EXPECT_EQ(b.relation(c), tivak::DBM_EQUAL);
}

TEST(DBM, BoundMatrixRelation) {
  struct Case {
    const char* what;
    DBM a, b;
    tivak::DBMRelation r;
  } cases[] = {
      {"equal", interval(0, 2), interval(0, 2), tivak::DBM_EQUAL},
      {"included", interval(1, 2), interval(0, 2), tivak::DBM_INCLUDED},
      {"includes", interval(0, 2), interval(1, 2), tivak::DBM_INCLUDES},
      {"one pair, convex", interval(0, 2), interval(1, 3), tivak::DBM_CONVEX_UNION},
      // One pair differs both ways, but the hull has a gap.
      {"one pair, gap", interval(0, 1), interval(2, 3), tivak::DBM_INCOMPARABLE},
      {"two pairs differ", zone(3, {{1, 0, le(2)}, {0, 1, le(0)}, {2, 0, le(1)}, {0, 2, le(0)}}),
       zone(3, {{1, 0, le(1)}, {0, 1, le(0)}, {2, 0, le(2)}, {0, 2, le(0)}}),
       tivak::DBM_INCOMPARABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tivak::bound_matrix_relation(c.a.data(), c.b.data(), c.a.dimension()), c.r);
  }
}

TEST(DBM, BytesAndHull) {
  const DBM a = interval(0, 2), b = interval(1, 3);
  std::vector<unsigned char> key(a.dimension() * a.dimension() * 4);
  a.copy_matrix_to(key.data());
  EXPECT_EQ(std::memcmp(key.data(), a.data(), key.size()), 0);
  EXPECT_EQ(a.compare_bytes(a), 0);
  EXPECT_EQ(a.compare_bytes(b) == 1, b.compare_bytes(a) == 2);
  EXPECT_NE(a.compare_bytes(b), 0);
  DBM h(a);
  h.hull_assign(b);
  EXPECT_EQ(h.to_string(), "A in [0, 3]\n");
}

TEST(DBM, Complement) {
  EXPECT_TRUE(DBM(3).complement().is_empty());
  DBM e = interval(3, 1);
  ASSERT_TRUE(e.is_empty());
  const DBMUnion ce = e.complement();
  ASSERT_EQ(ce.size(), 1u);
  EXPECT_EQ(ce.members().front()->to_string(), "A in ]-inf, inf[\n");

  const DBMUnion c = interval(2, 5).complement();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.to_string(), "A in ]-inf, 2[\n\nor\nA in ]5, inf[\n");

  // A difference implied through the reference gives no member.
  const DBM box = zone(3, {{1, 0, le(1)}, {0, 1, le(0)}, {2, 0, le(1)}, {0, 2, le(0)}});
  EXPECT_EQ(box.complement().size(), 4u);
  // A difference that is not implied does.
  DBM diag(box);
  diag.constrain(2, 1, le(0));
  EXPECT_EQ(diag.complement().size(), 5u);
}

TEST(DBM, Extrapolate) {
  struct Case {
    const char* what;
    DBM d;
    const char* text;
  } cases[] = {
      // <= 7 becomes infinity, <= -7 becomes < -5.
      {"beyond M", zone(2, {{1, 0, le(7)}, {0, 1, le(-7)}}), "A in ]5, inf[\n"},
      {"<= -5 and < 5 stay", zone(2, {{1, 0, lt(5)}, {0, 1, le(5)}}), "A in [-5, 5[\n"},
      {"lower bound M stays", zone(2, {{0, 1, le(-5)}}), "A in [5, inf[\n"},
      {"differences", zone(3, {{0, 1, le(0)}, {0, 2, le(0)}, {2, 1, le(6)}, {1, 2, le(-6)}}),
       "A in [0, inf[\nB in ]5, inf[\n5 < B - A\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.d.extrapolate(5);
    EXPECT_EQ(c.d.to_string(), c.text);
  }

  // Per-clock bounds: clock 1 of an [2, inf[ transition with x >= 5 and
  // x - y <= 3 forgets both beyond its lower bound 2.
  DBM z = zone(3, {{0, 1, le(-5)}, {0, 2, le(0)}, {1, 2, le(3)}, {2, 0, le(4)}});
  z.extrapolate_bounds({inf, le(-2), inf});
  // x_1 >= 5 becomes x_1 >= 2, which the closure tightens again through
  // x_2 >= 2 and x_2 - x_1 <= -1.
  EXPECT_EQ(z(0, 1), le(-3));
  EXPECT_EQ(z(1, 2), inf);
  EXPECT_EQ(z(1, 0), inf);
  EXPECT_EQ(z(2, 0), le(4));
  EXPECT_EQ(z(2, 1), le(-1));  // looser than B[1]: kept

  // Clock 1 of a ]0, inf[ transition and clock 2, both 0 (a deadline at 0
  // stops time): x_1 <= 0 and x_1 - x_2 <= 0 do not let x_1 pass 0, so the
  // open end keeps them; a closed end [0, inf[ forgets them.
  const DBM stopped = zone(3, {{1, 0, le(0)}, {2, 0, le(0)}, {1, 2, le(0)}, {2, 1, le(0)}});
  DBM open = stopped;
  open.extrapolate_bounds({inf, lt(0), inf});
  EXPECT_EQ(open(1, 0), le(0));
  EXPECT_EQ(open(1, 2), le(0));
  DBM closed = stopped;
  closed.extrapolate_bounds({inf, le(0), inf});
  EXPECT_EQ(closed(1, 0), inf);
  EXPECT_EQ(closed(1, 2), inf);
  // Above the open end: x_1 < 1 lets x_1 pass 0 and is forgotten.
  DBM later = zone(3, {{1, 0, lt(1)}, {2, 0, le(0)}});
  later.extrapolate_bounds({inf, lt(0), inf});
  EXPECT_EQ(later(1, 0), inf);
}

// A > 6, B > 4, C > 7, B - A < -2, C - A < 1, C - B > 3; A forgotten beyond
// 0 and C beyond 3 leaves C - A < 1, B - C <= -3 and B > 4, so A < 5 is
// contradictory only through the path 0 -> B -> C -> A -> 0.
TEST(DBM, ConstrainAfterExtrapolationSeesEmptiness) {
  DBM z = zone(4, {{0, 1, lt(-6)},
                   {0, 2, lt(-4)},
                   {0, 3, lt(-7)},
                   {2, 1, lt(-2)},
                   {3, 1, lt(1)},
                   {2, 3, lt(-3)}});
  ASSERT_FALSE(z.is_empty());
  z.extrapolate_bounds({inf, le(0), inf, le(-3)});
  EXPECT_EQ(z(3, 1), lt(1));
  EXPECT_EQ(z(2, 3), le(-3));
  EXPECT_EQ(z(0, 2), lt(-4));
  z.constrain(1, 0, lt(5));
  EXPECT_TRUE(z.is_empty());
}

TEST(DBM, ClockOperations) {
  // 1 <= x <= 2, 0 <= y <= 3, y - x <= 1.
  const DBM base =
      zone(3, {{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(3)}, {0, 2, le(0)}, {2, 1, le(1)}});
  struct Case {
    const char* what;
    void (*op)(DBM&);
    const char* text;
  } cases[] = {
      // x - y <= 2 was implied by the upper bounds; after time elapse it is not.
      {"up", [](DBM& d) { d.up(); }, "A in [1, inf[\nB in [0, inf[\n-2 <= B - A <= 1\n"},
      {"down", [](DBM& d) { d.down(); }, "A in [0, 2]\nB in [0, 3]\nB - A <= 1\n"},
      {"reset", [](DBM& d) { d.reset(2); }, "A in [1, 2]\nB = 0\n"},
      {"free", [](DBM& d) { d.free_clock(1); }, "A in [0, inf[\nB in [0, 3]\n"},
      {"unconstrain", [](DBM& d) { d.unconstrain_clock(2); }, "A in [1, 2]\nB in ]-inf, inf[\n"},
      {"abstract time", [](DBM& d) { d.abstract_time(); },
       "A in [0, inf[\nB in [0, inf[\n-2 <= B - A <= 1\n"},
      {"non-strict",
       [](DBM& d) {
         d.constrain(1, 0, lt(2));
         d.make_nonstrict();
       },
       "A in [1, 2]\nB in [0, 3]\nB - A <= 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DBM d(base);
    c.op(d);
    EXPECT_EQ(d.to_string(), c.text);
  }
  EXPECT_TRUE(base.lower_bounds_allow_zero() == false);
  EXPECT_TRUE(zone(2, {{1, 0, le(4)}, {0, 1, le(0)}}).lower_bounds_allow_zero());
}

TEST(DBM, DimensionChanges) {
  const DBM base =
      zone(3, {{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(3)}, {0, 2, le(0)}, {2, 1, le(1)}});
  DBM a(base);
  a.add_clock();
  ASSERT_EQ(a.dimension(), 4u);
  EXPECT_EQ(a(0, 3), time_bound::le_zero);
  EXPECT_EQ(a(3, 3), time_bound::le_zero);
  EXPECT_EQ(a(3, 0), inf);
  EXPECT_EQ(a(1, 3), inf);
  EXPECT_EQ(a(2, 1), le(1));

  // Swap the two clocks and add a new one (map value 3 = old dimension).
  DBM r(base);
  const int map[] = {0, 2, 1, 3};
  r.remap(map, 4);
  ASSERT_EQ(r.dimension(), 4u);
  EXPECT_EQ(r(1, 0), le(3));
  EXPECT_EQ(r(1, 2), le(1));
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(r(3, i), i == 3 ? time_bound::le_zero : inf);
    EXPECT_EQ(r(i, 3), i == 3 ? time_bound::le_zero : inf);
  }

  const DBM p = base.remove_clocks({1});
  EXPECT_EQ(p.to_string(), "A in [0, 3]\n");
  EXPECT_EQ(base.remove_clocks({}).compare_bytes(base), 0);
  DBM e = interval(3, 1);
  EXPECT_TRUE(DBM(e).remove_clocks({}).is_empty());

  // Fixing x = 2 leaves 0 <= y <= 3; x = 5 is outside the zone.
  EXPECT_EQ(base.instantiate_clock(1, 2).to_string(), "A in [0, 3]\n");
  EXPECT_EQ(base.instantiate_clock(1, 1).to_string(), "A in [0, 2]\n");
  EXPECT_TRUE(base.instantiate_clock(1, 5).is_empty());
  EXPECT_EQ(base.instantiate_clock(2, 3).to_string(), "A = 2\n");
}

TEST(DBM, SizeDigest) {
  const DBM d = zone(2, {{1, 0, lt(4)}, {0, 1, le(-1)}});
  // <4 (4-), <=-1, two diagonals <= 0: 3- and no infinite entry.
  const tivak::SizeDigest s = d.size_digest();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.value(), tivak::Avalue(3, -1));
  const tivak::SizeDigest u = DBM(3).size_digest();
  EXPECT_EQ(u.size(), 6);
  EXPECT_EQ(u.value(), tivak::Avalue(0));
}

TEST(DBM, CopiesAndMoves) {
  const DBM a = interval(1, 2);
  DBM b(4);
  b = a;
  EXPECT_EQ(b.dimension(), 2u);
  EXPECT_EQ(b.compare_bytes(a), 0);
  DBM e = interval(2, 1);
  b = e;
  EXPECT_TRUE(b.is_empty());
  DBM c(std::move(b));
  EXPECT_TRUE(c.is_empty());
  DBM d(3);
  d = std::move(c);
  EXPECT_TRUE(d.is_empty());
  EXPECT_EQ(d.dimension(), 2u);
}


// A DBM in a block its caller owns works in that block; copies own their
// matrix, a change of dimension moves it to a block of its own, and
// neither frees the caller's block (the sanitizer build sees a bad free).
TEST(DBM, MatrixInTheCallersBlock) {
  std::vector<time_bound> block(9 + 1, time_bound::minus_infinity);
  {
    DBM d = DBM::in_block(block.data(), 3);
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned j = 0; j < 3; ++j) d(i, j) = i == j ? le(0) : time_bound::infinity;
    d.constrain(1, 0, le(4));
    d.constrain(2, 1, lt(1));
    EXPECT_EQ(d.data(), block.data());
    EXPECT_EQ(block[2 * 3 + 0], lt(5));  // x2 < 5 by closure, in the block
    const DBM copy(d);
    EXPECT_NE(copy.data(), block.data());
    EXPECT_EQ(copy.compare_bytes(d), 0);
    DBM moved(std::move(d));
    EXPECT_EQ(moved.data(), block.data());
    const DBM other = zone(3, {{1, 0, le(7)}});
    moved = other;  // same dimension: written in place
    EXPECT_EQ(moved.data(), block.data());
    EXPECT_EQ(block[1 * 3 + 0], le(7));
    moved.add_clock();
    EXPECT_NE(moved.data(), block.data());
    EXPECT_EQ(moved.dimension(), 4u);
  }
  EXPECT_EQ(block[9], time_bound::minus_infinity);  // nothing written past the matrix
}
TEST(DBM, MinusInfinityEmpties) {
  // Emptiness shows on a cycle: x < -inf alone closes no cycle.
  DBM a(3);
  a.constrain(1, 0, time_bound::minus_infinity);
  EXPECT_FALSE(a.is_empty());
  a.constrain(0, 1, time_bound::le_zero);
  EXPECT_TRUE(a.is_empty());
  // In a pivot row, and as a row's pivot entry.
  DBM b(3);
  b(2, 1) = time_bound::minus_infinity;
  b(1, 2) = le(0);
  b.close();
  EXPECT_TRUE(b.is_empty());
  DBM c(3);
  c(1, 2) = time_bound::minus_infinity;
  c.close_through(2);
  EXPECT_FALSE(c.is_empty());  // nothing leads back to 1 yet
  c(2, 1) = le(0);
  c.close_through(2);
  EXPECT_TRUE(c.is_empty());
}

TEST(DBM, OverflowInClosureIsFatal) {
  const tivak_test::FatalCase cases[] = {
      {"sum of two large bounds",
       [] {
         DBM d(3);
         d.constrain(1, 0, le(1073741822));
         d.constrain(2, 1, le(1073741822));
       },
       "overflow in converting int to DBM coefficient: 2147483644"},
      // x_1 <= 10^9 is tighter than the path x_1 - x_2 + x_2, which the
      // step through x_2 forms all the same.
      {"a sum the closure does not keep",
       [] {
         DBM d(3);
         d.constrain(1, 0, le(1000000000));
         d.constrain(2, 0, le(600000000));
         d.constrain(1, 2, le(600000000));
       },
       "overflow in converting int to DBM coefficient: 1200000000"},
      {"in a full closure",
       [] {
         DBM d(3);
         d(1, 0) = le(1000000000);
         d(2, 0) = le(600000000);
         d(1, 2) = le(600000000);
         d.close();
       },
       "overflow in converting int to DBM coefficient: 1200000000"},
  };
  for (const auto& c : cases) tivak_test::expect_fatal(c);
}

#ifndef NDEBUG
// Debug builds refuse operands of two dimensions and indices past the
// dimension: the operations read and write n*n bounds of both.
TEST(DBMDeathTest, DimensionsAreChecked) {
  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"intersect", [] { DBM(3).intersect(DBM(2)); }},
      {"relation", [] { (void)DBM(2).relation(DBM(3)); }},
      {"inclusion", [] { (void)DBM(3).inclusion(DBM(2)); }},
      {"hull", [] { DBM(3).hull_assign(DBM(2)); }},
      {"byte order", [] { (void)DBM(2).compare_bytes(DBM(3)); }},
      {"constraint", [] { DBM(2).constrain(2, 0, le(1)); }},
      {"reset", [] { DBM(2).reset(2); }},
      {"entry", [] { (void)static_cast<const DBM&>(DBM(2))(0, 2); }},
      {"bounds", [] { DBM(3).extrapolate_bounds(std::vector<time_bound>(2, le(1))); }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.run(), "Assertion") << c.what;
}
#endif
