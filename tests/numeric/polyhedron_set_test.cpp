// Polyhedron: construction, queries, set operations, one-dimension bounds
// and text.
//
// Expected texts follow the library's minimised constraint forms (PPL 1.2 as
// Debian ships it). Which parts depend on the library's order: the order of
// the constraint lines after the interval lines (the insertion rule keys on
// coefficient counts and first indices, ties keep the library's order), and
// the order of the disjuncts left by the complement and the reductions.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fatal_check.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "polyhedron_test_util.hpp"

using tivak::Avalue;
using tivak::LinearExpression;
using tivak::NNCPowerset;
using tivak::PInterval;
using tivak::Polyhedron;
using tivak::Var;
using tivak_test::convex;
using tivak_test::join;
using tivak_test::same_set;
namespace PPL = Parma_Polyhedra_Library;

namespace {

// Checks Polyhedron through small hand-made inputs whose results can be worked out on paper,
// comparing exact text, sizes and flags, or the points covered. Most tests are tables: each case
// is copied, the operation runs on the copy in place, and the untouched case stays available for a
// second check such as disjointness or equality of point sets. Inputs of several disjuncts come
// from join, which appends without simplifying, so the sizes expected later show what each
// operation itself merged or dropped.
const PPL::Variable X(0), Y(1), Z(2);

// An interval of dimension 0 of a one-dimensional polyhedron.
Polyhedron segment(int lo, int hi) { return convex(1, {X >= lo, X <= hi}); }

// The same dimensions 0 and 1 as X and Y, but as the project's own expressions: A and B go to
// Polyhedron's constructor and add_constraint with a numeric comparison code, X and Y into library
// constraints for convex.
const LinearExpression A = Var(0), B = Var(1);

}  // namespace

// The constructor taking an expression reads it as compared with zero, followed by the comparison
// code and the dimension: 2 * A - 1 with code 4 is 2A - 1 < 0, so A < 1/2. In an interval, the
// second Avalue argument moves the bound just above (1) or just below (-1) the number, which turns
// it strict, and the fourth is a denominator, so 7 over 2 prints as 7/2.
TEST(PolySet, Construction) {
  struct Case {
    const char* what;
    Polyhedron p;
    // Size counts disjuncts: an empty set built directly has none, while the universe has one,
    // even in zero dimensions.
    unsigned dim, size;
    bool empty, universe;
    const char* text;
  } cases[] = {
      {"empty", Polyhedron(2, false), 2, 0, true, false, "false"},
      {"universe", Polyhedron(2, true), 2, 1, false, true, "true"},
      {"zero-dimensional universe", Polyhedron(0, true), 0, 1, false, true, "true"},
      {"A - 2 >= 0", Polyhedron(A - 2, 0, 2), 2, 1, false, false, "A in [2, inf[\nB in ]-inf, inf["},
      {"A - B = 0", Polyhedron(A - B, 2, 2), 2, 1, false, false,
       "A in ]-inf, inf[\nB in ]-inf, inf[\nA - B = 0"},
      {"2A - 1 < 0", Polyhedron(2 * A - 1, 4, 1), 1, 1, false, false, "A in ]-inf, 1/2["},
      {"interval [2+, 7/2]", Polyhedron(PInterval(Avalue(2, 1), Avalue(7, 0, 0, 2))), 1, 1, false,
       false, "A in ]2, 7/2]"},
      {"interval [-1, 5-]", Polyhedron(PInterval(Avalue(-1), Avalue(5, -1))), 1, 1, false, false,
       "A in [-1, 5["},
      {"interval unbounded", Polyhedron(PInterval(Avalue::minus_infinity, Avalue::infinity)), 1, 1,
       false, true, "true"},
      {"interval [1, 0]", Polyhedron(PInterval(Avalue(1), Avalue(0))), 1, 1, true, false, "false"},
      {"interval up to -inf", Polyhedron(PInterval(Avalue(0), Avalue::minus_infinity)), 1, 1, true,
       false, "false"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.p.space_dimension(), c.dim);
    EXPECT_EQ(c.p.size(), c.size);
    EXPECT_EQ(c.p.is_empty(), c.empty);
    EXPECT_EQ(c.p.is_universe(), c.universe);
    EXPECT_EQ(c.p.to_string(), c.text);
  }
}

// Covers both ways of copying: q by construction, r by assignment over a polyhedron of another
// dimension, which must take over p's dimension as well. Each copy then gets its own constraint,
// and p must still print as before.
TEST(PolySet, CopiesAreDeepAndClearGivesZeroDimensions) {
  Polyhedron p(A - 1, 0, 1);
  Polyhedron q(p);
  Polyhedron r(3, true);
  r = p;
  q.add_constraint(A - 5, 3);
  r.add_constraint(A - 7, 0);
  EXPECT_EQ(p.to_string(), "A in [1, inf[");
  EXPECT_EQ(q.to_string(), "A in [1, 5]");
  EXPECT_EQ(r.to_string(), "A in [7, inf[");
  // Taken before the clear, so that its one disjunct can be checked again once p has been reset.
  const NNCPowerset ps = p.powerset();
  EXPECT_EQ(ps.size(), 1u);
  // Clearing leaves the zero-dimensional universe, which holds one point, and not an empty set.
  p.clear();
  EXPECT_EQ(p.space_dimension(), 0u);
  EXPECT_TRUE(p.is_universe());
  EXPECT_EQ(ps.size(), 1u);
}

// An infinite constant decides the constraint by itself. Since +inf >= 0 holds at every point, the
// set stays as it was; +inf = 0 holds at none, so both disjuncts lose all their points.
TEST(PolySet, InfiniteConstants) {
  struct Case {
    const char* what;
    Avalue k;
    // Comparison with zero: 0 is >=, 1 is >, 2 is =, 3 is <=, 4 is <.
    int op;
    bool empties;
  } cases[] = {
      {"+inf >= 0", Avalue::infinity, 0, false}, {"+inf > 0", Avalue::infinity, 1, false},
      {"+inf = 0", Avalue::infinity, 2, true},   {"+inf <= 0", Avalue::infinity, 3, true},
      {"+inf < 0", Avalue::infinity, 4, true},   {"-inf >= 0", Avalue::minus_infinity, 0, true},
      {"-inf > 0", Avalue::minus_infinity, 1, true}, {"-inf = 0", Avalue::minus_infinity, 2, true},
      {"-inf <= 0", Avalue::minus_infinity, 3, false},
      {"-inf < 0", Avalue::minus_infinity, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two separate intervals show that the constraint reaches each disjunct, and that a reduction
    // has nothing to join when it holds.
    Polyhedron p = join({segment(0, 1), segment(3, 4)});
    // The variable terms play no part.
    p.add_constraint(LinearExpression(c.k) + A, c.op);
    EXPECT_EQ(p.is_empty(), c.empties);
    EXPECT_EQ(p.size(), 2u);  // emptied disjuncts stay until a reduction
    EXPECT_EQ(p.to_string(), c.empties ? "false" : "A in [0, 1]\nor\nA in [3, 4]");
    // Reduction is what removes emptied disjuncts: the size falls from 2 to 0, although the text
    // was already "false" before it.
    p.reduce(false);
    EXPECT_EQ(p.size(), c.empties ? 0u : 2u);
  }
}

// Strictness flips at every boundary: 0 < A <= 1 leaves A <= 0 and A > 1. For several disjuncts
// the complements are intersected: outside [0, 1] is A < 0 or A > 1, outside [3, 4] is A < 3 or A
// > 4, and of the four combinations A < 0 with A > 4 is empty, which leaves three pieces. A
// disjunct without points must not count, so its complement is the whole line.
TEST(PolySet, Complement) {
  struct Case {
    const char* what;
    Polyhedron p;
    const char* text;
  } cases[] = {
      {"universe", Polyhedron(2, true), "false"},
      {"empty", Polyhedron(2, false), "true"},
      {"an emptied disjunct", Polyhedron(LinearExpression(Avalue::infinity), 3, 1), "true"},
      {"A = 0", convex(1, {X == 0}), "A in ]-inf, 0[\nor\nA in ]0, inf["},
      {"0 < A <= 1", convex(1, {X > 0, X <= 1}), "A in ]1, inf[\nor\nA in ]-inf, 0]"},
      {"[0, 1] or [3, 4]", join({segment(0, 1), segment(3, 4)}),
       "A in ]4, inf[\nor\nA in ]1, 3[\nor\nA in ]-inf, 0["},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Polyhedron k(c.p);
    k.complement();
    EXPECT_EQ(k.to_string(), c.text);
    // A set and its complement share no point. This catches a boundary kept on both sides, such as
    // A = 0 in both.
    Polyhedron both(k);
    both.intersection_assign(c.p);
    EXPECT_TRUE(both.is_empty());
  }
}

// Merging joins pieces only where their union is convex. In the bridging case [1, 3] joins [0, 1]
// into [0, 3], and that must still join [3, 4] to reach [0, 4], so a single joining step is not
// enough. [0, 1[ and [1, 2] leave no gap and become [0, 2], whereas boxes of heights 1 and 2 side
// by side form an L shape and stay apart.
TEST(PolySet, MergeUnionAndEquality) {
  struct Case {
    const char* what;
    Polyhedron into, other;
    const char* text;
  } cases[] = {
      {"overlapping", segment(1, 3), segment(0, 2), "A in [0, 3]"},
      {"contained", segment(0, 3), segment(1, 2), "A in [0, 3]"},
      {"apart", segment(0, 3), segment(5, 6), "A in [0, 3]\nor\nA in [5, 6]"},
      {"bridging two", join({segment(0, 1), segment(3, 4)}), segment(1, 3), "A in [0, 4]"},
      {"into empty", Polyhedron(1, false), segment(1, 2), "A in [1, 2]"},
      {"touching open", convex(1, {X >= 0, X < 1}), convex(1, {X >= 1, X <= 2}), "A in [0, 2]"},
      {"not convex in two dimensions", convex(2, {X >= 0, X <= 1, Y >= 0, Y <= 1}),
       convex(2, {X >= 1, X <= 2, Y >= 0, Y <= 2}),
       "A in [0, 1]\nB in [0, 1]\nor\nA in [1, 2]\nB in [0, 2]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Polyhedron m(c.into);
    m.merge_assign(c.other);
    EXPECT_EQ(m.to_string(), c.text);
    // The text fixes how the result is split into disjuncts; this compares the points alone, with
    // the plain appended union as reference.
    EXPECT_TRUE(same_set(m, join({c.into, c.other})));
  }

  Polyhedron p = join({segment(0, 1), segment(3, 4)});
  Polyhedron doubled(p);
  // The argument is the object itself, so appending must read just the two disjuncts it started
  // with: 2 + 2 = 4.
  doubled.union_assign(doubled);
  EXPECT_EQ(doubled.size(), 4u);
  // The comparison may rewrite its receiver, which is why the size is read once before and once
  // after it.
  EXPECT_TRUE(doubled.equals(Polyhedron(p)));
  EXPECT_EQ(doubled.size(), 2u);  // equality omega-reduced it
  // Two decompositions of one set are not equal.
  EXPECT_FALSE(join({segment(0, 2), segment(2, 4)}).equals(segment(0, 4)));
}

// Containment goes disjunct by disjunct: each disjunct of the argument has to fit inside a single
// one of the receiver. An empty argument has none to place and is contained at once. Intersection
// needs one common point: [1, 2] and [2, 5] share 2, but A > 2 excludes it.
TEST(PolySet, ContainsIntersectsAndReduce) {
  const Polyhedron halves = join({segment(0, 1), segment(1, 2)});
  EXPECT_FALSE(halves.contains(segment(0, 2)));  // only covered by both together
  EXPECT_TRUE(segment(0, 2).contains(halves));
  EXPECT_TRUE(halves.contains(Polyhedron(1, false)));
  EXPECT_TRUE(halves.intersects(segment(2, 5)));
  EXPECT_FALSE(halves.intersects(convex(1, {X > 2})));
  EXPECT_FALSE(halves.intersects(Polyhedron(1, false)));

  Polyhedron r(halves);
  // Without the flag only redundant disjuncts go, and neither half contains the other, so both
  // stay. With the flag, pieces whose union is convex are joined too, giving [0, 2].
  r.reduce(false);
  EXPECT_EQ(r.size(), 2u);
  r.reduce(true);
  EXPECT_EQ(r.to_string(), "A in [0, 2]");

  Polyhedron i = join({segment(0, 4), segment(1, 2), segment(6, 8)});
  // Cutting with [1, 7] gives [1, 4], [1, 2] and [6, 7]; the second lies inside the first and does
  // not appear in the text.
  i.intersection_assign(segment(1, 7));
  EXPECT_EQ(i.to_string(), "A in [1, 4]\nor\nA in [6, 7]");

  Polyhedron s = convex(2, {X >= 0, Y >= 0, X + Y <= 4});
  // The result matches the old set only within the context. By itself it is larger: the point (-1,
  // 0) now belongs to it, since -1 + 0 <= 4.
  s.simplify_using_context_assign(convex(2, {X >= 0, Y >= 0}));
  // The context's constraints are dropped.
  EXPECT_EQ(s.to_string(), "A in ]-inf, inf[\nB in ]-inf, inf[\nA + B <= 4");
}

// Each variable gets an interval line first, holding its tightest bounds even when these follow
// from several constraints; constraints on two or more dimensions come after. In the key order
// case, A - B <= 1 and B - C <= 1 give B >= A - 1 and C >= A - 2, so 3A - 3 <= 10 and A <= 13/3.
// Parameters get no interval line and move to the right side when a variable is present.
TEST(PolySet, Text) {
  const std::vector<std::string> px = {"p", "x"}, pxy = {"p", "x", "y"};
  struct Case {
    const char* what;
    Polyhedron p;
    std::vector<std::string> names;
    // How many of the leading names are parameters. When all of them are, the interval part is
    // empty and the text starts with a line break.
    unsigned params;
    const char* text;
  } cases[] = {
      {"one-variable constraints as intervals", convex(2, {X >= 0, Y > 1, X - Y <= 2}), {}, 0,
       "A in [0, inf[\nB in ]1, inf[\n-A + B >= -2"},
      {"denominators", convex(1, {2 * X >= 1, 2 * X < 3}), {}, 0, "A in [1/2, 3/2["},
      {"a parameter on the right", convex(2, {X >= 1, Y >= 0, Y <= X}), px, 1,
       "x in [0, inf[\nx <= p\np >= 1"},
      {"only parameters", convex(2, {X >= 1, Y <= X, Y >= 0}), {"p", "q"}, 2,
       "\np >= 1\np - q >= 0\nq >= 0"},
      {"an equality with a parameter", convex(2, {Y == X + 2, X >= 0}), px, 1,
       "x in [2, inf[\nx = p + 2\np >= 0"},
      {"parameter and constant on the right", convex(3, {2 * Y - 3 * Z + X - 4 >= 0}), pxy, 1,
       "x in ]-inf, inf[\ny in ]-inf, inf[\n2*x - 3*y >= -p + 4"},
      {"zero right side", convex(2, {X - Y >= 0}), {"x", "y"}, 0,
       "x in ]-inf, inf[\ny in ]-inf, inf[\nx - y >= 0"},
      {"more negative signs", convex(3, {X + Y + Z <= 3}), {}, 0,
       "A in ]-inf, inf[\nB in ]-inf, inf[\nC in ]-inf, inf[\nA + B + C <= 3"},
      {"two disjuncts", join({segment(0, 1), convex(1, {X > 2})}), {}, 0,
       "A in [0, 1]\nor\nA in ]2, inf["},
      {"an emptied disjunct beside another",
       join({convex(1, {X >= 1, X <= 0}), segment(0, 1)}), {}, 0, "false\nor\nA in [0, 1]"},
      {"key order: counts, then first indices", convex(3, {X - Y <= 1, Y - Z <= 1, X - Z >= -5,
                                                           X + Y + Z <= 10}),
       {}, 0,
       "A in ]-inf, 13/3]\nB in ]-inf, 17/3]\nC in ]-inf, 7]\nA - C >= -5\n-A + B >= -1\n"
       "-B + C >= -1\nA + B + C <= 10"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.names.empty() ? c.p.to_string() : c.p.to_string_labels(c.names, c.params);
    EXPECT_EQ(text, c.text);
  }
}

// With one parameter, X prints as p, Y as x and Z as y. The sign is flipped when more variable
// coefficients are negative than positive: -x - y + 1 > 0 becomes x + y < 1. At one against one
// nothing flips, so -x + y >= -2 keeps its leading minus.
TEST(PolySet, ConstraintText) {
  const std::vector<std::string> names = {"p", "x", "y"};
  struct Case {
    const char* what;
    PPL::Constraint c;
    // The number of variables and the number of parameters before them; names must cover both.
    unsigned n, p;
    const char* text;
  } cases[] = {
      {"mixed", 2 * Y - 3 * Z + X - 4 >= 0, 2, 1, "2*x - 3*y >= -p + 4"},
      {"negative majority", -Y + Z + 2 >= 0, 2, 1, "-x + y >= -2"},
      {"zero constant", Y - Z >= 0, 2, 1, "x - y >= 0"},
      {"strict, flipped", -Y - Z + 1 > 0, 2, 1, "x + y < 1"},
      {"equality", -Y - Z == 1, 2, 1, "x + y = -1"},
      {"parameter only", 2 * X - 3 >= 0, 2, 1, "2*p >= 3"},
      {"negative parameter only", -X + 3 >= 0, 2, 1, "p <= 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tivak::constraint_to_string(c.c, names, c.n, c.p), c.text);
  }
  // Carried through the calls below, so their order matters. Zero prints nothing and leaves it
  // true; the first printed coefficient clears it, and later ones get a spaced sign in front. A
  // factor of one is left out, as in " + ".
  bool first = true;
  EXPECT_EQ(tivak::coefficient_to_string(PPL::Coefficient(0), first), "");
  EXPECT_TRUE(first);
  EXPECT_EQ(tivak::coefficient_to_string(PPL::Coefficient(-3), first), "-3*");
  EXPECT_FALSE(first);
  EXPECT_EQ(tivak::coefficient_to_string(PPL::Coefficient(1), first), " + ");
  EXPECT_EQ(tivak::coefficient_to_string(PPL::Coefficient(-1), first), " - ");
  // The coefficients are -1, 0 and 3. The count of dimensions comes before the starting index, so
  // (2, 1) looks at dimensions 1 and 2 and finds only the 3. A found index counts from dimension
  // 0, not from the start.
  const PPL::Constraint c = 3 * Z - X >= 0;
  EXPECT_EQ(tivak::count_nonzero_coefficients(c, 3, 0), 2u);
  EXPECT_EQ(tivak::count_nonzero_coefficients(c, 2, 1), 1u);
  EXPECT_EQ(tivak::first_nonzero_coefficient(c, 2, 1), 2u);
  EXPECT_EQ(tivak::first_nonzero_coefficient(c, 1, 1), 2u);  // none: start + count
}

// Numbers mean something only when the matching has flag is set; otherwise they hold 1/1 below and
// 0/1 above. Empty and universe give identical readings, so emptiness has to be asked separately.
// In the lowest terms case the second and fourth constraints add up to B > 6, and 2A + 3B < 2 then
// gives 2A < -16, read as -8/1.
TEST(PolySet, VariableBounds) {
  struct Case {
    const char* what;
    Polyhedron p;
    unsigned v;
    bool lower_strict, has_lower;
    int lower_num, lower_den;
    bool upper_strict, has_upper;
    int upper_num, upper_den;
  } cases[] = {
      {"empty: defaults", Polyhedron(2, false), 0, false, false, 1, 1, false, false, 0, 1},
      {"emptied: defaults", Polyhedron(LinearExpression(Avalue::infinity), 3, 2), 1, false, false,
       1, 1, false, false, 0, 1},
      {"universe", Polyhedron(2, true), 1, false, false, 1, 1, false, false, 0, 1},
      {"projection", convex(2, {X >= 0, Y > X + 1, 3 * Y < 10}), 1, true, true, 1, 1, true, true,
       10, 3},
      {"equality", convex(2, {2 * Y == 3}), 1, false, true, 3, 2, false, true, 3, 2},
      {"negative upper", convex(1, {2 * X <= -3}), 0, false, false, 1, 1, false, true, -3, 2},
      {"first disjunct only", join({segment(0, 1), segment(5, 6)}), 0, false, true, 0, 1, false,
       true, 1, 1},
      // The library leaves this projection's strict bound as -2*A > 16.
      {"a strict bound in lowest terms",
       convex(3, {-2 * X - 3 * Y > -2, -2 * X + 3 * Y + Z > 0, X + 3 * Y >= -4,
                  2 * X - 2 * Y - Z > 6}),
       0, false, false, 1, 1, true, true, -8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reading the bounds projects the polyhedron onto the one variable in place, hence the copy
    // and the dimension of 1 afterwards.
    Polyhedron p(c.p);
    // Values no case expects as numbers, and flags all true, so an output left unwritten shows up.
    bool ls = true, hl = true, us = true, hu = true;
    int ln = 77, ld = 77, un = 77, ud = 77;
    // Both denominators come last, after the two groups of strict flag, has flag and numerator.
    p.variable_bounds(c.v, ls, hl, ln, us, hu, un, ld, ud);
    EXPECT_EQ(p.space_dimension(), 1u);
    EXPECT_EQ(ls, c.lower_strict);
    EXPECT_EQ(hl, c.has_lower);
    EXPECT_EQ(ln, c.lower_num);
    EXPECT_EQ(ld, c.lower_den);
    EXPECT_EQ(us, c.upper_strict);
    EXPECT_EQ(hu, c.has_upper);
    EXPECT_EQ(un, c.upper_num);
    EXPECT_EQ(ud, c.upper_den);
  }
}

// Each side is the least or greatest coordinate over all disjuncts, infinite where a ray or line
// leads away. With 1 < A < 3 and A <= B <= 2A the closure has corners (1, 1), (1, 2), (3, 3) and
// (3, 6), hence lower (1, 1) and upper (3, 6).
TEST(PolySet, BoundingBoxOfTheClosureOverEveryDisjunct) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Polyhedron p;
    std::vector<double> lower, upper;
  } cases[] = {
      {"universe", Polyhedron(2, true), {-inf, -inf}, {inf, inf}},
      {"strict bounds read as closed", convex(2, {X > 1, X < 3, Y >= X, Y <= 2 * X}), {1, 1},
       {3, 6}},
      {"a ray", convex(2, {X >= 0, Y >= X}), {0, 0}, {inf, inf}},
      {"a line", convex(2, {X == 2}), {2, -inf}, {2, inf}},
      {"fractions", convex(1, {4 * X >= 1, 4 * X <= 3}), {0.25}, {0.75}},
      {"every disjunct", join({segment(0, 1), segment(5, 6)}), {0}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> lo, hi;
    c.p.bounding_box(lo, hi);
    // Exact comparison of doubles works because the expected values, quarters and small integers,
    // are representable.
    EXPECT_EQ(lo, c.lower);
    EXPECT_EQ(hi, c.upper);
  }
  // With no disjunct to read, both sides still get one entry per dimension, and lower above upper
  // marks the box as empty.
  std::vector<double> lo, hi;
  Polyhedron(2, false).bounding_box(lo, hi);
  ASSERT_EQ(lo.size(), 2u);
  EXPECT_GT(lo[0], hi[0]);
  EXPECT_GT(lo[1], hi[1]);
}

TEST(PolySet, LargeNumbers) {
  // Printed exactly; fatal where a 32-bit int is required.
  const PPL::Coefficient big("3000000000");
  const Polyhedron p = convex(1, {X >= big, 7 * X <= big * 9});
  EXPECT_EQ(p.to_string(), "A in [3000000000, 27000000000/7]");
  tivak_test::expect_fatal({"variable_bounds",
                            [&] {
                              Polyhedron q(p);
                              bool a, b, c, d;
                              int e, f, g, h;
                              q.variable_bounds(0, a, b, e, c, d, f, g, h);
                            },
                            "overflow in reading a polyhedron bound: 3000000000"});
  // Asked whether they fit, the reading says no instead; bounds that fit
  // read as without the question.
  struct Case {
    Polyhedron p;
    bool fits;
  };
  const Case cases[] = {{p, false}, {convex(1, {X >= 2, 7 * X <= 90}), true}};
  for (const Case& c : cases) {
    Polyhedron q(c.p);
    // Starts as the opposite of the expected answer, so a call that never writes it fails the
    // test.
    bool a, b, x, d, fits = !c.fits;
    int e = 0, f = 0, g = 0, h = 0;
    // Passing the optional last argument turns the fatal overflow into a false answer; the bounds
    // are then compared only when they fit.
    q.variable_bounds(0, a, b, e, x, d, f, g, h, &fits);
    EXPECT_EQ(fits, c.fits);
    if (c.fits) {
      EXPECT_EQ(e, 2);
      EXPECT_EQ(g, 1);
      EXPECT_EQ(f, 90);
      EXPECT_EQ(h, 7);
    }
  }
}
