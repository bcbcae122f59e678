// Linear-expression DBMs: the text of a new matrix, the syntactic reduction
// of candidate bounds, and both inclusions entry by entry (infinite bounds,
// syntactic and parametric differences, empty constraints, restrictions),
// over polyhedra and over the interval of one parameter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/ldbm.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {
namespace {

using L = LDBM<Polyhedron>;

const LinearExpression p{Var(0)};  // parameter 0

std::string texts(const std::vector<LinearExpression>& v) {
  std::string s;
  for (const LinearExpression& e : v) s += "[" + e.to_string_labels({"p"}) + "]";
  return s;
}

TEST(LDBM, NewMatrixPrintsZeroBoundsAndTrue) {
  const L m(2, 1);
  EXPECT_EQ(m.to_string_labels({"p", "0", "t1"}, 1), "-t1 <= 0\nt1 <= 0\ntrue");
  L n(3, 1);
  n(1, 0) = LinearExpression(Avalue::infinity);
  n(2, 1) = p + 1;
  EXPECT_EQ(n.to_string_labels({"p", "0", "t1", "t2"}, 1),
            "-t1 <= 0\nt1 <= +inf\n-t2 <= 0\nt2 <= 0\nt2 - t1 <= 1 + p\nt1 - t2 <= 0\ntrue");
  const LDBM<PInterval> i(2, 1);
  EXPECT_EQ(i.to_string_labels({"p", "0", "t1"}, 1), "-t1 <= 0\nt1 <= 0\n\n-inf <= p <= +inf");
}

TEST(LDBM, AddReduceKeepsOnlyUndominatedCandidates) {
  struct Case {
    std::vector<LinearExpression> v;
    LinearExpression e;
    std::string expected;
  };
  const Case cases[] = {
      {{LinearExpression(3)}, LinearExpression(5), "[3]"},
      {{LinearExpression(5)}, LinearExpression(3), "[3]"},
      {{LinearExpression(3)}, p, "[3][p]"},
      {{LinearExpression(3)}, LinearExpression(3), "[3]"},
      {{LinearExpression(5), p + 1}, LinearExpression(2), "[1 + p][2]"},
      {{p}, p + 2, "[p]"},
      {{}, p, "[p]"},
  };
  for (const Case& c : cases) {
    std::vector<LinearExpression> v = c.v;
    L::add_reduce(v, c.e);
    EXPECT_EQ(texts(v), c.expected) << c.e.to_string_labels({"p"});
  }
}

// Two matrices of dimension 2 that differ in entry (1, 0) only, under a
// constraint on p.
struct Pair {
  LinearExpression mine;
  LinearExpression theirs;
  int pmax;  // the other's constraint: 0 <= p <= pmax (-1: empty)
  bool contains;
};

template <typename T>
LDBM<T> with_entry(const LinearExpression& e, int pmax) {
  LDBM<T> m(2, 1);
  m(1, 0) = e;
  T c(1, true);
  c.add_constraint(p, 0);
  if (pmax < 0) {
    c.add_constraint(p + 1, 3);
  } else {
    c.add_constraint(p - pmax, 3);
  }
  m.set_pconstraint(c);
  return m;
}

LinearExpression strict(LinearExpression e) {
  e.strictify();
  return e;
}

template <typename T>
class LDBMDomains : public testing::Test {};
using Domains = testing::Types<Polyhedron, PInterval>;
TYPED_TEST_SUITE(LDBMDomains, Domains);

TYPED_TEST(LDBMDomains, ContainsComparesEveryEntryOverTheOthersConstraint) {
  using T = TypeParam;
  const LinearExpression inf(Avalue::infinity);
  const Pair cases[] = {
      {inf, LinearExpression(7), 5, true},
      {LinearExpression(7), inf, 5, false},
      {inf, inf, 5, true},
      {p + 1, p, 5, true},
      {LinearExpression(3), p, 3, true},
      {LinearExpression(3), p, 4, false},
      {p, LinearExpression(3), 5, false},
      // The other's constraint is empty: nothing of it lies outside.
      {LinearExpression(0), LinearExpression(9), -1, true},
      // A strict bound lies below the exact one of the same value, with a
      // parameter term or without.
      {strict(LinearExpression(3)), LinearExpression(3), 5, false},
      {LinearExpression(3), strict(LinearExpression(3)), 5, true},
      {strict(p + 1), p + 1, 5, false},
      {p + 1, strict(p + 1), 5, true},
      {strict(p + 1), strict(p + 1), 5, true},
      {strict(LinearExpression(6)), p, 5, true},
  };
  for (const Pair& c : cases) {
    LDBM<T> a = with_entry<T>(c.mine, 5);
    const LDBM<T> b = with_entry<T>(c.theirs, c.pmax);
    EXPECT_EQ(a.contains(b), c.contains)
        << c.mine.to_string_labels({"p"}) << " vs " << c.theirs.to_string_labels({"p"});
  }
  // The constraint comes first: a larger constraint is never contained.
  EXPECT_FALSE(
      with_entry<T>(LinearExpression(9), 3).contains(with_entry<T>(LinearExpression(0), 5)));
  // The bounds against the reference clock count: (0, 1) alone differs.
  LDBM<T> lo(2, 1), hi(2, 1);
  lo(0, 1) = LinearExpression(-1);
  hi(0, 1) = LinearExpression(-5);
  EXPECT_TRUE(lo.contains(hi));
  EXPECT_FALSE(hi.contains(lo));
}

TYPED_TEST(LDBMDomains, ContainsRestrictedComparesOnlyInsideTheRestriction) {
  using T = TypeParam;
  // Entries 3 (this) and p (other) under 0 <= p <= 5: false in general,
  // true where p <= 3, and true without comparison where the restriction
  // misses the other's constraint.
  const LDBM<T> a = with_entry<T>(LinearExpression(3), 5);
  const LDBM<T> b = with_entry<T>(p, 5);
  T low(1, true);
  low.add_constraint(p - 3, 3);
  T high(1, true);
  high.add_constraint(p - 4, 0);
  T outside(1, true);
  outside.add_constraint(p - 6, 0);
  EXPECT_FALSE(a.contains(b));
  EXPECT_TRUE(a.contains_restricted(b, low));
  EXPECT_FALSE(a.contains_restricted(b, high));
  EXPECT_TRUE(a.contains_restricted(b, outside));
}

}  // namespace
}  // namespace tivak
