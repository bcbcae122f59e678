/*
 * Implements exact rational arithmetic with infinitesimal and infinity marks. The arithmetic
 * operators and the four-part constructor form a raw numerator and denominator in 64 bits, work
 * out the two marks separately, and pass all four to make, which reduces the fraction and stores
 * it in 32 bits. When make refuses a finite result, the caller stops through overflow. Comparison
 * relies on the normal form that make leaves behind.
 */
#include "numeric/avalue.hpp"

#include <cassert>
#include <cstdlib>
#include <limits>

#include "driver/console.hpp"

namespace tivak {

// Plus infinity first, then minus infinity.
const Avalue Avalue::infinity(0, 0, 1);
const Avalue Avalue::minus_infinity(0, 0, -1);

namespace {

inline int clamp1(int x) { return x < -1 ? -1 : (x > 1 ? 1 : x); }

inline bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Negating in unsigned arithmetic keeps the most negative 64-bit value defined.
inline uint64_t magnitude(int64_t v) { return v < 0 ? 0 - uint64_t(v) : uint64_t(v); }

// Euclid's algorithm; gcd64(0, d) is d, so a zero numerator reduces to 0/1.
uint64_t gcd64(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

[[noreturn, gnu::cold]] void overflow(const std::string& what) {
  fatal_at_site("overflow in " + what);
}

}  // namespace

bool Avalue::make(int64_t n, int64_t d, int e, int i, Avalue* out) {
  // Operands are 32-bit, so |n| and |d| stay below 2^63 and the magnitudes
  // below are exact.
  const uint64_t g = gcd64(magnitude(n), magnitude(d));
  if (g > 1) {
    n /= int64_t(g);
    d /= int64_t(g);
  }
  out->eps_ = int8_t(e);
  out->inf_ = int8_t(i);
  // The range test follows the reduction, so 2000000000/3 times 3 passes: 6000000000/3 has become
  // 2000000000/1.
  if (fits_int32(n) && fits_int32(d)) {
    out->num_ = int32_t(n);
    out->den_ = int32_t(d);
    return true;
  }
  if (i == 0) return false;
  out->num_ = 0;
  out->den_ = 1;
  return true;
}

Avalue::Avalue(int n, int e, int i, int d) {
  assert(e >= -1 && e <= 1 && i >= -1 && i <= 1);
  int64_t nn = n, dd = d;
  // The sign moves to the numerator because operator< cross-multiplies and needs positive
  // denominators: 3/-4 just above becomes -3/4 just below.
  if (d < 0) {
    nn = -nn;
    dd = -dd;
    e = -e;
    i = -i;
  }
  if (!make(nn, dd, e, i, this))
    overflow("rational value: " + std::to_string(n) + "/" + std::to_string(d));
}

Avalue::Avalue(const time_bound& b)
    : num_(b.value()),
      eps_(b.is_strict() ? -1 : 0),
      inf_(b == time_bound::infinity ? 1 : (b == time_bound::minus_infinity ? -1 : 0)),
      den_(1) {}

time_bound Avalue::to_time_bound() const {
  if (inf_ > 0) return time_bound::infinity;
  if (inf_ < 0) return time_bound::minus_infinity;
  assert(den_ != 0);
  return time_bound(num_ / den_, eps_ == 0);
}

Avalue Avalue::operator+(const Avalue& b) const {
  Avalue r;
  const int e = clamp1(eps_ + b.eps_);
  const int i = clamp1(inf_ + b.inf_);
  // A shared denominator needs no cross products, but the sum may still reduce: 1/4 + 1/4 gives
  // 2/4, stored as 1/2. Otherwise 1/2 + 1/3 gives (3 + 2)/6.
  const bool ok = den_ == b.den_
                      ? make(int64_t(num_) + b.num_, den_, e, i, &r)
                      : make(int64_t(num_) * b.den_ + int64_t(b.num_) * den_,
                             int64_t(den_) * b.den_, e, i, &r);
  if (!ok) overflow("adding rational values: " + to_string() + " and " + b.to_string());
  return r;
}

Avalue Avalue::operator-(const Avalue& b) const {
  Avalue r;
  // Subtracting a mark flips it: 5+ minus 3- has 1 - (-1) = 2, clamped to 1, hence 2+.
  const int e = clamp1(eps_ - b.eps_);
  const int i = clamp1(inf_ - b.inf_);
  const bool ok = den_ == b.den_
                      ? make(int64_t(num_) - b.num_, den_, e, i, &r)
                      : make(int64_t(num_) * b.den_ - int64_t(b.num_) * den_,
                             int64_t(den_) * b.den_, e, i, &r);
  if (!ok) overflow("subtracting rational values: " + to_string() + " minus " + b.to_string());
  return r;
}

Avalue Avalue::operator-() const {
  Avalue r;
  if (!make(-int64_t(num_), den_, -eps_, -inf_, &r))
    overflow("negating rational value: " + to_string());
  return r;
}

Avalue Avalue::operator*(int k) const {
  Avalue r;
  const int e = k == 0 ? 0 : (k < 0 ? -eps_ : eps_);
  const int i = k == 0 ? 0 : (k < 0 ? -inf_ : inf_);
  if (!make(int64_t(num_) * k, den_, e, i, &r))
    overflow("multiplying rational value: " + to_string() + " by " + std::to_string(k));
  return r;
}

Avalue Avalue::operator/(int k) const {
  if (k == 0) fatal("division by 0 in rational value: " + to_string());
  Avalue r;
  const int64_t s = k < 0 ? -1 : 1;
  // Multiplying both parts by the sign of k keeps the denominator positive: 3/2 by -2 gives -3/4.
  if (!make(s * num_, int64_t(den_) * (s * k), int(s) * eps_, int(s) * inf_, &r))
    overflow("dividing rational value: " + to_string() + " by " + std::to_string(k));
  return r;
}

bool Avalue::operator<(const Avalue& b) const {
  if (inf_ < b.inf_) return true;
  // Past the first test, an infinity on either side means this value is not less.
  if (inf_ != 0 || b.inf_ != 0) return false;
  const int64_t l = int64_t(num_) * b.den_;
  const int64_t r = int64_t(b.num_) * den_;
  // Epsilon only breaks ties between equal rational parts, so 3- < 3 while 3+ < 4-.
  if (l != r) return l < r;
  return eps_ < b.eps_;
}

bool Avalue::operator==(const Avalue& b) const {
  if (inf_ != 0) return b.inf_ == inf_;
  return b.inf_ == 0 && num_ == b.num_ && den_ == b.den_ && eps_ == b.eps_;
}

std::string Avalue::to_string() const {
  if (inf_ < 0) return "-inf";
  if (inf_ > 0) return "+inf";
  std::string s = std::to_string(num_);
  if (eps_ < 0) s += '-';
  if (eps_ > 0) s += '+';
  if (den_ != 1) s += "/" + std::to_string(den_);
  return s;
}

}  // namespace tivak
