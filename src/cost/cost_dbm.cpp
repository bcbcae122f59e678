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

CostDBM CostDBM::lower_of(const CostDBM& b, bool& approximate) const {
  if (cheaper_on(b)) return *this;
  if (b.cheaper_on(*this)) return b;
  // Both offsets are costs at the common lowest corner, where every clock
  // is at its lower bound: the smaller offset and rates stay below both.
  approximate = true;
  CostDBM p(*this);
  if (b.offset_ < p.offset_) p.offset_ = b.offset_;
  for (unsigned i = 1; i < dim_; ++i) p.rates_[i] = std::min(rates_[i], b.rates_[i]);
  p.valid_ = false;
  return p;
}

CostDBM CostDBM::higher_of(const CostDBM& b, bool& approximate) const {
  if (dearer_on(b)) return *this;
  if (b.dearer_on(*this)) return b;
  approximate = true;
  return b.offset_ < offset_ ? *this : b;
}

// --- text -------------------------------------------------------------------------

std::string CostDBM::to_string() const {
  std::ostringstream os;
  os << DBM::to_string() << expression().to_string() << " -- " << offset_;
  return os.str();
}

}  // namespace tivak
