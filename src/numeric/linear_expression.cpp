/*
 * Does exact arithmetic, sign tests, ordering and printing for affine forms over a common
 * denominator. The arithmetic operators hand over to Ops, which works out the result in 128 bits
 * and narrows it back to 32, ending the process when a needed value does not fit. Merging,
 * coefficient lookup and comparison rely on terms sorted by index without zero coefficients, so
 * code that builds terms must keep that shape. The free add_reduce combines subtraction with the
 * sign tests to prune a list of candidate upper bounds.
 */
#include "numeric/linear_expression.hpp"

#include <cassert>
#include <limits>

#include "numeric/ppl.hpp"

#include "driver/console.hpp"

namespace tivak {

// Every operation forms its exact result in 128-bit integers: operands are
// 32-bit, so the widest intermediate (a constant's numerator scaled by two
// denominators and added to another) stays below 2^95. The result is then
// reduced, normalised and narrowed back to 32 bits.
struct LinearExpression::Ops {
  __extension__ typedef __int128 wide;

  // A reduced rational n/q (q > 0) with epsilon part e and infinity part i.
  struct Const {
    wide n, q;
    int e, i;
  };
  struct Expr {
    std::vector<std::pair<uint32_t, wide>> terms;
    Const c;
    wide den;
  };

  static wide abs(wide v) { return v < 0 ? -v : v; }
  // Euclid on magnitudes, so the result is never negative. gcd(0, q) is |q|, which is how reduce
  // turns a zero numerator into 0/1.
  static wide gcd(wide a, wide b) {
    a = abs(a);
    b = abs(b);
    while (b != 0) {
      const wide r = a % b;
      a = b;
      b = r;
    }
    return a;
  }
  // Epsilon and infinity parts are only signs: two strict marks add up to -2 and must come back to
  // -1.
  static int clamp1(int x) { return x < -1 ? -1 : (x > 1 ? 1 : x); }
  static bool fits(wide v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  }

  static void reduce(Const& c) {
    const wide g = gcd(c.n, c.q);
    if (g > 1) {
      c.n /= g;
      c.q /= g;
    }
  }
  static Const of(const Avalue& a) { return Const{a.num_, a.den_, a.eps_, a.inf_}; }
  // Avalue product by k.
  static Const mul(Const c, wide k) {
    // A zero factor wipes out the infinity and epsilon parts too; a negative one turns them over,
    // as it reverses the order.
    if (k == 0) return Const{0, 1, 0, 0};
    Const r{c.n * k, c.q, k < 0 ? -c.e : c.e, k < 0 ? -c.i : c.i};
    reduce(r);
    return r;
  }
  // Avalue sum (sign +1) or difference (sign -1).
  static Const add(const Const& a, const Const& b, int sign) {
    Const r{a.n * b.q + sign * b.n * a.q, a.q * b.q, clamp1(a.e + sign * b.e),
            clamp1(a.i + sign * b.i)};
    reduce(r);
    return r;
  }

  static Expr widen(const LinearExpression& x) {
    Expr w;
    w.terms.reserve(x.terms_.size());
    for (const Term& t : x.terms_) w.terms.emplace_back(t.first, t.second);
    w.c = of(x.constant_);
    w.den = x.denominator_;
    return w;
  }

  // As LinearExpression::normalize.
  static void normalize(Expr& w) {
    if (w.den == 1) return;
    // Example: (6*A + 4)/8 goes from g = 8 to 4 to 2 and becomes (3*A + 2)/4.
    wide g = abs(w.den);
    if (w.c.n != 0) g = gcd(g, w.c.n);
    for (const auto& t : w.terms) g = gcd(g, t.second);
    if (g == 1) return;
    w.den /= g;
    // g divides the reduced numerator, so n/g over q is reduced again.
    w.c.n /= g;
    if (w.c.n == 0) w.c.q = 1;
    for (auto& t : w.terms) t.second /= g;
  }

  // The constant as an Avalue; an infinite one whose rational part does not
  // fit gets 0/1, like Avalue's own arithmetic.
  static bool narrow(const Const& c, Avalue* out) {
    if (fits(c.n) && fits(c.q)) {
      out->num_ = int32_t(c.n);
      out->den_ = int32_t(c.q);
    } else if (c.i != 0) {
      out->num_ = 0;
      out->den_ = 1;
    } else {
      return false;
    }
    out->eps_ = int8_t(c.e);
    out->inf_ = int8_t(c.i);
    return true;
  }
  static bool narrow(const Expr& w, LinearExpression* out) {
    // A false return can leave out partly overwritten. Since w holds its own copies, out may be
    // the very expression that w was widened from.
    if (!fits(w.den) || !narrow(w.c, &out->constant_)) return false;
    out->terms_.clear();
    out->terms_.reserve(w.terms.size());
    for (const auto& t : w.terms) {
      if (!fits(t.second)) return false;
      out->terms_.emplace_back(t.first, int32_t(t.second));
    }
    out->denominator_ = int32_t(w.den);
    return true;
  }

  [[noreturn, gnu::cold]] static void overflow(const std::string& what) {
    fatal_at_site("overflow in " + what);
  }

  // Forms (a*d2 + b*d1)/(d1*d2), with sign applied to b's side. For A/2 + A/2 the merged
  // coefficient is 2 + 2 = 4 over 4, which normalize brings down to A over 1.
  static LinearExpression sum(const LinearExpression& a, const LinearExpression& b, int sign) {
    const wide d1 = a.denominator_, d2 = b.denominator_;
    Expr w;
    w.c = add(mul(of(a.constant_), d2), mul(of(b.constant_), d1), sign);
    if (w.c.i != 0) {
      // An infinite constant absorbs the terms.
      w.den = 1;
    } else {
      w.den = d1 * d2;
      w.terms.reserve(a.terms_.size() + b.terms_.size());
      auto i = a.terms_.begin(), j = b.terms_.begin();
      while (i != a.terms_.end() || j != b.terms_.end()) {
        if (j == b.terms_.end() || (i != a.terms_.end() && i->first < j->first)) {
          w.terms.emplace_back(i->first, wide(i->second) * d2);
          ++i;
        } else if (i == a.terms_.end() || j->first < i->first) {
          w.terms.emplace_back(j->first, sign * wide(j->second) * d1);
          ++j;
        } else {
          const wide c = wide(i->second) * d2 + sign * wide(j->second) * d1;
          // Cancelled terms must go: is_positive and is_negative take any remaining term as
          // non-zero, and operator== compares the term lists literally.
          if (c != 0) w.terms.emplace_back(i->first, c);
          ++i;
          ++j;
        }
      }
      normalize(w);
    }
    LinearExpression r;
    if (!narrow(w, &r))
      overflow(std::string(sign > 0 ? "adding linear expressions: " : "subtracting linear expressions: ") +
               a.to_string() + (sign > 0 ? " and " : " minus ") + b.to_string());
    return r;
  }

  static LinearExpression plus_int(const LinearExpression& e, int k, int sign) {
    // Inside the fraction the integer counts k times the denominator: (A + 1)/2 + 3 becomes (A +
    // 7)/2. Adding a multiple of the denominator brings in no new common factor, so no normalize
    // is needed.
    const Const c = add(of(e.constant_), Const{wide(k) * e.denominator_, 1, 0, 0}, sign);
    LinearExpression r(e);
    if (!narrow(c, &r.constant_))
      overflow(std::string(sign > 0 ? "adding linear expressions: " : "subtracting linear expressions: ") +
               e.to_string() + (sign > 0 ? " and " : " minus ") + std::to_string(k));
    return r;
  }

  static LinearExpression times(int k, const LinearExpression& e) {
    if (k == 0) return LinearExpression();
    Expr w = widen(e);
    w.c = mul(w.c, k);
    for (auto& t : w.terms) t.second *= k;
    normalize(w);
    LinearExpression r;
    if (!narrow(w, &r))
      overflow("multiplying linear expression: " + e.to_string() + " by " + std::to_string(k));
    return r;
  }

  static LinearExpression divide(const LinearExpression& e, int k) {
    if (k == 0) {
      // Where the program is known, its line; else the bare message.
      if (code_site != nullptr || job_site != nullptr || reading_line != nullptr)
        fatal_at_site("Division by 0 in linear expression");
      fatal(" Division by 0 in linear expression");
    }
    Expr w = widen(e);
    // The sign of k stays in the denominator: (4*A + 2) / -2 ends as (2*A + 1)/-1. Code that reads
    // coefficients alone must allow for that.
    w.den *= k;
    normalize(w);
    LinearExpression r;
    if (!narrow(w, &r))
      overflow("dividing linear expression: " + e.to_string() + " by " + std::to_string(k));
    return r;
  }

  // x/dx < y/dy for dx, dy != 0, exactly.
  static bool frac_less(int64_t x, int64_t dx, int64_t y, int64_t dy) {
    // Products of 32-bit values fit in 64 bits. Denominators of opposite sign turn the comparison
    // round: for 1/-2 < 1/3, l = 3 and r = -2, and r < l is true.
    const int64_t l = x * dy, r = y * dx;
    return (dx < 0) == (dy < 0) ? l < r : r < l;
  }
};

std::string Var::to_string() const {
  return std::string(1, static_cast<char>(static_cast<unsigned char>(65 + index_)));
}

std::string Var::to_string_labels(const std::vector<std::string>& names) const {
  assert(index_ >= 0 && size_t(index_) < names.size());
  return names[size_t(index_)];
}

LinearExpression::LinearExpression(const Var& v) : constant_(0), denominator_(1) {
  terms_.emplace_back(uint32_t(v.index()), 1);
}

int LinearExpression::coefficient(unsigned index) const {
  for (const Term& t : terms_) {
    // Terms are sorted, so the first index at or past the wanted one settles the answer.
    if (t.first >= index) return t.first == index ? t.second : 0;
  }
  return 0;
}

void LinearExpression::get_coefficients(unsigned n, int* out) const {
  for (unsigned i = 0; i < n; ++i) out[i] = 0;
  for (const Term& t : terms_) {
    if (t.first < n) out[t.first] = t.second;
  }
}

bool LinearExpression::is_nonnegative() const {
  if (constant_ < Avalue(0)) return false;
  for (const Term& t : terms_)
    if (t.second < 0) return false;
  return true;
}

bool LinearExpression::is_nonpositive() const {
  if (constant_ > Avalue(0)) return false;
  for (const Term& t : terms_)
    if (t.second > 0) return false;
  return true;
}

bool LinearExpression::is_positive() const {
  // Coefficients are never 0, so any term of a nonnegative expression is > 0.
  return is_nonnegative() && (constant_ > Avalue(0) || !terms_.empty());
}

bool LinearExpression::is_negative() const {
  return is_nonpositive() && (constant_ < Avalue(0) || !terms_.empty());
}

void LinearExpression::push_term(unsigned index, int coef) {
  if (coef == 0) return;
  // Checked only in builds with assertions; an index out of order would break the early exit in
  // coefficient and the merge in Ops::sum.
  assert(terms_.empty() || terms_.back().first < index);
  terms_.emplace_back(uint32_t(index), coef);
}

void LinearExpression::normalize() {
  if (denominator_ == 1) return;
  Ops::Expr w = Ops::widen(*this);
  Ops::normalize(w);
  // Only divisions happened: the result fits.
  const bool ok = Ops::narrow(w, this);
  assert(ok);
  (void)ok;
}

void LinearExpression::remap(unsigned n, const unsigned* map) {
  size_t k = 0;
  for (const Term& t : terms_) {
    // map needs an entry for each index that occurs. With n = 2 and map {0, 5, 1}, terms on 0, 1
    // and 2 become terms on 0 and 1, the middle one being erased.
    const unsigned m = map[t.first];
    if (m >= n) continue;
    assert(k == 0 || terms_[k - 1].first < m);
    // Compacts in place: k never passes the term being read, so no unread term is overwritten.
    terms_[k++] = Term(m, t.second);
  }
  terms_.resize(k);
}

LinearExpression LinearExpression::instantiate(const std::vector<Avalue>& values) const {
  if (values.empty()) return *this;
  LinearExpression r;
  r.constant_ = constant_;
  r.denominator_ = denominator_;
  for (const Term& t : terms_) {
    assert(t.first < values.size());
    // A finite value moves its term into the constant, still above the shared denominator: (2*A +
    // B + 1)/2 at A = 3 becomes (B + 7)/2.
    const Avalue& v = values[t.first];
    if (v.is_infinite())
      r.terms_.push_back(t);
    else
      r.constant_ = r.constant_ + v * t.second;
  }
  return r;
}

Parma_Polyhedra_Library::Linear_Expression LinearExpression::to_Linear_Expression() const {
  namespace PPL = Parma_Polyhedra_Library;
  // Scale by the sign of the denominator and by the constant's own
  // (positive) denominator: the result is a positive multiple of the value.
  PPL::Coefficient scale(constant_.denominator() > 0 ? constant_.denominator() : 1);
  // Example: (2*A + 1/3)/-2 has scale -3 and yields -6*A - 1, six times its value. Without the
  // sign change a negative denominator would turn inequalities round.
  if (denominator_ < 0) scale = -scale;
  PPL::Linear_Expression le;
  for (const Term& t : terms_) {
    PPL::Coefficient c(t.second);
    c *= scale;
    le += c * PPL::Variable(t.first);
  }
  PPL::Coefficient k(constant_.numerator());
  if (denominator_ < 0) k = -k;
  le += k;
  return le;
}

LinearExpression LinearExpression::max_by_constant(const LinearExpression& a,
                                                   const LinearExpression& b) {
  const bool b_greater = Ops::frac_less(a.constant_.numerator(), a.denominator_,
                                        b.constant_.numerator(), b.denominator_);
  return b_greater ? b : a;
}

bool LinearExpression::operator==(const LinearExpression& b) const {
  return constant_ == b.constant_ && denominator_ == b.denominator_ && terms_ == b.terms_;
}

bool LinearExpression::operator<(const LinearExpression& b) const {
  if (terms_.size() != b.terms_.size()) return terms_.size() < b.terms_.size();
  const int64_t da = denominator_, db = b.denominator_;
  for (size_t k = 0; k < terms_.size(); ++k) {
    const Term& x = terms_[k];
    const Term& y = b.terms_[k];
    if (x.first != y.first) return x.first < y.first;
    // Cross-multiplied so that equal ratios tie: 2*A over 2 and A over 1 are equivalent here
    // although operator== tells them apart, so a set ordered by ltle keeps just one of them.
    if (int64_t(x.second) * db != int64_t(y.second) * da)
      return Ops::frac_less(x.second, da, y.second, db);
  }
  return Ops::frac_less(constant_.numerator(), da, b.constant_.numerator(), db);
}

std::string LinearExpression::text(const std::vector<std::string>* names) const {
  std::string s;
  if (constant_ != Avalue(0) || terms_.empty()) s = constant_.to_string();
  for (const Term& t : terms_) {
    // Held in 64 bits so that negating the smallest 32-bit coefficient does not overflow.
    int64_t c = t.second;
    if (s.empty()) {
      if (c < 0) {
        s += "-";
        c = -c;
      }
    } else if (c > 0) {
      s += " + ";
    } else {
      s += " - ";
      c = -c;
    }
    if (c != 1) s += std::to_string(c) + "*";
    const Var v(int(t.first));
    s += names ? v.to_string_labels(*names) : v.to_string();
  }
  if (denominator_ != 1) s += " ( /" + std::to_string(denominator_) + " )";
  return s;
}

std::string LinearExpression::to_string() const { return text(nullptr); }

std::string LinearExpression::to_string_labels(const std::vector<std::string>& names) const {
  return text(&names);
}

LinearExpression operator+(const LinearExpression& a, const LinearExpression& b) {
  return LinearExpression::Ops::sum(a, b, 1);
}
LinearExpression operator-(const LinearExpression& a, const LinearExpression& b) {
  return LinearExpression::Ops::sum(a, b, -1);
}
LinearExpression operator+(const LinearExpression& e, int k) {
  return LinearExpression::Ops::plus_int(e, k, 1);
}
LinearExpression operator-(const LinearExpression& e, int k) {
  return LinearExpression::Ops::plus_int(e, k, -1);
}
LinearExpression operator*(int k, const LinearExpression& e) {
  return LinearExpression::Ops::times(k, e);
}
LinearExpression operator/(const LinearExpression& e, int k) {
  return LinearExpression::Ops::divide(e, k);
}

// Offering A + 1 to {A + 3, B}: A + 3 exceeds it by 2 and is erased, B - A - 1 has mixed signs so
// B stays, and A + 1 is appended. Coefficient signs prove an order only where the variables are
// non-negative. e must not refer into v, because erase shifts the elements.
void add_reduce(std::vector<LinearExpression>& v, const LinearExpression& e) {
  bool wanted = true;
  for (auto it = v.begin(); wanted && it != v.end();) {
    const LinearExpression d = *it - e;
    if (d.is_positive()) {
      it = v.erase(it);
      continue;
    }
    // The walk can stop at a member at or below e: whatever was erased exceeded e, and so exceeds
    // this member as well.
    if (d.is_nonpositive()) wanted = false;
    ++it;
  }
  if (wanted) v.push_back(e);
}

}  // namespace tivak
