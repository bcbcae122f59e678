/*
 * Represents the answer of a parametric check as a polyhedron over the parameters, with a status
 * telling how exact it is. Conjunction intersects, disjunction merges and negation complements;
 * false is the empty set and true the universe. Operations on two results fetch the operand's set
 * through other_polyhedron. Of these operations only negate touches the status, which to_string
 * prints ahead of the constraints.
 */
#include "properties/result.hpp"

#include <vector>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"

namespace tivak {

namespace {

// The other's parameter set: its own polyhedron for a PRPoly, otherwise
// its constraint, which is fatal for results without one.
Polyhedron other_polyhedron(const PResult& other) {
  if (const auto* p = dynamic_cast<const PRPoly*>(&other)) return p->polyhedron();
  return other.constraint();
}

}  // namespace

// --- PRPoly -------------------------------------------------------------------

std::string status_note(int32_t status) {
  switch (status) {
    case 0: return "(Possible over-approximation)";
    case 1: return "(Possible under-approximation)";
    case 3: return "(Possible approximation)";
    case 4: return "(Possible over-approximation, but contains no spurious integer values)";
    case 5: return "(Possible under-approximation, but contains all integer values)";
    case 6: return "(The result is the set of integer solutions of these constraints)";
    default: return "";
  }
}

PRPoly::PRPoly(unsigned nparams, bool universe) : polyhedron_(nparams, universe) {}

PRPoly::PRPoly(const Polyhedron& polyhedron) : polyhedron_(polyhedron) {}

std::string PRPoly::to_string() const {
  std::string s;
  // Status 2 is exact and has no note; without this test its empty note would still add a blank
  // line.
  if (status_ != 2) s += colorize(use_colors, status_note(status_), 35) + "\n";
  if (polyhedron_.is_universe()) return s + colorize(use_colors, "true", 32);
  if (polyhedron_.is_empty()) return s + colorize(use_colors, "false", 31);
  const unsigned dim = polyhedron_.space_dimension();
  std::vector<std::string> names;
  if (analysed_cts != nullptr) {
    for (auto p = analysed_cts->parameters_begin(); p != analysed_cts->parameters_end(); ++p) {
      if (!p->is_constant()) names.push_back(p->name());
    }
  }
  // Without a model (or with too few parameters) the remaining dimensions
  // keep letter names.
  for (unsigned i = unsigned(names.size()); i < dim; ++i) {
    // The letter follows the dimension, not the count of missing names: with dim 3 and one name p,
    // the labels are p, B, C.
    names.push_back(std::string(1, char('A' + i % 26)));
  }
  // Drops surplus names when the model has more non-constant parameters than the polyhedron has
  // dimensions.
  names.resize(dim);
  return s + colorize(use_colors, polyhedron_.to_string_labels(names, 0), 32);
}

PRPoly& PRPoly::conjunct(const PResult& other) {
  polyhedron_.intersection_assign(other_polyhedron(other));
  polyhedron_.reduce(true);
  return *this;
}

PRPoly& PRPoly::disjunct(const PResult& other) {
  polyhedron_.merge_assign(other_polyhedron(other));
  return *this;
}

// Complementing a set that is too large gives one that is too small, so the approximation statuses
// swap direction: 0 with 1, and 4 with 5. Other statuses are kept.
PRPoly& PRPoly::negate() {
  switch (status_) {
    case 0: status_ = 1; break;
    case 1: status_ = 0; break;
    case 4: status_ = 5; break;
    case 5: status_ = 4; break;
    default: break;
  }
  polyhedron_.complement();
  polyhedron_.reduce(true);
  return *this;
}

PRPoly* PRPoly::clone() const { return new PRPoly(*this); }

Polyhedron PRPoly::constraint() const { return polyhedron_; }

bool PRPoly::is_false() const { return polyhedron_.is_empty(); }

bool PRPoly::is_true() const { return polyhedron_.is_universe(); }

bool PRPoly::equals(const PResult& other) const {
  return polyhedron_.equals(other_polyhedron(other));
}

// True when the other's set lies inside this one, not the reverse.
bool PRPoly::includes(const PResult& other) const {
  return polyhedron_.contains(other_polyhedron(other));
}

bool PRPoly::intersects(const PResult& other) const {
  return polyhedron_.intersects(other_polyhedron(other));
}

void PRPoly::simplify_using_context(const PResult& other) {
  polyhedron_.simplify_using_context_assign(other_polyhedron(other));
}

void PRPoly::integer_hull() { polyhedron_.integer_hull_closed_assign(); }

}  // namespace tivak
