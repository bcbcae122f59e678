#pragma once
// time_bound: one bound x - y < c or x - y <= c on a clock difference, the
// coefficient type of difference bound matrices.
//
// Encoding: a single signed 32-bit word raw = 2*c + s, s = 1 for a non-strict
// bound (<=) and 0 for a strict one (<). Integer order is bound order (< c
// before <= c before < c+1; tighter is smaller), so matrices of bounds are
// copied, compared and keyed as plain bytes. Values range over
// [-2^30, 2^30 - 1]. There is no infinity flag: `infinity` is the largest
// word and `minus_infinity` the smallest, and operations that treat the
// infinities apart compare with them.
//
// Arithmetic never wraps: results are formed in 64 bits and checked with one
// range compare; a result out of range ends the process with an "[error] "
// message naming the operands (out-of-line reporting, so the hot path stays
// branch-light).

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

namespace tivak {

class time_bound {
 public:
  // The non-strict bound of value 536870911; only fills fresh storage that is
  // written before it is read.
  constexpr time_bound() : raw_(1073741823) {}
  // value*2 + non_strict; ends the process when value is outside
  // [-2^30, 2^30 - 1]. (1073741823, true) is infinity, (-2^30, false) is
  // minus infinity.
  constexpr time_bound(int value, bool non_strict) : raw_(0) {
    const int64_t r = int64_t(value) * 2 + (non_strict ? 1 : 0);
    if (!fits(r)) overflow_conversion(value);
    raw_ = int32_t(r);
  }
  // The bound whose encoding is r (every 32-bit word is a bound).
  static constexpr time_bound from_raw(int32_t r) {
    time_bound b;
    b.raw_ = r;
    return b;
  }

  // The largest value whose bounds are finite in both strictnesses
  // (<= 2^30 - 1 is infinity): the largest constant a firing interval or
  // a time window may hold.
  static constexpr int max_finite_value = (1 << 30) - 2;

  static const time_bound infinity;        // <= 2^30 - 1, raw INT32_MAX
  static const time_bound minus_infinity;  // < -2^30, raw INT32_MIN
  static const time_bound le_zero;         // <= 0, raw 1

  constexpr int32_t raw() const { return raw_; }
  constexpr int value() const { return raw_ >> 1; }
  constexpr bool is_strict() const { return (raw_ & 1) == 0; }
  constexpr bool is_finite() const { return raw_ != kMaxRaw && raw_ != kMinRaw; }
  // Below <= 0: value < 0, or exactly < 0.
  constexpr bool is_negative() const { return raw_ < 1; }
  // value <= 0, whatever the strictness.
  constexpr bool is_nonpositive() const { return raw_ < 2; }

  // Same value, given strictness, through the range check (so to_strict of
  // infinity is the finite < 2^30 - 1).
  constexpr time_bound to_strict() const { return time_bound(value(), false); }
  constexpr time_bound to_nonstrict() const { return time_bound(value(), true); }

  constexpr bool operator==(time_bound o) const { return raw_ == o.raw_; }
  constexpr bool operator!=(time_bound o) const { return raw_ != o.raw_; }
  constexpr bool operator<(time_bound o) const { return raw_ < o.raw_; }
  constexpr bool operator<=(time_bound o) const { return raw_ <= o.raw_; }
  constexpr bool operator>(time_bound o) const { return raw_ > o.raw_; }
  constexpr bool operator>=(time_bound o) const { return raw_ >= o.raw_; }

  // Infinity wins over minus infinity; finite: values added, non-strict
  // only when both are.
  constexpr time_bound operator+(time_bound b) const {
    if (raw_ == kMaxRaw || b.raw_ == kMaxRaw) return from_raw(kMaxRaw);
    if (raw_ == kMinRaw || b.raw_ == kMinRaw) return from_raw(kMinRaw);
    const int64_t v = int64_t(raw_ >> 1) + (b.raw_ >> 1);
    return checked(v, raw_ & b.raw_ & 1);
  }
  // Infinity when a is infinity or b minus infinity; else minus infinity
  // when a is minus infinity or b infinity.
  constexpr time_bound operator-(time_bound b) const {
    if (raw_ == kMaxRaw || b.raw_ == kMinRaw) return from_raw(kMaxRaw);
    if (raw_ == kMinRaw || b.raw_ == kMaxRaw) return from_raw(kMinRaw);
    const int64_t v = int64_t(raw_ >> 1) - (b.raw_ >> 1);
    return checked(v, raw_ & b.raw_ & 1);
  }
  // Infinities swap; finite: -value, same strictness.
  constexpr time_bound operator-() const {
    if (raw_ == kMaxRaw) return from_raw(kMinRaw);
    if (raw_ == kMinRaw) return from_raw(kMaxRaw);
    return checked(-int64_t(raw_ >> 1), raw_ & 1);
  }
  // Infinities unchanged; finite: value + k, same strictness.
  time_bound add_int(int k) const;
  // Infinities unchanged; finite: value - k, same strictness.
  time_bound sub_int(int k) const;
  // Infinity times k is infinity, <= 0 or minus infinity by the sign of k
  // (and the mirror for minus infinity); finite: value * k, same strictness.
  constexpr time_bound operator*(int k) const {
    if (raw_ == kMaxRaw || raw_ == kMinRaw) {
      if (k == 0) return from_raw(1);
      return from_raw((raw_ == kMaxRaw) == (k > 0) ? kMaxRaw : kMinRaw);
    }
    const int64_t v = int64_t(raw_ >> 1) * k;
    const int64_t r = v * 2 + (raw_ & 1);
    if (!fits(r)) overflow_product(*this, k, v);
    return from_raw(int32_t(r));
  }
  // k = 0 ends the process; infinities keep or swap by the sign of k;
  // finite: value / k truncated toward zero, same strictness.
  time_bound operator/(int k) const;
  // The bound of the negated constraint: -value with the strictness
  // flipped (not x - y <= 3 is y - x < -3). Infinities are not treated
  // apart: the complement of infinity is < -(2^30 - 1), that of minus
  // infinity is out of range.
  constexpr time_bound complement() const {
    return checked(-int64_t(raw_ >> 1), (raw_ & 1) ^ 1);
  }

  // u + v lies below <= 0, summed in 64 bits so that two bounds near the
  // ends of the range do not end the process: a cycle of two bounds that
  // no point satisfies.
  static constexpr bool sum_negative(time_bound u, time_bound v) {
    if (u.raw_ == kMaxRaw || v.raw_ == kMaxRaw) return false;
    if (u.raw_ == kMinRaw || v.raw_ == kMinRaw) return true;
    const int64_t sum = int64_t(u.raw_ >> 1) + (v.raw_ >> 1);
    return sum < 0 || (sum == 0 && ((u.raw_ & v.raw_ & 1) == 0));
  }

  // "<" then the value when strict, the value alone when non-strict.
  std::string to_string() const;

 private:
  static constexpr int32_t kMaxRaw = std::numeric_limits<int32_t>::max();
  static constexpr int32_t kMinRaw = std::numeric_limits<int32_t>::min();

  // A value v is in range exactly when its encoding 2v+s fits 32 bits.
  static constexpr bool fits(int64_t r) {
    return uint64_t(r - int64_t(kMinRaw)) <= uint64_t(kMaxRaw) - uint64_t(int64_t(kMinRaw));
  }
  static constexpr time_bound checked(int64_t v, int32_t s) {
    const int64_t r = v * 2 + s;
    if (!fits(r)) overflow_conversion(v);
    return from_raw(int32_t(r));
  }

  [[noreturn, gnu::cold]] static void overflow_conversion(int64_t v);
  [[noreturn, gnu::cold]] static void overflow_product(time_bound a, int k, int64_t v);

  int32_t raw_;
};

inline constexpr time_bound time_bound::infinity = time_bound(1073741823, true);
inline constexpr time_bound time_bound::minus_infinity = time_bound(-1073741824, false);
inline constexpr time_bound time_bound::le_zero = time_bound(0, true);

static_assert(sizeof(time_bound) == 4, "a bound is one 32-bit word");
static_assert(std::is_trivially_copyable<time_bound>::value,
              "matrices of bounds are copied as bytes");

// "<inf", ">-inf", or "<" ["="] value (for instance <5 or <=-3).
std::ostream& operator<<(std::ostream& os, time_bound b);

}  // namespace tivak
