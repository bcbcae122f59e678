#pragma once
// The results of the optimisation searches: a value instead of a truth
// value. A search starts from an undefined result (or the start state's
// value) and folds the value of every state it meets into it with
// DResult::update.
//
// - DResult: the undefined flag and the extra flag (read with the cost by
//   guided heuristics); refuses the Boolean algebra (fatal).
// - SimpleDResult: adds the query (not owned), whose minimise flag gives
//   the direction of the optimum.
// - VarSDResult: the optimum of an expression's value.
// - ClockSDResult: the optimum of a clock: numerator over a positive
//   denominator (kept reduced), strict when the bound is a limit no state
//   reaches, or infinite.
// - CostResult: a minimum cost; ParamCostResult: a minimum cost with the
//   parameter valuations for which it holds (a polyhedron, owned).
//
// Text: the approximation note of status 0, 1 or 3 (colour 35) on its own
// line, then the value: "undefined" (31) or the value (32).
// Copies copy the traces, the status, the flags and the value.

#include <cstdint>
#include <string>

#include "numeric/avalue.hpp"
#include "numeric/polyhedron.hpp"
#include "states/presult.hpp"

namespace tivak {

class SimpleDProp;

class DResult : public PResult {
 public:
  DResult(bool undefined, bool extra) : undefined_(undefined), extra_(extra) {}
  DResult(const DResult&) = default;

  bool is_undefined() const { return undefined_; }
  bool extra_flag() const { return extra_; }

  // Fatal: "Cannot conjunct DResults", "Cannot disjunct DResults",
  // "Cannot negate DResults".
  PResult& conjunct(const PResult& other) override;
  PResult& disjunct(const PResult& other) override;
  PResult& negate() override;
  DResult* clone() const override = 0;
  bool is_false() const override;  // undefined
  // Fatal: "Cannot test DResults for universality" (and for equality,
  // inclusion, intersection).
  bool is_true() const override;
  bool equals(const PResult& other) const override;
  bool includes(const PResult& other) const override;
  bool intersects(const PResult& other) const override;

  // Folds the other result (of the same class, still the caller's) into
  // this one; true when this one changed. An undefined other changes
  // nothing. On equal values `ties` lets the other win (the searches pass
  // false).
  virtual bool update(const DResult& other, bool ties) = 0;

 protected:
  // The status line (with its end of line) or nothing, then "undefined"
  // or the value text, coloured.
  std::string text(const std::string& value) const;
  // Takes the other's definedness and extra flag (the value is the
  // subclass's to copy).
  void take_flags(const DResult& other) {
    undefined_ = other.undefined_;
    extra_ = other.extra_;
  }

  bool undefined_;
  bool extra_;
};

class SimpleDResult : public DResult {
 public:
  SimpleDResult(const SimpleDProp& query, bool undefined) : DResult(undefined, false), query_(&query) {}
  SimpleDResult(const SimpleDResult&) = default;
  const SimpleDProp& query() const { return *query_; }
  bool minimise() const;

 protected:
  const SimpleDProp* query_;
};

class VarSDResult : public SimpleDResult {
 public:
  VarSDResult(const SimpleDProp& query, int64_t value);
  // Undefined, value 0.
  explicit VarSDResult(const SimpleDProp& query);
  VarSDResult(const VarSDResult&) = default;

  int64_t value() const { return value_; }
  std::string to_string() const override;  // the value in decimal
  VarSDResult* clone() const override;
  // Takes the other when this is undefined, when the other's value is
  // better, or when the values are equal and `ties` is set.
  bool update(const DResult& other, bool ties) override;

 private:
  int64_t value_;
};

class ClockSDResult : public SimpleDResult {
 public:
  // The sign of the denominator moves to the numerator and the fraction is
  // reduced.
  ClockSDResult(const SimpleDProp& query, int32_t numerator, int32_t denominator, bool strict,
                bool infinite);
  // Undefined: 0/1, not strict, not infinite.
  explicit ClockSDResult(const SimpleDProp& query);
  ClockSDResult(const ClockSDResult&) = default;

  int32_t numerator() const { return numerator_; }
  int32_t denominator() const { return denominator_; }
  bool strict() const { return strict_; }
  bool infinite() const { return infinite_; }

  // "inf", or the value ("n" or "n/d") followed by " (limit)" when strict.
  std::string to_string() const override;
  ClockSDResult* clone() const override;
  // Values compare as fractions (cross products in 64 bits), an infinite
  // value above every finite one. Takes the other when this is undefined
  // or the other's value is better; on equal values, when `ties` is set or
  // when this bound is a limit and the other's is reached. A reached bound
  // is thus never replaced by a limit of the same value, in either
  // direction.
  bool update(const DResult& other, bool ties) override;

 private:
  // -1, 0, +1 as this value is below, equal to, above the other's.
  int compare(const ClockSDResult& other) const;

  int32_t numerator_;
  int32_t denominator_;
  bool strict_;
  bool infinite_;
};

class CostResult : public DResult {
 public:
  explicit CostResult(const Avalue& cost) : DResult(false, false), cost_(cost) {}
  CostResult(const Avalue& cost, bool extra) : DResult(false, extra), cost_(cost) {}
  // Undefined, cost +inf.
  CostResult() : DResult(true, false), cost_(Avalue::infinity) {}
  CostResult(const CostResult&) = default;

  Avalue cost() const { return cost_; }
  std::string to_string() const override;  // the cost's text
  CostResult* clone() const override;
  // Takes the other when this is undefined, when the other's cost is
  // smaller, or when the costs are equal and `ties` is set.
  bool update(const DResult& other, bool ties) override;

 protected:
  Avalue cost_;
};

class ParamCostResult : public CostResult {
 public:
  ParamCostResult(const Avalue& cost, const Polyhedron& constraint)
      : CostResult(cost), constraint_(constraint) {}
  // Undefined, cost +inf, empty constraint over `nparams` dimensions.
  explicit ParamCostResult(unsigned nparams) : constraint_(nparams, false) {}
  ParamCostResult(const ParamCostResult&) = default;

  // The cost text and an end of line (32), then the constraint (36) with
  // the names of the unfixed parameters of the model analysed last.
  std::string to_string() const override;
  ParamCostResult* clone() const override;
  // The constraint meets the other's constraint, reduced pairwise; the
  // cost stays.
  ParamCostResult& conjunct(const PResult& other) override;
  // The constraint is merged with the other's.
  ParamCostResult& disjunct(const PResult& other) override;
  // The complement of the constraint, reduced pairwise.
  ParamCostResult& negate() override;
  Polyhedron constraint() const override;
  // A smaller cost (or an undefined this) takes the other's cost and
  // constraint; an equal cost merges the constraints and counts as a
  // change. `ties` is not read.
  bool update(const DResult& other, bool ties) override;

 private:
  Polyhedron constraint_;
};

}  // namespace tivak
