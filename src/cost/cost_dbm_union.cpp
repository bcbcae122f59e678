#include "cost/cost_dbm_union.hpp"

#include <algorithm>
#include <utility>

#include "driver/interrupt.hpp"

namespace tivak {

CostDBMUnion::CostDBMUnion(const CostDBM& c) : dim_(int(c.dimension())) {
  if (!c.is_empty()) pieces_.push_back(std::make_shared<CostDBM>(c));
}

// --- adding -------------------------------------------------------------------

void CostDBMUnion::push(const Piece& p) {
  if (!p->is_empty()) pieces_.push_back(p);
}

void CostDBMUnion::add(const CostDBM& c) {
  if (!c.is_empty()) pieces_.push_back(std::make_shared<CostDBM>(c));
}

namespace {

// The cost part of the rule's coverage test: a's cost against b's on b's
// zone, which lies in a's.
// rule: 0 minimum, 1 maximum, 2 exact.
bool cost_covers(const CostDBM& a, const CostDBM& b, int rule) {
  if (rule == 0) return a.cheaper_on(b);
  if (rule == 1) return a.dearer_on(b);
  return a.cheaper_on(b) && a.dearer_on(b);
}

}  // namespace

bool CostDBMUnion::prune(const CostDBM& c, Rule rule) {
  const int r = int(rule);
  const size_t n = pieces_.size();
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    const CostDBM& q = *pieces_[i];
    // One zone comparison serves both directions.
    const DBMRelation rel = q.relation(c);
    if ((rel == DBM_EQUAL || rel == DBM_INCLUDES) && cost_covers(q, c, r)) {
      if (w != i) {
        std::move(pieces_.begin() + std::ptrdiff_t(i), pieces_.end(),
                  pieces_.begin() + std::ptrdiff_t(w));
        pieces_.resize(w + (n - i));
      }
      return true;
    }
    if ((rel == DBM_EQUAL || rel == DBM_INCLUDED) && cost_covers(c, q, r)) continue;
    if (w != i) pieces_[w] = std::move(pieces_[i]);
    ++w;
  }
  pieces_.resize(w);
  return false;
}

void CostDBMUnion::add_rule(const CostDBM& c, const Piece* handle, Rule rule) {
  if (c.is_empty() || prune(c, rule)) return;
  pieces_.push_back(handle ? *handle : std::make_shared<CostDBM>(c));
}

void CostDBMUnion::add(CostDBM&& c) {
  if (!c.is_empty()) pieces_.push_back(std::make_shared<CostDBM>(std::move(c)));
}

void CostDBMUnion::add_min(const CostDBM& c) { add_rule(c, nullptr, Rule::min); }

void CostDBMUnion::add_min(CostDBM&& c) {
  if (c.is_empty() || prune(c, Rule::min)) return;
  pieces_.push_back(std::make_shared<CostDBM>(std::move(c)));
}
void CostDBMUnion::add_max(const CostDBM& c) { add_rule(c, nullptr, Rule::max); }
void CostDBMUnion::add_exact(const CostDBM& c) { add_rule(c, nullptr, Rule::exact); }

void CostDBMUnion::push_all(const CostDBMUnion& u) {
  if (&u == this) {
    const Pieces snapshot = pieces_;
    for (const Piece& p : snapshot) push(p);
    return;
  }
  for (const Piece& p : u.pieces_) push(p);
}

// Another union's pieces are never changed while it holds them, so their
// handles are shared rather than copied.
void CostDBMUnion::add_all(const CostDBMUnion& u, Rule rule) {
  if (&u == this) {
    const CostDBMUnion snapshot(u);
    add_all(snapshot, rule);
    return;
  }
  for (const Piece& p : u.pieces_) add_rule(*p, &p, rule);
}

void CostDBMUnion::add_all_min(const CostDBMUnion& u) { add_all(u, Rule::min); }
void CostDBMUnion::add_all_max(const CostDBMUnion& u) { add_all(u, Rule::max); }
void CostDBMUnion::add_all_exact(const CostDBMUnion& u) { add_all(u, Rule::exact); }

void CostDBMUnion::assign(const CostDBMUnion& u) {
  const Pieces snapshot = u.pieces_;
  dim_ = u.dim_;
  pieces_.clear();
  for (const Piece& p : snapshot) add(*p);
}

// --- in place -------------------------------------------------------------------

CostDBM& CostDBMUnion::writable(Piece& p) {
  if (p.use_count() > 1) p = std::make_shared<CostDBM>(*p);
  return *p;
}

void CostDBMUnion::drop_empty() {
  pieces_.erase(std::remove_if(pieces_.begin(), pieces_.end(),
                               [](const Piece& p) { return p->is_empty(); }),
                pieces_.end());
}

void CostDBMUnion::intersect(const DBM& d) {
  for (Piece& p : pieces_) writable(p).intersect(d);
  drop_empty();
}

void CostDBMUnion::constrain(unsigned i, unsigned j, time_bound b) {
  for (Piece& p : pieces_) writable(p).constrain(i, j, b);
  drop_empty();
}

void CostDBMUnion::remap(const int* map, unsigned count) {
  dim_ = int(count);
  for (Piece& p : pieces_) writable(p).remap(map, count);
}

void CostDBMUnion::add_offset(time_bound b) {
  for (Piece& p : pieces_) writable(p).add_offset(b);
}

// The intersections are formed in one working priced zone, and only those
// kept are copied into the union: no sharing copy of the union per member,
// no copy of a piece whose intersection is empty.
void CostDBMUnion::intersect_union(const DBMUnion& d, Rule rule) {
  if (d.is_empty() || pieces_.empty()) {
    pieces_.clear();
    return;
  }
  const Pieces old = std::move(pieces_);
  pieces_.clear();
  CostDBM work(*old.front());
  for (const auto& m : d) {
    for (const Piece& p : old) {
      // Each step prunes against every piece so far: a large product may
      // take long. Cut short, the union is meaningless (see interrupt.hpp).
      if (interrupt_requested()) return;
      work = *p;
      work.intersect(*m);
      add_rule(work, nullptr, rule);
    }
  }
}

void CostDBMUnion::intersect_union_min(const DBMUnion& d) { intersect_union(d, Rule::min); }
void CostDBMUnion::intersect_union_max(const DBMUnion& d) { intersect_union(d, Rule::max); }
void CostDBMUnion::intersect_union_exact(const DBMUnion& d) { intersect_union(d, Rule::exact); }

// --- queries ---------------------------------------------------------------------

bool CostDBMUnion::covers_dearer(const CostDBM& c) const {
  for (const Piece& p : pieces_)
    if (p->covers_dearer(c)) return true;
  return false;
}

void CostDBMUnion::compact() {
  const size_t n = pieces_.size();
  if (n < 2) return;
  // Pieces of one cost function share rates and the cost at the origin.
  std::vector<time_bound> origin(n);
  for (size_t i = 0; i < n; ++i) origin[i] = pieces_[i]->origin_cost();
  std::vector<uint8_t> grouped(n, 0);
  Pieces out;
  out.reserve(n);
  std::vector<size_t> group;
  for (size_t i = 0; i < n; ++i) {
    if (grouped[i]) continue;
    const CostDBM& first = *pieces_[i];
    group.assign(1, i);
    for (size_t j = i + 1; j < n; ++j) {
      if (grouped[j] || origin[j] != origin[i] || !pieces_[j]->same_rates(first)) continue;
      grouped[j] = 1;
      group.push_back(j);
    }
    if (group.size() == 1) {
      out.push_back(pieces_[i]);
      continue;
    }
    DBMUnion zones(first.dimension());
    DBM hull(first);
    for (size_t k : group) {
      zones.add_reduce(static_cast<const DBM&>(*pieces_[k]));
      hull.hull_assign(*pieces_[k]);
    }
    if (zones.size() == 1) {
      out.push_back(std::make_shared<CostDBM>(first.on_zone(**zones.begin())));
      continue;
    }
    // The hull less its holes: few pieces where the zones cut one another
    // along many lines but leave few gaps. Given up once the holes
    // outnumber the zones.
    const size_t limit = 4 * zones.size() + 8;
    DBMUnion holes(hull);
    for (const auto& z : zones) {
      holes.subtract(*z);
      if (holes.size() > limit) break;
    }
    if (holes.is_empty()) {
      out.push_back(std::make_shared<CostDBM>(first.on_zone(hull)));
      continue;
    }
    const DBMUnion* best = &zones;
    DBMUnion filled(hull);
    if (holes.size() <= limit) {
      for (const auto& h : holes) {
        filled.subtract(*h);
        if (filled.size() > limit) break;
      }
      if (filled.size() < zones.size()) best = &filled;
    }
    if (best->size() < group.size()) {
      for (const auto& z : *best) out.push_back(std::make_shared<CostDBM>(first.on_zone(*z)));
    } else {
      for (size_t k : group) out.push_back(pieces_[k]);
    }
  }
  pieces_ = std::move(out);
}

bool CostDBMUnion::covers_dearer_jointly(const CostDBM& c) const {
  if (c.is_empty()) return true;
  DBMUnion cover(c.dimension());
  for (const Piece& p : pieces_) {
    const CostDBM& q = *p;
    const DBMRelation rel = q.relation(c);
    if ((rel == DBM_EQUAL || rel == DBM_INCLUDES) && q.dearer_on(c)) return true;
    if (q.surely_disjoint(c)) continue;
    CostDBM part(c);
    part.intersect(q);
    if (part.is_empty()) continue;
    if (q.same_cost(c) || q.dearer_on(part)) cover.add_reduce(static_cast<const DBM&>(part));
  }
  return cover.contains_dbm(c);
}

bool CostDBMUnion::covers_dearer(const CostDBMUnion& u) const {
  for (const Piece& p : u.pieces_)
    if (!covers_dearer(*p)) return false;
  return true;
}

void CostDBMUnion::merge_max(CostDBMUnion& out, const CostDBMUnion& in) {
  if (&in == this) {
    const CostDBMUnion snapshot(in);
    merge_max(out, snapshot);
    return;
  }
  for (const Piece& p : in.pieces_)
    if (!prune(*p, Rule::max)) out.push(p);
  push_all(out);
}

time_bound CostDBMUnion::cost_at_origin() const {
  time_bound best = time_bound::minus_infinity;
  for (const Piece& p : pieces_)
    if (p->lower_bounds_allow_zero() && best < p->offset()) best = p->offset();
  return best;
}

DBMUnion CostDBMUnion::zones() const {
  DBMUnion r{unsigned(dim_)};
  for (const Piece& p : pieces_) r.append(static_cast<const DBM&>(*p));
  return r;
}

// --- time predecessors and pointwise minima ----------------------------------

CostDBMUnion CostDBMUnion::down(int r) const {
  CostDBMUnion result(dim_);
  for (const Piece& p : pieces_) result.add_all_min(p->down(r));
  return result;
}

CostDBMUnion CostDBMUnion::down_reduced(int r) const {
  CostDBMUnion result(dim_);
  for (const Piece& p : pieces_) result.push_all(p->down_reduced(r));
  return result;
}

namespace {

// The steps shared by both forms of the safe time predecessors.
template <class Down>
CostDBMUnion safe_past(const CostDBMUnion& g, const DBMUnion& b, Down down,
                       void (CostDBMUnion::*intersect)(const DBMUnion&),
                       void (CostDBMUnion::*add_all)(const CostDBMUnion&)) {
  CostDBMUnion result = down(g);
  // Nothing to carry back: skip the complements, the dearest step.
  if (g.empty()) return result;
  DBMUnion bad_past(b);
  bad_past.down();
  (result.*intersect)(DBMUnion::complement(bad_past));
  CostDBMUnion before_bad(g);
  (before_bad.*intersect)(bad_past);
  (before_bad.*intersect)(DBMUnion::complement(b));
  (result.*add_all)(down(before_bad));
  return result;
}

}  // namespace

CostDBMUnion CostDBMUnion::safe_time_predecessor(const CostDBMUnion& g, const DBMUnion& b, int r) {
  return safe_past(
      g, b, [r](const CostDBMUnion& u) { return u.down(r); }, &CostDBMUnion::intersect_union_min,
      &CostDBMUnion::add_all_min);
}

CostDBMUnion CostDBMUnion::safe_time_predecessor_reduced(const CostDBMUnion& g, const DBMUnion& b,
                                                         int r) {
  return safe_past(
      g, b, [r](const CostDBMUnion& u) { return u.down_reduced(r); },
      &CostDBMUnion::intersect_union_max, &CostDBMUnion::add_all_max);
}

CostDBMUnion CostDBMUnion::min_with_interpolated(const CostDBM& a, const CostDBMUnion& u) {
  CostDBMUnion result{int(a.dimension())};
  if (u.empty()) {
    result.add(a);
    return result;
  }
  for (const Piece& p : u.pieces_) result.add_all_min(a.min_of_interpolated(*p));
  return result;
}

CostDBMUnion CostDBMUnion::min_with_interpolated_union(const CostDBMUnion& u1,
                                                       const CostDBMUnion& u2) {
  CostDBMUnion result(0);
  if (u1.empty()) {
    result.push_all(u2);
    return result;
  }
  for (const Piece& p : u1.pieces_) result.add_all_min(min_with_interpolated(*p, u2));
  return result;
}

CostDBMUnion CostDBMUnion::min_with_interpolated_union_max(const CostDBMUnion& u1,
                                                           const CostDBMUnion& u2) {
  CostDBMUnion result(0);
  if (u1.empty()) {
    result.push_all(u2);
    return result;
  }
  for (const Piece& p : u1.pieces_) result.add_all_max(min_with_interpolated(*p, u2));
  return result;
}

// --- disjoint pieces -----------------------------------------------------------------

// Each constraint of z that cuts p gives the part of p beyond it, within
// the constraints taken before: disjoint parts, all outside z.
void CostDBMUnion::subtract(const CostDBM& p, const DBM& z, Pieces& out) {
  const unsigned n = p.dimension();
  CostDBM inside(p);
  for (unsigned i = 0; i < n && !inside.is_empty(); ++i) {
    for (unsigned j = 0; j < n && !inside.is_empty(); ++j) {
      if (i == j || z(i, j) == time_bound::infinity || inside(i, j) <= z(i, j)) continue;
      CostDBM beyond(inside);
      beyond.constrain(j, i, z(i, j).complement());
      if (!beyond.is_empty()) out.push_back(std::make_shared<CostDBM>(std::move(beyond)));
      inside.constrain(i, j, z(i, j));
    }
  }
}

bool CostDBMUnion::meet(const DBM& a, const DBM& b) {
  if (a.surely_disjoint(b)) return false;
  DBM m(a);
  m.intersect(b);
  return !m.is_empty();
}

CostDBMUnion CostDBMUnion::without(const CostDBMUnion& u, const DBMUnion& zones) {
  Pieces held(u.pieces_);
  for (const auto& z : zones) {
    Pieces next;
    for (const Piece& p : held) {
      if (meet(*p, *z))
        subtract(*p, *z, next);
      else
        next.push_back(p);
    }
    held = std::move(next);
  }
  CostDBMUnion r(u.dim_);
  for (const Piece& p : held) r.push(p);
  return r;
}

namespace {

// The pointwise extreme of p and the pieces of d over p's zone, as disjoint
// pieces appended to out; what lies outside p is not kept. Each piece of d
// in turn cuts the parts held so far, so d's pieces may overlap. pick(a, b,
// pieces) appends the extreme of a and b, priced over one zone.
template <class Pick>
void combine(const CostDBM& p, const CostDBMUnion::Pieces& d, Pick pick,
             CostDBMUnion::Pieces& out) {
  CostDBMUnion::Pieces rest{std::make_shared<CostDBM>(p)};
  std::vector<CostDBM> picked;
  for (const CostDBMUnion::Piece& q : d) {
    CostDBMUnion::Pieces next;
    for (const CostDBMUnion::Piece& x : rest) {
      if (!CostDBMUnion::meet(*x, *q)) {
        next.push_back(x);
        continue;
      }
      CostDBM a(*x), b(*q);
      a.intersect(*q);
      b.intersect(*x);
      picked.clear();
      pick(a, b, picked);
      for (CostDBM& c : picked) next.push_back(std::make_shared<CostDBM>(std::move(c)));
      CostDBMUnion::subtract(*x, *q, next);
    }
    rest = std::move(next);
  }
  out.insert(out.end(), rest.begin(), rest.end());
}

// Folds the pieces of u one by one into disjoint pieces: each new piece
// over its zone combined with those held, and what they hold outside it.
template <class Pick>
CostDBMUnion disjoint(const CostDBMUnion& u, Pick pick) {
  CostDBMUnion::Pieces held;
  size_t compacted = 0;
  for (const CostDBMUnion::Piece& p : u) {
    CostDBMUnion::Pieces next;
    combine(*p, held, pick, next);
    for (const CostDBMUnion::Piece& h : held) {
      if (CostDBMUnion::meet(*h, *p))
        CostDBMUnion::subtract(*h, *p, next);
      else
        next.push_back(h);
    }
    held = std::move(next);
    // The cuts multiply pieces of one cost function: fewer pieces for the
    // next cuts, still disjoint.
    if (held.size() > 2 * compacted + 8) {
      CostDBMUnion c(u.dimension());
      for (const CostDBMUnion::Piece& h : held) c.push(h);
      c.compact();
      held = c.pieces();
      compacted = held.size();
    }
  }
  CostDBMUnion r(u.dimension());
  for (const CostDBMUnion::Piece& h : held) r.push(h);
  return r;
}

}  // namespace

CostDBMUnion CostDBMUnion::lowest(const CostDBMUnion& u, bool& approximate, bool above) {
  return disjoint(u, [&](const CostDBM& a, const CostDBM& b, std::vector<CostDBM>& out) {
    a.extreme(b, false, above, approximate, out);
  });
}

CostDBMUnion CostDBMUnion::highest(const CostDBMUnion& u, bool& approximate, bool above) {
  return disjoint(u, [&](const CostDBM& a, const CostDBM& b, std::vector<CostDBM>& out) {
    a.extreme(b, true, above, approximate, out);
  });
}

void CostDBMUnion::min_with(const CostDBM& p, const CostDBMUnion& d, bool& approximate,
                            Pieces& out, bool above) {
  combine(p, d.pieces_, [&](const CostDBM& a, const CostDBM& b, std::vector<CostDBM>& picked) {
    a.extreme(b, false, above, approximate, picked);
  }, out);
}

}  // namespace tivak
