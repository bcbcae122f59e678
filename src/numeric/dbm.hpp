#pragma once
// DBM: a difference bound matrix, the convex clock domain (clock zones and
// firing domains of state classes).
//
// A DBM of dimension n ranges over the reference x_0 (always 0) and the
// clocks x_1 ... x_{n-1}. Entry (i, j) is a time_bound c meaning
// x_i - x_j < c or <= c: row 0 holds the negated lower bounds, column 0 the
// upper bounds.
//
// Layout: one owned, contiguous, row-major block of n*n bounds, entry (i, j)
// at i*n + j, plus the dimension and an emptiness flag. A bound is one
// 32-bit word whose integer order is bound order, so copies are one memcpy,
// key comparison is one byte comparison of n*n*4 bytes, and a closure pivot
// walks whole rows through plain pointers (skipping rows whose pivot entry
// is infinite). A row whose sums provably stay in the bound range (one
// test on its pivot entry against the pivot row's span) is relaxed by a
// branch-free loop that vectorises; the other rows check every sum. Copies, comparisons, constraints, closure and the time and
// clock operations allocate nothing beyond the matrix block (operations that
// change the dimension allocate the new block); the set operations that
// return unions and the cost operations use their own working storage.
//
// Invariants and conventions:
// - A new DBM is the universe: off-diagonal entries infinity, diagonal <= 0,
//   not empty. It does not impose x_i >= 0.
// - In a non-empty DBM every diagonal entry is <= 0. Emptiness is found on
//   the diagonal by a closure step and recorded in the flag; once set, only
//   assignment or a new copy clears it. An empty DBM denotes no valuation,
//   whatever its entries hold.
// - Operations marked "closing" keep a closed (canonical) matrix closed:
//   entry (i, j) is the tightest bound implied by every path i -> k -> j.
//   Constraints close incrementally (one pass through the two indices of
//   the tightened entry), never with a full cubic closure. Operations marked "not
//   closing" leave re-closing to the caller.
// - Binary operations need operands of one dimension, and indices lie
//   below it: debug builds assert both, release builds check nothing.
//
// Ownership: a DBM owns its matrix, except one made by in_block, whose
// matrix lies in a block its caller owns (a state keeps its domain in its
// own block): that block must outlive the DBM. Copies are deep and own
// theirs; an operation that changes the dimension moves the matrix to a
// block of its own. Priced zones derive from it and reach the fields
// directly.

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/printable.hpp"
#include "numeric/avalue.hpp"
#include "numeric/size_digest.hpp"
#include "numeric/time_bound.hpp"

namespace tivak {

class DBMUnion;
class LinearExpression;

// Answer of DBM::relation. Callers other than DBMUnion::add_reduce read
// DBM_CONVEX_UNION like DBM_INCOMPARABLE.
enum DBMRelation {
  DBM_EQUAL = 0,
  DBM_INCLUDES = 1,
  DBM_INCLUDED = 2,
  DBM_CONVEX_UNION = 3,
  DBM_INCOMPARABLE = 4,
};

class DBM : public Printable {
 public:
  // The universe of dimension n (n - 1 clocks).
  explicit DBM(unsigned n);
  DBM(const DBM& d);
  DBM(DBM&& d) noexcept;
  DBM& operator=(const DBM& d);
  DBM& operator=(DBM&& d) noexcept;
  ~DBM() override;

  // A DBM of dimension n whose matrix is the n*n bounds at `block`, which
  // the caller owns and leaves unwritten until it writes every entry; not
  // empty.
  static DBM in_block(time_bound* block, unsigned n);

  unsigned dimension() const { return dim_; }
  bool is_empty() const { return empty_; }
  time_bound& operator()(unsigned i, unsigned j) {
    assert(i < dim_ && j < dim_);
    return m_[i * dim_ + j];
  }
  time_bound operator()(unsigned i, unsigned j) const {
    assert(i < dim_ && j < dim_);
    return m_[i * dim_ + j];
  }
  // The n*n bounds, row-major.
  const time_bound* data() const { return m_; }

  // --- comparison -------------------------------------------------------
  // Set relation of two closed DBMs of one dimension; the empty flags are
  // not consulted. DBM_CONVEX_UNION: the two together are exactly their
  // hull.
  DBMRelation relation(const DBM& other) const;
  // The relation without the hull test, in one scan: DBM_EQUAL,
  // DBM_INCLUDES, DBM_INCLUDED or DBM_INCOMPARABLE (where relation may
  // answer DBM_CONVEX_UNION). For inclusion tests in both directions at
  // once.
  DBMRelation inclusion(const DBM& other) const;
  // The same on two closed n*n matrices (row-major, as data() gives them).
  static DBMRelation inclusion(const time_bound* a, const time_bound* b, unsigned n);
  bool strictly_included_in(const DBM& other) const { return relation(other) == DBM_INCLUDED; }
  // A quick test on two closed DBMs of one dimension: true when a pair of
  // opposite entries sums below <= 0 (the two are then disjoint); false
  // does not prove that they meet.
  bool surely_disjoint(const DBM& other) const;
  // Byte order of the matrices: 0 equal, 1 this greater, 2 this less.
  int compare_bytes(const DBM& other) const;
  // Copies the n*n*4 matrix bytes (native order) into buf.
  void copy_matrix_to(void* buf) const;
  // Every entry becomes the larger of the two: the smallest DBM containing
  // both (closed when both are).
  void hull_assign(const DBM& other);

  // --- constraints and closure (closing) ----------------------------------
  // One pivot step through k; sets the empty flag and stops at the first
  // diagonal entry that drops below <= 0. Does nothing on an empty DBM.
  void close_through(unsigned k);
  // Full closure: pivots 0 ... n-1 while not empty.
  void close();
  // x_i - x_j bounded by b: when b is tighter than entry (i, j), the entry
  // becomes b and the matrix is closed through i and j. The result is that
  // of the steps through i, then j, bytes and flag alike; on a closed,
  // non-empty matrix one pass over the rows that change gives it
  // ((k, l) = min((k, l), (k, i) + b + (j, l))), and the steps themselves
  // run when the result is empty (they stop part-way), when one of their
  // sums could leave the range (they report it) or minus infinity is
  // involved. Callers test is_empty afterwards.
  void constrain(unsigned i, unsigned j, time_bound b);
  // Entry-wise minimum, then closure through every index whose row or
  // column changed. Nothing happens when this DBM is empty.
  void intersect(const DBM& other);
  // Forgets absolute time: for each clock in turn, no upper bound, x_i >= 0,
  // closed through i.
  void abstract_time();

  // --- time and clock operations (not closing unless said) ----------------
  // Time elapse: no upper bound on any clock (keeps a closed DBM closed).
  void up();
  // Time predecessors while every clock stays >= 0: the lower bound of x_i
  // becomes the tightest of <= 0 and the entries (j, i), j >= 1; its old
  // lower bound takes no part. Keeps a closed DBM closed.
  void down();
  // Clock k becomes 0.
  void reset(unsigned k);
  // Clock k takes any value >= 0 (inverse of a reset).
  void free_clock(unsigned k);
  // Clock k loses every bound, including its lower bound.
  void unconstrain_clock(unsigned k);
  // Every bound becomes non-strict (topological closure).
  void make_nonstrict();
  // Appends clock n with x_n >= 0 and nothing else; not closed.
  void add_clock();
  // New dimension m, new entry (i, j) = old entry (map[i], map[j]); a map
  // value equal to the old dimension is a new, unconstrained clock. Keeps a
  // closed DBM closed (renaming and dropping clocks).
  void remap(const int* map, unsigned m);
  // A DBM without the listed clocks (ascending indices): the projection of
  // a closed DBM. An empty DBM gives an empty one.
  DBM remove_clocks(const std::vector<unsigned>& clocks) const;
  // The DBM with clock k fixed to v, then projected away (empty when v is
  // outside the zone).
  DBM instantiate_clock(unsigned k, int v) const;
  // No lower bound excludes 0: entry (0, i) >= <= 0 for every clock.
  bool lower_bounds_allow_zero() const;
  // Every entry with value > M becomes infinity, then every entry with
  // value < -M becomes < -M; then the matrix is closed again. Loosening one
  // entry can leave it above a path through other indices, and constraints
  // re-close through two indices only, so an unclosed result could hide
  // emptiness. The result is that of a full closure; on a closed matrix
  // only the rows the rule loosened are re-closed (nothing when it changed
  // nothing), the full closure runs when a sum could leave the range.
  void extrapolate(int M);
  // Per off-diagonal entry (i, j): when B[i] is finite and the entry is at
  // least forget_from(B[i]), it becomes infinity; then when B[j] is finite
  // and the entry is <= B[j], it becomes B[j]. B has n entries; B[k] is a
  // bound on -x_k (infinity: index k left alone). Then re-closed as in
  // extrapolate.
  void extrapolate_bounds(const std::vector<time_bound>& B);
  // The least entry (i, j) that extrapolation by the lower bound b of x_i
  // (b a bound on -x_i: <= -a for x_i >= a, < -a for x_i > a) forgets: a
  // bound x_i - x_j <= c with c >= a for a closed end; for an open end
  // only one that lets x_i - x_j exceed a (< a + 1 and above). Forgetting
  // x_i - x_j <= a as well would add clock values above a that no
  // valuation of the zone reaches, where the transition could fire,
  // although the zone's deadlines may keep x_i at a.
  static time_bound forget_from(time_bound b) {
    const time_bound m = -b;
    return b.is_strict() ? time_bound::from_raw(m.raw() + 2) : m;
  }
  // The complement in the whole space (negative values included) as a
  // union of half-spaces, one per constraint not implied through the
  // reference, in row-major order. The members may overlap.
  DBMUnion complement() const;
  // Calls f(i, j, b) for each half-space x_i - x_j (<=|<) b of complement(),
  // in the same order, without building them. The DBM must not be empty.
  template <class F>
  void for_each_complement_bound(F&& f) const {
    const DBM& d = *this;
    for (unsigned i = 0; i < dim_; ++i) {
      for (unsigned j = 0; j < dim_; ++j) {
        if (i == j) continue;
        const time_bound e = d(i, j);
        if (e == time_bound::infinity) continue;
        if (i != 0 && j != 0 && !(e < d(i, 0) + d(0, j))) continue;
        f(j, i, e.complement());
      }
    }
  }
  // Sum of the finite entries (Avalue) and count of infinite ones.
  SizeDigest size_digest() const;

  // --- linear costs over the zone (closed, non-empty DBM) ------------------
  // Infimum of e over the zone: the constant of e plus the minimum of its
  // terms (variable i is clock i; the denominator is not applied). Epsilon
  // +1: the infimum is not reached; minus infinity: unbounded below.
  Avalue minimize(const LinearExpression& e) const;
  // The same, with a valuation of the zone's closure reaching it in out.
  Avalue minimize_at(const LinearExpression& e, std::vector<Avalue>& out) const;
  // Supremum of e (epsilon -1 when not reached).
  Avalue maximize(const LinearExpression& e) const;
  Avalue maximize_at(const LinearExpression& e, std::vector<Avalue>& out) const;
  // Minimum of sum c[i]*x_i, i >= 1 (c has n entries, c[0] is ignored).
  Avalue minimize_coefficients(const int* c) const;
  // Minimum of sum c[i]*x_i with the optimal valuation in out (resized to
  // n, out[0] = 0): a minimum-cost flow on the dual. An empty DBM gives
  // plus infinity.
  Avalue min_cost_flow(const int* c, std::vector<Avalue>& out) const;
  // A point of the zone itself (strict bounds honoured) at which sum
  // c[i]*x_i is as low as the zone lets a point be: the minimum where a
  // point reaches it; where strict bounds keep the infimum v from being
  // reached, a point of value below v + 1 (so it meets every integer bound
  // that v meets). The point goes to out (n entries, out[0] = 0, rational,
  // no epsilon part); the result is its value, or minus infinity (out then
  // some point of the zone) when the sum is unbounded below. Needs a
  // closed, non-empty DBM.
  Avalue min_cost_point(const int* c, std::vector<Avalue>& out) const;
  // The minimum of min_cost_flow found by moving groups of clocks (the
  // flow's fallback where its paths stall; tests check the two against
  // each other). From a vertex of the zone, a
  // group of clocks closed under the constraints tight there, whose
  // coefficients sum to a positive number, moves down by the largest amount
  // the constraints between a moved clock and a fixed one allow, until no
  // group lowers the sum. Minus infinity when the sum is unbounded below;
  // out (resized to n, out[0] = 0) then holds the last valuation. A group
  // that cannot move at all (only on a matrix that is not closed) prints
  // "Error: zero gap: " with the two clocks and their values on stdout and
  // exits with status 1.
  Avalue min_cost_by_clock_groups(const int* c, std::vector<Avalue>& out) const;

  // --- text -------------------------------------------------------------------
  // Clocks named A, B, ... (code order past Z), the reference "0".
  std::string to_string() const override;
  // "false" when empty, "true" in dimension 1; otherwise one line per clock
  // ("A = 3", "A in [2, 5[") then one per difference not implied through
  // the reference ("B - A = 2", "1 < B - A <= 4"); each line ends with a
  // newline.
  std::string to_string_labels(const std::vector<std::string>& names) const;

 protected:
  // Allocates an uninitialised n*n block (no fill; the caller writes it).
  DBM(unsigned n, bool empty, const time_bound* src);

  time_bound* m_;
  uint32_t dim_;
  bool empty_;
  // False for a matrix in a block the caller owns (in_block).
  bool owned_ = true;

 private:
  DBM(time_bound* block, unsigned n);
  // relation for dimensions too large for the chunked scan.
  DBMRelation relation_by_entries(const DBM& other) const;
  // The last step of relation, for two DBMs whose differing entries form
  // the pattern of a convex union: DBM_CONVEX_UNION when the hull holds
  // no point outside both, else DBM_INCOMPARABLE.
  DBMRelation convex_union_test(const DBM& other) const;
  Avalue flow_minimum(const int* c, std::vector<Avalue>& out) const;
};

// Names "0", "A", "B", ... for a DBM of dimension n.
std::vector<std::string> dbm_clock_names(unsigned n);

// Relation of two raw n*n bound matrices, scanning the pairs (i, j), (j, i)
// with j < i only: equal, included (nowhere larger), includes (nowhere
// smaller), else a convex union when the hull test confirms it, else
// incomparable.
DBMRelation bound_matrix_relation(const time_bound* a, const time_bound* b, unsigned n);

}  // namespace tivak

// A group of clocks that DBM::min_cost_by_clock_groups moves together: the
// group (indices in increasing order, the reference 0 possibly among them),
// its key (the sum of the group's coefficients, the reference's being minus
// the sum of all others), and the indices that stay fixed while it moves.
// A priority queue on operator< (largest first) serves the smallest group
// first and, among groups of one size, the one with the largest key.
struct pqnode {
  pqnode(std::vector<unsigned> group, int64_t key, std::vector<unsigned> fixed)
      : group(std::move(group)), key(key), fixed(std::move(fixed)) {}
  // b has fewer clocks than this, or as many and a larger key.
  bool operator<(const pqnode& b) const {
    return b.group.size() < group.size() || (b.group.size() == group.size() && key < b.key);
  }

  std::vector<unsigned> group;
  int64_t key;
  std::vector<unsigned> fixed;
};
