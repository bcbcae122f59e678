#pragma once
// The parser's state between grammar actions.
//
// ParseContext holds the stack of open instruction blocks (the scopes of
// declarations), the model being built, the jobs declared so far, the type of
// the declaration in progress, the open static transition loops and the
// scanner's property mode. It also provides the checked casts through which a
// grammar action turns a node of the expression family into the interface a
// construct needs; a failed cast is an input error and ends the run.
//
// Ownership: the context owns none of the objects it points to. The blocks on
// the stack belong to the instructions built from them, each model belongs to
// the job declared with it, and the entry point deletes each job after it ran.
// There is one context per run, published in `parse_context`. Each context
// starts its parse from the builtin types (the type table is reset), with
// no pending transition part or option.

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tivak {

class CTS;
class Job;
class Transition;
class GenericExpression;
class Instruction;
class Expression;
class LExpression;
class Property;
class Type;
class Variable;
namespace instruction {
class Block;
struct ReturnMark;
}
namespace lexpression {
class AccessExpression;
}

// One static transition loop: a loop parameter running from `low` to `high`
// (both inclusive) around the transitions of its body, which wait here until
// the outermost loop closes and they are instantiated once per value of each
// loop around them. Copied field by field; the lists hold the same pointers
// after a copy.
struct TFFrame {
  std::string name;  // the loop parameter as written, leading '$' included
  int64_t low = 0;
  int64_t high = 0;
  std::list<Transition*> transitions;
  // A bound that reads the parameter of a loop around this one: its
  // expression (owned), evaluated at each value of those parameters when the
  // outermost loop closes; null when `low` (`high`) is the bound.
  GenericExpression* low_bound = nullptr;
  GenericExpression* high_bound = nullptr;
  // The loops of the body, closed, each after the first `first` transitions
  // of the list.
  std::vector<std::pair<size_t, std::shared_ptr<TFFrame>>> loops;
};

class ParseContext {
 public:
  // Stack of open blocks, innermost last. The bottom entry is a null pointer
  // standing for the top level (declarations outside every block).
  std::vector<instruction::Block*> blocks;
  // For each entry of `blocks`, the model's next variable id when it was
  // pushed: the variables of that scope have an id at least this one (a
  // block freed earlier may have had the same address).
  std::vector<uint32_t> block_first_ids;
  // Blocks pushed with push_block and not yet popped (the bottom null entry
  // is not counted).
  int block_depth = 0;
  // The model that declarations, transitions and properties go to; always
  // equal to current_cts while parsing.
  CTS* model = nullptr;
  // A copy of `model` taken just before a property job was built on it,
  // so before its property added observer variables and transitions to
  // the job's model; the next analysis starts from it. Owned until then.
  CTS* pristine = nullptr;
  // The jobs in file order; the entry point runs and deletes them.
  std::vector<Job*> jobs;
  // Type of the variable declaration being parsed.
  const Type* pending_type = nullptr;
  // True while the names of a "const" declaration are parsed.
  bool declaring_const = false;
  // Open static transition loops, outermost first.
  std::list<TFFrame> static_loops;
  // Static parameters read so far (`$i` in an expression): a loop bound
  // that reads one is evaluated when the outermost loop closes.
  uint64_t static_parameter_reads = 0;
  // Id of the last parameter declared by the function header being parsed,
  // 0 when it declares none.
  uint32_t last_parameter_id = 0;
  // Return type, name and parameter scope of the function being parsed;
  // the type and the scope are null outside function definitions.
  const Type* return_type = nullptr;
  std::string function_name;
  instruction::Block* parameter_scope = nullptr;
  // The mark of the function being parsed, which its returns refer to;
  // null outside function definitions.
  instruction::ReturnMark* return_mark = nullptr;
  // Set by the scanner on "check"; never cleared.
  bool property_mode = false;

  // Creates the model (id 0, named "coin"), makes it current_cts and pushes
  // the bottom null entry of the block stack.
  ParseContext();
  // Releases the context's own containers only.
  ~ParseContext();

  ParseContext(const ParseContext&) = delete;
  ParseContext& operator=(const ParseContext&) = delete;

  // A new empty block at the current line, pushed as the innermost scope.
  instruction::Block* open_block();
  void push_block(instruction::Block* b);
  // The innermost open block; null at the top level.
  instruction::Block* current_block() const;
  // Removes the innermost entry; the block itself is not released.
  void pop_block();
  // True exactly one block deep: the outermost level of the initialisation
  // block, or a function's parameter list.
  bool at_top_level() const;
  // The variable named `name` declared in the scope of `blocks[entry]`
  // while it was open, or null.
  const Variable* declared_in_entry(const std::string& name, size_t entry) const;
  // The same for the innermost entry; the outermost block of a function
  // body shares one scope with the function's parameters.
  const Variable* declared_in_scope(const std::string& name) const;

  // Replaces `model` by a copy of it and makes the copy current_cts. The
  // previous model stays with the job declared with it. After a property
  // job the copy is `pristine`: observers that one property added to its
  // own job's model must not change what later analyses check.
  void clone_model();
  // Takes the pristine copy of `model` for the next analysis (see above).
  void keep_pristine_copy();
  // Position (0 = outermost) of the first open loop named `name`, or -1.
  int find_static_parameter(const std::string& name) const;

  // Checked casts: each returns its argument as the requested interface, or
  // prints "Line <the node's line>: expected ... but got <text>" and exits 1.
  LExpression* expect_linear_expression(GenericExpression* e) const;
  LExpression* expect_numeric(GenericExpression* e) const;
  // A constraint: a comparison, true, false, or their Boolean combinations.
  Expression* expect_constraint(GenericExpression* e) const;
  lexpression::AccessExpression* expect_access(GenericExpression* e) const;
  Instruction* expect_instruction(GenericExpression* e) const;
  Property* expect_property(GenericExpression* e) const;
  Property* expect_simple_property(GenericExpression* e) const;
};

// The process-wide context of the current parse (created by the entry point;
// read by the scanner and every grammar action).
extern ParseContext* parse_context;

// One optional part of the transition being read: an expression, a block
// instruction or a character string (owned by the map until the transition
// declaration takes it).
union tpart_type {
  GenericExpression* expr;
  instruction::Block* block;
  char* text;
};

// The optional parts of the transition being read, by part name ("speed",
// "priority", "intermediate", "cost", "allow", "control"); emptied by each
// transition declaration.
extern std::map<std::string, tpart_type> transition_parts;
// The options of the analysis being read (name -> text, "" when written
// without a value); emptied after each job is created.
extern std::map<std::string, std::string> job_options;

}  // namespace tivak

// The scanner (generated, frontend/scanner.l) reads `input` from its first
// line in its initial start condition: how a parse after another begins.
void restart_scanner(FILE* input);
