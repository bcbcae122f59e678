/*
 * Checks the arithmetic, order, text form and bound conversion of a number that combines a reduced
 * int fraction, an epsilon part of -1, 0 or 1 and an infinity part. Most tests walk a table of
 * cases built inside the test body, comparing both the value and its printed text, so operator==
 * is not the sole judge. A randomised test replays the operations on exact GMP rationals, and a
 * last table lists the inputs that must end in a fatal message. The tests share no mutable state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <climits>
#include <random>
#include <sstream>

#include "fatal_check.hpp"
#include "numeric/avalue.hpp"

using tivak::Avalue;
using tivak::time_bound;

namespace {

const Avalue& kInf = Avalue::infinity;
const Avalue& kMinf = Avalue::minus_infinity;

// n/d with epsilon part e, through the reducing constructor.
Avalue q(int n, int d, int e = 0) { return Avalue(n, e, 0, d); }

}  // namespace

// Constructor arguments are numerator, epsilon, infinity, denominator. A negative denominator
// moves its sign to the other three: (2, 1, 0, -4) becomes -2/4 with epsilon -1, reduced to -1-/2.
// The INT_MIN rows have parts that cannot be negated in 32 bits, yet the reduced results fit:
// 2/INT_MIN is -1/2^30.
TEST(Avalue, Construction) {
  struct Case {
    const char* what;
    Avalue v;
    // Expected parts after reduction, with a positive denominator; the infinities in this table
    // have the rational part 0/1.
    int num, den;
    // The epsilon sign follows the numerator, before the slash: 7-/2 means 7/2 minus epsilon.
    const char* text;
  } cases[] = {
      {"zero", Avalue(), 0, 1, "0"},
      {"integer", Avalue(-2), -2, 1, "-2"},
      {"integer minus eps", Avalue(3, -1), 3, 1, "3-"},
      {"integer plus eps", Avalue(3, 1), 3, 1, "3+"},
      {"3/-6 is -1/2", Avalue(3, 0, 0, -6), -1, 2, "-1/2"},
      {"0/5 is 0/1", Avalue(0, 0, 0, 5), 0, 1, "0"},
      {"seven halves", q(7, 2), 7, 2, "7/2"},
      {"seven halves minus eps", q(7, 2, -1), 7, 2, "7-/2"},
      {"minus a third plus eps", q(-1, 3, 1), -1, 3, "-1+/3"},
      {"negative denominator flips eps", Avalue(2, 1, 0, -4), -1, 2, "-1-/2"},
      {"negative denominator flips infinity", Avalue(0, 0, 1, -1), 0, 1, "-inf"},
      {"14/-4", Avalue(14, 0, 0, -4), -7, 2, "-7/2"},
      {"plus infinity", kInf, 0, 1, "+inf"},
      {"minus infinity", kMinf, 0, 1, "-inf"},
      {"no reduction needed for INT_MIN/1", Avalue(INT_MIN, 0, 0, 1), INT_MIN, 1, "-2147483648"},
      {"INT_MIN/INT_MIN", Avalue(INT_MIN, 0, 0, INT_MIN), 1, 1, "1"},
      {"2/INT_MIN", Avalue(2, 0, 0, INT_MIN), -1, 1073741824, "-1/1073741824"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.v.numerator(), c.num);
    EXPECT_EQ(c.v.denominator(), c.den);
    EXPECT_EQ(c.v.to_string(), c.text);
    std::ostringstream s;
    s << c.v;
    EXPECT_EQ(s.str(), c.text);
  }
}

// Infinity parts add like numbers, so +1 and -1 cancel and leave a finite value. Epsilon parts add
// and are clamped: 3/2+ plus 1/2+ gives 2 with 1 + 1 = 2 cut to 1. A negative factor or divisor
// flips both parts, and the factor 0 clears them.
TEST(Avalue, InfinityAndEpsilonArithmetic) {
  struct Case {
    const char* what;
    Avalue result;
    Avalue expected;
    const char* text;
  } cases[] = {
      {"+inf + -inf is finite 0", kInf + kMinf, Avalue(0), "0"},
      {"+inf - +inf is finite 0", kInf - kInf, Avalue(0), "0"},
      {"+inf + 5", kInf + Avalue(5), kInf, "+inf"},
      {"+inf * 0", kInf * 0, Avalue(0), "0"},
      {"+inf * -2", kInf * -2, kMinf, "-inf"},
      {"-inf / -3", kMinf / -3, kInf, "+inf"},
      {"3/2+ + 1/2+ clamps", q(3, 2, 1) + q(1, 2, 1), Avalue(2, 1), "2+"},
      {"3+ + 1- cancel", Avalue(3, 1) + Avalue(1, -1), Avalue(4), "4"},
      {"3+ - 1+ cancel", Avalue(3, 1) - Avalue(1, 1), Avalue(2), "2"},
      {"opposite of 7-/2", -q(7, 2, -1), q(-7, 2, 1), "-7+/2"},
      {"opposite of +inf", -kInf, kMinf, "-inf"},
      {"3- * -2", Avalue(3, -1) * -2, Avalue(-6, 1), "-6+"},
      {"3- * 0", Avalue(3, -1) * 0, Avalue(0), "0"},
      {"1+/3 / -2", q(1, 3, 1) / -2, q(-1, 6, -1), "-1-/6"},
      {"4/3 / 2 reduces", q(4, 3) / 2, q(2, 3), "2/3"},
      {"equal denominators", q(1, 6) + q(1, 6), q(1, 3), "1/3"},
      {"cross multiplication", q(1, 6) - q(1, 4), q(-1, 12), "-1/12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.expected);
    EXPECT_EQ(c.result.to_string(), c.text);
  }
}

// The infinity part decides first, then the fraction, then epsilon. With M = INT_MAX, the close
// large fractions have cross products M(M-2) and (M-1)^2, which differ by 1 near 2^62, so neither
// 32-bit nor double arithmetic would order them.
TEST(Avalue, OrderAndEquality) {
  struct Case {
    const char* what;
    Avalue a, b;
    // Exactly one flag is true in a row, since the order is total; the loop derives <=, >= and !=
    // from these three.
    bool less, greater, equal;
  } cases[] = {
      {"3- against 3", Avalue(3, -1), Avalue(3), true, false, false},
      {"3 against 3+", Avalue(3), Avalue(3, 1), true, false, false},
      {"3- against 3+", Avalue(3, -1), Avalue(3, 1), true, false, false},
      {"+inf against +inf", kInf, kInf, false, false, true},
      {"-inf against -inf", kMinf, kMinf, false, false, true},
      {"-inf against -1000000", kMinf, Avalue(-1000000), true, false, false},
      {"+inf against 10^9", kInf, Avalue(1000000000), false, true, false},
      {"-inf against +inf", kMinf, kInf, true, false, false},
      {"1/3 against 1/2", q(1, 3), q(1, 2), true, false, false},
      {"-1/2 against -1/3", q(-1, 2), q(-1, 3), true, false, false},
      {"2/4 equals 1/2", Avalue(2, 0, 0, 4), q(1, 2), false, false, true},
      {"extreme numerators", Avalue(INT_MIN), Avalue(INT_MAX), true, false, false},
      {"close large fractions", Avalue(INT_MAX, 0, 0, INT_MAX - 1),
       Avalue(INT_MAX - 1, 0, 0, INT_MAX - 2), true, false, false},
      // Infinities are recognised by their infinity part whatever their
      // rational part: the bound encodings of the two infinities.
      {"converted +inf equals +inf", Avalue(time_bound::infinity), kInf, false, false, true},
      {"converted -inf equals -inf", Avalue(time_bound::minus_infinity), kMinf, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a > c.b, c.greater);
    EXPECT_EQ(c.a <= c.b, !c.greater);
    EXPECT_EQ(c.a >= c.b, !c.less);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(Avalue, Queries) {
  EXPECT_TRUE(kInf.is_infinite());
  EXPECT_TRUE(kMinf.is_infinite());
  EXPECT_FALSE(Avalue(7).is_infinite());
  EXPECT_TRUE(Avalue(7, -1).has_epsilon());
  EXPECT_FALSE(q(7, 2).has_epsilon());
  Avalue v = q(5, 3);
  // Turns the epsilon part from 0 to -1, which puts v just below 5/3.
  v.strictify();
  EXPECT_EQ(v.to_string(), "5-/3");
  EXPECT_LT(v, q(5, 3));
}

// The constant kInf has the rational part 0/1, so a comparison that looked at the fractions of two
// infinities would tell v from it.
TEST(Avalue, InfinityWithAFractionalRationalPartIsStillInfinite) {
  // +inf + 1/2 keeps the rational part 1/2; it is plus infinity all the same.
  const Avalue v = kInf + q(1, 2);
  EXPECT_EQ(v.numerator(), 1);
  EXPECT_EQ(v.denominator(), 2);
  EXPECT_TRUE(v.is_infinite());
  EXPECT_EQ(v.to_string(), "+inf");
  EXPECT_EQ(v, kInf);
  EXPECT_FALSE(v < kInf);
  EXPECT_LT(Avalue(5), v);
}

// A strict bound becomes epsilon -1 and a non-strict one epsilon 0. The infinite bounds keep their
// encodings as rational part, 2^30 - 1 and -2^30, beside the infinity part.
TEST(Avalue, TimeBoundConversions) {
  struct Case {
    const char* what;
    time_bound b;
    int num, eps;  // eps is checked through the text
    const char* text;
  } cases[] = {
      {"<5", time_bound(5, false), 5, -1, "5-"},
      {"<=-3", time_bound(-3, true), -3, 0, "-3"},
      {"infinity", time_bound::infinity, 1073741823, 0, "+inf"},
      {"minus infinity", time_bound::minus_infinity, -1073741824, -1, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Avalue v(c.b);
    EXPECT_EQ(v.numerator(), c.num);
    EXPECT_EQ(v.denominator(), 1);
    // The text -inf hides the epsilon part, so for minus infinity this is the check that sees it.
    EXPECT_EQ(v.has_epsilon(), c.eps != 0);
    EXPECT_EQ(v.to_string(), c.text);
    EXPECT_EQ(v.to_time_bound(), c.b);
  }
  EXPECT_EQ(Avalue(time_bound::minus_infinity), kMinf);
  // Here the rational part is 0, so the result must come from the infinity part and not from the
  // numerator.
  EXPECT_EQ(kInf.to_time_bound(), time_bound::infinity);
  EXPECT_EQ(kMinf.to_time_bound(), time_bound::minus_infinity);
  // Values that do not survive the round trip. The fraction is truncated toward zero, so -7/2
  // gives -3 and not -4, and an epsilon of either sign gives a strict bound.
  struct Back {
    Avalue v;
    time_bound expected;
  } backs[] = {
      {q(7, 2), time_bound(3, true)},
      {q(-7, 2), time_bound(-3, true)},
      {Avalue(3, -1), time_bound(3, false)},
      {Avalue(3, 1), time_bound(3, false)},
  };
  for (const Back& c : backs) EXPECT_EQ(c.v.to_time_bound(), c.expected) << c.v;
}

TEST(Avalue, WideIntermediatesThatReduceBackFit) {
  // (2^31-1)/2 + 1/2 = 2^30: the numerator sum exceeds 32 bits first.
  EXPECT_EQ(q(INT_MAX, 2) + q(1, 2), Avalue(1073741824));
  // Cross products beyond 32 bits, result 3/2^17.
  EXPECT_EQ(q(1, 65536) + q(1, 131072), q(3, 131072));
  // The unreduced fraction 65536/65536 already fits in 32 bits; what counts is that it reduces to
  // 1/1.
  EXPECT_EQ(Avalue(65536) / 65536, Avalue(1));
  EXPECT_EQ(q(1, 65536) * 65536, Avalue(1));
  EXPECT_EQ(-Avalue(INT_MAX), Avalue(-INT_MAX));
}

TEST(Avalue, InfiniteResultsNeverOverflow) {
  // Each converted infinity carries the rational part 2^30 - 1; their sum
  // leaves 32 bits but stays plus infinity.
  const Avalue b(time_bound::infinity);
  // The first sum, 2^31 - 2, still fits in an int; the second, 3 * (2^30 - 1) = 3221225469, does
  // not.
  const Avalue v = b + b + b;
  EXPECT_EQ(v, kInf);
  EXPECT_TRUE(v.is_infinite());
  EXPECT_EQ((v * 3).to_string(), "+inf");
}

TEST(AvalueRandom, MatchesExactRationals) {
  // The expected value: an exact rational and an epsilon part that the test computes by its own
  // rules.
  struct Ref {
    mpq_class q;
    int eps;
  };
  auto clamp = [](int x) { return x < -1 ? -1 : (x > 1 ? 1 : x); };
  auto check = [](const Avalue& v, const Ref& r) {
    mpq_class c = r.q;
    // Avalue stores reduced fractions, so the reference must be in lowest terms before its parts
    // are compared.
    c.canonicalize();
    EXPECT_FALSE(v.is_infinite());
    EXPECT_EQ(v.numerator(), c.get_num().get_si());
    EXPECT_EQ(v.denominator(), c.get_den().get_si());
    EXPECT_EQ(v.has_epsilon(), r.eps != 0);
    // has_epsilon does not tell -1 from 1; comparing with a rebuilt value also checks the sign.
    EXPECT_EQ(v, Avalue(int(c.get_num().get_si()), r.eps, 0, int(c.get_den().get_si())));
  };
  std::mt19937 rng(20240611);
  // Small ranges keep every result far from overflow, which would be fatal: a sum has at most
  // 960/144 before reduction. They also make equal fractions and k = 0 frequent enough to be met.
  std::uniform_int_distribution<int> num(-40, 40), den(1, 12), eps(-1, 1), k(-6, 6);
  for (int round = 0; round < 3000; ++round) {
    const int na = num(rng), da = den(rng), ea = eps(rng);
    const int nb = num(rng), db = den(rng), eb = eps(rng);
    const int kk = k(rng);
    const Avalue a(na, ea, 0, da), b(nb, eb, 0, db);
    const Ref ra{mpq_class(na, da), ea}, rb{mpq_class(nb, db), eb};
    SCOPED_TRACE(testing::Message() << a << " and " << b << ", k = " << kk);
    check(a, Ref{ra.q, ea});
    check(a + b, Ref{ra.q + rb.q, clamp(ea + eb)});
    check(a - b, Ref{ra.q - rb.q, clamp(ea - eb)});
    check(-a, Ref{-ra.q, -ea});
    // Scaling by 0 drops the epsilon part, a negative k flips it, and a positive k leaves its size
    // at 1.
    check(a * kk, Ref{ra.q * kk, kk == 0 ? 0 : (kk < 0 ? -ea : ea)});
    // Division by 0 is fatal, so that draw is skipped.
    if (kk != 0) check(a / kk, Ref{ra.q / kk, kk < 0 ? -ea : ea});
    mpq_class qa(na, da), qb(nb, db);
    // GMP compares rationals for equality part by part, so 2/4 and 1/2 would differ without this.
    qa.canonicalize();
    qb.canonicalize();
    // Epsilon matters only between equal fractions: 2/4 with epsilon -1 is below 1/2 with epsilon
    // 0.
    const bool less = qa < qb || (qa == qb && ea < eb);
    const bool equal = qa == qb && ea == eb;
    EXPECT_EQ(a < b, less);
    EXPECT_EQ(a == b, equal);
    EXPECT_EQ(a > b, !less && !equal);
    // Against the infinities.
    EXPECT_TRUE(kMinf < a);
    EXPECT_TRUE(a < kInf);
    EXPECT_EQ(a + kInf, kInf);
    EXPECT_EQ(kMinf - a, kMinf);
  }
}

// Overflow is judged on the reduced result. 1/65536 + 1/65537 has the denominator 4295032832 and
// nothing to cancel; 1/INT_MIN would need the denominator 2^31, one more than INT_MAX. The bound
// conversion fails at 2^30, just past the encoding of infinity. Messages show the operands as
// given, so the construction case prints -2147483648/-1 with its sign not yet moved.
TEST(AvalueDeathTest, OverflowMessages) {
  const tivak_test::FatalCase cases[] = {
      {"sum", [] { (void)(Avalue(INT_MAX) + Avalue(1)); },
       "overflow in adding rational values: 2147483647 and 1"},
      {"sum of fractions", [] { (void)(q(1, 65536) + q(1, 65537)); },
       "overflow in adding rational values: 1/65536 and 1/65537"},
      {"difference", [] { (void)(Avalue(INT_MIN) - Avalue(1, 1)); },
       "overflow in subtracting rational values: -2147483648 minus 1+"},
      {"opposite", [] { (void)(-Avalue(INT_MIN)); },
       "overflow in negating rational value: -2147483648"},
      {"product", [] { (void)(Avalue(65536) * 65536); },
       "overflow in multiplying rational value: 65536 by 65536"},
      {"quotient", [] { (void)(q(1, 65536) / 65536); },
       "overflow in dividing rational value: 1/65536 by 65536"},
      {"quotient by INT_MIN", [] { (void)(Avalue(1) / INT_MIN); },
       "overflow in dividing rational value: 1 by -2147483648"},
      {"construction", [] { (void)Avalue(INT_MIN, 0, 0, -1); },
       "overflow in rational value: -2147483648/-1"},
      {"division by 0", [] { (void)(q(3, 2) / 0); }, "division by 0 in rational value: 3/2"},
      {"conversion to a bound out of range", [] { (void)Avalue(1073741824).to_time_bound(); },
       "overflow in converting int to DBM coefficient: 1073741824"},
  };
  for (const auto& c : cases) tivak_test::expect_fatal(c);
}
