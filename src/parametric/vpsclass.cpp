/*
 * Builds and compares the matrices of a parametric state class. The initial class fills its matrix
 * from static intervals and the admissible parameter domain; a successor is derived from its
 * parent's matrix, under the parameter constraint that lets the chosen transition fire first.
 * Firability drives the rest: it filters transitions, yields parameter results and becomes the
 * successor's constraint, so each step can only narrow the parameters. The storages hold matrix
 * copies and decide by inclusion whether a newly reached class brings anything new.
 */
#include "parametric/vpsclass.hpp"

#include <cassert>
#include <iostream>
#include <type_traits>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/polyhedron_ppl.hpp"
#include "numeric/utils.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/presult.hpp"

namespace tivak {

namespace {

uint32_t params_of(const JobSettings& job) { return job.cts == nullptr ? 0 : job.cts->nparams(); }

// A parameter polyhedron as a domain of type T.
template <class T>
T from_polyhedron(const Polyhedron& p);
// The general template above has no body, so a domain type other than the two specialised here
// would fail to link.
template <>
Polyhedron from_polyhedron<Polyhedron>(const Polyhedron& p) {
  return p;
}
template <>
PInterval from_polyhedron<PInterval>(const Polyhedron& p) {
  return PInterval(p);
}

template <class T>
const VPSClass<T>& as_class(const PWNode& node) {
  // The cast is unchecked: the node must really be a class over the same T. Callers that compare
  // whole nodes test the discrete part first.
  return static_cast<const VPSClass<T>&>(node);
}

// A reusable index map of at least n entries.
int32_t* index_buffer(size_t n) {
  // One static buffer serves all calls and may move when it grows, so a returned map is good only
  // until the next call. Old entries stay in it; the caller must fill those it reads.
  static std::vector<int32_t> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

}  // namespace

// --- construction -------------------------------------------------------------------

template <class T>
VPSClass<T>::VPSClass(const JobSettings& job)
    : VSState(job),
      nparams_(params_of(job)),
      domain_(std::make_unique<PDBM<T>>(enabled_count() + 1, nparams_)) {
  PDBM<T>& M = *domain_;
  const unsigned n = enabled_count() + 1;
  const LinearExpression zero;
  M(0, 0) = PDBMCoeff<T>(zero);
  // An infinite upper bound leaves M(i, 0) without an expression, which means no bound.
  for (unsigned i = 1; i < n; ++i) {
    const TimeInterval& interval = enabled_transition(i - 1)->interval();
    if (!interval.upper_infinite())
      M(i, 0) = PDBMCoeff<T>(interval.upper_entry(linear_form(interval.upper())));
    M(0, i) = PDBMCoeff<T>(interval.lower_entry(zero - linear_form(interval.lower())));
    M(i, i) = PDBMCoeff<T>(zero);
    for (unsigned j = 1; j < i; ++j) {
      // Enabling dates coincide here, so a difference is bounded by one upper end minus the other
      // lower end. With [1, 3] for i and [2, 5] for j, x_i - x_j <= 3 - 2 = 1 and x_j - x_i <= 5 -
      // 1 = 4. Keeping j below i ensures that row and column 0 are already filled for both.
      M(i, j) = M(i, 0) + M(0, j);
      M(j, i) = M(j, 0) + M(0, i);
    }
  }

  T P(nparams_, true);
  if (const CTS* m = model()) {
    // The domain covers all transitions of the model, not just the enabled ones, so later classes
    // can rely on intervals being well formed when a transition becomes enabled.
    for (auto t = m->transitions_begin(); t != m->transitions_end(); ++t) {
      const TimeInterval& interval = t->interval();
      const LinearExpression lower = linear_form(interval.lower());
      P.add_constraint(lower, 0);
      if (interval.upper_infinite()) continue;
      const bool open = interval.left_open() || interval.right_open();
      P.add_constraint(lower - linear_form(interval.upper()), open ? 4 : 3);
    }
    if (!m->parameter_constraint().is_null()) {
      const std::unique_ptr<Polyhedron> c(
          m->parameter_constraint().linear_constraint(bytes(), constant_memory(), nparams_));
      // The constraint may mention fewer dimensions than there are parameters. The added ones are
      // unconstrained, which matches the dimension of P without excluding any valuation.
      if (c->space_dimension() < nparams_)
        c->add_space_dimensions_and_embed(nparams_ - c->space_dimension());
      P.intersection_assign(from_polyhedron<T>(*c));
    }
  }
  M.add_pconstraint(P);
}

template <class T>
VPSClass<T>::VPSClass(VPSClass& parent, uint32_t f)
    : VSState(parent, parent.enabled_transition(f)),
      nparams_(parent.nparams_),
      domain_(std::make_unique<PDBM<T>>(enabled_count() + 1, nparams_)) {
  const PDBM<T>& S = *parent.domain_;
  PDBM<T>& M = *domain_;
  // The base constructor has already computed the successor's discrete state, so n counts its
  // enabled transitions while N counts the parent's. Matrix indices are enabled positions plus
  // one, hence F.
  const unsigned n = enabled_count() + 1;
  const unsigned N = parent.enabled_count() + 1;
  const unsigned F = f + 1;

  int32_t* map = index_buffer(n);
  // The map takes a successor index to the parent index of the same transition. The value N, one
  // past the parent's last index, marks a newly enabled transition.
  map[0] = 0;
  map_enabled_to_parent(parent, f, map, 1);

  // This must precede the search for fixed parameters and the sums below, which all read C.
  // Firability starts from the parent's own constraint, so that constraint is inherited too.
  M.add_pconstraint(parent.firability(f));
  const T& C = M.constraint();

  // The parameters the firing pins down are replaced by their values in
  // every bound of the successor.
  std::vector<Avalue> fixed(nparams_, Avalue::infinity);
  bool any_fixed = false;
  for (unsigned k = 0; k < nparams_; ++k) {
    const LinearExpression p{Var(int(k))};
    // The maximum of p is obtained as minus the minimum of -p. If C forces p = 3, the two minima
    // are 3 and -3, so lo and hi are both 3 and p is replaced by 3.
    const Avalue lo = C.minimize(p);
    const Avalue hi = -C.minimize(LinearExpression() - p);
    if (lo == hi) {
      fixed[k] = lo;
      any_fixed = true;
    }
  }
  // Infinity marks a parameter that is not fixed; when none is, instantiate gets an empty vector
  // instead of a row of infinities.
  if (!any_fixed) fixed.clear();

  const LinearExpression zero;
  M(0, 0) = PDBMCoeff<T>(zero);
  const Transition* fired = parent.enabled_transition(f);
  uint8_t* pmemory = parent.bytes();
  uint8_t* constants = constant_memory();
  for (unsigned j = 1; j < n; ++j) {
    const unsigned g = unsigned(map[j]);
    if (g == N) {
      // A newly enabled transition starts its static interval at the firing date, which is the new
      // reference, so nothing from the parent's matrix applies.
      const TimeInterval& interval = enabled_transition(j - 1)->interval();
      if (!interval.upper_infinite()) {
        const LinearExpression upper = linear_form(interval.upper()).instantiate(fixed);
        M(j, 0) = PDBMCoeff<T>(interval.upper_entry(upper));
      }
      const LinearExpression lower = linear_form(interval.lower()).instantiate(fixed);
      M(0, j) = PDBMCoeff<T>(interval.lower_entry(zero - lower));
      continue;
    }
    // The new reference is the firing time of f, so the upper bound of a persistent transition is
    // the parent's bound on x_g - x_f.
    M.constrain(j, 0, S(g, F).instantiate(fixed));
    // Zero is only the starting bound: a transition that did not fire first cannot have a firing
    // time before the new reference. The loop below tightens it.
    M(0, j) = PDBMCoeff<T>(zero);
    // The diagonal term (k = g) is x_f - x_g <= 0, strict when g itself has
    // priority over the fired transition: g fires strictly later.
    for (unsigned k = 1; k < N; ++k) {
      // Since f fires first, x_f <= x_k for each parent transition k, so a bound on x_k - x_g also
      // bounds x_f - x_g. If S(k, g) is -2, then g fires at least 2 after k, hence at least 2
      // after f, and M(0, j) drops from 0 to -2.
      PDBMCoeff<T> c = S(k, g).instantiate(fixed);
      if (parent.enabled_transition(k - 1)->has_priority_over(*fired, pmemory, constants))
        c.strictify();
      M.constrain(0, j, c);
    }
  }
  for (unsigned l = 1; l < n; ++l) {
    M(l, l) = PDBMCoeff<T>(zero);
    const unsigned ql = unsigned(map[l]);
    for (unsigned m = 1; m < l; ++m) {
      const unsigned qm = unsigned(map[m]);
      // Moving the reference cancels out in a difference, so two persistent transitions keep the
      // parent's bound. A pair with a newly enabled member has no such bound and relies on the
      // sums below.
      if (ql != N && qm != N) {
        M(l, m) = S(ql, qm).instantiate(fixed);
        M(m, l) = S(qm, ql).instantiate(fixed);
      }
      // The sums need row and column 0 complete, which is why this is a second loop. If x_l is at
      // most 4 and x_m at least 2, x_l - x_m is at most 4 - 2 = 2.
      M.constrain(l, m, PDBMCoeff<T>::plus(M(l, 0), M(0, m), C));
      M.constrain(m, l, PDBMCoeff<T>::plus(M(m, 0), M(0, l), C));
    }
  }
}

template <class T>
VPSClass<T>::VPSClass(const VPSClass& source)
    : VSState(source),
      nparams_(source.nparams_),
      domain_(std::make_unique<PDBM<T>>(*source.domain_)) {}

template <class T>
VPSClass<T>::~VPSClass() = default;

template <class T>
VPSClass<T>* VPSClass<T>::init(const JobSettings& job) {
  return new VPSClass(job);
}

template <class T>
LinearExpression VPSClass<T>::linear_form(const SExpression& e) const {
  // The expression comes back as an owned pointer; it is copied out and released here.
  const std::unique_ptr<LinearExpression> l(e.linear_expression(bytes(), constant_memory()));
  return *l;
}

// --- firing ----------------------------------------------------------------------------

template <class T>
T VPSClass<T>::firability(uint32_t i) const {
  T P = domain_->pconstraint();
  const Transition* t = enabled_transition(i);
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) {
    if (k == i) continue;
    // This entry bounds x_k - x_i from above. Transition i can come first only if that difference
    // may reach 0, so all expressions of the minimum must be non-negative, or positive when k has
    // priority. An entry a - 3 gives a >= 3, or a > 3 with priority.
    const PDBMCoeff<T>& e = (*domain_)(k + 1, i + 1);
    if (e.empty()) continue;
    const bool priority =
        enabled_transition(k)->has_priority_over(*t, bytes(), constant_memory());
    for (const LinearExpression& x : e.exprs()) add_bound_constraint(P, x, priority);
  }
  return P;
}

template <class T>
bool VPSClass<T>::firable_noallow(uint32_t position) {
  // One parameter valuation is enough for the transition to count as firable.
  return !firability(position).is_empty();
}

template <class T>
PResult* VPSClass<T>::firability_noallow(uint32_t position) {
  return result_of(firability(position));
}

template <class T>
PResult* VPSClass<T>::fire_constraint(uint32_t index) {
  const uint32_t pos = enabled_position(index);
  // A position equal to the enabled count means the transition is not enabled.
  if (pos == enabled_count()) return new PRPoly(nparams_, true);
  const std::unique_ptr<PResult> r(firability_noallow(pos));
  Polyhedron c = r->constraint();
  c.remove_higher_space_dimensions(nparams_);
  return new PRPoly(c);
}

template <class T>
PResult* VPSClass<T>::stops_at_bound(const RunBound& bound) {
  assert(bound.domains && "a class needs the model instrumented for firing domains");
  T P = domain_->pconstraint();
  const uint32_t n = enabled_count();
  // The reference, like the carriers looked up below, must be enabled in this class: the position
  // is used as a matrix index without a test.
  const unsigned r = enabled_position(bound.reference) + 1;
  // At the bound itself (theta_r = 0) a state also stops where the only
  // transitions that could fire at once fire at once nowhere in the class,
  // as one of higher priority than the transition fired last (it fires
  // strictly after it): Q gets the valuations of such states. (An open
  // bound is never reached: such a transition fires before it.)
  T Q = P;
  const PDBM<T>& D = *domain_;
  if (bound.open) Q = T(nparams_, false);
  // These two lines keep the valuations where x_r may be 0: neither the bound on -x_r nor the one
  // on x_r may be negative.
  for (const LinearExpression& e : D(0, r).exprs()) add_bound_constraint(Q, e, false);
  for (const LinearExpression& e : D(r, 0).exprs()) add_bound_constraint(Q, e, false);
  // Constraints only shrink P and Q, so the loop can end once both are empty.
  for (uint32_t k = 0; k < n && !(P.is_empty() && Q.is_empty()); ++k) {
    const Transition* t = enabled_transition(k);
    const TimeInterval& interval = t->interval();
    // The parameter domain keeps every interval non-empty.
    if (!allows(k)) continue;
    // This check comes before the width, which needs a finite upper end.
    if (interval.upper_infinite()) refuse_unbounded_at_bound(bound, *t);
    const LinearExpression width = linear_form(interval.upper()) - linear_form(interval.lower());
    const bool strict = !interval.left_open() && !bound.open;
    const unsigned c = enabled_position(bound.carriers[t->id()]) + 1;
    // With a static interval [1, 4] the width is 3: a bound of 5 on x_c - x_r passes since 5 - 3 >
    // 0, while a bound of 3 fails, unless the lower end or the run bound is open and 0 is
    // accepted.
    for (const LinearExpression& e : D(c, r).exprs()) add_bound_constraint(P, e - width, strict);
    if (Q.is_empty()) continue;
    // The test asks whether x_k may be 0 under some valuation of the class. If not, the transition
    // cannot fire at once and puts no condition on Q, though it has already restricted P.
    T at_once = D.pconstraint();
    for (const LinearExpression& e : D(0, k + 1).exprs()) add_bound_constraint(at_once, e, false);
    if (at_once.is_empty()) continue;
    for (const LinearExpression& e : D(c, r).exprs()) add_bound_constraint(Q, e - width, strict);
    // With x_r = 0, x_c itself equals x_c - x_r, so its direct upper bound must exceed the width
    // as well. The matrix is not closed, so neither entry can be assumed to imply the other.
    for (const LinearExpression& e : D(c, 0).exprs()) add_bound_constraint(Q, e - width, strict);
  }
  PResult* result = result_of(P);
  const std::unique_ptr<PResult> at_bound(result_of(Q));
  // The answer is the union of P and Q, gathered in the first result; the second is released on
  // return.
  result->disjunct(*at_bound);
  return result;
}

template <class T>
VSState* VPSClass<T>::successor(uint32_t position) {
  return new VPSClass(*this, position);
}

template <class T>
PWNode* VPSClass<T>::copy(const Instruction* instruction) const {
  if (instruction != nullptr) fatal_at_job("copy with an instruction: not implemented for PDBMs");
  return new VPSClass(*this);
}

template <class T>
bool VPSClass<T>::set_firing_date(uint32_t, const SExpression& date, int32_t denominator) {
  if (!date.is_null()) fatal_at_job("set_firing_date: not implemented for PDBMs");
  if (denominator != 1) {
    std::cerr << warning_prefix(use_colors)
              << "set_firing_date: denominator different from 1 ignored (normal state classes)"
              << std::endl;
  }
  return true;
}

// --- results ---------------------------------------------------------------------------

template <class T>
PResult* VPSClass<T>::result_of(const T& c) const {
  if constexpr (std::is_same_v<T, PInterval>) {
    // Without parameter the interval only says true or false.
    if (nparams_ == 0) return new PRPoly(0, !c.is_empty());
    return new PRPoly(Polyhedron(c));
  } else {
    return new PRPoly(c);
  }
}

template <class T>
PResult* VPSClass<T>::init_result(bool value) const {
  return new PRPoly(nparams_, value);
}

template <class T>
PResult& VPSClass<T>::compute_rc() {
  // The previous result is replaced, so a reference from an earlier call must not be kept across
  // this one.
  rc_.reset(result_of(domain_->constraint()));
  return *rc_;
}

template <class T>
bool VPSClass<T>::restriction(const PResult&) {
  return false;
}

namespace {

// The bound of a coefficient whose expressions are all constants: their
// minimum; false when one names a parameter. No expression: no bound.
template <class T>
bool constant_bound(const PDBMCoeff<T>& c, Avalue& out, bool& bounded) {
  // With no expression the function succeeds but leaves out unset, so callers must test bounded
  // before reading it.
  bounded = !c.empty();
  for (unsigned k = 0; k < c.size(); ++k) {
    // One parametric expression is enough to give up, because the minimum would then vary with the
    // valuation.
    if (!c[k].terms().empty()) return false;
    const Avalue v = c[k].constant() / c[k].denominator();
    if (k == 0 || v < out) out = v;
  }
  return true;
}

}  // namespace

template <class T>
void VPSClass<T>::min_clockval(const Transition& transition, int32_t& numerator,
                               int32_t& denominator, bool& strict, bool& infinite,
                               bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  numerator = 0;
  denominator = 1;
  strict = false;
  infinite = false;
  absent = true;
  // The outputs were preset to the absent answer, so this return and the next need no further
  // work.
  if (pos == enabled_count()) return;
  Avalue v;
  bool bounded = false;
  if (!constant_bound((*domain_)(0, pos + 1), v, bounded)) return;
  absent = false;
  if (!bounded) return;  // no lower bound read: firing times are never negative
  // Entry (0, i) bounds -x_i, so the sign is turned back: an entry of -3/2 gives the lower bound
  // 3/2, numerator 3 and denominator 2.
  const Avalue low = -v;
  numerator = low.numerator();
  denominator = low.denominator();
  strict = low.has_epsilon();
}

template <class T>
void VPSClass<T>::max_clockval(const Transition& transition, int32_t& numerator,
                               int32_t& denominator, bool& strict, bool& infinite,
                               bool& absent) const {
  const uint32_t pos = enabled_position(transition.id());
  numerator = 0;
  denominator = 1;
  strict = true;
  infinite = true;
  absent = true;
  if (pos == enabled_count()) return;
  Avalue v;
  bool bounded = false;
  if (!constant_bound((*domain_)(pos + 1, 0), v, bounded)) return;
  absent = false;
  // The presets already describe an infinite, strict upper end; only a finite bound overwrites
  // them.
  if (!bounded) return;
  numerator = v.numerator();
  denominator = v.denominator();
  strict = v.has_epsilon();
  infinite = false;
}

// --- comparisons -----------------------------------------------------------------------

template <class T>
bool VPSClass<T>::key_less(const PWNode& other) const {
  return VSState::key_less(other);
}

template <class T>
bool VPSClass<T>::equals(const PWNode& other) const {
  return VSState::equals(other) && domain_->equals(*as_class<T>(other).domain_);
}

template <class T>
bool VPSClass<T>::contains(const PWNode& other) const {
  return VSState::equals(other) && domain_->contains(*as_class<T>(other).domain_);
}

template <class T>
int VPSClass<T>::compare(const PWNode& other) const {
  // The discrete parts are compared first, so the matrices that follow describe the same enabled
  // transitions.
  if (!VSState::equals(other)) return 2;
  const PDBM<T>& o = *as_class<T>(other).domain_;
  if (domain_->equals(o)) return 0;
  // The result 1 means this class lies strictly inside the other. The opposite inclusion gives 2,
  // just like unrelated matrices.
  return o.contains(*domain_) ? 1 : 2;
}

// --- convergence -------------------------------------------------------------------------

template <class T>
PassedList* VPSClass<T>::init_passed(WaitingList& waiting, uint32_t key_length,
                                     bool check_ancestors) const {
  const int32_t method = job().convergence;
  // Values other than 4 and 5 fall through to the merging list. Only the reverse inclusion list
  // receives the waiting list.
  if (method == 4) return new PassedVOff();
  if (method == 5) return new PassedRInc(check_ancestors, waiting, key_length);
  return new PassedVMerge(key_length, check_ancestors);
}

template <class T>
RIncStorage* VPSClass<T>::rinc_storage() {
  return new VPSClassRIncStorage<T>(*this);
}

template <class T>
MergeStorage* VPSClass<T>::merge_storage() const {
  return new VPSClassMergeStorage<T>(*this);
}

template <class T>
EqStorage* VPSClass<T>::eq_storage() const {
  fatal_at_job("Equality convergence not available with polyhedra");
}

template <class T>
PassedGN* VPSClass<T>::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  if (job().convergence == 0) return new PassedGNEqNC(4, state_size(), forward, backward);
  return new PassedGNInc(4, state_size(), forward, backward);
}

// --- text ---------------------------------------------------------------------------------

template <class T>
std::string VPSClass<T>::to_string() const {
  const uint32_t n = enabled_count();
  // Labels follow the matrix text: parameters, then the reference, then transitions. With 2
  // parameters and 3 enabled transitions there are 6 labels, "0" at index 2 and the transitions at
  // 3 to 5.
  std::vector<std::string> labels(nparams_ + 1 + n);
  if (const CTS* m = model()) {
    for (auto p = m->parameters_begin(); p != m->parameters_end(); ++p) {
      // A constant parameter has no dimension, and the index test keeps names out of the slots of
      // the reference and transitions.
      if (!p->is_constant() && p->poly_index() < nparams_) labels[p->poly_index()] = p->name();
    }
  }
  labels[nparams_] = "0";
  for (uint32_t k = 0; k < n; ++k) labels[nparams_ + 1 + k] = enabled_transition(k)->name();
  return VSState::to_string() + "\n" + domain_->to_string_labels(labels, nparams_);
}

// --- storages ------------------------------------------------------------------------------

template <class T>
VPSClassMergeStorage<T>::VPSClassMergeStorage(const VPSClass<T>& state) {
  members_.push_back(state.domain());
}

template <class T>
bool VPSClassMergeStorage<T>::merge(const PDBM<T>& m) {
  bool added = true;
  for (auto it = members_.begin(); it != members_.end();) {
    // An equal matrix also takes this branch: the stored member stays and nothing is added.
    // Otherwise, members inside m are erased before m is appended, which keeps the list free of
    // nested matrices.
    if (it->contains(m)) {
      added = false;
      ++it;
    } else if (m.contains(*it)) {
      it = members_.erase(it);
    } else {
      ++it;
    }
  }
  if (added) members_.push_back(m);
  return added;
}

template <class T>
bool VPSClassMergeStorage<T>::covers(const PWNode& node) const {
  const PDBM<T>& m = as_class<T>(node).domain();
  for (const PDBM<T>& member : members_)
    if (member.contains(m)) return true;
  return false;
}

template <class T>
bool VPSClassMergeStorage<T>::addr(PWNode& node, const PResult* restriction) {
  const PDBM<T>& m = as_class<T>(node).domain();
  if (restriction == nullptr) return merge(m);
  bool added = false;
  const Polyhedron r = restriction->constraint();
  // The powerset is kept in a local variable so that the iterators stay valid during the loop.
  const NNCPowerset ps = r.powerset();
  for (NNCPowerset::const_iterator d = ps.begin(); d != ps.end(); ++d) {
    // The set starts empty so that it holds exactly this disjunct.
    NNCPowerset one(ps.space_dimension(), PPL::EMPTY);
    one.add_disjunct(d->pointset());
    // The cut is made on a copy, leaving the node's matrix intact. For a restriction a <= 2 or a
    // >= 5, two cuts are merged separately.
    PDBM<T> c(m);
    c.add_pconstraint(from_polyhedron<T>(Polyhedron(one)));
    if (c.constraint().is_empty()) continue;
    // The compound assignment still calls merge after an earlier success; a short-circuit test
    // would lose the remaining disjuncts.
    added |= merge(c);
  }
  return added;
}

template <class T>
VPSClassRIncStorage<T>::VPSClassRIncStorage(VPSClass<T>& state)
    : VSStateRIncStorage(state), domain_(state.domain()) {}

template <class T>
bool VPSClassRIncStorage<T>::contains(const PWNode& node) const {
  // Only the matrices are compared, so the node must already be known to share this storage's
  // discrete state.
  return domain_.contains(as_class<T>(node).domain());
}

template <class T>
bool VPSClassRIncStorage<T>::is_contained_in(const PWNode& node) const {
  return as_class<T>(node).domain().contains(domain_);
}

// The member bodies live in this source file, so a further domain type needs its own
// instantiations here.
template class VPSClass<Polyhedron>;
template class VPSClass<PInterval>;
template class VPSClassMergeStorage<Polyhedron>;
template class VPSClassMergeStorage<PInterval>;
template class VPSClassRIncStorage<Polyhedron>;
template class VPSClassRIncStorage<PInterval>;

}  // namespace tivak
