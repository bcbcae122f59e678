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
#include <vector>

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

// Linear forms hold 32-bit integers: a value that does not fit is refused
// at the line of the node it comes from.
int32_t fitted(int64_t v, const LExpression& node) {
  if (v < INT32_MIN || v > INT32_MAX)
    fatal_out_of_range(node.line(),
                       node.is_litteral()
                           ? "a constant of a linear expression over timing parameters"
                           : "the value of " + node.to_string(),
                       v, INT32_MIN, INT32_MAX);
  return static_cast<int32_t>(v);
}

// The node run through a temporary compiled handle, as a 32-bit integer.
int32_t value_of(const LExpression* node, uint8_t* memory, uint8_t* constants) {
  SExpression handle(const_cast<LExpression*>(node));
  return fitted(handle.evaluate(memory, constants).to_integer(), *node);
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

// The abstraction of a sum or difference from its operands' abstractions l
// and r: +inf when `up` (an operand pushes it there), else -inf when `down`,
// so that the extreme values are never computed with; otherwise the node
// rebuilt with make(l, r).
template <class Make>
LExpression* saturated_or(bool up, bool down, LExpression* l, LExpression* r, int line, Make make) {
  if (!up && !down) return make(l, r);
  delete l;
  delete r;
  return saturated(up ? plus_infinity : minus_infinity, line);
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

LinearExpression* AccessExpression::linear_expression(uint8_t* memory, uint8_t* constants) const {
  lexpression::RLValue read(const_cast<AccessExpression*>(this), line());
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
  return new LinearExpression(fitted(value_.to_integer(), *this));
}

LinearExpression* RLValue::linear_expression(uint8_t* memory, uint8_t* constants) const {
  return lvalue_->linear_expression(memory, constants);
}

// --- chains of operators

// Goes down the left operands while each operator needs its left operand's
// form, then builds the forms bottom up.
LinearExpression* DyadicOperator::linear_expression(uint8_t* memory, uint8_t* constants) const {
  // Without a parameter the node is a value: computed in 64 bits and
  // fitted once, so that -2147483648 or x - 4294967296 need no 32-bit
  // operand. (linear_uses_left first refuses an operator without linear
  // forms, such as min.)
  if (!has_unbound_parameter()) {
    linear_uses_left();
    return new LinearExpression(value_of(this, memory, constants));
  }
  std::vector<const DyadicOperator*> spine;
  std::unique_ptr<LinearExpression> acc;
  for (const DyadicOperator* d = this;;) {
    spine.push_back(d);
    if (!d->linear_uses_left()) break;
    if (!d->left_is_operator_) {
      acc.reset(d->left_->linear_expression(memory, constants));
      break;
    }
    d = static_cast<const DyadicOperator*>(d->left_);
  }
  for (size_t i = spine.size(); i-- > 0;) {
    acc.reset(spine[i]->linear_step(acc.release(), memory, constants));
  }
  return acc.release();
}

bool DyadicOperator::linear_uses_left() const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

LinearExpression* DyadicOperator::linear_step(LinearExpression*, uint8_t*, uint8_t*) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

// Goes down the left operands, each operator choosing its left operand's
// direction, then rebuilds bottom up.
LExpression* DyadicOperator::parameter_abstraction(CTS& target, bool lower,
                                                   const std::vector<bool>& has_lower,
                                                   const std::vector<bool>& has_upper,
                                                   const std::vector<int32_t>& lower_bounds,
                                                   const std::vector<int32_t>& upper_bounds) const {
  const AbstractionBounds bounds{has_lower, has_upper, lower_bounds, upper_bounds};
  const auto spine = left_spine();
  std::vector<bool> directions;
  directions.reserve(spine.size());
  bool direction = lower;
  for (const DyadicOperator* d : spine) {
    directions.push_back(direction);
    direction = d->abstraction_left_lower(direction);
  }
  LExpression* acc = spine.back()->left_->parameter_abstraction(
      target, direction, has_lower, has_upper, lower_bounds, upper_bounds);
  for (size_t i = spine.size(); i-- > 0;) {
    acc = spine[i]->abstraction_step(acc, target, directions[i], bounds);
  }
  return acc;
}

bool DyadicOperator::abstraction_left_lower(bool) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

LExpression* DyadicOperator::abstraction_step(LExpression*, CTS&, bool,
                                              const AbstractionBounds&) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

namespace {

LExpression* abstract_operand(const LExpression* e, CTS& target, bool lower,
                              const std::vector<bool>& has_lower,
                              const std::vector<bool>& has_upper,
                              const std::vector<int32_t>& lower_bounds,
                              const std::vector<int32_t>& upper_bounds) {
  return e->parameter_abstraction(target, lower, has_lower, has_upper, lower_bounds,
                                  upper_bounds);
}

}  // namespace

#define TIVAK_ABSTRACT(e, lower)                                                         \
  abstract_operand(e, target, lower, bounds.has_lower, bounds.has_upper, bounds.lower_bounds, \
                   bounds.upper_bounds)

// --- Addition, Subtraction

bool Addition::linear_uses_left() const { return true; }

LinearExpression* Addition::linear_step(LinearExpression* left, uint8_t* memory,
                                        uint8_t* constants) const {
  std::unique_ptr<LinearExpression> l(left);
  std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
  return new LinearExpression(*l + *r);
}

bool Addition::abstraction_left_lower(bool lower) const { return lower; }

LExpression* Addition::abstraction_step(LExpression* l, CTS& target, bool lower,
                                        const AbstractionBounds& bounds) const {
  LExpression* r = TIVAK_ABSTRACT(right_, lower);
  return saturated_or(l->equals_value(plus_infinity) || r->equals_value(plus_infinity),
                      l->equals_value(minus_infinity) || r->equals_value(minus_infinity), l, r,
                      line(), [this](LExpression* a, LExpression* b) {
                        return new Addition(a, b, line());
                      });
}

bool Subtraction::linear_uses_left() const { return true; }

LinearExpression* Subtraction::linear_step(LinearExpression* left, uint8_t* memory,
                                           uint8_t* constants) const {
  std::unique_ptr<LinearExpression> l(left);
  std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
  return new LinearExpression(*l - *r);
}

bool Subtraction::abstraction_left_lower(bool lower) const { return lower; }

LExpression* Subtraction::abstraction_step(LExpression* l, CTS& target, bool lower,
                                           const AbstractionBounds& bounds) const {
  LExpression* r = TIVAK_ABSTRACT(right_, !lower);
  return saturated_or(l->equals_value(plus_infinity) || r->equals_value(minus_infinity),
                      l->equals_value(minus_infinity) || r->equals_value(plus_infinity), l, r,
                      line(), [this](LExpression* a, LExpression* b) {
                        return new Subtraction(a, b, line());
                      });
}

// --- Multiplication

bool Multiplication::linear_uses_left() const { return left_->has_unbound_parameter(); }

LinearExpression* Multiplication::linear_step(LinearExpression* left, uint8_t* memory,
                                              uint8_t* constants) const {
  if (left != nullptr) {
    std::unique_ptr<LinearExpression> l(left);
    if (right_->has_unbound_parameter()) not_linear(*this);
    return new LinearExpression(value_of(right_, memory, constants) * *l);
  }
  if (right_->has_unbound_parameter()) {
    std::unique_ptr<LinearExpression> r(right_->linear_expression(memory, constants));
    return new LinearExpression(value_of(left_, memory, constants) * *r);
  }
  return new LinearExpression(value_of(this, memory, constants));
}

namespace {

// The constant factors of a product (0 for an operand that is none);
// fatal when neither operand is constant.
struct Factors {
  bool left_constant;
  int32_t cl;
  bool right_constant;
  int32_t cr;
};

Factors factors_of(const LExpression* left, const LExpression* right) {
  Factors f{};
  f.left_constant = is_constant_coefficient(left);
  f.cl = f.left_constant ? value_of(left, nullptr, nullptr) : 0;
  f.right_constant = is_constant_coefficient(right);
  f.cr = f.right_constant ? value_of(right, nullptr, nullptr) : 0;
  if (!f.left_constant && !f.right_constant) {
    fatal("Parameter abstraction requires constant coefficients for multiplication.");
  }
  return f;
}

}  // namespace

bool Multiplication::abstraction_left_lower(bool lower) const {
  return factors_of(left_, right_).cr < 0 ? !lower : lower;
}

LExpression* Multiplication::abstraction_step(LExpression* l, CTS& target, bool lower,
                                              const AbstractionBounds& bounds) const {
  const Factors f = factors_of(left_, right_);
  LExpression* r = TIVAK_ABSTRACT(right_, f.cl < 0 ? !lower : lower);
  LExpression* s = f.left_constant ? saturate_scaled(f.cl, r, line()) : nullptr;
  if (s == nullptr && f.right_constant) s = saturate_scaled(f.cr, l, line());
  if (s != nullptr) {
    delete l;
    delete r;
    return s;
  }
  return new Multiplication(l, r, line());
}

// --- Division

bool Division::linear_uses_left() const {
  if (right_->has_unbound_parameter()) not_linear(*this);
  return left_->has_unbound_parameter();
}

LinearExpression* Division::linear_step(LinearExpression* left, uint8_t* memory,
                                        uint8_t* constants) const {
  if (left != nullptr) {
    std::unique_ptr<LinearExpression> l(left);
    return new LinearExpression(*l / value_of(right_, memory, constants));
  }
  return new LinearExpression(value_of(this, memory, constants));
}

namespace {

int32_t divisor_of(const LExpression* right) {
  if (!is_constant_coefficient(right)) {
    fatal("Parameter abstraction requires constant coefficients for division.");
  }
  return value_of(right, nullptr, nullptr);
}

}  // namespace

bool Division::abstraction_left_lower(bool lower) const {
  return divisor_of(right_) < 0 ? !lower : lower;
}

LExpression* Division::abstraction_step(LExpression* l, CTS& target, bool lower,
                                        const AbstractionBounds& bounds) const {
  const int32_t m = divisor_of(right_);
  LExpression* r = TIVAK_ABSTRACT(right_, lower);
  LExpression* s = saturate_scaled(m, l, line());
  if (s != nullptr) {
    delete l;
    delete r;
    return s;
  }
  return new Division(l, r, line());
}

#undef TIVAK_ABSTRACT

// --- Modulo

bool Modulo::linear_uses_left() const {
  if (left_->has_unbound_parameter() || right_->has_unbound_parameter()) not_linear(*this);
  return false;
}

LinearExpression* Modulo::linear_step(LinearExpression*, uint8_t* memory,
                                      uint8_t* constants) const {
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

Polyhedron* DyadicOperator::linear_constraint(uint8_t* memory, uint8_t* constants,
                                              uint32_t nparams) const {
  const auto spine = left_spine();
  Polyhedron* p = spine.back()->left_->linear_constraint(memory, constants, nparams);
  for (size_t i = spine.size(); i-- > 0;) {
    std::unique_ptr<Polyhedron> q(spine[i]->right_->linear_constraint(memory, constants, nparams));
    spine[i]->combine(*p, *q);
  }
  return p;
}

void And::combine(Polyhedron& left, const Polyhedron& right) const {
  left.intersection_assign(right);
}

void Or::combine(Polyhedron& left, const Polyhedron& right) const { left.merge_assign(right); }

}  // namespace property

}  // namespace tivak
