/*
 * Checks linear expressions, stored as integer terms and a constant over one common denominator:
 * their text, arithmetic, reduction, order, conversion to PPL and overflow messages. The
 * table-driven tests state expected results by hand, often down to the stored terms and
 * denominator, so they fix the representation and not just the value. The random test recomputes
 * results in exact GMP rationals through value() and checks the stored form with
 * expect_invariants(). Expressions come from the overloaded operators on A to D, or from make()
 * where an unreduced form is wanted. Operations that overflow or divide by zero end the process,
 * so they run through expect_fatal.
 */
#include <gtest/gtest.h>

#include <gmpxx.h>
#include "numeric/ppl.hpp"

#include <climits>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "fatal_check.hpp"
#include "numeric/linear_expression.hpp"

using tivak::Avalue;
using tivak::LinearExpression;
using tivak::Var;
namespace PPL = Parma_Polyhedra_Library;

namespace {

using Terms = std::vector<LinearExpression::Term>;

// The names match the letters that to_string gives to indices 0 to 3, so an expected text reads
// like the expression that built it.
const Var A(0), B(1), C(2), D(3);

// Builds (terms + constant) / den without normalising.
LinearExpression make(const Terms& terms, const Avalue& constant, int den = 1) {
  LinearExpression e{constant};
  for (const auto& t : terms) e.push_term(t.first, t.second);
  // Without a division the terms stay as pushed, so make({{0, 2}}, Avalue(4)) remains 4 + 2*A. Any
  // other denominator goes through operator/, which does reduce: (2*A + 4) / 2 becomes 2 + A.
  return den == 1 ? e : e / den;
}

// The value of e at the point x, exactly; e's constant must be finite.
mpq_class value(const LinearExpression& e, const std::vector<mpq_class>& x) {
  // The two-argument mpq_class constructor does not reduce, and GMP arithmetic requires canonical
  // operands, hence the canonicalize call before the first addition. Only the numerator and
  // denominator of the constant are read, so an epsilon part does not count.
  mpq_class s(e.constant().numerator(), e.constant().denominator());
  s.canonicalize();
  for (const auto& t : e.terms()) s += x[t.first] * t.second;
  // The denominator divides the constant and the terms together: 3 + 2*A over 2 at A = 1 is 5/2. A
  // negative denominator flips the sign of the whole value.
  return s / e.denominator();
}

// Sorted, no zero coefficient, and reduced when the denominator is not 1.
void expect_invariants(const LinearExpression& e) {
  for (size_t k = 0; k < e.terms().size(); ++k) {
    EXPECT_NE(e.terms()[k].second, 0);
    if (k) {
      // The strict comparison rejects a repeated index as well as a wrong order.
      EXPECT_LT(e.terms()[k - 1].first, e.terms()[k].first);
    }
  }
  EXPECT_NE(e.denominator(), 0);
  // With denominator 1 a common factor is legitimate, since 4 + 2*A is a different value from 2 +
  // A. Otherwise the gcd runs over the denominator, the constant's numerator and all coefficients:
  // 3 + 6*A over 9 would give 3 and fail. The absolute value is needed because negative
  // denominators are kept.
  if (e.denominator() != 1) {
    mpz_class g = std::abs(e.denominator());
    if (e.constant().numerator() != 0) g = gcd(g, mpz_class(e.constant().numerator()));
    for (const auto& t : e.terms()) g = gcd(g, mpz_class(t.second));
    EXPECT_EQ(g, 1) << e;
  }
}

}  // namespace

// The letter is 'A' plus the index as one character, so index 26 gives the character after Z in
// ASCII. Labels are looked up by index instead, which is why C, index 2, prints the third name.
TEST(LinearExpression, VarTexts) {
  EXPECT_EQ(A.to_string(), "A");
  EXPECT_EQ(B.to_string(), "B");
  EXPECT_EQ(Var(25).to_string(), "Z");
  EXPECT_EQ(Var(26).to_string(), "[");
  EXPECT_EQ(Var(256).to_string(), "A");  // truncated to 8 bits
  const std::vector<std::string> names{"p", "q", "x"};
  EXPECT_EQ(C.to_string_labels(names), "x");
}

TEST(LinearExpression, ExamplesAndTexts) {
  // The terms and the constant are numerators over den. For (A + 1) + B/2 the common denominator
  // is 2, which scales the first operand to 2 + 2*A. An infinite constant absorbs the terms and
  // resets the denominator to 1. Reduction divides by the common factor but keeps the sign of the
  // denominator, so (2*A + 4) / -2 ends with denominator -1.
  struct Case {
    const char* what;
    LinearExpression e;
    Terms terms;
    Avalue constant;
    int den;
    const char* text;
  } cases[] = {
      {"A + 1 plus B/2", (A + 1) + LinearExpression(B) / 2, {{0, 2}, {1, 1}}, Avalue(2), 2,
       "2 + 2*A + B ( /2 )"},
      {"A/2 plus B/2", LinearExpression(A) / 2 + LinearExpression(B) / 2, {{0, 1}, {1, 1}},
       Avalue(0), 2, "A + B ( /2 )"},
      {"A - A", A - A, {}, Avalue(0), 1, "0"},
      {"+inf plus an expression", LinearExpression(Avalue::infinity) + (2 * A + 1) / 3, {},
       Avalue::infinity, 1, "+inf"},
      {"an expression plus -inf", (2 * B - 5) / 7 + LinearExpression(Avalue::minus_infinity), {},
       Avalue::minus_infinity, 1, "-inf"},
      {"0 times an expression", 0 * (LinearExpression(A) / 3 + 4), {}, Avalue(0), 1, "0"},
      {"(2A + 4) / 2", (2 * A + 4) / 2, {{0, 1}}, Avalue(2), 1, "2 + A"},
      {"(2A + 4) / -2", (2 * A + 4) / -2, {{0, 1}}, Avalue(2), -1, "2 + A ( /-1 )"},
      {"(2A + 3) / 2", (2 * A + 3) / 2, {{0, 2}}, Avalue(3), 2, "3 + 2*A ( /2 )"},
      {"2A + 4 is not reduced", make({{0, 2}}, Avalue(4)), {{0, 2}}, Avalue(4), 1, "4 + 2*A"},
      {"zero", LinearExpression(), {}, Avalue(0), 1, "0"},
      {"lone -A", (-1) * A, {{0, -1}}, Avalue(0), 1, "-A"},
      {"3 + 2A - B", 3 + 2 * A - B, {{0, 2}, {1, -1}}, Avalue(3), 1, "3 + 2*A - B"},
      {"(-A + 2C) / 3", ((-1) * A + 2 * C) / 3, {{0, -1}, {2, 2}}, Avalue(0), 3,
       "-A + 2*C ( /3 )"},
      {"constant with epsilon", LinearExpression(Avalue(3, -1)) + B, {{1, 1}}, Avalue(3, -1), 1,
       "3- + B"},
      {"zero minus epsilon", LinearExpression(Avalue(0, -1)) + B, {{1, 1}}, Avalue(0, -1), 1,
       "0- + B"},
      {"rational constant", LinearExpression(Avalue(7, 0, 0, 2)) - 2 * D, {{3, -2}},
       Avalue(7, 0, 0, 2), 1, "7/2 - 2*D"},
      {"int - expression", 5 - (A - 2 * B), {{0, -1}, {1, 2}}, Avalue(5), 1, "5 - A + 2*B"},
      {"int - Var", 1 - B, {{1, -1}}, Avalue(1), 1, "1 - B"},
      {"Var - int", B - 1, {{1, 1}}, Avalue(-1), 1, "-1 + B"},
      {"expression + int scales by the denominator", LinearExpression(A) / 3 + 1, {{0, 1}},
       Avalue(3), 3, "3 + A ( /3 )"},
      {"expression - int", LinearExpression(A) / -2 - 1, {{0, 1}}, Avalue(2), -2,
       "2 + A ( /-2 )"},
      {"Var * int", A * 4, {{0, 4}}, Avalue(0), 1, "4*A"},
      {"product normalises", 4 * (LinearExpression(A) / 4 + LinearExpression(B) / 4),
       {{0, 1}, {1, 1}}, Avalue(0), 1, "A + B"},
      {"INT_MIN coefficient", INT_MIN * A, {{0, INT_MIN}}, Avalue(0), 1, "-2147483648*A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Terms, constant and denominator are compared separately from the text, so a failure shows
    // which stored part differs.
    EXPECT_EQ(c.e.terms(), c.terms);
    EXPECT_EQ(c.e.constant(), c.constant);
    EXPECT_EQ(c.e.denominator(), c.den);
    EXPECT_EQ(c.e.to_string(), c.text);
  }
  const std::vector<std::string> names{"a", "b", "c"};
  EXPECT_EQ((3 + 2 * A - C).to_string_labels(names), "3 + 2*a - c");
}

TEST(LinearExpression, QueriesAndInPlaceChanges) {
  const LinearExpression e = 1 + 2 * A + 5 * C - 3 * D;
  EXPECT_EQ(e.coefficient(0), 2);
  EXPECT_EQ(e.coefficient(1), 0);  // between two present indices
  EXPECT_EQ(e.coefficient(2), 5);
  EXPECT_EQ(e.coefficient(9), 0);
  // The array starts with 7s so that the absent B must be written as 0 and not merely skipped. D
  // lies beyond the requested three entries and is left out.
  int out[3] = {7, 7, 7};
  e.get_coefficients(3, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{2, 0, 5}));

  LinearExpression r = A + 2 * B + 3 * C;
  // Old index k moves to map[k]: A goes to 2 and prints as C, C goes to 3 and prints as D. B is
  // sent to 5, outside the new size of 4, so its term disappears.
  const unsigned map[] = {2, 5, 3};
  r.remap(4, map);
  EXPECT_EQ(r.to_string(), "C + 3*D");

  LinearExpression s = LinearExpression(A) + 3;
  s.strictify();
  EXPECT_EQ(s.to_string(), "3- + A");

  LinearExpression n = make({{0, 4}, {1, 6}}, Avalue(8), 1);
  // A zero coefficient adds no term, which keeps the rule that stored coefficients are nonzero.
  n.push_term(2, 0);
  EXPECT_EQ(n.terms().size(), 2u);
  n.normalize();  // denominator 1: left alone
  EXPECT_EQ(n.to_string(), "8 + 4*A + 6*B");
}

// The answers follow the signs of the coefficients and the constant, not a value at some point. A
// counts as positive although it is 0 at A = 0, and A - B, with mixed signs, fails all four tests.
// Zero is both nonnegative and nonpositive but neither positive nor negative.
TEST(LinearExpression, SignTests) {
  struct Case {
    const char* what;
    LinearExpression e;
    bool nonneg, nonpos, pos, neg;
  } cases[] = {
      {"zero", LinearExpression(), true, true, false, false},
      {"2A + 3", 2 * A + 3, true, false, true, false},
      {"A", LinearExpression(A), true, false, true, false},
      {"-A - 1", (-1) * A - 1, false, true, false, true},
      {"A - B", A - B, false, false, false, false},
      {"0+", LinearExpression(Avalue(0, 1)), true, false, true, false},
      {"denominator ignored", (2 * A + 3) / -1, true, false, true, false},
      {"+inf", LinearExpression(Avalue::infinity), true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.e.is_nonnegative(), c.nonneg);
    EXPECT_EQ(c.e.is_nonpositive(), c.nonpos);
    EXPECT_EQ(c.e.is_positive(), c.pos);
    EXPECT_EQ(c.e.is_negative(), c.neg);
  }
}

TEST(LinearExpression, Instantiate) {
  const LinearExpression e = 2 * A + 3 * B + 1;
  // An infinite entry leaves its variable in place, so only B is replaced: 1 + 3*5 = 16, and 2*A
  // stays.
  const LinearExpression r = e.instantiate({Avalue::infinity, Avalue(5)});
  EXPECT_EQ(r.to_string(), "16 + 2*A");
  EXPECT_EQ(e.instantiate({}), e);
  // Values in numerator units: (2A + 1)/2 at A = 3 is 7/2; not normalised.
  const LinearExpression h = (2 * A + 1) / 2;
  EXPECT_EQ(h.instantiate({Avalue(3)}).to_string(), "7 ( /2 )");
  // The division has already reduced the expression to (A + B) / 2. Substituting A = 2 then gives
  // 2 + B over 2, while minus infinity keeps B just as plus infinity would.
  EXPECT_EQ(((2 * A + 2 * B) / 4).instantiate({Avalue(2), Avalue::minus_infinity}).to_string(),
            "2 + B ( /2 )");
  // The fractions add up inside the constant, 1/3 + 1/6 = 1/2, so the text shows a rational
  // constant and no common denominator.
  EXPECT_EQ((A + B).instantiate({Avalue(1, 0, 0, 3), Avalue(1, 0, 0, 6)}).to_string(), "1/2");
}

TEST(LinearExpression, EqualityAndOrder) {
  // 2*A over 2, left unnormalised by instantiate, is not A over 1.
  const LinearExpression two_a_over_2 = ((2 * A + B) / 2).instantiate({Avalue::infinity, Avalue(0)});
  EXPECT_EQ(two_a_over_2.to_string(), "2*A ( /2 )");
  EXPECT_FALSE(two_a_over_2 == LinearExpression(A));
  EXPECT_FALSE(make({{0, 2}}, Avalue(0)) == make({{0, 1}}, Avalue(0)));
  EXPECT_TRUE(2 * A + 3 == 3 + 2 * A);
  struct Case {
    const char* what;
    LinearExpression a, b;
    // Both directions are stated because a pair can be unordered: 3 + A and 3- + A expect false
    // twice.
    bool less, greater;
  } cases[] = {
      {"one term before two", 100 * A + 1000, B + C - 1000, true, false},
      {"no term before one", LinearExpression(1000000), (-1) * D, true, false},
      {"smaller index first", LinearExpression(A) + 5, LinearExpression(B), true, false},
      {"coefficient as fraction", LinearExpression(A) / 3, LinearExpression(A) / 2, true, false},
      {"equal fractions, then constants", (2 * A + 1) / 2, LinearExpression(A) + 1, true, false},
      {"negative denominators reverse", LinearExpression(A) / -2, LinearExpression(A), true, false},
      {"constants by value", LinearExpression(A) + 1, LinearExpression(A) + 2, true, false},
      {"constants over a negative denominator", (A + 2) / -1, (A + 3) / -1, false, true},
      {"3 against 3-", LinearExpression(Avalue(3)) + A, LinearExpression(Avalue(3, -1)) + A,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b < c.a, c.greater);
    // The functor used by ordered sets must agree with operator<.
    EXPECT_EQ(tivak::ltle()(c.a, c.b), c.less);
  }
  // The order ignores the epsilon but equality does not. A set ordered by ltle would therefore
  // keep only one of these two unequal expressions.
  EXPECT_FALSE(LinearExpression(Avalue(3)) + A == LinearExpression(Avalue(3, -1)) + A);

  // The repeated A + B collapses, leaving three elements. A comes first because one term sorts
  // before two and index 0 before the index 1 of B - 1.
  std::set<LinearExpression, tivak::ltle> set{A + B, LinearExpression(A), A + B, B - 1};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.begin()->to_string(), "A");
}

TEST(LinearExpression, MaxByConstant) {
  // Only the constant over the denominator decides; the terms play no part. 7/2 beats 10/3, and 1
  // over -2 beats 1 over -1 because -1/2 is larger than -1.
  struct Case {
    const char* what;
    LinearExpression a, b;
    const char* result;
  } cases[] = {
      {"larger first", A + 3, B + 2, "3 + A"},
      {"larger second", A + 2, B + 3, "3 + B"},
      {"tie keeps the first", LinearExpression(A), LinearExpression(B), "A"},
      {"fractions", LinearExpression(7) / 2, LinearExpression(10) / 3, "7 ( /2 )"},
      // -1 against 0: a negative denominator must not reverse the choice.
      {"negative denominator", LinearExpression(1) / -1, LinearExpression(0), "0"},
      {"both negative", LinearExpression(1) / -1, LinearExpression(1) / -2, "1 ( /-2 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinearExpression::max_by_constant(c.a, c.b).to_string(), c.result);
  }
}

TEST(LinearExpression, WideIntermediatesThatNormaliseBackFit) {
  // (10^9 A + 1)/3 + (10^9 A + 2)/3 = (6*10^9 A + 9)/9 before normalisation,
  // whose coefficient needs more than 32 bits; it normalises to
  // (2*10^9 A + 3)/3.
  const LinearExpression a = (1000000000 * A + 1) / 3, b = (1000000000 * A + 2) / 3;
  EXPECT_EQ((a + b).to_string(), "3 + 2000000000*A ( /3 )");
  // Negating INT_MIN alone does not fit in 32 bits, but the final result, -1 + 2147483648, is
  // exactly INT_MAX.
  EXPECT_EQ((LinearExpression(-1) - INT_MIN).to_string(), "2147483647");
  EXPECT_EQ((65536 * (LinearExpression(A) / 65536)).to_string(), "A");
}

// PPL expressions have integer coefficients, so the conversion drops the size of the denominator
// and keeps its sign: (A - 4) / -2 becomes -A + 4. A constant of -1/2 multiplies everything by 2,
// giving 2*A - 1.
TEST(LinearPpl, Conversion) {
  struct Case {
    const char* what;
    LinearExpression e;
    std::vector<int> coefficients;  // of A, B
    int inhomogeneous;
  } cases[] = {
      {"positive denominator", (3 * A - 2 * B + 5) / 2, {3, -2}, 5},
      {"negative denominator", (A - 4) / -2, {-1, 0}, 4},
      {"rational constant scales the terms", LinearExpression(A) + LinearExpression(Avalue(-1, 0, 0, 2)),
       {2, 0}, -1},
      {"epsilon ignored", LinearExpression(Avalue(2, -1)) + B, {0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PPL::Linear_Expression l = c.e.to_Linear_Expression();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(l.coefficient(PPL::Variable(i)), PPL::Coefficient(c.coefficients[i])) << i;
    EXPECT_EQ(l.inhomogeneous_term(), PPL::Coefficient(c.inhomogeneous));
  }
}

TEST(LinearPpl, ConstraintsKeepTheirSense) {
  // p / -2 >= 0 for p = A - 4 means A <= 4.
  struct Case {
    const char* what;
    LinearExpression e;
    // The point is given as numerator and divisor because PPL builds a rational point from an
    // integer expression and a separate divisor.
    int point_num, point_den;
    bool inside;
  } cases[] = {
      {"(A - 4) / -2 >= 0 at A = 3", (A - 4) / -2, 3, 1, true},
      {"(A - 4) / -2 >= 0 at A = 5", (A - 4) / -2, 5, 1, false},
      {"(A - 4) / 2 >= 0 at A = 5", (A - 4) / 2, 5, 1, true},
      {"A - 1/2 >= 0 at A = 1/2", A + LinearExpression(Avalue(-1, 0, 0, 2)), 1, 2, true},
      {"A - 1/2 >= 0 at A = 1/4", A + LinearExpression(Avalue(-1, 0, 0, 2)), 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A polyhedron built from a dimension alone is the whole space, so the single added constraint
    // decides which points are inside.
    PPL::NNC_Polyhedron p(1);
    p.add_constraint(c.e.to_Linear_Expression() >= 0);
    const PPL::Generator g = PPL::point(c.point_num * PPL::Variable(0), c.point_den);
    // A point is subsumed exactly when it already belongs to the polyhedron. For A - 1/2 the
    // constraint is 2*A - 1 >= 0, which holds with equality at 1/2 and fails at 1/4.
    EXPECT_EQ(p.relation_with(g) == PPL::Poly_Gen_Relation::subsumes(), c.inside);
  }
}

TEST(LinearRandom, MatchesExactRationals) {
  // The fixed seed makes a failing round repeatable. The ranges below are small enough to keep
  // intermediates far from the int limits, where an operation would end the process instead of
  // failing an expectation.
  std::mt19937 rng(424242);
  std::uniform_int_distribution<int> coef(-6, 6), cnum(-20, 20), cden(1, 4), dsel(0, 7),
      nterms(0, 3), kdist(-5, 5), xnum(-9, 9), xden(1, 5);
  // Zero must stay out of this table, since dividing by it is fatal. Negative entries exercise the
  // sign handling.
  const int dens[] = {1, 1, 2, 3, -1, -2, 4, -3};
  auto random_expr = [&]() {
    LinearExpression e{Avalue(cnum(rng), 0, 0, cden(rng))};
    // The drawn count is only an upper limit, because an index is skipped on a zero coefficient or
    // a lost coin toss. Indices rise and are used at most once, so the terms are pushed in the
    // order that expect_invariants demands.
    for (int i = 0, n = nterms(rng); i < 4 && n > 0; ++i) {
      const int c = coef(rng);
      if (c != 0 && (rng() & 1)) {
        e.push_term(unsigned(i), c);
        --n;
      }
    }
    return e / dens[dsel(rng)];
  };
  for (int round = 0; round < 1500; ++round) {
    const LinearExpression a = random_expr(), b = random_expr();
    int k = kdist(rng);
    std::vector<mpq_class> x(4);
    for (auto& v : x) {
      v = mpq_class(xnum(rng), xden(rng));
      // A draw such as 2/4 must be reduced before it is used in GMP arithmetic.
      v.canonicalize();
    }
    SCOPED_TRACE(testing::Message() << "(" << a << ") and (" << b << "), k = " << k);
    expect_invariants(a);
    const LinearExpression sum = a + b, diff = a - b, prod = k * a, plus = a + k, minus = k - b;
    for (const LinearExpression* r : {&sum, &diff, &prod, &plus, &minus}) expect_invariants(*r);
    EXPECT_EQ(value(sum, x), value(a, x) + value(b, x));
    EXPECT_EQ(value(diff, x), value(a, x) - value(b, x));
    EXPECT_EQ(value(prod, x), k * value(a, x));
    EXPECT_EQ(value(plus, x), value(a, x) + k);
    EXPECT_EQ(value(minus, x), k - value(b, x));
    // k can be 0; the product above covers that case, but a quotient would exit.
    if (k != 0) {
      const LinearExpression quot = a / k;
      expect_invariants(quot);
      EXPECT_EQ(value(quot, x), value(a, x) / k);
    }
    // Substituting the point for the first two variables keeps the value.
    const std::vector<Avalue> vals{
        Avalue(int(x[0].get_num().get_si()), 0, 0, int(x[0].get_den().get_si())),
        Avalue(int(x[1].get_num().get_si()), 0, 0, int(x[1].get_den().get_si())),
        Avalue::infinity, Avalue::infinity};
    // expect_invariants is not applied here, because instantiate may leave a common factor with
    // the denominator. The two infinite entries keep variables 2 and 3 symbolic, so evaluating at
    // the same point must give the same value.
    const LinearExpression inst = a.instantiate(vals);
    EXPECT_EQ(inst.coefficient(0), 0);
    EXPECT_EQ(inst.coefficient(1), 0);
    EXPECT_EQ(value(inst, x), value(a, x));
    // The library form is |denominator| * (constant's denominator) * value.
    const PPL::Linear_Expression l = a.to_Linear_Expression();
    mpq_class lv(l.inhomogeneous_term());
    for (int i = 0; i < 4; ++i) lv += mpq_class(mpz_class(l.coefficient(PPL::Variable(i)))) * x[i];
    // For example, A + 1/2 over -3 converts to -2*A - 1, which is 3 * 2 times its value. Taking
    // the absolute value of the denominator preserves the sign.
    EXPECT_EQ(lv, value(a, x) * std::abs(a.denominator()) * a.constant().denominator());
    // Order against an exact reference: term count, then (index,
    // coefficient/denominator) term by term, then numerator/denominator.
    auto ref_less = [](const LinearExpression& p, const LinearExpression& q) {
      if (p.terms().size() != q.terms().size()) return p.terms().size() < q.terms().size();
      for (size_t t = 0; t < p.terms().size(); ++t) {
        const auto &u = p.terms()[t], &w = q.terms()[t];
        if (u.first != w.first) return u.first < w.first;
        const mpq_class cu(u.second, 1), cw(w.second, 1);
        // Each coefficient is taken over its own expression's denominator, so A/-2 counts as -1/2
        // and sorts before A.
        const mpq_class fu = cu / p.denominator(), fw = cw / q.denominator();
        if (fu != fw) return fu < fw;
      }
      return mpq_class(p.constant().numerator()) / p.denominator() <
             mpq_class(q.constant().numerator()) / q.denominator();
    };
    // Checking both directions also covers ties, where both comparisons must be false.
    EXPECT_EQ(a < b, ref_less(a, b));
    EXPECT_EQ(b < a, ref_less(b, a));
  }
}

// Each case must exit with status 1 and match its message exactly, including the leading space in
// the division text. The operands go just past a limit: INT_MAX + 1 for the sum, 65536 * 65537 as
// a common denominator. Some messages name an inner step: 0 - INT_MIN*A reports the multiplication
// by -1, and instantiate reports the addition of rational values. GoogleTest runs suites whose
// names end in DeathTest before the others.
TEST(LinearDeathTest, Messages) {
  const tivak_test::FatalCase cases[] = {
      {"division by 0", [] { (void)(LinearExpression(A) / 0); },
       " Division by 0 in linear expression"},
      {"sum", [] { (void)(INT_MAX * A + LinearExpression(A)); },
       "overflow in adding linear expressions: 2147483647*A and A"},
      {"difference", [] { (void)(LinearExpression(Avalue(INT_MIN)) - LinearExpression(1)); },
       "overflow in subtracting linear expressions: -2147483648 minus 1"},
      {"plus int", [] { (void)(LinearExpression(INT_MAX) + 1); },
       "overflow in adding linear expressions: 2147483647 and 1"},
      {"minus INT_MIN", [] { (void)(LinearExpression() - INT_MIN); },
       "overflow in subtracting linear expressions: 0 minus -2147483648"},
      {"denominators", [] { (void)(LinearExpression(A) / 65536 + LinearExpression(B) / 65537); },
       "overflow in adding linear expressions: A ( /65536 ) and B ( /65537 )"},
      {"product", [] { (void)(65536 * (65536 * A)); },
       "overflow in multiplying linear expression: 65536*A by 65536"},
      {"negating INT_MIN", [] { (void)(0 - INT_MIN * A); },
       "overflow in multiplying linear expression: -2147483648*A by -1"},
      {"quotient", [] { (void)(LinearExpression(A) / 65536 / 65536); },
       "overflow in dividing linear expression: A ( /65536 ) by 65536"},
      {"instantiate", [] { (void)(INT_MAX * A + 1).instantiate({Avalue(1)}); },
       "overflow in adding rational values: 1 and 2147483647"},
  };
  for (const auto& c : cases) tivak_test::expect_fatal(c);
}
