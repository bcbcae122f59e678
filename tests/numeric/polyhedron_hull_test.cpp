// Disjunct-wise rewritings: constraint arithmetic, normalisation, bounded
// coefficients and the cutting-plane integer hull, checked on fixed cases
// and against the convex hull of brute-forced integer points.
//
// Expected texts follow the library's minimised forms (PPL 1.2).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "polyhedron_test_util.hpp"

using tivak::NNCPowerset;
using tivak::Polyhedron;
using tivak_test::convex;
using tivak_test::same_set;
namespace PPL = Parma_Polyhedra_Library;

namespace {

const PPL::Variable X(0), Y(1), Z(2);

PPL::NNC_Polyhedron disjunct(unsigned dim, const std::vector<PPL::Constraint>& cs) {
  PPL::NNC_Polyhedron p(dim);
  for (const PPL::Constraint& c : cs) p.add_constraint(c);
  return p;
}

Polyhedron of(const PPL::NNC_Polyhedron& p) {
  NNCPowerset ps(p.space_dimension(), PPL::EMPTY);
  ps.add_disjunct(p);
  return Polyhedron(ps);
}

// The constraint's coefficients on [0, dim), its constant and its kind, as
// text ("[4 -6] 2 >=").
std::string form(const PPL::Constraint& c, unsigned dim) {
  std::string s = "[";
  for (unsigned i = 0; i < dim; ++i)
    s += (i ? " " : "") + tivak::coefficient_of(c, i).get_str();
  s += "] " + c.inhomogeneous_term().get_str();
  s += c.is_equality() ? " =" : (c.is_strict_inequality() ? " >" : " >=");
  return s;
}

}  // namespace

TEST(PolyHull, ConstraintArithmetic) {
  // The library divides every constraint it builds by its gcd (4x - 6y + 2
  // >= 0 is stored as 2x - 3y + 1 >= 0), so the gcd is 1 unless every term
  // is 0, and results are shown in that form (the same half-space).
  EXPECT_EQ(tivak::constraint_gcd(4 * X - 6 * Y + 2 >= 0), 1);
  EXPECT_EQ(tivak::constraint_gcd(-9 * Y > 0), 1);
  EXPECT_EQ(tivak::constraint_gcd(PPL::Linear_Expression(0) >= 0), 0);
  struct Case {
    const char* what;
    PPL::Constraint result;
    const char* form;
  } cases[] = {
      {"normalise", tivak::normalize_constraint(4 * X - 6 * Y + 2 >= 0), "[2 -3] 1 >="},
      {"normalise strict", tivak::normalize_constraint(4 * X > 6), "[2 0] -3 >"},
      {"normalise coprime", tivak::normalize_constraint(2 * X - 3 * Y >= 1), "[2 -3] -1 >="},
      {"normalise the tautology", tivak::normalize_constraint(PPL::Linear_Expression(0) >= 0),
       "[0 0] 0 >="},
      {"divide rounds", tivak::divide_constraint(3 * X - 5 * Y - 7 >= 0, PPL::Coefficient(2), false),
       "[1 -1] -2 >="},
      {"divide keeps strict", tivak::divide_constraint(3 * X - 1 > 0, PPL::Coefficient(2), false),
       "[2 0] -1 >"},
      {"divide made non-strict", tivak::divide_constraint(3 * X - 1 > 0, PPL::Coefficient(2), true),
       "[2 0] -1 >="},
      {"close", tivak::close_strict_constraint(2 * X - 3 > 0), "[1 0] -2 >="},
      {"close non-strict", tivak::close_strict_constraint(2 * X - 3 >= 0), "[2 0] -3 >="},
      {"open", tivak::open_nonstrict_constraint(2 * X - 3 >= 0), "[1 0] -1 >"},
      {"open strict", tivak::open_nonstrict_constraint(2 * X - 3 > 0), "[2 0] -3 >"},
      {"bound to 1", tivak::bound_constraint_coefficients(3 * X - 2 >= 0, 1), "[1 0] -1 >="},
      {"bound to 1, two terms", tivak::bound_constraint_coefficients(3 * X - 2 * Y >= 0, 1),
       "[1 0] 0 >="},
      {"bound to 2", tivak::bound_constraint_coefficients(4 * X - 3 * Y + 5 > 0, 2), "[2 -1] 2 >="},
      {"within the bound: normalised", tivak::bound_constraint_coefficients(2 * X + 2 * Y - 4 > 0, 3),
       "[1 1] -2 >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(form(c.result, 2), c.form);
  }
  const PPL::Generator half = PPL::point(X + 2 * Y, 2);  // (1/2, 1)
  EXPECT_TRUE(tivak::saturates(2 * X - 1 >= 0, half));
  EXPECT_FALSE(tivak::saturates(X >= 0, half));
  EXPECT_TRUE(tivak::satisfies(X > 0, half));
  EXPECT_FALSE(tivak::satisfies(2 * X - 1 > 0, half));
  EXPECT_TRUE(tivak::satisfies(2 * X - 1 >= 0, half));
  EXPECT_FALSE(tivak::satisfies(Y == 2, half));
  EXPECT_TRUE(tivak::satisfies_all(disjunct(2, {X >= 0, Y <= 1}), half));
  EXPECT_FALSE(tivak::satisfies_all(disjunct(2, {X >= 0, Y < 1}), half));
  EXPECT_TRUE(tivak::has_strict_inequality(disjunct(1, {X > 0})));
  EXPECT_FALSE(tivak::has_strict_inequality(disjunct(1, {X >= 0, X == 1})));
}

// The cutting planes and the cuts read from an integer tableau give the
// same hull (the cutting planes only where a vertex bears a cut: a line
// without integer point keeps its vertex, where no constraint but the
// line's own is tight).
TEST(PolyHull, IntegerHull) {
  struct Case {
    const char* what;
    PPL::NNC_Polyhedron p;
    const char* text;
    bool planes_too = true;
  } cases[] = {
      {"segment", disjunct(1, {X >= 0, 2 * X <= 5}), "A in [0, 2]"},
      {"integral vertices", disjunct(2, {X >= 0, Y >= 0, X + Y <= 3}),
       "A in [0, 3]\nB in [0, 3]\nA + B <= 3"},
      {"a rational point", disjunct(1, {2 * X == 1}), "false"},
      {"triangle", disjunct(2, {X >= 0, Y >= 0, 2 * X + 2 * Y <= 3}),
       "A in [0, 1]\nB in [0, 1]\nA + B <= 1"},
      {"unbounded", disjunct(2, {2 * X >= 1, Y >= 0}), "A in [1, inf[\nB in [0, inf["},
      {"steep", disjunct(2, {Y >= 0, 3 * Y <= 2 * X, X <= 2}),
       "A in [0, 2]\nB in [0, 1]\nA - 2*B >= 0"},
      // A line through the point: 2x + 2y = 1 has no integer point.
      {"a line without integer point", disjunct(2, {2 * X + 2 * Y == 1}), "false", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    PPL::NNC_Polyhedron planes(c.p), tableau(c.p);
    tivak::integer_hull(planes);
    tivak::integer_hull_tableau(tableau);
    if (c.planes_too) {
      EXPECT_EQ(of(planes).to_string(), c.text);
    }
    EXPECT_EQ(of(tableau).to_string(), c.text);
  }
}

TEST(PolyHull, HullAssignments) {
  struct Case {
    const char* what;
    Polyhedron p;
    const char* hull;
    const char* closed;
    const char* normalized;
  } cases[] = {
      {"open segment", convex(1, {X > 0, 2 * X < 5}), "A in ]0, 2]", "A in [1, 2]", "A in ]0, 5/2["},
      {"no integer point", convex(1, {3 * X >= 1, 3 * X <= 2}), "false", "false", "A in [1/3, 2/3]"},
      // The hull of the closure is cut back to the strict bounds, which keeps
      // this open segment although it has no integer point.
      {"open at integers", convex(1, {X > 0, X < 1}), "A in ]0, 1[", "false", "A in ]0, 1["},
      {"scaled", convex(2, {4 * X - 6 * Y + 2 >= 0, X <= 2, Y >= 0}),
       "A in [0, 2]\nB in [0, 1]\nA - B >= 0", "A in [0, 2]\nB in [0, 1]\nA - B >= 0",
       "A in [-1/2, 2]\nB in [0, 5/3]\n2*A - 3*B >= -1"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Polyhedron h(c.p), k(c.p), n(c.p);
    h.integer_hull_assign();
    k.integer_hull_closed_assign();
    n.normalize_assign();
    EXPECT_EQ(h.to_string(), c.hull);
    EXPECT_EQ(k.to_string(), c.closed);
    EXPECT_EQ(n.to_string(), c.normalized);
  }
  // Disjuncts without integer points disappear; the others stay in order.
  Polyhedron u(1, false);
  u.union_assign(convex(1, {2 * X >= 7, 2 * X <= 11}));
  u.union_assign(convex(1, {3 * X >= 1, 3 * X <= 2}));
  u.union_assign(convex(1, {X >= -1, X <= 0}));
  u.integer_hull_assign();
  EXPECT_EQ(u.to_string(), "A in [4, 5]\nor\nA in [-1, 0]");
  Polyhedron only = convex(1, {3 * X >= 1, 3 * X <= 2});
  only.integer_hull_assign();
  EXPECT_EQ(only.size(), 0u);

  Polyhedron o = convex(1, {X >= 0, X < 3});
  o.open_assign();
  EXPECT_EQ(o.to_string(), "A in ]-1, 3[");
}

TEST(PolyHull, BoundCoefficients) {
  Polyhedron kept = convex(1, {3 * X >= 2});
  kept.bound_coefficients_assign(1);
  EXPECT_EQ(kept.to_string(), "A in [1, inf[");
  // x >= 0 is not inside 3x >= 2y: the integer hull is taken instead.
  Polyhedron hulled = convex(2, {3 * X - 2 * Y >= 0, Y >= 0, 2 * X <= 5});
  hulled.bound_coefficients_assign(1);
  EXPECT_EQ(hulled.to_string(), "A in [0, 2]\nB in [0, 3]\n3*A - 2*B >= 0");
  Polyhedron cone = convex(2, {3 * X - 2 * Y >= 0});
  cone.bound_coefficients_assign(1);
  EXPECT_EQ(cone.to_string(), "A in ]-inf, inf[\nB in ]-inf, inf[\n3*A - 2*B >= 0");
  Polyhedron wide = convex(2, {3 * X - 2 * Y >= 0, X - 3 * Y <= 1});
  wide.bound_coefficients_assign(5);
  EXPECT_EQ(wide.to_string(), "A in [-2/7, inf[\nB in [-3/7, inf[\n3*A - 2*B >= 0\n-A + 3*B >= -1");
}

namespace {

// Small random bounded polyhedra: a box and up to three constraints with
// small coefficients, some strict.
struct RandomPolyhedra {
  std::mt19937 rng{7301};
  std::uniform_int_distribution<int> coef{-4, 4}, cst{-9, 9}, extra{1, 3}, box{1, 3}, coin{0, 3};

  PPL::NNC_Polyhedron make(unsigned dim, bool strict) {
    PPL::NNC_Polyhedron p(dim);
    for (unsigned i = 0; i < dim; ++i) {
      p.add_constraint(PPL::Variable(i) >= -box(rng));
      p.add_constraint(PPL::Variable(i) <= box(rng));
    }
    for (int k = extra(rng); k > 0; --k) {
      PPL::Linear_Expression e(cst(rng));
      for (unsigned i = 0; i < dim; ++i) e += coef(rng) * PPL::Variable(i);
      if (strict && coin(rng) == 0)
        p.add_constraint(e > 0);
      else
        p.add_constraint(e >= 0);
    }
    return p;
  }
};

// The convex hull of the integer points of P inside the box [-3, 3]^dim.
PPL::NNC_Polyhedron brute_force_hull(const PPL::NNC_Polyhedron& P) {
  const unsigned dim = unsigned(P.space_dimension());
  PPL::Generator_System gs;
  std::vector<int> x(dim, -3);
  for (;;) {
    PPL::Linear_Expression e;
    for (unsigned i = 0; i < dim; ++i) e += x[i] * PPL::Variable(i);
    const PPL::Generator g = PPL::point(e);
    if (P.relation_with(g) == PPL::Poly_Gen_Relation::subsumes()) gs.insert(g);
    unsigned i = 0;
    while (i < dim && x[i] == 3) x[i++] = -3;
    if (i == dim) break;
    ++x[i];
  }
  if (gs.empty()) return PPL::NNC_Polyhedron(dim, PPL::EMPTY);
  PPL::NNC_Polyhedron h(gs);
  return h;
}

}  // namespace

TEST(PolyHull, MatchesBruteForceOnClosedPolyhedra) {
  RandomPolyhedra gen;
  for (int round = 0; round < 100; ++round) {
    const unsigned dim = round % 3 == 2 ? 3 : 2;
    const PPL::NNC_Polyhedron p = gen.make(dim, false);
    SCOPED_TRACE(of(p).to_string());
    Polyhedron h = of(p);
    h.integer_hull_assign();
    const PPL::NNC_Polyhedron expected = brute_force_hull(p);
    EXPECT_TRUE(same_set(h, of(expected))) << h.to_string();
    if (expected.is_empty()) {
      EXPECT_EQ(h.size(), 0u);
    }
  }
}

TEST(PolyHull, MatchesBruteForceWithStrictConstraints) {
  RandomPolyhedra gen;
  for (int round = 0; round < 100; ++round) {
    const unsigned dim = round % 3 == 2 ? 3 : 2;
    const PPL::NNC_Polyhedron p = gen.make(dim, true);
    SCOPED_TRACE(of(p).to_string());
    // The closed variant is the hull of the integer points of P itself.
    Polyhedron k = of(p);
    k.integer_hull_closed_assign();
    EXPECT_TRUE(same_set(k, of(brute_force_hull(p)))) << k.to_string();
    // The plain one is the hull of the closure's integer points, cut back
    // to P.
    PPL::NNC_Polyhedron closure(p);
    closure.topological_closure_assign();
    PPL::NNC_Polyhedron expected = brute_force_hull(closure);
    expected.intersection_assign(p);
    Polyhedron h = of(p);
    h.integer_hull_assign();
    EXPECT_TRUE(same_set(h, of(expected))) << h.to_string();
  }
}

TEST(PolyHull, EliminateColumns) {
  using Rows = std::vector<std::vector<PPL::Coefficient>>;
  auto rows_of = [](std::vector<std::vector<int>> v) {
    Rows r;
    for (const auto& row : v) {
      r.emplace_back();
      for (int a : row) r.back().push_back(PPL::Coefficient(a));
    }
    return r;
  };
  // 2x + 4y = 6 and x + 3y = 5: the pivot of x is the first row, y's the
  // second; x = -1, y = 2 (rows reduced by their gcd).
  Rows r = rows_of({{2, 4, -6}, {1, 3, -5}});
  EXPECT_EQ(tivak::eliminate_columns(r, 0, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(r, rows_of({{1, 0, 1}, {0, 1, -2}}));
  // A zero pivot entry swaps the next row in; a column without non-zero
  // entry has no pivot.
  Rows s = rows_of({{0, 0, 3, 1}, {5, 0, 0, 2}});
  EXPECT_EQ(tivak::eliminate_columns(s, 0, 3), (std::vector<int>{0, -1, 1}));
  EXPECT_EQ(s, rows_of({{5, 0, 0, 2}, {0, 0, 3, 1}}));
}

TEST(PolyHull, IntegerHullTableauMatchesTheCuttingPlanes) {
  RandomPolyhedra gen;
  for (int round = 0; round < 100; ++round) {
    const unsigned dim = round % 3 == 2 ? 3 : 2;
    const PPL::NNC_Polyhedron p = gen.make(dim, false);
    SCOPED_TRACE(of(p).to_string());
    PPL::NNC_Polyhedron tableau(p), planes(p);
    tivak::integer_hull_tableau(tableau);
    tivak::integer_hull(planes);
    EXPECT_TRUE(same_set(of(tableau), of(planes))) << of(tableau).to_string();
    EXPECT_TRUE(same_set(of(tableau), of(brute_force_hull(p)))) << of(tableau).to_string();
  }
}

namespace {

// A random H for P: P's hull or P itself (both contain the hull), or one of
// them cut by a random half-space, or a random polyhedron.
PPL::NNC_Polyhedron random_container(RandomPolyhedra& gen, const PPL::NNC_Polyhedron& P,
                                     const PPL::NNC_Polyhedron& hull, int round) {
  const unsigned dim = unsigned(P.space_dimension());
  PPL::NNC_Polyhedron h = round % 2 == 0 ? hull : P;
  if (h.is_empty()) h = PPL::NNC_Polyhedron(dim, PPL::EMPTY);
  switch (round % 5) {
    case 0:
    case 1:
      return h;
    case 4:
      return gen.make(dim, round % 3 == 0);
    default: {
      PPL::Linear_Expression e(gen.cst(gen.rng));
      for (unsigned i = 0; i < dim; ++i) e += gen.coef(gen.rng) * PPL::Variable(i);
      h.add_constraint(e >= 0);
      return h;
    }
  }
}

}  // namespace

// Against the hull of the brute-forced integer points, and against the
// cutting-plane hull of P (closed first).
TEST(PolyHull, ContainsIntegerHullMatchesBruteForce) {
  RandomPolyhedra gen;
  int yes = 0, no = 0;
  for (int round = 0; round < 300; ++round) {
    const unsigned dim = round % 3 == 2 ? 3 : 2;
    const PPL::NNC_Polyhedron p = gen.make(dim, round % 4 == 1);
    const PPL::NNC_Polyhedron hull = brute_force_hull(p);
    const PPL::NNC_Polyhedron h = random_container(gen, p, hull, round);
    SCOPED_TRACE("P: " + of(p).to_string() + "\nH: " + of(h).to_string());
    const bool expected = h.contains(hull);
    PPL::NNC_Polyhedron planes = tivak::close_disjunct(p);
    tivak::integer_hull(planes);
    EXPECT_EQ(h.contains(planes), expected);
    EXPECT_EQ(tivak::disjunct_contains_integer_hull(h, p), expected);
    (expected ? yes : no)++;
  }
  EXPECT_GT(yes, 60);
  EXPECT_GT(no, 60);
}

TEST(PolyHull, ContainsIntegerHullUnbounded) {
  struct Case {
    const char* what;
    PPL::NNC_Polyhedron h, p;
    bool contains;
  } cases[] = {
      {"a ray, cut at 1", disjunct(2, {X >= 1}), disjunct(2, {2 * X >= 1, Y >= 0}), true},
      {"a ray leaving H", disjunct(2, {X >= 1, Y <= 5}), disjunct(2, {2 * X >= 1, Y >= 0}), false},
      {"a strip without integer point under a ray", PPL::NNC_Polyhedron(2, PPL::EMPTY),
       disjunct(2, {3 * X >= 1, 3 * X <= 2, Y >= 0}), true},
      {"a line leaving H", disjunct(2, {Y >= 0}), disjunct(2, {X == 1}), false},
      {"a line inside H", disjunct(2, {X >= 0}), disjunct(2, {2 * X == 3}), true},
      {"open at integers", PPL::NNC_Polyhedron(1, PPL::EMPTY), disjunct(1, {X > 0, X < 1}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tivak::disjunct_contains_integer_hull(c.h, c.p), c.contains);
  }
}

TEST(PolyHullDeathTest, ContainsIntegerHullNotAVertex) {
  // 2x + 2y = 1 holds no integer point, but its points lie on a line that
  // the cut of integer_hull does not remove.
  const PPL::NNC_Polyhedron p = disjunct(2, {2 * X + 2 * Y == 1});
  EXPECT_EXIT(tivak::disjunct_contains_integer_hull(PPL::NNC_Polyhedron(2, PPL::EMPTY), p),
              testing::ExitedWithCode(1), "^IH: not a vertex\\.\n$");
}

// On unions: some disjunct of this contains the hull of each disjunct of
// other; against the brute-forced hulls.
TEST(PolyHull, ContainsIntegerHullOfUnions) {
  RandomPolyhedra gen;
  auto some_disjunct_contains = [](const Polyhedron& u, const PPL::NNC_Polyhedron& d) {
    const PPL::NNC_Polyhedron hull = brute_force_hull(d);
    const NNCPowerset ps = u.powerset();
    for (NNCPowerset::const_iterator it = ps.begin(); it != ps.end(); ++it)
      if (it->pointset().contains(hull)) return true;
    return false;
  };
  int yes = 0, no = 0;
  for (int round = 0; round < 60; ++round) {
    const PPL::NNC_Polyhedron a = gen.make(2, false), b = gen.make(2, false);
    const PPL::NNC_Polyhedron c = gen.make(2, false);
    const Polyhedron container = round % 2 == 0 ? tivak_test::join({of(a), of(brute_force_hull(c))})
                                                : tivak_test::join({of(brute_force_hull(a)), of(c)});
    bool expected = true;
    for (const PPL::NNC_Polyhedron* d : {&a, &b, &c}) {
      const bool found = some_disjunct_contains(container, *d);
      EXPECT_EQ(container.some_disjunct_contains_integer_hull(*d), found);
      if (d != &b) expected = expected && found;
    }
    EXPECT_EQ(container.contains_integer_hull(tivak_test::join({of(a), of(c)})), expected);
    expected = expected && some_disjunct_contains(container, b);
    EXPECT_EQ(container.contains_integer_hull(tivak_test::join({of(a), of(b), of(c)})), expected);
    (expected ? yes : no)++;
  }
  EXPECT_GT(yes, 10);
  EXPECT_GT(no, 10);
}
