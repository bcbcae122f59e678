#include "numeric/dbm.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/dbm_union.hpp"
#include "numeric/relation_scan.hpp"
#include "numeric/utils.hpp"

namespace tivak {

namespace {

constexpr int32_t kInfRaw = time_bound::infinity.raw();
constexpr int32_t kMinusInfRaw = time_bound::minus_infinity.raw();
constexpr int32_t kLeZeroRaw = time_bound::le_zero.raw();

time_bound* allocate(unsigned n) {
  return static_cast<time_bound*>(::operator new(sizeof(time_bound) * size_t(n) * n));
}

void release(time_bound* m) { ::operator delete(m); }

void fill_universe(time_bound* m, unsigned n) {
  time_bound* p = m;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) *p++ = i == j ? time_bound::le_zero : time_bound::infinity;
}

// One pivot step on the entries (i, j), j in [from, to), of a row whose
// pivot entry a is finite: entry = min(entry, a + pivot row entry). The
// pivot row holds no minus infinity. Branch-free on 32-bit words (the two
// halved values add without wrapping), so the loop vectorises; a sum
// outside the bound range is only flagged here and reported by the caller.
inline bool relax(int32_t* __restrict ri, const int32_t* __restrict pk, int32_t a, unsigned from,
                  unsigned to) {
  const int32_t va = a >> 1, sa = a & 1;
  uint32_t bad = 0;
  for (unsigned j = from; j < to; ++j) {
    const int32_t b = pk[j];
    const int32_t v = va + (b >> 1);
    const int32_t s = int32_t((uint32_t(v) << 1) | uint32_t(sa & b & 1));
    const bool finite = b != kInfRaw;
    bad |= uint32_t(finite) & uint32_t(uint32_t(v) + 0x40000000u > 0x7fffffffu);
    const int32_t cur = ri[j];
    ri[j] = (finite && s < cur) ? s : cur;
  }
  return bad != 0;
}

// The sum of two finite bounds known to lie in the bound range, on raw
// words: 2(va + vb) + (sa & sb) is a + b - 1 when a is non-strict and
// a + (b without its strictness bit) when a is strict.
inline int32_t add_in_range(int32_t a, int32_t b) {
  const int32_t sa = a & 1;
  return int32_t(uint32_t(a - sa) + uint32_t(b & (sa ? -1 : ~1)));
}

// relax on the whole row when every sum of a with a finite pivot row
// entry is known to lie in the bound range: no range test, infinite pivot
// row entries masked out (their wrapped sums are never taken).
inline void relax_in_range(int32_t* __restrict ri, const int32_t* __restrict pk, int32_t a,
                           unsigned n) {
  const int32_t sa = a & 1;
  const uint32_t base = uint32_t(a - sa);
  const int32_t keep = sa ? -1 : ~1;
  for (unsigned j = 0; j < n; ++j) {
    const int32_t b = pk[j];
    const int32_t s = int32_t(base + uint32_t(b & keep));
    const int32_t cur = ri[j];
    ri[j] = (b != kInfRaw && s < cur) ? s : cur;
  }
}

// Smallest word and largest finite word of a row (minus infinity shows as
// the smallest word kMinusInfRaw; a row of infinities has no largest).
struct RowSpan {
  int32_t lo = kInfRaw;
  int32_t hi = kMinusInfRaw;
};

inline RowSpan row_span(const int32_t* r, unsigned n) {
  int32_t lo = kInfRaw, hi = kMinusInfRaw;
  for (unsigned j = 0; j < n; ++j) {
    const int32_t x = r[j];
    lo = x < lo ? x : lo;
    const int32_t f = x == kInfRaw ? kMinusInfRaw : x;
    hi = f > hi ? f : hi;
  }
  return {lo, hi};
}

// Whether every finite word of a row has a value in [-2^29, 2^29): then
// two such values always add within the bound range. Minus infinity fails.
inline bool row_is_small(const int32_t* r, unsigned n) {
  uint32_t big = 0;
  for (unsigned j = 0; j < n; ++j) {
    const int32_t x = r[j];
    big |= (uint32_t(x) + 0x40000000u) & ~uint32_t(x == kInfRaw ? -1 : 0);
  }
  return (big & 0x80000000u) == 0;
}

// Finite values x, y whose every pairing x + y stays in the bound range:
// true when the largest sum stays below 2^30 and the smallest at or above
// -2^30 (spans without finite words pair with nothing).
inline bool sums_in_range(int32_t alo, int32_t ahi, int32_t blo, int32_t bhi) {
  if (ahi == kMinusInfRaw || bhi == kMinusInfRaw) return true;
  const int64_t top = int64_t(ahi >> 1) + (bhi >> 1);
  const int64_t bottom = int64_t(alo >> 1) + (blo >> 1);
  return top <= 1073741823 && bottom >= -1073741824;
}

// The words a whose sums with every finite word of a span stay in the
// bound range, as one unsigned range test; minus infinity is never inside.
// The span holds a value <= 0 and one >= 0 (a pivot row holds <= 0).
class SumWindow {
 public:
  explicit SumWindow(const RowSpan& s) {
    // value(a) + value(x) within [-2^30, 2^30 - 1] for x in the span.
    const int64_t lo = std::max<int64_t>(kMinusInfRaw + 1, 2 * (-1073741824 - int64_t(s.lo >> 1)));
    const int64_t hi = std::min<int64_t>(kInfRaw, 2 * (1073741823 - int64_t(s.hi >> 1)) + 1);
    lo_ = uint32_t(int32_t(lo));
    width_ = uint32_t(hi - lo);
  }
  bool contains(int32_t a) const { return uint32_t(a) - lo_ <= width_; }

 private:
  uint32_t lo_, width_;
};

// Reports the first sum of a relax range that leaves the bound range, with
// the message of bound addition.
[[noreturn, gnu::cold]] void report_overflow(int32_t a, const int32_t* pk, unsigned from,
                                             unsigned to) {
  for (unsigned j = from; j < to; ++j)
    if (pk[j] != kInfRaw) (void)(time_bound::from_raw(a) + time_bound::from_raw(pk[j]));
  assert(false && "no overflowing sum");
  std::abort();
}

// Row i of a pivot step through k on current values, with the general
// bound addition; true when the diagonal entry (i, i) leaves <= 0 (the step
// stops there).
bool plain_row(time_bound* m, unsigned n, unsigned k, unsigned i) {
  time_bound* ri = m + size_t(i) * n;
  const time_bound* rk = m + size_t(k) * n;
  for (unsigned j = 0; j < n; ++j) {
    const time_bound s = ri[k] + rk[j];
    if (s < ri[j]) ri[j] = s;
    if (j == i && ri[i] != time_bound::le_zero) return true;
  }
  return false;
}

// A whole pivot step on current values, for the rare pivots whose own
// diagonal is off or whose row holds minus infinity (entries read by the
// step may then change during it); true when the DBM turns out empty.
bool plain_pivot(time_bound* m, unsigned n, unsigned k) {
  for (unsigned i = 0; i < n; ++i)
    if (plain_row(m, n, k, i)) return true;
  return false;
}

// A small set of indices on the stack for the usual dimensions.
class IndexFlags {
 public:
  explicit IndexFlags(unsigned n) : words_(n <= 256 ? local_ : nullptr) {
    const unsigned w = (n + 63) / 64;
    if (!words_) {
      heap_.assign(w, 0);
      words_ = heap_.data();
    } else {
      std::memset(local_, 0, sizeof(local_));
    }
  }
  void set(unsigned i) { words_[i >> 6] |= uint64_t(1) << (i & 63); }
  bool test(unsigned i) const { return (words_[i >> 6] >> (i & 63)) & 1; }

 private:
  uint64_t local_[4];
  uint64_t* words_;
  std::vector<uint64_t> heap_;
};

// What the entry rule of an extrapolation did to a matrix, row by row: the
// rows it loosened, the smallest old word, the largest new finite word and
// whether every diagonal entry was <= 0.
class Loosening {
 public:
  explicit Loosening(unsigned n) : n_(n), loosened_(n) {}
  void row(unsigned i, bool changed, int32_t lo, int32_t hi, int32_t diagonal) {
    if (changed) {
      loosened_.set(i);
      any_ = true;
    }
    lo_ = std::min(lo_, lo);
    hi_ = std::max(hi_, hi);
    diagonals_ &= diagonal == kLeZeroRaw;
  }
  bool any() const { return any_; }
  bool loosened(unsigned i) const { return loosened_.test(i); }
  // The loosened rows alone may be re-closed: no minus infinity, a sound
  // diagonal, and no sum the closure forms can leave the range. Entries
  // only fall during the closure and stay at or above their old values;
  // one that becomes finite is a path of at most n - 1 new entries, so a
  // sum weighs between 2 lo and 2 (n - 1) max(hi, 0).
  bool partial() const {
    if (lo_ == kMinusInfRaw || !diagonals_) return false;
    const int64_t top = hi_ == kMinusInfRaw ? 0 : std::max<int64_t>(hi_ >> 1, 0);
    return 2 * int64_t(n_ - 1) * top <= 1073741823 && 2 * int64_t(lo_ >> 1) >= -1073741824;
  }

 private:
  unsigned n_;
  IndexFlags loosened_;
  int32_t lo_ = kInfRaw;
  int32_t hi_ = kMinusInfRaw;
  bool any_ = false;
  bool diagonals_ = true;
};

// Re-closes a closed matrix after an extrapolation's entry rule (see
// Loosening): nothing when the rule changed nothing, the pivot steps on the
// loosened rows when that is exact, else the full closure.
void reclose(DBM& d, const Loosening& l) {
  if (d.is_empty()) return;
  if (!l.partial()) {
    d.close();
    return;
  }
  if (!l.any()) return;
  // Loosening a closed matrix leaves every untouched entry at its closed
  // value (every path weighs at least the old closed entry), so a row the
  // rule left alone is final, and the pivot steps through 0 ... n-1 on the
  // loosened rows alone give the full closure, with the same values the
  // full steps would hold there. No cycle turns negative: the old zone
  // lies inside.
  const unsigned n = d.dimension();
  int32_t* m = reinterpret_cast<int32_t*>(&d(0, 0));
  for (unsigned k = 0; k < n; ++k) {
    const int32_t* pk = m + size_t(k) * n;
    for (unsigned i = 0; i < n; ++i) {
      if (i == k || !l.loosened(i)) continue;
      int32_t* ri = m + size_t(i) * n;
      const int32_t a = ri[k];
      if (a != kInfRaw) relax_in_range(ri, pk, a, n);
    }
  }
}

// Whether every finite word of a row has a value in [-2^28, 2^28).
// Minus infinity fails.
inline bool row_is_tiny(const int32_t* r, unsigned n) {
  uint32_t big = 0;
  for (unsigned j = 0; j < n; ++j) {
    const int32_t x = r[j];
    big |= (uint32_t(x) + 0x20000000u) & ~uint32_t(x == kInfRaw ? -1 : 0);
  }
  return (big & 0xc0000000u) == 0;
}

// Whether the two steps through i, then j, after entry (i, j) of a closed
// matrix became b, form only sums in the bound range and meet no minus
// infinity. The step through i forms (k, i) + (i, l) for every row k != i;
// the step through j forms (k, j) + (j, l) for every row k != j, with
// column j as the first step left it: min((k, j), (k, i) + b).
bool pair_sums_in_range(const int32_t* m, unsigned n, unsigned i, unsigned j) {
  const int32_t* ri = m + size_t(i) * n;
  const int32_t* rj = m + size_t(j) * n;
  const int32_t b = ri[j];
  const RowSpan si = row_span(ri, n), sj = row_span(rj, n);
  if (si.lo == kMinusInfRaw || sj.lo == kMinusInfRaw) return false;
  int32_t ci_lo = kInfRaw, ci_hi = kMinusInfRaw, cj_lo = kInfRaw, cj_hi = kMinusInfRaw;
  const int64_t vb = b >> 1;
  for (unsigned k = 0; k < n; ++k) {
    const int32_t ci = m[size_t(k) * n + i];
    int32_t cj = m[size_t(k) * n + j];
    if (ci == kMinusInfRaw || cj == kMinusInfRaw) return false;
    if (k == i) {
      cj = b;
    } else if (ci != kInfRaw) {
      ci_lo = std::min(ci_lo, ci);
      ci_hi = std::max(ci_hi, ci);
      const int64_t v = (ci >> 1) + vb;
      if (v > 1073741823 || v < -1073741824) return false;
      cj = std::min(cj, int32_t(v * 2 + (ci & b & 1)));
    }
    if (k != j && cj != kInfRaw) {
      cj_lo = std::min(cj_lo, cj);
      cj_hi = std::max(cj_hi, cj);
    }
  }
  return sums_in_range(ci_lo, ci_hi, si.lo, si.hi) && sums_in_range(cj_lo, cj_hi, sj.lo, sj.hi);
}

// Closes a closed, non-empty matrix of dimension n whose entry (i, j) was
// just tightened, through i and j in one pass; false (with nothing changed)
// when the result is empty, a sum of the two pivot steps could leave the
// range, or minus infinity or an unsound diagonal is involved: the steps
// themselves then run (they stop part-way on an empty result and report
// an overflowing sum as they always did).
bool close_pair(int32_t* m, unsigned n, unsigned i, unsigned j) {
  if (i == j) return false;
  const int32_t* ri = m + size_t(i) * n;
  const int32_t* rj = m + size_t(j) * n;
  const int32_t b = ri[j];
  if (b == kMinusInfRaw || ri[i] != kLeZeroRaw || rj[j] != kLeZeroRaw) return false;
  // Empty exactly when the cycle i -> j -> i drops below <= 0.
  const int32_t bji = rj[i];
  if (bji != kInfRaw) {
    if (bji == kMinusInfRaw || !sums_in_range(b, b, bji, bji) || add_in_range(b, bji) < kLeZeroRaw)
      return false;
  }
  // With rows i and j and columns i and j below 2^28 in value, every sum
  // of the steps (at most three such values) stays in range; otherwise
  // their spans decide.
  uint32_t big = 0;
  for (unsigned k = 0; k < n; ++k) {
    const int32_t ci = m[size_t(k) * n + i], cj = m[size_t(k) * n + j];
    big |= (uint32_t(ci) + 0x20000000u) & ~uint32_t(ci == kInfRaw ? -1 : 0);
    big |= (uint32_t(cj) + 0x20000000u) & ~uint32_t(cj == kInfRaw ? -1 : 0);
  }
  const bool tiny = (big & 0xc0000000u) == 0 && row_is_tiny(ri, n) && row_is_tiny(rj, n);
  if (!tiny && !pair_sums_in_range(m, n, i, j)) return false;
  // In a closed matrix tightened at (i, j) to b, the closure is
  // (k, l) = min((k, l), (k, i) + b + (j, l)), and row k can only change
  // when (k, i) + b is below (k, j): one pass over those rows with row j
  // as the pivot row (row j itself and column i stay as they are).
  for (unsigned k = 0; k < n; ++k) {
    if (k == j) continue;
    int32_t* rk = m + size_t(k) * n;
    int32_t a = b;
    if (k != i) {
      const int32_t ci = rk[i];
      if (ci == kInfRaw) continue;
      a = add_in_range(ci, b);
      if (!(a < rk[j])) continue;
    }
    relax_in_range(rk, rj, a, n);
  }
  return true;
}

// --- comparison in chunks of 16 entries ----------------------------------------
// The relation scans compare the row-major matrices 16 entries at a time
// (four vector compares of 4 words), giving a bit per entry where the
// first matrix is tighter and one where it is looser (RelationScan reads
// them with the masks of the rows and columns of the chunk).

constexpr unsigned kChunk = 16;
// Chunk masks are kept for dimensions up to this; larger ones scan entry
// by entry.
constexpr unsigned kMaxChunkDimension = 64;

// For one dimension n, per index k and chunk c: the entries of the chunk
// in row k and in column k. Made once per dimension, kept for the process.
struct ChunkMasks {
  unsigned chunks;
  std::vector<uint16_t> row, col;  // [k * chunks + c]
};

const ChunkMasks& chunk_masks(unsigned n) {
  static std::vector<std::unique_ptr<ChunkMasks>> made(kMaxChunkDimension + 1);
  std::unique_ptr<ChunkMasks>& s = made[n];
  if (s) return *s;
  s = std::make_unique<ChunkMasks>();
  const unsigned nn = n * n;
  s->chunks = (nn + kChunk - 1) / kChunk;
  s->row.assign(size_t(n) * s->chunks, 0);
  s->col.assign(size_t(n) * s->chunks, 0);
  for (unsigned p = 0; p < nn; ++p) {
    s->row[size_t(p / n) * s->chunks + p / kChunk] |= uint16_t(1u << (p % kChunk));
    s->col[size_t(p % n) * s->chunks + p / kChunk] |= uint16_t(1u << (p % kChunk));
  }
  return *s;
}

// Bits of the entries [from, from + 16) of a and b that exist (below nn):
// `tighter` where a's word is smaller, `looser` where it is larger.
inline void compare_chunk(const int32_t* a, const int32_t* b, size_t from, size_t nn,
                          uint32_t& tighter, uint32_t& looser) {
#if defined(__SSE2__)
  if (from + kChunk <= nn) {
    auto at = [](const int32_t* p, size_t t) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t));
    };
    const __m128i lt = _mm_packs_epi16(
        _mm_packs_epi32(_mm_cmplt_epi32(at(a, from), at(b, from)),
                        _mm_cmplt_epi32(at(a, from + 4), at(b, from + 4))),
        _mm_packs_epi32(_mm_cmplt_epi32(at(a, from + 8), at(b, from + 8)),
                        _mm_cmplt_epi32(at(a, from + 12), at(b, from + 12))));
    const __m128i gt = _mm_packs_epi16(
        _mm_packs_epi32(_mm_cmpgt_epi32(at(a, from), at(b, from)),
                        _mm_cmpgt_epi32(at(a, from + 4), at(b, from + 4))),
        _mm_packs_epi32(_mm_cmpgt_epi32(at(a, from + 8), at(b, from + 8)),
                        _mm_cmpgt_epi32(at(a, from + 12), at(b, from + 12))));
    tighter = uint32_t(_mm_movemask_epi8(lt));
    looser = uint32_t(_mm_movemask_epi8(gt));
    return;
  }
#endif
  tighter = looser = 0;
  const size_t to = std::min(nn, from + kChunk);
  for (size_t p = from; p < to; ++p) {
    tighter |= uint32_t(a[p] < b[p]) << (p - from);
    looser |= uint32_t(a[p] > b[p]) << (p - from);
  }
}

}  // namespace

// --- construction -----------------------------------------------------------

DBM::DBM(unsigned n) : m_(allocate(n)), dim_(n), empty_(false) { fill_universe(m_, n); }

DBM::DBM(unsigned n, bool empty, const time_bound* src) : m_(allocate(n)), dim_(n), empty_(empty) {
  if (src && n > 0) std::memcpy(m_, src, sizeof(time_bound) * size_t(n) * n);
}

DBM::DBM(const DBM& d) : DBM(d.dim_, d.empty_, d.m_) {}

DBM::DBM(DBM&& d) noexcept
    : Printable(d), m_(d.m_), dim_(d.dim_), empty_(d.empty_), owned_(d.owned_) {
  // The moved-from DBM is left of dimension 0, fit only for destruction
  // or assignment.
  d.m_ = nullptr;
  d.dim_ = 0;
  d.empty_ = false;
  d.owned_ = true;
}

DBM::DBM(time_bound* block, unsigned n) : m_(block), dim_(n), empty_(false), owned_(false) {}

DBM DBM::in_block(time_bound* block, unsigned n) { return DBM(block, n); }

DBM& DBM::operator=(const DBM& d) {
  if (this == &d) return *this;
  if (dim_ != d.dim_) {
    time_bound* m = allocate(d.dim_);
    if (owned_) release(m_);
    m_ = m;
    dim_ = d.dim_;
    owned_ = true;
  }
  if (dim_ > 0) std::memcpy(m_, d.m_, sizeof(time_bound) * size_t(dim_) * dim_);
  empty_ = d.empty_;
  return *this;
}

DBM& DBM::operator=(DBM&& d) noexcept {
  if (this == &d) return *this;
  std::swap(m_, d.m_);
  std::swap(dim_, d.dim_);
  std::swap(empty_, d.empty_);
  std::swap(owned_, d.owned_);
  return *this;
}

DBM::~DBM() {
  if (owned_) release(m_);
}

// --- comparison ---------------------------------------------------------------

DBMRelation DBM::inclusion(const DBM& other) const {
  assert(other.dim_ == dim_);
  return inclusion(m_, other.m_, dim_);
}

DBMRelation DBM::inclusion(const time_bound* ma, const time_bound* mb, unsigned n) {
  const size_t nn = size_t(n) * n;
  const int32_t* a = reinterpret_cast<const int32_t*>(ma);
  const int32_t* b = reinterpret_cast<const int32_t*>(mb);
  // 16 entries at a time, stopping after the chunk where both directions
  // have failed.
  uint32_t tighter = 0, looser = 0;
  for (size_t from = 0; from < nn; from += kChunk) {
    uint32_t t, l;
    compare_chunk(a, b, from, nn, t, l);
    tighter |= t;
    looser |= l;
    if (tighter != 0 && looser != 0) return DBM_INCOMPARABLE;
  }
  if (tighter) return DBM_INCLUDED;
  return looser ? DBM_INCLUDES : DBM_EQUAL;
}

DBMRelation DBM::relation(const DBM& other) const {
  assert(other.dim_ == dim_);
  const unsigned n = dim_;
  const int32_t* a = reinterpret_cast<const int32_t*>(m_);
  const int32_t* b = reinterpret_cast<const int32_t*>(other.m_);
  if (n > kMaxChunkDimension) return relation_by_entries(other);
  const ChunkMasks& s = chunk_masks(n);
  const size_t nn = size_t(n) * n;
  RelationScan scan(s.row.data(), s.col.data(), s.chunks);
  for (unsigned c = 0; c < s.chunks; ++c) {
    uint32_t t, l;
    compare_chunk(a, b, size_t(c) * kChunk, nn, t, l);
    const auto where = [&](unsigned bit, unsigned& i, unsigned& j) {
      i = (c * kChunk + bit) / n;
      j = (c * kChunk + bit) % n;
    };
    if (!scan.add(c, t, l, where)) return DBM_INCOMPARABLE;
  }
  const DBMRelation r = scan.answer();
  return r == DBM_CONVEX_UNION ? convex_union_test(other) : r;
}

DBMRelation DBM::relation_by_entries(const DBM& other) const {
  const unsigned n = dim_;
  bool equal = true, included = true, includes = true, pa = true, pb = true;
  bool seen = false;
  unsigned c = 0, r = 0;
  const int32_t* a = reinterpret_cast<const int32_t*>(m_);
  const int32_t* b = reinterpret_cast<const int32_t*>(other.m_);
  for (unsigned i = 0; i < n; ++i) {
    const int32_t* ra = a + size_t(i) * n;
    const int32_t* rb = b + size_t(i) * n;
    for (unsigned j = 0; j < n; ++j) {
      if (ra[j] == rb[j]) continue;
      if (ra[j] < rb[j]) {
        equal = includes = false;
        if (!seen) {
          c = j;
          r = i;
          seen = true;
        } else {
          if (c != j) pa = false;
          if (r != i) pb = false;
        }
      } else {
        equal = included = false;
        if (!seen) {
          c = i;
          r = j;
          seen = true;
        } else {
          if (c != i) pa = false;
          if (r != j) pb = false;
        }
      }
      if (!included && !includes && !pa && !pb) return DBM_INCOMPARABLE;
    }
  }
  if (equal) return DBM_EQUAL;
  if (included) return DBM_INCLUDED;
  if (includes) return DBM_INCLUDES;
  return convex_union_test(other);
}

DBMRelation DBM::convex_union_test(const DBM& other) const {
  const unsigned n = dim_;
  const int32_t* a = reinterpret_cast<const int32_t*>(m_);
  const int32_t* b = reinterpret_cast<const int32_t*>(other.m_);
  // The union is convex exactly when the hull (the
  // entry-wise maximum, closed since both are) holds no point outside
  // both: the hull minus this DBM is the union of the hull cut by the
  // negation of each constraint of this DBM that is tighter than the
  // hull's, and each such piece must be empty or lie inside the other.
  // The hull and the piece lie on the stack for the usual dimensions.
  const size_t nn = size_t(n) * n;
  int32_t local[2 * 256];
  std::vector<int32_t> wide;
  int32_t* h = local;
  if (nn > 256) {
    wide.resize(2 * nn);
    h = wide.data();
  }
  int32_t* p = h + nn;
  for (size_t t = 0; t < nn; ++t) h[t] = std::max(a[t], b[t]);
  DBM piece(reinterpret_cast<time_bound*>(p), n);
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) {
      const int32_t e = a[size_t(i) * n + j];
      if (i == j || !(e < h[size_t(i) * n + j])) continue;
      std::memcpy(p, h, nn * sizeof(int32_t));
      piece.empty_ = false;
      piece.constrain(j, i, time_bound::from_raw(e).complement());
      if (piece.is_empty()) continue;
      for (size_t t = 0; t < nn; ++t)
        if (b[t] < p[t]) return DBM_INCOMPARABLE;
    }
  }
  return DBM_CONVEX_UNION;
}

int DBM::compare_bytes(const DBM& other) const {
  assert(other.dim_ == dim_);
  return tivak::compare_bytes(m_, other.m_, uint32_t(sizeof(time_bound) * dim_ * dim_));
}

void DBM::copy_matrix_to(void* buf) const {
  if (dim_ > 0) std::memcpy(buf, m_, sizeof(time_bound) * size_t(dim_) * dim_);
}

bool DBM::surely_disjoint(const DBM& other) const {
  assert(other.dim_ == dim_);
  const unsigned n = dim_;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      if (i != j && time_bound::sum_negative(m_[i * n + j], other.m_[j * n + i])) return true;
  return false;
}

void DBM::hull_assign(const DBM& other) {
  assert(other.dim_ == dim_);
  const size_t nn = size_t(dim_) * dim_;
  for (size_t t = 0; t < nn; ++t)
    if (other.m_[t] > m_[t]) m_[t] = other.m_[t];
}

// --- constraints and closure ------------------------------------------------------

void DBM::close_through(unsigned k) {
  assert(k < dim_);
  if (empty_) return;
  const unsigned n = dim_;
  int32_t* m = reinterpret_cast<int32_t*>(m_);
  const int32_t* pk = m + size_t(k) * n;
  if (pk[k] != kLeZeroRaw) {
    empty_ = plain_pivot(m_, n, k);
    return;
  }
  // The usual small bounds need no span; otherwise the span decides.
  RowSpan span{-0x40000000, 0x3fffffff};
  if (!row_is_small(pk, n)) {
    span = row_span(pk, n);
    if (span.lo == kMinusInfRaw) {
      empty_ = plain_pivot(m_, n, k);
      return;
    }
  }
  // With (k, k) = <= 0 neither row k nor column k changes during the step,
  // so the pivot row and each row's pivot entry are read once. A row whose
  // pivot entry a forms only in-range sums (one test on a against the pivot
  // row's span) takes the unchecked relax.
  const SumWindow window(span);
  for (unsigned i = 0; i < n; ++i) {
    if (i == k) continue;  // row k is its own fixed point
    int32_t* ri = m + size_t(i) * n;
    const int32_t bik = ri[k];
    // Infinity absorbs: a row whose pivot entry is infinite cannot change.
    if (bik == kInfRaw) continue;
    if (!window.contains(bik)) {
      if (bik == kMinusInfRaw) {
        if (plain_row(m_, n, k, i)) {
          empty_ = true;
          return;
        }
        continue;
      }
      if (relax(ri, pk, bik, 0, i + 1)) report_overflow(bik, pk, 0, i + 1);
      if (ri[i] != kLeZeroRaw) {
        empty_ = true;
        return;
      }
      if (relax(ri, pk, bik, i + 1, n)) report_overflow(bik, pk, i + 1, n);
      continue;
    }
    // A negative cycle through i shows on its diagonal; the step stops
    // there, with the row relaxed up to the diagonal.
    int32_t diagonal = ri[i];
    if (pk[i] != kInfRaw) diagonal = std::min(diagonal, add_in_range(bik, pk[i]));
    if (diagonal != kLeZeroRaw) {
      relax_in_range(ri, pk, bik, i + 1);
      empty_ = true;
      return;
    }
    relax_in_range(ri, pk, bik, n);
  }
}

void DBM::close() {
  for (unsigned k = 0; k < dim_ && !empty_; ++k) close_through(k);
}

void DBM::constrain(unsigned i, unsigned j, time_bound b) {
  assert(i < dim_ && j < dim_);
  time_bound& e = m_[size_t(i) * dim_ + j];
  if (!(b < e)) return;
  e = b;
  if (empty_ || close_pair(reinterpret_cast<int32_t*>(m_), dim_, i, j)) return;
  close_through(i);
  close_through(j);
}

void DBM::intersect(const DBM& other) {
  assert(other.dim_ == dim_);
  if (empty_) return;
  const unsigned n = dim_;
  IndexFlags changed(n);
  bool any = false;
  for (unsigned i = 0; i < n; ++i) {
    time_bound* ri = m_ + size_t(i) * n;
    const time_bound* oi = other.m_ + size_t(i) * n;
    for (unsigned j = 0; j < n; ++j) {
      if (oi[j] < ri[j]) {
        ri[j] = oi[j];
        changed.set(i);
        changed.set(j);
        any = true;
      }
    }
  }
  if (!any) return;
  for (unsigned k = 0; k < n && !empty_; ++k)
    if (changed.test(k)) close_through(k);
}

void DBM::abstract_time() {
  for (unsigned i = 1; i < dim_; ++i) {
    (*this)(i, 0) = time_bound::infinity;
    (*this)(0, i) = time_bound::le_zero;
    close_through(i);
  }
}

// --- time and clock operations --------------------------------------------------

void DBM::up() {
  for (unsigned i = 1; i < dim_; ++i) m_[size_t(i) * dim_] = time_bound::infinity;
}

void DBM::down() {
  const unsigned n = dim_;
  // The old lower bound of x_i takes no part: going back in time lowers it
  // until some clock reaches 0, which the entries (j, i), j >= 1, bound (the
  // diagonal gives x_i >= 0 itself).
  for (unsigned i = 1; i < n; ++i) {
    time_bound lo = time_bound::le_zero;
    for (unsigned j = 1; j < n; ++j) lo = std::min(lo, m_[size_t(j) * n + i]);
    m_[i] = lo;
  }
}

void DBM::reset(unsigned k) {
  assert(k < dim_);
  const unsigned n = dim_;
  (*this)(0, k) = time_bound::le_zero;
  (*this)(k, 0) = time_bound::le_zero;
  for (unsigned i = 0; i < n; ++i) {
    (*this)(k, i) = (*this)(0, i);
    (*this)(i, k) = (*this)(i, 0);
  }
}

void DBM::free_clock(unsigned k) {
  assert(k < dim_);
  const unsigned n = dim_;
  (*this)(0, k) = time_bound::le_zero;
  (*this)(k, 0) = time_bound::infinity;
  for (unsigned i = 0; i < n; ++i) {
    if (i == k) continue;
    (*this)(k, i) = time_bound::infinity;
    (*this)(i, k) = (*this)(i, 0);
  }
}

void DBM::unconstrain_clock(unsigned k) {
  assert(k < dim_);
  for (unsigned i = 0; i < dim_; ++i) {
    if (i == k) continue;
    (*this)(i, k) = time_bound::infinity;
    (*this)(k, i) = time_bound::infinity;
  }
}

void DBM::make_nonstrict() {
  const size_t nn = size_t(dim_) * dim_;
  for (size_t t = 0; t < nn; ++t) m_[t] = m_[t].to_nonstrict();
}

void DBM::add_clock() {
  const unsigned n = dim_, m = n + 1;
  time_bound* nm = allocate(m);
  for (unsigned i = 0; i < n; ++i) {
    std::memcpy(nm + size_t(i) * m, m_ + size_t(i) * n, sizeof(time_bound) * n);
    nm[size_t(i) * m + n] = time_bound::infinity;
  }
  for (unsigned j = 0; j < m; ++j) nm[size_t(n) * m + j] = time_bound::infinity;
  nm[size_t(n) * m + n] = time_bound::le_zero;
  nm[n] = time_bound::le_zero;  // entry (0, n): x_n >= 0
  if (owned_) release(m_);
  m_ = nm;
  dim_ = m;
  owned_ = true;
}

void DBM::remap(const int* map, unsigned m) {
  const unsigned n = dim_;
  assert(std::all_of(map, map + m, [n](int c) { return c >= 0 && unsigned(c) <= n; }));
  time_bound* nm = allocate(m);
  for (unsigned i = 0; i < m; ++i) {
    const bool new_i = unsigned(map[i]) == n;
    time_bound* row = nm + size_t(i) * m;
    const time_bound* src = new_i ? nullptr : m_ + size_t(map[i]) * n;
    for (unsigned j = 0; j < m; ++j) {
      if (i == j && new_i)
        row[j] = time_bound::le_zero;
      else if (new_i || unsigned(map[j]) == n)
        row[j] = time_bound::infinity;
      else
        row[j] = src[map[j]];
    }
  }
  if (owned_) release(m_);
  m_ = nm;
  dim_ = m;
  owned_ = true;
}

DBM DBM::remove_clocks(const std::vector<unsigned>& clocks) const {
  if (clocks.empty()) return *this;
  const unsigned n = dim_;
  assert(std::is_sorted(clocks.begin(), clocks.end()) && clocks.back() < n);
  const unsigned m = n - unsigned(clocks.size());
  // Kept indices in order.
  std::vector<unsigned> keep;
  keep.reserve(m);
  size_t c = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (c < clocks.size() && clocks[c] == i) {
      ++c;
      continue;
    }
    keep.push_back(i);
  }
  assert(keep.size() == m);
  DBM r(m, empty_, nullptr);
  for (unsigned i = 0; i < m; ++i) {
    const time_bound* src = m_ + size_t(keep[i]) * n;
    time_bound* dst = r.m_ + size_t(i) * m;
    for (unsigned j = 0; j < m; ++j) dst[j] = src[keep[j]];
  }
  return r;
}

DBM DBM::instantiate_clock(unsigned k, int v) const {
  DBM d(*this);
  d.constrain(k, 0, time_bound(v, true));
  d.constrain(0, k, time_bound(-v, true));
  return d.remove_clocks({k});
}

bool DBM::lower_bounds_allow_zero() const {
  for (unsigned i = 1; i < dim_; ++i)
    if (m_[i] < time_bound::le_zero) return false;
  return true;
}

void DBM::extrapolate(int M) {
  const size_t nn = size_t(dim_) * dim_;
  const time_bound floor(-M, false);
  if (M < 0) {
    // The rule reaches the diagonal: close as a whole.
    for (size_t t = 0; t < nn; ++t) {
      if (m_[t].value() > M) m_[t] = time_bound::infinity;
      if (m_[t].value() < -M) m_[t] = floor;
    }
    close();
    return;
  }
  const unsigned n = dim_;
  int32_t* m = reinterpret_cast<int32_t*>(m_);
  const int32_t above = M, below = -M, fl = floor.raw();
  Loosening l(n);
  for (unsigned i = 0; i < n; ++i) {
    int32_t* ri = m + size_t(i) * n;
    const int32_t diagonal = ri[i];  // <= 0 stays as it is for M >= 0
    int32_t lo = kInfRaw, hi = kMinusInfRaw;
    uint32_t changed = 0;
    for (unsigned j = 0; j < n; ++j) {
      const int32_t old = ri[j];
      int32_t e = (old >> 1) > above ? kInfRaw : old;
      e = (e >> 1) < below ? fl : e;
      ri[j] = e;
      changed |= uint32_t(e != old);
      lo = std::min(lo, old);
      hi = std::max(hi, e == kInfRaw ? kMinusInfRaw : e);
    }
    l.row(i, changed != 0, lo, hi, diagonal);
  }
  reclose(*this, l);
}

void DBM::extrapolate_bounds(const std::vector<time_bound>& B) {
  assert(B.size() == dim_);
  const unsigned n = dim_;
  int32_t* m = reinterpret_cast<int32_t*>(m_);
  const int32_t* b = reinterpret_cast<const int32_t*>(B.data());
  Loosening l(n);
  for (unsigned i = 0; i < n; ++i) {
    int32_t* ri = m + size_t(i) * n;
    const bool row = B[i] != time_bound::infinity;
    // Rule 1 takes entries >= above to infinity (above = infinity: only
    // infinity itself, no change). Rule 2 takes entries <= B[j] to B[j],
    // the larger of the two; an infinite B[j] stands for minus infinity.
    const int32_t above = (row ? forget_from(B[i]) : time_bound::infinity).raw();
    const int32_t diagonal = ri[i];
    int32_t lo = kInfRaw, hi = kMinusInfRaw;
    uint32_t changed = 0;
    for (unsigned j = 0; j < n; ++j) {
      const int32_t old = ri[j];
      int32_t e = old >= above ? kInfRaw : old;
      const int32_t bj = b[j] == kInfRaw ? kMinusInfRaw : b[j];
      e = e > bj ? e : bj;
      ri[j] = e;
      changed += uint32_t(e != old);
      lo = std::min(lo, old);
      hi = std::max(hi, e == kInfRaw ? kMinusInfRaw : e);
    }
    // The rules leave the diagonal alone.
    changed -= uint32_t(ri[i] != diagonal);
    ri[i] = diagonal;
    l.row(i, changed != 0, lo, hi, diagonal);
  }
  reclose(*this, l);
}

DBMUnion DBM::complement() const {
  const unsigned n = dim_;
  DBMUnion r(n);
  if (empty_) {
    r.append(DBM(n));
    return r;
  }
  for_each_complement_bound([&](unsigned i, unsigned j, time_bound b) {
    DBM h(n);
    h.constrain(i, j, b);
    r.append(std::move(h));
  });
  return r;
}

SizeDigest DBM::size_digest() const {
  // The sum of the finite entries' values, strict when one of them is (its
  // epsilon part), minus infinity when one is; the count of infinite
  // entries. The digest only orders states, so a sum past 32 bits (bounds
  // near the largest one) saturates instead of failing.
  const size_t nn = size_t(dim_) * dim_;
  int64_t sum = 0;
  int32_t infinite = 0;
  bool strict = false, minus_infinite = false;
  for (size_t t = 0; t < nn; ++t) {
    const time_bound b = m_[t];
    if (b == time_bound::infinity) {
      ++infinite;
      continue;
    }
    sum += b.value();
    strict |= b.is_strict();
    minus_infinite |= b == time_bound::minus_infinity;
  }
  sum = std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX);
  return SizeDigest(Avalue(int(sum), strict ? -1 : 0, minus_infinite ? -1 : 0), infinite);
}

// --- text -----------------------------------------------------------------------

std::vector<std::string> dbm_clock_names(unsigned n) {
  std::vector<std::string> names;
  names.reserve(n);
  if (n > 0) names.push_back("0");
  for (unsigned i = 1; i < n; ++i) names.push_back(std::string(1, char('A' + i - 1)));
  return names;
}

std::string DBM::to_string() const { return to_string_labels(dbm_clock_names(dim_)); }

std::string DBM::to_string_labels(const std::vector<std::string>& names) const {
  if (empty_) return "false";
  const unsigned n = dim_;
  if (n == 1) return "true";
  const DBM& d = *this;
  std::string s;
  for (unsigned i = 1; i < n; ++i) {
    const time_bound up = d(i, 0), lo = d(0, i);
    s += names[i];
    if (!up.is_strict() && !lo.is_strict() && up.value() == -lo.value()) {
      s += " = " + std::to_string(up.value());
    } else {
      s += " in ";
      if (lo == time_bound::infinity)
        s += "]-inf";
      else
        s += (lo.is_strict() ? "]" : "[") + std::to_string(-int64_t(lo.value()));
      s += ", ";
      if (up == time_bound::infinity)
        s += "inf[";
      else
        s += std::to_string(up.value()) + (up.is_strict() ? "[" : "]");
    }
    s += '\n';
  }
  for (unsigned j = 2; j < n; ++j) {
    for (unsigned k = 1; k < j; ++k) {
      const time_bound jk = d(j, k), kj = d(k, j);
      const bool eq = !jk.is_strict() && !kj.is_strict() && jk.value() == -kj.value();
      const bool up = jk != time_bound::infinity && jk != d(j, 0) + d(0, k);
      const bool lo = kj != time_bound::infinity && kj != d(k, 0) + d(0, j);
      if (!up && !lo) continue;
      if (eq) {
        s += names[j] + " - " + names[k] + " = " + std::to_string(jk.value());
      } else {
        if (lo) s += std::to_string(-int64_t(kj.value())) + (kj.is_strict() ? " < " : " <= ");
        s += names[j] + " - " + names[k];
        if (up) s += (jk.is_strict() ? " < " : " <= ") + std::to_string(jk.value());
      }
      s += '\n';
    }
  }
  return s;
}

DBMRelation bound_matrix_relation(const time_bound* a, const time_bound* b, unsigned n) {
  bool equal = true, included = true, includes = true, one_pair = true;
  unsigned differing = 0;
  for (unsigned i = 1; i < n; ++i) {
    for (unsigned j = 0; j < i; ++j) {
      const time_bound ab[2] = {a[size_t(i) * n + j], a[size_t(j) * n + i]};
      const time_bound bb[2] = {b[size_t(i) * n + j], b[size_t(j) * n + i]};
      bool differs = false;
      for (int t = 0; t < 2; ++t) {
        if (ab[t] < bb[t]) {
          includes = false;
          differs = true;
        } else if (ab[t] > bb[t]) {
          included = false;
          differs = true;
        }
      }
      if (differs) {
        equal = false;
        if (++differing > 1) one_pair = false;
      }
      if (!equal && !included && !includes && !one_pair) return DBM_INCOMPARABLE;
    }
  }
  if (equal) return DBM_EQUAL;
  if (included) return DBM_INCLUDED;
  if (includes) return DBM_INCLUDES;
  // One pair differs both ways: a convex union only when the two sets fill
  // their hull, which the point sets decide.
  DBM da(n), db(n);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      da(i, j) = a[size_t(i) * n + j];
      db(i, j) = b[size_t(i) * n + j];
    }
  return da.relation(db) == DBM_CONVEX_UNION ? DBM_CONVEX_UNION : DBM_INCOMPARABLE;
}

}  // namespace tivak
