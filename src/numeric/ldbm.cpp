/*
 * Inclusion tests and printing for a square matrix of linear bounds paired with a domain c_. Both
 * tests first ask whether c_ covers the other side's domain, then compare entries at equal
 * positions over that domain through entry_passes, stopping at the first failure.
 */
#include "numeric/ldbm.hpp"

#include <sstream>

#include "driver/timers.hpp"
#include "numeric/pdbm.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

template <typename T>
LDBM<T>::LDBM(unsigned n, unsigned p) : n_(n), m_(size_t(n) * n), c_(p, true) {}

template <typename T>
void LDBM<T>::add_reduce(std::vector<LinearExpression>& v, const LinearExpression& e) {
  tivak::add_reduce(v, e);
}

// Holds when x - y stays at or above 0 on d. For x = p + 2 and y = 3, p >= 1 gives infimum 0 and
// passes; p >= 0 gives -1 and fails.
template <typename T>
bool LDBM<T>::entry_passes(const LDBM& b, unsigned k, const T& d) const {
  const LinearExpression& x = m_[k];
  const LinearExpression& y = b.m_[k];
  // Infinities are settled before the subtraction; x goes first, so two infinite bounds pass.
  if (x.constant() == Avalue::infinity) return true;
  if (y.constant() == Avalue::infinity) return false;
  const LinearExpression diff = x - y;
  if (diff.is_nonnegative()) return true;
  // The infimum keeps the constant's epsilon part: a strict x does not
  // cover an exact y of the same value.
  return domain_infimum(d, diff) >= Avalue(0);
}

// The loop is sized by this matrix, so other must have the same n_, which is not checked.
template <typename T>
bool LDBM<T>::contains(const LDBM& other) const {
  debug_log_start("LDBM<T>::contains");
  bool r = c_.contains(other.c_);
  if (r && !other.c_.is_empty()) {
    const unsigned size = n_ * n_;
    for (unsigned k = 0; k < size && r; ++k) r = entry_passes(other, k, other.c_);
  }
  debug_log_stop("LDBM<T>::contains");
  return r;
}

template <typename T>
bool LDBM<T>::contains_restricted(const LDBM& other, const T& r) const {
  debug_log_start("LDBM::contains");
  // Narrowing a copy leaves other unchanged, and bounds need to hold only inside r.
  T q(other.c_);
  q.intersection_assign(r);
  bool result = c_.contains(q);
  if (result && !q.is_empty()) {
    const unsigned size = n_ * n_;
    for (unsigned k = 0; k < size && result; ++k) result = entry_passes(other, k, q);
  }
  debug_log_stop("LDBM::contains");
  return result;
}

template <typename T>
std::string LDBM<T>::to_string_labels(const std::vector<std::string>& labels,
                                      unsigned offset) const {
  std::ostringstream s;
  // Clock names start at offset, while the entries' expressions get the whole list.
  const auto label = [&](unsigned i) -> const std::string& { return labels[offset + i]; };
  for (unsigned i = 1; i < n_; ++i) {
    if (i > 1) s << "\n";
    s << "-" << label(i) << " <= " << (*this)(0, i).to_string_labels(labels) << "\n"
      << label(i) << " <= " << (*this)(i, 0).to_string_labels(labels);
  }
  s << "\n";
  for (unsigned j = 1; j < n_; ++j) {
    for (unsigned k = 1; k < j; ++k) {
      s << label(j) << " - " << label(k) << " <= " << (*this)(j, k).to_string_labels(labels)
        << "\n"
        << label(k) << " - " << label(j) << " <= " << (*this)(k, j).to_string_labels(labels)
        << "\n";
    }
  }
  s << c_.to_string_labels(labels, offset);
  return s.str();
}

// The member templates are defined in this source file, so another T needs its own instantiation
// here to link.
template class LDBM<Polyhedron>;
template class LDBM<PInterval>;

}  // namespace tivak
