#include "cost/cvsclass_sp.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <sstream>
#include <utility>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"
#include "states/storage.hpp"

namespace tivak {

namespace {

using WorkPiece = CVSClassSp::WorkPiece;

const Avalue zero(0);

LinearExpression constant_of(time_bound b) { return LinearExpression(Avalue(b)); }

// The bound of the part of a region where candidate y binds rather than
// candidate x, two bounds of the eliminated variable in the same
// orientation (y - x against the remaining variables): the value of x
// minus that of y, non-strict unless y is non-strict and x strict. At equal
// values the strict bound is the tighter: a tie of two bounds of the same
// strictness lies in both pieces, and one of a strict and a non-strict
// bound in the strict one's piece only.
time_bound tie_difference(time_bound x, time_bound y) {
  if (!x.is_finite() || !y.is_finite()) return x - y;
  const time_bound d = x.to_nonstrict() - y.to_nonstrict();
  return !y.is_strict() && x.is_strict() && d.is_finite() ? d.to_strict() : d;
}

// A new piece: a copy of P restricted by the constraints in order, kept
// when not empty. Adding stops at the first constraint that empties it.
class PieceBuilder {
 public:
  explicit PieceBuilder(const DBM& P) : region_(P) {}
  void add(unsigned i, unsigned j, time_bound b) {
    if (!region_.is_empty()) region_.constrain(i, j, b);
  }
  void finish(std::vector<WorkPiece>& out, LinearExpression cost) {
    if (!region_.is_empty()) out.push_back({std::move(cost), std::move(region_)});
  }

 private:
  DBM region_;
};

}  // namespace

// --- elimination of one variable ------------------------------------------------

// The candidate bounds of x_v and the regions where each binds; see the
// header. With v = f, D is in the parent's coordinates, where x_v is the
// time spent in the parent: a lower bound -D(0, j) of x_j becomes the
// lower bound -D(0, j) - x_j of x_v, an upper bound D(i, 0) becomes
// D(i, 0) - x_i. With v != f, the bounds of x_v are its own and x_m -
// D(m, v) (lower) or x_i + D(v, i) (upper). Two candidates are compared by
// tie_difference, so a valuation where they tie lies in the piece of the
// tighter one, in both when they are equally strict: overlapping pieces
// are harmless, a valuation in none would lose a reachable point.
std::vector<WorkPiece> eliminate_piece(const DBM& D, DBM& P, unsigned v,
                                       const LinearExpression& e, unsigned f,
                                       const std::vector<char>& done) {
  std::vector<WorkPiece> out;
  const int a = e.coefficient(v);
  if (a == 0) {
    out.push_back({e, std::move(P)});
    return out;
  }
  const unsigned n = D.dimension() - 1;
  auto other = [&](unsigned k) { return k != v && done[k] == 0; };
  const LinearExpression xv{Var(int(v))};
  const time_bound inf = time_bound::infinity;

  if (a > 0 && v == f) {
    {
      PieceBuilder own(P);
      for (unsigned i = 1; i <= n; ++i)
        if (other(i)) own.add(0, i, tie_difference(D(0, i), D(0, v)));
      own.finish(out, e - a * (xv + constant_of(D(0, v))));
    }
    for (unsigned j = 1; j <= n; ++j) {
      if (!other(j)) continue;
      PieceBuilder piece(P);
      piece.add(j, 0, tie_difference(D(0, v), D(0, j)));
      for (unsigned k = 1; k <= n; ++k)
        if (other(k) && k != j) piece.add(j, k, tie_difference(D(0, k), D(0, j)));
      const LinearExpression xj{Var(int(j))};
      piece.finish(out, e - a * (xv + constant_of(D(0, j)) + xj));
    }
  } else if (a > 0) {
    {
      PieceBuilder own(P);
      for (unsigned l = 1; l <= n; ++l)
        if (other(l) && D(l, v) != inf) own.add(l, 0, tie_difference(D(l, v), D(0, v)));
      own.finish(out, e - a * (xv + constant_of(D(0, v))));
    }
    for (unsigned m = 1; m <= n; ++m) {
      if (!other(m) || D(m, v) == inf) continue;
      PieceBuilder piece(P);
      piece.add(0, m, tie_difference(D(0, v), D(m, v)));
      for (unsigned k = 1; k <= n; ++k)
        if (other(k) && k != m) piece.add(k, m, tie_difference(D(k, v), D(m, v)));
      const LinearExpression xm{Var(int(m))};
      piece.finish(out, e - a * (xv + constant_of(D(m, v)) - xm));
    }
  } else if (v == f) {
    if (D(v, 0) != inf) {
      PieceBuilder own(P);
      for (unsigned i = 1; i <= n; ++i)
        if (other(i) && D(i, 0) != inf) own.add(i, 0, tie_difference(D(i, 0), D(v, 0)));
      own.finish(out, e - a * (xv - constant_of(D(v, 0))));
    }
    for (unsigned i = 1; i <= n; ++i) {
      if (!other(i) || D(i, 0) == inf) continue;
      PieceBuilder piece(P);
      if (D(v, 0) != inf) piece.add(0, i, tie_difference(D(v, 0), D(i, 0)));
      for (unsigned k = 1; k <= n; ++k)
        if (other(k) && k != i && D(k, 0) != inf) piece.add(k, i, tie_difference(D(k, 0), D(i, 0)));
      const LinearExpression xi{Var(int(i))};
      piece.finish(out, e - a * (xv - constant_of(D(i, 0)) + xi));
    }
  } else {
    if (D(v, 0) != inf) {
      PieceBuilder own(P);
      for (unsigned i = 1; i <= n; ++i)
        if (other(i) && D(v, i) != inf) own.add(0, i, tie_difference(D(v, i), D(v, 0)));
      own.finish(out, e - a * (xv - constant_of(D(v, 0))));
    }
    for (unsigned i = 1; i <= n; ++i) {
      if (!other(i) || D(v, i) == inf) continue;
      PieceBuilder piece(P);
      if (D(v, 0) != inf) piece.add(i, 0, tie_difference(D(v, 0), D(v, i)));
      for (unsigned k = 1; k <= n; ++k)
        if (other(k) && k != i && D(v, k) != inf) piece.add(i, k, tie_difference(D(v, k), D(v, i)));
      const LinearExpression xi{Var(int(i))};
      piece.finish(out, e - a * (xv - constant_of(D(v, i)) - xi));
    }
  }
  return out;
}

std::vector<WorkPiece> CVSClassSp::eliminate(unsigned v, std::vector<WorkPiece> list, unsigned f,
                                             const std::vector<char>& done) const {
  std::vector<WorkPiece> out;
  out.reserve(list.size());
  const unsigned n = enabled_count();
  // priority[j]: the parent's j-th transition has priority over the fired
  // one, so it fires strictly after it.
  std::vector<char> priority;
  if (v == f) {
    priority.assign(n + 1, 0);
    const Transition* fired = enabled_transition(f - 1);
    for (unsigned j = 1; j <= n; ++j)
      priority[j] = j != f && enabled_transition(j - 1)->has_priority_over(*fired, bytes(),
                                                                          constant_memory());
  }
  for (WorkPiece& w : list) {
    DBM& P = w.region;
    if (v != f) {
      std::vector<WorkPiece> r = eliminate_piece(P, P, v, w.cost, f, done);
      for (WorkPiece& p : r) out.push_back(std::move(p));
      continue;
    }
    // The fired transition fires first somewhere in P exactly when no
    // other one must fire strictly before it (or at the same time, with
    // priority over it): P is closed, and the conditions x_f <= x_j all
    // leave x_f, so a cycle of the constrained matrix uses one of them.
    bool fires = true;
    for (unsigned j = 1; j <= n && fires; ++j) {
      if (j == f) continue;
      const time_bound b = P(j, f);
      if (b.is_negative() || (priority[j] && b.is_nonpositive())) fires = false;
    }
    if (!fires) continue;
    // Into the successor's coordinates: x_i becomes x_i - x_f, the firing
    // time from the moment of the firing; x_f is fixed to 0 there. For the
    // same reason the bounds below, through the reference once, are the
    // closed matrix.
    const bool involved = w.cost.coefficient(v) != 0;
    DBM D = involved ? DBM(P) : DBM(1);
    for (unsigned i = 1; i <= n; ++i) {
      if (i == f) {
        P(i, 0) = time_bound::le_zero;
        P(0, i) = time_bound::le_zero;
        continue;
      }
      P(i, 0) = P(i, f);
      // The diagonal term (j = i) is x_f - x_i <= 0, strict when i itself
      // has priority over the fired transition.
      time_bound lo = time_bound::le_zero;
      for (unsigned j = 1; j <= n; ++j) {
        time_bound b = P(j, i);
        if (priority[j]) b = b.to_strict();
        if (b < lo) lo = b;
      }
      P(0, i) = lo;
    }
    for (unsigned k = 1; k <= n; ++k)
      for (unsigned l = 1; l <= n; ++l) {
        const time_bound through = P(k, 0) + P(0, l);
        if (through < P(k, l)) P(k, l) = through;
      }
    // Row and column f are now those of the reference.
    std::vector<WorkPiece> r = eliminate_piece(involved ? D : P, P, v, w.cost, f, done);
    for (WorkPiece& p : r) out.push_back(std::move(p));
  }
  return out;
}

// --- construction -------------------------------------------------------------------

uint64_t CVSClassSp::successors_built = 0;
uint64_t CVSClassSp::pieces_built = 0;

CVSClassSp::CVSClassSp(const JobSettings& job) : VSClass(job), min_cost_(0) {
  pieces_.push_back({LinearExpression(), nullptr});
}

CVSClassSp* CVSClassSp::init(const JobSettings& job) { return new CVSClassSp(job); }

namespace {

std::vector<CVSClassSp::Piece> copy_pieces(const std::vector<CVSClassSp::Piece>& source) {
  std::vector<CVSClassSp::Piece> r;
  r.reserve(source.size());
  for (const CVSClassSp::Piece& p : source)
    r.push_back({p.cost, p.region ? std::make_unique<DBM>(*p.region) : nullptr});
  return r;
}

// Orders the pieces of a successor by expression, then by region bytes.
bool piece_less(const WorkPiece& a, const WorkPiece& b) {
  if (a.cost < b.cost) return true;
  if (b.cost < a.cost) return false;
  return a.region.compare_bytes(b.region) == 2;
}

}  // namespace

CVSClassSp::CVSClassSp(const CVSClassSp& source)
    : VSClass(source), pieces_(copy_pieces(source.pieces_)), min_cost_(source.min_cost_) {}

CVSClassSp::CVSClassSp(const CVSClassSp& source, const Instruction& instruction)
    : VSClass(source, instruction),
      pieces_(copy_pieces(source.pieces_)),
      min_cost_(source.min_cost_) {}

CVSClassSp::CVSClassSp(const CVSClassSp& source, OnePiece piece)
    : VSClass(source), min_cost_(source.min_cost_) {
  domain_ = source.region(piece.index);
  pieces_.push_back({source.pieces_[piece.index].cost, nullptr});
}

CVSClassSp* CVSClassSp::piece_class(size_t i) const { return new CVSClassSp(*this, OnePiece{i}); }

CVSClassSp::~CVSClassSp() = default;

CVSClassSp::CVSClassSp(CVSClassSp& parent, uint32_t position)
    : VSClass(parent, position), min_cost_(0) {
  const unsigned n = parent.enabled_count();
  const unsigned M = n + 1;
  const unsigned np = enabled_count();
  const unsigned N = np + 1;
  const unsigned f = position + 1;
  const CTS& model = *job().cts;
  uint8_t* pmemory = parent.bytes();
  uint8_t* constants = constant_memory();
  const bool refuse = job().nonneg_costs;
  const int32_t rate = model.cost_rate(pmemory, refuse);
  const int32_t cost_f = parent.enabled_transition(position)->firing_cost(pmemory, constants,
                                                                           refuse);

  // map[i]: the parent variable of successor variable i, M when newly
  // enabled; vanishing[k]: no successor variable comes from parent k.
  std::vector<int32_t> map(N);
  map[0] = 0;
  map_enabled_to_parent(parent, position, map.data(), 1);
  std::vector<char> vanishing(M, 1);
  for (unsigned i = 0; i < N; ++i)
    if (unsigned(map[i]) < M) vanishing[unsigned(map[i])] = 0;

  // The cost after the firing: the old cost, with every other variable now
  // measured from the firing, plus rate times the time spent (x_f) plus
  // the transition's cost.
  std::vector<WorkPiece> w;
  w.reserve(parent.pieces_.size());
  std::vector<int> c(M);
  const LinearExpression xf{Var(int(f))};
  for (const Piece& p : parent.pieces_) {
    p.cost.get_coefficients(M, c.data());
    int64_t s = rate;
    for (unsigned k = 0; k < M; ++k)
      if (k != f) s += c[k];
    if (s < INT32_MIN || s > INT32_MAX)
      fatal_at_site("overflow in adding linear expressions: " + p.cost.to_string() +
                    " and the cost rate " + std::to_string(rate));
    w.push_back({p.cost + int(s) * xf + cost_f, parent.region(p)});
  }

  std::vector<char> done(M, 0);
  done[0] = 1;
  w = parent.eliminate(f, std::move(w), f, done);
  done[f] = 1;
  for (unsigned k = 1; k <= n; ++k) {
    if (k == f || !vanishing[k]) continue;
    w = parent.eliminate(k, std::move(w), f, done);
    done[k] = 1;
  }

  // Into the successor's variables; a newly enabled transition ranges over
  // its static interval, as in the firing domain.
  std::vector<unsigned> U(M, N);
  for (unsigned i = 0; i < N; ++i)
    if (unsigned(map[i]) < M) U[unsigned(map[i])] = i;
  for (WorkPiece& p : w) {
    p.cost.remap(N, U.data());
    const DBM& R = p.region;
    DBM E = clock_domain::uninitialised(N);
    E(0, 0) = time_bound::le_zero;
    for (unsigned i = 1; i < N; ++i) {
      E(i, i) = time_bound::le_zero;
      const unsigned q = unsigned(map[i]);
      if (q == M) {
        E(i, 0) = domain_(i, 0);
        E(0, i) = domain_(0, i);
      } else {
        E(i, 0) = R(q, 0);
        E(0, i) = R(0, q);
      }
    }
    for (unsigned i = 1; i < N; ++i)
      for (unsigned j = 1; j < i; ++j) {
        const unsigned qi = unsigned(map[i]), qj = unsigned(map[j]);
        if (qi == M || qj == M) {
          E(i, j) = E(i, 0) + E(0, j);
          E(j, i) = E(j, 0) + E(0, i);
        } else {
          E(i, j) = R(qi, qj);
          E(j, i) = R(qj, qi);
        }
      }
    p.region = std::move(E);
  }

  // Duplicates go; then a piece that another is nowhere cheaper than, on a
  // region inside the other's, goes.
  std::stable_sort(w.begin(), w.end(), piece_less);
  std::vector<WorkPiece> kept;
  kept.reserve(w.size());
  for (WorkPiece& s : w) {
    if (!kept.empty() && !piece_less(kept.back(), s)) continue;
    kept.push_back(std::move(s));
  }
  for (WorkPiece& s : kept) {
    bool dominated = false;
    for (auto t = pieces_.begin(); t != pieces_.end();) {
      const DBM& tr = *t->region;
      const DBMRelation r = tr.relation(s.region);
      if (r == DBM_INCLUDED && tr.minimize(t->cost - s.cost) >= zero) {
        t = pieces_.erase(t);
        continue;
      }
      if ((r == DBM_EQUAL || r == DBM_INCLUDES) && s.region.minimize(s.cost - t->cost) >= zero)
        dominated = true;
      ++t;
    }
    if (!dominated)
      pieces_.push_back({std::move(s.cost), std::make_unique<DBM>(std::move(s.region))});
  }

  ++successors_built;
  pieces_built += pieces_.size();
  min_cost_ = Avalue::infinity;
  for (const Piece& p : pieces_) {
    const Avalue m = p.region->minimize(p.cost);
    if (m < min_cost_) min_cost_ = m;
  }
}

// --- entries ---------------------------------------------------------------------------

bool CVSClassSp::contains(const PWNode& other) const {
  const auto& o = static_cast<const CVSClassSp&>(other);
  if (!VSClass::contains(other)) return false;
  if (o.pieces_.empty()) return true;
  if (pieces_.empty()) return false;
  return o.region(0).minimize(o.pieces_[0].cost - pieces_[0].cost) >= zero;
}

PWNiterator* CVSClassSp::successors() { return new CVSCiterator(this); }

RIncStorage* CVSClassSp::rinc_storage() { return new CVSClassRIncStorage(*this); }

MergeStorage* CVSClassSp::merge_storage() const {
  fatal_at_job("Merge convergence not available with costs");
}

EqStorage* CVSClassSp::eq_storage() const {
  fatal_at_job("Equality convergence not available with costs");
}

PWNode* CVSClassSp::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new CVSClassSp(*this, *instruction);
  return new CVSClassSp(*this);
}

VSState* CVSClassSp::successor(uint32_t position) { return new CVSClassSp(*this, position); }

bool CVSClassSp::set_firing_date(uint32_t position, const SExpression& date,
                                 int32_t denominator) {
  const bool result = VSClass::set_firing_date(position, date, denominator);
  if (date.is_null()) return result;
  const int64_t v = date.evaluate(bytes(), constant_memory()).to_integer();
  const int c = int(std::max<int64_t>(std::min<int64_t>(v, INT32_MAX), -INT32_MAX));
  for (auto p = pieces_.begin(); p != pieces_.end();) {
    // The domain itself is already fixed to the date.
    if (p->region) {
      p->region->constrain(position + 1, 0, time_bound(c, true));
      if (!p->region->is_empty()) p->region->constrain(0, position + 1, time_bound(-c, true));
    }
    if (region(*p).is_empty()) {
      p = pieces_.erase(p);
    } else {
      ++p;
    }
  }
  return result;
}

std::string CVSClassSp::to_string() const {
  std::ostringstream s;
  s << VSClass::to_string() << "\n";
  const unsigned n = enabled_count();
  std::vector<std::string> names;
  names.reserve(n + 1);
  names.emplace_back("0");
  for (unsigned i = 0; i < n; ++i) names.push_back(enabled_transition(i)->name());
  for (const Piece& p : pieces_) s << " c >= " << p.cost.to_string_labels(names) << "\n";
  s << "\n";
  const CTS* m = model();
  s << "local cost = " << (m == nullptr ? 0 : m->cost_rate(bytes(), false)) << "\n";
  s << "mincost = " << cost().to_string();
  return s.str();
}

// --- successor iterator -----------------------------------------------------------------

CVSCiterator::~CVSCiterator() {
  if (pending_ != nullptr) pending_->release();
}

PWNode* CVSCiterator::next() {
  for (;;) {
    if (pending_ == nullptr) {
      PWNode* s = VSSiterator::next();
      if (s == nullptr) return nullptr;
      pending_ = static_cast<CVSClassSp*>(s);
      next_piece_ = 0;
    }
    if (pending_->pieces().empty()) {
      pending_->release();
      pending_ = nullptr;
      continue;
    }
    // A copy of the pending successor: one more live child of the state.
    PWNode* piece = pending_->piece_class(next_piece_);
    if (++next_piece_ == pending_->pieces().size()) {
      pending_->release();
      pending_ = nullptr;
      next_piece_ = 0;
    }
    return piece;
  }
}

// --- inclusion storage ------------------------------------------------------------------

CVSClassRIncStorage::CVSClassRIncStorage(CVSClassSp& state)
    : VSClassRIncStorage(state), cost_expr_(state.pieces().front().cost) {}

bool CVSClassRIncStorage::contains(const PWNode& node) const {
  if (!VSClassRIncStorage::contains(node)) return false;
  const auto& o = static_cast<const CVSClassSp&>(node);
  return o.region(0).minimize(o.pieces().front().cost - cost_expr_) >= zero;
}

bool CVSClassRIncStorage::is_contained_in(const PWNode& node) const {
  if (!VSClassRIncStorage::is_contained_in(node)) return false;
  const auto& o = static_cast<const CVSClassSp&>(node);
  return domain().minimize(cost_expr_ - o.pieces().front().cost) >= zero;
}

}  // namespace tivak
