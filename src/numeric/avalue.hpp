#pragma once
// Avalue: an exact rational that may also be plus or minus infinity and may
// carry an infinitesimal mark (just below / just above). It is the number
// type of bounds, costs, dates and optima wherever they leave the integers.
//
// A finite value (infinity part 0) stands for numerator/denominator + e*eps,
// e the epsilon part in {-1, 0, +1} and eps a positive infinitesimal. An
// infinite value is plus or minus infinity by its infinity part alone; its
// rational and epsilon parts are whatever construction or arithmetic left
// there and no comparison or printing looks at them (plus infinity minus
// plus infinity is finite, with the difference of the two rational parts).
//
// Normal form: denominator > 0, numerator and denominator coprime. The
// four-part constructor establishes it and every operation keeps it.
// Equality compares fields and relies on it.
//
// Arithmetic is exact: results are formed in 64 bits and reduced; a finite
// result whose reduced numerator or denominator does not fit 32 bits ends
// the process with an "[error] " overflow message. An infinite result whose
// rational part would not fit gets the rational part 0/1 instead (nothing
// reads it). Small value type: copied by value, allocates nothing.

#include <cstdint>
#include <string>

#include "driver/printable.hpp"
#include "numeric/time_bound.hpp"

namespace tivak {

class LinearExpression;

class Avalue : public Printable {
 public:
  // Zero.
  constexpr Avalue() : num_(0), eps_(0), inf_(0), den_(1) {}
  // n/1 with epsilon part e and infinity part i (each -1, 0 or +1); not
  // reduced (a denominator of 1 needs none).
  constexpr Avalue(int n) : num_(n), eps_(0), inf_(0), den_(1) {}
  constexpr Avalue(int n, int e) : num_(n), eps_(int8_t(e)), inf_(0), den_(1) {}
  constexpr Avalue(int n, int e, int i) : num_(n), eps_(int8_t(e)), inf_(int8_t(i)), den_(1) {}
  // n/d with epsilon part e and infinity part i: a negative d negates all
  // four parts, then the value is reduced.
  Avalue(int n, int e, int i, int d);
  // The bound's value, epsilon -1 when strict; infinity part +1 for
  // time_bound::infinity, -1 for time_bound::minus_infinity. The rational
  // and epsilon parts of those two come from their encoding like any bound.
  explicit Avalue(const time_bound& b);
  Avalue(const Avalue&) = default;
  Avalue& operator=(const Avalue&) = default;

  // Constant-initialised (constexpr constructor), so usable from any other
  // static initialiser.
  static const Avalue infinity;        // 0/1, infinity part +1
  static const Avalue minus_infinity;  // 0/1, infinity part -1

  // Infinity parts map to the two infinite bounds; otherwise the bound of
  // value numerator/denominator (truncated toward zero), non-strict when the
  // epsilon part is 0 and strict otherwise.
  time_bound to_time_bound() const;

  int numerator() const { return num_; }
  int denominator() const { return den_; }
  bool has_epsilon() const { return eps_ != 0; }
  // Plus or minus infinity (the infinity part is not 0).
  bool is_infinite() const { return inf_ != 0; }

  // The value becomes just below its rational part (epsilon part -1).
  void strictify() { eps_ = -1; }

  // Rational parts added; epsilon and infinity parts added and clamped to
  // [-1, +1] (so 3+ plus 1- is exactly 4, +inf plus -inf is finite).
  Avalue operator+(const Avalue& b) const;
  Avalue operator-(const Avalue& b) const;
  Avalue operator-() const;
  // Product by k: k < 0 negates the epsilon and infinity parts, k = 0 clears
  // them (infinity times 0 is 0).
  Avalue operator*(int k) const;
  // Quotient by k != 0 (k = 0 ends the process); k < 0 negates all parts.
  Avalue operator/(int k) const;

  // Total preorder: minus infinity below every finite value, plus infinity
  // above; two infinities of one sign are neither less nor greater; within
  // one rational value just below < exact < just above.
  bool operator<(const Avalue& b) const;
  bool operator>(const Avalue& b) const { return b < *this; }
  bool operator<=(const Avalue& b) const { return !(b < *this); }
  bool operator>=(const Avalue& b) const { return !(*this < b); }
  // Infinite values are equal when their infinity parts are; finite ones
  // when numerator, denominator and epsilon part are.
  bool operator==(const Avalue& b) const;
  bool operator!=(const Avalue& b) const { return !(*this == b); }

  // "+inf", "-inf", or the numerator, "-"/"+" for the epsilon part, then
  // "/" and the denominator when it is not 1 (7-/2, -1+/3).
  std::string to_string() const override;

 private:
  friend class LinearExpression;

  // The value n/d (d != 0) with parts e and i, reduced; false when a finite
  // value does not fit 32 bits.
  static bool make(int64_t n, int64_t d, int e, int i, Avalue* out);

  int32_t num_;
  int8_t eps_;
  int8_t inf_;
  int32_t den_;
};

}  // namespace tivak
