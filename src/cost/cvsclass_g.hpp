#pragma once
// CVSClassG: the global-time cost state class. A state class (VSClass)
// that also keeps the absolute date of every firing of the path that led
// to it, in a DBM that grows by one variable per firing, and the cost
// accumulated at the cost rates as a linear expression over those dates.
// Because the whole timing of the path is kept, the dates at which a
// replayed trace costs least can be read back (min_cost_point): it is
// the replay class of schedules of timed models with costs.
//
// Date variables: index 0 of `dates` is the start (date 0); the firing
// that produced a class owns the last index, dimension - 1. Every firing
// adds one variable, utility firings included, so the index is read from
// the dimension, never from the depth (which skips utility firings).
// enabled_at[i] is the index of the date after which the i-th enabled
// transition became enabled; priority_at[i] the index of the last firing
// since then of a transition over which it has priority (-1 for none).
//
// Priorities are read as the state classes read them: a firing comes
// strictly before the date drawn for every enabled transition with
// priority over it, so strictly before that transition's deadline and,
// when it fires later, strictly before its own firing (priority_at).
//
// Invariants: `dates` is closed; cost_expr has denominator 1 and integer
// coefficients; min_cost is the minimum of cost_expr over `dates` (fixing
// a delay recomputes it).
// The firing costs of the path are the VSState part's integer cost.
//
// Keys, inclusion, storages and convergence are VSClass's: they look at
// the discrete part and the firing domain only. Copies are deep.

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/avalue.hpp"
#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"
#include "states/vsclass.hpp"

namespace tivak {

class CVSClassG : public VSClass {
 public:
  // The initial class: one date (the start), zero cost.
  explicit CVSClassG(const JobSettings& job);
  // The successor by the parent's enabled transition at `position` (which
  // must be firable). One more live child of the parent.
  CVSClassG(CVSClassG& parent, uint32_t position);
  CVSClassG(const CVSClassG& source);
  // The VSClass copy running the instruction; a transition that the copy
  // enables anew is dated from the last firing.
  CVSClassG(const CVSClassG& source, const Instruction& instruction);
  ~CVSClassG() override;

  static CVSClassG* init(const JobSettings& job);

  // Successors built over the process (benchmarks).
  static uint64_t successors_built;

  const DBM& dates() const { return dates_; }
  const LinearExpression& cost_expression() const { return cost_expr_; }

  // Writes into `out` (resized to the dimension of `dates`) one absolute
  // date per date variable, a point of `dates` at which the cost expression
  // is least (DBM::min_cost_point: within 1 of the infimum where strict
  // bounds keep it from being reached); returns the expression's value
  // there, the firing costs not included.
  Avalue min_cost_point(std::vector<Avalue>& out) const;

  // --- PWNode entries --------------------------------------------------------
  PWNode* copy(const Instruction* instruction) const override;
  // The path's firing costs plus the least accumulated rate cost.
  Avalue cost() const override;

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  // With a date: the delay between the last two firings becomes exactly
  // its integer value (the denominator must be 1), and the minimum cost is
  // recomputed over the dates left.
  void set_fired_delay(const SExpression& date, int32_t denominator) override;
  // The VSClass text, an empty line, "local cost = " the cost rate here,
  // then "mincost = " the cost (no newline after it).
  std::string to_string() const override;

 private:
  std::vector<int32_t> enabled_at_;
  std::vector<int32_t> priority_at_;
  DBM dates_;
  LinearExpression cost_expr_;
  Avalue min_cost_;
};

}  // namespace tivak
