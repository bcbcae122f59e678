/*
 * Pins down time_bound, a bound "< v" or "<= v" packed into one 32-bit integer as 2 * v, plus 1
 * when non-strict. The first tests fix this encoding, the two infinities at its extremes, and the
 * ordering and sign queries that follow from the raw integer. A table then runs the arithmetic,
 * including the rules for infinities. The death tests check that a result outside the encodable
 * range ends the program with an exact message instead of wrapping.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>

#include "fatal_check.hpp"
#include "numeric/time_bound.hpp"

using tivak::time_bound;

namespace {

// Infinity has no tag of its own: it is the largest encodable bound, raw INT_MAX, and so equals
// le(1073741823). In the same way minus infinity equals lt(-1073741824), raw INT_MIN.
const time_bound kInf = time_bound::infinity;
const time_bound kMinf = time_bound::minus_infinity;

// le gives an odd raw number and lt an even one: le(4) is 9 and lt(4) is 8. Both end the program
// if v is outside -1073741824..1073741823.
time_bound le(int v) { return time_bound(v, true); }
time_bound lt(int v) { return time_bound(v, false); }

std::string printed(time_bound b) {
  std::ostringstream s;
  s << b;
  return s.str();
}

}  // namespace

static_assert(time_bound(3, true).raw() == 7, "bounds are usable in constant expressions");

// The table holds both ends of the value range with both strictness flags, since that is where
// doubling could leave 32 bits. For a negative value the flag still adds 1: -3 non-strict is -6 +
// 1 = -5.
TEST(TimeBound, Encoding) {
  struct Case {
    int value;
    bool non_strict;
    int32_t raw;
  } cases[] = {
      {0, true, 1},           {0, false, 0},         {5, false, 10},
      {-3, true, -5},         {-3, false, -6},       {1073741823, true, INT_MAX},
      {-1073741824, false, INT_MIN},                  {1073741823, false, INT_MAX - 1},
      {-1073741824, true, INT_MIN + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.non_strict ? " <=" : " <"));
    const time_bound b(c.value, c.non_strict);
    EXPECT_EQ(b.raw(), c.raw);
    EXPECT_EQ(b.value(), c.value);
    EXPECT_EQ(b.is_strict(), !c.non_strict);
    // Going back from the raw number must give an equal bound, so the encoding loses nothing.
    EXPECT_EQ(time_bound::from_raw(c.raw), b);
  }
}

TEST(TimeBound, Constants) {
  EXPECT_EQ(kInf.raw(), 2147483647);
  EXPECT_EQ(kMinf.raw(), INT_MIN);
  EXPECT_EQ(time_bound::le_zero.raw(), 1);
  EXPECT_EQ(le(1073741823), kInf);
  EXPECT_EQ(lt(-1073741824), kMinf);
  // The default bound is an ordinary finite one: 1073741823 is 2 * 536870911 + 1, that is "<=
  // 536870911". It is easily confused with the value 1073741823, whose non-strict bound is
  // infinity.
  EXPECT_EQ(time_bound().raw(), 1073741823);
  EXPECT_FALSE(kInf.is_finite());
  EXPECT_FALSE(kMinf.is_finite());
  // Same value as infinity but strict, raw INT_MAX - 1, so finiteness has to be decided on the raw
  // number and not on value().
  EXPECT_TRUE(lt(1073741823).is_finite());
  EXPECT_TRUE(le(-1073741824).is_finite());
}

TEST(TimeBound, OrderIsTheIntegerOrder) {
  // Raw numbers 8 < 9 < 10: the strict bound comes just before the non-strict one of the same
  // value, and both come before the next value.
  EXPECT_LT(lt(4), le(4));
  EXPECT_LT(le(4), lt(5));
  EXPECT_LT(kMinf, le(-1073741824));
  EXPECT_GT(kInf, lt(1073741823));
  // Random bounds: raw order is (value, non-strict) lexicographic order.
  std::mt19937 rng(7);
  // The narrow range makes equal values, where strictness decides the order, turn up in about one
  // pair out of 41, some 49 of the 2000.
  std::uniform_int_distribution<int> v(-20, 20), s(0, 1);
  for (int k = 0; k < 2000; ++k) {
    const int va = v(rng), vb = v(rng);
    const bool sa = s(rng), sb = s(rng);
    const time_bound a(va, sa), b(vb, sb);
    const bool ref = va < vb || (va == vb && !sa && sb);
    EXPECT_EQ(a < b, ref);
    EXPECT_EQ(a == b, va == vb && sa == sb);
    EXPECT_EQ(a >= b, !ref);
  }
}

// The queries cut the raw order on either side of "<= 0", raw 1: "< 0", raw 0, is already
// negative, "<= 0" is merely nonpositive, and "< 1", raw 2, is neither.
TEST(TimeBound, SignQueries) {
  struct Case {
    time_bound b;
    bool negative, nonpositive;
  } cases[] = {
      {lt(0), true, true}, {le(0), false, true},  {lt(1), false, false},
      {le(-1), true, true}, {kMinf, true, true},  {kInf, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printed(c.b));
    EXPECT_EQ(c.b.is_negative(), c.negative);
    EXPECT_EQ(c.b.is_nonpositive(), c.nonpositive);
  }
}

// The two texts differ on purpose. The stream form names the infinities and writes "<="; to_string
// leaves out the sign of a non-strict bound and shows an infinity as its encoded value.
TEST(TimeBound, Texts) {
  struct Case {
    time_bound b;
    const char* printed;
    const char* text;
  } cases[] = {
      {kInf, "<inf", "1073741823"}, {kMinf, ">-inf", "<-1073741824"},
      {lt(5), "<5", "<5"},          {le(-3), "<=-3", "-3"},
      {le(0), "<=0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed(c.b), c.printed);
    EXPECT_EQ(c.b.to_string(), c.text);
  }
}

// A sum or difference is strict as soon as one operand is. When opposite infinities meet, plus
// infinity wins, and a - b follows a + (-b), so -inf - -inf is inf. Scaling keeps the strictness
// even for a negative factor, infinity times 0 is "<= 0", and division truncates toward zero: -7 /
// 2 is -3.
TEST(TimeBound, Arithmetic) {
  enum Op { Add, Sub, Neg, AddInt, SubInt, Mul, Div, Complement, ToStrict, ToNonstrict };
  struct Case {
    const char* what;
    Op op;
    // Rows for operations with one bound leave b as {}, the default bound, and rows that take no
    // integer leave k at 0; the switch below does not read them there.
    time_bound a, b;
    int k;
    time_bound expected;
  } cases[] = {
      {"<=2 + <3", Add, le(2), lt(3), 0, lt(5)},
      {"<=2 + <=3", Add, le(2), le(3), 0, le(5)},
      {"<2 + <-7", Add, lt(2), lt(-7), 0, lt(-5)},
      {"inf + -inf", Add, kInf, kMinf, 0, kInf},
      {"-inf + <=5", Add, kMinf, le(5), 0, kMinf},
      {"<=-5 + -inf", Add, le(-5), kMinf, 0, kMinf},
      {"<=2 - <=3", Sub, le(2), le(3), 0, le(-1)},
      {"<=2 - <3", Sub, le(2), lt(3), 0, lt(-1)},
      {"inf - inf", Sub, kInf, kInf, 0, kInf},
      {"-inf - -inf", Sub, kMinf, kMinf, 0, kInf},
      {"<=1 - inf", Sub, le(1), kInf, 0, kMinf},
      {"-inf - <=1", Sub, kMinf, le(1), 0, kMinf},
      {"-(<3)", Neg, lt(3), {}, 0, lt(-3)},
      {"-(inf)", Neg, kInf, {}, 0, kMinf},
      {"-(-inf)", Neg, kMinf, {}, 0, kInf},
      {"<3 add 4", AddInt, lt(3), {}, 4, lt(7)},
      {"inf add -4", AddInt, kInf, {}, -4, kInf},
      {"-inf add 4", AddInt, kMinf, {}, 4, kMinf},
      {"<=3 sub 4", SubInt, le(3), {}, 4, le(-1)},
      {"-inf sub 4", SubInt, kMinf, {}, 4, kMinf},
      {"<=3 * -2", Mul, le(3), {}, -2, le(-6)},
      {"<3 * 0", Mul, lt(3), {}, 0, lt(0)},
      {"inf * 3", Mul, kInf, {}, 3, kInf},
      {"inf * 0", Mul, kInf, {}, 0, time_bound::le_zero},
      {"inf * -1", Mul, kInf, {}, -1, kMinf},
      {"-inf * 2", Mul, kMinf, {}, 2, kMinf},
      {"-inf * 0", Mul, kMinf, {}, 0, time_bound::le_zero},
      {"-inf * -2", Mul, kMinf, {}, -2, kInf},
      {"<=7 / 2", Div, le(7), {}, 2, le(3)},
      {"<-7 / 2", Div, lt(-7), {}, 2, lt(-3)},
      {"<=-7 / -2", Div, le(-7), {}, -2, le(3)},
      {"inf / 2", Div, kInf, {}, 2, kInf},
      {"inf / -2", Div, kInf, {}, -2, kMinf},
      {"-inf / 3", Div, kMinf, {}, 3, kMinf},
      {"-inf / -3", Div, kMinf, {}, -3, kInf},
      {"complement <=3", Complement, le(3), {}, 0, lt(-3)},
      {"complement <-2", Complement, lt(-2), {}, 0, le(2)},
      {"complement inf", Complement, kInf, {}, 0, lt(-1073741823)},
      {"to_strict <=4", ToStrict, le(4), {}, 0, lt(4)},
      {"to_strict inf", ToStrict, kInf, {}, 0, lt(1073741823)},
      {"to_nonstrict inf", ToNonstrict, kInf, {}, 0, kInf},
      {"to_nonstrict -inf", ToNonstrict, kMinf, {}, 0, le(-1073741824)},
      {"to_strict -inf", ToStrict, kMinf, {}, 0, kMinf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    time_bound r;
    switch (c.op) {
      case Add: r = c.a + c.b; break;
      case Sub: r = c.a - c.b; break;
      case Neg: r = -c.a; break;
      case AddInt: r = c.a.add_int(c.k); break;
      case SubInt: r = c.a.sub_int(c.k); break;
      case Mul: r = c.a * c.k; break;
      case Div: r = c.a / c.k; break;
      // Complement negates the value and flips the strictness, which on raw numbers is 1 - raw:
      // "<= 3" is 7 and becomes -6, "< -3". Unlike unary minus it gives infinity no special
      // treatment, so the result there is the finite "< -1073741823".
      case Complement: r = c.a.complement(); break;
      case ToStrict: r = c.a.to_strict(); break;
      case ToNonstrict: r = c.a.to_nonstrict(); break;
    }
    EXPECT_EQ(r, c.expected) << printed(r) << " instead of " << printed(c.expected);
  }
  EXPECT_TRUE(lt(1073741823).is_finite());
  // Changing the strictness of an infinity moves it one raw step inward, to INT_MAX - 1 or INT_MIN
  // + 1, and both of those are finite bounds.
  EXPECT_TRUE(kInf.to_strict().is_finite());
  EXPECT_TRUE(kMinf.to_nonstrict().is_finite());
}

// Two checks give two kinds of message. An integer operation that leaves 32 bits names its
// operands, as for 65536 * 65536 = 2^32. A result that fits an int but not the bound's range fails
// in the conversion, as for 2 * 536870912 = 2^30. Division by 0 is reported for infinity too, so
// that test must come before the shortcut for infinite bounds.
TEST(TimeBoundDeathTest, OverflowMessages) {
  const tivak_test::FatalCase cases[] = {
      {"construct 2^30", [] { time_bound(1073741824, true); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"construct strict 2^30", [] { time_bound(1073741824, false); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"construct -2^30-1", [] { time_bound(-1073741825, false); },
       "overflow in converting int to DBM coefficient: -1073741825"},
      {"construct -2^30-1 non-strict", [] { time_bound(-1073741825, true); },
       "overflow in converting int to DBM coefficient: -1073741825"},
      {"construct -2^31", [] { time_bound(INT_MIN, true); },
       "overflow in converting int to DBM coefficient: -2147483648"},
      {"sum reaching 2^30", [] { (void)(le(536870912) + le(536870912)); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"difference below -2^30", [] { (void)(le(-1073741824) - lt(1)); },
       "overflow in converting int to DBM coefficient: -1073741825"},
      {"negation of <=-2^30", [] { (void)(-le(-1073741824)); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"complement of -inf", [] { (void)kMinf.complement(); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"add_int past 32 bits", [] { (void)le(1000).add_int(INT_MAX); },
       "overflow in adding DBM coefficients: <=1000 and 2147483647"},
      {"add_int past 30 bits", [] { (void)le(1).add_int(1073741823); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"sub_int past 32 bits", [] { (void)lt(-1000).sub_int(INT_MAX); },
       "overflow in subtracting DBM coefficients: <-1000 minus 2147483647"},
      {"sub_int past 30 bits", [] { (void)lt(-1).sub_int(1073741824); },
       "overflow in converting int to DBM coefficient: -1073741825"},
      {"product past 32 bits", [] { (void)(le(65536) * 65536); },
       "overflow in multiplying DBM coefficients: <=65536 and 65536"},
      {"negative product past 32 bits", [] { (void)(lt(-3) * INT_MAX); },
       "overflow in multiplying DBM coefficients: <-3 and 2147483647"},
      {"product past 30 bits", [] { (void)(le(2) * 536870912); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"quotient past 30 bits", [] { (void)(le(-1073741824) / -1); },
       "overflow in converting int to DBM coefficient: 1073741824"},
      {"division of a finite bound by 0", [] { (void)(le(3) / 0); },
       "division by 0 in DBM coefficients"},
      {"division of infinity by 0", [] { (void)(kInf / 0); }, "division by 0 in DBM coefficients"},
  };
  for (const auto& c : cases) tivak_test::expect_fatal(c);
}

TEST(TimeBoundDeathTest, ColouredPrefix) {
  // The flag is global: it must be on before the statement that dies and off again afterwards, or
  // later tests that compare messages would see the colour codes.
  tivak::use_colors = true;
  // Given as a matcher, the text must match in full. A bare string would be taken as a regular
  // expression, in which "[error]" stands for one character.
  const testing::Matcher<const std::string&> exact(
      "\x1b[1m\x1b[31m[error] \x1b[0mdivision by 0 in DBM coefficients\n");
  EXPECT_EXIT((void)(le(1) / 0), testing::ExitedWithCode(1), exact);
  tivak::use_colors = false;
}
