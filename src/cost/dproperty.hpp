#pragma once
// The optimisation queries: the minimum or maximum of an integer value
// ("minv", "maxv": SDPValue) or of a transition's clock ("minc", "maxc":
// SDPClock) over the reachable states where a condition holds, explored
// through the states where an optional restriction holds (DProperty).
//
// A query evaluated on one state answers that state's value as a new
// VarSDResult or ClockSDResult (undefined when the condition fails or the
// transition is not enabled). DProperty::eval explores the state space and
// folds every state's value into one result (see dproperty.cpp).
//
// Ownership: a query owns its condition and value handles; an SDPClock
// points to its transition (the model's). A DProperty owns its query and
// its restriction.

#include <cstdint>
#include <string>

#include "language/property.hpp"

namespace tivak {

class Transition;

// "when " condition " " then "minimize " or "maximize ".
class SimpleDProp : public Property {
 public:
  SimpleDProp(SExpression condition, bool minimise, int line);
  ~SimpleDProp() override;
  const SExpression& condition() const { return condition_; }
  bool minimise() const { return minimise_; }

  std::string to_string() const override;
  bool is_quantitative() const override;  // true
  // The condition holds in the state (its value as an integer is not 0).
  bool condition_holds(PState& state) const;

  SimpleDProp* copy(CTS& target) const override = 0;
  SimpleDProp* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  SimpleDProp* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  SimpleDProp* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;

 protected:
  SExpression condition_;
  bool minimise_;
};

// The optimum of a value (owned) in the states satisfying the condition.
class SDPValue : public SimpleDProp {
 public:
  SDPValue(SExpression condition, bool minimise, SExpression value, int line);
  ~SDPValue() override;
  const SExpression& value() const { return value_; }

  std::string to_string() const override;
  // New VarSDResult: the value in the state when the condition holds
  // there, else undefined.
  PResult* eval(PState& state) const override;
  SDPValue* copy(CTS& target) const override;
  SDPValue* abstract_copy(CTS& target, const CellSet& kept) const override;
  SDPValue* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  SDPValue* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  SExpression value_;
};

// The optimum of a transition's clock (not owned): under state classes the
// transition's firing time from the class's entry, under zones the time
// since it was enabled.
class SDPClock : public SimpleDProp {
 public:
  SDPClock(SExpression condition, bool minimise, const Transition* transition, int line);
  const Transition* transition() const { return transition_; }

  std::string to_string() const override;
  bool needs_exact_clocks() const override;  // true
  // New ClockSDResult: the state's least (minimise) or greatest clock
  // value when the condition holds and the transition is enabled, else
  // undefined.
  PResult* eval(PState& state) const override;
  SDPClock* copy(CTS& target) const override;
  SDPClock* abstract_copy(CTS& target, const CellSet& kept) const override;
  SDPClock* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  SDPClock* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  const Transition* transition_;
};

// Runs a query over the state space, through states satisfying the
// restriction when one is given. Owns the query and the restriction; the
// line is the query's. Prints the query's text. A restriction with a cost
// limit is the limit alone or "p and" the limit: when the cost may fall
// later, only p (no part: true) decides which states are explored, and the
// limit which of them count.
class DProperty : public Property {
 public:
  DProperty(SimpleDProp* query, Property* restriction);
  ~DProperty() override;
  const SimpleDProp* query() const { return query_; }
  const Property* restriction() const { return restriction_; }

  std::string to_string() const override;
  bool needs_exact_clocks() const override;
  bool is_quantitative() const override;
  bool uses_cost() const override;
  // The search: a new DResult (VarSDResult or ClockSDResult).
  PResult* eval(PState& state) const override;
  DProperty* copy(CTS& target) const override;
  DProperty* abstract_copy(CTS& target, const CellSet& kept) const override;
  DProperty* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  DProperty* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  SimpleDProp* query_;
  Property* restriction_;
  bool limited_ = false;                // the restriction has a cost limit
  const Property* unlimited_ = nullptr;  // its other operand (in restriction_)
};

}  // namespace tivak
