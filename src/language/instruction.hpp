#pragma once
// Statements of the modelling language (namespace `instruction`): actions,
// the initialisation block, function bodies.
//
// Every child given to a constructor is owned by the statement and deleted
// with it (null children are skipped). An Initialisation refers to its
// variable (owned by the model's scope). A loop takes over the instructions
// of the body block it is given and leaves that block empty.
//
// A condition whose value is unknown chooses no branch: the code then makes
// unknown every cell the skipped part writes (hence the write sets), and
// execution goes on after the construct. A return in the skipped part may
// have ended the call there: the call's value becomes unknown, whatever a
// later return gives (see ReturnMark), and the process-wide flag of
// `skipped_return_known` is cleared, which tells the model analysis that
// the code after the construct ran although it may not have.

#include <cstdint>
#include <string>
#include <vector>

#include "language/expression.hpp"

namespace tivak {

class Type;
class Variable;

namespace lexpression {
class AccessExpression;
}

namespace instruction {

// Code that clears the known byte of every cell in `cells`, in ascending
// order: 5 words per cell, the stack left as it was.
SProgram forget_code(const CellSet& cells);

// Whether the value of the running call of one function is known: a byte
// and its known byte, out of every model's memory (functions do not
// recurse, so a function has at most one call whose body runs). A call of a
// function that returns a value from under a condition sets it known before
// its body; the skip of a part that returns clears it; every return of the
// function gives an unknown value while it is clear. Made once per
// function declaration (`new_return_mark`), alive as long as the process;
// the function, its copies and its returns refer to it.
struct ReturnMark {
  uint8_t cell[2] = {0, 1};
  // The function's return type (void: nothing to mark).
  const Type* type = nullptr;
  // Some return of the body stands in a conditional or a loop: the calls
  // set the cell and the returns read it.
  bool conditional = false;
};
ReturnMark* new_return_mark(const Type* return_type);

// The known byte that the skip of a part holding a return clears (see
// above); the model analysis sets it before a run and reads it after.
uint8_t& skipped_return_known();

// The address of `size` zero bytes, an all-unknown record or array, alive
// as long as the process.
int64_t unknown_image(uint64_t size);

class Return;
// The first return statement among `i` and the statements it holds (not
// those of the functions it calls), or null.
const Return* first_return(const Instruction* i);
// Some return of `body` stands inside a conditional or a loop.
bool returns_under_condition(const Instruction* body);

// "target = value".
class Assignment : public Instruction {
 public:
  Assignment(lexpression::AccessExpression* target, Expression* value, int line);
  ~Assignment() override;
  const lexpression::AccessExpression* target() const { return target_; }
  const Expression* value() const { return value_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;  // true
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  // value's code, the target's address, the target type's store code.
  SProgram generate_code() const override;
  Assignment* copy(CTS& target) const override;
  // A Nop when the target's root variable is not kept.
  Instruction* abstract_copy(CTS& target, const CellSet& kept) const override;
  Assignment* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Assignment* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  lexpression::AccessExpression* target_;
  Expression* value_;
};

// "name := value": the declaration-time initialisation of a variable. The
// copies find the variable by id in the target, adding a copy of it when
// the target lacks it.
class Initialisation : public Instruction {
 public:
  Initialisation(const Variable* variable, Expression* value, int line);
  ~Initialisation() override;
  const Variable* variable() const { return variable_; }
  const Expression* value() const { return value_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;  // true
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;  // the variable's cells, the value's calls
  void reads(CellSet& cells) const override;   // the value's
  // value's code, ADDRC or ADDR of the variable, its type's store code.
  SProgram generate_code() const override;
  Initialisation* copy(CTS& target) const override;
  // A Nop when the variable is not kept.
  Instruction* abstract_copy(CTS& target, const CellSet& kept) const override;
  Initialisation* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Initialisation* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  const Variable* variable_;
  Expression* value_;
};

// "{ i1; i2; }". Owns its instructions.
class Block : public Instruction {
 public:
  explicit Block(int line) : Instruction(line) {}
  ~Block() override;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // Appends at the end; takes ownership.
  void add(Instruction* instruction);
  // Empties the sequence without deleting the instructions.
  void clear();
  const std::vector<Instruction*>& instructions() const { return instructions_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  // The code of each instruction in order.
  SProgram generate_code() const override;
  Block* copy(CTS& target) const override;
  Block* abstract_copy(CTS& target, const CellSet& kept) const override;
  Block* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Block* eliminate_references(CTS& target, const Bindings& bindings) const override;

 protected:
  std::vector<Instruction*> instructions_;
};

// The body of a loop: a block (same text, code and cells).
class LoopBlock : public Block {
 public:
  explicit LoopBlock(int line) : Block(line) {}
  // Takes over the instructions of `block`, which is left empty.
  explicit LoopBlock(Block& block);

  LoopBlock* copy(CTS& target) const override;
  LoopBlock* abstract_copy(CTS& target, const CellSet& kept) const override;
  LoopBlock* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LoopBlock* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// "if (condition) then".
class If : public Instruction {
 public:
  If(Expression* condition, Instruction* then_part, int line);
  ~If() override;
  const Instruction* then_part() const { return then_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;
  If* copy(CTS& target) const override;
  If* abstract_copy(CTS& target, const CellSet& kept) const override;
  If* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  If* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* condition_;
  Instruction* then_;
};

// "if (condition) then else else".
class IfElse : public Instruction {
 public:
  IfElse(Expression* condition, Instruction* then_part, Instruction* else_part, int line);
  ~IfElse() override;
  const Instruction* then_part() const { return then_; }
  const Instruction* else_part() const { return else_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;
  IfElse* copy(CTS& target) const override;
  IfElse* abstract_copy(CTS& target, const CellSet& kept) const override;
  IfElse* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  IfElse* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* condition_;
  Instruction* then_;
  Instruction* else_;
};

// "while (condition) body". Takes over the body's instructions.
class While : public Instruction {
 public:
  While(Expression* condition, Block& body, int line);
  ~While() override;
  const LoopBlock& body() const { return body_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;
  While* copy(CTS& target) const override;
  While* abstract_copy(CTS& target, const CellSet& kept) const override;
  While* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  While* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* condition_;
  LoopBlock body_;
};

// "do body while (condition);". Takes over the body's instructions.
class DoWhile : public Instruction {
 public:
  DoWhile(Expression* condition, Block& body, int line);
  ~DoWhile() override;
  const LoopBlock& body() const { return body_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;
  DoWhile* copy(CTS& target) const override;
  DoWhile* abstract_copy(CTS& target, const CellSet& kept) const override;
  DoWhile* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  DoWhile* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* condition_;
  LoopBlock body_;
};

// "for (init; condition; step) body". Takes over the body's instructions.
class For : public Instruction {
 public:
  For(Instruction* init, Instruction* step, Expression* condition, Block& body, int line);
  ~For() override;
  const LoopBlock& body() const { return body_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;
  For* copy(CTS& target) const override;
  For* abstract_copy(CTS& target, const CellSet& kept) const override;
  For* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  For* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Instruction* init_;
  Instruction* step_;
  Expression* condition_;
  LoopBlock body_;
};

// "return value". `mark` is the one of the function the return stands in
// (null outside functions; not owned).
class Return : public Instruction {
 public:
  Return(Expression* value, int line);
  Return(Expression* value, ReturnMark* mark, int line);
  ~Return() override;
  ReturnMark* mark() const { return mark_; }

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  // value's code, RET; in a function whose mark is conditional, the value
  // is made unknown in between while the mark is clear.
  SProgram generate_code() const override;
  Return* copy(CTS& target) const override;
  Return* abstract_copy(CTS& target, const CellSet& kept) const override;
  Return* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Return* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* value_;
  ReturnMark* mark_ = nullptr;
};

// "nop": does nothing. Its line is always -1 (an argument is accepted for
// uniformity with the other statements and ignored).
class Nop : public Instruction {
 public:
  Nop() : Instruction(-1) {}
  explicit Nop(int /*line*/) : Instruction(-1) {}

  std::string to_string() const override;
  bool is_nop() const override;  // true
  SProgram generate_code() const override;  // no word
  Nop* copy(CTS& target) const override;
  Nop* abstract_copy(CTS& target, const CellSet& kept) const override;
  Nop* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Nop* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// Two statements in sequence; owns both.
//
// A list a, b, c, ... groups from the left, so it is a tree as deep as it
// is long: every walk goes down the chain of first statements that are
// combinators with a loop and recurses only into the second ones (in the
// order of the plain recursive definition), destruction included.
class BinaryCombinator : public Instruction {
 public:
  BinaryCombinator(Instruction* first, Instruction* second, int line);
  ~BinaryCombinator() override;

  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;

 protected:
  // This node and the combinators down its first statements, this one
  // first; the first statement that is no combinator is spine.back()->first_.
  std::vector<const BinaryCombinator*> left_spine() const;

  Instruction* first_;
  Instruction* second_;
  // The first statement is a combinator (told once, at construction).
  bool first_is_combinator_;
};

// "first, second".
class Comma : public BinaryCombinator {
 public:
  Comma(Instruction* first, Instruction* second, int line)
      : BinaryCombinator(first, second, line) {}

  std::string to_string() const override;
  SProgram generate_code() const override;  // first's code, second's code
  Comma* copy(CTS& target) const override;
  Comma* abstract_copy(CTS& target, const CellSet& kept) const override;
  Comma* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Comma* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  // This node and the Commas down its first statements, this one first.
  std::vector<const Comma*> comma_spine() const;
};

// "log(value)": prints the value when run.
class Log : public Instruction {
 public:
  Log(Expression* value, int line);
  ~Log() override;

  std::string to_string() const override;
  bool is_state_dependent() const override;
  bool has_unbound_parameter() const override;
  void writes(CellSet& cells) const override;
  void reads(CellSet& cells) const override;
  SProgram generate_code() const override;  // value's code, PRINT
  Log* copy(CTS& target) const override;
  Log* abstract_copy(CTS& target, const CellSet& kept) const override;
  Log* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  Log* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  Expression* value_;
};

}  // namespace instruction
}  // namespace tivak
