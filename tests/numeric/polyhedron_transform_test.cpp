// Polyhedron transformations: dimensions, remapping, affine images, time
// elapse, extrapolation, timed predecessors, universal projection, infimum,
// size digest and origin test.
//
// Expected texts follow the library's minimised forms (PPL 1.2); where a
// result has several disjuncts their order is the library's.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fatal_check.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "polyhedron_test_util.hpp"

using tivak::Avalue;
using tivak::LinearExpression;
using tivak::NNCPowerset;
using tivak::Polyhedron;
using tivak::Var;
using tivak_test::convex;
using tivak_test::join;
using tivak_test::same_set;
using tivak_test::subset;
namespace PPL = Parma_Polyhedra_Library;

namespace {

// Checks the operations that turn one Polyhedron into another, or into a single value, on inputs
// small enough to solve by hand. Some change the receiver in place (remap, affine_image,
// time_elapse_assign, extrapolate), so tests work on copies or throwaway cases; others, such as
// safe_time_predecessors and minimize, leave it alone and return a result. Most results are
// compared as text. The three predecessor formulations are compared as point sets, since they may
// split the same set differently.
const PPL::Variable X(0), Y(1), Z(2);

const LinearExpression A = Var(0), B = Var(1);

}  // namespace

// Embedding appends an unconstrained dimension at the end, and removing higher dimensions keeps
// the first two. Unconstraining forgets what is known of a dimension but keeps its place. Removal
// closes the gap: without dimension 0 the old B and C print as A and B, and C <= A bounds nothing
// any more because A had no upper limit.
TEST(PolyTransform, Dimensions) {
  const Polyhedron p = convex(3, {X >= 1, Y == 2, Z <= X});
  Polyhedron q(p);
  q.add_space_dimensions_and_embed(1);
  EXPECT_EQ(q.space_dimension(), 4u);
  q.remove_higher_space_dimensions(2);
  EXPECT_EQ(q.to_string(), "A in [1, inf[\nB in [2, 2]");
  Polyhedron u(p);
  u.unconstrain(1);
  EXPECT_EQ(u.space_dimension(), 3u);
  EXPECT_EQ(u.to_string(), "A in [1, inf[\nB in ]-inf, inf[\nC in ]-inf, inf[\nA - C >= 0");
  const Polyhedron r = p.remove_space_dimensions({0});
  EXPECT_EQ(r.to_string(), "A in [2, 2]\nB in ]-inf, inf[");
  EXPECT_EQ(p.space_dimension(), 3u);  // unchanged
  // No reduction: both disjuncts stay although one now contains the other.
  const Polyhedron two = join({convex(2, {X == 0, Y == 0}), convex(2, {X == 1, Y >= 0})});
  EXPECT_EQ(two.remove_space_dimensions({0}).size(), 2u);
}

// Entry i names the old dimension that becomes new dimension i; an index outside the old space
// gives an unconstrained one. With {1, 2} on A = 5, B = 7 the new A is the old B, 7, the new B is
// free, and the old A is dropped. An empty list leaves the zero-dimensional universe, but an empty
// set stays empty.
TEST(PolyTransform, Remap) {
  struct Case {
    const char* what;
    Polyhedron p;
    std::vector<unsigned> values;
    const char* text;
  } cases[] = {
      {"swap", convex(2, {X == 5, Y == 7}), {1, 0}, "A in [7, 7]\nB in [5, 5]"},
      {"shift, fresh, drop", convex(2, {X == 5, Y == 7}), {1, 2}, "A in [7, 7]\nB in ]-inf, inf["},
      {"fresh first", convex(1, {X >= 3}), {1, 0, 1}, "A in ]-inf, inf[\nB in [3, inf[\nC in ]-inf, inf["},
      {"to nothing", convex(2, {X == 5}), {}, "true"},
      {"empty", Polyhedron(2, false), {1}, "false"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.p.remap(c.values.data(), unsigned(c.values.size()));
    EXPECT_EQ(c.p.space_dimension(), c.values.size());
    EXPECT_EQ(c.p.to_string(), c.text);
  }
}

// The variable is replaced by the expression divided by d, so A over 2 maps [0, 2] to [0, 1]. The
// expression's own denominator is ignored: (A + 2) / 3 with d = 1 gives [2, 3]. A fraction inside
// the constant does count, as the shift by 1/2 shows.
TEST(PolyTransform, AffineImages) {
  struct Case {
    const char* what;
    Polyhedron p;
    unsigned v;
    LinearExpression e;
    int d;
    const char* text;
  } cases[] = {
      {"shift", convex(1, {X >= 0, X <= 1}), 0, A + 2, 1, "A in [2, 3]"},
      {"divided", convex(1, {X >= 0, X <= 2}), 0, A, 2, "A in [0, 1]"},
      {"reset", convex(2, {X >= 1, Y >= X}), 1, LinearExpression(0), 1, "A in [1, inf[\nB in [0, 0]"},
      {"rational constant", convex(1, {X >= 0, X <= 1}), 0, A + LinearExpression(Avalue(1, 0, 0, 2)),
       1, "A in [1/2, 3/2]"},
      {"own denominator not applied", convex(1, {X >= 0, X <= 1}), 0, (A + 2) / 3, 1, "A in [2, 3]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.p.affine_image(Var(int(c.v)), c.e, c.d);
    EXPECT_EQ(c.p.to_string(), c.text);
  }
}

TEST(PolyTransform, TimeElapseAndExtrapolation) {
  // One rate per dimension, zero for a frozen one. Negative rates run into the past: from (2, 3)
  // both coordinates fall together, so A - B stays -1.
  const int still[] = {0, 0}, first[] = {1, 0}, back[] = {-1, -1};
  Polyhedron p = convex(2, {X >= 1, X <= 2, Y == 3});
  p.time_elapse_assign(still);
  EXPECT_EQ(p.to_string(), "A in [1, 2]\nB in [3, 3]");
  Polyhedron o = convex(2, {X == 0, Y == 0});
  o.time_elapse_assign(first);
  EXPECT_EQ(o.to_string(), "A in [0, inf[\nB in [0, 0]");
  Polyhedron past = convex(2, {X == 2, Y == 3});
  past.time_elapse_assign(back);
  EXPECT_EQ(past.to_string(), "A in ]-inf, 2]\nB in ]-inf, 3]\nA - B = -1");

  // One limit per dimension, with -1 for none. Values up to the limit are kept exactly, and those
  // above it lose their upper bound: [1, 5] with limit 2 becomes [1, 2] and ]2, inf[.
  const int k2[] = {2}, none[] = {-1};
  Polyhedron s = convex(1, {X >= 1, X <= 5});
  s.extrapolate(k2);
  EXPECT_EQ(s.to_string(), "A in [1, 2]\nor\nA in ]2, inf[");
  Polyhedron t = convex(1, {X >= 1, X <= 5});
  t.extrapolate(none);
  EXPECT_EQ(t.to_string(), "A in [1, 5]");
  Polyhedron below = convex(1, {X >= 0, X <= 1});
  below.extrapolate(k2);
  EXPECT_EQ(below.to_string(), "A in [0, 1]");
  // The part above k loses its tie to the other dimensions.
  const int k3[] = {3, -1};
  Polyhedron d = convex(2, {X >= 1, X <= 6, Y == X});
  // Above 3 the set was 3 < A = B <= 6. A loses its bound of 6, while B keeps its own range ]3, 6]
  // but no longer equals A.
  d.extrapolate(k3);
  EXPECT_EQ(d.to_string(), "A in [1, 3]\nB in [1, 3]\nA - B = 0\nor\nA in ]3, inf[\nB in ]3, 6]");
}

// The result holds the points that reach the goal by letting time pass without meeting the bad set
// first. From 3 or below the way to 5 crosses 3, so only ]3, 5] remains; a bad set starting at 6
// comes too late to block anything.
TEST(PolyTransform, SafeTimePredecessors) {
  const int one[] = {1};
  struct Case {
    const char* what;
    Polyhedron goal, bad;
    const char* text;
  } cases[] = {
      {"blocked below", convex(1, {X == 5}), convex(1, {X == 3}), "A in ]3, 5]"},
      {"nothing to avoid", convex(1, {X == 5}), Polyhedron(1, false), "A in ]-inf, 5]"},
      {"avoid after the goal", convex(1, {X == 5}), convex(1, {X >= 6}), "A in ]-inf, 5]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Polyhedron r = c.goal.safe_time_predecessors(one, c.bad);
    EXPECT_EQ(r.to_string(), c.text);
    EXPECT_TRUE(same_set(r, c.goal.safe_time_predecessors_split(one, c.bad)));
    EXPECT_TRUE(same_set(r, c.goal.safe_time_predecessors_each(one, c.bad)));
  }
}

TEST(PolyTransform, SafeTimePredecessorFormulationsAgree) {
  // Random unions of boxes in two dimensions, the second dimension frozen
  // half of the time. The per-disjunct formulation is exact; the split one
  // treats every goal point in the future of a bad disjunct that meets the
  // goal as blocked, so it may only be smaller.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> lo(0, 5), len(0, 3), count(1, 2), rate(0, 1);
  // Elements of a braced list are evaluated left to right, so the two lengths are drawn in a fixed
  // order. A length of 0 gives a segment or a single point.
  auto box = [&]() {
    const int a = lo(rng), b = lo(rng);
    return convex(2, {X >= a, X <= a + len(rng), Y >= b, Y <= b + len(rng)});
  };
  auto boxes = [&](int n) {
    Polyhedron p(2, false);
    for (int i = 0; i < n; ++i) p.union_assign(box());
    return p;
  };
  int exact_split = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const int rates[] = {1, rate(rng)};
    const Polyhedron goal = boxes(count(rng));
    // None or one bad box in every third round, one or two in the others, so that an empty bad set
    // is also met.
    const Polyhedron bad = boxes(count(rng) - 1 + (round % 3 != 0));
    const Polyhedron r = goal.safe_time_predecessors(rates, bad);
    EXPECT_TRUE(same_set(r, goal.safe_time_predecessors_each(rates, bad)));
    const Polyhedron split = goal.safe_time_predecessors_split(rates, bad);
    EXPECT_TRUE(subset(split, r));
    exact_split += same_set(split, r);
  }
  // Inclusion alone would also accept a split result that is always empty; this demands full
  // agreement in at least 22 of the 30 rounds. The number belongs to this seed and order of draws,
  // and adding or moving a draw changes the unions.
  EXPECT_GE(exact_split, 22);
}

// Keeps each A for which every B allowed by Q lies in the receiver. Q allows 0 <= B <= A, so B <=
// 1 holds throughout only up to A = 1. Values of A for which Q allows no B are left out: even the
// universe gives [0, 2], not the whole line.
TEST(PolyTransform, UniversalProjection) {
  const Polyhedron inside = convex(2, {Y <= 1});
  const Polyhedron Q = convex(2, {X >= 0, X <= 2, Y >= 0, Y <= X});
  EXPECT_EQ(inside.universal_projection({1}, Q).to_string(), "A in [0, 1]");
  EXPECT_EQ(Polyhedron(2, true).universal_projection({1}, Q).to_string(), "A in [0, 2]");
  EXPECT_TRUE(Polyhedron(2, false).universal_projection({1}, Q).is_empty());
}

// A trailing + marks an infimum that is approached but not reached; at equal values the reached
// one wins. An empty set gives -inf, the same as an unbounded one, yet an infinite constant takes
// precedence over both. For 2B - A with B >= A >= 1/2 the least value is at (1/2, 1/2): 1 - 1/2 =
// 1/2. An expression's denominator is again ignored, so (A - 4) / 2 from A = 1 gives -3.
TEST(PolyTransform, Minimize) {
  const Avalue half(1, 0, 0, 2);
  struct Case {
    const char* what;
    Polyhedron p;
    LinearExpression e;
    const char* value;
  } cases[] = {
      {"open below", convex(1, {X > 0, X <= 3}), A, "0+"},
      {"attained", convex(1, {X >= 0, X <= 3}), A, "0"},
      {"unbounded below", convex(1, {X <= 3}), A, "-inf"},
      {"empty", Polyhedron(1, false), A, "-inf"},
      {"infinite constant", Polyhedron(1, false), LinearExpression(Avalue::infinity) + A, "+inf"},
      {"minus infinite constant", convex(1, {X >= 0}), LinearExpression(Avalue::minus_infinity), "-inf"},
      {"rational", convex(2, {2 * X >= 1, Y >= X, 3 * Y <= 4}), 2 * B - A, "1/2"},
      {"rational constant", convex(1, {X >= 0, X <= 1}), A + LinearExpression(half), "1/2"},
      {"denominator not applied", convex(1, {X >= 1}), (A - 4) / 2, "-3"},
      {"smallest over disjuncts", join({convex(1, {X >= 4}), convex(1, {X > 2, X < 3})}), A, "2+"},
      {"tie: attained wins", join({convex(1, {X > 2}), convex(1, {X >= 2, X <= 3})}), A, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.p.minimize(c.e).to_string(), c.value);
  }
  tivak_test::expect_fatal({"infimum beyond 32 bits",
                            [] {
                              convex(1, {X >= PPL::Coefficient("3000000000")}).minimize(A);
                            },
                            "overflow in reading a polyhedron infimum: 3000000000"});
}

// The argument limits how many leading dimensions count: with 1, the free second dimension is
// ignored and [1, 3] gives 3 - 1 = 2. Strict ends lower the value to just under the width, so ]1,
// 2[ gives 1-.
TEST(PolyTransform, SizeDigestAndOrigin) {
  const tivak::SizeDigest d = convex(2, {X >= 1, X <= 3, Y >= 0, Y <= 2}).size_digest(2);
  EXPECT_EQ(d.value().to_string(), "4");
  EXPECT_EQ(d.size(), 0);
  EXPECT_EQ(convex(2, {X >= 1, X <= 3}).size_digest(1).value().to_string(), "2");
  EXPECT_EQ(convex(2, {X >= 1}).size_digest(1).value().to_string(), "+inf");
  EXPECT_EQ(convex(1, {X > 1, X < 2}).size_digest(1).value().to_string(), "1-");

  // One disjunct reaching the origin is enough, and a strict bound at zero does not exclude it: x
  // > 0 counts, x >= 1 does not.
  struct Case {
    const char* what;
    Polyhedron p;
    bool origin;
  } cases[] = {
      {"universe", Polyhedron(1, true), true},
      {"x >= 0", convex(1, {X >= 0}), true},
      {"x >= 1", convex(1, {X >= 1}), false},
      {"no disjunct", Polyhedron(1, false), false},
      {"x > 0", convex(1, {X > 0}), true},
      {"second disjunct", join({convex(1, {X >= 1}), convex(1, {X <= 2})}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.p.contains_origin(), c.origin);
  }
}
