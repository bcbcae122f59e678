/*
 * Does the bound arithmetic with plain integers that is kept out of line, prints bounds, and ends
 * the process with a message when a result is out of range. Sums and differences are formed in 64
 * bits and tested against int first, so that the message can name the operands; checked then
 * applies the narrower range of the encoding.
 */
#include "numeric/time_bound.hpp"

#include <sstream>

#include "driver/console.hpp"

namespace tivak {

namespace {

bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

std::string text(time_bound b) {
  std::ostringstream s;
  s << b;
  return s.str();
}

[[noreturn]] void overflow_operands(const char* what, time_bound a, const char* sep, int k) {
  fatal_at_site(std::string("overflow in ") + what + " DBM coefficients: " + text(a) + sep +
        std::to_string(k));
}

}  // namespace

void time_bound::overflow_conversion(int64_t v) {
  fatal_at_site("overflow in converting int to DBM coefficient: " + std::to_string(v));
}

void time_bound::overflow_product(time_bound a, int k, int64_t v) {
  // 536870912 * 4 exceeds int and names its operands, while 536870912 * 2 fits int but not the
  // encoding and is reported as a conversion.
  if (!fits_int32(v)) overflow_operands("multiplying", a, " and ", k);
  overflow_conversion(v);
}

time_bound time_bound::add_int(int k) const {
  if (!is_finite()) return *this;
  const int64_t v = int64_t(value()) + k;
  if (!fits_int32(v)) overflow_operands("adding", *this, " and ", k);
  return checked(v, raw_ & 1);
}

time_bound time_bound::sub_int(int k) const {
  if (!is_finite()) return *this;
  const int64_t v = int64_t(value()) - k;
  if (!fits_int32(v)) overflow_operands("subtracting", *this, " minus ", k);
  return checked(v, raw_ & 1);
}

time_bound time_bound::operator/(int k) const {
  if (k == 0) fatal("division by 0 in DBM coefficients");
  if (raw_ == kMaxRaw || raw_ == kMinRaw)
    return from_raw((raw_ == kMaxRaw) == (k > 0) ? kMaxRaw : kMinRaw);
  // Division can overflow too: <= -2^30 divided by -1 ends the process here.
  return checked(int64_t(value()) / k, raw_ & 1);
}

std::string time_bound::to_string() const {
  return is_strict() ? "<" + std::to_string(value()) : std::to_string(value());
}

std::ostream& operator<<(std::ostream& os, time_bound b) {
  // The infinities are ordinary words, so without these tests they would print as <=1073741823 and
  // <-1073741824.
  if (b == time_bound::infinity) return os << "<inf";
  if (b == time_bound::minus_infinity) return os << ">-inf";
  return os << (b.is_strict() ? "<" : "<=") << b.value();
}

}  // namespace tivak
