#pragma once
// The root classes of the expression family: every node the parser builds
// (statement, numeric expression, constraint, property, access path,
// function call) shares one virtual layout.
//
//   Printable <- GenericExpression <- Instruction <- (namespace instruction)
//   Instruction <- Expression <- Property <- (namespace property),
//                                            SimpleProperty
//   SimpleProperty <- LExpression <- lexpression::*, LConstraint,
//                     lexpression::AccessExpression, expression::FunctionCall
//
// The class tree says nothing about where a node may be used: the kind
// predicates (is_lvalue ... is_abstracted, is_nop, Property::is_simple) do.
//
// Conventions for the whole family:
// - Trees never change once built. Every copy operation returns a NEW node
//   owned by the caller and leaves the copied node untouched. Derived
//   classes narrow the return type of the copy operations where the result
//   is always of that kind (covariant returns).
// - A node owns the children it was given (stated per class); to use a node
//   in two places, copy it. Variables, types, parameters, transitions and
//   functions are referred to, never owned.
// - Every constructor takes the source line last (-1: no source line).
// - Cell sets (`CellSet`) are only ever added to.

#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "bytecode/sprogram.hpp"
#include "driver/printable.hpp"

namespace tivak {

class CTS;

class GenericExpression : public Printable {
 public:
  explicit GenericExpression(int line) : line_(line) { ++constructed_; }
  ~GenericExpression() override;

  // Number of nodes constructed so far in the process: the difference
  // across a copy is the number of nodes the copy made.
  static uint64_t constructed() { return constructed_; }

  // Source line of the node.
  int line() const { return line_; }

  // Slots 3-6: structural predicates (default false).
  virtual bool is_constant() const;
  virtual bool is_constant_memory() const;
  virtual bool is_state_dependent() const;
  virtual bool has_unbound_parameter() const;
  // Slots 7-18: kind predicates (default false).
  virtual bool is_lvalue() const;
  virtual bool is_litteral() const;
  virtual bool is_rlvalue() const;
  virtual bool is_linear_expression() const;
  virtual bool is_numeric() const;
  virtual bool is_linear_constraint() const;
  virtual bool is_control() const;
  virtual bool is_property() const;
  virtual bool is_access_expression() const;
  virtual bool is_reference_access() const;
  virtual bool is_instruction() const;
  virtual bool is_abstracted() const;
  // Slot 19: the node is a literal whose integer value is k.
  virtual bool equals_value(int32_t k) const;
  // Slots 20-21: add the keys of the cells the node may write / read.
  virtual void writes(CellSet& cells) const;
  virtual void reads(CellSet& cells) const;
  // The cells that evaluating the node may write: those its calls write
  // (through reference parameters, to globals). `writes` of a value also
  // lists what its access paths read (a call lists only what it writes); a
  // statement adds this to its own writes for the values and conditions it
  // evaluates. Default: nothing.
  virtual void side_writes(CellSet& cells) const;
  // Slot 22: the node's byte code. Default: fatal
  // "Line: <line>: Cannot generate code for expression: <text>".
  virtual SProgram generate_code() const;
  // Slots 23-26: copies into `target` (new node, owned by the caller).
  // abstract_copy: variables whose key is not in `kept` become
  //   lexpression::Abstracted, assignments to them instruction::Nop.
  // instantiate: the static parameter `index` becomes the literal `value`.
  // eliminate_references: accesses through reference parameters get the
  //   node bound to the parameter's offset.
  virtual GenericExpression* copy(CTS& target) const = 0;
  virtual GenericExpression* abstract_copy(CTS& target, const CellSet& kept) const = 0;
  virtual GenericExpression* instantiate(CTS& target, uint32_t index, int64_t value) const = 0;
  virtual GenericExpression* eliminate_references(CTS& target, const Bindings& bindings) const = 0;
  // Slot 27: copy where each unfixed parameter becomes its lower (or upper)
  // bound; arrays indexed by the parameter's dimension. Default: fatal
  // "Cannot use parameter abstraction with anything else than linear expression".
  virtual GenericExpression* parameter_abstraction(CTS& target, bool lower,
                                                   const std::vector<bool>& has_lower,
                                                   const std::vector<bool>& has_upper,
                                                   const std::vector<int32_t>& lower_bounds,
                                                   const std::vector<int32_t>& upper_bounds) const;

 protected:
  GenericExpression(const GenericExpression& other) : Printable(other), line_(other.line_) {
    ++constructed_;
  }

 private:
  int line_;
  static uint64_t constructed_;
};

// A statement. Answers is_instruction with true.
class Instruction : public GenericExpression {
 public:
  explicit Instruction(int line) : GenericExpression(line) {}
  bool is_instruction() const override;
  // Slot 28: the statement does nothing (instruction::Nop).
  virtual bool is_nop() const;

  Instruction* copy(CTS& target) const override = 0;
  Instruction* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  Instruction* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  Instruction* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;
};

// A value expression (the base of every property). Answers is_instruction
// with false again (a function call overrides it back to true).
class Expression : public Instruction {
 public:
  explicit Expression(int line) : Instruction(line) {}
  bool is_instruction() const override;

  Expression* copy(CTS& target) const override = 0;
  Expression* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  Expression* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  Expression* eliminate_references(CTS& target, const Bindings& bindings) const override = 0;
};

}  // namespace tivak
