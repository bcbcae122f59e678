#pragma once
// Constraints: the six comparisons and the truth constants. Their code
// leaves 1 or 0; as simple properties they are evaluated in a state; read
// over the parameters they are polyhedra (`linear_constraint`). Each gives
// its own negation (the opposite comparison, False for True).
//
// A comparison owns both operands: `new lconstraint::Leq(left, right, line)`.
// `is_numeric` stays false: a constraint is no numeric operand.

#include <cstdint>
#include <memory>
#include <string>

#include "language/lexpression.hpp"

namespace tivak {

class LConstraint : public LExpression {
 public:
  explicit LConstraint(int line) : LExpression(line) {}

  bool is_linear_constraint() const override;  // true

  LConstraint* copy(CTS& target) const override = 0;
  // May collapse into an lexpression::Abstracted.
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  LConstraint* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  LConstraint* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;
  LConstraint* negate(CTS& target) const override = 0;
};

namespace lconstraint {

// Base of the comparisons. Predicates: constant and constant-memory when
// both operands are; state-dependent and unbound-parameter when either is.
class DyadicOperator : public LConstraint {
 public:
  DyadicOperator(LExpression* left, LExpression* right, int line);
  ~DyadicOperator() override;

  const LExpression* left() const { return left_; }
  const LExpression* right() const { return right_; }

  // "( " a op b " )"
  std::string to_string() const override;
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // left's code, right's code, the comparison opcode (leaves 1 or 0).
  SProgram generate_code() const override;
  LConstraint* copy(CTS& target) const override;
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  LConstraint* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LConstraint* eliminate_references(CTS& target, const Bindings& bindings) const override;
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                uint32_t nparams) const override;
  // The opposite comparison over copies of the operands, same order.
  LConstraint* negate(CTS& target) const override;

 protected:
  // A new comparison of this class / of the opposite class over the given
  // operands (taken over).
  virtual DyadicOperator* make(LExpression* left, LExpression* right) const = 0;
  virtual DyadicOperator* make_opposite(LExpression* left, LExpression* right) const = 0;
  virtual const char* text_operator() const = 0;
  virtual Opcode opcode() const = 0;

  LExpression* left_;
  LExpression* right_;
};

#define TIVAK_COMPARISON_CLASS(Name)                                                  \
  class Name : public DyadicOperator {                                                \
   public:                                                                            \
    Name(LExpression* left, LExpression* right, int line)                             \
        : DyadicOperator(left, right, line) {}                                        \
                                                                                      \
   protected:                                                                         \
    DyadicOperator* make(LExpression* left, LExpression* right) const override;       \
    DyadicOperator* make_opposite(LExpression* left, LExpression* right) const override; \
    const char* text_operator() const override;                                       \
    Opcode opcode() const override;                                                   \
  };

TIVAK_COMPARISON_CLASS(Eq)       // "==", negation Neq
TIVAK_COMPARISON_CLASS(Neq)      // "!=", negation Eq
TIVAK_COMPARISON_CLASS(Leq)      // "<=", negation Greater
TIVAK_COMPARISON_CLASS(Geq)      // ">=", negation Less
TIVAK_COMPARISON_CLASS(Less)     // "<",  negation Geq
TIVAK_COMPARISON_CLASS(Greater)  // ">",  negation Leq

#undef TIVAK_COMPARISON_CLASS

// "true"
class True : public LConstraint {
 public:
  explicit True(int line) : LConstraint(line) {}
  std::string to_string() const override;
  bool is_constant() const override;         // true
  bool is_constant_memory() const override;  // true
  SProgram generate_code() const override;   // PUSH 1
  True* copy(CTS& target) const override;
  True* abstract_copy(CTS& target, const CellSet& kept) const override;
  True* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  True* eliminate_references(CTS& target, const Bindings& bindings) const override;
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                uint32_t nparams) const override;
  LConstraint* negate(CTS& target) const override;  // new False
};

// "false"
class False : public LConstraint {
 public:
  explicit False(int line) : LConstraint(line) {}
  std::string to_string() const override;
  bool is_constant() const override;         // true
  bool is_constant_memory() const override;  // true
  SProgram generate_code() const override;   // PUSH 0
  False* copy(CTS& target) const override;
  False* abstract_copy(CTS& target, const CellSet& kept) const override;
  False* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  False* eliminate_references(CTS& target, const Bindings& bindings) const override;
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                uint32_t nparams) const override;
  LConstraint* negate(CTS& target) const override;  // new True
};

}  // namespace lconstraint
}  // namespace tivak
