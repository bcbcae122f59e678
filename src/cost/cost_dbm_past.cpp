// Time predecessors of a priced zone under a location cost rate, and the
// interpolated pointwise minimum of two priced zones.
//
// For a zone Z with cost c, rate sum S and location rate r, a valuation y
// reaching Z after a delay d is priced c(y + d) - r*d, which changes by
// S - r per time unit of delay. With r = S it is the same along the whole
// way, so the past of Z keeps Z's cost function. Otherwise the least or
// the largest value lies at one end of the delays that stay in Z: where
// the way enters Z (through a lower bound) or where it leaves it (through
// an upper bound). Each such face gives one piece: the face's past, with
// the rate of the face's clock changed so that the rates sum to r. The
// faces are exact: a way crossing a strict bound enters (leaves) Z just
// after (before) it, and a way that only touches Z's closure is no way
// into Z. Where the best value lies past a strict bound, the controller
// only approaches it and the piece is marked so; what the environment
// forces there counts at its value.

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "cost/cost_dbm.hpp"
#include "cost/cost_dbm_union.hpp"
#include "driver/console.hpp"

namespace tivak {

namespace {

int32_t checked_rate(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX)
    fatal_at_site("overflow in computing a cost rate: " + std::to_string(v));
  return int32_t(v);
}

// Floor of a / w for w > 0, exact on integers.
int64_t floor_div(int64_t a, int64_t w) {
  int64_t q = a / w;
  if (a % w != 0 && a < 0) --q;
  return q;
}

}  // namespace

CostDBM CostDBM::closure() const {
  CostDBM c(*this);
  c.make_nonstrict();
  c.valid_ = false;
  return c;
}

CostDBM CostDBM::past_same_rate() const {
  CostDBM p(*this);
  p.DBM::down();
  for (unsigned i = 1; i < dim_; ++i)
    p.offset_ = p.offset_ - (p.m_[i].to_nonstrict() - m_[i].to_nonstrict()) * rates_[i];
  p.valid_ = false;
  return p;
}

CostDBM CostDBM::facet_piece(const CostDBM& f, unsigned k, int64_t S, int r) const {
  CostDBM p(f);
  if (p.empty_) return p;
  p.DBM::down();
  p.rates_ = rates_;
  p.rates_[k] = checked_rate(int64_t(r) + rates_[k] - S);
  // f's offset is the cost at f's lowest corner; move it to the piece's.
  for (unsigned i = 1; i < dim_; ++i)
    p.offset_ = p.offset_ + (f.m_[i].to_nonstrict() - p.m_[i].to_nonstrict()) * p.rates_[i];
  p.valid_ = false;
  return p;
}

// A face is where a way of waiting meets the zone: it enters the zone
// there, or leaves it. A way crossing a strict bound enters (leaves) the
// zone just after (before) the face: the face's points are then those of
// the closure from which a small move forwards (backwards) in time lies in
// the zone. Moves in time keep every difference of clocks, so these points
// keep the zone's differences as they are; a small move forwards needs
// every upper bound strictly above, while the lower bounds may be met
// exactly, and backwards the other way round.
CostDBM CostDBM::bounds_moved(bool forwards) const {
  CostDBM c(*this);
  for (unsigned i = 1; i < dim_; ++i) {
    time_bound& lower = c.m_[i];
    time_bound& upper = c.m_[size_t(i) * dim_];
    lower = forwards ? lower.to_nonstrict() : lower.to_strict();
    if (upper != time_bound::infinity) upper = forwards ? upper.to_strict() : upper.to_nonstrict();
  }
  // The lower bounds keep their values: the offset stays at the corner.
  c.close();
  c.valid_ = false;
  return c;
}

CostDBM CostDBM::entry_face(unsigned k, bool& approached) const {
  const time_bound lower = m_[k];
  approached = lower.is_strict();
  CostDBM f = approached ? bounds_moved(true) : *this;
  f.constrain(k, 0, time_bound(-lower.value(), true));
  return f;
}

CostDBM CostDBM::exit_face(unsigned k, bool& approached) const {
  const time_bound upper = (*this)(k, 0);
  assert(upper != time_bound::infinity);
  approached = upper.is_strict();
  CostDBM f = approached ? bounds_moved(false) : *this;
  f.constrain(0, k, time_bound(-upper.value(), true));
  return f;
}

// Past a strict upper bound the way leaves the zone before the face: the
// face itself, reached without any delay, is put out again.
CostDBM CostDBM::face_piece(unsigned k, bool entry, int64_t S, int r, bool mark, DBM* way,
                            bool* strict) const {
  bool approached = false;
  const CostDBM f = entry ? entry_face(k, approached) : exit_face(k, approached);
  CostDBM p = facet_piece(f, k, S, r);
  if (way != nullptr) {
    *way = f;
    way->down();
  }
  if (approached && !entry) {
    p.constrain(k, 0, (*this)(k, 0));
    if (way != nullptr) way->constrain(k, 0, (*this)(k, 0));
  }
  // At the location's rate the value does not change along the way: firing
  // just past the face gets the face's value itself.
  if (mark && approached && S != r) p.offset_ = p.offset_.to_strict();
  if (strict != nullptr) *strict = approached;
  return p;
}

CostDBMUnion CostDBM::down(int r) const {
  CostDBMUnion result{int(dim_)};
  if (empty_) return result;
  const int64_t S = rate_sum();
  if (r == S) {
    result.add(past_same_rate());
    return result;
  }
  // The least value is what the environment forces: an infimum counts as
  // the value itself, so the faces of strict bounds keep the zone's mark.
  if (r < S) {
    // The value rises with the delay: least where the way enters the zone.
    result.add(*this);
    for (unsigned k = 1; k < dim_; ++k) result.add_min(face_piece(k, true, S, r, false));
  } else {
    // It falls with the delay: least where the way leaves the zone.
    for (unsigned k = 1; k < dim_; ++k)
      if ((*this)(k, 0) != time_bound::infinity) result.add_min(face_piece(k, false, S, r, false));
  }
  return result;
}

std::vector<unsigned> CostDBM::needed_bounds() const {
  const unsigned n = dim_;
  const DBM& d = *this;
  // Classes of indices with a fixed difference, each represented by its
  // highest index (the reference may be absorbed by a clock of fixed
  // value). One block holds the representatives (n entries, an index
  // absorbed when it is not its own) and the n*n flags of the needed pairs.
  std::vector<unsigned> work(size_t(n) + size_t(n) * n, 0);
  unsigned* const rep = work.data();
  unsigned* const needed = rep + n;
  for (unsigned a = n; a-- > 0;) rep[a] = n;  // n: not yet in a class
  for (unsigned a = n; a-- > 0;) {
    if (rep[a] != n) continue;
    rep[a] = a;
    for (unsigned b = 0; b < a; ++b)
      if (rep[b] == n && d(a, b) + d(b, a) == time_bound::le_zero) rep[b] = a;
  }
  auto absorbed = [rep](unsigned b) { return rep[b] != b; };
  auto need = [needed, n](unsigned a, unsigned b) -> unsigned& {
    return needed[size_t(a) * n + b];
  };
  for (unsigned a = 0; a < n; ++a)
    for (unsigned b = 0; b < n; ++b)
      need(a, b) = a != b && !absorbed(a) && !absorbed(b) && d(a, b) != time_bound::infinity;
  // A bound implied through a third representative is redundant.
  for (unsigned g = 0; g < n; ++g) {
    if (absorbed(g)) continue;
    for (unsigned f = 0; f < n; ++f) {
      if (absorbed(f) || f == g) continue;
      for (unsigned h = 0; h < n; ++h) {
        if (absorbed(h) || h == g || h == f) continue;
        if (d(g, f) + d(f, h) <= d(g, h)) need(g, h) = 0;
      }
    }
  }
  // The ties of a class to its representative stay.
  for (unsigned b = 0; b < n; ++b)
    if (absorbed(b)) need(rep[b], b) = need(b, rep[b]) = 1;
  work.erase(work.begin(), work.begin() + n);
  return work;
}

CostDBMUnion CostDBM::down_reduced(int r) const {
  CostDBMUnion result{int(dim_)};
  if (empty_) return result;
  const int64_t S = rate_sum();
  if (r == S) {
    result.add(past_same_rate());
    return result;
  }
  const unsigned n = dim_;
  const std::vector<unsigned> need = needed_bounds();
  // The largest value is the controller's: where a strict bound keeps it
  // out of reach, the piece marks it as approached.
  if (r > S) {
    // The value falls with the delay: largest where the way enters the
    // zone (no delay inside it, or an entry face from below).
    result.add(*this);
    for (unsigned k = 1; k < n; ++k)
      if (need[k]) result.add(face_piece(k, true, S, r, true));
  } else {
    // It rises: largest where the way leaves the zone.
    for (unsigned k = 1; k < n; ++k)
      if (need[size_t(k) * n]) result.add(face_piece(k, false, S, r, true));
  }
  return result;
}

// The ways of down_reduced, each with the valuations it waits through: a
// threat on the way may spoil it, so a threatened game also needs the
// ways that enter the zone where the value rises with the delay (an early
// firing may come before the threat), and the same-rate past splits into
// them (the first point reached is the safest).
std::vector<CostApproach> CostDBM::approaches(int r, bool threatened) const {
  std::vector<CostApproach> result;
  if (empty_) return result;
  const int64_t S = rate_sum();
  if (r == S && !threatened) {
    DBM way(*this);
    way.down();
    result.push_back({past_same_rate(), std::move(way), false, false});
    return result;
  }
  const unsigned n = dim_;
  const std::vector<unsigned> need = needed_bounds();
  DBM way(n);
  bool strict = false;
  if (r >= S || threatened) {
    result.push_back({*this, *this, true, false});
    for (unsigned k = 1; k < n; ++k) {
      if (!need[k]) continue;
      CostDBM piece = face_piece(k, true, S, r, true, &way, &strict);
      result.push_back({std::move(piece), way, false, strict});
    }
  }
  if (r < S) {
    for (unsigned k = 1; k < n; ++k) {
      if (!need[size_t(k) * n]) continue;
      CostDBM piece = face_piece(k, false, S, r, true, &way, &strict);
      result.push_back({std::move(piece), way, false, false});
    }
  }
  return result;
}

CostDBMUnion CostDBM::min_of_interpolated(const CostDBM& b) const {
  const unsigned n = dim_;
  CostDBMUnion result{int(n)};
  {
    CostDBMUnion outside(*this);
    outside.intersect_union_min(b.complement());
    result.add_all_min(outside);
  }
  {
    CostDBMUnion outside(b);
    outside.intersect_union_min(complement());
    result.add_all_min(outside);
  }
  CostDBM p(*this);
  p.intersect(b);
  if (p.empty_) return result;
  // The two costs at p's lowest corner; p takes the smaller.
  const time_bound ca = p.offset_;
  time_bound cb = b.offset_;
  for (unsigned i = 1; i < n; ++i)
    cb = cb + (b.m_[i].to_nonstrict() - p.m_[i].to_nonstrict()) * b.rates_[i];
  if (cb < ca) p.offset_ = cb;
  for (unsigned j = 1; j < n; ++j) {
    const time_bound up = p(j, 0), lo = p(0, j);
    if (up == time_bound::infinity || up == -lo) {
      p.rates_[j] = std::min(rates_[j], b.rates_[j]);
      continue;
    }
    // Both costs where clock j reaches its upper bound from the corner,
    // by value; the largest integer rate staying at or below both.
    const int64_t w = (up + lo).value();
    assert(w > 0);
    const int64_t at_a = w * rates_[j] + ca.value();
    const int64_t at_b = w * b.rates_[j] + cb.value();
    p.rates_[j] = checked_rate(floor_div(std::min(at_a, at_b) - p.offset_.value(), w));
  }
  p.valid_ = false;
  result.add_min(std::move(p));
  return result;
}

}  // namespace tivak
