#pragma once
// The results of property evaluations on parametric state spaces:
// - PRPoly: the set of parameter valuations for which the property holds,
//   as a polyhedron (owned by value).
// It keeps the traces and status of PResult; copies copy everything.
// Combining a result with one of another kind is fatal. The Boolean result
// (PBool) lives with PResult in states/presult.hpp, since the states build
// it themselves (PState::init_result).

#include <cstdint>
#include <string>

#include "numeric/polyhedron.hpp"
#include "states/presult.hpp"

namespace tivak {

class PRPoly : public PResult {
 public:
  // The universe or the empty set over `nparams` parameters.
  PRPoly(unsigned nparams, bool universe);
  explicit PRPoly(const Polyhedron& polyhedron);
  PRPoly(const PRPoly&) = default;

  const Polyhedron& polyhedron() const { return polyhedron_; }

  // The status note (colour 35) and an end of line unless exact; then
  // "true" (32) for the universe, "false" (31) when empty, otherwise the
  // constraints (32), dimension i named after the i-th unfixed parameter
  // of the model analysed last.
  std::string to_string() const override;
  // Intersection, then pairwise reduction.
  PRPoly& conjunct(const PResult& other) override;
  // Merging union.
  PRPoly& disjunct(const PResult& other) override;
  // Complement and pairwise reduction; over- and under-approximation
  // statuses swap (0 <-> 1, 4 <-> 5).
  PRPoly& negate() override;
  PRPoly* clone() const override;
  Polyhedron constraint() const override;
  bool is_false() const override;  // empty
  bool is_true() const override;   // universe
  bool equals(const PResult& other) const override;
  bool includes(const PResult& other) const override;
  bool intersects(const PResult& other) const override;
  void simplify_using_context(const PResult& other) override;
  void integer_hull() override;

 private:
  Polyhedron polyhedron_;
};

// The note a parametric result prints for a status ("" for exact).
std::string status_note(int32_t status);

}  // namespace tivak
