#pragma once
// LDBM<T>: one piece of the firing domain of a split parametric state
// class: a difference bound matrix over n variables (variable 0 the
// reference) whose every entry is ONE linear expression over the
// parameters, valid under the piece's own parameter constraint, a T
// (Polyhedron, or PInterval, the interval domain of a single parameter,
// which offers the same operations).
//
// Entry (i, j) bounds x_i - x_j from above. An entry whose constant is
// +inf is no bound; a constant with epsilon part -1 is a strict bound. The
// matrix is not closed by any operation here: its owner fills it.
//
// Layout: the n*n entries in one row-major block, (i, j) at i*n + j, owned
// by the piece; copies are deep (pieces are held by value in their class
// and never share storage).
//
// Which operations of T are used: the constructor (dimension, universe
// flag), contains, is_empty, intersection_assign, minimize,
// integer_hull_assign and to_string_labels.

#include <string>
#include <vector>

#include "numeric/linear_expression.hpp"

namespace tivak {

template <typename T>
class LDBM {
 public:
  // Every entry the zero expression; the universe of p parameters.
  LDBM(unsigned n, unsigned p);
  LDBM(const LDBM&) = default;
  LDBM& operator=(const LDBM&) = default;
  LDBM(LDBM&&) noexcept = default;
  LDBM& operator=(LDBM&&) noexcept = default;

  LinearExpression& operator()(unsigned i, unsigned j) { return m_[i * n_ + j]; }
  const LinearExpression& operator()(unsigned i, unsigned j) const { return m_[i * n_ + j]; }
  unsigned dimension() const { return n_; }

  T pconstraint() const { return c_; }
  // Read access without a copy.
  const T& constraint() const { return c_; }
  // The parameter constraint becomes its intersection with c.
  void add_pconstraint(const T& c) { c_.intersection_assign(c); }
  // The parameter constraint replaced (the entries unchanged).
  void set_pconstraint(const T& c) { c_ = c; }

  // Syntactic reduction of candidate bounds: the members x of v with x - e
  // syntactically positive are removed; e is appended unless the walk meets
  // a member x with x - e syntactically non-positive (where it stops).
  static void add_reduce(std::vector<LinearExpression>& v, const LinearExpression& e);

  // Every valuation of `other` (for each of its parameter valuations) is
  // one of this piece: this constraint contains the other's and, unless
  // the other's constraint is empty, every entry of this is at least the
  // other's over the other's constraint.
  bool contains(const LDBM& other) const;
  // The same for the part of `other` whose parameters also satisfy r.
  bool contains_restricted(const LDBM& other, const T& r) const;

  // The parameter constraint becomes its integer hull.
  void integer_hull_assign() { c_.integer_hull_assign(); }

  // Variable i is labels[offset + i], parameter k labels[k]: lines "-x <= "
  // lower bound and "x <= " upper bound per variable, an empty line, the
  // differences in both directions, then the constraint's text.
  std::string to_string_labels(const std::vector<std::string>& labels, unsigned offset) const;

 private:
  // Entry k of this covers entry k of b over the domain d.
  bool entry_passes(const LDBM& b, unsigned k, const T& d) const;

  unsigned n_;
  std::vector<LinearExpression> m_;
  T c_;
};

}  // namespace tivak
