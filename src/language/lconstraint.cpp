/*
 * Builds, queries and rewrites the comparison nodes and the two truth constants. A comparison
 * passes each question to both operand trees and joins the answers, while its rewriting methods
 * first build new operands and then give them to the virtual make or make_opposite. A macro near
 * the end supplies those for the six comparison classes. Rewriting leaves the source tree as it
 * was, and the new constraint nodes keep its line number.
 */
#include "language/lconstraint.hpp"

#include "driver/console.hpp"

namespace tivak {

bool LConstraint::is_linear_constraint() const { return true; }

namespace lconstraint {

DyadicOperator::DyadicOperator(LExpression* left, LExpression* right, int line)
    : LConstraint(line), left_(left), right_(right) {}

// Both operands die with the comparison, so one expression object must not serve as both operands
// or hang in two trees.
DyadicOperator::~DyadicOperator() {
  delete left_;
  delete right_;
}

std::string DyadicOperator::to_string() const {
  return "( " + left_->to_string() + text_operator() + right_->to_string() + " )";
}

bool DyadicOperator::is_constant() const { return left_->is_constant() && right_->is_constant(); }
bool DyadicOperator::is_constant_memory() const {
  return left_->is_constant_memory() && right_->is_constant_memory();
}
bool DyadicOperator::is_state_dependent() const {
  return left_->is_state_dependent() || right_->is_state_dependent();
}
bool DyadicOperator::has_unbound_parameter() const {
  return left_->has_unbound_parameter() || right_->has_unbound_parameter();
}

// Cells are added to the caller's set, which is not cleared first; the same goes for the two
// methods below.
void DyadicOperator::writes(CellSet& cells) const {
  left_->writes(cells);
  right_->writes(cells);
}

void DyadicOperator::side_writes(CellSet& cells) const {
  left_->side_writes(cells);
  right_->side_writes(cells);
}

void DyadicOperator::reads(CellSet& cells) const {
  left_->reads(cells);
  right_->reads(cells);
}

// The left operand has to run first: swapping the two programs would turn a < b into b < a.
SProgram DyadicOperator::generate_code() const {
  SProgram p = left_->generate_code();
  p.append(right_->generate_code());
  p.append(opcode());
  return p;
}

LConstraint* DyadicOperator::copy(CTS& target) const {
  // Copied in its own statement because C++ leaves the evaluation order of call arguments open.
  // Copying an operand can add parameters to target, so a fixed order keeps their order fixed too.
  LExpression* l = left_->copy(target);
  return make(l, right_->copy(target));
}

LExpression* DyadicOperator::abstract_copy(CTS& target, const CellSet& kept) const {
  LExpression* l = left_->abstract_copy(target, kept);
  LExpression* r = right_->abstract_copy(target, kept);
  // The result may be an Abstracted rather than a comparison, so make is passed as a callback and
  // the return type is wider than that of copy.
  return lexpression::abstract_pair(l, r, [this](LExpression* a, LExpression* b) { return make(a, b); });
}

// With index 0 and value 3, $0 < 4 becomes 3 < 4: still a comparison, not folded to True.
LConstraint* DyadicOperator::instantiate(CTS& target, uint32_t index, int64_t value) const {
  LExpression* l = left_->instantiate(target, index, value);
  return make(l, right_->instantiate(target, index, value));
}

LConstraint* DyadicOperator::eliminate_references(CTS& target, const Bindings& bindings) const {
  LExpression* l = left_->eliminate_references(target, bindings);
  return make(l, right_->eliminate_references(target, bindings));
}

// Only the operator changes: a < b gives a >= b over fresh copies, so the negation shares no node
// with this constraint.
LConstraint* DyadicOperator::negate(CTS& target) const {
  LExpression* l = left_->copy(target);
  return make_opposite(l, right_->copy(target));
}

#define TIVAK_COMPARISON(Name, Opposite, operator_text, op)                               \
  DyadicOperator* Name::make(LExpression* left, LExpression* right) const {               \
    return new Name(left, right, line());                                                 \
  }                                                                                       \
  DyadicOperator* Name::make_opposite(LExpression* left, LExpression* right) const {      \
    return new Opposite(left, right, line());                                             \
  }                                                                                       \
  const char* Name::text_operator() const { return operator_text; }                      \
  Opcode Name::opcode() const { return Opcode::op; }

// Opposites must come in pairs, so that negating twice restores the class: Leq gives Greater, and
// Greater gives Leq.
TIVAK_COMPARISON(Eq, Neq, " == ", EQ)
TIVAK_COMPARISON(Neq, Eq, " != ", NEQ)
TIVAK_COMPARISON(Leq, Greater, " <= ", LEQ)
TIVAK_COMPARISON(Geq, Less, " >= ", GEQ)
TIVAK_COMPARISON(Less, Geq, " < ", LOWER)
TIVAK_COMPARISON(Greater, Leq, " > ", GREATER)

#undef TIVAK_COMPARISON

// --- True, False

std::string True::to_string() const { return "true"; }
bool True::is_constant() const { return true; }
bool True::is_constant_memory() const { return true; }
SProgram True::generate_code() const {
  SProgram p(Opcode::PUSH);
  // The operand of PUSH is appended as an int64_t, right behind its opcode.
  p.append(int64_t{1});
  return p;
}
True* True::copy(CTS&) const { return new True(line()); }
// Stays True, since the constant refers to no cell that could be dropped.
True* True::abstract_copy(CTS&, const CellSet&) const { return new True(line()); }
True* True::instantiate(CTS& target, uint32_t, int64_t) const { return copy(target); }
True* True::eliminate_references(CTS&, const Bindings&) const { return new True(line()); }
LConstraint* True::negate(CTS&) const { return new False(line()); }

std::string False::to_string() const { return "false"; }
bool False::is_constant() const { return true; }
bool False::is_constant_memory() const { return true; }
SProgram False::generate_code() const {
  SProgram p(Opcode::PUSH);
  p.append(int64_t{0});
  return p;
}
False* False::copy(CTS&) const { return new False(line()); }
False* False::abstract_copy(CTS&, const CellSet&) const { return new False(line()); }
False* False::instantiate(CTS& target, uint32_t, int64_t) const { return copy(target); }
False* False::eliminate_references(CTS&, const Bindings&) const { return new False(line()); }
LConstraint* False::negate(CTS&) const { return new True(line()); }

}  // namespace lconstraint
}  // namespace tivak
