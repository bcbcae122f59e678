#include "cost/cost_dbm.hpp"

#include <algorithm>

#include <sstream>

#include "numeric/avalue.hpp"

namespace tivak {

CostDBM::CostDBM(const DBM& zone)
    : DBM(zone), rates_(zone.dimension(), 0), offset_(time_bound::le_zero), valid_(true) {}

CostDBM::CostDBM(const CostDBM& c)
    : DBM(c),
      rates_(c.rates_),
      offset_(c.offset_),
      valid_(c.valid_),
      expression_(c.valid_ ? c.expression_ : LinearExpression()) {}

CostDBM& CostDBM::operator=(const CostDBM& c) {
  DBM::operator=(c);
  rates_ = c.rates_;
  offset_ = c.offset_;
  valid_ = c.valid_;
  if (valid_) expression_ = c.expression_;
  return *this;
}

int64_t CostDBM::rate_sum() const {
  int64_t s = 0;
  for (unsigned i = 1; i < dim_; ++i) s += rates_[i];
  return s;
}

// --- re-basing --------------------------------------------------------------

// The moves read the lower bounds by value: whether the corner lies on a
// strict bound says nothing of the values, so the offset keeps its mark.
time_bound CostDBM::origin_cost() const {
  time_bound c = offset_;
  for (unsigned i = 1; i < dim_; ++i) c = c + m_[i].to_nonstrict() * rates_[i];
  return c;
}

void CostDBM::offset_to_origin() { offset_ = origin_cost(); }

void CostDBM::offset_to_corner() {
  for (unsigned i = 1; i < dim_; ++i) offset_ = offset_ - m_[i].to_nonstrict() * rates_[i];
}

void CostDBM::intersect(const DBM& d) {
  if (empty_) return;
  offset_to_origin();
  DBM::intersect(d);
  if (!empty_) offset_to_corner();
  valid_ = false;
}

void CostDBM::constrain(unsigned i, unsigned j, time_bound b) {
  if (empty_) return;
  offset_to_origin();
  DBM::constrain(i, j, b);
  if (!empty_) offset_to_corner();
  valid_ = false;
}

CostDBM CostDBM::on_zone(const DBM& z) const {
  CostDBM r(*this);
  r.offset_to_origin();
  static_cast<DBM&>(r) = z;
  r.offset_to_corner();
  r.valid_ = false;
  return r;
}

bool CostDBM::same_rates(const CostDBM& other) const {
  return dim_ == other.dim_ && rates_ == other.rates_;
}

bool CostDBM::same_cost(const CostDBM& other) const {
  // The costs at the origin keep the offsets' strictness.
  return same_rates(other) && origin_cost() == other.origin_cost();
}

void CostDBM::remap(const int* map, unsigned count) {
  const unsigned old = dim_;
  std::vector<int32_t> rates(count, 0);
  for (unsigned k = 0; k < count; ++k)
    if (unsigned(map[k]) != old) rates[k] = rates_[unsigned(map[k])];
  DBM::remap(map, count);
  rates_ = std::move(rates);
  valid_ = false;
}

void CostDBM::add_offset(time_bound b) {
  offset_ = offset_ + b;
  valid_ = false;
}

// --- cost expression ----------------------------------------------------------

const LinearExpression& CostDBM::expression() const {
  if (valid_) return expression_;
  // offset + sum rate_i * x_i + rate_i * (value of entry (0, i)), as the
  // expression sums would form it term by term: an infinite constant
  // absorbs the terms met so far, so only the terms after its last
  // occurrence stay. Only the offset's mark becomes an infinitesimal. The
  // cache keeps its storage from one rebuild to the next.
  Avalue c(offset_);
  unsigned first = 1;
  for (unsigned i = 1; i < dim_; ++i) {
    if (c.is_infinite()) first = i + 1;
    c = c + Avalue(m_[i].to_nonstrict()) * rates_[i];
    if (c.is_infinite()) first = i + 1;
  }
  expression_ = LinearExpression(c);
  for (unsigned i = first; i < dim_; ++i) expression_.push_term(i, rates_[i]);
  valid_ = true;
  return expression_;
}

// --- coverage -------------------------------------------------------------------

Avalue CostDBM::least_difference(const CostDBM& other, bool dearer) const {
  const LinearExpression diff =
      dearer ? expression() - other.expression() : other.expression() - expression();
  // A constant difference needs no flow: its minimum is the constant.
  if (diff.terms().empty()) return diff.constant();
  return other.minimize(diff);
}

namespace {

bool contains(const DBM& a, const DBM& b) {
  const DBMRelation r = a.relation(b);
  return r == DBM_EQUAL || r == DBM_INCLUDES;
}

}  // namespace

bool CostDBM::cheaper_on(const CostDBM& other) const {
  return least_difference(other, false) >= Avalue(0);
}

bool CostDBM::dearer_on(const CostDBM& other) const {
  return least_difference(other, true) >= Avalue(0);
}

// The zones are compared first: the minimisations run only when this zone
// contains the other's.
bool CostDBM::covers_cheaper(const CostDBM& other) const {
  return contains(*this, other) && cheaper_on(other);
}

bool CostDBM::covers_dearer(const CostDBM& other) const {
  return contains(*this, other) && dearer_on(other);
}

bool CostDBM::covers_same_cost(const CostDBM& other) const {
  return contains(*this, other) && cheaper_on(other) && dearer_on(other);
}

// --- priced games -------------------------------------------------------------------

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The lower bound of clock k of a zone (0 for the reference clock).
int64_t lower_bound(const DBM& z, unsigned k) { return k == 0 ? 0 : -int64_t(z(0, k).value()); }

}  // namespace

// A mark of approach on both offsets, or on either, as a bound above or
// below them needs.
time_bound CostDBM::marked(time_bound v, const CostDBM& a, const CostDBM& b, bool above) {
  if (!v.is_finite()) return v;
  const bool strict = above ? a.offset_.is_strict() && b.offset_.is_strict()
                            : a.offset_.is_strict() || b.offset_.is_strict();
  return time_bound(v.value(), !strict);
}

CostDBM CostDBM::bound_of(const CostDBM& b, bool higher, bool above) const {
  if (higher != above) {
    // Below the larger: the one of the larger offset; above the smaller:
    // the one of the smaller offset.
    return (b.offset_ < offset_) == higher ? *this : b;
  }
  // The larger (smaller) offset and, clock by clock, rate: every clock is
  // at least its lower bound.
  CostDBM p(*this);
  p.offset_ = marked(higher ? std::max(offset_, b.offset_) : std::min(offset_, b.offset_), *this,
                     b, above);
  for (unsigned k = 1; k < dim_; ++k)
    p.rates_[k] = higher ? std::max(rates_[k], b.rates_[k]) : std::min(rates_[k], b.rates_[k]);
  p.valid_ = false;
  return p;
}

void CostDBM::extreme(const CostDBM& b, bool higher, bool above, bool& approximate,
                      std::vector<CostDBM>& out) const {
  // The one that is the extreme everywhere, else a bound on the whole zone.
  const auto settle = [&](const CostDBM& x, const CostDBM& y) {
    if (higher ? x.dearer_on(y) : x.cheaper_on(y)) {
      out.push_back(x);
    } else if (higher ? y.dearer_on(x) : y.cheaper_on(x)) {
      out.push_back(y);
    } else {
      approximate = true;
      out.push_back(x.bound_of(y, higher, above));
    }
  };
  if (higher ? dearer_on(b) : cheaper_on(b)) {
    out.push_back(*this);
    return;
  }
  if (higher ? b.dearer_on(*this) : b.cheaper_on(*this)) {
    out.push_back(b);
    return;
  }
  // The difference of the costs reads one clock i (j = 0), or is
  // d * (x_i - x_j).
  unsigned i = 0, j = 0, count = 0;
  for (unsigned k = 1; k < dim_; ++k) {
    if (rates_[k] == b.rates_[k]) continue;
    (++count == 1 ? i : j) = k;
  }
  const int64_t d = i == 0 ? 0 : int64_t(rates_[i]) - b.rates_[i];
  if (!offset_.is_finite() || !b.offset_.is_finite() || count == 0 || count > 2 ||
      (count == 2 && int64_t(rates_[j]) - b.rates_[j] != -d)) {
    approximate = true;
    out.push_back(bound_of(b, higher, above));
    return;
  }
  // With y = x_i - x_j, yc its value at the lowest corner, the difference
  // is g0 + d (y - yc): it vanishes at (d yc - g0) / d, in [lo, lo + 1[.
  const int64_t yc = lower_bound(*this, i) - lower_bound(*this, j);
  const int64_t g0 = int64_t(offset_.value()) - b.offset_.value();
  const int64_t lo = floor_div(d * yc - g0, d);
  const bool on_integer = (d * yc - g0) % d == 0;
  const auto cut = [](const CostDBM& x, unsigned p, unsigned q, int64_t v, bool non_strict) {
    CostDBM r(x);
    r.constrain(p, q, time_bound(int(v), non_strict));
    return r;
  };
  // The sides: y <= lo, then y > lo (a crossing on lo) or y >= lo + 1.
  CostDBM a_low = cut(*this, i, j, lo, true);
  if (!a_low.is_empty()) settle(a_low, cut(b, i, j, lo, true));
  const int64_t from = on_integer ? -lo : -lo - 1;
  CostDBM a_high = cut(*this, j, i, from, !on_integer);
  if (!a_high.is_empty()) settle(a_high, cut(b, j, i, from, !on_integer));
  if (on_integer) return;
  // The strip lo < y < lo + 1.
  const CostDBM sa = cut(cut(*this, i, j, lo + 1, false), j, i, -lo, false);
  if (sa.is_empty()) return;
  const CostDBM sb = cut(cut(b, i, j, lo + 1, false), j, i, -lo, false);
  approximate = true;
  const int64_t ys = lower_bound(sa, i) - lower_bound(sa, j);
  const int64_t g_lo = int64_t(sa.offset_.value()) - sb.offset_.value() + d * (lo - ys);
  if (higher != above) {
    // The one larger (smaller) at the middle, where 2 g = 2 g_lo + d.
    out.push_back((2 * g_lo + d > 0) == higher ? sa : sb);
    return;
  }
  // The chord of b + max(0, g) (b + min(0, g)) from lo to lo + 1: the
  // first is convex, the second concave.
  const auto ext = [higher](int64_t v) {
    return higher ? std::max<int64_t>(0, v) : std::min<int64_t>(0, v);
  };
  const int64_t c_lo = ext(g_lo);
  const int64_t slope = ext(g_lo + d) - c_lo;
  CostDBM chord(sb);
  chord.rates_[i] = int32_t(chord.rates_[i] + slope);
  if (j != 0) chord.rates_[j] = int32_t(chord.rates_[j] - slope);
  chord.offset_ = marked(sb.offset_.add_int(int(c_lo + slope * (ys - lo))), sa, sb, above);
  chord.valid_ = false;
  out.push_back(std::move(chord));
}

// --- text -------------------------------------------------------------------------

std::string CostDBM::to_string() const {
  std::ostringstream os;
  os << DBM::to_string() << expression().to_string() << " -- " << offset_;
  return os.str();
}

}  // namespace tivak
