#pragma once
// CostDBMUnion: a finite union of priced zones (its pieces), a piecewise
// linear cost function over a union of zones. Pieces may overlap; the value
// at a point is the best among the pieces holding it, "best" being fixed
// by the rule the caller adds with: minimum (add_min, a piece is dropped
// when another is nowhere dearer on it), maximum (add_max, nowhere
// cheaper) or exact (add_exact, equal cost).
//
// Invariants:
// - no piece has an empty zone: adding refuses empty zones and every
//   operation that can empty a piece removes it;
// - pieces are in insertion order, the order every walk follows.
//
// Ownership: pieces are held through shared pointers, so copies of unions,
// push and push_all cost one handle per piece. A piece is never changed
// while another union holds it: the in-place operations (intersect,
// constrain, remap, add_offset) first replace every shared piece by a
// private copy. The dimension is informational (copied, set by remap, the
// size of zones()); unions built with dimension 0 are harmless because a
// DBMUnion takes the dimension of the zones it receives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cost/cost_dbm.hpp"
#include "numeric/dbm_union.hpp"

namespace tivak {

class CostDBMUnion {
 public:
  using Piece = std::shared_ptr<CostDBM>;
  using Pieces = std::vector<Piece>;

  // No piece.
  explicit CostDBMUnion(int dim) : dim_(dim) {}
  // One private copy of c (none when c is empty); c's dimension.
  explicit CostDBMUnion(const CostDBM& c);
  // Shares every piece.
  CostDBMUnion(const CostDBMUnion& u) = default;
  CostDBMUnion(CostDBMUnion&& u) noexcept = default;
  CostDBMUnion& operator=(const CostDBMUnion& u) = default;
  CostDBMUnion& operator=(CostDBMUnion&& u) noexcept = default;
  ~CostDBMUnion() = default;

  bool empty() const { return pieces_.empty(); }
  size_t size() const { return pieces_.size(); }
  int dimension() const { return dim_; }
  const Pieces& pieces() const { return pieces_; }
  Pieces::const_iterator begin() const { return pieces_.begin(); }
  Pieces::const_iterator end() const { return pieces_.end(); }

  // --- adding -----------------------------------------------------------------
  // Appends the handle (shared) unless its zone is empty.
  void push(const Piece& p);
  // Appends a private copy unless its zone is empty; no pruning.
  void add(const CostDBM& c);
  // The same, taking c itself.
  void add(CostDBM&& c);
  // Pruning adds: walking the pieces in order, stop without adding when a
  // piece covers c by the rule's test; erase the pieces that c covers by
  // that test; append a private copy of c when nothing covered it. Pieces
  // after a covering one are not examined; of two that cover each other
  // the older stays.
  void add_min(const CostDBM& c);
  void add_max(const CostDBM& c);
  void add_exact(const CostDBM& c);
  // add_min taking c itself.
  void add_min(CostDBM&& c);
  // push, add_min, add_max, add_exact of every piece of u, in order.
  void push_all(const CostDBMUnion& u);
  void add_all_min(const CostDBMUnion& u);
  void add_all_max(const CostDBMUnion& u);
  void add_all_exact(const CostDBMUnion& u);
  // Takes u's dimension and private copies of its pieces (no pruning).
  void assign(const CostDBMUnion& u);
  void clear() { pieces_.clear(); }

  // --- in place -----------------------------------------------------------------
  // The pieces of one cost function become fewer where their zones allow:
  // one piece over their hull when they cover it, else one per member of
  // the reduced union of their zones when that has fewer members. The
  // values are the same under every rule, and pieces with disjoint zones
  // stay so.
  void compact();
  // CostDBM::intersect of every piece with d; emptied pieces removed.
  void intersect(const DBM& d);
  // The pieces intersected with each member of d in turn, combined under
  // the rule; a d without member empties the union.
  void intersect_union_min(const DBMUnion& d);
  void intersect_union_max(const DBMUnion& d);
  void intersect_union_exact(const DBMUnion& d);
  // CostDBM::constrain of every piece; emptied pieces removed.
  void constrain(unsigned i, unsigned j, time_bound b);
  // Dimension := count, CostDBM::remap of every piece.
  void remap(const int* map, unsigned count);
  // CostDBM::add_offset of every piece.
  void add_offset(time_bound b);

  // --- queries ------------------------------------------------------------------
  // Some piece covers c dearer (coverage by one piece, not jointly).
  bool covers_dearer(const CostDBM& c) const;
  // The pieces together cover c dearer: at every valuation of c's zone some
  // piece holding it is nowhere cheaper than c on the part of c's zone it
  // holds.
  bool covers_dearer_jointly(const CostDBM& c) const;
  // Every piece of u is covered dearer by some piece (true for an empty u).
  bool covers_dearer(const CostDBMUnion& u) const;
  // Merges in under the maximum rule: each piece of in is tested against
  // the pieces held before the merge, erasing those it covers dearer; the
  // pieces no piece covered are pushed onto out, then every piece of out is
  // pushed onto this union. A non-empty out means this union changed.
  void merge_max(CostDBMUnion& out, const CostDBMUnion& in);
  // The largest offset among the pieces that hold the all-zero valuation
  // (their lowest corner is the origin); minus infinity when none does.
  time_bound cost_at_origin() const;
  // The pieces' zones, costs dropped, in order (no inclusion test).
  DBMUnion zones() const;

  // --- time predecessors and pointwise minima ------------------------------
  // CostDBM::down of every piece added with add_all_min, and
  // CostDBM::down_reduced of every piece pushed with push_all; this union's
  // dimension.
  CostDBMUnion down(int r) const;
  CostDBMUnion down_reduced(int r) const;
  // Time predecessors of g that avoid the bad zones b before reaching g:
  // (past of g minus past of b) together with the past of ((g intersected
  // with the past of b) minus b), under the minimum rule with down, or the
  // maximum rule with down_reduced. Exact for at most one bad zone.
  static CostDBMUnion safe_time_predecessor(const CostDBMUnion& g, const DBMUnion& b, int r);
  static CostDBMUnion safe_time_predecessor_reduced(const CostDBMUnion& g, const DBMUnion& b,
                                                    int r);
  // a's dimension: a copy of a when u has no piece, else
  // CostDBM::min_of_interpolated of a and each piece of u, added with
  // add_all_min.
  static CostDBMUnion min_with_interpolated(const CostDBM& a, const CostDBMUnion& u);
  // Dimension 0: u2's pieces shared when u1 has none, else
  // min_with_interpolated of each piece of u1 and u2, added with
  // add_all_min (add_all_max for the _max form).
  static CostDBMUnion min_with_interpolated_union(const CostDBMUnion& u1, const CostDBMUnion& u2);
  static CostDBMUnion min_with_interpolated_union_max(const CostDBMUnion& u1,
                                                      const CostDBMUnion& u2);

  // --- disjoint pieces (priced games) ------------------------------------------
  // The two zones share a valuation.
  static bool meet(const DBM& a, const DBM& b);
  // The valuations of p outside z, as pieces of p's cost with disjoint
  // zones, appended to out.
  static void subtract(const CostDBM& p, const DBM& z, Pieces& out);
  // The pieces of u cut down to their valuations outside every member of
  // `zones`, one member at a time.
  static CostDBMUnion without(const CostDBMUnion& u, const DBMUnion& zones);
  // The pointwise least (lowest) or largest (highest) value of u as pieces
  // with disjoint zones over the same valuations. Where two overlapping
  // pieces cross, CostDBM::extreme bounds them, below the true values or
  // `above` them, and sets `approximate`.
  static CostDBMUnion lowest(const CostDBMUnion& u, bool& approximate, bool above = false);
  static CostDBMUnion highest(const CostDBMUnion& u, bool& approximate, bool above = false);
  // The pointwise minimum of p and the pieces of d (read under the minimum
  // rule) over p's zone: pieces with disjoint zones, appended to out
  // (approximate and above as above).
  static void min_with(const CostDBM& p, const CostDBMUnion& d, bool& approximate, Pieces& out,
                       bool above = false);

 private:
  enum class Rule { min = 0, max = 1, exact = 2 };

  // The walk of the pruning adds: true when a piece covers c by the rule's
  // test (the walk stops there); the pieces c covers before that are
  // erased.
  bool prune(const CostDBM& c, Rule rule);
  // Pruning add of c; when appended, the union holds *handle (a piece no
  // owner changes in place, possibly shared) or else a copy of c.
  void add_rule(const CostDBM& c, const Piece* handle, Rule rule);
  void add_all(const CostDBMUnion& u, Rule rule);
  // p itself when no other union holds it, else p replaced by a copy.
  static CostDBM& writable(Piece& p);
  // Each member of d in turn: every piece intersected with it, added under
  // the rule.
  void intersect_union(const DBMUnion& d, Rule rule);
  // Erases the pieces whose zone became empty.
  void drop_empty();

  Pieces pieces_;
  int dim_;
};

}  // namespace tivak
