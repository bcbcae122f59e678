/*
 * Implements the statements of a model's language as a tree whose nodes print themselves, collect
 * the cells they read and write, compile to a flat program of words for a stack machine, and copy
 * themselves into a target model. A condition may evaluate to unknown at run time. The generated
 * code then skips the guarded part and clears the known flags of the cells that part could have
 * written, so writes() directly shapes what generate_code() emits. Returns join in through a
 * ReturnMark and a skipped-return flag, bytes outside the model's memories that the code addresses
 * directly. Jump distances count words from the jump's own operand, so parts are compiled and
 * measured before the jumps over them are appended. Nodes delete their child statements and
 * expressions but merely borrow variables and marks.
 */
#include "language/instruction.hpp"

#include <cassert>
#include <deque>
#include <map>
#include <memory>

#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/function.hpp"
#include "language/type.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

namespace tivak {
namespace instruction {

namespace {

// Null children (which the grammar does not build, but the destructors
// tolerate) answer false, add nothing, print nothing and copy to null.
std::string text(const GenericExpression* e) { return e ? e->to_string() : ""; }
bool state_dependent(const GenericExpression* e) { return e && e->is_state_dependent(); }
bool unbound(const GenericExpression* e) { return e && e->has_unbound_parameter(); }
// For children in statement position and for the target of an assignment. Values and conditions go
// through add_side_writes instead, because computing them changes cells solely through the calls
// they contain.
void add_writes(const GenericExpression* e, CellSet& cells) {
  if (e) e->writes(cells);
}
void add_reads(const GenericExpression* e, CellSet& cells) {
  if (e) e->reads(cells);
}
// What evaluating a value or a condition writes (its calls).
void add_side_writes(const GenericExpression* e, CellSet& cells) {
  if (e) e->side_writes(cells);
}

// Relies on copy() returning the same static type as the node it is called on, so a copied access
// path can be handed to the Assignment constructor without a cast.
template <class T>
T* copy_of(const T* e, CTS& target) {
  return e ? e->copy(target) : nullptr;
}
// The result type comes from the method, not from T: abstracting an access path yields an
// LExpression, which may no longer be a path (see Assignment::abstract_copy). The two helpers
// below deduce their types in the same way.
template <class T>
auto abstract_of(const T* e, CTS& target, const CellSet& kept) -> decltype(e->abstract_copy(target, kept)) {
  return e ? e->abstract_copy(target, kept) : nullptr;
}
template <class T>
auto instance_of(const T* e, CTS& target, uint32_t index, int64_t value)
    -> decltype(e->instantiate(target, index, value)) {
  return e ? e->instantiate(target, index, value) : nullptr;
}
template <class T>
auto eliminated_of(const T* e, CTS& target, const Bindings& bindings)
    -> decltype(e->eliminate_references(target, bindings)) {
  return e ? e->eliminate_references(target, bindings) : nullptr;
}

// The variable of the same id in the target; a copy of it is added when the
// target lacks it (a block-local variable of a restricted model).
const Variable* variable_in(CTS& target, const Variable* v) {
  // Looking up the id first lets several statements that use one local share a single variable of
  // the target. When the copy is added it is fetched at once as the last declared, so no other
  // declaration may come between those two calls.
  if (const Variable* found = target.find_by_id(v->id())) return found;
  target.add_variable(*v);
  return target.last_declared();
}

// A null child compiles to an empty program of length 0, which the distance formulas accept: an If
// without a then part gets JZ 1, which lands on the word right after its own operand.
SProgram code_of(const GenericExpression* e) { return e ? e->generate_code() : SProgram(); }

// The code of an instruction in statement position. A call of a
// value-returning function leaves its value on the stack; as a statement
// that value is dropped, or a loop of such calls would fill the stack.
SProgram statement_code(const Instruction* i) {
  // The cast matches just a call that is itself the statement. In "x = f()" the statement is an
  // Assignment, whose store uses up the value, so nothing is dropped there.
  SProgram p = code_of(i);
  const auto* call = dynamic_cast<const expression::FunctionCall*>(i);
  if (call != nullptr && call->returns_value()) p.append(Opcode::POP);
  return p;
}

// PUSHA of a byte's address.
void push_address(SProgram& p, const uint8_t* byte) {
  // The address is baked into the program as an operand. The byte must therefore stay where it is
  // for as long as a program that mentions it can run, which is why the marks, the skipped-return
  // flag and the unknown images below all have static storage.
  p.append(Opcode::PUSHA);
  p.append(static_cast<int64_t>(reinterpret_cast<uintptr_t>(byte)));
}

// Clears the byte at `byte` (a known byte out of the memories).
void clear_byte(SProgram& p, const uint8_t* byte) {
  // The value goes on the stack first and the address on top of it, the order forget_code uses for
  // the same store. The sequence is 5 words long, a figure the length given for unknown_skip
  // depends on.
  p.append(Opcode::PUSH);
  p.append(int64_t{0});
  push_address(p, byte);
  p.append(Opcode::STORE8_);
}

// The code run when a condition is unknown: drop the condition, clear the
// known flag of every cell in `cells` (ascending order), then jump `distance`
// words past the jump. Its length is 3 + 5 * |cells| words, and 5 or 10
// more when the part skipped holds a return (`skipped`): the run may have
// ended there, so the flag of skipped returns is cleared, and the mark of
// the function, whose value is then unknown.
SProgram unknown_skip(const CellSet& cells, int64_t distance, const Return* skipped) {
  // The POP removes the condition itself: guarded_test duplicated it, and the JNU tested the
  // duplicate. With two cells and a skipped return whose mark is conditional, the block is 1 + 10
  // + 5 + 5 + 2 = 23 words. The JMP operand is the last word, so `distance` counts from the end of
  // this block. One return is enough to find the mark, because the returns of a body refer to the
  // same one.
  SProgram p(Opcode::POP);
  p.append(forget_code(cells));
  if (skipped != nullptr) {
    clear_byte(p, &skipped_return_known());
    const ReturnMark* mark = skipped->mark();
    if (mark != nullptr && mark->conditional) clear_byte(p, &mark->cell[1]);
  }
  p.append(Opcode::JMP);
  p.append(distance);
  return p;
}

// The first return of the two parts, or null.
const Return* first_of(const Instruction* a, const Instruction* b) {
  // Either part may be null, as first_return answers null for it; a conditional without an else
  // part needs no case of its own.
  const Return* r = first_return(a);
  return r != nullptr ? r : first_return(b);
}

// Signed on purpose: the loops negate this length to jump backwards, and negating the unsigned
// size would wrap.
int64_t words(const SProgram& p) { return static_cast<int64_t>(p.size()); }

// condition; DUP; JNU m+1; unknown-skip block (cells, distance): the common
// head of every conditional and loop test.
SProgram guarded_test(SProgram condition, const CellSet& cells, int64_t distance,
                      const Return* skipped) {
  // The skip block is built first because the JNU has to know its length m. Its operand is m + 1:
  // counted from the operand, the block fills words 1 to m and the code for a known condition
  // starts at m + 1. With one cell and no return, m is 8 and the operand 9. On the known path the
  // original condition is still on the stack for the JZ or JNZ that the caller appends right
  // after; on the unknown path the block has popped it.
  const SProgram skip = unknown_skip(cells, distance, skipped);
  condition.append(Opcode::DUP);
  condition.append(Opcode::JNU);
  condition.append(words(skip) + 1);
  condition.append(skip);
  return condition;
}

// A loop rebuilt from its copied parts: the loop takes the instructions of
// the copied body (left empty), which is then released.
template <class Loop, class... Parts>
Loop* rebuilt_loop(LoopBlock* body, int line, Parts... parts) {
  // The loop's constructor empties *body while taking its instructions, so the delete that follows
  // frees just the shell. Deleting first, or a constructor that left the list in place, would make
  // two owners of the same instructions.
  Loop* loop = new Loop(parts..., *body, line);
  delete body;
  return loop;
}

}  // namespace

// A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
// stay valid; a vector would move the marks under the returns and the generated code that refer to
// them. Marks are never removed, and callers must not delete them.
ReturnMark* new_return_mark(const Type* return_type) {
  static std::deque<ReturnMark> marks;
  marks.emplace_back();
  marks.back().type = return_type;
  return &marks.back();
}

// Starts at 1, meaning known, and is cleared by the code of unknown_skip when the skipped part
// holds a return. It is returned by reference because that code needs its address. There is one
// flag for the whole process, shared by all functions.
uint8_t& skipped_return_known() {
  static uint8_t known = 1;
  return known;
}

// Keeps one buffer per size and gives the same address for each request of that size. make_unique
// zero-fills the array, so the known flags inside read as unknown. The buffer is shared by the
// returns that need this size, so nothing may write to it.
int64_t unknown_image(uint64_t size) {
  static std::map<uint64_t, std::unique_ptr<uint8_t[]>> images;
  std::unique_ptr<uint8_t[]>& image = images[size];
  if (!image) image = std::make_unique<uint8_t[]>(size);
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(image.get()));
}

namespace {

// The parts of a conditional or a loop (the second one null when there is
// none); false for any other statement.
bool construct_parts(const Instruction* i, const Instruction*& a, const Instruction*& b) {
  // `b` is reset for any statement, but `a` is set just when the answer is true. Callers must test
  // the result before they look at `a`.
  b = nullptr;
  if (const auto* c = dynamic_cast<const If*>(i)) {
    a = c->then_part();
  } else if (const auto* e = dynamic_cast<const IfElse*>(i)) {
    a = e->then_part();
    b = e->else_part();
  } else if (const auto* w = dynamic_cast<const While*>(i)) {
    a = &w->body();
  } else if (const auto* d = dynamic_cast<const DoWhile*>(i)) {
    a = &d->body();
  } else if (const auto* f = dynamic_cast<const For*>(i)) {
    a = &f->body();
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Returns are statements of blocks, of the parts of conditionals and of
// the bodies of loops (the head of a "for" holds none); the calls among
// expressions have returns of their own functions.
const Return* first_return(const Instruction* i) {
  // Searches depth first in source order, a then part before an else part. Callers use the result
  // in two ways: as a yes or no for "this part can return", and to reach the mark of the enclosing
  // function.
  if (i == nullptr) return nullptr;
  if (const auto* r = dynamic_cast<const Return*>(i)) return r;
  if (const auto* block = dynamic_cast<const Block*>(i)) {
    for (const Instruction* s : block->instructions())
      if (const Return* r = first_return(s)) return r;
    return nullptr;
  }
  // Left uninitialised here; the conditional expression below reads them solely after
  // construct_parts has filled them.
  const Instruction* a;
  const Instruction* b;
  return construct_parts(i, a, b) ? first_of(a, b) : nullptr;
}

// Looks through nested blocks, but a return that is a direct statement of one does not count. "{ {
// return 1; } }" answers false, while "{ if (c) { return 1; } return 2; }" answers true because of
// the first return. Loop bodies count as conditional too, a do-while's included, although its
// first pass runs in any case.
bool returns_under_condition(const Instruction* body) {
  if (body == nullptr) return false;
  if (const auto* block = dynamic_cast<const Block*>(body)) {
    for (const Instruction* s : block->instructions())
      if (returns_under_condition(s)) return true;
    return false;
  }
  const Instruction* a;
  const Instruction* b;
  return construct_parts(body, a, b) && first_of(a, b) != nullptr;
}

// Emits 5 words per cell and touches the known flags alone, leaving the value bytes as they were.
// The elements of `cells` are flag offsets in the model's memory, hence ADDR here where clear_byte
// uses PUSHA. unknown_skip counts on the length of 5 words per cell.
SProgram forget_code(const CellSet& cells) {
  SProgram p;
  for (uint64_t w : cells) {
    p.append(Opcode::PUSH);
    p.append(int64_t{0});
    p.append(Opcode::ADDR);
    p.append(static_cast<int64_t>(w));
    p.append(Opcode::STORE8_);
  }
  return p;
}

// --- Assignment

Assignment::Assignment(lexpression::AccessExpression* target, Expression* value, int line)
    : Instruction(line), target_(target), value_(value) {}

Assignment::~Assignment() {
  delete target_;
  delete value_;
}

std::string Assignment::to_string() const { return text(target_) + " = " + text(value_); }
bool Assignment::is_state_dependent() const { return true; }
bool Assignment::has_unbound_parameter() const { return unbound(value_); }
// The target's cells, and what evaluating the value and the target's
// indexes may write: a call writes through its reference parameters and to
// globals.
void Assignment::writes(CellSet& cells) const {
  add_writes(target_, cells);
  add_side_writes(target_, cells);
  add_side_writes(value_, cells);
}

void Assignment::reads(CellSet& cells) const {
  add_reads(target_, cells);
  add_reads(value_, cells);
}

// The value is computed before the target's address, so the address lies on top of the stack when
// the store runs. The store is chosen by the type the path designates, not by the type of the
// value. The target must not be null here, although the printing and collecting methods tolerate
// it.
SProgram Assignment::generate_code() const {
  SProgram p = code_of(value_);
  p.append(target_->generate_code());
  p.append(target_->access_type()->store_code());
  return p;
}

// The target is copied in a statement of its own because C++ leaves the evaluation order of
// function arguments open. Copying can add variables to the target model, so a fixed order keeps
// the result reproducible. The other copying methods name their parts for the same reason.
Assignment* Assignment::copy(CTS& target) const {
  lexpression::AccessExpression* t = copy_of(target_, target);
  return new Assignment(t, copy_of(value_, target), line());
}

// Keeps the assignment when the flag offset of the variable at the root of its path is in `kept`;
// otherwise a Nop takes its place, so the enclosing block keeps its number of statements. Both
// sides are copied before the path is checked, which is why both copies have to be deleted when it
// has collapsed. The cast at the end is valid because is_access_expression() has just answered
// true.
Instruction* Assignment::abstract_copy(CTS& target, const CellSet& kept) const {
  const Variable* root = target_->root_variable();
  if (root == nullptr || kept.count(root->flag_offset()) == 0) return new Nop();
  LExpression* t = target_->abstract_copy(target, kept);
  Expression* v = abstract_of(value_, target, kept);
  if (!t->is_access_expression()) {
    // The path collapsed although its root is kept: nothing left to assign.
    delete t;
    delete v;
    return new Nop();
  }
  return new Assignment(static_cast<lexpression::AccessExpression*>(t), v, line());
}

Assignment* Assignment::instantiate(CTS& target, uint32_t index, int64_t value) const {
  lexpression::AccessExpression* t = instance_of(target_, target, index, value);
  return new Assignment(t, instance_of(value_, target, index, value), line());
}

Assignment* Assignment::eliminate_references(CTS& target, const Bindings& bindings) const {
  lexpression::AccessExpression* t = eliminated_of(target_, target, bindings);
  return new Assignment(t, eliminated_of(value_, target, bindings), line());
}

// --- Initialisation

Initialisation::Initialisation(const Variable* variable, Expression* value, int line)
    : Instruction(line), variable_(variable), value_(value) {}

// The variable is borrowed: copies obtain theirs from the target model through variable_in, so the
// statement must not outlive its model.
Initialisation::~Initialisation() { delete value_; }

std::string Initialisation::to_string() const { return variable_->name() + " := " + text(value_); }
bool Initialisation::is_state_dependent() const { return true; }
bool Initialisation::has_unbound_parameter() const { return unbound(value_); }
// Every known byte of the variable (for a record or an array the flag
// offset lies past its image, and an unknown condition clears each key),
// constants too, unlike Variable::add_cells: a constant local made from
// state values is written here; then what evaluating the value may write.
void Initialisation::writes(CellSet& cells) const {
  variable_->type()->collect_flag_offsets(cells, variable_->offset());
  add_side_writes(value_, cells);
}
void Initialisation::reads(CellSet& cells) const { add_reads(value_, cells); }

// Same stack layout as an assignment, value below address. A temporary LValue supplies the address
// code, since the node stores the variable itself and no access path.
SProgram Initialisation::generate_code() const {
  SProgram p = code_of(value_);
  p.append(lexpression::LValue(variable_, line()).generate_code());
  p.append(variable_->type()->store_code());
  return p;
}

Initialisation* Initialisation::copy(CTS& target) const {
  const Variable* v = variable_in(target, variable_);
  return new Initialisation(v, copy_of(value_, target), line());
}

// The test comes before variable_in, so a local that is not kept is not declared in the target by
// this statement. For a kept one the variable is declared before the value is copied.
Instruction* Initialisation::abstract_copy(CTS& target, const CellSet& kept) const {
  if (kept.count(variable_->flag_offset()) == 0) return new Nop();
  const Variable* v = variable_in(target, variable_);
  return new Initialisation(v, abstract_of(value_, target, kept), line());
}

Initialisation* Initialisation::instantiate(CTS& target, uint32_t index, int64_t value) const {
  const Variable* v = variable_in(target, variable_);
  return new Initialisation(v, instance_of(value_, target, index, value), line());
}

Initialisation* Initialisation::eliminate_references(CTS& target,
                                                     const Bindings& bindings) const {
  const Variable* v = variable_in(target, variable_);
  return new Initialisation(v, eliminated_of(value_, target, bindings), line());
}

// --- Block, LoopBlock

Block::~Block() {
  for (Instruction* i : instructions_) delete i;
}

// The block takes ownership and deletes the instruction in its destructor. Null entries are
// accepted and pass through the copying methods as null.
void Block::add(Instruction* instruction) { instructions_.push_back(instruction); }
// Forgets the instructions without deleting them. Call it just after another owner has taken the
// list, as the LoopBlock constructor does; otherwise they leak.
void Block::clear() { instructions_.clear(); }

std::string Block::to_string() const {
  std::string s = "{ ";
  for (const Instruction* i : instructions_) s += text(i) + "; ";
  return s + "}";
}

bool Block::is_state_dependent() const {
  for (const Instruction* i : instructions_) {
    if (state_dependent(i)) return true;
  }
  return false;
}

bool Block::has_unbound_parameter() const {
  for (const Instruction* i : instructions_) {
    if (unbound(i)) return true;
  }
  return false;
}

void Block::writes(CellSet& cells) const {
  for (const Instruction* i : instructions_) add_writes(i, cells);
}

void Block::reads(CellSet& cells) const {
  for (const Instruction* i : instructions_) add_reads(i, cells);
}

// Goes through statement_code and not code_of, so that a value-returning call used as a statement
// leaves nothing behind on the stack.
SProgram Block::generate_code() const {
  SProgram p;
  for (const Instruction* i : instructions_) p.append(statement_code(i));
  return p;
}

namespace {

// Fills `result` with the results of `op` on each instruction, in order.
template <class B, class Op>
B* block_of(const std::vector<Instruction*>& instructions, B* result, Op op) {
  // Adds one entry per source entry, so positions match between a block and its copy. `op` is not
  // called for a null entry and may dereference its argument freely.
  for (const Instruction* i : instructions) result->add(i ? op(i) : nullptr);
  return result;
}

}  // namespace

Block* Block::copy(CTS& target) const {
  return block_of(instructions_, new Block(line()),
                  [&](const Instruction* i) { return i->copy(target); });
}

// Statements that lose their target come back as Nops and stay in the list. They compile to no
// words, so they cost nothing in the generated program.
Block* Block::abstract_copy(CTS& target, const CellSet& kept) const {
  return block_of(instructions_, new Block(line()),
                  [&](const Instruction* i) { return i->abstract_copy(target, kept); });
}

Block* Block::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return block_of(instructions_, new Block(line()),
                  [&](const Instruction* i) { return i->instantiate(target, index, value); });
}

Block* Block::eliminate_references(CTS& target, const Bindings& bindings) const {
  return block_of(instructions_, new Block(line()), [&](const Instruction* i) {
    return i->eliminate_references(target, bindings);
  });
}

// Moves the instructions out of `block` and leaves it empty but alive; whoever owned that block
// still has to delete it. Taking the pointers without the clear would have both blocks delete the
// same instructions.
LoopBlock::LoopBlock(Block& block) : Block(block.line()) {
  instructions_ = block.instructions();
  block.clear();
}

// Overridden, although it does the same as Block::copy, so that the result is a LoopBlock both as
// an object and in its static type, which rebuilt_loop requires. The three methods after it follow
// suit.
LoopBlock* LoopBlock::copy(CTS& target) const {
  return block_of(instructions_, new LoopBlock(line()),
                  [&](const Instruction* i) { return i->copy(target); });
}

LoopBlock* LoopBlock::abstract_copy(CTS& target, const CellSet& kept) const {
  return block_of(instructions_, new LoopBlock(line()),
                  [&](const Instruction* i) { return i->abstract_copy(target, kept); });
}

LoopBlock* LoopBlock::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return block_of(instructions_, new LoopBlock(line()),
                  [&](const Instruction* i) { return i->instantiate(target, index, value); });
}

LoopBlock* LoopBlock::eliminate_references(CTS& target, const Bindings& bindings) const {
  return block_of(instructions_, new LoopBlock(line()), [&](const Instruction* i) {
    return i->eliminate_references(target, bindings);
  });
}

// --- If, IfElse

If::If(Expression* condition, Instruction* then_part, int line)
    : Instruction(line), condition_(condition), then_(then_part) {}

If::~If() {
  delete condition_;
  delete then_;
}

std::string If::to_string() const { return "if (" + text(condition_) + ") " + text(then_); }
bool If::is_state_dependent() const { return state_dependent(condition_) || state_dependent(then_); }
bool If::has_unbound_parameter() const { return unbound(condition_) || unbound(then_); }
// The conditions of the constructs below run even when their part is
// skipped: what they write is written, but not cleared by the skip.
void If::writes(CellSet& cells) const {
  add_side_writes(condition_, cells);
  add_writes(then_, cells);
}

void If::reads(CellSet& cells) const {
  add_reads(condition_, cells);
  add_reads(then_, cells);
}

// Layout: the guarded test, JZ, then the part of n words. For n = 4 and one written cell without a
// return, the JNU operand is 9, the unknown block jumps 7 words (over JZ, its operand and the 4
// words) and the JZ operand is 5. All three ways end at the word after the then part. The cells
// are collected from the then part alone, as it is the code being skipped.
SProgram If::generate_code() const {
  const SProgram then_code = code_of(then_);
  const int64_t n = words(then_code);
  CellSet cells;
  add_writes(then_, cells);
  SProgram p = guarded_test(code_of(condition_), cells, n + 3, first_return(then_));
  p.append(Opcode::JZ);
  p.append(n + 1);
  p.append(then_code);
  return p;
}

// The condition is copied first, into a local, so that the order does not depend on how the
// compiler evaluates constructor arguments.
If* If::copy(CTS& target) const {
  Expression* c = copy_of(condition_, target);
  return new If(c, copy_of(then_, target), line());
}

If* If::abstract_copy(CTS& target, const CellSet& kept) const {
  Expression* c = abstract_of(condition_, target, kept);
  return new If(c, abstract_of(then_, target, kept), line());
}

If* If::instantiate(CTS& target, uint32_t index, int64_t value) const {
  Expression* c = instance_of(condition_, target, index, value);
  return new If(c, instance_of(then_, target, index, value), line());
}

If* If::eliminate_references(CTS& target, const Bindings& bindings) const {
  Expression* c = eliminated_of(condition_, target, bindings);
  return new If(c, eliminated_of(then_, target, bindings), line());
}

IfElse::IfElse(Expression* condition, Instruction* then_part, Instruction* else_part, int line)
    : Instruction(line), condition_(condition), then_(then_part), else_(else_part) {}

IfElse::~IfElse() {
  delete condition_;
  delete then_;
  delete else_;
}

std::string IfElse::to_string() const {
  return "if (" + text(condition_) + ") " + text(then_) + " else " + text(else_);
}

bool IfElse::is_state_dependent() const {
  return state_dependent(condition_) || state_dependent(then_) || state_dependent(else_);
}

bool IfElse::has_unbound_parameter() const {
  return unbound(condition_) || unbound(then_) || unbound(else_);
}

// Takes the union of both parts although one run executes at most one of them: the set says what
// may be written.
void IfElse::writes(CellSet& cells) const {
  add_side_writes(condition_, cells);
  add_writes(then_, cells);
  add_writes(else_, cells);
}

void IfElse::reads(CellSet& cells) const {
  add_reads(condition_, cells);
  add_reads(then_, cells);
  add_reads(else_, cells);
}

// With a then part of a = 4 words and an else part of b = 6, the unknown block jumps 15 words to
// the end, the JZ operand 7 leads to the first word of the else part, and the JMP operand 7 leads
// from the end of the then part past the else part. When the condition is unknown, neither part
// runs and the cells of both are cleared, since either could have been the one to run.
SProgram IfElse::generate_code() const {
  const SProgram then_code = code_of(then_);
  const SProgram else_code = code_of(else_);
  const int64_t a = words(then_code);
  const int64_t b = words(else_code);
  CellSet cells;
  add_writes(then_, cells);
  add_writes(else_, cells);
  SProgram p = guarded_test(code_of(condition_), cells, a + b + 5, first_of(then_, else_));
  p.append(Opcode::JZ);
  p.append(a + 3);
  p.append(then_code);
  p.append(Opcode::JMP);
  p.append(b + 1);
  p.append(else_code);
  return p;
}

IfElse* IfElse::copy(CTS& target) const {
  Expression* c = copy_of(condition_, target);
  Instruction* t = copy_of(then_, target);
  return new IfElse(c, t, copy_of(else_, target), line());
}

IfElse* IfElse::abstract_copy(CTS& target, const CellSet& kept) const {
  Expression* c = abstract_of(condition_, target, kept);
  Instruction* t = abstract_of(then_, target, kept);
  return new IfElse(c, t, abstract_of(else_, target, kept), line());
}

IfElse* IfElse::instantiate(CTS& target, uint32_t index, int64_t value) const {
  Expression* c = instance_of(condition_, target, index, value);
  Instruction* t = instance_of(then_, target, index, value);
  return new IfElse(c, t, instance_of(else_, target, index, value), line());
}

IfElse* IfElse::eliminate_references(CTS& target, const Bindings& bindings) const {
  Expression* c = eliminated_of(condition_, target, bindings);
  Instruction* t = eliminated_of(then_, target, bindings);
  return new IfElse(c, t, eliminated_of(else_, target, bindings), line());
}

// --- Loops

While::While(Expression* condition, Block& body, int line)
    : Instruction(line), condition_(condition), body_(body) {}

// The body is a member by value, so its own destructor deletes the instructions; the condition is
// the one child to release here.
While::~While() { delete condition_; }

std::string While::to_string() const {
  return "while (" + text(condition_) + ") " + body_.to_string();
}

bool While::is_state_dependent() const {
  return state_dependent(condition_) || body_.is_state_dependent();
}

bool While::has_unbound_parameter() const {
  return unbound(condition_) || body_.has_unbound_parameter();
}

void While::writes(CellSet& cells) const {
  add_side_writes(condition_, cells);
  body_.writes(cells);
}

void While::reads(CellSet& cells) const {
  add_reads(condition_, cells);
  body_.reads(cells);
}

// For a condition of 3 words, a body of n = 10 and one written cell without a return, the unknown
// block takes words 6 to 13 and its jump of 15 lands on 28, the end. The JZ operand stands at 15
// and its 13 leads to 28 too. The closing JMP operand stands at 27 and holds -27, back to the
// condition at 0. An unknown condition leaves the loop for good, with the body's cells cleared.
SProgram While::generate_code() const {
  const SProgram body_code = body_.generate_code();
  const int64_t n = words(body_code);
  CellSet cells;
  body_.writes(cells);
  SProgram p = guarded_test(code_of(condition_), cells, n + 5, first_return(&body_));
  p.append(Opcode::JZ);
  p.append(n + 3);
  p.append(body_code);
  p.append(Opcode::JMP);
  // The operand stands at position size(); the jump lands on position 0.
  p.append(-words(p));
  return p;
}

// The condition is copied before the body. rebuilt_loop then moves the copied body into the new
// loop and frees the emptied block, so no temporary survives.
While* While::copy(CTS& target) const {
  Expression* c = copy_of(condition_, target);
  return rebuilt_loop<While>(body_.copy(target), line(), c);
}

While* While::abstract_copy(CTS& target, const CellSet& kept) const {
  Expression* c = abstract_of(condition_, target, kept);
  return rebuilt_loop<While>(body_.abstract_copy(target, kept), line(), c);
}

While* While::instantiate(CTS& target, uint32_t index, int64_t value) const {
  Expression* c = instance_of(condition_, target, index, value);
  return rebuilt_loop<While>(body_.instantiate(target, index, value), line(), c);
}

While* While::eliminate_references(CTS& target, const Bindings& bindings) const {
  Expression* c = eliminated_of(condition_, target, bindings);
  return rebuilt_loop<While>(body_.eliminate_references(target, bindings), line(), c);
}

DoWhile::DoWhile(Expression* condition, Block& body, int line)
    : Instruction(line), condition_(condition), body_(body) {}

DoWhile::~DoWhile() { delete condition_; }

std::string DoWhile::to_string() const {
  return "do" + body_.to_string() + " while (" + text(condition_) + ");";
}

bool DoWhile::is_state_dependent() const {
  return state_dependent(condition_) || body_.is_state_dependent();
}

bool DoWhile::has_unbound_parameter() const {
  return unbound(condition_) || body_.has_unbound_parameter();
}

void DoWhile::writes(CellSet& cells) const {
  add_side_writes(condition_, cells);
  body_.writes(cells);
}

void DoWhile::reads(CellSet& cells) const {
  add_reads(condition_, cells);
  body_.reads(cells);
}

// The body comes first and its length does not enter the skip distance: the unknown block merely
// has to pass JNZ and its operand, hence 3. With a body of 10 words, a condition of 3 and one cell
// without a return, the JNZ operand stands at 25 and holds -25, back to the first word of the
// body. The body has already run by then, yet its cells are cleared on an unknown condition
// because another pass might have changed them.
SProgram DoWhile::generate_code() const {
  CellSet cells;
  body_.writes(cells);
  SProgram p = body_.generate_code();
  p.append(guarded_test(code_of(condition_), cells, 3, first_return(&body_)));
  p.append(Opcode::JNZ);
  // The operand stands at position k = size(); the jump lands on the body.
  p.append(-words(p));
  return p;
}

DoWhile* DoWhile::copy(CTS& target) const {
  Expression* c = copy_of(condition_, target);
  return rebuilt_loop<DoWhile>(body_.copy(target), line(), c);
}

DoWhile* DoWhile::abstract_copy(CTS& target, const CellSet& kept) const {
  Expression* c = abstract_of(condition_, target, kept);
  return rebuilt_loop<DoWhile>(body_.abstract_copy(target, kept), line(), c);
}

DoWhile* DoWhile::instantiate(CTS& target, uint32_t index, int64_t value) const {
  Expression* c = instance_of(condition_, target, index, value);
  return rebuilt_loop<DoWhile>(body_.instantiate(target, index, value), line(), c);
}

DoWhile* DoWhile::eliminate_references(CTS& target, const Bindings& bindings) const {
  Expression* c = eliminated_of(condition_, target, bindings);
  return rebuilt_loop<DoWhile>(body_.eliminate_references(target, bindings), line(), c);
}

// Mind the parameter order: the step comes before the condition, unlike in the printed form. The
// copying methods pass their parts through rebuilt_loop in this order.
For::For(Instruction* init, Instruction* step, Expression* condition, Block& body, int line)
    : Instruction(line), init_(init), step_(step), condition_(condition), body_(body) {}

For::~For() {
  delete init_;
  delete condition_;
  delete step_;
}

std::string For::to_string() const {
  return "for (" + text(init_) + "; " + text(condition_) + "; " + text(step_) + ") " +
         body_.to_string();
}

bool For::is_state_dependent() const {
  return state_dependent(init_) || state_dependent(step_) || state_dependent(condition_) ||
         body_.is_state_dependent();
}

bool For::has_unbound_parameter() const {
  return unbound(init_) || unbound(step_) || unbound(condition_) || body_.has_unbound_parameter();
}

// Covers the whole statement, init included. generate_code needs a narrower set for its skip block
// and gathers that one itself.
void For::writes(CellSet& cells) const {
  add_side_writes(condition_, cells);
  body_.writes(cells);
  add_writes(init_, cells);
  add_writes(step_, cells);
}

void For::reads(CellSet& cells) const {
  add_reads(condition_, cells);
  body_.reads(cells);
  add_reads(init_, cells);
  add_reads(step_, cells);
}

// The step is appended to the body so that both are measured, skipped and repeated as one piece of
// n words. With a body of 10 words and a step of 5, n is 15, the unknown block jumps 20 and the JZ
// operand is 18.
SProgram For::generate_code() const {
  SProgram loop = body_.generate_code();
  loop.append(statement_code(step_));
  const int64_t n = words(loop);
  // The step runs on every iteration, so an unknown condition makes its
  // cells unknown as well as the body's.
  CellSet cells;
  body_.writes(cells);
  add_writes(step_, cells);
  // The init is left out of the cleared cells: it has run before the first test, whatever the
  // condition turns out to be. The body alone is searched for a return, as the head holds none.
  SProgram p = guarded_test(code_of(condition_), cells, n + 5, first_return(&body_));
  p.append(Opcode::JZ);
  p.append(n + 3);
  p.append(loop);
  p.append(Opcode::JMP);
  // The operand stands at position k = size() of the loop part; the jump
  // lands on the condition.
  p.append(-words(p));
  // The init is put in front after the loop has been closed. Jumps are relative, so the prefix
  // does not disturb them, and the backward jump still lands on the condition instead of running
  // the init again.
  SProgram all = statement_code(init_);
  all.append(p);
  return all;
}

// The init goes first, so a variable it declares is already in the target model when the step, the
// condition and the body that use it are copied.
For* For::copy(CTS& target) const {
  Instruction* i = copy_of(init_, target);
  Instruction* s = copy_of(step_, target);
  Expression* c = copy_of(condition_, target);
  return rebuilt_loop<For>(body_.copy(target), line(), i, s, c);
}

For* For::abstract_copy(CTS& target, const CellSet& kept) const {
  Instruction* i = abstract_of(init_, target, kept);
  Instruction* s = abstract_of(step_, target, kept);
  Expression* c = abstract_of(condition_, target, kept);
  return rebuilt_loop<For>(body_.abstract_copy(target, kept), line(), i, s, c);
}

For* For::instantiate(CTS& target, uint32_t index, int64_t value) const {
  Instruction* i = instance_of(init_, target, index, value);
  Instruction* s = instance_of(step_, target, index, value);
  Expression* c = instance_of(condition_, target, index, value);
  return rebuilt_loop<For>(body_.instantiate(target, index, value), line(), i, s, c);
}

For* For::eliminate_references(CTS& target, const Bindings& bindings) const {
  Instruction* i = eliminated_of(init_, target, bindings);
  Instruction* s = eliminated_of(step_, target, bindings);
  Expression* c = eliminated_of(condition_, target, bindings);
  return rebuilt_loop<For>(body_.eliminate_references(target, bindings), line(), i, s, c);
}

// --- Return, Log

Return::Return(Expression* value, int line) : Instruction(line), value_(value) {}
// The mark is borrowed and may be null, in which case the value is returned as computed.
Return::Return(Expression* value, ReturnMark* mark, int line)
    : Instruction(line), value_(value), mark_(mark) {}
Return::~Return() { delete value_; }
std::string Return::to_string() const { return "return " + text(value_); }
bool Return::is_state_dependent() const { return state_dependent(value_); }
bool Return::has_unbound_parameter() const { return unbound(value_); }
// Only what computing the value writes: a return skipped under an unknown
// condition leaves the variables its value reads alone.
void Return::writes(CellSet& cells) const { add_side_writes(value_, cells); }
void Return::reads(CellSet& cells) const { add_reads(value_, cells); }
// With a conditional mark, a number gets the mark's value added (a 0,
// known or not); a record or an array, whose value is an address, is
// replaced by an all-unknown one while the mark is clear:
//   value; PUSHA mark; LOAD8; ADD; RET
//   value; PUSHA mark; LOAD8; JNU 4; POP; PUSHA image; RET
SProgram Return::generate_code() const {
  // Whether the mark is conditional is asked now, when the code is made, so that property has to
  // be settled before the body is compiled. cell[0] holds the mark's value and cell[1] its known
  // flag, the byte unknown_skip clears. In the second form the JNU operand 4 counts POP, PUSHA and
  // the image address and lands on RET with the original address still on the stack. A return
  // without a value, or of a void function, is the bare RET.
  SProgram p = code_of(value_);
  if (value_ != nullptr && mark_ != nullptr && mark_->conditional && !mark_->type->is_void()) {
    push_address(p, &mark_->cell[0]);
    p.append(Opcode::LOAD8);
    if (mark_->type->is_numeric()) {
      p.append(Opcode::ADD);
    } else {
      p.append(Opcode::JNU);
      p.append(int64_t{4});
      p.append(Opcode::POP);
      p.append(Opcode::PUSHA);
      p.append(unknown_image(mark_->type->total_size()));
    }
  }
  p.append(Opcode::RET);
  return p;
}
// The copy refers to the same mark as the original. The code of both thus watches the same bytes,
// which are the ones cleared when either return is skipped.
Return* Return::copy(CTS& target) const {
  return new Return(copy_of(value_, target), mark_, line());
}
Return* Return::abstract_copy(CTS& target, const CellSet& kept) const {
  return new Return(abstract_of(value_, target, kept), mark_, line());
}
Return* Return::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new Return(instance_of(value_, target, index, value), mark_, line());
}
Return* Return::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new Return(eliminated_of(value_, target, bindings), mark_, line());
}

Log::Log(Expression* value, int line) : Instruction(line), value_(value) {}
Log::~Log() { delete value_; }
std::string Log::to_string() const { return "log(" + text(value_) + ")"; }
bool Log::is_state_dependent() const { return state_dependent(value_); }
bool Log::has_unbound_parameter() const { return unbound(value_); }
void Log::writes(CellSet& cells) const { add_side_writes(value_, cells); }
void Log::reads(CellSet& cells) const { add_reads(value_, cells); }
// A record or an array leaves its address: PRINTV prints the value there
// with the type's text.
SProgram Log::generate_code() const {
  // A null type means that the value is a computed integer (an operator or a comparison, for
  // example), which takes the plain PRINT along with the numeric types. PRINTV carries the type's
  // id as its operand.
  SProgram p = code_of(value_);
  const Type* t = value_ == nullptr ? nullptr : value_type_of(value_);
  if (t != nullptr && !t->is_numeric()) {
    p.append(Opcode::PRINTV);
    p.append(int64_t{t->id()});
  } else {
    p.append(Opcode::PRINT);
  }
  return p;
}
Log* Log::copy(CTS& target) const { return new Log(copy_of(value_, target), line()); }
Log* Log::abstract_copy(CTS& target, const CellSet& kept) const {
  return new Log(abstract_of(value_, target, kept), line());
}
Log* Log::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new Log(instance_of(value_, target, index, value), line());
}
Log* Log::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new Log(eliminated_of(value_, target, bindings), line());
}

// --- Nop

std::string Nop::to_string() const { return "nop"; }
// Lets other code recognise a statement that was reduced to nothing without a cast.
bool Nop::is_nop() const { return true; }
// An empty program adds 0 words to the distances of the construct around it.
SProgram Nop::generate_code() const { return SProgram(); }
Nop* Nop::copy(CTS&) const { return new Nop(); }
Nop* Nop::abstract_copy(CTS&, const CellSet&) const { return new Nop(); }
Nop* Nop::instantiate(CTS&, uint32_t, int64_t) const { return new Nop(); }
Nop* Nop::eliminate_references(CTS&, const Bindings&) const { return new Nop(); }

// --- BinaryCombinator, Comma

BinaryCombinator::BinaryCombinator(Instruction* first, Instruction* second, int line)
    : Instruction(line),
      first_(first),
      second_(second),
      first_is_combinator_(dynamic_cast<const BinaryCombinator*>(first) != nullptr) {}

// Owns both statements. A long chain nests in its first statements, so its depth grows with the
// number of links, and plain recursive deletion would use one stack frame per link.
BinaryCombinator::~BinaryCombinator() {
  // Takes the chain of first statements apart one node at a time, so that
  // no destructor recurses along it.
  Instruction* f = first_;
  // The cached flag stands in for a dynamic_cast at each link and is false for a null first
  // statement, which ends the loop.
  bool chained = first_is_combinator_;
  while (chained) {
    auto* b = static_cast<BinaryCombinator*>(f);
    f = b->first_;
    chained = b->first_is_combinator_;
    // The next link has already been saved in `f`. Detaching it, and resetting the flag with it,
    // makes the delete below release just this node and its second statement; otherwise the node's
    // destructor would walk and free the rest of the chain again.
    b->first_ = nullptr;
    b->first_is_combinator_ = false;
    delete b;
  }
  delete f;
  delete second_;
}

// Lists the combinators from this one down through the first statements, so the result has at
// least one element. For ((a, b), c) it holds the outer node and then the inner one: the innermost
// first statement a is back()->first_, and reading the second statements from the end gives b,
// then c. Callers loop over this list instead of recursing.
std::vector<const BinaryCombinator*> BinaryCombinator::left_spine() const {
  std::vector<const BinaryCombinator*> spine;
  const BinaryCombinator* b = this;
  for (;;) {
    spine.push_back(b);
    if (!b->first_is_combinator_) break;
    b = static_cast<const BinaryCombinator*>(b->first_);
  }
  return spine;
}

bool BinaryCombinator::is_state_dependent() const {
  const auto spine = left_spine();
  if (state_dependent(spine.back()->first_)) return true;
  for (const BinaryCombinator* b : spine) {
    if (state_dependent(b->second_)) return true;
  }
  return false;
}

bool BinaryCombinator::has_unbound_parameter() const {
  const auto spine = left_spine();
  if (unbound(spine.back()->first_)) return true;
  for (const BinaryCombinator* b : spine) {
    if (unbound(b->second_)) return true;
  }
  return false;
}

void BinaryCombinator::writes(CellSet& cells) const {
  const auto spine = left_spine();
  add_writes(spine.back()->first_, cells);
  // Counts down with the test before the decrement, since the index is unsigned: the body sees
  // size - 1 down to 0 and the loop stops without wrapping.
  for (size_t i = spine.size(); i-- > 0;) add_writes(spine[i]->second_, cells);
}

void BinaryCombinator::reads(CellSet& cells) const {
  const auto spine = left_spine();
  add_reads(spine.back()->first_, cells);
  for (size_t i = spine.size(); i-- > 0;) add_reads(spine[i]->second_, cells);
}

// Like left_spine, but stops at a first statement that is not a Comma. Another kind of combinator
// at the bottom is treated as a single statement and handled by its own methods, so its printing
// and copying are kept.
std::vector<const Comma*> Comma::comma_spine() const {
  std::vector<const Comma*> spine;
  for (const Comma* c = this; c != nullptr; c = dynamic_cast<const Comma*>(c->first_)) {
    spine.push_back(c);
  }
  return spine;
}

// Starts with the innermost first statement and adds the second ones from the end of the spine,
// which restores the source order: the chain ((a, b), c) prints as "a, b, c".
std::string Comma::to_string() const {
  const auto spine = comma_spine();
  std::string s = text(spine.back()->first_);
  for (size_t i = spine.size(); i-- > 0;) {
    s += ", ";
    s += text(spine[i]->second_);
  }
  return s;
}

SProgram Comma::generate_code() const {
  const auto spine = comma_spine();
  SProgram p = code_of(spine.back()->first_);
  for (size_t i = spine.size(); i-- > 0;) p.append(code_of(spine[i]->second_));
  return p;
}

namespace {

// Rebuilds a Comma chain bottom up from the copy of its first statement;
// `copy_second` copies a second statement.
template <class CopySecond>
Comma* rebuild_commas(const std::vector<const Comma*>& spine, Instruction* first,
                      CopySecond copy_second) {
  // `acc` becomes the first child of the next node, while `top` holds the same node under its
  // exact type, so the caller gets a Comma without a cast. The result is not null, as a spine
  // contains at least the node it was taken from. Each new node takes the line of the one it
  // replaces.
  Instruction* acc = first;
  Comma* top = nullptr;
  for (size_t i = spine.size(); i-- > 0;) {
    Instruction* s = copy_second(spine[i]);
    acc = top = new Comma(acc, s, spine[i]->line());
  }
  return top;
}

}  // namespace

// The innermost first statement is copied while the arguments are evaluated, before rebuild_commas
// calls the function for the second ones. Copies are thus made in source order, and a variable
// declared early in the chain exists in the target before later statements use it.
Comma* Comma::copy(CTS& target) const {
  const auto spine = comma_spine();
  return rebuild_commas(spine, copy_of(spine.back()->first_, target),
                        [&](const Comma* c) { return copy_of(c->second_, target); });
}

Comma* Comma::abstract_copy(CTS& target, const CellSet& kept) const {
  const auto spine = comma_spine();
  return rebuild_commas(spine, abstract_of(spine.back()->first_, target, kept),
                        [&](const Comma* c) { return abstract_of(c->second_, target, kept); });
}

Comma* Comma::instantiate(CTS& target, uint32_t index, int64_t value) const {
  const auto spine = comma_spine();
  return rebuild_commas(spine, instance_of(spine.back()->first_, target, index, value),
                        [&](const Comma* c) {
                          return instance_of(c->second_, target, index, value);
                        });
}

Comma* Comma::eliminate_references(CTS& target, const Bindings& bindings) const {
  const auto spine = comma_spine();
  return rebuild_commas(spine, eliminated_of(spine.back()->first_, target, bindings),
                        [&](const Comma* c) {
                          return eliminated_of(c->second_, target, bindings);
                        });
}

}  // namespace instruction
}  // namespace tivak
