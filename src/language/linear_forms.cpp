// Linear forms over the parameters and parameter abstraction of the
// numeric expressions, the linear constraints of the comparisons and truth
// constants, and those of the Boolean connectives.
//
// A linear form maps every parameter without a fixed value to the variable
// of its poly index and evaluates everything else to a constant; products
// and quotients are accepted only with a constant factor or divisor. The
// abstraction replaces each unbound parameter by one of its bounds so that
// the copy bounds the expression from below or from above; 2147483647 and
// -2147483648 stand for the infinite bounds.

#include <cassert>
#include <climits>
#include <memory>

#include "bytecode/sexpression.hpp"
#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "model/time_interval.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

namespace {

constexpr int32_t plus_infinity = INT32_MAX;
constexpr int32_t minus_infinity = INT32_MIN;

// The node run through a temporary compiled handle, as a 32-bit integer.
int32_t value_of(const LExpression* node, uint8_t* memory, uint8_t* constants) {
  SExpression handle(const_cast<LExpression*>(node));
  return static_cast<int32_t>(handle.evaluate(memory, constants).to_integer());
}

[[noreturn]] void not_linear(const LExpression& node) {
  fatal_line(node.line(), "only linear constraints are allowed with parameters: " + node.to_string());
}

// Neither state-dependent nor holding an unbound parameter.
bool is_constant_coefficient(const LExpression* node) {
  return !node->is_state_dependent() && !node->has_unbound_parameter();
}

LExpression* saturated(int32_t v, int line) {
  return new lexpression::Litteral(RValue(v, true), line);
}

// The saturation of a product or quotient with constant factor c whose other
// abstracted operand is `other`; null when it does not saturate.
LExpression* saturate_scaled(int32_t c, const LExpression* other, int line) {
  if (c == 0) return saturated(0, line);
  bool up = other->equals_value(plus_infinity);
  bool down = other->equals_value(minus_infinity);
  if (!up && !down) return nullptr;
  if (c > 0) return saturated(up ? plus_infinity : minus_infinity, line);
  return saturated(up ? minus_infinity : plus_infinity, line);
}

}  // namespace

namespace lexpression {

// --- linear forms of the accesses

LinearExpression* LValue::linear_expression(uint8_t* memory, uint8_t* constants) const {
  lexpression::RLValue read(const_cast<LValue*>(this), line());
  int32_t v = value_of(&read, memory, constants);
  read.release_lvalue();
  return new LinearExpression(v);
}

// --- Parameter

LinearExpression* Parameter::linear_expression(uint8_t*, uint8_t*) const {
  if (parameter_->is_constant()) return new LinearExpression(parameter_->value());
  return new LinearExpression(Var(static_cast<int>(parameter_->poly_index())));
}

LExpression* Parameter::parameter_abstraction(CTS&, bool lower, const std::vector<bool>& has_lower,
                                              const std::vector<bool>& has_upper,
                                              const std::vector<int32_t>& lower_bounds,
                                              const std::vector<int32_t>& upper_bounds) const {
  if (parameter_->is_constant()) return saturated(parameter_->value(), line());
  uint32_t i = parameter_->poly_index();
  if (lower) {
    bool present = i < has_lower.size() && has_lower[i];
    return saturated(present ? lower_bounds[i] : minus_infinity, line());
  }
  bool present = i < has_upper.size() && has_upper[i];
  return saturated(present ? upper_bounds[i] : plus_infinity, line());
}

// --- Litteral, RLValue

LinearExpression* Litteral::linear_expression(uint8_t*, uint8_t*) const {
  return new LinearExpression(static_cast<int32_t>(value_.to_integer()));
}

LinearExpression* RLValue::linear_expression(uint8_t* memory, uint8_t* constants) const {
  return lvalue_->linear_expression(memory, constants);
}

// --- Addition, Subtraction

LinearExpression* Addition::linear_expression(uint8_t* memory, uint8_t* constants) const {
  std::unique_ptr<LinearExpression> l(left_->linear_expression(memory, constants));
  std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
  return new LinearExpression(*l + *r);
}

LExpression* Addition::parameter_abstraction(CTS& target, bool lower,
                                             const std::vector<bool>& has_lower,
                                             const std::vector<bool>& has_upper,
                                             const std::vector<int32_t>& lower_bounds,
                                             const std::vector<int32_t>& upper_bounds) const {
  LExpression* l = left_->parameter_abstraction(target, lower, has_lower, has_upper, lower_bounds,
                                                upper_bounds);
  LExpression* r = right_->parameter_abstraction(target, lower, has_lower, has_upper,
                                                 lower_bounds, upper_bounds);
  if (l->equals_value(plus_infinity) || r->equals_value(plus_infinity)) {
    delete l;
    delete r;
    return saturated(plus_infinity, line());
  }
  return new Addition(l, r, line());
}

LinearExpression* Subtraction::linear_expression(uint8_t* memory, uint8_t* constants) const {
  std::unique_ptr<LinearExpression> l(left_->linear_expression(memory, constants));
  std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
  return new LinearExpression(*l - *r);
}

LExpression* Subtraction::parameter_abstraction(CTS& target, bool lower,
                                                const std::vector<bool>& has_lower,
                                                const std::vector<bool>& has_upper,
                                                const std::vector<int32_t>& lower_bounds,
                                                const std::vector<int32_t>& upper_bounds) const {
  LExpression* l = left_->parameter_abstraction(target, lower, has_lower, has_upper, lower_bounds,
                                                upper_bounds);
  LExpression* r = right_->parameter_abstraction(target, !lower, has_lower, has_upper,
                                                 lower_bounds, upper_bounds);
  if (l->equals_value(plus_infinity)) {
    delete l;
    delete r;
    return saturated(plus_infinity, line());
  }
  return new Subtraction(l, r, line());
}

// --- Multiplication

LinearExpression* Multiplication::linear_expression(uint8_t* memory, uint8_t* constants) const {
  if (left_->has_unbound_parameter()) {
    std::unique_ptr<LinearExpression> l(left_->linear_expression(memory, constants));
    if (right_->has_unbound_parameter()) not_linear(*this);
    return new LinearExpression(value_of(right_, memory, constants) * *l);
  }
  if (right_->has_unbound_parameter()) {
    std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
    return new LinearExpression(value_of(left_, memory, constants) * *r);
  }
  return new LinearExpression(value_of(this, memory, constants));
}

LExpression* Multiplication::parameter_abstraction(CTS& target, bool lower,
                                                   const std::vector<bool>& has_lower,
                                                   const std::vector<bool>& has_upper,
                                                   const std::vector<int32_t>& lower_bounds,
                                                   const std::vector<int32_t>& upper_bounds) const {
  bool left_constant = is_constant_coefficient(left_);
  int32_t cl = left_constant ? value_of(left_, nullptr, nullptr) : 0;
  bool right_constant = is_constant_coefficient(right_);
  int32_t cr = right_constant ? value_of(right_, nullptr, nullptr) : 0;
  if (!left_constant && !right_constant) {
    fatal("Parameter abstraction requires constant coefficients for multiplication.");
  }
  LExpression* l = left_->parameter_abstraction(target, cr < 0 ? !lower : lower, has_lower,
                                                has_upper, lower_bounds, upper_bounds);
  LExpression* r = right_->parameter_abstraction(target, cl < 0 ? !lower : lower, has_lower,
                                                 has_upper, lower_bounds, upper_bounds);
  LExpression* s = left_constant ? saturate_scaled(cl, r, line()) : nullptr;
  if (s == nullptr && right_constant) s = saturate_scaled(cr, l, line());
  if (s != nullptr) {
    delete l;
    delete r;
    return s;
  }
  return new Multiplication(l, r, line());
}

// --- Division

LinearExpression* Division::linear_expression(uint8_t* memory, uint8_t* constants) const {
  if (right_->has_unbound_parameter()) not_linear(*this);
  if (left_->has_unbound_parameter()) {
    std::unique_ptr<LinearExpression> l(left_->linear_expression(memory, constants));
    return new LinearExpression(*l / value_of(right_, memory, constants));
  }
  return new LinearExpression(value_of(this, memory, constants));
}

LExpression* Division::parameter_abstraction(CTS& target, bool lower,
                                             const std::vector<bool>& has_lower,
                                             const std::vector<bool>& has_upper,
                                             const std::vector<int32_t>& lower_bounds,
                                             const std::vector<int32_t>& upper_bounds) const {
  if (!is_constant_coefficient(right_)) {
    fatal("Parameter abstraction requires constant coefficients for division.");
  }
  int32_t m = value_of(right_, nullptr, nullptr);
  LExpression* l = left_->parameter_abstraction(target, m < 0 ? !lower : lower, has_lower,
                                                has_upper, lower_bounds, upper_bounds);
  LExpression* r = right_->parameter_abstraction(target, lower, has_lower, has_upper,
                                                 lower_bounds, upper_bounds);
  LExpression* s = saturate_scaled(m, l, line());
  if (s != nullptr) {
    delete l;
    delete r;
    return s;
  }
  return new Division(l, r, line());
}

// --- Modulo

LinearExpression* Modulo::linear_expression(uint8_t* memory, uint8_t* constants) const {
  if (left_->has_unbound_parameter() || right_->has_unbound_parameter()) not_linear(*this);
  return new LinearExpression(value_of(this, memory, constants));
}

}  // namespace lexpression

// --- linear constraints of the comparisons and truth constants

namespace lconstraint {

Polyhedron* DyadicOperator::linear_constraint(uint8_t* memory, uint8_t* constants,
                                              uint32_t nparams) const {
  std::unique_ptr<LinearExpression> l(left_->linear_expression(memory, constants));
  std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
  LinearExpression d = *l - *r;
  // Relation codes of the polyhedron constructor: 0 >=, 1 >, 2 =, 3 <=, 4 <.
  switch (opcode()) {
    case Opcode::GEQ: return new Polyhedron(d, 0, nparams);
    case Opcode::GREATER: return new Polyhedron(d, 1, nparams);
    case Opcode::EQ: return new Polyhedron(d, 2, nparams);
    case Opcode::LEQ: return new Polyhedron(d, 3, nparams);
    case Opcode::LOWER: return new Polyhedron(d, 4, nparams);
    default: break;
  }
  assert(opcode() == Opcode::NEQ);
  Polyhedron* p = new Polyhedron(d, 1, nparams);
  p->union_assign(Polyhedron(d, 4, nparams));
  return p;
}

Polyhedron* True::linear_constraint(uint8_t*, uint8_t*, uint32_t nparams) const {
  return new Polyhedron(nparams, true);
}

Polyhedron* False::linear_constraint(uint8_t*, uint8_t*, uint32_t nparams) const {
  return new Polyhedron(nparams, false);
}

}  // namespace lconstraint

// --- linear constraints of the Boolean connectives

namespace property {

Polyhedron* Not::linear_constraint(uint8_t* memory, uint8_t* constants, uint32_t nparams) const {
  Polyhedron* p = operand_->linear_constraint(memory, constants, nparams);
  p->complement();
  return p;
}

Polyhedron* And::linear_constraint(uint8_t* memory, uint8_t* constants, uint32_t nparams) const {
  Polyhedron* p = left_->linear_constraint(memory, constants, nparams);
  std::unique_ptr<Polyhedron> q(right_->linear_constraint(memory, constants, nparams));
  p->intersection_assign(*q);
  return p;
}

Polyhedron* Or::linear_constraint(uint8_t* memory, uint8_t* constants, uint32_t nparams) const {
  Polyhedron* p = left_->linear_constraint(memory, constants, nparams);
  std::unique_ptr<Polyhedron> q(right_->linear_constraint(memory, constants, nparams));
  p->merge_assign(*q);
  return p;
}

}  // namespace property

}  // namespace tivak
