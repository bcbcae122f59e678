/*
 * Resolves access paths, such as a variable, a reference parameter, an array element or a record
 * field, in two ways. For evaluation without generated code, access walks from the outer node down
 * to the root variable and narrows its descriptor on the way back; for the running model,
 * generate_code emits code computing the same object's address. The cell sets of reads and writes
 * come from access with null memory when the address is static, and otherwise fall back to what
 * the base reports. The copying methods rebuild the path node by node against a target model,
 * looking its variables up again there.
 */
#include "language/access.hpp"

#include <cassert>

#include "driver/console.hpp"
#include "language/type.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

namespace tivak {
namespace lexpression {

namespace {

// The variable that stands for an array element whose index is unknown:
// the whole array, marked by being in constant memory yet not constant
// (no declared variable is both).
Variable unknown_access(const Variable& array) {
  // Type and offsets are those of the array itself, so add_cells on the result covers all its
  // elements.
  return Variable(0, "#tivak_unknown_access", array.type(), false, true, array.offset(),
                  array.flag_offset(), nullptr, array.is_utility(), array.is_state());
}

// Test this before taking a subscript or a field of an access result: the marker describes an
// enclosing array, not the element the path was heading for.
bool is_unknown_access(const Variable& v) { return v.in_constant_memory() && !v.is_constant(); }

// Null when there is no current model; index evaluation then runs without a constant image.
uint8_t* current_constants() { return current_cts ? current_cts->constant_image() : nullptr; }

// The variable of the same id in the target. A reduced model keeps only
// some state variables; the scratch variables that bodies use (function
// parameters, block locals) are re-created there when missing, as an
// initialisation copy does. A missing state variable is an error.
const Variable* find_variable(CTS& target, const Variable* v, int line) {
  // The search goes by id because v may belong to another model; the pointer returned is the
  // target's own variable.
  const Variable* found = target.find_by_id(v->id());
  if (found != nullptr) return found;
  // This test must precede the declaration below, or a state variable dropped by the reduction
  // would silently come back as a new one.
  if (v->is_state()) fatal_line(line, "Could not find variable when copying LValue.");
  target.add_variable(*v);
  // Reads back the variable just added, so nothing may be declared between the two calls.
  return target.last_declared();
}

// The designated object of a node bound to a reference parameter: an
// access path, or a literal (which answers the same interface).
Variable bound_access(const GenericExpression* bound, uint8_t* memory, uint8_t* constants,
                      uint8_t** out, int line) {
  // The kind is tested before each cast, as the bound node is known only as a generic expression;
  // a node of neither kind ends in the fatal error.
  if (bound->is_access_expression()) {
    return static_cast<const AccessExpression*>(bound)->access(memory, constants, out);
  }
  if (bound->is_litteral()) return static_cast<const Litteral*>(bound)->access(memory, constants, out);
  fatal_line(line, "access: bound expression is not an access path: " + bound->to_string());
}

}  // namespace

// --- AccessExpression

bool AccessExpression::is_access_expression() const { return true; }
// Judged on the designated object: an element of an integer array is numeric although the array is
// not.
bool AccessExpression::is_numeric() const { return access_type()->is_numeric(); }
// Default answer; subscripts and fields override it, since an index may depend on the state.
bool AccessExpression::has_static_address() const { return true; }

// --- LValue

std::string LValue::to_string() const { return variable_->name(); }
bool LValue::is_constant() const { return variable_->is_constant(); }
bool LValue::is_constant_memory() const { return variable_->in_constant_memory(); }
// True for a constant variable too: the answer does not look at the variable.
bool LValue::is_state_dependent() const { return true; }
bool LValue::has_unbound_parameter() const { return false; }
bool LValue::is_lvalue() const { return true; }
// The whole variable counts, whatever its type; subscripts and fields with a static address narrow
// this to the part they designate.
void LValue::writes(CellSet& cells) const { variable_->add_cells(cells); }
void LValue::reads(CellSet& cells) const { variable_->add_cells(cells); }

namespace {

// The opcode selects the memory and the offset follows as its operand: offset 16 gives ADDRC 16
// for a variable in constant memory, ADDR 16 otherwise.
SProgram address_code(const Variable& v) {
  SProgram p(v.in_constant_memory() ? Opcode::ADDRC : Opcode::ADDR);
  p.append(static_cast<int64_t>(v.offset()));
  return p;
}

}  // namespace

SProgram LValue::generate_code() const { return address_code(*variable_); }

LValue* LValue::copy(CTS& target) const {
  return new LValue(find_variable(target, variable_, line()), line());
}

// Membership in kept is tested on the variable's flag offset. A variable left out becomes an
// Abstracted node, which enclosing subscripts and fields return in place of themselves.
LExpression* LValue::abstract_copy(CTS& target, const CellSet& kept) const {
  if (kept.count(variable_->flag_offset()) == 0) return new Abstracted(line());
  return copy(target);
}

// A plain variable has no index to substitute, so this reduces to a copy bound to the target.
LValue* LValue::instantiate(CTS& target, uint32_t, int64_t) const { return copy(target); }
LValue* LValue::eliminate_references(CTS& target, const Bindings&) const { return copy(target); }

LExpression* LValue::parameter_abstraction(CTS& target, bool, const std::vector<bool>&,
                                           const std::vector<bool>&,
                                           const std::vector<int32_t>&,
                                           const std::vector<int32_t>&) const {
  return copy(target);
}

// The descriptor is returned by value, so enclosing nodes can derive an element or field from it
// without touching the model's variable. Memory may be null when just the descriptor is wanted.
Variable LValue::access(uint8_t* memory, uint8_t*, uint8_t** out) const {
  if (out != nullptr) *out = memory;
  return *variable_;
}

const Type* LValue::access_type() const { return variable_->base_type(); }
const Variable* LValue::root_variable() const { return variable_; }

// --- ReferenceAccess

ReferenceAccess::ReferenceAccess(const Variable* variable, int line)
    : LValue(variable, line), bound_(nullptr) {}

// Takes ownership of bound, which the destructor deletes.
ReferenceAccess::ReferenceAccess(const Variable* variable, GenericExpression* bound, int line)
    : LValue(variable, line), bound_(bound) {}

ReferenceAccess::~ReferenceAccess() { delete bound_; }

bool ReferenceAccess::is_reference_access() const { return true; }

// Reports the cells of the object referred to, not the cell holding the reference, so it cannot
// answer without a bound expression.
void ReferenceAccess::writes(CellSet& cells) const {
  if (bound_ == nullptr) fatal_line(line(), "writes: No bound expression for reference.");
  bound_->writes(cells);
}

void ReferenceAccess::reads(CellSet& cells) const {
  if (bound_ == nullptr) fatal_line(line(), "reads: No bound expression for reference.");
  bound_->reads(cells);
}

// Unlike reads and writes, accepts a missing bound expression and then adds nothing.
void ReferenceAccess::side_writes(CellSet& cells) const {
  if (bound_ != nullptr) bound_->side_writes(cells);
}

// The parameter's cell holds a pointer: the first instruction gives the address of that cell and
// LOADP fetches the pointer from it. The bound expression plays no part here.
SProgram ReferenceAccess::generate_code() const {
  SProgram p = address_code(*variable_);
  p.append(Opcode::LOADP);
  return p;
}

ReferenceAccess* ReferenceAccess::copy(CTS& target) const {
  const Variable* v = find_variable(target, variable_, line());
  return new ReferenceAccess(v, bound_ ? bound_->copy(target) : nullptr, line());
}

// Ignores the kept cells: the reference is copied with its bound path and does not turn into an
// Abstracted node.
ReferenceAccess* ReferenceAccess::abstract_copy(CTS& target, const CellSet&) const {
  return copy(target);
}

ReferenceAccess* ReferenceAccess::instantiate(CTS& target, uint32_t, int64_t) const {
  return copy(target);
}

// A reference already bound has its bound path rewritten in turn; an unbound one takes its
// expression from the bindings of the call.
ReferenceAccess* ReferenceAccess::eliminate_references(CTS& target,
                                                       const Bindings& bindings) const {
  const Variable* v = find_variable(target, variable_, line());
  if (bound_ != nullptr) {
    return new ReferenceAccess(v, bound_->eliminate_references(target, bindings), line());
  }
  // Bindings are keyed by the offset of the parameter as known to this node, not by that of the
  // target's variable. A null entry is treated like a missing one.
  auto it = bindings.find(static_cast<uint32_t>(variable_->offset()));
  if (it == bindings.end() || it->second == nullptr) {
    fatal_line(line(), "cannot find a bound expression for reference " + variable_->name());
  }
  // The binding is copied, not rewritten with the same bindings, which describe this parameter
  // list and not the expression passed to it. The copy leaves the map's own expression with its
  // owner.
  return new ReferenceAccess(v, it->second->copy(target), line());
}

Variable ReferenceAccess::access(uint8_t* memory, uint8_t* constants, uint8_t** out) const {
  // The reference cell lives where the parameter variable lives: a const
  // reference parameter is still a cell of the variable memory.
  uint8_t* holder = variable_->in_constant_memory() ? constants : memory;
  // With memory at hand, the pointer stored in the cell decides the object; the bound expression
  // serves the static case, where there is no cell to read.
  if (holder != nullptr) {
    uint8_t* designated = nullptr;
    Variable object = variable_->deref(holder, designated);
    // For an object in constant memory the caller gets null here and must go by the descriptor.
    if (out != nullptr) *out = object.in_constant_memory() ? nullptr : designated;
    return object;
  }
  // No memory to read the cell from: the object is found through the expression bound at the call,
  // which also sets out.
  if (bound_ == nullptr) fatal_line(line(), "access: No bound expression for reference.");
  return bound_access(bound_, memory, constants, out, line());
}

const Type* ReferenceAccess::access_type() const { return variable_->base_type(); }

// --- AccessOperator

AccessOperator::~AccessOperator() { delete base_; }
// Recurses through the bases, so a[2].1 gives the variable a.
const Variable* AccessOperator::root_variable() const { return base_->root_variable(); }

// --- SubscriptAccess

SubscriptAccess::SubscriptAccess(AccessExpression* base, SExpression index, int line)
    : AccessOperator(base, line), index_(index) {}

// The index is released here, while the base is deleted by the AccessOperator destructor that runs
// afterwards.
SubscriptAccess::~SubscriptAccess() { index_.clear(); }

std::string SubscriptAccess::to_string() const {
  return base_->to_string() + "[" + index_.to_string() + "]";
}

// Both parts must be constant: a constant table read at a changing index is not a constant.
bool SubscriptAccess::is_constant() const { return index_.is_constant() && base_->is_constant(); }
bool SubscriptAccess::is_constant_memory() const {
  return index_.is_constant_memory() && base_->is_constant_memory();
}
// One state-dependent part is enough, the opposite combination to the constant tests above.
bool SubscriptAccess::is_state_dependent() const {
  return base_->is_state_dependent() || index_.is_state_dependent();
}
bool SubscriptAccess::has_unbound_parameter() const { return false; }

// Decides whether reads and writes may evaluate the index ahead of a run. For a state variable i,
// a[i] has no static address, whereas a[2] has one if a has.
bool SubscriptAccess::has_static_address() const {
  return index_.is_constant_memory() && base_->has_static_address();
}

namespace {

// The value of a static subscript's index, computed without running the
// model: an error of its arithmetic (a division by 0) gives the index's own
// line rather than that of the code around it, and names the same place
// (the transition, the check) as a run-time error would.
RValue static_index(const SExpression& index, uint8_t* memory, uint8_t* constants) {
  // The line lives in this frame because reading_line may be pointed at it during the evaluation.
  const int line = index.line();
  const RunSite* const code = code_site;
  // The innermost site wins: that of running code if there is one, else that of the job.
  const RunSite* const around = code != nullptr ? code : job_site;
  const int* const reading = reading_line;
  RunSite here;
  if (around != nullptr) {
    // Keeps the description of the surrounding place and replaces just its line.
    here = RunSite{line, around->what};
    code_site = &here;
  } else {
    // With no surrounding site there is no place to name, so the line alone is passed on.
    reading_line = &line;
  }
  const RValue i = index.evaluate(memory, constants);
  // Both globals must be put back before returning: they may point at locals of this function,
  // which end with it.
  code_site = code;
  reading_line = reading;
  return i;
}

// The cells of the element a static subscript designates: the element of
// the evaluated index, or the whole array when the index is unknown.
void static_element_cells(const AccessExpression* base, const SExpression& index, int line,
                          CellSet& cells) {
  // Nothing is running here, so memory is null and values can come only from the current model's
  // constants.
  uint8_t* constants = current_constants();
  const RValue i = static_index(index, nullptr, constants);
  const Variable array = base->access(nullptr, constants, nullptr);
  // An unknown base must be caught as well: in a[k][1] with k unknown, array describes all of a,
  // and applying index 1 to it would pick a row instead of an element.
  if (i.is_unknown() || is_unknown_access(array)) {
    array.add_cells(cells);
  } else {
    array.subscript(i.to_integer(), line).add_cells(cells);
  }
}

}  // namespace

// The index counts too, since evaluating it may itself write.
void SubscriptAccess::side_writes(CellSet& cells) const {
  base_->side_writes(cells);
  index_.side_writes(cells);
}

// Without a static address the base's cells are taken, as the element written is not known: a[i]
// counts as writing all of a. The index is left out, being read and not written.
void SubscriptAccess::writes(CellSet& cells) const {
  if (!has_static_address()) {
    base_->writes(cells);
    return;
  }
  static_element_cells(base_, index_, line(), cells);
}

void SubscriptAccess::reads(CellSet& cells) const {
  if (!has_static_address()) {
    base_->reads(cells);
    // A run-time index is itself read, so a[i] depends on i as well as on the array.
    index_.reads(cells);
    return;
  }
  static_element_cells(base_, index_, line(), cells);
}

// Code for the base address comes first, then the index value, then INDEX, which combines them.
// Its operands follow in the order count, stride, line: an array of 5 elements of size 8 gives 5,
// 8 and the line of this node.
SProgram SubscriptAccess::generate_code() const {
  const Type* base_type = base_->access_type();
  const auto* array = dynamic_cast<const Array*>(base_type);
  // Anything but an array refuses subscripts with its own message.
  if (array == nullptr) base_type->subscript_access(0, 0, false, false, line());
  // Reached with a null array only if the refusal above returned, which the dereferences below
  // could not survive.
  assert(array != nullptr);
  const uint64_t stride = array->element_type()->total_size();
  const uint64_t count = array->count();
  SProgram p = base_->generate_code();
  index_.append_code(p);
  p.append(Opcode::INDEX);
  p.append(static_cast<int64_t>(count));
  p.append(static_cast<int64_t>(stride));
  p.append(int64_t{line()});
  return p;
}

SubscriptAccess* SubscriptAccess::copy(CTS& target) const {
  AccessExpression* b = base_->copy(target);
  return new SubscriptAccess(b, index_.copy(target), line());
}

// When the base is abstracted its node stands for the whole path, and the index is not copied at
// all.
LExpression* SubscriptAccess::abstract_copy(CTS& target, const CellSet& kept) const {
  LExpression* b = base_->abstract_copy(target, kept);
  if (b->is_abstracted()) return b;
  assert(b->is_access_expression());
  return new SubscriptAccess(static_cast<AccessExpression*>(b), index_.abstract_copy(target, kept),
                             line());
}

// Substitutes the loop value in the base and the index alike, so in a[i][i] both subscripts are
// replaced.
SubscriptAccess* SubscriptAccess::instantiate(CTS& target, uint32_t index, int64_t value) const {
  AccessExpression* b = base_->instantiate(target, index, value);
  SExpression i = index_.instantiate(target, index, value);
  // The loop value may make the index a constant outside the array.
  if (const auto* e = dynamic_cast<const LExpression*>(i.expression()))
    refuse_constant_index(b->access_type(), *e, line());
  return new SubscriptAccess(b, i, line());
}

SubscriptAccess* SubscriptAccess::eliminate_references(CTS& target,
                                                       const Bindings& bindings) const {
  AccessExpression* b = base_->eliminate_references(target, bindings);
  return new SubscriptAccess(b, index_.eliminate_references(target, bindings), line());
}

// The base alone sets out; a subscript narrows the descriptor and leaves the memory pointer as it
// is.
Variable SubscriptAccess::access(uint8_t* memory, uint8_t* constants, uint8_t** out) const {
  const Variable array = base_->access(memory, constants, out);
  // An element of an element whose index is unknown stays unknown as a whole.
  if (is_unknown_access(array)) return array;
  const RValue i = static_index(index_, memory, constants);
  // Returned as a marked descriptor rather than an error, so that enclosing nodes pass it up
  // unchanged.
  if (i.is_unknown()) return unknown_access(array);
  return array.subscript(i.to_integer(), line());
}

// The zeros are placeholders: the elements share one type, so the type of element 0 answers for
// whatever the index is.
const Type* SubscriptAccess::access_type() const {
  return base_->access_type()->subscript_access(0, 0, false, false, line()).base_type();
}

// --- FieldAccess

bool WrittenFieldNames::on_ = false;

// Field 0 of p, named x, prints as p.x with the switch on and as p.0 with it off. A base that is
// not a record, or a field number out of range, also falls back to the number.
std::string FieldAccess::to_string() const {
  if (WrittenFieldNames::on()) {
    const auto* record = dynamic_cast<const Record*>(base_->access_type());
    if (record != nullptr && field_ < record->fields().size())
      return base_->to_string() + "." + record->field(field_)->name();
  }
  return base_->to_string() + "." + std::to_string(field_);
}

// A field number is fixed in the path, so this and the next properties depend on the base alone.
bool FieldAccess::is_constant() const { return base_->is_constant(); }
bool FieldAccess::is_constant_memory() const { return base_->is_constant_memory(); }
bool FieldAccess::is_state_dependent() const { return base_->is_state_dependent(); }
bool FieldAccess::has_unbound_parameter() const { return false; }
bool FieldAccess::has_static_address() const { return base_->has_static_address(); }

namespace {

// Evaluates the base with null memory, so call it only when the address is static. Below an
// unknown index the whole array's cells are added instead of one field's.
void static_field_cells(const AccessExpression* base, uint32_t field, int line, CellSet& cells) {
  const Variable record = base->access(nullptr, current_constants(), nullptr);
  if (is_unknown_access(record)) {
    record.add_cells(cells);
  } else {
    record.field(field, line).add_cells(cells);
  }
}

}  // namespace

void FieldAccess::side_writes(CellSet& cells) const { base_->side_writes(cells); }

// With i a state variable, a[i].0 has no static address and the request passes down to a, so the
// whole array counts as written.
void FieldAccess::writes(CellSet& cells) const {
  if (!has_static_address()) {
    base_->writes(cells);
    return;
  }
  static_field_cells(base_, field_, line(), cells);
}

// The fallback goes through the base's reads, which also brings in the cells of run-time indices.
void FieldAccess::reads(CellSet& cells) const {
  if (!has_static_address()) {
    base_->reads(cells);
    return;
  }
  static_field_cells(base_, field_, line(), cells);
}

SProgram FieldAccess::generate_code() const {
  SProgram p = base_->generate_code();
  p.append(Opcode::PUSH);
  // The field's offset is known from the type, so it goes in as a literal that ADDP adds to the
  // base address.
  p.append(static_cast<int64_t>(base_->access_type()->field_offset(field_)));
  p.append(Opcode::ADDP);
  return p;
}

FieldAccess* FieldAccess::copy(CTS& target) const {
  return new FieldAccess(base_->copy(target), field_, line());
}

// Abstraction is decided at the root variable; an abstracted base replaces the field access as
// well.
LExpression* FieldAccess::abstract_copy(CTS& target, const CellSet& kept) const {
  LExpression* b = base_->abstract_copy(target, kept);
  if (b->is_abstracted()) return b;
  assert(b->is_access_expression());
  return new FieldAccess(static_cast<AccessExpression*>(b), field_, line());
}

// Only the base can mention the loop index, so the field number carries over unchanged.
FieldAccess* FieldAccess::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new FieldAccess(base_->instantiate(target, index, value), field_, line());
}

FieldAccess* FieldAccess::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new FieldAccess(base_->eliminate_references(target, bindings), field_, line());
}

Variable FieldAccess::access(uint8_t* memory, uint8_t* constants, uint8_t** out) const {
  const Variable record = base_->access(memory, constants, out);
  // A field of an element whose index is unknown: the whole array.
  if (is_unknown_access(record)) return record;
  return record.field(field_, line());
}

// The offset 0 and the two flags are placeholders; nothing but the type is taken from the result.
const Type* FieldAccess::access_type() const {
  return base_->access_type()->field_access(field_, 0, false, false, line()).base_type();
}

}  // namespace lexpression
}  // namespace tivak
