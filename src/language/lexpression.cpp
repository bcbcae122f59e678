/*
 * Implements the operand side of expressions: parameters, literals, memory reads, two-operand
 * operators and bitwise not. Nodes answer predicates, collect the cells they touch, emit stack
 * code, and rebuild themselves for a target CTS without changing the source tree. Chains such as a
 * + b + c lean to the left, so DyadicOperator lists the chain's operators once and then loops from
 * the innermost left operand upwards instead of recursing. Two free functions evaluate constant
 * operands early, to stop on a zero divisor or an array index out of range.
 */
#include "language/lexpression.hpp"

#include <cassert>

#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/type.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/variable.hpp"

namespace tivak {

bool LExpression::is_linear_expression() const { return true; }

// Default for nodes without their own version: the run ends with the expression's text. There is
// no return statement, so fatal_line must not come back; linear_expression below relies on the
// same.
LExpression* LExpression::parameter_abstraction(CTS&, bool, const std::vector<bool>&,
                                                const std::vector<bool>&,
                                                const std::vector<int32_t>&,
                                                const std::vector<int32_t>&) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

LinearExpression* LExpression::linear_expression(uint8_t*, uint8_t*) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

namespace lexpression {

// --- Parameter

std::string Parameter::to_string() const { return parameter_->name(); }
bool Parameter::is_constant() const { return parameter_->is_constant(); }
bool Parameter::is_state_dependent() const { return false; }
// Exact opposite of is_constant: a parameter is unbound as long as it has no value.
bool Parameter::has_unbound_parameter() const { return !parameter_->is_constant(); }
bool Parameter::is_numeric() const { return true; }

SProgram Parameter::generate_code() const {
  int32_t value = 0;
  // This overload both tests for a value and fills it in. An unbound parameter ends the run here,
  // so callers that want to avoid this ask has_unbound_parameter first.
  if (!parameter_->is_constant(value)) {
    fatal_line(line(), "cannot evaluate parameter " + parameter_->name() +
                           ". Is it an undeclared variable?");
  }
  SProgram p(Opcode::PUSH);
  p.append(int64_t{value});
  return p;
}

// Parameters are matched by name, so two uses of N in one expression end up on a single parameter
// of target. If target already has that name, its own parameter is used and this one is not added.
// The tivak:: prefix is needed because plain Parameter means the expression node here.
Parameter* Parameter::copy(CTS& target) const {
  tivak::Parameter* p = target.find_parameter(parameter_->name());
  if (p == nullptr) p = target.add_parameter(*parameter_);
  return new Parameter(p, line());
}

Parameter* Parameter::abstract_copy(CTS& target, const CellSet&) const { return copy(target); }
Parameter* Parameter::instantiate(CTS& target, uint32_t, int64_t) const { return copy(target); }
Parameter* Parameter::eliminate_references(CTS& target, const Bindings&) const {
  return copy(target);
}

// --- SyntaxParameter

std::string SyntaxParameter::to_string() const {
  // The name serves printing only; instantiate goes by the index. Without a name, index 2 prints
  // as $2.
  return name_.empty() ? "$" + std::to_string(index_) : name_;
}
bool SyntaxParameter::is_numeric() const { return true; }
SyntaxParameter* SyntaxParameter::copy(CTS&) const {
  return new SyntaxParameter(index_, line(), name_);
}
SyntaxParameter* SyntaxParameter::abstract_copy(CTS& target, const CellSet&) const {
  return copy(target);
}

// Replaces the parameter by a literal when the index matches: $1 with index 1 and value 7 becomes
// 7. Any other index yields a plain copy, so nested loops can be instantiated one index at a time.
// Both sides are widened to 64 bits so that signedness cannot distort the comparison.
LExpression* SyntaxParameter::instantiate(CTS& target, uint32_t index, int64_t value) const {
  if (static_cast<int64_t>(index) == static_cast<int64_t>(index_)) {
    return new Litteral(RValue(value, true), line());
  }
  return copy(target);
}

SyntaxParameter* SyntaxParameter::eliminate_references(CTS& target, const Bindings&) const {
  return copy(target);
}

// --- Abstracted

std::string Abstracted::to_string() const { return "Abstracted"; }
bool Abstracted::is_constant() const { return true; }
bool Abstracted::is_abstracted() const { return true; }
SProgram Abstracted::generate_code() const {
  SProgram p(Opcode::PUSH);
  // Pushes the same 1 that a true comparison leaves, so an abstracted condition counts as true.
  p.append(int64_t{1});
  return p;
}
Abstracted* Abstracted::copy(CTS&) const { return new Abstracted(line()); }
Abstracted* Abstracted::abstract_copy(CTS&, const CellSet&) const { return new Abstracted(line()); }
Abstracted* Abstracted::instantiate(CTS&, uint32_t, int64_t) const {
  return new Abstracted(line());
}
Abstracted* Abstracted::eliminate_references(CTS&, const Bindings&) const {
  return new Abstracted(line());
}

// --- Litteral

std::string Litteral::to_string() const { return value_.to_string(); }
bool Litteral::is_constant() const { return true; }
bool Litteral::is_constant_memory() const { return true; }
bool Litteral::is_litteral() const { return true; }
bool Litteral::is_numeric() const { return value_.is_numeric(); }

SProgram Litteral::generate_code() const {
  // Tested first, because an unknown literal has no value for its type to encode.
  if (value_.is_unknown()) return SProgram(Opcode::PUSHU);
  return value_.type()->rvalue_code(value_);
}

bool Litteral::equals_value(int32_t k) const {
  // Compared in 64 bits: narrowing the literal instead would make 4294967296 equal to 0.
  return value_.to_integer() == static_cast<int64_t>(k);
}

Litteral* Litteral::copy(CTS&) const { return new Litteral(value_, line()); }
Litteral* Litteral::abstract_copy(CTS& target, const CellSet&) const { return copy(target); }
Litteral* Litteral::instantiate(CTS& target, uint32_t, int64_t) const { return copy(target); }
Litteral* Litteral::eliminate_references(CTS& target, const Bindings&) const {
  return copy(target);
}

// A literal holds no parameter, so a copy is enough where the base class would end the run.
LExpression* Litteral::parameter_abstraction(CTS& target, bool, const std::vector<bool>&,
                                             const std::vector<bool>&,
                                             const std::vector<int32_t>&,
                                             const std::vector<int32_t>&) const {
  return copy(target);
}

Variable Litteral::access(uint8_t*, uint8_t*, uint8_t** out) const {
  // The literal's bits themselves are handed out as the pointer, so out receives a value and not a
  // place to read from. The Variable returned only carries the type; out may be null when that is
  // all the caller needs.
  if (out != nullptr) *out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(value_.bits()));
  return Variable(0, "#tivak_rvalue", value_.type(), true, false, 0, 0, nullptr, true, false);
}

const Type* Litteral::access_type() const { return value_.type(); }
// No variable stands behind a literal, so callers must be ready for null.
const Variable* Litteral::root_variable() const { return nullptr; }
bool Litteral::has_static_address() const { return true; }

// --- RLValue

RLValue::RLValue(AccessExpression* lvalue, int line) : LExpression(line), lvalue_(lvalue) {}
RLValue::~RLValue() { delete lvalue_; }

// Ownership passes to the caller, and the null keeps the destructor from deleting the lvalue.
// Afterwards the node is only good for deletion, as its other methods dereference lvalue_.
AccessExpression* RLValue::release_lvalue() {
  AccessExpression* a = lvalue_;
  lvalue_ = nullptr;
  return a;
}

const Type* RLValue::access_type() const { return lvalue_->access_type(); }

std::string RLValue::to_string() const { return lvalue_->to_string(); }
bool RLValue::is_constant() const { return lvalue_->is_constant(); }
bool RLValue::is_constant_memory() const { return lvalue_->is_constant_memory(); }
bool RLValue::is_state_dependent() const { return lvalue_->is_state_dependent(); }
bool RLValue::has_unbound_parameter() const { return lvalue_->has_unbound_parameter(); }
bool RLValue::is_rlvalue() const { return true; }
bool RLValue::is_numeric() const { return lvalue_->is_numeric(); }
void RLValue::writes(CellSet& cells) const { lvalue_->writes(cells); }
void RLValue::side_writes(CellSet& cells) const { lvalue_->side_writes(cells); }
void RLValue::reads(CellSet& cells) const { lvalue_->reads(cells); }

SProgram RLValue::generate_code() const {
  SProgram p = lvalue_->generate_code();
  const Type* t = lvalue_->access_type();
  // Only a numeric type appends a load after the lvalue's code; for other types that code is the
  // whole program.
  if (t->is_numeric()) p.append(t->load_code());
  return p;
}

RLValue* RLValue::copy(CTS& target) const { return new RLValue(lvalue_->copy(target), line()); }

LExpression* RLValue::abstract_copy(CTS& target, const CellSet& kept) const {
  LExpression* a = lvalue_->abstract_copy(target, kept);
  // An abstracted lvalue replaces the whole read and is not wrapped. Anything else must be an
  // access expression, since the cast below does not check it and the assert vanishes under
  // NDEBUG.
  if (a->is_abstracted()) return a;
  assert(a->is_access_expression());
  return new RLValue(static_cast<AccessExpression*>(a), line());
}

RLValue* RLValue::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new RLValue(lvalue_->instantiate(target, index, value), line());
}

RLValue* RLValue::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new RLValue(lvalue_->eliminate_references(target, bindings), line());
}

LExpression* RLValue::parameter_abstraction(CTS& target, bool, const std::vector<bool>&,
                                            const std::vector<bool>&,
                                            const std::vector<int32_t>&,
                                            const std::vector<int32_t>&) const {
  return copy(target);
}

// --- Dyadic operators

DyadicOperator::DyadicOperator(LExpression* left, LExpression* right, int line)
    : LExpression(line),
      left_(left),
      right_(right),
      numeric_(left->is_numeric() && right->is_numeric()),
      left_is_operator_(dynamic_cast<const DyadicOperator*>(left) != nullptr) {}

DyadicOperator::~DyadicOperator() {
  // Takes the chain of left operators apart one node at a time, so that no
  // destructor recurses along it.
  LExpression* l = left_;
  bool chained = left_is_operator_;
  // Destroying ((a + b) + c) - d starts with l at (a + b) + c. The first round deletes that node
  // along with c, the second deletes a + b along with b, and a is left for the delete after the
  // loop.
  while (chained) {
    auto* d = static_cast<DyadicOperator*>(l);
    l = d->left_;
    chained = d->left_is_operator_;
    // Must precede the delete: d's destructor would otherwise free l, which the next round still
    // uses. The flag is cleared as well, or that destructor would enter its own loop with a null
    // left_.
    d->left_ = nullptr;
    d->left_is_operator_ = false;
    delete d;
  }
  delete l;
  // Right operands still recurse, so the depth of nesting to the right remains bounded by the
  // stack.
  delete right_;
}

// Lists the operators from this one down to the innermost: for (a + b) - c, the subtraction and
// then the addition, with back()->left_ being a. The list holds at least this node, so back() is
// valid. Bottom-up walks therefore run through it backwards.
std::vector<const DyadicOperator*> DyadicOperator::left_spine() const {
  std::vector<const DyadicOperator*> spine;
  const DyadicOperator* d = this;
  for (;;) {
    spine.push_back(d);
    if (!d->left_is_operator_) break;
    d = static_cast<const DyadicOperator*>(d->left_);
  }
  return spine;
}

const char* DyadicOperator::text_prefix() const { return "( "; }

std::string DyadicOperator::to_string() const {
  const auto spine = left_spine();
  std::string s;
  // All openings come first, then the innermost operand, then one operator, operand and closing
  // per link: (a + b) - c prints as ( ( a + b ) - c ).
  for (const DyadicOperator* d : spine) s += d->text_prefix();
  s += spine.back()->left_->to_string();
  for (size_t i = spine.size(); i-- > 0;) {
    s += spine[i]->text_operator();
    s += spine[i]->right_->to_string();
    s += " )";
  }
  return s;
}

namespace {

// True when `test` holds for the chain's first left operand and for every
// right operand (bottom up); `any` turns it into: for at least one of them.
template <class Test>
bool along_chain(const std::vector<const DyadicOperator*>& spine, const LExpression* first,
                 bool any, Test test) {
  // The walk stops at the first answer equal to any. With any false, one failing operand gives
  // false and reaching the end gives true; with any true, one hit gives true and reaching the end
  // gives false.
  if (test(first) == any) return any;
  for (size_t i = spine.size(); i-- > 0;) {
    if (test(spine[i]->right()) == any) return any;
  }
  return !any;
}

}  // namespace

bool DyadicOperator::is_constant() const {
  const auto spine = left_spine();
  return along_chain(spine, spine.back()->left_, false,
                     [](const LExpression* e) { return e->is_constant(); });
}

bool DyadicOperator::is_constant_memory() const {
  const auto spine = left_spine();
  return along_chain(spine, spine.back()->left_, false,
                     [](const LExpression* e) { return e->is_constant_memory(); });
}

bool DyadicOperator::is_state_dependent() const {
  const auto spine = left_spine();
  return along_chain(spine, spine.back()->left_, true,
                     [](const LExpression* e) { return e->is_state_dependent(); });
}

bool DyadicOperator::has_unbound_parameter() const {
  const auto spine = left_spine();
  return along_chain(spine, spine.back()->left_, true,
                     [](const LExpression* e) { return e->has_unbound_parameter(); });
}

// Fixed in the constructor from both operands, so asking does not walk the chain.
bool DyadicOperator::is_numeric() const { return numeric_; }

void DyadicOperator::writes(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->writes(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->writes(cells);
}

void DyadicOperator::side_writes(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->side_writes(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->side_writes(cells);
}

// Only operands contribute cells; the operator itself works on the stack.
void DyadicOperator::reads(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->reads(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->reads(cells);
}

SProgram DyadicOperator::generate_code() const {
  const auto spine = left_spine();
  // For (a - b) * c the program is a, b, SUB, c, MUL: each partial result is on the stack before
  // the next right operand runs.
  SProgram p = spine.back()->left_->generate_code();
  for (size_t i = spine.size(); i-- > 0;) {
    p.append(spine[i]->right_->generate_code());
    const Opcode op = spine[i]->opcode();
    p.append(op);
    // A division names its own line when a known divisor 0 stops the run.
    if (op == Opcode::DIV || op == Opcode::MOD) p.append(int64_t{spine[i]->line()});
  }
  return p;
}

namespace {

// Rebuilds a chain bottom up: `first` is the copy of its first left
// operand, `copy_right` copies a right operand; each operator is remade
// over the copy so far and its right operand's copy.
template <class CopyRight>
LExpression* rebuild_chain(const std::vector<const DyadicOperator*>& spine, LExpression* first,
                           CopyRight copy_right) {
  // acc owns everything built so far and each step hands it on, so the caller ends up owning one
  // tree.
  LExpression* acc = first;
  for (size_t i = spine.size(); i-- > 0;) acc = copy_right(spine[i], acc);
  return acc;
}

}  // namespace

LExpression* DyadicOperator::copy(CTS& target) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->copy(target),
                       [&](const DyadicOperator* d, LExpression* l) {
                         // Called on d and not on this, so that each link keeps its own operator
                         // and line. The left part is already built, hence parameters reach target
                         // from left to right.
                         return d->make(l, d->right_->copy(target));
                       });
}

LExpression* DyadicOperator::abstract_copy(CTS& target, const CellSet& kept) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->abstract_copy(target, kept),
                       [&](const DyadicOperator* d, LExpression* l) {
                         LExpression* r = d->right_->abstract_copy(target, kept);
                         // Whatever this pair yields, even an Abstracted, becomes the left operand
                         // of the next link up.
                         return abstract_pair(l, r, [d](LExpression* a, LExpression* b) {
                           return d->make(a, b);
                         });
                       });
}

LExpression* DyadicOperator::instantiate(CTS& target, uint32_t index, int64_t value) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->instantiate(target, index, value),
                       [&](const DyadicOperator* d, LExpression* l) {
                         // The divisor has to be instantiated before it can be checked: in a / ($0
                         // - 2), the value 2 makes it 2 - 2, which is refused before the division
                         // is built.
                         LExpression* r = d->right_->instantiate(target, index, value);
                         // The loop value may make the divisor a constant 0.
                         const Opcode op = d->opcode();
                         if (op == Opcode::DIV || op == Opcode::MOD)
                           refuse_constant_zero_divisor(*r, d->line());
                         return d->make(l, r);
                       });
}

LExpression* DyadicOperator::eliminate_references(CTS& target, const Bindings& bindings) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->eliminate_references(target, bindings),
                       [&](const DyadicOperator* d, LExpression* l) {
                         return d->make(l, d->right_->eliminate_references(target, bindings));
                       });
}

namespace {

// The value of a constant expression, computed on the model's constant
// image; false when the operand is no constant expression or its value is
// unknown. A literal is read without running code.
bool constant_operand(const LExpression& e, int64_t& value) {
  // These tests must come before the evaluation, which runs with a null state and would end the
  // run on an unbound parameter.
  if (!e.is_constant_memory() || e.is_state_dependent() || e.has_unbound_parameter())
    return false;
  uint8_t* constants = current_cts != nullptr ? current_cts->constant_image() : nullptr;
  const RValue v = e.is_litteral()
                       ? static_cast<const Litteral&>(e).value()
                       : SExpression(const_cast<LExpression*>(&e)).evaluate(nullptr, constants);
  // On failure value is left untouched, so callers have to look at the result first.
  if (!v.known() || !v.is_numeric()) return false;
  value = v.to_integer();
  return true;
}

}  // namespace

void refuse_constant_zero_divisor(const LExpression& divisor, int line) {
  int64_t v = 0;
  // The order matters: v starts at 0, so testing it before the call would refuse every constant
  // divisor. Divisors that are not constant pass without complaint.
  if (constant_operand(divisor, v) && v == 0) fatal_line_at_site(line, "Division by 0.");
}

void refuse_constant_index(const Type* base_type, const LExpression& index, int line) {
  const auto* array = dynamic_cast<const Array*>(base_type);
  int64_t v = 0;
  // A base that is no array, or an index that is not constant, is passed over in silence. For an
  // array of size 4, indices 0 to 3 are accepted while 4 and -1 end the run.
  if (array == nullptr || !constant_operand(index, v)) return;
  // The whole 64-bit index is compared, as the interpreter does.
  if (v < 0 || uint64_t(v) >= array->count())
    fatal_line_at_site(line, "Cannot access index " + std::to_string(v) + " in array of size " +
                                 std::to_string(array->count()));
}

// make passes on this operator's own line, which generate_code later attaches to DIV and MOD.
#define TIVAK_DYADIC_TEXT(Name, operator_text, op)                                      \
  DyadicOperator* Name::make(LExpression* left, LExpression* right) const {             \
    return new Name(left, right, line());                                               \
  }                                                                                     \
  const char* Name::text_operator() const { return operator_text; }                     \
  Opcode Name::opcode() const { return Opcode::op; }

TIVAK_DYADIC_TEXT(Addition, " + ", ADD)
TIVAK_DYADIC_TEXT(Subtraction, " - ", SUB)
TIVAK_DYADIC_TEXT(Multiplication, " * ", MUL)
TIVAK_DYADIC_TEXT(Division, " / ", DIV)
TIVAK_DYADIC_TEXT(Modulo, " % ", MOD)
TIVAK_DYADIC_TEXT(Min, ", ", MIN)
TIVAK_DYADIC_TEXT(Max, ", ", MAX)
TIVAK_DYADIC_TEXT(BitAnd, " & ", BIT_AND)
TIVAK_DYADIC_TEXT(BitOr, " | ", BIT_OR)
TIVAK_DYADIC_TEXT(ShiftL, " << ", SHIFTL)
TIVAK_DYADIC_TEXT(ShiftR, " >> ", SHIFTR)

#undef TIVAK_DYADIC_TEXT

const char* Min::text_prefix() const { return "min ( "; }
// Only the opening differs: the separator and the closing come from to_string, so nested calls
// print as max ( max ( a, b ), c ).
const char* Max::text_prefix() const { return "max ( "; }

// --- BitNot

BitNot::BitNot(LExpression* operand, int line)
    : LExpression(line), operand_(operand), numeric_(operand->is_numeric()) {}

BitNot::~BitNot() { delete operand_; }

std::string BitNot::to_string() const { return "~ ( " + operand_->to_string() + " )"; }
bool BitNot::is_constant() const { return operand_->is_constant(); }
bool BitNot::is_constant_memory() const { return operand_->is_constant_memory(); }
bool BitNot::is_state_dependent() const { return operand_->is_state_dependent(); }
bool BitNot::has_unbound_parameter() const { return operand_->has_unbound_parameter(); }
bool BitNot::is_numeric() const { return numeric_; }
void BitNot::writes(CellSet& cells) const { operand_->writes(cells); }
void BitNot::side_writes(CellSet& cells) const { operand_->side_writes(cells); }
void BitNot::reads(CellSet& cells) const { operand_->reads(cells); }

// The operand's code is generated by recursion. A BitNot is no DyadicOperator, so it also ends the
// left chain of an operator above it.
SProgram BitNot::generate_code() const {
  SProgram p = operand_->generate_code();
  p.append(Opcode::BIT_NOT);
  return p;
}

BitNot* BitNot::copy(CTS& target) const { return new BitNot(operand_->copy(target), line()); }
BitNot* BitNot::abstract_copy(CTS& target, const CellSet& kept) const {
  return new BitNot(operand_->abstract_copy(target, kept), line());
}
// The result stays a BitNot: ~$0 with value 5 becomes ~ ( 5 ) and is computed when the code runs.
BitNot* BitNot::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new BitNot(operand_->instantiate(target, index, value), line());
}
BitNot* BitNot::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new BitNot(operand_->eliminate_references(target, bindings), line());
}

}  // namespace lexpression
}  // namespace tivak
