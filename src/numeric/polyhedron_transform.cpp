// Polyhedron transformations: remapping, affine images, time elapse,
// extrapolation, timed predecessors, universal projection, infimum, size
// digest and origin test.

#include <cassert>

#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

namespace {

// q * (terms + constant) and q, for a finite constant n/q: the expression
// without its denominator, scaled to integers. A negative denominator is
// not applied either.
PPL::Linear_Expression scaled_numerator(const LinearExpression& e, PPL::Coefficient& q) {
  // For x + 3/2, q becomes 2 and the result is 2*x + 3; callers must divide by q again. The
  // constant must be finite.
  const Avalue k = e.constant();
  q = k.denominator();
  PPL::Linear_Expression le;
  for (const LinearExpression::Term& t : e.terms()) le += (q * t.second) * PPL::Variable(t.first);
  le += PPL::Coefficient(k.numerator());
  return le;
}

}  // namespace

// --- remapping -----------------------------------------------------------------------

Mapper::Mapper(const unsigned values[], unsigned count, unsigned n)
    : n_(n), map_(size_t(count) + n, n), added_(0) {
  // map_ starts filled with n, the mark for a dropped source. With count 2, n 3 and values {1, 2,
  // 0}, source 1 goes to target 0, fresh source 2 to target 1 and source 0 to target 2, giving {2,
  // 0, 1, 3, 3}. An old source may be named once only, since a second target would overwrite its
  // entry.
  for (unsigned i = 0; i < n; ++i) {
    if (values[i] == count)
      map_[size_t(count) + added_++] = i;
    else
      map_[values[i]] = i;
  }
}

bool Mapper::maps(PPL::dimension_type i, PPL::dimension_type& j) const {
  if (i >= map_.size() || map_[i] == n_) return false;
  j = map_[i];
  return true;
}

void Polyhedron::remap(const unsigned values[], unsigned n) {
  ++operations;
  // The mapper needs the old dimension count, so it is built before the embedding; the fresh
  // sources must then exist before the library maps them. They are embedded unconstrained.
  const Mapper m(values, space_dimension(), n);
  ps_->add_space_dimensions_and_embed(m.added());
  ps_->map_space_dimensions(m);
}

// --- assignments and time ------------------------------------------------------------

void Polyhedron::affine_image(const Var& v, const LinearExpression& e, int d) {
  ++operations;
  assert(d != 0);
  PPL::Coefficient q;
  const PPL::Linear_Expression le = scaled_numerator(e, q);
  // Both denominators go to the library as one: (x + 3/2) / 2 is passed as 2*x + 3 over 4.
  ps_->affine_image(PPL::Variable(v.index()), le, q * d);
}

void Polyhedron::time_elapse_assign(const int rates[]) {
  ++operations;
  const PPL::dimension_type D = ps_->space_dimension();
  // r is the single point given by the rates, so elapsing by it moves each point along that
  // direction by every non-negative multiple.
  NNCPowerset r(D, PPL::UNIVERSE);
  for (PPL::dimension_type i = 0; i < D; ++i)
    r.add_constraint(PPL::Variable(i) == rates[i]);
  ps_->time_elapse_assign(r);
}

void Polyhedron::extrapolate(const int k[]) {
  const unsigned D = space_dimension();
  for (unsigned i = 0; i < D; ++i) {
    if (k[i] < 0) continue;
    const LinearExpression above = LinearExpression(Var(int(i))) - k[i];
    // The copy is taken before *this is cut below, so that part still has the points to be
    // widened.
    Polyhedron part(*this);
    part.add_constraint(above, 1);
    if (part.is_empty()) continue;
    add_constraint(above, 3);
    part.unconstrain(i);
    // unconstrain dropped every bound on dimension i, this one included, so it is added again
    // before part is merged back.
    part.add_constraint(above, 1);
    union_assign(part);
    ps_->omega_reduce();
  }
}

// --- predecessors and projections ----------------------------------------------------

Polyhedron Polyhedron::safe_time_predecessors(const int rates[], const Polyhedron& B) const {
  const unsigned n = space_dimension();
  const PPL::Variable t(n), t2(n + 1);
  // r will hold the pairs (x, t) from which a delay t leads into *this, and q those from which B
  // is met at some t2 in [0, t]. With rate 1, *this at x = 5 and B at x = 3, the result is 3 < x
  // <= 5.
  Polyhedron r(*this);
  r.add_space_dimensions_and_embed(1);
  Polyhedron q(B);
  q.add_space_dimensions_and_embed(2);
  r.ps_->add_constraint(t >= 0);
  q.ps_->add_constraint(t >= 0);
  q.ps_->add_constraint(t2 >= 0);
  q.ps_->add_constraint(t2 - t <= 0);
  for (unsigned i = 0; i < n; ++i) {
    const PPL::Variable x(i);
    r.ps_->affine_image(x, x - rates[i] * t);
    q.ps_->affine_image(x, x - rates[i] * t2);
  }
  // Only t2 is projected away. The complement then means that B is not met up to and including t;
  // it also admits negative t, which r's own t >= 0 excludes.
  q.remove_higher_space_dimensions(n + 1);
  q.complement();
  r.intersection_assign(q);
  r.remove_higher_space_dimensions(n);
  return r;
}

namespace {

// X with time run at the given rates, backwards when sign is -1.
Polyhedron elapsed(const Polyhedron& X, const int rates[], int sign) {
  std::vector<int> r(X.space_dimension());
  for (size_t i = 0; i < r.size(); ++i) r[i] = sign * rates[i];
  Polyhedron p(X);
  p.time_elapse_assign(r.data());
  return p;
}

Polyhedron complemented(const Polyhedron& X) {
  Polyhedron p(X);
  p.complement();
  return p;
}

Polyhedron intersected(const Polyhedron& X, const Polyhedron& Y) {
  Polyhedron p(X);
  p.intersection_assign(Y);
  return p;
}

}  // namespace

Polyhedron Polyhedron::safe_time_predecessors_split(const int rates[], const Polyhedron& B) const {
  const Polyhedron& G = *this;
  const unsigned n = space_dimension();
  Polyhedron R = elapsed(G, rates, -1);
  // The disjuncts of B that meet G, and the others.
  Polyhedron A(n, false), C(n, false);
  for (NNCPowerset::const_iterator it = B.ps_->begin(); it != B.ps_->end(); ++it) {
    NNCPowerset one(n, PPL::EMPTY);
    one.add_disjunct(it->pointset());
    const Polyhedron b(one);
    if (b.intersects(G))
      A.merge_assign(b);
    else
      C.merge_assign(b);
  }
  // Bad points matter here only if *this can still be reached from them, so C is cut with R while
  // R is still the whole past of G.
  C = complemented(elapsed(intersected(C, R), rates, -1));
  R.intersection_assign(C);
  R.reduce(true);
  // Keeps the points of G that no point of A reaches by delay. With rate 1, G = [0, 10] and B =
  // [3, 4], X is [0, 3) and its past is x < 3.
  Polyhedron X = intersected(complemented(elapsed(A, rates, 1)), G);
  X.reduce(true);
  X = elapsed(X, rates, -1);
  // Points of G outside B need no delay, yet X loses those lying after A; in the same example this
  // restores (4, 10].
  Polyhedron Y = intersected(G, complemented(B));
  Y.reduce(true);
  Y.merge_assign(X);
  R.intersection_assign(Y);
  return R;
}

Polyhedron Polyhedron::safe_time_predecessors_each(const int rates[], const Polyhedron& B) const {
  const Polyhedron& G = *this;
  const unsigned n = space_dimension();
  const Polyhedron P = elapsed(G, rates, -1);
  // With no disjuncts the loop below would leave r at its start value instead of P.
  if (B.is_empty()) return P;
  const Polyhedron notB = complemented(B);
  Polyhedron r(n, true);
  for (NNCPowerset::const_iterator it = B.ps_->begin(); it != B.ps_->end(); ++it) {
    NNCPowerset one(n, PPL::EMPTY);
    one.add_disjunct(it->pointset());
    const Polyhedron past_b = elapsed(Polyhedron(one), rates, -1);
    Polyhedron term = intersected(P, complemented(past_b));
    // A point that has this disjunct ahead can still stop in G before it, at a place outside all
    // of B, not just outside this disjunct.
    term.merge_assign(elapsed(intersected(intersected(past_b, G), notB), rates, -1));
    r.intersection_assign(term);
  }
  return r;
}

Polyhedron Polyhedron::universal_projection(const std::vector<unsigned>& dims,
                                            const Polyhedron& Q) const {
  // A point fails when some extension in Q lies outside *this. For Q with 0 <= x <= 5 and 0 <= y
  // <= 2, and *this y <= x, removing y leaves 2 <= x <= 5.
  const Polyhedron outside = intersected(complemented(*this), Q);
  Polyhedron r = outside.remove_space_dimensions(dims);
  r.complement();
  // Points with no extension in Q would otherwise pass the complement.
  r.intersection_assign(Q.remove_space_dimensions(dims));
  return r;
}

// --- extrema and digests ---------------------------------------------------------------

Avalue Polyhedron::minimize(const LinearExpression& e) const {
  const Avalue k = e.constant();
  if (k.is_infinite()) return k;
  PPL::Coefficient q;
  const PPL::Linear_Expression le = scaled_numerator(e, q);
  PPL::Coefficient num, den;
  bool attained = false;
  // The library also returns false for an empty set, which therefore gives minus infinity too.
  if (!ps_->minimize(le, num, den, attained)) return Avalue::minus_infinity;
  // The infimum of the scaled expression is num/den; divide by q.
  den *= q;
  // Reducing first keeps the conversion to int from ending the process needlessly. For x + 1/2
  // over x > 1, the library gives 3/1 and q is 2, so the result is 3/2, marked as not attained.
  PPL::Coefficient g;
  mpz_gcd(g.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  if (g > 1) {
    num /= g;
    den /= g;
  }
  const char* what = "reading a polyhedron infimum";
  return Avalue(coefficient_to_int(num, what), attained ? 0 : 1, 0, coefficient_to_int(den, what));
}

SizeDigest Polyhedron::size_digest(unsigned n) const {
  LinearExpression s;
  for (unsigned i = 0; i < n; ++i) s = s + Var(int(i));
  const Avalue low = minimize(s);
  // The supremum of s is the negated infimum of -s; for 1 <= x <= 4 the digest's value is 4 - 1 =
  // 3.
  const Avalue high = -minimize(0 - s);
  return SizeDigest(high - low, 0);
}

bool Polyhedron::contains_origin() const {
  for (NNCPowerset::const_iterator it = ps_->begin(); it != ps_->end(); ++it) {
    const PPL::Constraint_System& cs = it->pointset().minimized_constraints();
    bool all = true;
    for (PPL::Constraint_System::const_iterator c = cs.begin(); c != cs.end() && all; ++c)
      all = c->inhomogeneous_term() >= 0;
    if (all) return true;
  }
  return false;
}

}  // namespace tivak
