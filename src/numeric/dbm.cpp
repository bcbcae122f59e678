#include "numeric/dbm.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "numeric/dbm_union.hpp"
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

// Reports the first sum of a relax range that leaves the bound range, with
// the message of bound addition.
[[noreturn, gnu::cold]] void report_overflow(int32_t a, const int32_t* pk, unsigned from,
                                             unsigned to) {
  for (unsigned j = from; j < to; ++j)
    if (pk[j] != kInfRaw) (void)(time_bound::from_raw(a) + time_bound::from_raw(pk[j]));
  assert(false && "no overflowing sum");
  std::abort();
}

bool holds_minus_infinity(const int32_t* row, unsigned n) {
  bool found = false;
  for (unsigned j = 0; j < n; ++j) found |= row[j] == kMinusInfRaw;
  return found;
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

}  // namespace

// --- construction -----------------------------------------------------------

DBM::DBM(unsigned n) : m_(allocate(n)), dim_(n), empty_(false) { fill_universe(m_, n); }

DBM::DBM(unsigned n, bool empty, const time_bound* src) : m_(allocate(n)), dim_(n), empty_(empty) {
  if (src && n > 0) std::memcpy(m_, src, sizeof(time_bound) * size_t(n) * n);
}

DBM::DBM(const DBM& d) : DBM(d.dim_, d.empty_, d.m_) {}

DBM::DBM(DBM&& d) noexcept : Printable(d), m_(d.m_), dim_(d.dim_), empty_(d.empty_) {
  // The moved-from DBM is left of dimension 0, fit only for destruction
  // or assignment.
  d.m_ = nullptr;
  d.dim_ = 0;
  d.empty_ = false;
}

DBM& DBM::operator=(const DBM& d) {
  if (this == &d) return *this;
  if (dim_ != d.dim_) {
    time_bound* m = allocate(d.dim_);
    release(m_);
    m_ = m;
    dim_ = d.dim_;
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
  return *this;
}

DBM::~DBM() { release(m_); }

// --- comparison ---------------------------------------------------------------

DBMRelation DBM::relation(const DBM& other) const {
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
  // Tighter entries in one column k and looser ones in row k (or the
  // transpose): the union may be convex. It is exactly when the hull (the
  // entry-wise maximum, closed since both are) holds no point outside
  // both: the hull minus this DBM is the union of the hull cut by the
  // negation of each constraint of this DBM that is tighter than the
  // hull's, and each such piece must be empty or lie inside the other.
  DBM hull(*this);
  hull.hull_assign(other);
  DBM piece(n);
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) {
      const time_bound e = (*this)(i, j);
      if (i == j || !(e < hull(i, j))) continue;
      piece = hull;
      piece.constrain(j, i, e.complement());
      if (piece.is_empty()) continue;
      const time_bound* p = piece.m_;
      const time_bound* o = other.m_;
      for (size_t t = 0, nn = size_t(n) * n; t < nn; ++t)
        if (o[t] < p[t]) return DBM_INCOMPARABLE;
    }
  }
  return DBM_CONVEX_UNION;
}

int DBM::compare_bytes(const DBM& other) const {
  return tivak::compare_bytes(m_, other.m_, uint32_t(sizeof(time_bound) * dim_ * dim_));
}

void DBM::copy_matrix_to(void* buf) const {
  if (dim_ > 0) std::memcpy(buf, m_, sizeof(time_bound) * size_t(dim_) * dim_);
}

void DBM::hull_assign(const DBM& other) {
  const size_t nn = size_t(dim_) * dim_;
  for (size_t t = 0; t < nn; ++t)
    if (other.m_[t] > m_[t]) m_[t] = other.m_[t];
}

// --- constraints and closure ------------------------------------------------------

void DBM::close_through(unsigned k) {
  if (empty_) return;
  const unsigned n = dim_;
  int32_t* m = reinterpret_cast<int32_t*>(m_);
  const int32_t* pk = m + size_t(k) * n;
  if (pk[k] != kLeZeroRaw || holds_minus_infinity(pk, n)) {
    empty_ = plain_pivot(m_, n, k);
    return;
  }
  // With (k, k) = <= 0 neither row k nor column k changes during the step,
  // so the pivot row and each row's pivot entry are read once.
  for (unsigned i = 0; i < n; ++i) {
    if (i == k) continue;  // row k is its own fixed point
    int32_t* ri = m + size_t(i) * n;
    const int32_t bik = ri[k];
    if (bik == kMinusInfRaw) {
      if (plain_row(m_, n, k, i)) {
        empty_ = true;
        return;
      }
      continue;
    }
    // Infinity absorbs: a row whose pivot entry is infinite cannot change.
    if (bik != kInfRaw && relax(ri, pk, bik, 0, i + 1)) report_overflow(bik, pk, 0, i + 1);
    // A negative cycle through i shows on its diagonal; the step stops there.
    if (ri[i] != kLeZeroRaw) {
      empty_ = true;
      return;
    }
    if (bik != kInfRaw && relax(ri, pk, bik, i + 1, n)) report_overflow(bik, pk, i + 1, n);
  }
}

void DBM::close() {
  for (unsigned k = 0; k < dim_ && !empty_; ++k) close_through(k);
}

void DBM::constrain(unsigned i, unsigned j, time_bound b) {
  time_bound& e = m_[size_t(i) * dim_ + j];
  if (!(b < e)) return;
  e = b;
  close_through(i);
  close_through(j);
}

void DBM::intersect(const DBM& other) {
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
  const unsigned n = dim_;
  (*this)(0, k) = time_bound::le_zero;
  (*this)(k, 0) = time_bound::le_zero;
  for (unsigned i = 0; i < n; ++i) {
    (*this)(k, i) = (*this)(0, i);
    (*this)(i, k) = (*this)(i, 0);
  }
}

void DBM::free_clock(unsigned k) {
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
  release(m_);
  m_ = nm;
  dim_ = m;
}

void DBM::remap(const int* map, unsigned m) {
  const unsigned n = dim_;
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
  release(m_);
  m_ = nm;
  dim_ = m;
}

DBM DBM::remove_clocks(const std::vector<unsigned>& clocks) const {
  if (clocks.empty()) return *this;
  const unsigned n = dim_;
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
  for (size_t t = 0; t < nn; ++t) {
    if (m_[t].value() > M) m_[t] = time_bound::infinity;
    if (m_[t].value() < -M) m_[t] = floor;
  }
  // Loosened entries may now exceed paths through other indices; without
  // re-closing, a later constrain (closing through two indices only) can
  // miss an empty zone.
  close();
}

void DBM::extrapolate_bounds(const std::vector<time_bound>& B) {
  const unsigned n = dim_;
  for (unsigned i = 0; i < n; ++i) {
    time_bound* ri = m_ + size_t(i) * n;
    const bool row = B[i] != time_bound::infinity;
    const time_bound above = row ? -B[i] : time_bound::infinity;
    for (unsigned j = 0; j < n; ++j) {
      if (i == j) continue;
      if (row && ri[j] >= above) ri[j] = time_bound::infinity;
      if (B[j] != time_bound::infinity && ri[j] <= B[j]) ri[j] = B[j];
    }
  }
  close();  // as in extrapolate
}

DBMUnion DBM::complement() const {
  const unsigned n = dim_;
  DBMUnion r(n);
  if (empty_) {
    r.append(DBM(n));
    return r;
  }
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) {
      if (i == j) continue;
      const time_bound e = (*this)(i, j);
      if (e == time_bound::infinity) continue;
      if (i != 0 && j != 0 && !(e < (*this)(i, 0) + (*this)(0, j))) continue;
      DBM h(n);
      h.constrain(j, i, e.complement());
      r.append(std::move(h));
    }
  }
  return r;
}

SizeDigest DBM::size_digest() const {
  Avalue sum(0);
  int32_t infinite = 0;
  const size_t nn = size_t(dim_) * dim_;
  for (size_t t = 0; t < nn; ++t) {
    if (m_[t] == time_bound::infinity)
      ++infinite;
    else
      sum = sum + Avalue(m_[t]);
  }
  return SizeDigest(sum, infinite);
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
