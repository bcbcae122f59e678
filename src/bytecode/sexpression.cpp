/*
 * Forwards questions and tree operations to the wrapped node, with a fixed answer when there is
 * none, and runs the node as byte code. Each path that needs words goes through compile first,
 * which refreshes code_ when the variable layout has moved. The words then run on the shared
 * execution_stack, and evaluations take their result from its top. holds_in_state first tries a
 * flat form built from the same words and falls back to the interpreter when that cannot decide.
 */
#include "bytecode/sexpression.hpp"

#include <cassert>

#include "bytecode/execution_stack.hpp"
#include "bytecode/state_queries.hpp"
#include "driver/console.hpp"
#include "language/expression.hpp"
#include "language/instruction.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "model/variable.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

namespace {

// The cast itself is unchecked: the assert is the only test of the node's kind, and it disappears
// when NDEBUG is defined. Callers must already know that the handle holds a property.
const Property* as_property(const GenericExpression* node) {
  assert(node->is_property());
  return static_cast<const Property*>(node);
}

}  // namespace

SExpression::SExpression() : node_(nullptr) {}

SExpression::SExpression(GenericExpression* node) : node_(node) {}

// code_, layout_ and flat_ keep their member defaults, so the copy starts out uncompiled.
SExpression::SExpression(const SExpression& other) : Printable(other), node_(other.node_) {}

// The old node is dropped, not deleted, so its owner must still reach it through another handle.
// Words, layout and flat form belong to the old node and are reset together; the self-assignment
// test keeps them when nothing changes.
SExpression& SExpression::operator=(const SExpression& other) {
  if (this != &other) {
    node_ = other.node_;
    code_.clear();
    layout_ = kNotCompiled;
    flat_.reset();
  }
  return *this;
}

SExpression::~SExpression() = default;

// Only this handle is emptied. Copies that share the node keep the old pointer and must not use it
// afterwards.
void SExpression::clear() {
  if (node_ == nullptr) return;
  delete node_;
  node_ = nullptr;
  code_.clear();
  layout_ = kNotCompiled;
  flat_.reset();
}

int SExpression::line() const { return node_ ? node_->line() : -1; }

std::string SExpression::to_string() const { return node_ ? node_->to_string() : "null"; }

bool SExpression::is_constant() const { return node_ && node_->is_constant(); }
bool SExpression::is_constant_memory() const { return node_ && node_->is_constant_memory(); }
bool SExpression::is_state_dependent() const { return node_ && node_->is_state_dependent(); }
bool SExpression::has_unbound_parameter() const {
  return node_ && node_->has_unbound_parameter();
}

bool SExpression::is_nop() const {
  // Every node of the family is an Instruction.
  return node_ && static_cast<const Instruction*>(node_)->is_nop();
}

bool SExpression::uses_cost() const { return node_ && as_property(node_)->uses_cost(); }

void SExpression::add_observers(CTS& model) const {
  if (node_ == nullptr) return;
  assert(node_->is_property());
  // as_property returns a pointer to const, so the cast is repeated here to reach the node as
  // mutable.
  static_cast<Property*>(node_)->add_observers(model);
}

std::list<CellSet> SExpression::conjunct_reads() const {
  if (node_ == nullptr) return {};
  return as_property(node_)->conjunct_reads();
}

Polyhedron* SExpression::linear_constraint(uint8_t* memory, uint8_t* constants,
                                                           uint32_t nparams) const {
  if (node_ == nullptr) return new Polyhedron(nparams, true);
  return as_property(node_)->linear_constraint(memory, constants, nparams);
}

LinearExpression* SExpression::linear_expression(uint8_t* memory,
                                                                 uint8_t* constants) const {
  if (node_ == nullptr) return new LinearExpression();
  assert(node_->is_linear_expression());
  return static_cast<const LExpression*>(node_)->linear_expression(memory, constants);
}

void SExpression::reads(CellSet& cells) const {
  if (node_) node_->reads(cells);
}

void SExpression::writes(CellSet& cells) const {
  if (node_) node_->writes(cells);
}

void SExpression::side_writes(CellSet& cells) const {
  if (node_) node_->side_writes(cells);
}

SExpression SExpression::copy(CTS& target) const {
  return node_ ? SExpression(node_->copy(target)) : SExpression();
}

SExpression SExpression::abstract_copy(CTS& target, const CellSet& kept) const {
  return node_ ? SExpression(node_->abstract_copy(target, kept)) : SExpression();
}

SExpression SExpression::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return node_ ? SExpression(node_->instantiate(target, index, value)) : SExpression();
}

SExpression SExpression::eliminate_references(CTS& target, const Bindings& bindings) const {
  return node_ ? SExpression(node_->eliminate_references(target, bindings)) : SExpression();
}

SExpression SExpression::parameter_abstraction(CTS& target, bool lower,
                                               const std::vector<bool>& has_lower,
                                               const std::vector<bool>& has_upper,
                                               const std::vector<int32_t>& lower_bounds,
                                               const std::vector<int32_t>& upper_bounds) const {
  if (node_ == nullptr) return SExpression();
  return SExpression(node_->parameter_abstraction(target, lower, has_lower, has_upper,
                                                  lower_bounds, upper_bounds));
}

void SExpression::compile() const {
  // After a layout change from version 3 to 4 the next call regenerates the words and stores 4.
  // flat_ is not touched here; holds_in_state sees that it still carries 3 and rebuilds it.
  if (layout_ == VariableList::layout_version() || node_ == nullptr) return;
  layout_ = VariableList::layout_version();
  code_ = node_->generate_code().to_vector();
}

void SExpression::append_code(SProgram& program) const {
  compile();
  program.append(code_.data(), code_.size());
}

// The reference is to this handle's own vector, whose contents are replaced by a recompilation and
// emptied by clear or an assignment.
const std::vector<int64_t>& SExpression::code() const {
  compile();
  return code_;
}

// No state is passed to the run, so this suits expressions without state predicates;
// evaluate_in_state supplies one.
RValue SExpression::evaluate(uint8_t* memory, uint8_t* constants) const {
  if (node_ == nullptr) return RValue(int32_t{0}, false);
  compile();
  execution_stack.run(code_, memory, constants, nullptr);
  // The stack is shared by all handles, so the result has to be taken before anything else runs.
  return execution_stack.top();
}

void SExpression::execute(uint8_t* memory, uint8_t* constants) const {
  if (node_ == nullptr) return;
  compile();
  execution_stack.run(code_, memory, constants, nullptr);
}

RValue SExpression::evaluate_in_state(const StateQueries& state) const {
  // Known here, whereas evaluate gives an unknown 0 for an empty handle.
  if (node_ == nullptr) return RValue(int32_t{0}, true);
  compile();
  execution_stack.run(code_, state.state_memory(), state.constant_memory(), &state);
  return execution_stack.top();
}

bool SExpression::holds_in_state(const StateQueries& state, UnknownReport on_unknown) const {
  if (node_ == nullptr) return false;
  compile();
  // compile has to come first, because both code_ and layout_ feed the flat form. A program
  // without a flat form is still recorded under this layout, so parsing is not tried again on each
  // call, only after the layout moves.
  if (flat_ == nullptr || flat_->layout() != layout_) {
    if (flat_ == nullptr) flat_ = std::make_unique<FlatGuards>();
    flat_->build({&code_}, layout_);
  }
  // The table holds this one expression, hence guard 0. Undecided means either that there is no
  // flat form or that a cell was unknown before any comparison failed; the full run below settles
  // both.
  const int d = flat_->decide(0, state.state_memory());
  if (d != FlatGuards::kUndecided) return d == FlatGuards::kTrue;
  const RValue v = evaluate_in_state(state);
  if (v.is_unknown() && on_unknown != nullptr) on_unknown(*this, state);
  return v.to_integer() != 0;
}

bool SExpression::constant_value(uint8_t* constants, int64_t& value) const {
  // These tests come before the run because evaluate gets a null variable memory, which only a
  // node that reads no state can do without. On every false return value is left as it was.
  if (node_ == nullptr || node_->is_state_dependent() || node_->has_unbound_parameter()) {
    return false;
  }
  const RValue v = evaluate(nullptr, constants);
  if (!v.known()) return false;
  value = v.to_integer();
  return true;
}

bool SExpression::equals_constant(int64_t k) const {
  if (node_ == nullptr || node_->is_state_dependent() || node_->has_unbound_parameter()) {
    return false;
  }
  const RValue v = evaluate(nullptr, nullptr);
  // The known test matters for k = 0: an unknown value can carry the integer 0 and must not match.
  return v.known() && v.to_integer() == k;
}

}  // namespace tivak
