#pragma once
// CostDBM: a priced zone, a clock zone carrying a linear cost function.
//
// The zone is the DBM part. The cost of a point x of the zone is
//   offset + sum over clocks i >= 1 of rate_i * (x_i - lb_i),
// lb_i = -value(entry (0, i)) the lower bound of clock i: the offset is the
// cost at the zone's lowest corner and the rates are integer costs per time
// unit. The corner is read by value, also where it lies on a strict bound
// outside the zone: the zone's strictness tells which valuations it holds,
// never what they cost. A strict offset marks every cost of the piece as
// approached from below and never attained (v stands for v - eps, the
// supremum of the values a run gets there, which no run reaches).
//
// Invariant: after every operation below the offset is the cost at the
// current lowest corner, and its mark is kept. The operations that change
// the zone move the offset to the origin, change the zone, and move it to
// the new lowest corner by the values of the lower bounds. The DBM
// operations reached through the base class do not keep the invariant;
// priced zones change only through the members declared here.
//
// The backward cost searches keep, in priced zones, the opposite of the
// cost still to pay: a larger value is better there.
//
// Cache: the cost function as a LinearExpression is rebuilt on the first
// request after a change of the zone, the rates or the offset; the unions'
// coverage tests read it on every addition. A priced zone owns its rates
// and its cached expression; copies are deep.

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/time_bound.hpp"

namespace tivak {

class CostDBMUnion;
struct CostApproach;

class CostDBM : public DBM {
 public:
  // The zone with cost 0 everywhere: every rate 0, offset <= 0.
  explicit CostDBM(const DBM& zone);
  // Copies take the cached expression only when it is valid: a stale one
  // is never read, and skipping it saves its terms' storage.
  CostDBM(const CostDBM& c);
  CostDBM(CostDBM&& c) noexcept = default;
  CostDBM& operator=(const CostDBM& c);
  CostDBM& operator=(CostDBM&& c) noexcept = default;
  ~CostDBM() override = default;

  time_bound offset() const { return offset_; }
  // Cost per time unit of clock i (1 <= i < dimension).
  int32_t rate(unsigned i) const { return rates_[i]; }
  // Sum of the clock rates, in 64 bits.
  int64_t rate_sum() const;

  // --- operations that keep the offset at the lowest corner ---------------
  // Zone := zone intersected with d (same dimension); offset re-based.
  // Nothing happens on an empty priced zone. A zone that becomes empty
  // keeps the cost at the origin as its offset; callers drop it.
  void intersect(const DBM& d);
  // Adds x_i - x_j bounded by b; offset re-based as in intersect.
  void constrain(unsigned i, unsigned j, time_bound b);
  // Renames clocks as DBM::remap does (map[k]: old index of new clock k,
  // the old dimension for a new clock); rates follow their clocks, a new
  // clock gets rate 0, the offset stays.
  void remap(const int* map, unsigned count);
  // Offset := offset + b (a discrete cost).
  void add_offset(time_bound b);
  // The same cost function over the zone z (same dimension, not empty).
  CostDBM on_zone(const DBM& z) const;
  // The cost at the origin (the offset moved there from the lowest corner).
  time_bound origin_cost() const;
  // Same dimension and same rates.
  bool same_rates(const CostDBM& other) const;
  // The two cost functions are one: same rates, and the same cost at
  // every valuation, approached or attained alike.
  bool same_cost(const CostDBM& other) const;

  // A copy of the cost function: variable i is clock i; a strict offset
  // leaves its infinitesimal part in the constant.
  LinearExpression cost_expression() const { return expression(); }
  // The cached cost function, rebuilt when stale.
  const LinearExpression& expression() const;

  // --- coverage (this zone contains the other's, and on the other's zone
  // this cost is at most / at least / equal to the other's) ---------------
  bool covers_cheaper(const CostDBM& other) const;
  bool covers_dearer(const CostDBM& other) const;
  bool covers_same_cost(const CostDBM& other) const;
  // The cost parts of those tests, for callers that know already that this
  // zone contains the other's: this cost is at most (at least) the other's
  // on the other's zone. An infinitesimal difference counts.
  bool cheaper_on(const CostDBM& other) const;
  bool dearer_on(const CostDBM& other) const;

  // --- time predecessors under a location cost rate r ---------------------
  // Valuations y from which a delay d >= 0 leads into the zone, priced with
  // c(y + d) - r*d for the delay that gives the least value (down, to be
  // read under the minimum rule) or the largest one (down_reduced, under
  // the maximum rule, redundant facets skipped). The zone does not change.
  CostDBMUnion down(int r) const;
  CostDBMUnion down_reduced(int r) const;
  // The priced zone of the delays leading onto f, a face of this zone for
  // clock k (f's clock k fixed): the past of f, priced so that its cost is
  // this cost on f and decreases by r per time unit back in time. S is the
  // sum of this zone's rates.
  CostDBM facet_piece(const CostDBM& f, unsigned k, int64_t S, int r) const;

  // --- priced games ------------------------------------------------------------
  // The approaches that give down_reduced's best values; with `threatened`
  // also the ones entering the zone where the value rises with the delay
  // (firing early may come before a threat), and the entering ones in
  // place of the past at the same rate.
  std::vector<CostApproach> approaches(int r, bool threatened) const;
  // A copy with every bound non-strict (rates and offset kept).
  CostDBM closure() const;
  // The larger (`higher`) or smaller of this cost and b's, priced over the
  // same zone, as priced zones with disjoint zones appended to out: the one
  // that is so everywhere, if any. Where the costs cross and their
  // difference reads one clock, or one clock difference, the zone is cut at
  // the integers around the crossing: each side takes its extreme exactly,
  // and the strip between them (none for a crossing on an integer) a bound.
  // A crossing whose difference reads more is bounded on the whole zone.
  // A bound lies below the extreme (`above` false: values the controller
  // can still reach), or above it, and sets `approximate`. Below the
  // larger: the one larger at the strip's middle, else the one of the
  // larger offset; above it: the chord across the strip, else the larger
  // offset and, clock by clock, the larger rate. Below the smaller: the
  // chord, else the smaller offset and rates; above it: the one smaller at
  // the middle, else the one of the smaller offset.
  void extreme(const CostDBM& b, bool higher, bool above, bool& approximate,
               std::vector<CostDBM>& out) const;

  // Pointwise minimum of this priced zone and b (same dimension): this zone
  // outside b's, b's zone outside this one, and on the intersection one
  // priced zone taking the smaller cost at the lowest corner and, along
  // each clock, the largest integer rate that keeps it at or below the
  // smaller of the two costs at the far end of that clock's range. The
  // pieces are combined under the minimum rule.
  CostDBMUnion min_of_interpolated(const CostDBM& b) const;

  // The zone's text (clocks "0", "A", ...), then the cost expression's
  // text (variable i printed 'A' + i), " -- " and the offset as a bound.
  std::string to_string() const override;

 protected:
  // Rate i := r, without any other change: builds priced zones whose
  // offset is already the cost at the lowest corner.
  void set_rate(unsigned i, int32_t r) {
    rates_[i] = r;
    valid_ = false;
  }
  void set_offset(time_bound b) {
    offset_ = b;
    valid_ = false;
  }

 private:
  // The bound extreme uses where b's cost and this one cross (same zone).
  CostDBM bound_of(const CostDBM& b, bool higher, bool above) const;
  // v marked as approached when both offsets of a and b are (`above`), or
  // either of them.
  static time_bound marked(time_bound v, const CostDBM& a, const CostDBM& b, bool above);
  // Offset moves: to the origin before a zone change, back to the lowest
  // corner after it.
  void offset_to_origin();
  void offset_to_corner();
  // The minimum over other's zone of other's cost minus this cost (this
  // cost minus other's when `dearer`).
  Avalue least_difference(const CostDBM& other, bool dearer) const;
  // The time predecessor zone with this zone's rates (the rate sum equal to
  // the location's rate).
  CostDBM past_same_rate() const;
  // Flags (row-major, n*n) of the bound entries that down_reduced needs:
  // not implied through another clock and not tying a clock to the
  // representative of its class of fixed differences.
  std::vector<unsigned> needed_bounds() const;
  // This zone's differences with every lower bound made non-strict and
  // every finite upper bound strict (`forwards`: the points from which a
  // small delay leads into the zone), or the other way round (the points a
  // small delay reaches from inside it). Rates and offset kept.
  CostDBM bounds_moved(bool forwards) const;
  // The face where a way of waiting enters the zone through the lower bound
  // of clock k (x_k at it), or leaves it through k's finite upper bound:
  // points of the zone, or, past a strict bound (`approached` set), the
  // points just outside it that the way crosses.
  CostDBM entry_face(unsigned k, bool& approached) const;
  CostDBM exit_face(unsigned k, bool& approached) const;
  // The facet piece of that face (entry or exit) under the rates S and r.
  // A face past a strict bound is reached only in the limit: `mark` makes
  // the piece's values approached then, unless the value does not change
  // along the way (S equal to r), where a firing just past the face gets it. `way`, when given, receives the
  // valuations waited through up to the face, and `strict` whether it lies
  // past a strict bound.
  CostDBM face_piece(unsigned k, bool entry, int64_t S, int r, bool mark, DBM* way = nullptr,
                     bool* strict = nullptr) const;

  std::vector<int32_t> rates_;  // n entries, entry 0 never read
  time_bound offset_;
  mutable bool valid_;
  mutable LinearExpression expression_;
};

// One way of waiting into a priced zone under a location rate r and firing
// there (CostDBM::approaches): `piece` prices the valuations it starts from
// (a piece of down_reduced: the zone itself when fired at once, or a
// facet's past), `way` holds every valuation time passes through up to the
// firing, the firing point included (for a firing at once, the zone
// itself: only the starting point counts), and `limit` tells that the
// firing comes just past the way's end (a strict lower bound), so that what
// holds just after the face counts as on the way.
struct CostApproach {
  CostDBM piece;
  DBM way;
  bool at_once;
  bool limit;
};

}  // namespace tivak
