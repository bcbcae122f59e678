#pragma once
// Access expressions: paths to a memory object of the model (a variable,
// an array element, a record field, the object a reference parameter
// designates), composed as in a[i].f. Their code leaves the object's
// address; the node using them adds the load (RLValue) or store
// (instruction::Assignment) of the accessed type.
//
// Ownership: an AccessOperator owns its base path, a SubscriptAccess its
// index node (through the handle), a ReferenceAccess its bound node (only
// copies made by the system have one). Variables are never owned: they
// belong to the model's variable scope.
//
// Build a[i].f as
//   new FieldAccess(new SubscriptAccess(new LValue(a, l), SExpression(i), l), 0, l)

#include <cstdint>
#include <string>

#include "language/lexpression.hpp"

namespace tivak {
namespace lexpression {

class AccessExpression : public LExpression {
 public:
  explicit AccessExpression(int line) : LExpression(line) {}

  bool is_access_expression() const override;  // true
  bool is_numeric() const override;            // the accessed type's
  // The constant linear form of the value read on the memories.
  LinearExpression* linear_expression(uint8_t* memory, uint8_t* constants) const override;

  AccessExpression* copy(CTS& target) const override = 0;
  // May collapse into an lexpression::Abstracted.
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override = 0;
  AccessExpression* instantiate(CTS& target, uint32_t index, int64_t value) const override = 0;
  AccessExpression* eliminate_references(CTS& target,
                                         const Bindings& bindings) const override = 0;

  // Slot 42: the designated object, computed on the memories (either may be
  // null). When `out` is given it receives the base address the object's
  // offsets are relative to where that is not the memory itself: the
  // variable memory for a variable, the address a reference holds (null
  // when the referenced object lives in the constant image). An element
  // whose index is unknown is the "#tivak_unknown_access" variable (the
  // whole array: in constant memory yet not constant).
  virtual Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const = 0;
  // Slot 43: the type of the designated object.
  virtual const Type* access_type() const = 0;
  // Slot 44: the variable at the root of the path.
  virtual const Variable* root_variable() const = 0;
  // Slot 45: the address is fixed without running code.
  virtual bool has_static_address() const;  // default true
};

// A declared variable. Its key (flag offset) is what abstraction tests.
class LValue : public AccessExpression {
 public:
  LValue(const Variable* variable, int line) : AccessExpression(line), variable_(variable) {}
  const Variable* variable() const { return variable_; }

  std::string to_string() const override;  // the variable's name
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;  // true
  bool has_unbound_parameter() const override;  // false
  bool is_lvalue() const override;  // true
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  // ADDRC (constant image) or ADDR, then the variable's offset.
  SProgram generate_code() const override;
  // Finds the variable of the same id in the target; fatal when missing.
  LValue* copy(CTS& target) const override;
  // Abstracted when the variable's key is not kept.
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  LValue* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LValue* eliminate_references(CTS& target, const Bindings& bindings) const override;
  LExpression* parameter_abstraction(CTS& target, bool lower, const std::vector<bool>& has_lower,
                                     const std::vector<bool>& has_upper,
                                     const std::vector<int32_t>& lower_bounds,
                                     const std::vector<int32_t>& upper_bounds) const override;

  Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const override;
  const Type* access_type() const override;
  const Variable* root_variable() const override;

 protected:
  const Variable* variable_;
};

// An access through a reference parameter inside a function body. The
// parser builds it unbound; reference elimination (at a call) gives it the
// caller's argument as bound node, which it owns.
class ReferenceAccess : public LValue {
 public:
  ReferenceAccess(const Variable* variable, int line);
  // Takes over `bound` (may be null).
  ReferenceAccess(const Variable* variable, GenericExpression* bound, int line);
  ~ReferenceAccess() override;
  const GenericExpression* bound() const { return bound_; }

  bool is_reference_access() const override;  // true
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // The reference variable's address, then LOADP: the address it holds.
  SProgram generate_code() const override;
  ReferenceAccess* copy(CTS& target) const override;
  ReferenceAccess* abstract_copy(CTS& target, const CellSet& kept) const override;
  ReferenceAccess* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  ReferenceAccess* eliminate_references(CTS& target, const Bindings& bindings) const override;

  Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const override;
  const Type* access_type() const override;  // the referenced type

 private:
  GenericExpression* bound_;
};

// A refinement of a base path; owns the base.
class AccessOperator : public AccessExpression {
 public:
  AccessOperator(AccessExpression* base, int line) : AccessExpression(line), base_(base) {}
  ~AccessOperator() override;
  const AccessExpression* base() const { return base_; }

  const Variable* root_variable() const override;  // the base's

 protected:
  AccessExpression* base_;
};

// base[index]. Owns the index node.
class SubscriptAccess : public AccessOperator {
 public:
  SubscriptAccess(AccessExpression* base, SExpression index, int line);
  ~SubscriptAccess() override;
  const SExpression& index() const { return index_; }

  std::string to_string() const override;  // base "[" index "]"
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;  // the base's or the index's
  bool has_unbound_parameter() const override;  // false
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // base's code, the index's code, INDEX count stride line.
  SProgram generate_code() const override;
  SubscriptAccess* copy(CTS& target) const override;
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  SubscriptAccess* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  SubscriptAccess* eliminate_references(CTS& target, const Bindings& bindings) const override;

  Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const override;
  const Type* access_type() const override;
  bool has_static_address() const override;

 private:
  SExpression index_;
};

// base.field, the field given by its position (printed as a number, or by
// its name while a WrittenFieldNames lives).
class FieldAccess : public AccessOperator {
 public:
  FieldAccess(AccessExpression* base, uint32_t field, int line)
      : AccessOperator(base, line), field_(field) {}
  uint32_t field() const { return field_; }

  std::string to_string() const override;  // base "." field
  bool is_constant() const override;
  bool is_constant_memory() const override;
  bool is_state_dependent() const override;  // the base's
  bool has_unbound_parameter() const override;  // false
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // base's code, PUSH of the field's offset, ADDP.
  SProgram generate_code() const override;
  FieldAccess* copy(CTS& target) const override;
  LExpression* abstract_copy(CTS& target, const CellSet& kept) const override;
  FieldAccess* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  FieldAccess* eliminate_references(CTS& target, const Bindings& bindings) const override;

  Variable access(uint8_t* memory, uint8_t* constants, uint8_t** out) const override;
  const Type* access_type() const override;
  bool has_static_address() const override;

 private:
  uint32_t field_;
};

// While an instance lives, field accesses print the field's name rather
// than its position: for a message that quotes what the user wrote. Scopes
// nest.
class WrittenFieldNames {
 public:
  WrittenFieldNames() : previous_(on_) { on_ = true; }
  ~WrittenFieldNames() { on_ = previous_; }
  WrittenFieldNames(const WrittenFieldNames&) = delete;
  WrittenFieldNames& operator=(const WrittenFieldNames&) = delete;
  static bool on() { return on_; }

 private:
  bool previous_;
  static bool on_;
};

}  // namespace lexpression
}  // namespace tivak
