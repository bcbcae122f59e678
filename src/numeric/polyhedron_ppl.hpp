#pragma once
// The library side of Polyhedron: the functions on single library
// constraints and convex polyhedra that the polyhedron operations are built
// from, for the polyhedron sources and their tests (and for code that reads
// a Polyhedron's disjuncts). Includes the library header.
//
// A library constraint reads  sum a_i*x_i + b  (>=, > or =) 0  with integer
// a_i and b. Its coefficients are read through coefficient_of, which gives 0
// for dimensions beyond the constraint's own space dimension. All numbers
// stay arbitrary-precision integers (the library's Coefficient) until a
// caller needs a machine integer.

#include "numeric/ppl.hpp"

#include <string>
#include <vector>

#include "numeric/polyhedron.hpp"

namespace tivak {

namespace PPL = Parma_Polyhedra_Library;

// --- constraints --------------------------------------------------------------

// Coefficient of dimension i in c, 0 beyond c's space dimension.
PPL::Coefficient coefficient_of(const PPL::Constraint& c, unsigned i);
// sum a_i*x_i + b over c's own space dimension.
PPL::Linear_Expression linear_expression_of(const PPL::Constraint& c);
// Number of dimensions in [start, start + count) where c's coefficient is
// not 0.
unsigned count_nonzero_coefficients(const PPL::Constraint& c, unsigned count, unsigned start);
// The smallest such dimension, start + count when there is none.
unsigned first_nonzero_coefficient(const PPL::Constraint& c, unsigned count, unsigned start);

// The text of one coefficient in a sum: "" for 0 (first unchanged);
// otherwise the sign ("-" or nothing for the first term, " - " or " + "
// after it; first becomes false), then |c| and "*" unless |c| is 1.
std::string coefficient_to_string(const PPL::Coefficient& c, bool& first);
// The text of c with variable dimensions [p, p + n) on the left side and
// parameter dimensions [0, p) and the constant on the right ("2*x - 3*y >=
// -p + 4"); the left side's sign makes positive coefficients the majority.
// A constraint on parameters alone keeps them on the left ("p >= 1").
std::string constraint_to_string(const PPL::Constraint& c, const std::vector<std::string>& names,
                                 unsigned n, unsigned p);

// --- the integer hull's constraint arithmetic ------------------------------------

// gcd of the non-zero |a_i| and |b|; 0 when all are 0.
PPL::Coefficient constraint_gcd(const PPL::Constraint& c);
// For an inequality and d > 0: sum ceil(a_i/d)*x_i + floor(b/d), strict when
// c is strict and nonstrict is false, non-strict otherwise.
PPL::Constraint divide_constraint(const PPL::Constraint& c, const PPL::Coefficient& d,
                                  bool nonstrict);
// c divided by its gcd when that is neither 0 nor 1 (strictness kept).
PPL::Constraint normalize_constraint(const PPL::Constraint& c);
// e > 0 becomes e - 1 >= 0 (the same integer points); others unchanged.
PPL::Constraint close_strict_constraint(const PPL::Constraint& c);
// e >= 0 becomes e + 1 > 0; others unchanged.
PPL::Constraint open_nonstrict_constraint(const PPL::Constraint& c);
// With m the largest |a_i|: when m > n, sum ceil(a_i*n/m)*x_i +
// floor(b*n/m) >= 0; otherwise normalize_constraint(c).
PPL::Constraint bound_constraint_coefficients(const PPL::Constraint& c, unsigned n);
// P's constraint system (as stored, not minimized) has a strict inequality.
bool has_strict_inequality(const PPL::NNC_Polyhedron& P);
// c is tight at the point g: b*d + sum a_i*c_i = 0.
bool saturates(const PPL::Constraint& c, const PPL::Generator& g);
// g satisfies c (> 0 for a strict inequality, >= 0 otherwise; = 0 for an
// equality).
bool satisfies(const PPL::Constraint& c, const PPL::Generator& g);
// g satisfies every constraint of P's minimized system.
bool satisfies_all(const PPL::NNC_Polyhedron& P, const PPL::Generator& g);

// --- disjunct transforms ---------------------------------------------------------

using ConstraintTransform = PPL::Constraint (*)(const PPL::Constraint&);

// The polyhedron of t applied to P's minimized constraints (an equality
// e = 0 gives t(e >= 0) and t(e <= 0)), of P's dimension.
PPL::NNC_Polyhedron map_constraints(const PPL::NNC_Polyhedron& P, ConstraintTransform t);
PPL::NNC_Polyhedron normalize_disjunct(const PPL::NNC_Polyhedron& P);
PPL::NNC_Polyhedron close_disjunct(const PPL::NNC_Polyhedron& P);
PPL::NNC_Polyhedron open_disjunct(const PPL::NNC_Polyhedron& P);
PPL::NNC_Polyhedron bound_coefficients_disjunct(const PPL::NNC_Polyhedron& P, unsigned n);
// The cutting-plane loop, in place on a convex polyhedron: while a vertex
// is not integral, cut it off with a rounded constraint derived from the
// constraints tight at it. Exact on closed polyhedra whose loop ends; a
// pass whose cuts leave the polyhedron unchanged ends it.
void integer_hull(PPL::NNC_Polyhedron& P);
// The same loop with its cuts read from an integer tableau of each vertex
// that is not integral (Gomory's rounding of the rows that tie a coordinate
// to the slacks of the tight constraints). Exact on closed polyhedra whose
// loop ends; a pass whose cuts leave the polyhedron unchanged ends it.
void integer_hull_tableau(PPL::NNC_Polyhedron& P);
// Fraction-free Gauss-Jordan elimination on the columns [first, end) of
// integer rows of one width: for each column in turn, the first row from
// the current one with a non-zero entry becomes the pivot row (swapped into
// place), and every other row k with entry e_k there becomes
// row_k * pivot - pivot_row * e_k (then divided by the gcd of its entries).
// Returns the pivot row of each column, -1 for a column without one.
std::vector<int> eliminate_columns(std::vector<std::vector<PPL::Coefficient>>& rows,
                                   unsigned first, unsigned end);
// Whether H contains the integer hull of P (the convex hull of P's integer
// points), without computing the hull: an integer point of P outside H, or
// one with a ray or line of P leaving H, answers false; the points of P
// outside H that are not integral are cut off as in integer_hull and the
// cut polyhedron is examined again; true once everything left lies in H.
// A point that its cut does not remove (P has lines through it) ends the
// process with "IH: not a vertex." on stderr, without prefix.
bool disjunct_contains_integer_hull(const PPL::NNC_Polyhedron& H, const PPL::NNC_Polyhedron& P);
// Normalised, then the integer hull (of the closure, cut back to P when P
// has strict constraints).
PPL::NNC_Polyhedron integer_hull_disjunct(const PPL::NNC_Polyhedron& P);
// Strict constraints closed to the next integer, then the integer hull.
PPL::NNC_Polyhedron closed_integer_hull_disjunct(const PPL::NNC_Polyhedron& P);

// --- abstraction to a DBM -----------------------------------------------------------

// Reads e >= 0 (dimension D, parameters below np) as the DBM entry
// x_i - x_j <= bound (i, j DBM indices, 0 the reference), each parameter
// replaced by its bound that makes e largest. missing is set when a needed
// bound is absent; i = j = 0 when no clock term occurs (no entry). Two
// clocks of one sign, or of coefficients of different magnitude, end the
// process; so does a bound that does not fit 32 bits.
void constraint_to_difference_bound(const PPL::Linear_Expression& e, unsigned np, unsigned D,
                                    const bool has_lower[], const bool has_upper[],
                                    const int lower[], const int upper[], unsigned& i,
                                    unsigned& j, int& bound, bool& missing);

// --- remapping -------------------------------------------------------------------------

// The partial function on dimensions handed to the library's
// map_space_dimensions: source i goes to map[i], or nowhere when map[i] is
// n. Built from values[] as Polyhedron::remap describes; fresh source
// dimensions (count, count + 1, ...) serve the targets whose value is count,
// in target order, and `added` counts them.
class Mapper {
 public:
  Mapper(const unsigned values[], unsigned count, unsigned n);

  bool has_empty_codomain() const { return n_ == 0; }
  PPL::dimension_type max_in_codomain() const { return n_ - 1; }
  bool maps(PPL::dimension_type i, PPL::dimension_type& j) const;
  unsigned added() const { return added_; }

 private:
  unsigned n_;
  std::vector<unsigned> map_;  // count + n entries
  unsigned added_;
};

// --- exact numbers ---------------------------------------------------------------------

// v as a 32-bit integer; a value out of range ends the process with
// "overflow in <what>: <v>".
int coefficient_to_int(const PPL::Coefficient& v, const char* what);

// The interval of one dimension read from a one-dimensional convex
// polyhedron's minimized constraints, in exact integers (see
// Polyhedron::variable_bounds for the conventions).
struct ExactBounds {
  bool lower_strict = false, has_lower = false;
  bool upper_strict = false, has_upper = false;
  PPL::Coefficient lower_numerator{1}, lower_denominator{1};
  PPL::Coefficient upper_numerator{0}, upper_denominator{1};
};
ExactBounds read_bounds(const PPL::NNC_Polyhedron& P);

}  // namespace tivak
