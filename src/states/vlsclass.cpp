#include "states/vlsclass.hpp"

#include <cassert>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/pdbm.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/presult.hpp"

namespace tivak {

namespace {

// How a parameter domain meets the polyhedra of the results: the
// successor's regions and the results are built as polyhedra over the p
// parameters. An interval becomes a one-dimensional polyhedron; without a
// parameter it only says true or false.
Polyhedron to_polyhedron(const Polyhedron& c, unsigned) { return c; }
Polyhedron to_polyhedron(const PInterval& c, unsigned p) {
  if (p == 0) return Polyhedron(0, !c.is_empty());
  return Polyhedron(c);
}
template <typename T>
T from_polyhedron(const Polyhedron& p);
template <>
Polyhedron from_polyhedron<Polyhedron>(const Polyhedron& p) {
  return p;
}
template <>
PInterval from_polyhedron<PInterval>(const Polyhedron& p) {
  return PInterval(p);
}

uint32_t params_of(const JobSettings& job) { return job.cts == nullptr ? 0 : job.cts->nparams(); }

template <typename T>
const VLSClass<T>& as_split(const PWNode& node) {
  return static_cast<const VLSClass<T>&>(node);
}

const LinearExpression zero;

// The operator of the complement of at_most_op's constraint (3 <=, 4 <).
int above_op(int at_most) { return at_most == 3 ? 1 : 0; }

}  // namespace

// --- construction -------------------------------------------------------------------

template <typename T>
LinearExpression VLSClass<T>::linear_form(const SExpression& e, uint8_t* memory) const {
  const std::unique_ptr<LinearExpression> l(e.linear_expression(memory, constant_memory()));
  return *l;
}

template <typename T>
VLSClass<T>::VLSClass(const JobSettings& job) : VSState(job), nparams_(params_of(job)) {
  const unsigned n = enabled_count() + 1;
  const unsigned p = nparams_;
  uint8_t* memory = bytes();
  Piece piece(n, p);
  Polyhedron P(p, true);
  piece(0, 0) = zero;
  for (unsigned i = 1; i < n; ++i) {
    const TimeInterval& interval = enabled_transition(i - 1)->interval();
    // An open end makes its entry strict; the sums built from it inherit it.
    piece(i, 0) = interval.upper_infinite()
                      ? LinearExpression(Avalue::infinity)
                      : interval.upper_entry(linear_form(interval.upper(), memory));
    piece(0, i) = interval.lower_entry(zero - linear_form(interval.lower(), memory));
    // The lower bound is not negative; the interval is not empty.
    P.add_constraint(piece(0, i), 3);
    if (!interval.upper_infinite()) {
      const bool open = interval.left_open() || interval.right_open();
      P.add_constraint(piece(i, 0) + piece(0, i), open ? 1 : 0);
    }
    piece(i, i) = zero;
    for (unsigned j = 1; j < i; ++j) {
      piece(i, j) = piece(i, 0) + piece(0, j);
      piece(j, i) = piece(j, 0) + piece(0, i);
    }
  }
  if (job.integer_params || job.ihc) {
    for (unsigned k = 0; k < p; ++k) P.add_constraint(LinearExpression(Var(int(k))), 0);
  }
  const CTS* m = model();
  if (m != nullptr) {
    for (auto t = m->transitions_begin(); t != m->transitions_end(); ++t) {
      const TimeInterval& interval = t->interval();
      const LinearExpression lower = linear_form(interval.lower(), memory);
      P.add_constraint(lower, 0);
      if (interval.upper_infinite()) continue;
      const bool open = interval.left_open() || interval.right_open();
      P.add_constraint(lower - linear_form(interval.upper(), memory), open ? 4 : 3);
    }
    if (!m->parameter_constraint().is_null()) {
      const std::unique_ptr<Polyhedron> c(
          m->parameter_constraint().linear_constraint(memory, constant_memory(), p));
      c->add_space_dimensions_and_embed(p - c->space_dimension());
      P.intersection_assign(*c);
    }
  }
  piece.add_pconstraint(from_polyhedron<T>(P));
  if (job.integer_params) piece.integer_hull_assign();
  pieces_.push_back(std::move(piece));
}

template <typename T>
VLSClass<T>::VLSClass(const VLSClass& source)
    : VSState(source), nparams_(source.nparams_), pieces_(source.pieces_) {}

template <typename T>
VLSClass<T>::~VLSClass() = default;

template <typename T>
VLSClass<T>* VLSClass<T>::init(const JobSettings& job) {
  debug_log_start("init");
  auto* s = new VLSClass(job);
  debug_log_stop("init");
  return s;
}

// --- firing ------------------------------------------------------------------------------

template <typename T>
T VLSClass<T>::firing_region(const Piece& m, uint32_t position) const {
  Polyhedron region = to_polyhedron(m.constraint(), nparams_);
  const unsigned n = m.dimension();
  const Transition* t = enabled_transition(position);
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  // Transition position fires no later than any other, and strictly
  // earlier than one with priority over it. A strict bound on the difference
  // (an open interval end) needs a positive room as well. The emptiness test
  // comes once, at the end: the region only shrinks.
  for (unsigned k = 1; k < n; ++k) {
    if (k == position + 1) continue;
    const LinearExpression& e = m(k, position + 1);
    const bool priority = enabled_transition(k - 1)->has_priority_over(*t, memory, constants);
    const bool strict = !e.constant().is_infinite() && e.constant().has_epsilon();
    region.add_constraint(e, priority || strict ? 1 : 0);
  }
  return from_polyhedron<T>(region);
}

template <typename T>
bool VLSClass<T>::firable_noallow(uint32_t position) {
  for (const Piece& m : pieces_) {
    if (!firing_region(m, position).is_empty()) return true;
  }
  return false;
}

template <typename T>
PResult* VLSClass<T>::firability_noallow(uint32_t position) {
  Polyhedron u(nparams_, false);
  for (const Piece& m : pieces_) {
    const T r = firing_region(m, position);
    if (!r.is_empty()) u.union_assign(to_polyhedron(r, nparams_));
  }
  return new PRPoly(u);
}

template <typename T>
PResult* VLSClass<T>::stops_at_bound(const RunBound& bound) {
  assert(bound.domains && "a class needs the model instrumented for firing domains");
  const uint32_t n = enabled_count();
  const unsigned r = enabled_position(bound.reference) + 1;
  uint8_t* memory = bytes();
  // Per position that may fire: the carrier's variable, the width and the
  // strictness (the parameter domain keeps every interval non-empty).
  struct Candidate {
    unsigned c, position;
    LinearExpression width;
    bool strict;
  };
  std::vector<Candidate> candidates;
  for (uint32_t k = 0; k < n; ++k) {
    const Transition* t = enabled_transition(k);
    if (!allows(k)) continue;
    const TimeInterval& interval = t->interval();
    if (interval.upper_infinite()) refuse_unbounded_at_bound(bound, *t);
    candidates.push_back({enabled_position(bound.carriers[t->id()]) + 1, k + 1,
                          linear_form(interval.upper(), memory) -
                              linear_form(interval.lower(), memory),
                          !interval.left_open() && !bound.open});
  }
  // Intersects p with e - width >= 0 (> 0 when strict or e is), nothing
  // for an infinite e.
  auto above = [](Polyhedron& p, const LinearExpression& e, const LinearExpression& width,
                  bool strict) {
    if (e.constant().is_infinite()) return;
    p.add_constraint(e - width, strict || e.constant().has_epsilon() ? 1 : 0);
  };
  const LinearExpression none;
  Polyhedron u(nparams_, false);
  for (const Piece& m : pieces_) {
    const Polyhedron domain = to_polyhedron(m.constraint(), nparams_);
    Polyhedron region = domain;
    // At the bound itself (theta_r = 0) a state also stops where the only
    // transitions that could fire at once fire at once nowhere in the
    // piece, as one of higher priority than the transition fired last (it
    // fires strictly after it). (An open bound is never reached: such a
    // transition fires before it.)
    Polyhedron at_bound = bound.open ? Polyhedron(nparams_, false) : domain;
    above(at_bound, m(0, r), none, false);
    above(at_bound, m(r, 0), none, false);
    for (const Candidate& x : candidates) {
      above(region, m(x.c, r), x.width, x.strict);
      if (at_bound.is_empty()) continue;
      Polyhedron at_once = domain;
      above(at_once, m(0, x.position), none, false);
      if (at_once.is_empty()) continue;
      above(at_bound, m(x.c, r), x.width, x.strict);
      above(at_bound, m(x.c, 0), x.width, x.strict);
    }
    if (!region.is_empty()) u.union_assign(region);
    if (!at_bound.is_empty()) u.union_assign(at_bound);
  }
  return new PRPoly(u);
}

template <typename T>
PResult* VLSClass<T>::fire_constraint(uint32_t index) {
  const uint32_t pos = enabled_position(index);
  // A transition that is not enabled constrains nothing; the universe
  // keeps the parameters' dimensions so that it combines with the others.
  if (pos == enabled_count()) return new PRPoly(nparams_, true);
  const std::unique_ptr<PResult> r(firability_noallow(pos));
  Polyhedron c = r->constraint();
  c.remove_higher_space_dimensions(nparams_);
  return new PRPoly(c);
}

namespace {

// The candidates of one lower bound still to be settled by splitting.
struct Pending {
  unsigned clock;
  std::vector<LinearExpression> candidates;
};

}  // namespace

template <typename T>
VLSClass<T>::VLSClass(VLSClass& parent, uint32_t f)
    : VSState(parent, parent.enabled_transition(f)), nparams_(parent.nparams_) {
  const unsigned n = parent.enabled_count() + 1;  // the parent's dimension
  const unsigned nn = enabled_count() + 1;
  const unsigned p = nparams_;
  const unsigned fc = f + 1;  // the fired transition's clock
  std::vector<int32_t> g(nn);
  g[0] = 0;
  map_enabled_to_parent(parent, f, g.data(), 1);
  const Transition* tf = parent.enabled_transition(f);
  uint8_t* pmemory = parent.bytes();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  // Which parent clocks have priority over the fired transition.
  std::vector<bool> prior(n, false);
  for (unsigned k = 1; k < n; ++k)
    prior[k] = parent.enabled_transition(k - 1)->has_priority_over(*tf, pmemory, constants);

  std::vector<Avalue> values;
  std::vector<Pending> pending;
  std::vector<Piece> work;
  std::vector<Piece> next;
  for (const Piece& M : parent.pieces_) {
    const T F = parent.firing_region(M, f);
    if (F.is_empty()) continue;
    Piece L(nn, p);
    L.set_pconstraint(F);

    // Parameters that the firing fixes are replaced by their values.
    values.clear();
    bool fixed = false;
    {
      const Polyhedron C = to_polyhedron(L.constraint(), p);
      std::vector<Avalue> v(p, Avalue::infinity);
      for (unsigned w = 0; w < p; ++w) {
        const LinearExpression x{Var(int(w))};
        const Avalue lo = C.minimize(x);
        const Avalue hi = -C.minimize(zero - x);
        if (lo == hi) {
          v[w] = lo;
          fixed = true;
        }
      }
      if (fixed) values = std::move(v);
    }
    const auto inst = [&](const LinearExpression& e) { return e.instantiate(values); };

    L(0, 0) = zero;
    pending.clear();
    for (unsigned j = 1; j < nn; ++j) {
      const unsigned gj = unsigned(g[j]);
      if (gj == n) {
        const TimeInterval& interval = enabled_transition(j - 1)->interval();
        L(j, 0) = interval.upper_infinite()
                      ? LinearExpression(Avalue::infinity)
                      : interval.upper_entry(inst(linear_form(interval.upper(), memory)));
        L(0, j) = interval.lower_entry(zero - inst(linear_form(interval.lower(), memory)));
        continue;
      }
      L(j, 0) = inst(M(gj, fc));
      L(0, j) = zero;
      // The diagonal term (k = gj) is x_f - x_gj <= 0, strict when gj itself
      // has priority over the fired transition: it fires strictly later.
      std::vector<LinearExpression> candidates;
      for (unsigned k = 1; k < n; ++k) {
        LinearExpression c = inst(M(k, gj));
        if (prior[k]) c.strictify();
        LDBM<T>::add_reduce(candidates, c);
      }
      if (candidates.size() == 1) {
        L(0, j) = candidates.front();
      } else {
        pending.push_back({j, std::move(candidates)});
      }
    }
    for (unsigned l = 1; l < nn; ++l) {
      L(l, l) = zero;
      for (unsigned m = 1; m < l; ++m) {
        L(l, m) = L(l, 0) + L(0, m);
        L(m, l) = L(m, 0) + L(0, l);
      }
    }

    // One piece per candidate of each unsettled lower bound, on the part of
    // the parameter space where it is the smallest, epsilon parts counted
    // (a strict candidate beats an exact one of the same rational value;
    // remaining ties go to the first).
    work.clear();
    work.push_back(std::move(L));
    for (const Pending& pj : pending) {
      const unsigned j = pj.clock;
      const std::vector<LinearExpression>& c = pj.candidates;
      next.clear();
      for (const Piece& X : work) {
        for (size_t o = 0; o < c.size(); ++o) {
          Polyhedron region = to_polyhedron(X.constraint(), p);
          for (size_t q = 0; q < c.size(); ++q) {
            if (q == o) continue;
            const LinearExpression d = c[o] - c[q];
            region.add_constraint(d, at_most_op(d, q > o));
          }
          if (region.is_empty()) continue;
          Piece Y(X);
          Y.set_pconstraint(from_polyhedron<T>(region));
          Y(0, j) = c[o];
          for (unsigned v = 1; v < nn; ++v) {
            if (v != j) Y(v, j) = Y(v, 0) + c[o];
          }
          next.push_back(std::move(Y));
        }
      }
      work.swap(next);
    }

    // The differences of persistent transitions are also bounded by the
    // parent's, which the firing does not change.
    for (unsigned d = 1; d < nn; ++d) {
      if (unsigned(g[d]) == n) continue;
      for (unsigned x = 1; x < nn; ++x) {
        if (x == d || unsigned(g[x]) == n) continue;
        const LinearExpression e = inst(M(unsigned(g[d]), unsigned(g[x])));
        next.clear();
        for (Piece& X : work) {
          const LinearExpression D = X(d, x) - e;
          if (D.is_nonpositive()) {
            next.push_back(std::move(X));
            continue;
          }
          if (D.is_nonnegative()) {
            X(d, x) = e;
            next.push_back(std::move(X));
            continue;
          }
          // A keeps the piece's entry where it is the smaller (a strict
          // entry where the rational parts meet an exact e), B takes e.
          const int keep = at_most_op(D, false);
          T A = X.pconstraint();
          A.add_constraint(D, keep);
          T B = X.pconstraint();
          B.add_constraint(D, above_op(keep));
          if (!A.is_empty()) {
            Piece Y(X);
            Y.set_pconstraint(A);
            next.push_back(std::move(Y));
          }
          if (!B.is_empty()) {
            X(d, x) = e;
            X.set_pconstraint(B);
            next.push_back(std::move(X));
          }
        }
        work.swap(next);
      }
    }
    for (Piece& X : work) pieces_.push_back(std::move(X));
  }

  if (job().integer_params) {
    size_t kept = 0;
    for (size_t k = 0; k < pieces_.size(); ++k) {
      pieces_[k].integer_hull_assign();
      if (pieces_[k].constraint().is_empty()) continue;
      if (kept != k) pieces_[kept] = std::move(pieces_[k]);
      ++kept;
    }
    pieces_.resize(kept, Piece(0, 0));
  }
}

template <typename T>
VSState* VLSClass<T>::successor(uint32_t position) {
  debug_log_start("Succ");
  auto* c = new VLSClass(*this, position);
  debug_log_stop("Succ");
  return c;
}

template <typename T>
bool VLSClass<T>::set_firing_date(uint32_t, const SExpression& date, int32_t denominator) {
  if (!date.is_null()) fatal_at_job("set_firing_date: not implemented for LDBMs");
  if (denominator != 1) {
    std::cerr << warning_prefix(use_colors)
              << "set_firing_date: denominator different from 1 ignored (normal state classes)"
              << std::endl;
  }
  return true;
}

template <typename T>
PWNode* VLSClass<T>::copy(const Instruction* instruction) const {
  if (instruction != nullptr)
    fatal_at_job("instructions on split parametric DBM state classes not available yet");
  return new VLSClass(*this);
}

// --- comparison --------------------------------------------------------------------

template <typename T>
bool VLSClass<T>::contains(const std::vector<Piece>& a, const std::vector<Piece>& b) {
  for (const Piece& y : b) {
    bool covered = false;
    for (const Piece& x : a) {
      if (x.contains(y)) {
        covered = true;
        break;
      }
    }
    if (!covered) return false;
  }
  return true;
}

template <typename T>
bool VLSClass<T>::key_less(const PWNode& other) const {
  return VSState::key_less(other);
}

template <typename T>
bool VLSClass<T>::equals(const PWNode& other) const {
  return VSState::equals(other);
}

template <typename T>
int VLSClass<T>::compare(const PWNode& other) const {
  if (!VSState::equals(other)) return 2;
  const std::vector<Piece>& theirs = as_split<T>(other).pieces_;
  if (!contains(theirs, pieces_)) return 2;
  return contains(pieces_, theirs) ? 0 : 1;
}

template <typename T>
bool VLSClass<T>::contains(const PWNode& other) const {
  return equals(other) && contains(pieces_, as_split<T>(other).pieces_);
}

template <typename T>
bool VLSClass<T>::restriction(const PResult&) {
  return false;
}

// --- passed lists and storages -------------------------------------------------------

template <typename T>
PassedList* VLSClass<T>::init_passed(WaitingList& waiting, uint32_t key_length,
                                     bool check_ancestors) const {
  const int32_t method = job().convergence;
  if (method == 4) return new PassedVOff();
  if (method == 5) return new PassedRInc(check_ancestors, waiting, key_length);
  return new PassedVMerge(key_length, check_ancestors);
}

template <typename T>
PassedGN* VLSClass<T>::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  if (job().convergence == 0) return new PassedGNEqNC(3, state_size(), forward, backward);
  return new PassedGNInc(3, state_size(), forward, backward);
}

template <typename T>
RIncStorage* VLSClass<T>::rinc_storage() {
  return new VLSClassRIncStorage<T>(*this);
}

template <typename T>
MergeStorage* VLSClass<T>::merge_storage() const {
  return new VLSClassMergeStorage<T>(*this);
}

template <typename T>
EqStorage* VLSClass<T>::eq_storage() const {
  fatal_at_job("Equality convergence not available with polyhedra");
}

template <typename T>
VLSClassRIncStorage<T>::VLSClassRIncStorage(VLSClass<T>& state)
    : VSStateRIncStorage(state), pieces_(state.pieces()) {}

template <typename T>
bool VLSClassRIncStorage<T>::contains(const PWNode& node) const {
  return VLSClass<T>::contains(pieces_, as_split<T>(node).pieces());
}

template <typename T>
bool VLSClassRIncStorage<T>::is_contained_in(const PWNode& node) const {
  return VLSClass<T>::contains(as_split<T>(node).pieces(), pieces_);
}

template <typename T>
VLSClassMergeStorage<T>::VLSClassMergeStorage(const VLSClass<T>& state)
    : pieces_(state.pieces()) {}

template <typename T>
bool VLSClassMergeStorage<T>::addr(PWNode& node, const PResult* restriction) {
  std::vector<LDBM<T>>& in = static_cast<VLSClass<T>&>(node).pieces();
  if (restriction == nullptr) {
    for (size_t r = 0; r < pieces_.size() && !in.empty();) {
      bool removed = false;
      for (size_t q = 0; q < in.size();) {
        if (pieces_[r].contains(in[q])) {
          in.erase(in.begin() + long(q));
        } else if (in[q].contains(pieces_[r])) {
          pieces_.erase(pieces_.begin() + long(r));
          removed = true;
          break;
        } else {
          ++q;
        }
      }
      if (!removed) ++r;
    }
  } else {
    const NNCPowerset ps = restriction->constraint().powerset();
    std::vector<Polyhedron> disjuncts;
    for (auto it = ps.begin(); it != ps.end(); ++it) {
      NNCPowerset one(it->pointset().space_dimension(), PPL::EMPTY);
      one.add_disjunct(it->pointset());
      disjuncts.emplace_back(one);
    }
    const unsigned p = params_of(node.job());
    std::vector<T> regions;
    for (size_t q = 0; q < in.size();) {
      regions.clear();
      for (const Polyhedron& d : disjuncts) {
        Polyhedron rho = to_polyhedron(in[q].constraint(), p);
        rho.intersection_assign(d);
        regions.push_back(from_polyhedron<T>(rho));
      }
      bool removed = false;
      for (size_t r = 0; r < pieces_.size() && !removed;) {
        if (pieces_[r].contains(in[q])) {
          removed = true;
        } else if (in[q].contains(pieces_[r])) {
          pieces_.erase(pieces_.begin() + long(r));
        } else {
          size_t count = 0;
          for (const T& rho : regions) count += pieces_[r].contains_restricted(in[q], rho) ? 1 : 0;
          if (count == regions.size()) removed = true;
          ++r;
        }
      }
      if (removed) {
        in.erase(in.begin() + long(q));
      } else {
        ++q;
      }
    }
  }
  if (in.empty()) return false;
  pieces_.insert(pieces_.end(), in.begin(), in.end());
  return true;
}

template <typename T>
bool VLSClassMergeStorage<T>::covers(const PWNode& node) const {
  return VLSClass<T>::contains(pieces_, as_split<T>(node).pieces());
}

// --- results and queries ---------------------------------------------------------------

template <typename T>
PResult* VLSClass<T>::init_result(bool value) const {
  return new PRPoly(nparams_, value);
}

template <typename T>
PResult& VLSClass<T>::compute_rc() {
  Polyhedron u(nparams_, false);
  for (const Piece& m : pieces_) u.union_assign(to_polyhedron(m.constraint(), nparams_));
  rc_.reset(new PRPoly(u));
  return *rc_;
}

namespace {

// The bound entry (i, j) of every piece, when none reads a parameter: the
// largest of them in `most` (pieces whose entry has no bound make it plus
// infinity). False when some entry reads a parameter.
template <typename T>
bool largest_constant_entry(const std::vector<LDBM<T>>& pieces, unsigned i, unsigned j,
                            Avalue& most) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const LinearExpression& e = pieces[k](i, j);
    if (!e.terms().empty()) return false;
    const Avalue v = e.constant().is_infinite() ? Avalue::infinity
                                                : e.constant() / e.denominator();
    if (k == 0 || most < v) most = v;
  }
  return true;
}

}  // namespace

// The delay bounds of the transition over the pieces, as the parametric
// classes read theirs: a bound that reads a parameter, or a transition not
// enabled, gives none (absent).
template <typename T>
void VLSClass<T>::min_clockval(const Transition& transition, int32_t& numerator,
                               int32_t& denominator, bool& strict, bool& infinite,
                               bool& absent) const {
  numerator = 0;
  denominator = 1;
  strict = false;
  infinite = false;
  absent = true;
  const uint32_t pos = enabled_position(transition.id());
  Avalue most;
  if (pos == enabled_count() || pieces_.empty() ||
      !largest_constant_entry(pieces_, 0, pos + 1, most))
    return;
  absent = false;
  // A piece without lower bound: firing times are never negative.
  if (most.is_infinite()) return;
  const Avalue low = -most;
  numerator = low.numerator();
  denominator = low.denominator();
  strict = low.has_epsilon();
}

template <typename T>
void VLSClass<T>::max_clockval(const Transition& transition, int32_t& numerator,
                               int32_t& denominator, bool& strict, bool& infinite,
                               bool& absent) const {
  numerator = 0;
  denominator = 1;
  strict = true;
  infinite = true;
  absent = true;
  const uint32_t pos = enabled_position(transition.id());
  Avalue most;
  if (pos == enabled_count() || pieces_.empty() ||
      !largest_constant_entry(pieces_, pos + 1, 0, most))
    return;
  absent = false;
  if (most.is_infinite()) return;
  numerator = most.numerator();
  denominator = most.denominator();
  strict = most.has_epsilon();
  infinite = false;
}

// --- text --------------------------------------------------------------------------------

template <typename T>
std::string VLSClass<T>::to_string() const {
  std::ostringstream s;
  s << VSState::to_string() << "\n";
  const uint32_t n = enabled_count();
  std::vector<std::string> labels(nparams_);
  if (const CTS* m = model()) {
    for (auto q = m->parameters_begin(); q != m->parameters_end(); ++q) {
      if (!q->is_constant() && q->poly_index() < nparams_) labels[q->poly_index()] = q->name();
    }
  }
  labels.push_back("0");
  for (uint32_t k = 0; k < n; ++k) labels.push_back(enabled_transition(k)->name());
  const std::string separator(104, '.');
  for (size_t k = 0; k < pieces_.size(); ++k) {
    if (k > 0) s << "\n";
    s << separator << "\n" << pieces_[k].to_string_labels(labels, nparams_);
  }
  return s.str();
}

template class VLSClass<Polyhedron>;
template class VLSClassRIncStorage<Polyhedron>;
template class VLSClassMergeStorage<Polyhedron>;
template class VLSClass<PInterval>;
template class VLSClassRIncStorage<PInterval>;
template class VLSClassMergeStorage<PInterval>;

}  // namespace tivak
