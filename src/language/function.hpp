#pragma once
// User functions and their calls.
//
// A `Function` records a declaration: return type, parameter types (the
// parameters are variables of the model with consecutive ids starting at
// the first parameter id), and the body. The model owns its functions; a
// function owns its body tree (deleted with it).
//
// A call (`expression::FunctionCall`) has no run-time call mechanism: its
// code computes every argument, then stores them into the parameter
// variables, and inlines the body. Reference parameters are resolved when
// the call is built: a call that binds some keeps a private copy of the
// body in which every access through a reference parameter is bound to the
// argument's access path; a call that binds none reads the function's own
// body, the same tree, shared by all such calls (a chain of n functions,
// each calling the one before, holds n bodies, not n^2/2 nodes). The call
// owns its arguments and its private body, never a shared one. Since
// nested calls multiply the inlined code, a body that would take more than
// 100000 nodes as a private copy (its nested calls' bodies included, shared
// or not) is refused at the call's line.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/printable.hpp"
#include "language/lexpression.hpp"

namespace tivak {

class Type;
namespace instruction {
struct ReturnMark;
}

class Function : public LObject {
 public:
  // `body` is taken over (deleted with the function). `first_param_id` is
  // 0 when there is no parameter. `mark` is the one the body's returns
  // refer to (null when they refer to none); when a return of the body
  // stands under a condition, the mark becomes conditional.
  Function(uint32_t id, const std::string& name, CTS* scope, const Type* return_type,
           std::vector<const Type*> params, SExpression body, uint32_t first_param_id,
           instruction::ReturnMark* mark = nullptr);
  ~Function() override;
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  CTS* model() const { return model_; }
  const Type* return_type() const { return return_type_; }
  const std::vector<const Type*>& parameter_types() const { return params_; }
  const SExpression& body() const { return body_; }
  uint32_t first_parameter_id() const { return first_param_id_; }
  uint32_t parameter_count() const { return static_cast<uint32_t>(params_.size()); }
  instruction::ReturnMark* return_mark() const { return mark_; }

  // A new function for a copy of the model: same id, name, types and first
  // parameter id, the body copied into `target`. Owned by the caller.
  Function* copy(CTS& target) const;

  // The nodes a private copy of the body makes, nested calls' bodies
  // included as copies: measured once, by a copy in which the calls that
  // share their function's body count that function's figure.
  uint64_t inlined_nodes() const;

  // return type " " name "(" types separated by ", " ") " body "\n".
  std::string to_string() const override;

 private:
  CTS* model_;
  const Type* return_type_;
  std::vector<const Type*> params_;
  SExpression body_;
  uint32_t first_param_id_;
  instruction::ReturnMark* mark_;
  static constexpr uint64_t kUnmeasured = ~uint64_t{0};
  mutable uint64_t inlined_nodes_ = kUnmeasured;
};

namespace expression {

class FunctionCall : public LExpression {
 public:
  // The grammar's form: binds the reference parameters and builds the
  // private body. Takes over the arguments.
  FunctionCall(const Function* function, std::vector<Expression*> arguments, int line);
  // The rebinding form used by reference elimination: the private body is
  // `body` with the bindings applied in `model`; no binding of its own.
  FunctionCall(const Function* function, std::vector<Expression*> arguments,
               const SExpression& body, CTS& model, const Bindings& bindings, int line);
  ~FunctionCall() override;
  FunctionCall(const FunctionCall&) = delete;
  FunctionCall& operator=(const FunctionCall&) = delete;

  const Function* function() const { return function_; }
  const std::vector<Expression*>& arguments() const { return arguments_; }
  // The body the call inlines: its private copy, or the function's own
  // body when the call binds no reference parameter.
  const SExpression& private_body() const { return body_; }
  bool shares_body() const { return shared_; }
  const Bindings& bindings() const { return bindings_; }

  // name "(" arguments separated by "," ")"
  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  bool is_numeric() const override;      // the return type's
  bool is_instruction() const override;  // true: a call may be a statement
  // The function is not void: the call leaves a value on the stack, which a
  // statement position drops.
  bool returns_value() const;
  // writes and side_writes: what the private body writes and what
  // evaluating the arguments writes (both the same). reads: what the body
  // and the arguments read.
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  void side_writes(CellSet& cells) const override;
  // The inlined call: STARTF, the arguments, their stores into the
  // parameters (last first), body, ENDF (see generate_code in the source).
  SProgram generate_code() const override;
  // The copies find the function by name in the target (fatal when
  // missing) and rebind afresh.
  FunctionCall* copy(CTS& target) const override;
  FunctionCall* abstract_copy(CTS& target, const CellSet& kept) const override;
  FunctionCall* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  FunctionCall* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  const Function* function_;
  std::vector<Expression*> arguments_;
  Bindings bindings_;
  SExpression body_;
  bool shared_ = false;  // body_ is the function's body, not owned
};

}  // namespace expression

// The type of the value `e` computes, as far as its tree tells: a literal's
// type, the type an access path designates (also through a read of it), the
// return type of a call. Null for any other value (operators, comparisons,
// parameters), which is one integer computed in 64 bits.
const Type* value_type_of(const GenericExpression* e);

}  // namespace tivak
