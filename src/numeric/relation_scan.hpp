#pragma once
// RelationScan: the scan of DBM::relation over the entries of two matrices
// a and b, fed 16 entries (a chunk) at a time as two bit masks: where a is
// tighter (a < b) and where it is looser (a > b). DBM::relation scans the
// row-major matrices this way and DBMUnion the images of its members,
// whose entries lie in another order; the answer does not depend on the
// order.
//
// A convex union needs every tighter entry in column k and every looser
// one in row k (pattern A), or every tighter entry in row k and every
// looser one in column k (pattern B), k fixed by the first differing
// entry (i, j): A with k = j and B with k = i when a is tighter there, A
// with k = i and B with k = j when it is looser. The pair is incomparable
// as soon as a is tighter and looser somewhere and neither pattern is left.

#include <cstdint>

#include "numeric/dbm.hpp"

namespace tivak {

class RelationScan {
 public:
  // row[k * chunks + c] and col[k * chunks + c]: the entries of chunk c
  // that lie in row k and in column k.
  RelationScan(const uint16_t* row, const uint16_t* col, unsigned chunks)
      : row_(row), col_(col), chunks_(chunks) {}

  // Adds the masks of chunk c; `where(bit)` gives the row and column of
  // the chunk's entry `bit` (asked once, for the first difference). False
  // once the pair is known incomparable.
  template <class Where>
  bool add(unsigned c, uint32_t tighter, uint32_t looser, Where where) {
    if ((tighter | looser) == 0) return true;
    if (!seen_) {
      const unsigned bit = unsigned(__builtin_ctz(tighter | looser));
      unsigned i, j;
      where(bit, i, j);
      const bool first_tighter = (tighter >> bit) & 1;
      ka_ = first_tighter ? j : i;
      kb_ = first_tighter ? i : j;
      seen_ = true;
    }
    pa_ = pa_ && (tighter & ~uint32_t(col_[size_t(ka_) * chunks_ + c])) == 0 &&
          (looser & ~uint32_t(row_[size_t(ka_) * chunks_ + c])) == 0;
    pb_ = pb_ && (tighter & ~uint32_t(row_[size_t(kb_) * chunks_ + c])) == 0 &&
          (looser & ~uint32_t(col_[size_t(kb_) * chunks_ + c])) == 0;
    tighter_ |= tighter;
    looser_ |= looser;
    return tighter_ == 0 || looser_ == 0 || pa_ || pb_;
  }

  // After every chunk (add never false): DBM_EQUAL, DBM_INCLUDED,
  // DBM_INCLUDES, or DBM_CONVEX_UNION when a pattern holds (the hull test
  // decides).
  DBMRelation answer() const {
    if (looser_ == 0) return tighter_ == 0 ? DBM_EQUAL : DBM_INCLUDED;
    return tighter_ == 0 ? DBM_INCLUDES : DBM_CONVEX_UNION;
  }

 private:
  const uint16_t* row_;
  const uint16_t* col_;
  unsigned chunks_;
  uint32_t tighter_ = 0, looser_ = 0;
  bool pa_ = true, pb_ = true, seen_ = false;
  unsigned ka_ = 0, kb_ = 0;
};

}  // namespace tivak
