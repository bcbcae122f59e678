#pragma once
// DBMUnion: a finite union of DBMs of one dimension (a federation of zones),
// the non-convex clock domain: merge storages, winning sets of controller
// synthesis, complements.
//
// Members are owned copies, held by pointer in a doubly linked list so that
// removal from the middle and moves between the list and a worklist never
// copy a matrix. Member order is insertion order, which is also printing
// order. A union with no member is the empty set.
//
// Invariants: every member has the union's dimension (not checked). Members
// added by add_reduce are never empty and, when added, include no other
// member and lie in none; the element-wise operations do not restore that.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "numeric/dbm.hpp"

namespace tivak {

// What the insertions with reduction did, process-wide and never reset:
// the benchmarks read the counts around a run (one thread).
struct UnionScanCounts {
  // add_reduce of a non-empty DBM, and the zones it put back after a merge.
  uint64_t additions = 0;
  uint64_t merged = 0;
  // DBM::relation calls made for them (merge storages add their own).
  uint64_t relations = 0;
};
extern UnionScanCounts union_scan_counts;

class DBMUnion {
 public:
  using Members = std::list<std::unique_ptr<DBM>>;

  // No member.
  explicit DBMUnion(unsigned dim);
  // One member, a copy of d (no emptiness test).
  explicit DBMUnion(const DBM& d);
  DBMUnion(const DBMUnion& u);
  DBMUnion(DBMUnion&& u) noexcept = default;
  DBMUnion& operator=(const DBMUnion& u);
  DBMUnion& operator=(DBMUnion&& u) noexcept = default;
  ~DBMUnion() = default;

  void clear() { members_.clear(); }
  size_t size() const { return members_.size(); }
  bool is_empty() const { return members_.empty(); }
  unsigned dimension() const { return dim_; }
  const Members& members() const { return members_; }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }

  // --- adding -----------------------------------------------------------------
  // Appends a copy with no test; the union takes d's dimension.
  void append(const DBM& d);
  // The same, taking d's matrix.
  void append(DBM&& d);
  // Adds a copy with reduction: members d includes are dropped, members
  // whose union with d is convex are merged into their hull and added
  // again. False when d is empty or lies in a member (nothing new), true
  // otherwise.
  bool add_reduce(const DBM& d);
  // The same, taking d itself (no copy).
  bool add_reduce(std::unique_ptr<DBM> d);
  // add_reduce of each member of u, in order.
  void add_union(const DBMUnion& u);
  // Re-adds every member once with add_reduce.
  void reduce();

  // --- set operations -----------------------------------------------------
  // The union covers d. A union with no member covers nothing; any other
  // covers an empty DBM.
  bool contains_dbm(const DBM& d) const;
  // Every member of u is covered (true when u has no member).
  bool contains(const DBMUnion& u) const;
  bool equals(const DBMUnion& u) const { return contains(u) && u.contains(*this); }
  // Pairwise intersections of the members, added with reduction.
  void intersect(const DBMUnion& u);
  // The complement of u in the whole space of its dimension.
  static DBMUnion complement(const DBMUnion& u);
  // Projection of every member without the listed clocks (ascending), added
  // with reduction.
  static DBMUnion remove_clocks(const DBMUnion& u, const std::vector<unsigned>& clocks);
  // The valuations of the smaller space all of whose extensions inside D
  // lie in U.
  static DBMUnion universal_projection(const DBMUnion& U, const std::vector<unsigned>& clocks,
                                       const DBMUnion& D);
  // The valuations (clocks >= 0) from which time can reach G without
  // passing through B (reaching G inside B does not count). Exact for any
  // number of bad zones.
  static DBMUnion safe_time_predecessor(const DBMUnion& G, const DBMUnion& B);

  // --- element-wise (no reduction afterwards) -------------------------------
  // DBM::constrain on every member; members that become empty are dropped.
  void constrain(unsigned i, unsigned j, time_bound b);
  void up();
  void down();
  void reset(unsigned k);
  void abstract_time();
  void unconstrain_clock(unsigned k);
  void extrapolate(int M);
  // The union takes dimension m, then DBM::remap on every member.
  void remap(const int* map, unsigned m);
  // Some member allows 0 for every clock (false with no member).
  bool lower_bounds_allow_zero() const;
  // Clock k takes the reference's place in every member: former bounds on
  // x_i become bounds on x_i - x_k. Members that become empty are kept.
  void rebase(unsigned k);

  // --- text -------------------------------------------------------------------
  // "false" with no member, else to_string_labels with the names "0", "A",
  // "B", ...
  std::string to_string() const;
  // "false" in dimension 0, "true" in dimension 1; otherwise the members'
  // texts, each but the first preceded by "\nor\n".
  std::string to_string_labels(const std::vector<std::string>& names) const;

 private:
  // add_reduce of d, whose scan of the members starts at `from` with its
  // relation to *from already known (`known`; unused at the end).
  bool reduce_from(std::unique_ptr<DBM> d, Members::iterator from, DBMRelation known);

  Members members_;
  unsigned dim_;
};

}  // namespace tivak
