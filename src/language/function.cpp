#include "language/function.hpp"

#include <map>
#include <memory>

#include "bytecode/opcodes.hpp"
#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/type.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

namespace tivak {

// --- Function

Function::Function(uint32_t id, const std::string& name, CTS* scope, const Type* return_type,
                   std::vector<const Type*> params, SExpression body, uint32_t first_param_id,
                   instruction::ReturnMark* mark)
    : LObject(id, name),
      model_(scope),
      return_type_(return_type),
      params_(std::move(params)),
      body_(body),
      first_param_id_(first_param_id),
      mark_(mark) {
  // Only a value can be unknown: a void function has nothing to mark.
  const auto* statements = dynamic_cast<const Instruction*>(body_.expression());
  if (mark_ != nullptr && !return_type_->is_void() &&
      instruction::returns_under_condition(statements))
    mark_->conditional = true;
}

Function::~Function() { body_.clear(); }

namespace {

// Nodes the calls that share their function's body stand for: the nodes
// their private copies would have made. Counted with the nodes constructed,
// it measures what an inlining makes as if every body were copied.
uint64_t shared_nodes = 0;

uint64_t nodes_made() { return GenericExpression::constructed() + shared_nodes; }

}  // namespace

uint64_t Function::inlined_nodes() const {
  if (inlined_nodes_ == kUnmeasured) {
    // The copy's calls of other functions share their bodies: it makes the
    // body's own nodes, the figures of those functions being measured
    // already (a call is built after its function's body).
    const uint64_t before = nodes_made();
    SExpression copy = body_.eliminate_references(*model_, Bindings());
    inlined_nodes_ = nodes_made() - before;
    copy.clear();
  }
  return inlined_nodes_;
}

Function* Function::copy(CTS& target) const {
  // Calls find the parameters by id in the function's model: a reduced
  // model, which keeps only some variables, gets them back here.
  for (uint32_t i = 0; i < parameter_count(); ++i) {
    if (target.find_by_id(first_param_id_ + i) != nullptr) continue;
    if (const Variable* p = model_->find_by_id(first_param_id_ + i)) target.add_variable(*p);
  }
  return new Function(id_, name_, &target, return_type_, params_, body_.copy(target),
                      first_param_id_, mark_);
}

std::string Function::to_string() const {
  std::string s = return_type_->to_string() + " " + name_ + "(";
  for (size_t i = 0; i < params_.size(); ++i) {
    if (i > 0) s += ", ";
    s += params_[i]->to_string();
  }
  return s + ") " + body_.to_string() + "\n";
}

namespace expression {

// --- FunctionCall

namespace {

// Calls are inlined, each into its own code, so nested calls multiply the
// code: a function that calls another twice, level after level, doubles in
// size at each level. A body that would take more nodes than this as a
// private copy, nested calls counted as copies, ends the run.
constexpr uint64_t kMaxInlinedNodes = 100000;

[[noreturn]] void refuse_inlining(const Function* function, int line) {
  fatal_line(line, "the body of " + function->name() + " inlined at this call exceeds " +
                       std::to_string(kMaxInlinedNodes) +
                       " nodes (every call copies the body of its function, nested calls "
                       "included)");
}

// The private body built by `make`, refused when it made more than
// kMaxInlinedNodes nodes.
template <class Make>
SExpression inlined_body(const Function* function, int line, Make make) {
  const uint64_t before = nodes_made();
  SExpression body = make();
  if (nodes_made() - before > kMaxInlinedNodes) refuse_inlining(function, line);
  return body;
}

// The function's own body, for a call that binds no reference parameter,
// refused as its private copy would be.
SExpression shared_body(const Function* function, int line) {
  const uint64_t n = function->inlined_nodes();
  if (n > kMaxInlinedNodes) refuse_inlining(function, line);
  shared_nodes += n;
  return function->body();
}

}  // namespace

FunctionCall::FunctionCall(const Function* function, std::vector<Expression*> arguments, int line)
    : LExpression(line), function_(function), arguments_(std::move(arguments)) {
  CTS* model = function_->model();
  uint32_t id = function_->first_parameter_id();
  for (Expression*& argument : arguments_) {
    const Variable* parameter = model->find_by_id(id);
    if (parameter == nullptr) {
      fatal_line(this->line(), "could not find parameter corresponding to argument " +
                                   argument->to_string() + " in function " + function_->name());
    }
    if (parameter->type()->is_reference()) {
      // A reference parameter is bound to the argument's access path.
      if (argument->is_rlvalue()) {
        auto* read = static_cast<lexpression::RLValue*>(argument);
        argument = read->release_lvalue();
        delete read;
      }
      bindings_[static_cast<uint32_t>(parameter->offset())] = argument;
    }
    ++id;
  }
  if (bindings_.empty()) {
    shared_ = true;
    body_ = shared_body(function_, this->line());
  } else {
    body_ = inlined_body(function_, this->line(),
                        [&] { return function_->body().eliminate_references(*model, bindings_); });
  }
}

FunctionCall::FunctionCall(const Function* function, std::vector<Expression*> arguments,
                           const SExpression& body, CTS& model, const Bindings& bindings,
                           int line)
    : LExpression(line),
      function_(function),
      arguments_(std::move(arguments)),
      body_(inlined_body(function, this->line(),
                         [&] { return body.eliminate_references(model, bindings); })) {}

FunctionCall::~FunctionCall() {
  for (Expression* a : arguments_) delete a;
  if (!shared_) body_.clear();
}

std::string FunctionCall::to_string() const {
  std::string s = function_->name() + "(";
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) s += ",";
    s += arguments_[i]->to_string();
  }
  return s + ")";
}

bool FunctionCall::is_state_dependent() const {
  if (body_.is_state_dependent()) return true;
  for (const Expression* a : arguments_) {
    if (a->is_state_dependent()) return true;
  }
  return false;
}

bool FunctionCall::has_unbound_parameter() const {
  if (body_.has_unbound_parameter()) return true;
  for (const Expression* a : arguments_) {
    if (a->has_unbound_parameter()) return true;
  }
  return false;
}

bool FunctionCall::is_numeric() const { return function_->return_type()->is_numeric(); }
bool FunctionCall::is_instruction() const { return true; }
bool FunctionCall::returns_value() const { return !function_->return_type()->is_void(); }
// What the body writes (reference parameters are bound to the arguments'
// places), and what evaluating the arguments writes. Not what the
// arguments read: a call skipped under an unknown condition leaves a value
// argument's variable alone, the function cannot write it. The parameters
// are left out too: every call stores them before its body reads them.
void FunctionCall::writes(CellSet& cells) const { side_writes(cells); }

void FunctionCall::side_writes(CellSet& cells) const {
  body_.writes(cells);
  for (const Expression* a : arguments_) a->side_writes(cells);
}

void FunctionCall::reads(CellSet& cells) const {
  body_.reads(cells);
  for (const Expression* a : arguments_) a->reads(cells);
}

namespace {

const Function* function_in(CTS& target, const Function* f, int line, const char* operation) {
  const Function* found = target.find_function(f->name());
  if (found == nullptr) {
    fatal_line(line, std::string("in ") + operation + ", could not find function " + f->name());
  }
  return found;
}

template <class Op>
std::vector<Expression*> map_arguments(const std::vector<Expression*>& arguments, Op op) {
  std::vector<Expression*> result;
  result.reserve(arguments.size());
  for (const Expression* a : arguments) result.push_back(op(a));
  return result;
}

// A record or array passed by value: its argument leaves an address, and
// the parameter receives a copy of the bytes there.
bool by_copy(const Type* t) { return !t->is_numeric() && !t->is_reference(); }

// Whether `code` takes an address inside the image of `v`: only the calls
// of v's function do, outside its body.
bool addresses(const std::vector<int64_t>& code, const Variable& v) {
  const uint64_t first = v.offset();
  const uint64_t end = first + v.value_size() + v.flag_size();
  for (size_t pc = 0; pc < code.size(); pc += 1 + static_cast<size_t>(opcode_operands(code[pc]))) {
    if (code[pc] != static_cast<int64_t>(Opcode::ADDR) || pc + 1 >= code.size()) continue;
    const uint64_t at = static_cast<uint64_t>(code[pc + 1]);
    if (at >= first && at < end) return true;
  }
  return false;
}

// The parameter variables of a call of `f`, in order. Out of line, as is
// call_code: calls nest thousands deep, and generate_code recurses once
// per level with only what it keeps across the recursion in its frame.
[[gnu::noinline]] std::vector<const Variable*> parameters_of(
    const Function* f, const std::vector<Expression*>& arguments, int line) {
  std::vector<const Variable*> parameters(arguments.size());
  uint32_t id = f->first_parameter_id();
  for (size_t i = 0; i < arguments.size(); ++i) {
    parameters[i] = f->model()->find_by_id(id++);
    if (parameters[i] == nullptr) {
      fatal_line(line, "could not find parameter corresponding to argument " +
                           arguments[i]->to_string() + " in function " + f->name());
    }
  }
  return parameters;
}

// A reference argument may designate an element of an index unknown at run
// time (its address then carries guesses) unless its path is static.
bool may_guess(const Expression* argument) {
  return !argument->is_access_expression() ||
         !static_cast<const lexpression::AccessExpression*>(argument)->has_static_address();
}

int64_t words(const SProgram& p) { return static_cast<int64_t>(p.size()); }

// Every argument is computed before any parameter receives its value, so
// that a call among the arguments cannot overwrite a parameter already
// given (f(1, f(2, 3))): scalar values and reference addresses wait on the
// stack and are stored last first. A record or array is copied into its
// parameter at once, unless a later argument calls the function again (its
// code addresses the parameter): its bytes then wait on the hold area.
//
// A reference cannot be bound to an element whose index is unknown: when a
// reference argument's address has guesses, the call runs nothing more. It
// drops what it holds, makes unknown every cell its body may write, and its
// value is unknown (for a record or array, an all-unknown one). That code
// follows the body, which jumps over it.
[[gnu::noinline]] SProgram call_code(const std::vector<const Variable*>& parameters,
                                     const std::vector<Expression*>& arguments,
                                     std::vector<SProgram>& codes, const SExpression& body,
                                     SProgram body_code, const Type* return_type,
                                     const instruction::ReturnMark* mark, int line) {
  const size_t n = parameters.size();
  std::vector<bool> held(n, false);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!by_copy(parameters[i]->type())) continue;
    for (size_t j = i + 1; j < n && !held[i]; ++j)
      held[i] = addresses(codes[j].to_vector(), *parameters[i]);
  }
  auto address = [&](SProgram& p, size_t i) {
    p.append(lexpression::LValue(parameters[i], line).generate_code());
  };
  auto unhold = [&](SProgram& p, size_t i) {
    address(p, i);
    p.append(Opcode::UNHOLD);
    p.append(static_cast<int64_t>(parameters[i]->type()->total_size()));
  };
  SProgram p(Opcode::STARTF);
  for (size_t i = 0; i < n; ++i) {
    p.append(std::move(codes[i]));
    if (held[i]) {
      p.append(Opcode::HOLD);
      p.append(static_cast<int64_t>(parameters[i]->type()->total_size()));
    } else if (by_copy(parameters[i]->type())) {
      address(p, i);
      p.append(parameters[i]->type()->store_code());
    }
  }
  // The stores, last parameter first. `checked` marks the reference stores
  // that test their address first; each has its way out in `outs`, which
  // drops the bytes still held for the parameters before it (into them).
  std::vector<SProgram> stores;
  std::vector<bool> checked;
  std::vector<SProgram> outs;
  for (size_t i = n; i-- > 0;) {
    SProgram store;
    const Type* t = parameters[i]->type();
    if (held[i]) {
      unhold(store, i);
    } else if (!by_copy(t)) {
      address(store, i);
      store.append(t->store_code());
    }
    const bool check = t->is_reference() && may_guess(arguments[i]);
    if (check) {
      SProgram out;
      for (size_t j = i; j-- > 0;)
        if (held[j]) unhold(out, j);
      out.append(Opcode::JMP);
      out.append(int64_t{0});  // to the common part, set below
      outs.push_back(std::move(out));
    }
    stores.push_back(std::move(store));
    checked.push_back(check);
  }
  // The value of this call is known until a return is skipped: the mark is
  // set once the arguments (which may call the same function) are given.
  if (mark != nullptr && mark->conditional) {
    SProgram marked;
    marked.append(Opcode::PUSH);
    marked.append(int64_t{0});
    marked.append(Opcode::PUSHA);
    marked.append(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&mark->cell[0])));
    marked.append(Opcode::STORE8);
    marked.append(std::move(body_code));
    body_code = std::move(marked);
  }
  if (outs.empty()) {
    for (SProgram& store : stores) p.append(std::move(store));
    p.append(std::move(body_code));
  } else {
    SProgram common;
    CellSet cells;
    body.writes(cells);
    common.append(instruction::forget_code(cells));
    if (return_type->is_numeric()) {
      common.append(Opcode::PUSHU);
    } else if (!return_type->is_void()) {
      common.append(Opcode::PUSHA);
      common.append(instruction::unknown_image(return_type->total_size()));
    }
    // Positions from the first store: the stores (JGUESS words included)
    // take r words, the body b, then JMP to ENDF, the ways out, the common
    // part. A jump lands at its operand word's position plus its distance.
    int64_t r = 0;
    for (size_t k = 0; k < stores.size(); ++k) r += (checked[k] ? 2 : 0) + words(stores[k]);
    const int64_t b = words(body_code);
    std::vector<int64_t> out_at;
    int64_t at = r + b + 2;
    for (const SProgram& out : outs) {
      out_at.push_back(at);
      at += words(out);
    }
    const int64_t common_at = at;
    int64_t q = 0;
    size_t m = 0;
    for (size_t k = 0; k < stores.size(); ++k) {
      if (checked[k]) {
        p.append(Opcode::JGUESS);
        p.append(out_at[m++] - (q + 1));
        q += 2;
      }
      q += words(stores[k]);
      p.append(std::move(stores[k]));
    }
    p.append(std::move(body_code));
    p.append(Opcode::JMP);
    p.append(common_at + words(common) - (r + b + 1));
    for (size_t k = 0; k < outs.size(); ++k) {
      std::vector<int64_t> w = outs[k].to_vector();
      w.back() = common_at - (out_at[k] + words(outs[k]) - 1);
      p.append(w.data(), w.size());
    }
    p.append(std::move(common));
  }
  p.append(Opcode::ENDF);
  p.append(int64_t{return_type->is_void() ? 0 : 1});
  return p;
}

}  // namespace

SProgram FunctionCall::generate_code() const {
  const std::vector<const Variable*> parameters = parameters_of(function_, arguments_, line());
  std::vector<SProgram> codes;
  codes.reserve(arguments_.size());
  for (const Expression* a : arguments_) codes.push_back(a->generate_code());
  // Built afresh, not kept in the body's handle: the body of a chain of
  // calls holds the code of every call below it, and a handle per level
  // keeping its words would hold n^2/2 of them. Built here, outside
  // call_code, whose frame is large.
  SProgram body_code;
  if (!body_.is_null()) body_code = body_.expression()->generate_code();
  return call_code(parameters, arguments_, codes, body_, std::move(body_code),
                   function_->return_type(), function_->return_mark(), line());
}

FunctionCall* FunctionCall::copy(CTS& target) const {
  auto args = map_arguments(arguments_, [&](const Expression* a) { return a->copy(target); });
  return new FunctionCall(function_in(target, function_, line(), "copy"), std::move(args), line());
}

FunctionCall* FunctionCall::abstract_copy(CTS& target, const CellSet& kept) const {
  auto args = map_arguments(arguments_,
                            [&](const Expression* a) { return a->abstract_copy(target, kept); });
  return new FunctionCall(function_in(target, function_, line(), "abstract copy"), std::move(args),
                          line());
}

FunctionCall* FunctionCall::instantiate(CTS& target, uint32_t index, int64_t value) const {
  auto args = map_arguments(
      arguments_, [&](const Expression* a) { return a->instantiate(target, index, value); });
  return new FunctionCall(function_in(target, function_, line(), "instantiate"), std::move(args),
                          line());
}

FunctionCall* FunctionCall::eliminate_references(CTS& target, const Bindings& bindings) const {
  auto args = map_arguments(
      arguments_, [&](const Expression* a) { return a->eliminate_references(target, bindings); });
  const Function* f = function_in(target, function_, line(), "reference elimination");
  // A shared body names no reference parameter: the bindings leave it as
  // it is, and the call shares the body of its function in the target.
  if (shared_) return new FunctionCall(f, std::move(args), line());
  return new FunctionCall(f, std::move(args), body_, target, bindings, line());
}

}  // namespace expression

const Type* value_type_of(const GenericExpression* e) {
  if (e->is_litteral()) return static_cast<const lexpression::Litteral*>(e)->value().type();
  if (e->is_access_expression())
    return static_cast<const lexpression::AccessExpression*>(e)->access_type();
  if (e->is_rlvalue()) return static_cast<const lexpression::RLValue*>(e)->access_type();
  if (const auto* call = dynamic_cast<const expression::FunctionCall*>(e))
    return call->function()->return_type();
  return nullptr;
}

}  // namespace tivak
