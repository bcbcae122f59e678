// Polyhedron: construction, queries, set operations, one-dimension bounds
// and text; the shared functions on library constraints.

#include "numeric/polyhedron.hpp"

#include <cassert>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "numeric/polyhedron_ppl.hpp"

namespace tivak {

// --- functions on library constraints -------------------------------------------

PPL::Coefficient coefficient_of(const PPL::Constraint& c, unsigned i) {
  // A constraint may have fewer dimensions than the polyhedron it belongs to, and the library
  // throws when asked for a variable beyond them. Such a variable does not occur in the
  // constraint, so its coefficient is 0.
  if (i >= c.space_dimension()) return PPL::Coefficient(0);
  return c.coefficient(PPL::Variable(i));
}

// Keeps the terms and the constant but drops the relation, so that negation can attach the
// opposite one to the same expression.
PPL::Linear_Expression linear_expression_of(const PPL::Constraint& c) {
  PPL::Linear_Expression e;
  for (PPL::dimension_type i = 0; i < c.space_dimension(); ++i) {
    const PPL::Coefficient& a = c.coefficient(PPL::Variable(i));
    if (a != 0) e += a * PPL::Variable(i);
  }
  e += c.inhomogeneous_term();
  return e;
}

unsigned count_nonzero_coefficients(const PPL::Constraint& c, unsigned count, unsigned start) {
  unsigned k = 0;
  for (unsigned i = start; i < start + count; ++i)
    if (coefficient_of(c, i) != 0) ++k;
  return k;
}

// The result is an index into the whole space, not an offset from start; start + count, one past
// the range, means that none was found.
unsigned first_nonzero_coefficient(const PPL::Constraint& c, unsigned count, unsigned start) {
  for (unsigned i = start; i < start + count; ++i)
    if (coefficient_of(c, i) != 0) return i;
  return start + count;
}

// Gives the sign and factor only, and the caller appends the name: -3 yields "-3*" as the first
// term and " - 3*" later, while 1 yields an empty text or " + ". A zero leaves first untouched, so
// the next real term is still printed as the leading one.
std::string coefficient_to_string(const PPL::Coefficient& c, bool& first) {
  if (c == 0) return "";
  std::string s;
  if (first) {
    first = false;
    if (c < 0) s = "-";
  } else {
    s = c < 0 ? " - " : " + ";
  }
  const PPL::Coefficient m = abs(c);
  if (m != 1) s += m.get_str() + "*";
  return s;
}

// Puts the variables on the left and the parameters and constant on the right; without variable
// terms the parameters take the left side. With names A, x and p = 1, the constraint -x + A + 3 >=
// 0 has s = -1, so the left side becomes x, the relation turns round and the text is "x <= A + 3".
std::string constraint_to_string(const PPL::Constraint& c, const std::vector<std::string>& names,
                                 unsigned n, unsigned p) {
  // Majority sign over [from, from + count): -1 when negative coefficients
  // outnumber positive ones.
  auto sign_over = [&c](unsigned from, unsigned count) {
    unsigned neg = 0, pos = 0;
    for (unsigned i = from; i < from + count; ++i) {
      const int sg = sgn(coefficient_of(c, i));
      if (sg < 0) ++neg;
      if (sg > 0) ++pos;
    }
    // A tie counts as positive, so x - y >= 0 is printed without turning it round.
    return neg > pos ? -1 : 1;
  };
  auto name = [&names](unsigned i) -> const std::string& {
    assert(i < names.size());
    return names[i];
  };

  const bool variable_terms = count_nonzero_coefficients(c, n, p) > 0;
  const unsigned from = variable_terms ? p : 0;
  const unsigned count = variable_terms ? n : p;
  const int s = sign_over(from, count);

  std::string left;
  bool first = true;
  for (unsigned i = from; i < from + count; ++i) {
    const PPL::Coefficient a = coefficient_of(c, i);
    if (a != 0) left += coefficient_to_string(s * a, first) + name(i);
  }

  std::string relation;
  if (c.is_equality()) {
    relation = " = ";
  } else {
    // The left side was multiplied by s, so a negative s reverses the library's >= or >.
    relation = s > 0 ? " >" : " <";
    if (c.is_nonstrict_inequality()) relation += "=";
    relation += " ";
  }

  std::string right;
  first = true;
  if (variable_terms) {
    for (unsigned i = 0; i < p; ++i) {
      const PPL::Coefficient a = coefficient_of(c, i);
      if (a != 0) right += coefficient_to_string(-s * a, first) + name(i);
    }
  }
  const PPL::Coefficient& b = c.inhomogeneous_term();
  // When nothing has been written on the right, a zero constant is still printed, so that the
  // relation has a right-hand side. Only a sign of 1 or -1 goes through coefficient_to_string,
  // because that function leaves out a factor of 1 and a constant of 1 would vanish.
  if (b != 0 || first) {
    const PPL::Coefficient sign(sgn(b) * -s >= 0 ? 1 : -1);
    right += coefficient_to_string(sign, first) + PPL::Coefficient(abs(b)).get_str();
  }
  return left + relation + right;
}

int coefficient_to_int(const PPL::Coefficient& v, const char* what) {
  // The range is tested on the unbounded integer, before get_si could cut off high digits.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    fatal_at_site(std::string("overflow in ") + what + ": " + v.get_str());
  return int(v.get_si());
}

namespace {

// A bound read off a constraint keeps the constraint's coefficients, which
// the library does not always divide by their common factor (a projection
// may leave -2*A > 16 for A < -8).
void reduce(PPL::Coefficient& numerator, PPL::Coefficient& denominator) {
  // With a numerator of 0 the gcd is the denominator, so 0/4 becomes 0/1. For -2*A > 16 the bound
  // arrives as -16 over 2 and leaves as -8 over 1.
  PPL::Coefficient g;
  PPL::gcd_assign(g, numerator, denominator);
  if (g > 1) {
    PPL::exact_div_assign(numerator, numerator, g);
    PPL::exact_div_assign(denominator, denominator, g);
  }
}

}  // namespace

// Looks at dimension 0 alone, so callers first project the polyhedron onto the dimension they
// want. A constraint a*x + b >= 0 is solved for x with the denominator kept positive: -3x + 7 > 0
// has a = -3 and b = 7 and gives the strict upper bound 7/3.
ExactBounds read_bounds(const PPL::NNC_Polyhedron& P) {
  ExactBounds r;
  const PPL::Constraint_System& cs = P.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
    const PPL::Constraint& c = *it;
    const PPL::Coefficient a = coefficient_of(c, 0);
    const PPL::Coefficient& b = c.inhomogeneous_term();
    // A constraint without the variable bounds nothing (the only one is the
    // unsatisfiable constraint of an empty polyhedron).
    if (a == 0) continue;
    if (c.is_equality()) {
      // The library keeps the leading coefficient of an equality positive.
      r.has_lower = r.has_upper = true;
      r.lower_numerator = r.upper_numerator = -b;
      r.lower_denominator = r.upper_denominator = a;
    } else if (a < 0) {
      r.has_upper = true;
      r.upper_numerator = b;
      r.upper_denominator = -a;
      r.upper_strict = c.is_strict_inequality();
    } else {
      r.has_lower = true;
      r.lower_numerator = -b;
      r.lower_denominator = a;
      r.lower_strict = c.is_strict_inequality();
    }
  }
  reduce(r.lower_numerator, r.lower_denominator);
  reduce(r.upper_numerator, r.upper_denominator);
  return r;
}

// --- construction --------------------------------------------------------------------

Polyhedron::Polyhedron(unsigned dim, bool universe)
    : ps_(new NNCPowerset(dim, universe ? PPL::UNIVERSE : PPL::EMPTY)) {}

Polyhedron::Polyhedron(const Polyhedron& p) : Printable(p), ps_(new NNCPowerset(*p.ps_)) {}

Polyhedron::Polyhedron(const NNCPowerset& ps) : ps_(new NNCPowerset(ps)) {}

Polyhedron::Polyhedron(const LinearExpression& e, int op, unsigned dim)
    : ps_(new NNCPowerset(dim, PPL::UNIVERSE)) {
  add_constraint(e, op);
}

Polyhedron::Polyhedron(const PInterval& interval) : ps_(new NNCPowerset(1, PPL::UNIVERSE)) {
  const Avalue& up = interval.upper();
  const Avalue& low = interval.lower();
  // An infinite bound on the wrong side empties the interval; its rational
  // part means nothing.
  if (up == Avalue::minus_infinity || low == Avalue::infinity) {
    // Infinity <= 0 does not hold, so add_constraint takes its infinite branch and empties the
    // polyhedron.
    add_constraint(LinearExpression(Avalue::infinity), 3);
    return;
  }
  // Multiplying by the denominator keeps the coefficients integral: a strict upper bound 7/2
  // becomes 2*p - 7 < 0. Crossed finite bounds need no special case, since [1, 0] yields p <= 0
  // and p >= 1, which together are empty.
  if (up != Avalue::infinity)
    add_constraint(up.denominator() * LinearExpression(Var(0)) - up.numerator(),
                   up.has_epsilon() ? 4 : 3);
  if (low != Avalue::minus_infinity)
    add_constraint(low.denominator() * LinearExpression(Var(0)) - low.numerator(),
                   low.has_epsilon() ? 1 : 0);
}

Polyhedron::~Polyhedron() = default;

Polyhedron& Polyhedron::operator=(const Polyhedron& p) {
  // The copy is built before reset releases the old powerset, so a failed allocation leaves this
  // object as it was.
  if (this != &p) ps_.reset(new NNCPowerset(*p.ps_));
  return *this;
}

// Leaves the universe of dimension 0, which is not an empty set: is_empty is false afterwards and
// the former dimensions are gone.
void Polyhedron::clear() { ps_.reset(new NNCPowerset(0, PPL::UNIVERSE)); }

NNCPowerset Polyhedron::powerset() const { return *ps_; }

// --- queries ---------------------------------------------------------------------------

unsigned Polyhedron::space_dimension() const { return unsigned(ps_->space_dimension()); }

// Counts disjuncts, not separate regions: [0, 1] and [1, 2] held side by side count as 2 although
// one interval covers both.
unsigned Polyhedron::size() const { return unsigned(ps_->size()); }

// A running total over all objects, raised by the emptiness, containment and equality tests,
// add_constraint, intersection_assign and merge_assign. Constructors that go through
// add_constraint raise it too, and so does printing, through is_empty.
uint64_t Polyhedron::operations = 0;

bool Polyhedron::is_empty() const {
  ++operations;
  return ps_->is_empty();
}

bool Polyhedron::is_universe() const { return ps_->is_universe(); }

bool Polyhedron::contains(const Polyhedron& other) const {
  ++operations;
  // The library compares disjunct by disjunct: each disjunct of other must lie inside a single
  // disjunct of this one. The pair [0, 1], [1, 2] therefore does not contain [0, 2], though it
  // covers the same points.
  return ps_->contains(*other.ps_);
}

bool Polyhedron::intersects(const Polyhedron& other) const {
  // One shared point between any two disjuncts is enough: [0, 1] meets [1, 2], but with 1 excluded
  // from the first they are disjoint.
  return !ps_->is_disjoint_from(*other.ps_);
}

bool Polyhedron::equals(const Polyhedron& other) const {
  ++operations;
  // Compares the disjuncts left after omega reduction, so two different ways of cutting up the
  // same region are unequal.
  return *ps_ == *other.ps_;
}

// --- constraints and set operations ------------------------------------------------------

void Polyhedron::add_constraint(const LinearExpression& e, int op) {
  ++operations;
  assert(op >= 0 && op <= 4);
  const Avalue k = e.constant();
  if (k.is_infinite()) {
    // Only the sign of the infinite constant matters.
    const bool holds = k == Avalue::infinity ? (op == 0 || op == 1) : (op == 3 || op == 4);
    // The constraint 1 <= 0 names no variable, so it fits a powerset of any dimension and empties
    // it.
    if (!holds) ps_->add_constraint(PPL::Linear_Expression(1) <= 0);
    return;
  }
  const PPL::Linear_Expression le = e.to_Linear_Expression();
  switch (op) {
    case 0: ps_->add_constraint(le >= 0); break;
    case 1: ps_->add_constraint(le > 0); break;
    case 2: ps_->add_constraint(le == 0); break;
    case 3: ps_->add_constraint(le <= 0); break;
    default: ps_->add_constraint(le < 0); break;
  }
}

void Polyhedron::intersection_assign(const Polyhedron& other) {
  ++operations;
  ps_->intersection_assign(*other.ps_);
  // Meeting m disjuncts with k can leave up to m*k, some inside others; dropping those keeps later
  // operations from multiplying them.
  ps_->omega_reduce();
}

void Polyhedron::union_assign(const Polyhedron& other) {
  // A copy first: other may be this.
  const NNCPowerset o(*other.ps_);
  for (NNCPowerset::const_iterator it = o.begin(); it != o.end(); ++it)
    ps_->add_disjunct(it->pointset());
}

// Adds the disjuncts of other, joining each with those present wherever the union of the two is
// convex. With [0, 1] present and [1, 2] arriving, the pair reduces to [0, 2], [0, 1] is dropped
// and [0, 2] is queued; in its own round it finds no partner and is added. The loop ends because a
// merge or a redundant disjunct lowers the number of disjuncts held and queued together, and a
// plain addition shortens the queue.
void Polyhedron::merge_assign(const Polyhedron& other) {
  ++operations;
  const PPL::dimension_type dim = ps_->space_dimension();
  std::deque<NNCPowerset> work;
  work.push_back(*other.ps_);
  while (!work.empty()) {
    // Moved into a local because d refers into it while the queue is popped and extended.
    const NNCPowerset w = std::move(work.front());
    work.pop_front();
    for (NNCPowerset::const_iterator di = w.begin(); di != w.end(); ++di) {
      const PPL::NNC_Polyhedron& d = di->pointset();
      bool merged = false;
      bool redundant = false;
      for (NNCPowerset::iterator ti = ps_->begin(); ti != ps_->end();) {
        NNCPowerset pair(dim, PPL::EMPTY);
        pair.add_disjunct(d);
        pair.add_disjunct(ti->pointset());
        pair.pairwise_reduce();
        if (pair.size() != 1) {
          ++ti;
          continue;
        }
        // The pair also shrinks to one when one disjunct contains the other. If the present one
        // contains d, nothing new arrives and it must stay in place.
        if (ti->pointset().contains(d)) {
          redundant = true;
          break;
        }
        // The convex union replaces t and is compared again later.
        work.push_back(std::move(pair));
        // drop_disjunct returns the position after the removed disjunct, so the loop header has no
        // increment.
        ti = ps_->drop_disjunct(ti);
        merged = true;
      }
      // After a merge d must not be added itself, since the queued union already covers it.
      if (!redundant && !merged) ps_->add_disjunct(d);
    }
  }
}

namespace {

// The complement of one disjunct: the union of its negated constraints.
NNCPowerset negation(const PPL::NNC_Polyhedron& d) {
  const PPL::dimension_type n = d.space_dimension();
  // Starting from the empty union gives the right answer for a universe disjunct, which has no
  // constraint to negate. For 0 <= x < 2 the union receives x < 0 and x >= 2; an equality
  // contributes both open sides.
  NNCPowerset u(n, PPL::EMPTY);
  const PPL::Constraint_System& cs = d.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
    const PPL::Linear_Expression e = linear_expression_of(*it);
    PPL::NNC_Polyhedron half(n);
    if (it->is_equality()) {
      PPL::NNC_Polyhedron below(n);
      below.add_constraint(e < 0);
      u.add_disjunct(below);
      half.add_constraint(e > 0);
    } else if (it->is_strict_inequality()) {
      half.add_constraint(e <= 0);
    } else {
      half.add_constraint(e < 0);
    }
    u.add_disjunct(half);
  }
  return u;
}

}  // namespace

// The meet of the negations of every disjunct, omega-reduced.
void Polyhedron::complement() {
  // The result is built apart because the loop still reads ps_. Without disjuncts the loop does
  // nothing and the universe remains, the complement of the empty set.
  std::unique_ptr<NNCPowerset> r(new NNCPowerset(ps_->space_dimension(), PPL::UNIVERSE));
  for (NNCPowerset::const_iterator di = ps_->begin(); di != ps_->end(); ++di)
    r->intersection_assign(negation(di->pointset()));
  r->omega_reduce();
  ps_ = std::move(r);
}

// What complement() computes, by the library's own steps spelt out: each
// meet of two powersets as its pairwise meets without the empty ones, then
// the omega reduction (a disjunct goes when a kept one contains it, or a
// later one strictly does: of equal disjuncts the first stays), with a
// poll per pairwise meet and per disjunct reduced. A union of many
// disjuncts makes a single library call long.
bool Polyhedron::complement_polling() {
  const PPL::dimension_type n = ps_->space_dimension();
  std::unique_ptr<NNCPowerset> r(new NNCPowerset(n, PPL::UNIVERSE));
  for (NNCPowerset::const_iterator di = ps_->begin(); di != ps_->end(); ++di) {
    // Every early return happens before ps_ is assigned, so on false the polyhedron still holds
    // its former value.
    if (interrupt_requested()) return false;
    const NNCPowerset u = negation(di->pointset());
    std::unique_ptr<NNCPowerset> next(new NNCPowerset(n, PPL::EMPTY));
    for (NNCPowerset::const_iterator ri = r->begin(); ri != r->end(); ++ri) {
      for (NNCPowerset::const_iterator ui = u.begin(); ui != u.end(); ++ui) {
        if (interrupt_requested()) return false;
        PPL::NNC_Polyhedron meet(ri->pointset());
        meet.intersection_assign(ui->pointset());
        if (!meet.is_empty()) next->add_disjunct(meet);
      }
    }
    r = std::move(next);
  }
  // These pointers lead into r, which must stay alive and unchanged until reduced has been filled.
  std::vector<const PPL::NNC_Polyhedron*> parts;
  for (NNCPowerset::const_iterator di = r->begin(); di != r->end(); ++di)
    parts.push_back(&di->pointset());
  std::vector<bool> kept(parts.size(), true);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (interrupt_requested()) return false;
    for (size_t j = 0; j < parts.size() && kept[i]; ++j) {
      // A dropped j can be skipped: whatever removed it contains it and hence, containment being
      // transitive, contains i as well.
      if (j == i || !kept[j] || !parts[j]->contains(*parts[i])) continue;
      // Take equal parts at 0 and 2. For i = 0, j = 2 comes later and is contained in turn, so 0
      // stays; for i = 2, j = 0 comes earlier, so 2 goes. Testing only containment would drop the
      // first and keep the last.
      kept[i] = j > i && parts[i]->contains(*parts[j]);
    }
  }
  std::unique_ptr<NNCPowerset> reduced(new NNCPowerset(n, PPL::EMPTY));
  for (size_t i = 0; i < parts.size(); ++i)
    if (kept[i]) reduced->add_disjunct(*parts[i]);
  ps_ = std::move(reduced);
  return true;
}

// The pairwise form also joins two disjuncts whose union is convex, turning [0, 1] and [1, 2] into
// [0, 2]; the omega form only drops disjuncts contained in others and keeps both.
void Polyhedron::reduce(bool pairwise) {
  if (pairwise)
    ps_->pairwise_reduce();
  else
    ps_->omega_reduce();
}

// Afterwards the value is meaningful only together with other: their intersection is preserved,
// but constraints that other already implies may be gone. Under x <= 3, for instance, x <= 5 may
// disappear.
void Polyhedron::simplify_using_context_assign(const Polyhedron& other) {
  ps_->simplify_using_context_assign(*other.ps_);
}

// Projects this object itself onto dimension v, so a caller that still needs the other dimensions
// must pass a copy. The bounds are then read from the first disjunct.
void Polyhedron::variable_bounds(unsigned v, bool& lower_strict, bool& has_lower,
                                 int& lower_numerator, bool& upper_strict, bool& has_upper,
                                 int& upper_numerator, int& lower_denominator,
                                 int& upper_denominator, bool* fits) {
  PPL::Variables_Set others;
  for (unsigned i = 0; i < ps_->space_dimension(); ++i)
    if (i != v) others.insert(PPL::Variable(i));
  ps_->remove_space_dimensions(others);
  ExactBounds b;
  if (ps_->size() > 0) b = read_bounds(ps_->begin()->pointset());
  const char* what = "reading a polyhedron bound";
  // With fits given, a bound too large for 32 bits sets it to false and returns before the other
  // outputs are written. Without it, coefficient_to_int reports the overflow.
  if (fits != nullptr) {
    const auto in_32 = [](const PPL::Coefficient& c) {
      return c >= std::numeric_limits<int32_t>::min() && c <= std::numeric_limits<int32_t>::max();
    };
    *fits = in_32(b.lower_numerator) && in_32(b.lower_denominator) &&
            in_32(b.upper_numerator) && in_32(b.upper_denominator);
    if (!*fits) return;
  }
  lower_strict = b.lower_strict;
  has_lower = b.has_lower;
  upper_strict = b.upper_strict;
  has_upper = b.has_upper;
  lower_numerator = coefficient_to_int(b.lower_numerator, what);
  lower_denominator = coefficient_to_int(b.lower_denominator, what);
  upper_numerator = coefficient_to_int(b.upper_numerator, what);
  upper_denominator = coefficient_to_int(b.upper_denominator, what);
}

void Polyhedron::bounding_box(std::vector<double>& lower, std::vector<double>& upper) const {
  const unsigned n = ps_->space_dimension();
  const double inf = std::numeric_limits<double>::infinity();
  // Starting with the ends reversed lets the first point set both. An empty polyhedron has no
  // generators and keeps lower = +inf and upper = -inf.
  lower.assign(n, inf);
  upper.assign(n, -inf);
  for (NNCPowerset::const_iterator d = ps_->begin(); d != ps_->end(); ++d) {
    // Generators give the extent directly: x >= 2 has the point 2 and a ray of direction 1, hence
    // lower 2 and upper infinity. Closure points count like points, so the box does not tell
    // strict bounds from non-strict ones.
    const PPL::Generator_System& gs = d->pointset().minimized_generators();
    for (PPL::Generator_System::const_iterator g = gs.begin(); g != gs.end(); ++g) {
      for (unsigned i = 0; i < n; ++i) {
        const PPL::Coefficient& c = g->coefficient(PPL::Variable(i));
        if (g->is_line()) {
          if (c != 0) lower[i] = -inf, upper[i] = inf;
        } else if (g->is_ray()) {
          if (c > 0) upper[i] = inf;
          if (c < 0) lower[i] = -inf;
        } else {
          // A point or a closure point: its coordinates are c / divisor.
          mpq_class q(c, g->divisor());
          // Building a rational from two integers does not reduce it, and GMP expects canonical
          // operands.
          q.canonicalize();
          const double v = q.get_d();
          if (v < lower[i]) lower[i] = v;
          if (v > upper[i]) upper[i] = v;
        }
      }
    }
  }
}

// --- dimensions --------------------------------------------------------------------------

void Polyhedron::add_space_dimensions_and_embed(unsigned k) {
  ps_->add_space_dimensions_and_embed(k);
}

void Polyhedron::remove_higher_space_dimensions(unsigned k) {
  // Here k is the dimension that remains, whereas in add_space_dimensions_and_embed it is the
  // number of dimensions added.
  ps_->remove_higher_space_dimensions(k);
}

// The dimension stays but loses its bounds, while what it implied for the others is kept: x <= y
// and y <= 3 become x <= 3 with y free.
void Polyhedron::unconstrain(unsigned v) { ps_->unconstrain(PPL::Variable(v)); }

Polyhedron Polyhedron::remove_space_dimensions(const std::vector<unsigned>& dims) const {
  Polyhedron r(*this);
  PPL::Variables_Set vs;
  for (unsigned d : dims) vs.insert(PPL::Variable(d));
  // Removing the whole set in one call lets dims use the original numbering. The remaining
  // dimensions close up: without 0 and 2, the old 1 and 3 become 0 and 1.
  r.ps_->remove_space_dimensions(vs);
  return r;
}

// --- text ----------------------------------------------------------------------------------

namespace {

// An open end is written with the bracket turned outwards, so together with upper_end a strict
// lower bound 3/2 and no upper bound read "]3/2, inf[".
std::string lower_end(const ExactBounds& b) {
  if (!b.has_lower) return "]-inf";
  std::string s = b.lower_strict ? "]" : "[";
  s += b.lower_numerator.get_str();
  if (b.lower_denominator != 1) s += "/" + b.lower_denominator.get_str();
  return s;
}

std::string upper_end(const ExactBounds& b) {
  if (!b.has_upper) return "inf[";
  std::string s = b.upper_numerator.get_str();
  if (b.upper_denominator != 1) s += "/" + b.upper_denominator.get_str();
  return s + (b.upper_strict ? "[" : "]");
}

// Constraints kept in print order: a new one goes after every listed one
// whose count is at most its count and whose first index is smaller.
struct KeyedConstraint {
  unsigned count, first;
  PPL::Constraint c;
};

void insert_keyed(std::list<KeyedConstraint>& l, KeyedConstraint k) {
  auto it = l.begin();
  while (it != l.end() && it->count <= k.count && it->first < k.first) ++it;
  l.insert(it, std::move(k));
}

std::string disjunct_text(const PPL::NNC_Polyhedron& d, const std::vector<std::string>& names,
                          unsigned p) {
  // Reading an empty disjunct's bounds would report nothing and print it as
  // the whole space.
  if (d.is_empty()) return "false";
  const unsigned D = unsigned(d.space_dimension());
  assert(p <= D && names.size() >= D);
  const unsigned n = D - p;
  std::string s;
  for (unsigned i = p; i < D; ++i) {
    // Projecting a copy finds the tightest interval of variable i, including bounds that follow
    // only from several constraints together.
    PPL::NNC_Polyhedron line(d);
    PPL::Variables_Set others;
    for (unsigned k = 0; k < D; ++k)
      if (k != i) others.insert(PPL::Variable(k));
    line.remove_space_dimensions(others);
    const ExactBounds b = read_bounds(line);
    if (i > p) s += "\n";
    s += names[i] + " in " + lower_end(b) + ", " + upper_end(b);
  }
  // Two lists, so that constraints involving variables are printed before those on parameters
  // alone.
  std::list<KeyedConstraint> mixed, parameters;
  const PPL::Constraint_System& cs = d.minimized_constraints();
  for (PPL::Constraint_System::const_iterator it = cs.begin(); it != cs.end(); ++it) {
    const unsigned g = count_nonzero_coefficients(*it, n, p);
    // With one parameter A and a variable x, x <= 3 is skipped because the interval line shows it,
    // x <= A goes to mixed and A >= 1 to parameters.
    if (g == 1 && count_nonzero_coefficients(*it, p, 0) == 0) continue;  // an interval
    if (g >= 1)
      insert_keyed(mixed, KeyedConstraint{g, first_nonzero_coefficient(*it, n, p), *it});
    else
      insert_keyed(parameters, KeyedConstraint{count_nonzero_coefficients(*it, p, 0),
                                               first_nonzero_coefficient(*it, p, 0), *it});
  }
  for (const KeyedConstraint& k : mixed) s += "\n" + constraint_to_string(k.c, names, n, p);
  for (const KeyedConstraint& k : parameters) s += "\n" + constraint_to_string(k.c, names, n, p);
  return s;
}

}  // namespace

std::string Polyhedron::to_string() const {
  std::vector<std::string> names;
  for (unsigned i = 0; i < space_dimension(); ++i)
    names.push_back(std::string(1, char(static_cast<unsigned char>('A' + i))));
  // With p = 0 every dimension is treated as a variable and gets its own interval line.
  return to_string_labels(names, 0);
}

std::string Polyhedron::to_string_labels(const std::vector<std::string>& names, unsigned p) const {
  // Both tests come before names is used, so an empty or universal polyhedron can be printed with
  // no names at all.
  if (is_empty()) return "false";
  if (is_universe()) return "true";
  std::string s;
  for (NNCPowerset::const_iterator it = ps_->begin(); it != ps_->end(); ++it) {
    if (it != ps_->begin()) s += "\nor\n";
    s += disjunct_text(it->pointset(), names, p);
  }
  return s;
}

}  // namespace tivak
