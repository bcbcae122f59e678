/*
 * Compares, prunes, adds and prints bounds that are minima of linear expressions, over a domain of
 * parameter values. An empty expression list stands for no bound. Comparisons come down to the
 * sign of a difference: syntactic signs are tried first where signs_decide allows it, then
 * domain_infimum asks the domain. The matrix methods use the constraint c_ as that domain, so an
 * entry pruned by constrain is reliable only inside the constraint it was pruned under.
 */
#include "numeric/pdbm.hpp"

namespace tivak {

// --- parameter domains ----------------------------------------------------------

namespace {

// The epsilon part of a finite value alone (0, 0- or 0+).
Avalue epsilon_of(const Avalue& c) {
  return c - Avalue(c.numerator(), 0, 0, c.denominator());
}

}  // namespace

Avalue domain_infimum(const Polyhedron& p, const LinearExpression& e) {
  // The polyhedra minimise the rational part; the constant's mark is added
  // back so that a strict bound compares below its value.
  Avalue m = p.minimize(e);
  const Avalue k = e.constant();
  // An infinite infimum has no finite value to mark. Where the minimum is 0 and the constant is
  // marked strict from below, the result is 0-, and the >= 0 test in dominates fails.
  if (!m.is_infinite() && !k.is_infinite() && k.has_epsilon()) m = m + epsilon_of(k);
  return m;
}

Avalue domain_infimum(const PInterval& p, const LinearExpression& e) { return p.minimize(e); }

// tie matters only when d has no epsilon mark. Otherwise the mark decides: a constant of 2- over
// denominator 1 gives 3, over denominator -1 it gives 4.
int at_most_op(const LinearExpression& d, bool tie) {
  const Avalue k = d.constant();
  if (k.is_infinite() || !k.has_epsilon()) return tie ? 3 : 4;
  // The sign of the epsilon part of d's value (a negative denominator
  // turns it over).
  const bool below = (k < Avalue(k.numerator(), 0, 0, k.denominator())) == (d.denominator() > 0);
  return below ? 3 : 4;
}

// A polyhedron may admit negative parameters, where coefficient signs prove nothing, so only a
// constant is judged without minimising.
bool signs_decide(const Polyhedron&, const LinearExpression& e) { return e.terms().empty(); }

bool signs_decide(const PInterval& p, const LinearExpression& e) {
  // With a lower end of 0, 2*A + 1 is surely non-negative; with a lower end of -1 it reaches -1
  // and has to be minimised.
  return e.terms().empty() || p.lower() >= Avalue(0);
}

namespace {

template <class T>
void add_bound(T& p, const LinearExpression& e, bool strict) {
  const Avalue k = e.constant();
  p.add_constraint(e, strict || (!k.is_infinite() && k.has_epsilon()) ? 1 : 0);
}

}  // namespace

void add_bound_constraint(Polyhedron& p, const LinearExpression& e, bool strict) {
  add_bound(p, e, strict);
}

void add_bound_constraint(PInterval& p, const LinearExpression& e, bool strict) {
  add_bound(p, e, strict);
}

// --- PDBMCoeff --------------------------------------------------------------------

template <class T>
bool PDBMCoeff<T>::dominates(const LinearExpression& a, const LinearExpression& b, const T& P) {
  const LinearExpression d = a - b;
  if (d.is_nonnegative() && signs_decide(P, d)) return true;
  return domain_infimum(P, d) >= Avalue(0);
}

template <class T>
bool PDBMCoeff<T>::dominates_stricter(const LinearExpression& a, const LinearExpression& b,
                                      const T& P) {
  const LinearExpression d = a - b;
  if (d.is_positive() && signs_decide(P, d)) return true;
  // An infimum of exactly 0 passes, so add_strong_reduce drops a member equal to e as well as
  // larger ones.
  return domain_infimum(P, d) >= Avalue(0);
}

template <class T>
void PDBMCoeff<T>::add_reduce(Exprs& v, const LinearExpression& e) {
  tivak::add_reduce(v, e);
}

template <class T>
void PDBMCoeff<T>::add_strong_reduce(Exprs& v, const LinearExpression& e, const T& P) {
  bool wanted = true;
  for (auto it = v.begin(); wanted && it != v.end();) {
    if (dominates_stricter(*it, e, P)) {
      it = v.erase(it);
      continue;
    }
    wanted = !dominates(e, *it, P);
    ++it;
  }
  if (!wanted) return;
  // With no member left, e is the only bound; with one, e was just shown not to dominate it, so e
  // is lower somewhere.
  if (v.size() <= 1) {
    v.push_back(e);
    return;
  }
  // Is e strictly below every member somewhere in P? A strict e is below
  // an exact member of the same value.
  T Q(P);
  // Being below each member separately is not enough. For {A, 4 - A} over 0 <= A <= 4, the
  // expression 3 is below each somewhere, but A > 3 and A < 1 have no common point, so 3 never
  // lowers the minimum and is left out.
  for (const LinearExpression& x : v) {
    const LinearExpression d = e - x;
    Q.add_constraint(d, at_most_op(d, false));
  }
  if (!Q.is_empty()) v.push_back(e);
}

template <class T>
PDBMCoeff<T> PDBMCoeff<T>::plus(const PDBMCoeff& a, const PDBMCoeff& b, const T& P) {
  // The sum of two minima is the minimum over the pairwise sums. If either side is empty there are
  // no pairs and the result stays unbounded.
  Exprs r;
  if (!b.exprs_.empty()) {
    for (const LinearExpression& x : a.exprs_)
      for (const LinearExpression& y : b.exprs_) add_strong_reduce(r, x + y, P);
  }
  return PDBMCoeff(std::move(r));
}

template <class T>
PDBMCoeff<T> PDBMCoeff<T>::operator+(const PDBMCoeff& b) const {
  Exprs r;
  if (!b.exprs_.empty()) {
    for (const LinearExpression& x : exprs_)
      for (const LinearExpression& y : b.exprs_) add_reduce(r, x + y);
  }
  return PDBMCoeff(std::move(r));
}

template <class T>
void PDBMCoeff<T>::strictify() {
  for (LinearExpression& e : exprs_) e.strictify();
}

template <class T>
PDBMCoeff<T> PDBMCoeff<T>::instantiate(const std::vector<Avalue>& values) const {
  if (values.empty()) return *this;
  Exprs r;
  r.reserve(exprs_.size());
  for (const LinearExpression& e : exprs_) r.push_back(e.instantiate(values));
  return PDBMCoeff(std::move(r));
}

template <class T>
std::string PDBMCoeff<T>::to_string_labels(const std::vector<std::string>& labels) const {
  if (exprs_.empty()) return " < +inf";
  if (exprs_.size() == 1) return " <= " + exprs_[0].to_string_labels(labels);
  std::string s = " <= min(";
  for (size_t k = 0; k < exprs_.size(); ++k) {
    if (k > 0) s += ", ";
    s += exprs_[k].to_string_labels(labels);
  }
  return s + ")";
}

// --- PDBM ---------------------------------------------------------------------------

template <class T>
PDBM<T>::PDBM(unsigned n, unsigned p) : n_(n), m_(size_t(n) * n), c_(p, true) {}

template <class T>
void PDBM<T>::add_pconstraint(const T& c) {
  // Entries are left as they are: their minima still hold on a smaller domain, though some members
  // may have become redundant.
  c_.intersection_assign(c);
}

template <class T>
void PDBM<T>::constrain(unsigned i, unsigned j, const Coeff& c) {
  // The entry's own vector is reduced in place; c may be that entry.
  const typename Coeff::Exprs add = c.exprs();
  typename Coeff::Exprs& v = (*this)(i, j).exprs();
  for (const LinearExpression& e : add) Coeff::add_strong_reduce(v, e, c_);
}

template <class T>
bool PDBM<T>::le_geq(const Coeff& a, const Coeff& b, const T& P) {
  const auto& bs = b.exprs();
  const auto& as = a.exprs();
  auto all_above = [&](const LinearExpression& y, const T& Q) {
    for (const LinearExpression& x : as)
      if (!Coeff::dominates(x, y, Q)) return false;
    return true;
  };
  // A minimum is at least y exactly when each of its members is, hence all_above; an empty a is
  // unbounded and passes.
  if (bs.size() == 1) return all_above(bs[0], P);
  if (bs.empty()) return as.empty();
  for (const LinearExpression& y : bs)
    if (all_above(y, P)) return true;
  // Piece by piece: where y_i is the smallest member of b, a must be above
  // y_i.
  for (size_t i = 0; i < bs.size(); ++i) {
    // Example over 0 <= A <= 4 with a = {2} and b = {A, 4 - A}: neither member of b stays below 2
    // throughout, but A does where A <= 2 and 4 - A where A >= 2, so the answer is true.
    T Q(P);
    for (size_t j = 0; j < bs.size(); ++j)
      if (j != i) Q.add_constraint(bs[i] - bs[j], 3);
    if (Q.is_empty()) continue;
    if (!all_above(bs[i], Q)) return false;
  }
  return true;
}

template <class T>
bool PDBM<T>::le_eq(const Coeff& a, const Coeff& b, const T& P) {
  if (a.exprs() == b.exprs()) return true;
  return le_geq(a, b, P) && le_geq(b, a, P);
}

template <class T>
bool PDBM<T>::contains(const PDBM& other) const {
  const bool r = c_.contains(other.c_);
  if (!r || other.c_.is_empty()) return r;
  const size_t N = m_.size();
  // Entries are paired by flat index, so both matrices must have the same dimension.
  for (size_t k = 0; k < N; ++k)
    if (!le_geq(m_[k], other.m_[k], other.c_)) return false;
  return true;
}

template <class T>
bool PDBM<T>::equals(const PDBM& other) const {
  if (!(c_.contains(other.c_) && other.c_.contains(c_))) return false;
  const size_t N = m_.size();
  // Mutual containment makes both constraints the same set, so comparing over c_ alone is enough.
  for (size_t k = 0; k < N; ++k)
    if (!le_eq(m_[k], other.m_[k], c_)) return false;
  return true;
}

template <class T>
std::string PDBM<T>::to_string_labels(const std::vector<std::string>& labels,
                                      unsigned offset) const {
  std::string s;
  for (unsigned i = 1; i < n_; ++i) {
    if (i > 1) s += "\n";
    const std::string& x = labels[offset + i];
    s += "-" + x + (*this)(0, i).to_string_labels(labels) + "\n";
    s += x + (*this)(i, 0).to_string_labels(labels);
  }
  s += "\n";
  for (unsigned j = 1; j < n_; ++j) {
    for (unsigned k = 1; k < j; ++k) {
      const std::string& xj = labels[offset + j];
      const std::string& xk = labels[offset + k];
      s += xj + " - " + xk + (*this)(j, k).to_string_labels(labels) + "\n";
      s += xk + " - " + xj + (*this)(k, j).to_string_labels(labels) + "\n";
    }
  }
  return s + c_.to_string_labels(labels, offset);
}

// The template bodies live here, so other files can use only the domains instantiated below; a
// further one also needs its own domain_infimum and signs_decide.
template class PDBMCoeff<Polyhedron>;
template class PDBMCoeff<PInterval>;
template class PDBM<Polyhedron>;
template class PDBM<PInterval>;

}  // namespace tivak
