#pragma once
// DBMUnion: a finite union of DBMs of one dimension (a federation of zones),
// the non-convex clock domain: merge storages, winning sets of controller
// synthesis, complements.
//
// Members are owned copies, held by pointer so that removal and moves
// between the list and a worklist never copy a matrix. Member order is
// insertion order, which is also printing order. A union with no member is
// the empty set.
//
// Invariants: every member has the union's dimension (not checked). Members
// added by add_reduce are never empty and, when added, include no other
// member and lie in none; the element-wise operations do not restore that.
// Members are read through the iterators, never changed: the union keeps
// a summary of each.
//
// Layout of the scan: add_reduce compares a new zone with every member, and
// most members are incomparable to it. Beside the member pointers a union
// of eight members or more (below, the matrices are compared directly)
// keeps, in member order and in one block, an image of each member's
// matrix: its raw bound words narrowed to 1, 2 or 4 bytes, the narrowest
// width that holds every word of every member exactly (the infinities
// become the extreme values of the width). Comparing two images is
// comparing the matrices, 16 entries per vector instruction, and it
// answers incomparable from the first 64 entries that rule out inclusion
// both ways and a convex union; only the pairs that might form a convex
// union read the matrices themselves (DBM::relation and its hull test).
// The images are rebuilt by the next add_reduce after an element-wise
// operation changed the members.
//
// A large union also keeps an index of its members by keys that two zones
// with a convex union share (hashes of the entries outside a group of
// rows and columns), so that a new zone is tested for a convex union with
// the few members whose keys it meets. When none forms one and the members
// are pairwise incomparable (as add_reduce leaves them), the zone lies in a
// member or is kept after dropping the members it includes, whatever the
// order, so one scan of the images from the newest member (where zones met
// again mostly lie) answers, without the convex-union patterns.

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
  // Members compared on their images alone.
  uint64_t images = 0;
  // DBM::relation calls made for them (merge storages add their own).
  uint64_t relations = 0;
  // add_reduce answered through the index of a large union.
  uint64_t indexed = 0;
};
extern UnionScanCounts union_scan_counts;

class DBMUnion {
 public:
  using Members = std::vector<std::unique_ptr<DBM>>;

  // No member.
  explicit DBMUnion(unsigned dim);
  // One member, a copy of d (no emptiness test).
  explicit DBMUnion(const DBM& d);
  DBMUnion(const DBMUnion& u);
  DBMUnion(DBMUnion&& u) noexcept;
  DBMUnion& operator=(const DBMUnion& u);
  DBMUnion& operator=(DBMUnion&& u) noexcept;
  ~DBMUnion();

  void clear();
  // Unions are indexed once their heads take this many bytes (16384);
  // the tests lower it to check the indexed insertion on small unions.
  static void index_from_bytes(size_t bytes);
  size_t size() const { return members_.size(); }
  bool is_empty() const { return members_.empty(); }
  unsigned dimension() const { return dim_; }
  const Members& members() const { return members_; }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }

  // --- adding -----------------------------------------------------------------
  // Appends a copy with no test; the union takes d's dimension. (The
  // members are then no longer known to be incomparable, which a large
  // union's insertions use: add d with add_reduce when it is known to be
  // incomparable to every member.)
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
  // The union covers d (at once when one member does). A union with no
  // member covers nothing; any other covers an empty DBM.
  bool contains_dbm(const DBM& d) const;
  // Every member of u is covered (true when u has no member).
  bool contains(const DBMUnion& u) const;
  bool equals(const DBMUnion& u) const { return contains(u) && u.contains(*this); }
  // Pairwise intersections of the members, added with reduction.
  void intersect(const DBMUnion& u);
  // What lies outside d: a member that d covers leaves, one that d does
  // not meet stays as it is, the others are cut by d's complement.
  void subtract(const DBM& d);
  // subtract of each member of u in turn. Far cheaper than intersecting
  // with complement(u), whose pieces multiply with every member of u.
  void subtract(const DBMUnion& u);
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
  // Inserts d with reduction (add_reduce); `owned` is d itself when the
  // caller gives it up, else null (d is copied when it is kept).
  bool insert(const DBM& d, std::unique_ptr<DBM> owned);
  struct Probe;
  struct KeyIndex;
  // insert for a reduced union with an index; `probe` holds d's image.
  bool insert_indexed(const DBM& d, std::unique_ptr<DBM> owned, Probe& probe);
  // Keeps m as the last member, with the probe's image of it (completed)
  // when the union has images (probe not null), and its index entry when
  // there is an index (keys: its keys, when known).
  void push_member(std::unique_ptr<DBM> m, Probe* probe, const uint32_t* keys = nullptr);
  // A member related to a zone being inserted, by index.
  struct Related {
    uint32_t position;
    DBMRelation relation;  // DBM_INCLUDED stands for DBM_EQUAL too
  };
  // The members related to cur (image in `probe`, keys `keys`) that the
  // scan in member order meets, in that order, up to the first that
  // includes cur; empty slots skipped.
  void related_indexed(const DBM& cur, Probe& probe, const uint32_t* keys,
                       std::vector<Related>& related);
  // Removes the empty slots left by members that left during an insertion.
  void compact();
  // The first member from index `from` on (empty slots skipped) that is
  // not incomparable to cur, whose image is `probe` (null: no images),
  // with its relation in r; the end (r incomparable) when there is none.
  size_t next_related(const DBM& cur, Probe* probe, size_t from, DBMRelation& r) const;
  // Makes the images those of the members at a width that holds `also`
  // too; false when the dimension has none (too large).
  bool prepare_images(const DBM& also);
  // Appends the image of the new last member (the width holds it).
  void push_image();
  // Bytes of an image's head (its first one or two vectors).
  size_t head_bytes() const;
  // Image k becomes `image` (stride_ bytes); the images are k + 1 or more.
  void store_image(size_t k, const uint8_t* image);
  void move_image(size_t from, size_t to);
  void resize_images(size_t count);
  // After an element-wise operation: no images, no index, and the members
  // may include one another.
  void members_changed();
  void drop_images() {
    width_ = 0;
    heads_.clear();
    tails_.clear();
  }

  Members members_;
  unsigned dim_;
  // Every pair of members was compared by relation and found incomparable
  // (add_reduce keeps it so; append and the element-wise operations do
  // not).
  bool reduced_ = true;
  // Made by add_reduce once the union is large and reduced, dropped with
  // reduced_ (copies make their own).
  std::unique_ptr<KeyIndex> index_;
  // Bytes per image entry (1, 2 or 4), 0 while the images are not made.
  // An image is stride_ bytes; the head of each member's image (its first
  // 32 entries) lies in heads_ and the rest in tails_, so that the scan,
  // which mostly reads the head alone, reads two members or more per cache
  // line.
  uint8_t width_ = 0;
  uint32_t stride_ = 0;
  std::vector<uint8_t> heads_, tails_;
};

}  // namespace tivak
