#pragma once
// Numeric expressions: literals, model parameters, static parameters ("$n"),
// reads through access paths, the two-operand arithmetic and bitwise
// operators, min/max, the bitwise complement, and the placeholder of a
// variable removed by abstraction.
//
// `LExpression` derives from SimpleProperty: every numeric expression is
// also a state property (true when its value is not zero). It is also the
// base of constraints (lconstraint.hpp), access expressions (access.hpp)
// and function calls (function.hpp).
//
// Ownership: a dyadic operator owns both operands, a BitNot its operand, an
// RLValue its access expression (see `RLValue::release_lvalue`). Parameter
// nodes refer to the model's stored Parameter, never owning it.
//
// Operand order in every constructor: left, right, then the line, e.g.
// `new lexpression::Addition(left, right, line)`.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "language/property.hpp"
#include "language/rvalue.hpp"

namespace tivak {

class LinearExpression;
class Parameter;
class Type;
class Variable;

class LExpression : public SimpleProperty {
 public:
  explicit LExpression(int line) : SimpleProperty(line) {}

  bool is_linear_expression() const override;  // true
  // The value on the state (PState::evaluate) as a result: the value is
  // not zero; an unknown value gives false with the unknown flag set.
  PResult* eval(PState& state) const override;

  LExpression* copy(CTS& target) const override = 0;
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  LExpression* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  LExpression* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;
  // Default: fatal "Line <line>: cannot use this operator with parameters: <text>".
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;

  // Slot 41: the expression as a linear form over the unfixed parameters;
  // new, owned by the caller. Default: fatal
  // "Line <line>: cannot use this operator with parameters: <text>".
  virtual LinearExpression* linear_expression(uint8_t* memory,
                                                              uint8_t* constants) const;
};

namespace lexpression {

// A model parameter (not owned). Constant when the parameter has a fixed
// value; copies find the parameter by name in the target, adding a copy of
// it when the target lacks it.
class Parameter : public LExpression {
 public:
  Parameter(const tivak::Parameter* parameter, int line)
      : LExpression(line), parameter_(parameter) {}
  const tivak::Parameter* parameter() const { return parameter_; }

  std::string to_string() const override;  // the parameter's name
  bool is_constant() const override;
  bool is_state_dependent() const override;  // false
  bool has_unbound_parameter() const override;
  bool is_numeric() const override;  // true
  // PUSH of the fixed value; fatal for a parameter without one.
  SProgram generate_code() const override;
  Parameter* copy(CTS& target) const override;
  Parameter* abstract_copy(CTS& target, const CellSet& kept) const override;
  Parameter* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Parameter* eliminate_references(CTS& target, const Bindings& bindings) const override;
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;
  LinearExpression* linear_expression(uint8_t* memory,
                                                      uint8_t* constants) const override;

 private:
  const tivak::Parameter* parameter_;
};

// A static parameter "$index"; `instantiate` of its index gives a literal.
// `name` is the parameter as written ("$i"), empty when unknown.
class SyntaxParameter : public LExpression {
 public:
  SyntaxParameter(int32_t index, int line) : LExpression(line), index_(index) {}
  SyntaxParameter(int32_t index, int line, std::string name)
      : LExpression(line), index_(index), name_(std::move(name)) {}
  int32_t index() const { return index_; }

  std::string to_string() const override;  // the name as written, else "$" index
  bool is_numeric() const override;  // true
  SyntaxParameter* copy(CTS& target) const override;
  SyntaxParameter* abstract_copy(CTS& target, const CellSet& kept) const override;
  LExpression* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  SyntaxParameter* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  int32_t index_;
  std::string name_;
};

// Stands for a variable removed by abstraction. Prints "Abstracted".
class Abstracted : public LExpression {
 public:
  explicit Abstracted(int line) : LExpression(line) {}

  std::string to_string() const override;
  bool is_constant() const override;    // true
  bool is_abstracted() const override;  // true
  SProgram generate_code() const override;  // PUSH 1: an abstracted test holds
  Abstracted* copy(CTS& target) const override;
  Abstracted* abstract_copy(CTS& target, const CellSet& kept) const override;
  Abstracted* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Abstracted* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// A constant value (copied in). Also answers the access interface, so that
// the place of its value can be asked like an access path's.
class Litteral : public LExpression {
 public:
  Litteral(const RValue& value, int line) : LExpression(line), value_(value) {}
  RValue value() const { return value_; }

  std::string to_string() const override;  // the value's text
  bool is_constant() const override;         // true
  bool is_constant_memory() const override;  // true
  bool is_litteral() const override;         // true
  bool is_numeric() const override;
  bool equals_value(int32_t k) const override;
  // PUSHU for an unknown value, else the value type's constant code.
  SProgram generate_code() const override;
  Litteral* copy(CTS& target) const override;
  Litteral* abstract_copy(CTS& target, const CellSet& kept) const override;
  Litteral* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Litteral* eliminate_references(CTS& target, const Bindings& bindings) const override;
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;
  LinearExpression* linear_expression(uint8_t* memory,
                                                      uint8_t* constants) const override;

  // Slots 42-45. `access` writes the value bits (the address of a
  // structured value's image) to *out when out is given and returns the
  // temporary "#tivak_rvalue" variable of the literal's type.
  virtual Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const;
  virtual const Type* access_type() const;
  virtual const Variable* root_variable() const;  // null
  virtual bool has_static_address() const;        // true

 private:
  RValue value_;
};

class AccessExpression;

// The value read through an access path. Owns the access expression.
class RLValue : public LExpression {
 public:
  RLValue(AccessExpression* lvalue, int line);
  ~RLValue() override;

  // The wrapped access expression.
  AccessExpression* lvalue() const { return lvalue_; }
  // Gives up ownership of the access expression (a call binding a
  // reference parameter keeps it and drops this wrapper).
  AccessExpression* release_lvalue();
  // The accessed type.
  const Type* access_type() const;

  std::string to_string() const override;  // the access expression's text
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  bool is_rlvalue() const override;  // true
  bool is_numeric() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // The access path's address, then the load code of a numeric type (a
  // record or array stays an address, for the store that copies it).
  SProgram generate_code() const override;
  RLValue* copy(CTS& target) const override;
  // An abstracted access gives the Abstracted itself, unwrapped.
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  RLValue* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  RLValue* eliminate_references(CTS& target, const Bindings& bindings) const override;
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;
  LinearExpression* linear_expression(uint8_t* memory,
                                                      uint8_t* constants) const override;

 private:
  AccessExpression* lvalue_;
};

// The abstract copy of a two-operand node from its operands' abstract
// copies l and r: an abstracted copy stands for the whole node (the other is
// discarded); otherwise the node is rebuilt with make(l, r).
template <class Make>
LExpression* abstract_pair(LExpression* l, LExpression* r, Make make) {
  if (l->is_abstracted()) {
    delete r;
    return l;
  }
  if (r->is_abstracted()) {
    delete l;
    return r;
  }
  return make(l, r);
}

// Base of the eleven two-operand operators; owns both operands.
// Predicates: constant, constant-memory and numeric when both operands are;
// state-dependent and unbound-parameter when either is. Cells: left's then
// right's. abstract_copy collapses into an Abstracted operand.
//
// Operators of one precedence level group from the left, so a long chain
// a + b + ... + z is a tree as deep as it is long. Every walk of the class
// (destruction included) goes down the chain of left operands that are
// operators with a loop (`left_spine`) and recurses only into the right
// operands: the recursion depth is the nesting of the text, which the
// parser's stack bounds, never the length of a chain. Each walk visits the
// nodes in the order the plain recursive definition would.
class DyadicOperator : public LExpression {
 public:
  DyadicOperator(LExpression* left, LExpression* right, int line);
  ~DyadicOperator() override;

  const LExpression* left() const { return left_; }
  const LExpression* right() const { return right_; }

  std::string to_string() const override;
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  // Computed once at construction: the grammar asks it of every operand.
  bool is_numeric() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // left's code, right's code, the operator's opcode (with its line for DIV
  // and MOD).
  SProgram generate_code() const override;
  LExpression* copy(CTS& target) const override;
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  LExpression* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LExpression* eliminate_references(CTS& target, const Bindings& bindings) const override;
  // Both go along the chain with the two steps of each operator below;
  // operators without them refuse as LExpression does.
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;
  LinearExpression* linear_expression(uint8_t* memory, uint8_t* constants) const override;

 protected:
  // The bound arrays of a parameter abstraction, passed on unchanged.
  struct AbstractionBounds {
    const std::vector<bool>& has_lower;
    const std::vector<bool>& has_upper;
    const std::vector<int32_t>& lower_bounds;
    const std::vector<int32_t>& upper_bounds;
  };

  // This node and the operators down its left operands, this one first;
  // the first left operand that is no operator is spine.back()->left_.
  std::vector<const DyadicOperator*> left_spine() const;

  // A new node of the same class over the given operands (taken over).
  virtual DyadicOperator* make(LExpression* left, LExpression* right) const = 0;
  // Text pieces: prefix, operator, e.g. "( " and " + ", or "min ( " and ", ".
  virtual const char* text_prefix() const;
  virtual const char* text_operator() const = 0;
  virtual Opcode opcode() const = 0;

  // The linear form in two steps. linear_uses_left makes the checks that
  // come before the left operand is read and tells whether the left
  // operand's form is needed; linear_step then builds the node's form from
  // it (taken over; null when not needed). Default: the LExpression refusal.
  virtual bool linear_uses_left() const;
  virtual LinearExpression* linear_step(LinearExpression* left, uint8_t* memory,
                                        uint8_t* constants) const;
  // The parameter abstraction in two steps: the checks made before the left
  // operand is abstracted and the direction (lower or upper) it is
  // abstracted in; then the node's copy from the left operand's (taken
  // over), abstracting the right operand. Default: the LExpression refusal.
  virtual bool abstraction_left_lower(bool lower) const;
  virtual LExpression* abstraction_step(LExpression* left, CTS& target, bool lower,
                                        const AbstractionBounds& bounds) const;

  LExpression* left_;
  LExpression* right_;

 private:
  bool numeric_;
  // The left operand is a DyadicOperator (told once, at construction, so
  // that walks need no dynamic cast per node).
  bool left_is_operator_;
};

#define TIVAK_DYADIC_CLASS(Name)                                                   \
  class Name : public DyadicOperator {                                             \
   public:                                                                         \
    Name(LExpression* left, LExpression* right, int line)                          \
        : DyadicOperator(left, right, line) {}                                     \
                                                                                   \
   protected:                                                                      \
    DyadicOperator* make(LExpression* left, LExpression* right) const override;    \
    const char* text_operator() const override;                                    \
    Opcode opcode() const override;                                                \
  };

// The operators with a linear form and a parameter abstraction (Modulo:
// a linear form only).
#define TIVAK_LINEAR_STEPS                                                          \
  bool linear_uses_left() const override;                                          \
  LinearExpression* linear_step(LinearExpression* left, uint8_t* memory,           \
                                uint8_t* constants) const override;
#define TIVAK_ABSTRACTION_STEPS                                                     \
  bool abstraction_left_lower(bool lower) const override;                          \
  LExpression* abstraction_step(LExpression* left, CTS& target, bool lower,        \
                                const AbstractionBounds& bounds) const override;

// "( a + b )"
class Addition : public DyadicOperator {
 public:
  Addition(LExpression* left, LExpression* right, int line) : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
  TIVAK_LINEAR_STEPS
  TIVAK_ABSTRACTION_STEPS
};

// "( a - b )"
class Subtraction : public DyadicOperator {
 public:
  Subtraction(LExpression* left, LExpression* right, int line)
      : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
  TIVAK_LINEAR_STEPS
  TIVAK_ABSTRACTION_STEPS
};

// "( a * b )"
class Multiplication : public DyadicOperator {
 public:
  Multiplication(LExpression* left, LExpression* right, int line)
      : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
  TIVAK_LINEAR_STEPS
  TIVAK_ABSTRACTION_STEPS
};

// "( a / b )"
class Division : public DyadicOperator {
 public:
  Division(LExpression* left, LExpression* right, int line) : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
  TIVAK_LINEAR_STEPS
  TIVAK_ABSTRACTION_STEPS
};

// "( a % b )"
class Modulo : public DyadicOperator {
 public:
  Modulo(LExpression* left, LExpression* right, int line) : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
  TIVAK_LINEAR_STEPS
};

#undef TIVAK_LINEAR_STEPS
#undef TIVAK_ABSTRACTION_STEPS

// "min ( a, b )"
class Min : public DyadicOperator {
 public:
  Min(LExpression* left, LExpression* right, int line) : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_prefix() const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
};

// "max ( a, b )"
class Max : public DyadicOperator {
 public:
  Max(LExpression* left, LExpression* right, int line) : DyadicOperator(left, right, line) {}

 protected:
  DyadicOperator* make(LExpression* left, LExpression* right) const override;
  const char* text_prefix() const override;
  const char* text_operator() const override;
  Opcode opcode() const override;
};

TIVAK_DYADIC_CLASS(BitAnd)  // "( a & b )"
TIVAK_DYADIC_CLASS(BitOr)   // "( a | b )"
TIVAK_DYADIC_CLASS(ShiftL)  // "( a << b )"
TIVAK_DYADIC_CLASS(ShiftR)  // "( a >> b )"

#undef TIVAK_DYADIC_CLASS

// "~ ( a )": the bitwise complement; owns its operand. Its structural
// predicates and cells are its operand's (every cell that evaluating it
// reads or writes), like any one-operand expression.
class BitNot : public LExpression {
 public:
  BitNot(LExpression* operand, int line);
  ~BitNot() override;
  const LExpression* operand() const { return operand_; }

  std::string to_string() const override;
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  bool is_numeric() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  SProgram generate_code() const override;  // the operand's code, BIT_NOT
  BitNot* copy(CTS& target) const override;
  BitNot* abstract_copy(CTS& target, const CellSet& kept) const override;
  BitNot* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  BitNot* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  LExpression* operand_;
  bool numeric_;  // the operand's, computed once
};

// Refusals of operands that a constant expression (literals, constants,
// static loop values; nothing read from a variable, a function parameter or
// a timing parameter) makes wrong whatever runs: a divisor of / or % equal
// to 0, and an array index outside its array. Made where the text is read,
// so that code that never runs and functions never called are refused too,
// and again where a static loop value turns an operand constant. Each ends
// the run with fatal_line_at_site(line, ...) ("Division by 0.", "Cannot
// access index i in array of size n", the texts of the run-time errors),
// which names the code site when one is set. An operand that is no
// constant expression, or whose value is unknown, passes.
void refuse_constant_zero_divisor(const LExpression& divisor, int line);
// `base_type` is the type subscripted; anything but an array passes (its
// refusal is the subscript's own).
void refuse_constant_index(const Type* base_type, const LExpression& index, int line);

}  // namespace lexpression
}  // namespace tivak
