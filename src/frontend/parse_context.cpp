/*
 * Maintains what grammar actions share during a parse: the stack of scopes, the current model with
 * its spare copy, and the casts of parsed nodes. The constructor empties the process-wide tables
 * before it creates the model, then seeds the stack with the top-level entry. Pushing and popping
 * move both stack vectors and the depth together, and each change of model also sets current_cts.
 */
#include "frontend/parse_context.hpp"

#include "bytecode/execution_stack.hpp"
#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/expression.hpp"
#include "language/instruction.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

extern int yylineno;

namespace tivak {

ParseContext* parse_context = nullptr;
std::map<std::string, tpart_type> transition_parts;
std::map<std::string, std::string> job_options;

namespace {

// The failure of a checked cast: the node's own line and text.
[[noreturn]] void expected(const GenericExpression* e, const char* what) {
  fatal_line(e->line(), std::string("expected ") + what + " but got " + e->to_string());
}

}  // namespace

ParseContext::ParseContext() {
  // A parse starts from the builtin types and no pending transition part or
  // option, whatever an earlier parse in the process left.
  type_table.reset();
  transition_parts.clear();
  job_options.clear();
  execution_stack.clear();
  model = new CTS(0, "coin");
  current_cts = model;
  blocks.push_back(nullptr);
  block_first_ids.push_back(0);
}

// Only a spare copy that clone_model has not taken is still owned here; once taken, the pointer is
// null and the delete does nothing.
ParseContext::~ParseContext() { delete pristine; }

instruction::Block* ParseContext::open_block() {
  auto* b = new instruction::Block(yylineno);
  push_block(b);
  return b;
}

void ParseContext::push_block(instruction::Block* b) {
  blocks.push_back(b);
  // Ids are handed out later than this push, so if the next id is 7, a variable with id 5 cannot
  // belong to this block even when the block pointers match.
  block_first_ids.push_back(model->next_id());
  ++block_depth;
}

instruction::Block* ParseContext::current_block() const { return blocks.back(); }

void ParseContext::pop_block() {
  blocks.pop_back();
  block_first_ids.pop_back();
  --block_depth;
}

bool ParseContext::at_top_level() const { return block_depth == 1; }

const Variable* ParseContext::declared_in_entry(const std::string& name, size_t entry) const {
  return model->find_in_block(name, blocks[entry], block_first_ids[entry]);
}

const Variable* ParseContext::declared_in_scope(const std::string& name) const {
  const size_t top = blocks.size() - 1;
  if (const Variable* v = declared_in_entry(name, top)) return v;
  // With the stack null, parameters, body, a lookup from the body also searches the parameters.
  // From a block nested in the body the entry below is the body itself, so the parameters are not
  // searched.
  if (top > 0 && parameter_scope != nullptr && blocks[top - 1] == parameter_scope)
    return declared_in_entry(name, top - 1);
  return nullptr;
}

void ParseContext::clone_model() {
  if (pristine != nullptr) {
    model = pristine;
    // Clearing the pointer hands the copy over: the destructor will not delete it, and a further
    // call copies the current model instead.
    pristine = nullptr;
  } else {
    model = new CTS(*model);
  }
  current_cts = model;
}

void ParseContext::keep_pristine_copy() {
  // An earlier copy that was never taken is dropped here, so at most one is held.
  delete pristine;
  pristine = new CTS(*model);
  current_cts = model;
}

int ParseContext::find_static_parameter(const std::string& name) const {
  int position = 0;
  for (const TFFrame& frame : static_loops) {
    // Loops run outermost first, so when two share a name the outer one's position is returned.
    if (frame.name == name) return position;
    ++position;
  }
  return -1;
}

LExpression* ParseContext::expect_linear_expression(GenericExpression* e) const {
  // The static_cast checks nothing at run time, so the node's own predicate must come first;
  // expected() does not return, which keeps a wrong node from reaching the cast. The other casts
  // below follow the same order.
  if (!e->is_linear_expression()) expected(e, "linear expression");
  return static_cast<LExpression*>(e);
}

LExpression* ParseContext::expect_numeric(GenericExpression* e) const {
  if (!e->is_numeric()) expected(e, "numeric (linear) expression");
  return static_cast<LExpression*>(e);
}

Expression* ParseContext::expect_constraint(GenericExpression* e) const {
  if (!e->is_linear_constraint()) expected(e, "linear constraint");
  return static_cast<Expression*>(e);
}

lexpression::AccessExpression* ParseContext::expect_access(GenericExpression* e) const {
  if (!e->is_access_expression()) expected(e, "access expression");
  return static_cast<lexpression::AccessExpression*>(e);
}

Instruction* ParseContext::expect_instruction(GenericExpression* e) const {
  if (!e->is_instruction()) expected(e, "instruction");
  return static_cast<Instruction*>(e);
}

Property* ParseContext::expect_property(GenericExpression* e) const {
  if (!e->is_property()) expected(e, "property");
  return static_cast<Property*>(e);
}

Property* ParseContext::expect_simple_property(GenericExpression* e) const {
  // The order of the two tests matters: is_simple() is called through a cast that is valid only
  // once is_property() has held.
  if (!e->is_property() || !static_cast<Property*>(e)->is_simple())
    expected(e, "simple property");
  return static_cast<Property*>(e);
}

}  // namespace tivak
