#pragma once
// Properties: expressions that a job checks from a symbolic state.
//
// `Property` adds the property slots (29-40) to the expression family and
// gives every property object a unique id from a process-wide counter
// (copies are new constructions and get new ids). `SimpleProperty` is the
// base of the state formulas: the numeric expressions and constraints
// (through LExpression) and the state predicates below.
//
// Boolean connectives property::Not, property::And, property::Or OWN their
// operands (deleted with the connective). Their constructors take the
// operands either as Property pointers or as handles (SExpression) over
// property nodes; either way ownership passes to the connective.
//
// Evaluation (eval, check, initial_state) talks to symbolic states and
// results only through their virtual and inline members, since those
// classes live in higher layers (bodies in property_eval.cpp).

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "language/expression.hpp"

namespace tivak {

class PState;
class PResult;
class Polyhedron;
class Transition;

class Property : public Expression {
 public:
  // Takes the next id of the process-wide counter.
  explicit Property(int line);

  int32_t id() const { return id_; }

  bool has_unbound_parameter() const override;  // false
  bool is_property() const override;            // true

  Property* copy(CTS& target) const override = 0;
  Property* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  Property* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  Property* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;

  // Slot 29: evaluates the property from the state; a new result, owned by
  // the caller (raw owning pointers for results and polyhedra throughout:
  // their classes live in higher layers). Every concrete property
  // overrides it; the default is a fatal internal error.
  virtual PResult* eval(PState& state) const;
  // Slot 30: eval, then, in a parametric job and for a property that is
  // not quantitative, the result conjoined with the state's reachability
  // condition (simplified in its context with "simplify", integer hull
  // with integer parameters). Never overridden.
  virtual PResult* check(PState& state) const;
  // Slot 31.
  virtual bool is_timed() const;
  // Slot 32: the property as a new set of parameter valuations over
  // `nparams` dimensions, owned by the caller. Default: fatal
  // "Line <line>: cannot use this operator with parameters: <text>".
  virtual Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                        uint32_t nparams) const;
  // Slot 33: lets the property add observer variables and transitions to
  // the job's model (called once, before the model is analysed).
  virtual void add_observers(CTS& model);
  // Slot 34: a state formula (no exploration needed).
  virtual bool is_simple() const;
  // Slot 35: a new state to start from. Default: the state's copy.
  virtual PState* initial_state(PState& state) const;
  // Slots 36-38.
  virtual bool needs_exact_clocks() const;
  virtual bool is_quantitative() const;
  virtual bool uses_cost() const;
  // Slot 39: one set per conjunct of the cells it reads. Default: one set
  // holding everything `reads` adds, or an empty list when that is empty.
  virtual std::list<CellSet> conjunct_reads() const;
  // Slot 40: a new property equivalent to the negation of this one, built
  // in `target`. Default: new property::Not over this node's copy.
  virtual Property* negate(CTS& target) const;

 private:
  int32_t id_;
  static int32_t next_id_;
};

// A state formula: answered by one state.
class SimpleProperty : public Property {
 public:
  explicit SimpleProperty(int line) : Property(line) {}
  bool is_simple() const override;  // true
};

namespace property {

// not (operand). Owns the operand.
class Not : public Property {
 public:
  Not(Property* operand, int line);
  Not(SExpression operand, int line);
  ~Not() override;

  const Property* operand() const { return operand_; }
  Property* operand() { return operand_; }

  // The operand's result, negated (integer hull with integer parameters).
  PResult* eval(PState& state) const override;
  std::string to_string() const override;  // "not (" operand ")"
  bool is_linear_constraint() const override;
  // The operand's code, NOT.
  SProgram generate_code() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  Property* copy(CTS& target) const override;
  Property* abstract_copy(CTS& target, const CellSet& kept) const override;
  Property* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Property* eliminate_references(CTS& target, const Bindings& bindings) const override;
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                uint32_t nparams) const override;
  void add_observers(CTS& model) override;
  bool is_simple() const override;
  bool uses_cost() const override;
  // A copy of the operand: double negations disappear.
  Property* negate(CTS& target) const override;

 private:
  Property* operand_;
};

// Base of And and Or. Owns both operands.
//
// "and" and "or" group from the left, so a chain p and q and ... is a tree
// as deep as it is long. Every walk of the class (destruction included)
// goes down the chain of left operands that are connectives with a loop and
// recurses only into the right operands, in the order the plain recursive
// definition would: the recursion depth is the nesting of the text, which
// the parser's stack bounds, never the length of a chain.
class DyadicOperator : public Property {
 public:
  DyadicOperator(Property* left, Property* right, int line);
  ~DyadicOperator() override;

  const Property* left() const { return left_; }
  const Property* right() const { return right_; }

  // Both operands evaluated, left first; the right result combined with
  // the left one is the answer (so its status is the whole's).
  PResult* eval(PState& state) const override;
  // "(" left " and " right ")", "(" left " or " right ")".
  std::string to_string() const override;
  bool is_linear_constraint() const override;
  // left, the conditional jump just past the end, right, the combining
  // opcode (see And and Or). Numeric operands are first made truth values
  // (0 or 1), so that 1 and 2 is true.
  SProgram generate_code() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  Property* copy(CTS& target) const override;
  // An abstracted operand disappears: the other operand's abstract copy.
  Property* abstract_copy(CTS& target, const CellSet& kept) const override;
  Property* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Property* eliminate_references(CTS& target, const Bindings& bindings) const override;
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                uint32_t nparams) const override;
  void add_observers(CTS& model) override;
  bool is_simple() const override;
  bool uses_cost() const override;
  // The other connective over the negated operands.
  Property* negate(CTS& target) const override;

 protected:
  // This node and the connectives down its left operands, this one first;
  // the first left operand that is no connective is spine.back()->left_.
  std::vector<const DyadicOperator*> left_spine() const;

  // A new connective of the same class / of the other class over the given
  // operands (taken over), with this node's line.
  virtual DyadicOperator* make(Property* left, Property* right) const = 0;
  virtual DyadicOperator* make_opposite(Property* left, Property* right) const = 0;
  virtual const char* text_operator() const = 0;  // " and ", " or "
  virtual Opcode jump_opcode() const = 0;
  virtual Opcode combine_opcode() const = 0;
  // Combines the results of the operands into `right`'s.
  virtual void combine(PResult& right, const PResult& left) const = 0;
  // Combines the right operand's set of valuations into the left one's.
  virtual void combine(Polyhedron& left, const Polyhedron& right) const = 0;

  Property* left_;
  Property* right_;
  // The left operand is a connective (told once, at construction, so that
  // walks need no dynamic cast per node).
  bool left_is_connective_;
};

// (left and right).
class And : public DyadicOperator {
 public:
  And(Property* left, Property* right, int line);
  And(SExpression left, SExpression right, int line);

  // Code: JZU past the end, AND: a false or unknown left value is the
  // result without running the right operand. Results: conjunction.
  // The left operand's list followed by the right operand's.
  std::list<CellSet> conjunct_reads() const override;

 protected:
  DyadicOperator* make(Property* left, Property* right) const override;
  DyadicOperator* make_opposite(Property* left, Property* right) const override;
  const char* text_operator() const override;
  Opcode jump_opcode() const override;
  Opcode combine_opcode() const override;
  void combine(PResult& right, const PResult& left) const override;
  void combine(Polyhedron& left, const Polyhedron& right) const override;
};

// (left or right).
class Or : public DyadicOperator {
 public:
  Or(Property* left, Property* right, int line);
  Or(SExpression left, SExpression right, int line);

  // Code: JNZU past the end, OR: the right operand runs only when the left
  // value is known to be 0. Results: disjunction.

 protected:
  DyadicOperator* make(Property* left, Property* right) const override;
  DyadicOperator* make_opposite(Property* left, Property* right) const override;
  const char* text_operator() const override;
  Opcode jump_opcode() const override;
  Opcode combine_opcode() const override;
  void combine(PResult& right, const PResult& left) const override;
  void combine(Polyhedron& left, const Polyhedron& right) const override;
};

// State predicates. Each copies to a new object of the same class with the
// same fields and line.

// "deadlock": no transition but utility ones is enabled.
class Deadlock : public SimpleProperty {
 public:
  explicit Deadlock(int line) : SimpleProperty(line) {}
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  SProgram generate_code() const override;  // DEADLOCK
  Deadlock* copy(CTS& target) const override;
  Deadlock* abstract_copy(CTS& target, const CellSet& kept) const override;
  Deadlock* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Deadlock* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// "bounded (n)": every counted variable passes its bound test against n.
class Bounded : public SimpleProperty {
 public:
  Bounded(int64_t bound, int line) : SimpleProperty(line), bound_(bound) {}
  int64_t bound() const { return bound_; }
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  SProgram generate_code() const override;  // BOUNDED n
  Bounded* copy(CTS& target) const override;
  Bounded* abstract_copy(CTS& target, const CellSet& kept) const override;
  Bounded* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Bounded* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  int64_t bound_;
};

// "# <= k" / "# < k": the state's depth is at most k (below k when strict).
class Steps : public SimpleProperty {
 public:
  Steps(int64_t steps, bool strict, int line)
      : SimpleProperty(line), steps_(steps), strict_(strict) {}
  int64_t steps() const { return steps_; }
  bool strict() const { return strict_; }
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  SProgram generate_code() const override;  // STEPS k strict
  Steps* copy(CTS& target) const override;
  Steps* abstract_copy(CTS& target, const CellSet& kept) const override;
  Steps* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Steps* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  int64_t steps_;
  bool strict_;
};

// "cost <= e" / "cost < e": the cost so far is within the bound. Owns the
// bound's node (a numeric expression without unfixed parameters); a null
// bound prints as an empty text. Has no byte code.
class CostLimit : public SimpleProperty {
 public:
  CostLimit(SExpression bound, bool strict, int line);
  ~CostLimit() override;
  const SExpression& bound() const { return bound_; }
  bool strict() const { return strict_; }
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  bool uses_cost() const override;  // true
  CostLimit* copy(CTS& target) const override;
  CostLimit* abstract_copy(CTS& target, const CellSet& kept) const override;
  CostLimit* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  CostLimit* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  SExpression bound_;
  bool strict_;
};

// "safety_control_deadlock ": no enabled transition is controllable.
class SCBad : public SimpleProperty {
 public:
  explicit SCBad(int line) : SimpleProperty(line) {}
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  SProgram generate_code() const override;  // SCBAD
  SCBad* copy(CTS& target) const override;
  SCBad* abstract_copy(CTS& target, const CellSet& kept) const override;
  SCBad* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  SCBad* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// The last fired transition is `transition` (matched by id). A copy names
// the transition of the same name in the target model (a placeholder that
// matches nothing when the target has none). Prints the transition's name.
class FiredTransition : public SimpleProperty {
 public:
  FiredTransition(const Transition* transition, int line)
      : SimpleProperty(line), transition_(transition) {}
  const Transition* transition() const { return transition_; }
  PResult* eval(PState& state) const override;
  std::string to_string() const override;
  void add_observers(CTS& model) override;  // nothing
  SProgram generate_code() const override;  // FIRED and the transition's id
  FiredTransition* copy(CTS& target) const override;
  FiredTransition* abstract_copy(CTS& target, const CellSet& kept) const override;
  FiredTransition* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  FiredTransition* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  const Transition* transition_in(const CTS& target) const;
  const Transition* transition_;
};

}  // namespace property
}  // namespace tivak
