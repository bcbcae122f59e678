// Parametric bounds and matrices over both parameter domains: the
// reductions, sums, strictness, texts and comparisons, and dominance under
// domains that allow negative parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/pdbm.hpp"

namespace tivak {
namespace {

const LinearExpression p = Var(0);
LinearExpression k(int v) { return LinearExpression(v); }
LinearExpression strict(LinearExpression e) {
  e.strictify();
  return e;
}

const std::vector<std::string> kLabels = {"p", "0", "t1", "t2"};

template <class T>
std::string text(const std::vector<LinearExpression>& v) {
  return PDBMCoeff<T>(v).to_string_labels(kLabels);
}

Polyhedron poly(const LinearExpression& e, int op) { return Polyhedron(e, op, 1); }

template <class T>
T domain(const Polyhedron& P);
template <>
Polyhedron domain<Polyhedron>(const Polyhedron& P) {
  return P;
}
template <>
PInterval domain<PInterval>(const Polyhedron& P) {
  return PInterval(P);
}

template <class T>
class PDBMTyped : public ::testing::Test {};
using Domains = ::testing::Types<Polyhedron, PInterval>;
TYPED_TEST_SUITE(PDBMTyped, Domains);

TYPED_TEST(PDBMTyped, SyntacticReduction) {
  using C = PDBMCoeff<TypeParam>;
  struct Case {
    std::vector<LinearExpression> into;
    LinearExpression e;
    const char* text;
  } cases[] = {
      {{k(3)}, k(5), " <= 3"},
      {{k(5)}, k(3), " <= 3"},
      {{k(3)}, p, " <= min(3, p)"},
      {{k(3)}, k(3), " <= 3"},
      {{k(5), p + 1}, k(2), " <= min(1 + p, 2)"},
      {{}, p, " <= p"},
  };
  for (const Case& c : cases) {
    std::vector<LinearExpression> v = c.into;
    C::add_reduce(v, c.e);
    EXPECT_EQ(text<TypeParam>(v), c.text);
  }
}

TYPED_TEST(PDBMTyped, ReductionUnderTheDomain) {
  using C = PDBMCoeff<TypeParam>;
  struct Case {
    const char* what;
    std::vector<LinearExpression> into;
    LinearExpression e;
    Polyhedron P;
    const char* text;
  } cases[] = {
      {"3 - p >= 1 on p <= 2", {k(3)}, p, poly(p - 2, 3), " <= p"},
      {"incomparable on p >= 0", {k(3)}, p, poly(p, 0), " <= min(3, p)"},
      {"into nothing", {}, p, Polyhedron(1, false), " <= p"},
      {"equal on the domain replaces", {p}, p, poly(p, 0), " <= p"},
      // 2 dominates neither member, and lies below both on (1, 2): kept.
      {"strict minimum somewhere", {4 - p, p + 1}, k(2), poly(p, 0),
       " <= min(4 - p, 1 + p, 2)"},
      // 3 is below 5 - p for p < 2 and below p + 1 for p > 2: never below
      // both at once.
      {"never below both", {5 - p, p + 1}, k(3), poly(p, 0), " <= min(5 - p, 1 + p)"},
      // 3- is below both where p = 3 only, by its strictness: kept.
      {"strict below both at one value", {6 - p, p}, strict(k(3)), poly(p, 0),
       " <= min(6 - p, p, 3-)"},
      // 3 is below neither strict member where p = 3: dropped.
      {"exact not below strict ones", {strict(6 - p), strict(p)}, k(3), poly(p, 0),
       " <= min(6- - p, 0- + p)"},
  };
  for (const Case& c : cases) {
    std::vector<LinearExpression> v = c.into;
    C::add_strong_reduce(v, c.e, domain<TypeParam>(c.P));
    EXPECT_EQ(text<TypeParam>(v), c.text) << c.what;
  }
}

TYPED_TEST(PDBMTyped, ShortcutsNeedNonNegativeParameters) {
  using C = PDBMCoeff<TypeParam>;
  // p + 3 - 3 = p has non-negative signs, yet p may be -2.
  const TypeParam P = domain<TypeParam>(poly(p + 2, 0));
  EXPECT_FALSE(C::dominates(p + 3, k(3), P));
  EXPECT_FALSE(C::dominates_stricter(p + 3, k(3), P));
  const TypeParam Q = domain<TypeParam>(poly(p, 0));
  EXPECT_TRUE(C::dominates(p + 3, k(3), Q));
  // A strict bound lies below its value: 3- is not above p where p = 3.
  const TypeParam R = domain<TypeParam>(poly(p - 3, 3));
  LinearExpression strict3 = k(3);
  strict3.strictify();
  EXPECT_FALSE(C::dominates(strict3, p, R));
  EXPECT_TRUE(C::dominates(k(3), p, R));
  // Syntactic reduction of p into [5, ...] keeps 5 under p >= -2: both.
  std::vector<LinearExpression> v = {k(5)};
  C::add_strong_reduce(v, p + 5, P);
  EXPECT_EQ(text<TypeParam>(v), " <= min(5, 5 + p)");
}

TYPED_TEST(PDBMTyped, Sums) {
  using C = PDBMCoeff<TypeParam>;
  const TypeParam nonneg = domain<TypeParam>(poly(p, 0));
  const C a(std::vector<LinearExpression>{k(1), p}), b(k(2)), none;
  EXPECT_EQ(C::plus(a, b, nonneg).to_string_labels(kLabels), " <= min(3, 2 + p)");
  EXPECT_EQ(C::plus(a, none, nonneg).to_string_labels(kLabels), " < +inf");
  EXPECT_EQ(C::plus(none, b, nonneg).to_string_labels(kLabels), " < +inf");
  EXPECT_EQ((a + none).to_string_labels(kLabels), " < +inf");
  EXPECT_EQ((a + b).to_string_labels(kLabels), " <= min(3, 2 + p)");
  C s(k(3));
  s.strictify();
  EXPECT_EQ(s.to_string_labels(kLabels), " <= 3-");
  C e;
  e.strictify();
  EXPECT_EQ(e.size(), 0u);
  // Instantiation folds fixed values, fractions included, and reduces
  // nothing.
  const C at = C(std::vector<LinearExpression>{k(1), 2 * p}).instantiate({Avalue(3, 0, 0, 2)});
  EXPECT_EQ(at.to_string_labels(kLabels), " <= min(1, 3)");
}

TYPED_TEST(PDBMTyped, MatrixTextAndComparisons) {
  using M = PDBM<TypeParam>;
  using C = PDBMCoeff<TypeParam>;
  M fresh(2, 1);
  const std::string tail = std::is_same<TypeParam, Polyhedron>::value ? "\ntrue"
                                                                         : "\n\n-inf <= p <= +inf";
  EXPECT_EQ(fresh.to_string_labels(kLabels, 1), "-t1 < +inf\nt1 < +inf" + tail);

  M m(3, 1);
  for (unsigned i = 0; i < 3; ++i) m(i, i) = C(k(0));
  m(0, 1) = C(k(-2));
  m(1, 0) = C(p);
  m(0, 2) = C(k(0));
  m(2, 0) = C(k(5));
  EXPECT_EQ(m.to_string_labels(kLabels, 1),
            "-t1 <= -2\nt1 <= p\n-t2 <= 0\nt2 <= 5\nt2 - t1 < +inf\nt1 - t2 < +inf\n" +
                tail.substr(1));

  const TypeParam box = domain<TypeParam>([] {
    Polyhedron b = poly(p, 0);
    b.add_constraint(p - 5, 3);
    return b;
  }());
  EXPECT_FALSE(M::le_geq(C(k(3)), C(std::vector<LinearExpression>{p, k(4)}), box));
  EXPECT_TRUE(M::le_geq(C(p), C(std::vector<LinearExpression>{k(3), p}), box));
  EXPECT_FALSE(M::le_geq(C(k(3)), C(), box));
  EXPECT_TRUE(M::le_geq(C(), C(k(3)), box));
  EXPECT_TRUE(M::le_geq(C(), C(), box));
  // min(p, 6 - p) <= 3 everywhere, though neither member is.
  EXPECT_TRUE(M::le_geq(C(k(3)), C(std::vector<LinearExpression>{p, 6 - p}), box));

  M other(m);
  EXPECT_TRUE(m.contains(other));
  EXPECT_TRUE(m.equals(other));
  other(2, 1) = C(k(7));
  EXPECT_TRUE(m.contains(other));
  EXPECT_FALSE(other.contains(m));
  EXPECT_FALSE(m.equals(other));
  // An empty constraint is contained whatever the entries.
  M cut(other);
  cut(1, 2) = C();
  cut.add_pconstraint(TypeParam(1, false));
  EXPECT_TRUE(m.contains(cut));
  EXPECT_FALSE(cut.contains(m));
}

}  // namespace
}  // namespace tivak
