#pragma once
// Parametric difference bound matrices over a parameter domain T
// (Polyhedron, or PInterval when there is at most one parameter).
//
// PDBMCoeff<T>: one parametric bound, the minimum of a sequence of linear
// expressions over the parameters; no expression means no bound (+inf).
// Strictness lives in each expression's constant (epsilon part -1).
// Expressions stay in insertion order; the reductions remove members and
// append at the end. A syntactic reduction (add_reduce) reads signs only
// and so takes every parameter as non-negative; the reduction under the
// domain (add_strong_reduce) decides dominance over T and trusts a sign
// shortcut only when the domain makes it valid (a constant difference, or
// a non-negative interval), otherwise it minimises over the domain.
//
// PDBM<T>: n variables (0 the reference), an n*n row-major block of bounds,
// entry (i, j) bounding x_i - x_j, and the parameter constraint under which
// entries are compared. The matrix never closes itself: its owner fills
// and tightens it. Copies are deep; the matrix owns its entries.

#include <string>
#include <vector>

#include "numeric/avalue.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

// The infimum of e over the domain, the constant's epsilon part included
// (a strict bound stays strict); minus infinity on an empty polyhedron.
Avalue domain_infimum(const Polyhedron& p, const LinearExpression& e);
Avalue domain_infimum(const PInterval& p, const LinearExpression& e);
// Every parameter that e names is non-negative throughout the domain, so
// that e's signs decide the sign of its value (true for a constant e).
bool signs_decide(const Polyhedron& p, const LinearExpression& e);
bool signs_decide(const PInterval& p, const LinearExpression& e);
// The operator (as for Polyhedron::add_constraint: 3 <=, 4 <) of the
// constraint on the rational part of d = a - b under which a <= b, epsilon
// parts counted; a < b when `tie` is false. Where the rational parts meet,
// a strict bound is the smaller one: a strict a is below an exact b, an
// exact a is not below a strict b.
int at_most_op(const LinearExpression& d, bool tie);
// Intersects the domain with e >= 0 (e > 0 when strict or when e's
// constant is itself strict).
void add_bound_constraint(Polyhedron& p, const LinearExpression& e, bool strict);
void add_bound_constraint(PInterval& p, const LinearExpression& e, bool strict);

template <class T>
class PDBMCoeff {
 public:
  using Exprs = std::vector<LinearExpression>;

  PDBMCoeff() = default;
  explicit PDBMCoeff(const LinearExpression& e) : exprs_{e} {}
  explicit PDBMCoeff(const Exprs& v) : exprs_(v) {}
  explicit PDBMCoeff(Exprs&& v) : exprs_(std::move(v)) {}

  unsigned size() const { return unsigned(exprs_.size()); }
  bool empty() const { return exprs_.empty(); }
  const Exprs& exprs() const { return exprs_; }
  Exprs& exprs() { return exprs_; }
  const LinearExpression& operator[](unsigned k) const { return exprs_[k]; }

  // Appends e unless a member is syntactically below it, after removing
  // the members syntactically above it (the walk stops at the first member
  // that rejects e).
  static void add_reduce(Exprs& v, const LinearExpression& e);
  // The same with dominance over P; with two or more members left, e is
  // appended only when it is the strict minimum somewhere in P.
  static void add_strong_reduce(Exprs& v, const LinearExpression& e, const T& P);
  // a >= b at every valuation of P.
  static bool dominates(const LinearExpression& a, const LinearExpression& b, const T& P);
  // The same answer, with the narrower shortcut (a - b syntactically
  // positive).
  static bool dominates_stricter(const LinearExpression& a, const LinearExpression& b,
                                 const T& P);
  // Pairwise sums, reduced under P; no bound when either has none.
  static PDBMCoeff plus(const PDBMCoeff& a, const PDBMCoeff& b, const T& P);

  // Pairwise sums with syntactic reduction; no bound when either has none.
  PDBMCoeff operator+(const PDBMCoeff& b) const;
  // Every expression made strict.
  void strictify();
  // Every expression with the finite values substituted; no reduction.
  PDBMCoeff instantiate(const std::vector<Avalue>& values) const;
  // " < +inf", " <= e", or " <= min(e1, e2, ...)".
  std::string to_string_labels(const std::vector<std::string>& labels) const;

 private:
  Exprs exprs_;
};

template <class T>
class PDBM {
 public:
  using Coeff = PDBMCoeff<T>;

  // n*n entries without bound (the diagonal included); the universal
  // constraint over p parameters.
  PDBM(unsigned n, unsigned p);
  PDBM(const PDBM& other) = default;
  PDBM& operator=(const PDBM&) = delete;

  unsigned dimension() const { return n_; }
  Coeff& operator()(unsigned i, unsigned j) { return m_[i * n_ + j]; }
  const Coeff& operator()(unsigned i, unsigned j) const { return m_[i * n_ + j]; }

  // The parameter constraint (a copy, and a reference).
  T pconstraint() const { return c_; }
  const T& constraint() const { return c_; }
  void add_pconstraint(const T& c);
  // Adds every expression of c to entry (i, j), reduced under the
  // constraint: the entry only shrinks.
  void constrain(unsigned i, unsigned j, const Coeff& c);

  // The bound a is at least b at every valuation of P.
  static bool le_geq(const Coeff& a, const Coeff& b, const T& P);
  // a and b are the same bound at every valuation of P.
  static bool le_eq(const Coeff& a, const Coeff& b, const T& P);
  // Constraints first (this one contains the other's), then every entry of
  // the other is at most this one's under the other's constraint; true
  // whatever the entries when the other's constraint is empty.
  bool contains(const PDBM& other) const;
  // Equal constraints and, under them, equal entries.
  bool equals(const PDBM& other) const;

  // The bounds of each variable, those of each pair of variables, then the
  // constraint; variable i is labels[offset + i], parameter k labels[k].
  std::string to_string_labels(const std::vector<std::string>& labels, unsigned offset) const;

 private:
  unsigned n_;
  std::vector<Coeff> m_;
  T c_;
};

extern template class PDBMCoeff<Polyhedron>;
extern template class PDBMCoeff<PInterval>;
extern template class PDBM<Polyhedron>;
extern template class PDBM<PInterval>;

}  // namespace tivak
