#pragma once
// Polyhedron: a finite union (disjunction) of not-necessarily-closed convex
// polyhedra over a fixed number of rational dimensions, the constraint
// currency of every analysis with stopwatches or timing parameters. By
// convention the first dimensions are the model's parameters and the others
// clocks or firing delays; only operations that take the number of leading
// parameter dimensions know of that split.
//
// Representation: one owned, heap-allocated powerset of the Parma
// Polyhedra Library (Pointset_Powerset<NNC_Polyhedron>); it exists from
// construction to destruction, is never shared, and is replaced by the
// operations that rebuild it. Copies are deep. The library does all the
// geometry; this class fixes which library operation each of ours is.
//
// Facts every operation relies on:
// - Dimension i is the library's Variable(i). All disjuncts have the
//   polyhedron's dimension; binary operations need equal dimensions.
// - The disjuncts are a sequence in the library's order (insertion order
//   unless a reduction reorders or drops them). The order is visible:
//   printing follows it, variable_bounds and abstract_parameters read the
//   first disjunct only.
// - Omega reduction drops empty disjuncts and disjuncts contained in
//   another; pairwise reduction also merges two disjuncts whose union is
//   convex. Each operation says which one it applies; the library's own
//   intersection, equality and minimisation omega-reduce their operands.
// - No disjunct: empty. A universe disjunct: the universe.
//
// Relation codes of a constraint "e op 0": 0 >=, 1 >, 2 =, 3 <=, 4 <.
//
// The library header is heavy; it is kept out of this one. Code that needs
// the library types (powerset(), the disjunct transforms) includes
// "numeric/polyhedron_ppl.hpp". The library reports misuse (mismatched
// dimensions) by throwing; callers never pass such arguments.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/printable.hpp"
#include "numeric/avalue.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/size_digest.hpp"

namespace Parma_Polyhedra_Library {
class NNC_Polyhedron;
template <typename PSET>
class Pointset_Powerset;
}  // namespace Parma_Polyhedra_Library

namespace tivak {

class DBM;

using NNCPowerset =
    Parma_Polyhedra_Library::Pointset_Powerset<Parma_Polyhedra_Library::NNC_Polyhedron>;

class Polyhedron : public Printable {
 public:
  // Maps one convex polyhedron to a new one of the same dimension.
  using DisjunctTransform =
      Parma_Polyhedra_Library::NNC_Polyhedron (*)(const Parma_Polyhedra_Library::NNC_Polyhedron&);

  // --- construction -------------------------------------------------------
  // The universe of dimension dim (one universe disjunct) or the empty
  // polyhedron of dimension dim (no disjunct).
  Polyhedron(unsigned dim, bool universe);
  Polyhedron(const Polyhedron& p);
  // A copy of the given powerset.
  explicit Polyhedron(const NNCPowerset& ps);
  // The universe of dimension dim intersected with e op 0: the form in which
  // a linear constraint of the language becomes a parameter polyhedron.
  Polyhedron(const LinearExpression& e, int op, unsigned dim);
  // The interval of one parameter, dimension 1: the upper bound's
  // constraint first, then the lower bound's.
  explicit Polyhedron(const PInterval& interval);
  ~Polyhedron() override;
  Polyhedron& operator=(const Polyhedron& p);

  // The universe of dimension 0.
  void clear();
  // A copy of the powerset.
  NNCPowerset powerset() const;

  // --- queries --------------------------------------------------------------
  unsigned space_dimension() const;
  // Number of disjuncts in the sequence, empty ones included.
  unsigned size() const;
  // Every disjunct is empty (also when there is none).
  bool is_empty() const;
  // Some disjunct is the whole space (a union covering the space without
  // such a disjunct is not recognised). May replace the sequence by that
  // one disjunct.
  bool is_universe() const;
  // Every disjunct of other lies inside one single disjunct of this.
  bool contains(const Polyhedron& other) const;
  // Some disjunct of this meets some disjunct of other.
  bool intersects(const Polyhedron& other) const;
  // The library's powerset equality: both sides are omega-reduced in place
  // first, then they are equal when each disjunct of this equals a distinct
  // disjunct of other. Two decompositions of one point set differ.
  bool equals(const Polyhedron& other) const;

  // --- constraints and set operations (in place) ----------------------------
  // Intersects every disjunct with e op 0. An infinite constant makes the
  // constraint trivially true (nothing added) or impossible (every disjunct
  // emptied, though kept in the sequence until a reduction). No reduction.
  void add_constraint(const LinearExpression& e, int op);
  // Pairwise intersections of the disjuncts, then omega reduction.
  void intersection_assign(const Polyhedron& other);
  // Appends the disjuncts of other, in order; no reduction.
  void union_assign(const Polyhedron& other);
  // Union keeping the disjunct count low: a disjunct of other is dropped
  // when one disjunct of this contains it, merged with every disjunct of
  // this with which its union is convex (the merged unions are compared
  // again), and appended otherwise.
  void merge_assign(const Polyhedron& other);
  // The complement within the space, omega-reduced.
  void complement();
  // The same, polling the interrupt between disjuncts (the complement of a
  // union of many disjuncts may take seconds): false when an interrupt
  // stopped it, the polyhedron then unchanged.
  bool complement_polling();
  // Pairwise reduction when pairwise is true, omega reduction otherwise.
  void reduce(bool pairwise);
  // The library's simplification of this using other as context.
  void simplify_using_context_assign(const Polyhedron& other);

  // The interval of dimension v in the first disjunct. Consumes the object:
  // every other dimension is removed from it, so callers pass a copy.
  // Defaults: no bound, not strict, lower 1/1, upper 0/1 (an interval that
  // nothing sets reads as [1, 0]); an empty first disjunct sets nothing. A
  // numerator or denominator that does not fit 32 bits ends the process,
  // unless `fits` is given: it is then set to whether all four fit (the
  // values are meaningless when not).
  void variable_bounds(unsigned v, bool& lower_strict, bool& has_lower, int& lower_numerator,
                       bool& upper_strict, bool& has_upper, int& upper_numerator,
                       int& lower_denominator, int& upper_denominator, bool* fits = nullptr);

  // --- dimensions -------------------------------------------------------------
  // Appends k unconstrained dimensions.
  void add_space_dimensions_and_embed(unsigned k);
  // Keeps dimensions 0 ... k-1 (existential projection of the others).
  void remove_higher_space_dimensions(unsigned k);
  // Removes every constraint on dimension v, keeping the dimension.
  void unconstrain(unsigned v);
  // A new polyhedron with the listed dimensions (no repetition) projected
  // away and the others renumbered in order; same disjuncts, no reduction.
  Polyhedron remove_space_dimensions(const std::vector<unsigned>& dims) const;
  // Renumbers: dimension i of the result (i < n) is source dimension
  // values[i], or a fresh unconstrained dimension when values[i] is the
  // current dimension. Unnamed source dimensions are projected away.
  // Callers name each source dimension at most once.
  void remap(const unsigned values[], unsigned n);

  // --- assignments and time -------------------------------------------------------
  // v := e / d in every disjunct (d != 0). e's own denominator is not
  // applied: the assigned value is (terms + constant) / d.
  void affine_image(const Var& v, const LinearExpression& e, int d);
  // Each disjunct P becomes { p + t*rates : p in P, t >= 0 }; rates has one
  // entry per dimension (0 freezes a dimension; negated rates give the
  // past).
  void time_elapse_assign(const int rates[]);
  // For each dimension i with k[i] >= 0, in increasing order: the part where
  // x_i > k[i] is replaced by all points that agree with it elsewhere and
  // have any x_i > k[i]; then omega reduction.
  void extrapolate(const int k[]);

  // --- predecessors and projections (new polyhedra; this is unchanged) -----------
  // The points y from which some delay t >= 0 at the given rates reaches
  // this while y + t'*rates avoids B for every t' in [0, t].
  Polyhedron safe_time_predecessors(const int rates[], const Polyhedron& B) const;
  // Two other formulations of the same predecessors.
  Polyhedron safe_time_predecessors_split(const int rates[], const Polyhedron& B) const;
  Polyhedron safe_time_predecessors_each(const int rates[], const Polyhedron& B) const;
  // The projection of Q (dims removed) minus the projection of the part of
  // Q outside this: the points all of whose completions in Q lie in this.
  Polyhedron universal_projection(const std::vector<unsigned>& dims, const Polyhedron& Q) const;

  // --- extrema and digests -------------------------------------------------------
  // The infimum of e: e's constant when it is infinite; otherwise the
  // infimum of (terms + constant) -- e's denominator is not applied -- with
  // epsilon part +1 when it is not attained; minus infinity when the
  // polyhedron is empty or e is unbounded below. Omega-reduces the
  // disjunct list. A value that does not fit 32-bit numerator and
  // denominator ends the process.
  Avalue minimize(const LinearExpression& e) const;
  // The bounding box of the topological closure: for each dimension the
  // least and greatest value over every disjunct, as doubles rounded
  // toward zero, a rounding that keeps the order (a box that includes
  // another in rationals includes it in doubles too), minus or plus
  // infinity where a ray or line leaves the bound. An empty polyhedron gives
  // a lower end above the upper one everywhere.
  void bounding_box(std::vector<double>& lower, std::vector<double>& upper) const;
  // (max - min of x_0 + ... + x_{n-1}, 0).
  SizeDigest size_digest(unsigned n) const;
  // Some disjunct has a non-negative inhomogeneous term in every minimized
  // constraint (exactly membership of the origin for closed disjuncts).
  bool contains_origin() const;

  // --- disjunct-wise rewritings ----------------------------------------------------
  // Replaces the powerset by f of each disjunct, in order, dropping empty
  // results. No reduction.
  void transform_disjuncts(DisjunctTransform f);
  // Every constraint divided by the gcd of its coefficients.
  void normalize_assign();
  // Every disjunct replaced by its integer hull (strict constraints are
  // kept: the hull of the closure is cut back to the disjunct); disjuncts
  // without integer point disappear.
  void integer_hull_assign();
  // The same on the disjuncts with each strict e > 0 read as e - 1 >= 0.
  void integer_hull_closed_assign();
  // Every non-strict e >= 0 becomes e + 1 > 0.
  void open_assign();
  // Coefficients bounded to magnitude n constraint by constraint; kept when
  // the result lies inside this, otherwise the integer hull is taken
  // instead.
  void bound_coefficients_assign(unsigned n);
  // Some disjunct of this contains the integer hull of P
  // (disjunct_contains_integer_hull).
  bool some_disjunct_contains_integer_hull(const Parma_Polyhedra_Library::NNC_Polyhedron& P) const;
  // Every disjunct of other has its integer hull inside one disjunct of
  // this: this contains other's disjunct-wise integer hull.
  bool contains_integer_hull(const Polyhedron& other) const;

  // --- abstraction ----------------------------------------------------------------
  // The DBM over the clocks (dimensions np ... D-1 become DBM indices
  // 1 ... D-np; index 0 is the reference) implied by the first disjunct
  // with each parameter replaced by the bound that loosens the constraint.
  // Constraints needing a missing bound, and parameter-only constraints,
  // give nothing. A polyhedron without disjunct gives the DBM with clock 1
  // fixed at 0, or, with no clock dimension, the empty DBM. A constraint
  // that is not a difference bound ends the process.
  DBM abstract_parameters(unsigned np, const bool has_lower[], const bool has_upper[],
                          const int lower[], const int upper[]) const;

  // --- text ------------------------------------------------------------------------
  // to_string_labels with dimension i named 'A' + i and no parameter.
  std::string to_string() const override;
  // "false" when empty, "true" when universe; otherwise the disjuncts
  // separated by "\nor\n". A disjunct gives one line "name in <interval>"
  // per non-parameter dimension, then its other constraints (the first p
  // dimensions being parameters, written on the right side), each after a
  // line break. names has one entry per dimension.
  std::string to_string_labels(const std::vector<std::string>& names, unsigned p) const;

  // Calls of the library's main operations (constraints, intersections,
  // merges, inclusion, equality and emptiness tests, remaps, images, time
  // elapse) since start-up, for the benchmarks.
  static uint64_t operations;

 private:
  std::unique_ptr<NNCPowerset> ps_;
};

}  // namespace tivak
