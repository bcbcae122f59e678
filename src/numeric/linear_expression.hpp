#pragma once
// Var and LinearExpression: affine forms over numbered variables (clock,
// parameter and cost dimensions), the currency between the state classes
// and the numeric domains.
//
// A LinearExpression stands for (sum of coefficient*x_index + constant) /
// denominator, with integer coefficients, an Avalue constant (possibly
// infinite or with an epsilon part) and an integer denominator.
//
// Invariants kept by every operation:
// - terms are in strictly increasing order of variable index;
// - no term has coefficient 0 (push_term drops zeros);
// - the denominator is not 0; it is 1 after every constructor, and division
//   by a negative integer leaves it negative.
//
// Arithmetic is exact: each operation forms its result in wide integers,
// normalises it, and ends the process with an "[error] " overflow message
// when a coefficient, the denominator or the finite constant of the result
// does not fit 32 bits. Plain value types, copied by value; terms live in a
// vector, as expressions are short (one term per dimension).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/printable.hpp"
#include "numeric/avalue.hpp"

namespace Parma_Polyhedra_Library {
class Linear_Expression;
}

namespace tivak {

// One variable, by index; converts to the expression 1*x_index.
class Var : public Printable {
 public:
  explicit Var(int index) : index_(index) {}
  int index() const { return index_; }
  // The character 'A' + index, truncated to 8 bits (0 is A, 1 is B).
  std::string to_string() const override;
  // names[index].
  std::string to_string_labels(const std::vector<std::string>& names) const;

 private:
  int32_t index_;
};

class LinearExpression : public Printable {
 public:
  using Term = std::pair<uint32_t, int32_t>;  // (variable index, coefficient)

  // Zero: no terms, constant 0, denominator 1.
  LinearExpression() : constant_(0), denominator_(1) {}
  explicit LinearExpression(int k) : constant_(k), denominator_(1) {}
  explicit LinearExpression(const Avalue& c) : constant_(c), denominator_(1) {}
  // 1*v.
  LinearExpression(const Var& v);
  LinearExpression(const LinearExpression&) = default;
  LinearExpression& operator=(const LinearExpression&) = default;
  // Moves take the terms over, so containers of expressions (and of cost
  // pieces) move rather than copy them when they grow.
  LinearExpression(LinearExpression&&) noexcept = default;
  LinearExpression& operator=(LinearExpression&&) noexcept = default;

  // Coefficient of variable `index`, 0 when it has no term.
  int coefficient(unsigned index) const;
  // out[0..n) := the coefficients of variables 0..n-1; larger indices are
  // ignored.
  void get_coefficients(unsigned n, int* out) const;
  Avalue constant() const { return constant_; }
  int denominator() const { return denominator_; }
  const std::vector<Term>& terms() const { return terms_; }

  // Sign tests on the constant (Avalue order) and the coefficients; none
  // looks at the denominator.
  bool is_nonnegative() const;  // constant >= 0, every coefficient >= 0
  bool is_nonpositive() const;  // constant <= 0, every coefficient <= 0
  bool is_positive() const;     // nonnegative and something > 0
  bool is_negative() const;     // nonpositive and something < 0

  // Appends (index, coef) unless coef is 0; the caller appends in
  // increasing index order.
  void push_term(unsigned index, int coef);
  // When the denominator is not 1, divides denominator, constant and
  // coefficients by the gcd of |denominator|, |constant numerator| (when
  // not 0) and every |coefficient|. The denominator keeps its sign.
  void normalize();
  // The constant becomes just below its rational part.
  void strictify() { constant_.strictify(); }
  // Index i becomes map[i] when map[i] < n; terms with map[i] >= n are
  // erased. The map must be increasing on the indices it keeps.
  void remap(unsigned n, const unsigned* map);

  // Substitutes values[i] for every variable i whose value is finite (an
  // infinite value stands for a variable left free); not normalised. An
  // empty vector gives a copy; otherwise every index that occurs must have
  // an entry.
  LinearExpression instantiate(const std::vector<Avalue>& values) const;

  // The polyhedra library's form of the expression: a positive multiple of
  // its value, namely |denominator| * (constant's denominator) * value, so
  // that "expression op 0" keeps its sense whatever the signs. For a
  // positive denominator and an integer constant it is the sum of the terms
  // plus the constant's numerator. The epsilon and infinity parts are not
  // carried: callers treat infinite constants and strictness themselves.
  Parma_Polyhedra_Library::Linear_Expression to_Linear_Expression() const;

  // A copy of whichever of a and b has the larger constant numerator over
  // its denominator (a on ties).
  static LinearExpression max_by_constant(const LinearExpression& a, const LinearExpression& b);

  // Structural: equal constants (Avalue ==), denominators and term lists.
  // 2*A / 2 and A / 1 differ.
  bool operator==(const LinearExpression& b) const;
  // Strict order: fewer terms first; then term by term, by index and by
  // coefficient over the denominator; then by constant numerator over the
  // denominator. The constants' own denominators, epsilon and infinity
  // parts take no part.
  bool operator<(const LinearExpression& b) const;

  // The constant (when not 0 or when there are no terms), then the terms
  // ("3 + 2*A - B"), then " ( /d )" when the denominator d is not 1.
  std::string to_string() const override;
  // The same with variable i written as names[i].
  std::string to_string_labels(const std::vector<std::string>& names) const;

 private:
  struct Ops;
  friend LinearExpression operator+(const LinearExpression& a, const LinearExpression& b);
  friend LinearExpression operator-(const LinearExpression& a, const LinearExpression& b);
  friend LinearExpression operator+(const LinearExpression& e, int k);
  friend LinearExpression operator-(const LinearExpression& e, int k);
  friend LinearExpression operator*(int k, const LinearExpression& e);
  friend LinearExpression operator/(const LinearExpression& e, int k);

  std::string text(const std::vector<std::string>* names) const;

  std::vector<Term> terms_;
  Avalue constant_;
  int32_t denominator_;
};

// Sums: the constants scaled to the common denominator d1*d2 are added; an
// infinite sum gives that constant alone (no terms, denominator 1);
// otherwise the terms are merged and the result normalised.
LinearExpression operator+(const LinearExpression& a, const LinearExpression& b);
LinearExpression operator-(const LinearExpression& a, const LinearExpression& b);
// Adds k*denominator to the constant; not normalised.
LinearExpression operator+(const LinearExpression& e, int k);
LinearExpression operator-(const LinearExpression& e, int k);
// k = 0 gives the zero expression; otherwise constant and coefficients are
// multiplied by k and the result normalised (denominator unchanged).
LinearExpression operator*(int k, const LinearExpression& e);
// The denominator is multiplied by k, then the result normalised; k = 0
// ends the process.
LinearExpression operator/(const LinearExpression& e, int k);

inline LinearExpression operator+(const Var& v, const LinearExpression& e) {
  return LinearExpression(v) + e;
}
inline LinearExpression operator+(const LinearExpression& e, const Var& v) {
  return e + LinearExpression(v);
}
inline LinearExpression operator+(const Var& a, const Var& b) {
  return LinearExpression(a) + LinearExpression(b);
}
inline LinearExpression operator+(int k, const LinearExpression& e) { return e + k; }
inline LinearExpression operator+(const Var& v, int k) { return LinearExpression(v) + k; }
inline LinearExpression operator+(int k, const Var& v) { return LinearExpression(v) + k; }

inline LinearExpression operator-(const Var& a, const Var& b) {
  return LinearExpression(a) - LinearExpression(b);
}
inline LinearExpression operator-(const Var& v, const LinearExpression& e) {
  return LinearExpression(v) - e;
}
inline LinearExpression operator-(const LinearExpression& e, const Var& v) {
  return e - LinearExpression(v);
}
// (-1)*e + k.
inline LinearExpression operator-(int k, const LinearExpression& e) { return (-1) * e + k; }
inline LinearExpression operator-(const Var& v, int k) { return LinearExpression(v) - k; }
inline LinearExpression operator-(int k, const Var& v) { return k - LinearExpression(v); }

inline LinearExpression operator*(const LinearExpression& e, int k) { return k * e; }
inline LinearExpression operator*(int k, const Var& v) { return k * LinearExpression(v); }
inline LinearExpression operator*(const Var& v, int k) { return k * LinearExpression(v); }

// Orders sets of expressions by LinearExpression::operator<.
struct ltle {
  bool operator()(const LinearExpression& a, const LinearExpression& b) const { return a < b; }
};

// Offers e to a list of bounds kept by their signs alone: e is left out
// when some element minus e is non-positive, and the elements that exceed e
// by a positive difference are dropped; otherwise e goes at the end.
void add_reduce(std::vector<LinearExpression>& v, const LinearExpression& e);

}  // namespace tivak
