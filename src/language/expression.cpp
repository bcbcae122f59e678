/*
 * Supplies the fallback behaviour of the expression tree's root classes, so a node class overrides
 * just what sets it apart. Queries answer false and cell collectors add nothing, whereas
 * generating code or abstracting parameters without an override ends in a fatal error.
 */
#include "language/expression.hpp"

#include "driver/console.hpp"

namespace tivak {

// Destruction never lowers this count, so temporary copies already freed still weigh in a
// difference taken across an operation.
uint64_t GenericExpression::constructed_ = 0;

GenericExpression::~GenericExpression() = default;

// Callers such as value_type_of static_cast on these answers, so a class may return true only if
// it has the matching type.
bool GenericExpression::is_constant() const { return false; }
bool GenericExpression::is_constant_memory() const { return false; }
bool GenericExpression::is_state_dependent() const { return false; }
bool GenericExpression::has_unbound_parameter() const { return false; }
bool GenericExpression::is_lvalue() const { return false; }
bool GenericExpression::is_litteral() const { return false; }
bool GenericExpression::is_rlvalue() const { return false; }
bool GenericExpression::is_linear_expression() const { return false; }
bool GenericExpression::is_numeric() const { return false; }
bool GenericExpression::is_linear_constraint() const { return false; }
bool GenericExpression::is_control() const { return false; }
bool GenericExpression::is_property() const { return false; }
bool GenericExpression::is_access_expression() const { return false; }
bool GenericExpression::is_reference_access() const { return false; }
bool GenericExpression::is_instruction() const { return false; }
bool GenericExpression::is_abstracted() const { return false; }
bool GenericExpression::equals_value(int32_t) const { return false; }
// A node with children must override these and forward to them, or their cells go missing from the
// set.
void GenericExpression::writes(CellSet&) const {}
void GenericExpression::reads(CellSet&) const {}
void GenericExpression::side_writes(CellSet&) const {}

// There is no return statement, so fatal must not come back.
SProgram GenericExpression::generate_code() const {
  fatal("Line: " + std::to_string(line_) + ": Cannot generate code for expression: " +
        to_string());
}

GenericExpression* GenericExpression::parameter_abstraction(CTS&, bool, const std::vector<bool>&,
                                                            const std::vector<bool>&,
                                                            const std::vector<int32_t>&,
                                                            const std::vector<int32_t>&) const {
  fatal("Cannot use parameter abstraction with anything else than linear expression");
}

bool Instruction::is_instruction() const { return true; }
bool Instruction::is_nop() const { return false; }

// A dynamic_cast to Instruction also succeeds on values, so the cast alone does not identify a
// statement.
bool Expression::is_instruction() const { return false; }

}  // namespace tivak
