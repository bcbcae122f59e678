// PInterval: construction from polyhedra, constraints, minima, integer hull,
// inclusion and text; its constraints checked against the polyhedra on
// random one-parameter constraints.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "numeric/linear_expression.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron.hpp"
#include "polyhedron_test_util.hpp"

using tivak::Avalue;
using tivak::LinearExpression;
using tivak::PInterval;
using tivak::Polyhedron;
using tivak::Var;
namespace PPL = Parma_Polyhedra_Library;

namespace {

const LinearExpression P = Var(0);
const std::vector<std::string> kLabels = {"p"};

std::string text(const PInterval& i) { return i.to_string_labels(kLabels, 0); }

}  // namespace

// An input without a disjunct and one whose only disjunct holds no point must give the same empty
// text, 1 <= p <= 0. A sign after a number marks an open bound: 2p > 3 prints 3+/2, just above
// 3/2, and p < 4 prints 4-.
TEST(PInterval, FromPolyhedra) {
  const PPL::Variable X(0);
  struct Case {
    const char* what;
    Polyhedron poly;
    const char* text;
    bool empty;
  } cases[] = {
      {"no disjunct", Polyhedron(1, false), "\n1 <= p <= 0", true},
      {"empty disjunct", tivak_test::convex(1, {X >= 2, X <= 1}), "\n1 <= p <= 0", true},
      {"universe", Polyhedron(1, true), "\n-inf <= p <= +inf", false},
      {"2p - 3 = 0", tivak_test::convex(1, {2 * X == 3}), "\n3/2 <= p <= 3/2", false},
      {"2p - 3 > 0", tivak_test::convex(1, {2 * X > 3}), "\n3+/2 <= p <= +inf", false},
      {"p < 4 and p >= -1", tivak_test::convex(1, {X < 4, X >= -1}), "\n-1 <= p <= 4-", false},
      {"no parameter", Polyhedron(0, true), "\n-inf <= p <= +inf", false},
  };
  for (const Case& c : cases) {
    const PInterval i(c.poly);
    EXPECT_EQ(text(i), c.text) << c.what;
    EXPECT_EQ(i.is_empty(), c.empty) << c.what;
  }
}

TEST(PInterval, ConstraintsWithoutParameterTermKeepOrEmpty) {
  // a = 0, k = 0: only the strict relations fail.
  for (int op = 0; op <= 4; ++op) {
    // Each relation starts from a fresh universe, since an interval emptied by one relation would
    // stay empty for the next.
    PInterval i(1, true);
    i.add_constraint(LinearExpression(0), op);
    EXPECT_EQ(i.is_empty(), op == 1 || op == 4) << op;
  }
  PInterval up(1, true);
  // Infinity >= 0 holds, so relation 0 changes nothing; relation 3 asks for infinity <= 0, which
  // no p meets, and empties the same interval.
  up.add_constraint(LinearExpression(Avalue::infinity), 0);
  EXPECT_FALSE(up.is_empty());
  up.add_constraint(LinearExpression(Avalue::infinity), 3);
  EXPECT_EQ(text(up), "\n1 <= p <= 0");
}

TEST(PInterval, ConstraintsMatchThePolyhedra) {
  // Random a*p + n/d op 0 applied to both domains: the same point set.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-3, 3), num(-9, 9), den(1, 3), rel(0, 4);
  for (int round = 0; round < 120; ++round) {
    PInterval i(1, true);
    Polyhedron poly(1, true);
    for (int k = 0; k < 3; ++k) {
      // The coefficient may be 0, so constraints without a parameter term are drawn too.
      // Coefficient 2 with constant -3/2 and relation 0 means 2p - 3/2 >= 0, thus p >= 3/4.
      const LinearExpression e = coef(rng) * P + LinearExpression(Avalue(num(rng), 0, 0, den(rng)));
      const int op = rel(rng);
      i.add_constraint(e, op);
      poly.add_constraint(e, op);
    }
    const Polyhedron back(i);
    EXPECT_TRUE(tivak_test::same_set(back, poly)) << round << text(i) << "\n" << poly.to_string();
    // Texts are compared for non-empty intervals only, because an empty one has no single text:
    // both 1 <= p <= 0 and 3 <= p <= 2 denote it.
    if (!i.is_empty()) {
      EXPECT_EQ(text(PInterval(poly)), text(i)) << round;
    }
  }
}

// The sign of the coefficient picks the bound that gives the minimum: 4 - 2p on [1, 3] is least at
// p = 3, giving -2. Strictness carries over from the bound or the constant: p - 2 on (2, 3] gives
// 0+, and p plus 1- on [2, 3] gives 3-.
TEST(PInterval, Minimum) {
  struct Case {
    const char* what;
    PInterval domain;
    LinearExpression e;
    Avalue expected;
  } cases[] = {
      {"no lower bound", PInterval(Avalue::minus_infinity, Avalue(3)), 2 * P + 1,
       Avalue::minus_infinity},
      {"constant on the universe", PInterval(1, true), LinearExpression(5), Avalue(5)},
      {"negative coefficient reads the upper bound", PInterval(Avalue(1), Avalue(3)), 4 - 2 * P,
       Avalue(-2)},
      {"strict lower bound", PInterval(Avalue(2, 1), Avalue(3)), P - 2, Avalue(0, 1)},
      {"strict constant", PInterval(Avalue(2), Avalue(3)), P + LinearExpression(Avalue(1, -1)),
       Avalue(3, -1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.domain.minimize(c.e), c.expected) << c.what;
}

// Lower bounds round up and upper bounds down, so [1/3, 5/2] becomes [1, 2], while [1/3, 1/2]
// becomes the crossed pair 1 and 0, which counts as empty. Infinite bounds stay.
TEST(PInterval, IntegerHull) {
  struct Case {
    PInterval in;
    const char* text;
    bool empty;
  } cases[] = {
      {PInterval(Avalue(1, 0, 0, 3), Avalue(5, 0, 0, 2)), "\n1 <= p <= 2", false},
      {PInterval(Avalue(1, 0, 0, 3), Avalue(1, 0, 0, 2)), "\n1 <= p <= 0", true},
      {PInterval(Avalue(-7, 0, 0, 2), Avalue(7, 0, 0, 2)), "\n-3 <= p <= 3", false},
      // Strict integer bounds move inwards: (2, 3) holds no integer.
      {PInterval(Avalue(2, 1), Avalue(3, -1)), "\n3 <= p <= 2", true},
      {PInterval(Avalue(2, 1), Avalue(5)), "\n3 <= p <= 5", false},
      {PInterval(Avalue::minus_infinity, Avalue(4, -1)), "\n-inf <= p <= 3", false},
  };
  for (const Case& c : cases) {
    PInterval i(c.in);
    i.integer_hull_assign();
    EXPECT_EQ(text(i), c.text);
    EXPECT_EQ(i.is_empty(), c.empty) << c.text;
  }
}

TEST(PInterval, Inclusion) {
  // The two empty intervals have different bounds yet must contain each other, so inclusion cannot
  // rest on comparing bounds alone.
  const PInterval empty(1, false), other_empty(Avalue(5), Avalue(3));
  const PInterval wide(Avalue(0), Avalue(10)), narrow(Avalue(0, 1), Avalue(10));
  EXPECT_TRUE(wide.contains(empty));
  EXPECT_TRUE(empty.contains(other_empty));
  EXPECT_TRUE(other_empty.contains(empty));
  EXPECT_FALSE(empty.contains(wide));
  EXPECT_TRUE(wide.contains(narrow));
  EXPECT_FALSE(narrow.contains(wide));
  PInterval cut(wide);
  // The larger lower bound and the smaller upper bound win: 4 over 0, and 10 over 12-.
  cut.intersection_assign(PInterval(Avalue(4), Avalue(12, -1)));
  EXPECT_EQ(text(cut), "\n4 <= p <= 10");
}
