/*
 * Defines how values of the language's types lie in memory, how they move between memory and
 * RValue, how they print, and which instructions load, store or push them. A scalar is its value
 * bytes followed by one known flag byte; records and arrays pack their parts back to back and have
 * no flag of their own. They answer most questions by recursion, either through a Variable made
 * for a field or element or by walking the scalar leaves in layout order. The defaults in Type
 * often end in fatal, so a subclass overrides what it supports.
 */
#include "language/type.hpp"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "bytecode/sprogram.hpp"
#include "driver/console.hpp"
#include "language/type_table.hpp"
#include "model/variable.hpp"

namespace tivak {

namespace {

// Float to integer, truncated toward zero. NaN gives 0 and values beyond
// the 64-bit range saturate, where a plain conversion would be undefined.
int64_t truncate_float(float f) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast.
  if (std::isnan(f)) return 0;
  // As a float this literal rounds up to 2^63, the first value that no longer fits, hence the >=.
  // The next smaller float is 2^63 - 2^39, which converts exactly.
  if (f >= 9223372036854775807.0f) return std::numeric_limits<int64_t>::max();
  if (f <= -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

float float_from_bits(uint64_t bits) {
  uint32_t low = static_cast<uint32_t>(bits);
  float f;
  std::memcpy(&f, &low, sizeof f);
  return f;
}

// |v| as an unsigned number, defined for the most negative value too.
uint64_t magnitude(int64_t v) {
  // Subtracting in unsigned arithmetic wraps instead of overflowing, so the most negative value
  // gives 2^63.
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// The most negative value has magnitude 2^63, one more than int64_t can hold, so it gives the
// maximum instead; other inputs are exact.
int64_t saturated_abs(int64_t v) {
  uint64_t m = magnitude(v);
  return m > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(m);
}

// PUSH `bits`.
SProgram push_code(uint64_t bits) {
  SProgram p(Opcode::PUSH);
  p.append(SProgram(static_cast<int64_t>(bits)));
  return p;
}

}  // namespace

// ---------------------------------------------------------------- Type

Type::Type(uint32_t id, const std::string& name, uint64_t size, uint64_t flag_size)
    : LObject(id, name), size_(size), flag_size_(flag_size), total_size_(size + flag_size) {}

// A type made with an empty name gets its text on the first request, and the text is then kept in
// name_. Code that must know whether a name was given has to read LObject::name() instead.
const std::string& Type::name() const {
  if (name_.empty()) spell_name();
  return name_;
}

// Replaces id and name together. Structured::set compares types by id, so changing the id also
// changes which values may be assigned.
void Type::set_identity(uint32_t id, const std::string& name) {
  id_ = id;
  name_ = name;
}

void Type::set(uint8_t*, const RValue&) const { fatal(name_ + " does not support set()"); }

Variable Type::field_access(uint32_t, uint64_t, bool, bool, int32_t line) const {
  fatal("Line " + std::to_string(line) + ": " + name_ + " does not support field access");
}

uint64_t Type::field_offset(uint32_t) const {
  fatal(name_ + " does not support field offset access");
}

Variable Type::subscript_access(int64_t, uint64_t, bool, bool, int32_t line) const {
  fatal("Line: " + std::to_string(line) + " " + name_ + " does not support subscripted access");
}

Variable Type::reference_access(const uint8_t*, bool, uint8_t*&) const {
  fatal(name_ + " does not support reference access");
}

std::string Type::value_string_at(const uint8_t*) const {
  fatal(name_ + " does not support value printing");
}

std::string Type::value_string(uint64_t) const {
  fatal(name_ + " does not support value printing");
}

const Field* Type::field_lookup(const std::string&) const {
  fatal(name_ + " does not support field lookup");
}

SProgram Type::load_code() const { fatal(name_ + " has no load instruction."); }

SProgram Type::store_code() const { fatal(name_ + " has no store instruction."); }

SProgram Type::rvalue_code(const RValue&) const {
  fatal(name_ + " has no instruction for rvalues.");
}

// A type that stands for its own values returns itself; Reference overrides this to look through
// to its target.
const Type* Type::value_type() const { return this; }

void Type::collect_flag_offsets(CellSet&, uint64_t) const {}

// False tells the caller that the flags form no single evenly spaced run. The three outputs then
// carry no meaning and the parts have to be visited one by one.
bool Type::uniform_cells(uint64_t&, uint64_t&, uint64_t&) const { return false; }

// Suits types whose values are handled by address: nothing is copied, so the result sees later
// writes to that memory and is marked known. Scalar types override this to read the value and its
// flag.
RValue Type::rvalue_at(const uint8_t* address) const { return RValue(this, address); }

int64_t Type::integer_at(const uint8_t*) const {
  fatal("cannot convert " + name_ + " to integer.");
}

float Type::real_at(const uint8_t*) const { fatal("cannot convert " + name_ + " to real."); }

int64_t Type::to_integer(uint64_t) const { fatal("cannot convert " + name_ + " to integer."); }

bool Type::is_bounded(const uint8_t*, int64_t bound) const {
  fatal("cannot assess whether some " + name_ + " is bounded by " + std::to_string(bound));
}

int64_t Type::max_abs_value(const uint8_t*) const {
  fatal("cannot compute the value of variable of type " + name_);
}

std::vector<RValue> Type::split_rvalue(const RValue&) const {
  fatal("cannot split rvalue of type " + name_);
}

std::vector<const Type*> Type::split_type() const { fatal("cannot split type " + name_); }

uint64_t Type::split_count() const { fatal("cannot split type " + name_); }

// ---------------------------------------------------------------- Void

Void::Void(uint32_t id, const std::string& name) : Type(id, name, 0, 0) {}

Type* Void::clone() const { return new Void(id_, name_); }

// ---------------------------------------------------------------- Raw

Raw::Raw(uint32_t id, const std::string& name, uint64_t n) : Type(id, name, n, 0) {}

SProgram Raw::rvalue_code(const RValue&) const {
  fatal(" raw value should not be treated as an rvalue (should have been typecast before)");
}

Type* Raw::clone() const { return new Raw(id_, name_, size_); }

// The block describes itself: a 32-bit count k, then k 32-bit type ids, then the k values, each
// followed by its flag. A value of another type gives an empty list.
std::vector<RValue> Raw::split_rvalue(const RValue& value) const {
  std::vector<RValue> result;
  if (value.type() == nullptr || !value.type()->is_raw()) return result;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value.bits());
  uint32_t k;
  std::memcpy(&k, block, 4);
  // The values start after the count and all the ids: with k = 2 the ids lie at bytes 4 and 8 and
  // the first value at 12. Widening k first keeps the product from wrapping at 32 bits.
  const uint8_t* element = block + 4 * (static_cast<uint64_t>(k) + 1);
  for (uint32_t i = 0; i < k; i++) {
    uint32_t id;
    std::memcpy(&id, block + 4 * (static_cast<uint64_t>(i) + 1), 4);
    assert(id < type_table.size());
    const Type* t = type_table.get(id);
    if (!t->is_numeric()) fatal("Unexpected non-numeric type in raw: " + t->name());
    result.push_back(t->rvalue_at(element));
    // Values have different widths, so each position follows from the sizes before it and the
    // elements must be read in order.
    element += t->size() + t->flag_size();
  }
  return result;
}

// ---------------------------------------------------------------- Numeric

Numeric::Numeric(uint32_t id, const std::string& name, uint64_t size)
    : Type(id, name, size, 1) {}

// The flag byte directly follows the value bytes, so a 4-byte scalar at base 10 has its flag at
// 14.
void Numeric::collect_flag_offsets(CellSet& offsets, uint64_t base) const {
  offsets.insert(base + size_);
}

// A scalar is a run of one cell. Its stride is the full cell, flag included, so that an enclosing
// array can extend the run by multiplying the count alone.
bool Numeric::uniform_cells(uint64_t& first, uint64_t& stride, uint64_t& count) const {
  first = size_;
  stride = total_size_;
  count = 1;
  return flag_size_ == 1;
}

bool Numeric::is_bounded(const uint8_t* address, int64_t bound) const {
  // Without this test a negative bound would turn into a huge unsigned number below and accept
  // every value.
  if (bound < 0) return false;
  // The comparison is on the integer reading, so a real is truncated first: -2.9 becomes -2 and
  // has magnitude 2.
  return magnitude(integer_at(address)) <= static_cast<uint64_t>(bound);
}

int64_t Numeric::max_abs_value(const uint8_t* address) const {
  return saturated_abs(integer_at(address));
}

std::vector<RValue> Numeric::split_rvalue(const RValue& value) const { return {value}; }

std::vector<const Type*> Numeric::split_type() const { return {this}; }

uint64_t Numeric::split_count() const { return 1; }

// ---------------------------------------------------------------- Enum

Enum::Enum(uint32_t id, const std::string& name, const std::vector<std::string>& enumerators)
    : Numeric(id, name, 1), names_(enumerators) {}

std::string Enum::enumerator(uint64_t index) const {
  // An index without enumerator prints as its number.
  return index < names_.size() ? names_[index] : std::to_string(index);
}

// The value must be an enumeration of the same width. One byte of index is stored, then the flag
// byte that rvalue_at reads back.
void Enum::set(uint8_t* address, const RValue& value) const {
  const Type* t = value.type();
  if (!t->is_enum() || t->size() != size_) fatal(t->name() + " cannot be assigned to " + name_);
  address[0] = static_cast<uint8_t>(value.bits());
  address[1] = value.known() ? 1 : 0;
}

// Prints the value byte without looking at the flag. A caller that wants "Unknown" tests the flag
// first, as Reference::value_string_at does.
std::string Enum::value_string_at(const uint8_t* address) const { return enumerator(address[0]); }

std::string Enum::value_string(uint64_t bits) const { return enumerator(bits & 0xFF); }

// The index is one unsigned byte: LOAD8 sign-extends, so the load keeps
// the low 8 bits (an index of 200 must compare equal to the literal 200).
SProgram Enum::load_code() const {
  SProgram p(Opcode::LOAD8);
  // Byte 200 arrives sign-extended as -56; masking with 255 turns it back into 200.
  p.append(push_code(0xFF));
  p.append(Opcode::BIT_AND);
  return p;
}

SProgram Enum::store_code() const { return SProgram(Opcode::STORE8); }

SProgram Enum::rvalue_code(const RValue& value) const { return push_code(value.bits()); }

RValue Enum::rvalue_at(const uint8_t* address) const {
  return RValue(this, static_cast<uint64_t>(address[0]), address[1] != 0);
}

// An enumeration passes any bound, even a negative one, and max_abs_value below reports 0 for it,
// so enumeration fields never decide the result for the record or array around them.
bool Enum::is_bounded(const uint8_t*, int64_t) const { return true; }

int64_t Enum::max_abs_value(const uint8_t*) const { return 0; }

Type* Enum::clone() const { return new Enum(id_, name_, names_); }

// ---------------------------------------------------------------- Real

Real::Real(uint32_t id, const std::string& name) : Numeric(id, name, 4) {}

// The low 32 bits are stored as they are, without conversion, so they must already be a float's
// bit pattern. An integer value has to be converted before it gets here.
void Real::set(uint8_t* address, const RValue& value) const {
  uint32_t low = static_cast<uint32_t>(value.bits());
  std::memcpy(address, &low, 4);
  address[4] = value.known() ? 1 : 0;
}

std::string Real::value_string_at(const uint8_t* address) const {
  return std::to_string(real_at(address));
}

std::string Real::value_string(uint64_t bits) const {
  return std::to_string(float_from_bits(bits));
}

SProgram Real::load_code() const { return SProgram(Opcode::LOADF); }

SProgram Real::store_code() const { return SProgram(Opcode::STOREF); }

// PUSHF takes an integer: the constant's fraction is dropped.
SProgram Real::rvalue_code(const RValue& value) const {
  SProgram p(Opcode::PUSHF);
  p.append(SProgram(truncate_float(float_from_bits(value.bits()))));
  return p;
}

// This constructor takes the type from type_table, so the result carries the builtin real type
// rather than this object.
RValue Real::rvalue_at(const uint8_t* address) const {
  return RValue(real_at(address), address[4] != 0);
}

int64_t Real::integer_at(const uint8_t* address) const { return truncate_float(real_at(address)); }

float Real::real_at(const uint8_t* address) const {
  float f;
  std::memcpy(&f, address, sizeof f);
  return f;
}

int64_t Real::to_integer(uint64_t bits) const { return truncate_float(float_from_bits(bits)); }

Type* Real::clone() const { return new Real(id_, name_); }

// ---------------------------------------------------------------- Structured

Structured::Structured(uint32_t id, const std::string& name, uint64_t size, uint64_t flag_size,
                       uint32_t count)
    : Type(id, name, size, flag_size), count_(count) {}

// Copies a whole image, inner flags included, so known and unknown parts keep their state. Types
// match by id, not by pointer, which lets a clone with the same id stand in for the original.
void Structured::set(uint8_t* address, const RValue& value) const {
  const Type* t = value.type();
  if (t->id() != id_) fatal(t->name() + " cannot be assigned to " + name_);
  if (!value.known()) {
    // Zeroing the image also clears the flag bytes inside it, so real and enumeration leaves read
    // back as unknown.
    std::memset(address, 0, total_size_);
    return;
  }
  const uint8_t* source = reinterpret_cast<const uint8_t*>(value.bits());
  // Source and destination may overlap, for instance when both lie in the same variable, so
  // memmove is needed rather than memcpy.
  if (source != address) std::memmove(address, source, total_size_);
}

SProgram Structured::store_code() const {
  SProgram p(Opcode::MEMCPY);
  // The length covers the flags inside the image; leaving them out would cut off the end of the
  // last cells.
  p.append(SProgram(static_cast<int64_t>(total_size_)));
  return p;
}

// The address of the constant's image.
SProgram Structured::rvalue_code(const RValue& value) const {
  SProgram p(Opcode::PUSHA);
  p.append(SProgram(static_cast<int64_t>(value.bits())));
  return p;
}

std::string Structured::value_string(uint64_t bits) const {
  return value_string_at(reinterpret_cast<const uint8_t*>(bits));
}

// Relies on split_type listing the leaves in exactly the order in which they are packed in the
// image. A change to one layout rule must be made in both places.
std::vector<RValue> Structured::split_rvalue(const RValue& value) const {
  std::vector<RValue> result;
  std::vector<const Type*> leaves = split_type();
  if (!value.known()) {
    // No image to read: every leaf is unknown.
    for (const Type* t : leaves) result.push_back(RValue(t));
    return result;
  }
  const uint8_t* image = reinterpret_cast<const uint8_t*>(value.bits());
  uint64_t offset = 0;
  for (const Type* t : leaves) {
    result.push_back(t->rvalue_at(image + offset));
    // Steps over the flag as well: leaves with 4 and 1 value bytes start at offsets 0 and 5.
    offset += t->total_size();
  }
  return result;
}

// ---------------------------------------------------------------- Record

Record::Record(uint32_t id, const std::string& name) : Structured(id, name, 0, 0, 0) {}

// Appends the field at the current end, without padding. A 4-byte scalar followed by a 1-byte one
// get offsets 0 and 5 and flags at 4 and 6, for a total of 7. The field's size is read now, so a
// nested record must have all its fields before it is added.
void Record::add_field(const std::string& name, const Type* type) {
  fields_.push_back(std::make_unique<Field>(count_, name, type, size_, size_ + type->size()));
  size_ += type->total_size();
  // Both sizes grow by the same amount because a record has no flag of its own; the flags of its
  // fields count as contents.
  total_size_ += type->total_size();
  count_++;
}

// Gives a view of the field, not a copy: base is where the record starts, and the field's value
// and flag offsets are added to it. The methods below pass base 0 and supply the record's address
// separately.
Variable Record::field_access(uint32_t index, uint64_t base, bool constant,
                              bool in_constant_memory, int32_t line) const {
  if (index >= count_) {
    fatal("Line " + std::to_string(line) + " cannot access to field " + std::to_string(index) +
          " in record with " + std::to_string(count_) + " fields");
  }
  const Field* f = fields_[index].get();
  return Variable(0, "#tivak_struct_field", f->type(), constant, in_constant_memory,
                  base + f->offset(), base + f->flag_offset(), nullptr, true, false);
}

uint64_t Record::field_offset(uint32_t index) const {
  assert(index < count_);
  return fields_[index]->offset();
}

std::string Record::value_string_at(const uint8_t* address) const {
  std::string s = "{ ";
  for (uint32_t i = 0; i < count_; i++) {
    if (i > 0) s += ", ";
    s += fields_[i]->name() + " = " + field_access(i, 0, false, false, 0).value_string(address);
  }
  return s + " }";
}

// Searches in declaration order, so the first of two equal names wins. An absent name gives null,
// which the caller must test for.
const Field* Record::field_lookup(const std::string& name) const {
  for (const auto& f : fields_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

void Record::collect_flag_offsets(CellSet& offsets, uint64_t base) const {
  for (const auto& f : fields_) f->type()->collect_flag_offsets(offsets, base + f->offset());
}

// Stops at the first field outside the bound. A record without fields is bounded by anything, and
// its maximum below is 0.
bool Record::is_bounded(const uint8_t* address, int64_t bound) const {
  for (uint32_t i = 0; i < count_; i++) {
    if (!field_access(i, 0, false, false, 0).is_bounded(address, bound)) return false;
  }
  return true;
}

int64_t Record::max_abs_value(const uint8_t* address) const {
  int64_t m = 0;
  for (uint32_t i = 0; i < count_; i++) {
    int64_t v = field_access(i, 0, false, false, 0).abs_value(address);
    if (v > m) m = v;
  }
  return m;
}

// Adding the fields again in the same order reproduces the same offsets. The field types are
// shared with the original, not cloned.
Type* Record::clone() const {
  Record* r = new Record(id_, name_);
  for (const auto& f : fields_) r->add_field(f->name(), f->type());
  return r;
}

std::vector<const Type*> Record::split_type() const {
  std::vector<const Type*> result;
  for (const auto& f : fields_) {
    std::vector<const Type*> part = f->type()->split_type();
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

uint64_t Record::split_count() const {
  uint64_t n = 0;
  for (const auto& f : fields_) {
    const uint64_t k = f->type()->split_count();
    // The room left is tested before adding, so the sum stops at the maximum instead of wrapping
    // to a small count. Once there, later fields cannot lower it.
    n = k > UINT64_MAX - n ? UINT64_MAX : n + k;
  }
  return n;
}

// ---------------------------------------------------------------- Array

Array::Array(uint32_t id, const std::string& name, uint32_t n, const Type* element)
    : Structured(id, name, static_cast<uint64_t>(n) * element->total_size(), 0, n),
      element_(element) {}

Variable Array::subscript_access(int64_t index, uint64_t base, bool constant,
                                 bool in_constant_memory, int32_t line) const {
  // The whole 64-bit index is compared, as the interpreter does: its low
  // 32 bits alone could designate another element.
  if (index < 0 || uint64_t(index) >= count_) {
    fatal_line_at_site(line, "Cannot access index " + std::to_string(index) +
                                 " in array of size " + std::to_string(count_));
  }
  // Elements are spaced by their full size, flag included: with 4-byte scalars and base 10, index
  // 2 starts at 10 + 2 * 5 = 20 and has its flag at 24.
  uint64_t offset = base + static_cast<uint64_t>(index) * element_->total_size();
  return Variable(0, "#tivak_array_contents", element_, constant, in_constant_memory, offset,
                  offset + element_->size(), nullptr, true, false);
}

std::string Array::value_string_at(const uint8_t* address) const {
  std::string s = "[ ";
  for (uint32_t i = 0; i < count_; i++) {
    if (i > 0) s += ", ";
    s += subscript_access(i, 0, false, false, 0).value_string(address);
  }
  return s + " ]";
}

void Array::collect_flag_offsets(CellSet& offsets, uint64_t base) const {
  // An array of scalars, however nested, is one run of keys.
  uint64_t first = 0, stride = 0, count = 0;
  if (uniform_cells(first, stride, count)) {
    // One insertion covers the whole array: a 2 by 3 array of 4-byte scalars at base 0 gives first
    // 4, stride 5, count 6, that is flags at 4, 9, 14, 19, 24 and 29.
    offsets.insert_run(base + first, stride, count);
    return;
  }
  for (uint32_t i = 0; i < count_; i++) {
    // Reached when elements are records or references, or when the array is empty; each element
    // then reports its own flags at its own base.
    element_->collect_flag_offsets(offsets, base + static_cast<uint64_t>(i) * element_->total_size());
  }
}

bool Array::uniform_cells(uint64_t& first, uint64_t& stride, uint64_t& count) const {
  // The run can continue into the next element only if the element's cells fill it completely.
  // Otherwise the gap between the last flag of one element and the first of the next would differ
  // from the stride.
  if (count_ == 0 || !element_->uniform_cells(first, stride, count) ||
      stride * count != element_->total_size())
    return false;
  count *= count_;
  return true;
}

bool Array::is_bounded(const uint8_t* address, int64_t bound) const {
  for (uint32_t i = 0; i < count_; i++) {
    if (!subscript_access(i, 0, false, false, 0).is_bounded(address, bound)) return false;
  }
  return true;
}

// An array without elements gives 0, just as is_bounded accepts it for any bound.
int64_t Array::max_abs_value(const uint8_t* address) const {
  int64_t m = 0;
  for (uint32_t i = 0; i < count_; i++) {
    int64_t v = subscript_access(i, 0, false, false, 0).abs_value(address);
    if (v > m) m = v;
  }
  return m;
}

// Down the chain of unnamed arrays to the first named element, then the
// name in one pass: no inner name is built.
void Array::spell_name() const {
  std::vector<const Array*> chain{this};
  while (const auto* a = dynamic_cast<const Array*>(chain.back()->element_)) {
    // LObject::name() shows the stored text without triggering the spelling that Type::name()
    // does. A named inner array ends the walk and contributes its own name.
    if (!a->LObject::name().empty()) break;
    chain.push_back(a);
  }
  // Writes one opening parenthesis per array in the chain, then closes them from the innermost
  // outwards: 2 elements of 3 elements of T become ((T)[3])[2].
  std::string s(chain.size(), '(');
  s += chain.back()->element_->name();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    s += ")[" + std::to_string((*it)->count_) + "]";
  // Spelling happens on demand from const methods, so the cached name is written through a cast.
  // The first call therefore modifies the object and needs synchronization if threads share the
  // type.
  const_cast<Array*>(this)->name_ = std::move(s);
}

// Passes on the stored name, so an unnamed array stays unnamed in the clone and is spelled only if
// asked. The element type is shared.
Type* Array::clone() const { return new Array(id_, LObject::name(), count_, element_); }

std::vector<const Type*> Array::split_type() const {
  // The element is split once and its list repeated, which avoids walking a nested element again
  // for every index.
  std::vector<const Type*> part = element_->split_type();
  std::vector<const Type*> result;
  result.reserve(part.size() * count_);
  for (uint32_t i = 0; i < count_; i++) result.insert(result.end(), part.begin(), part.end());
  return result;
}

// Counts leaves without building the list that split_type would allocate, so a huge array can be
// measured cheaply.
uint64_t Array::split_count() const {
  const uint64_t k = element_->split_count();
  // The zero test must come first, as it guards the division. The quotient shows whether the
  // product would exceed 64 bits, in which case the result is the maximum.
  return count_ != 0 && k > UINT64_MAX / count_ ? UINT64_MAX : k * count_;
}

// ---------------------------------------------------------------- Reference

namespace {
// Cells are packed without padding and may be unaligned, so the pointer is copied bytewise rather
// than read through a cast.
uint8_t* address_in_cell(const uint8_t* cell) {
  uint8_t* p;
  std::memcpy(&p, cell, sizeof p);
  return p;
}
}  // namespace

Reference::Reference(uint32_t id, const std::string& name, const Type* target)
    : Type(id, name, 8, 0), target_(target) {}

// The byte after the cell is not part of a reference's image, so it is not
// read: the constant flag of the result is the one passed in.
Variable Reference::reference_access(const uint8_t* cell, bool constant,
                                     uint8_t*& designated) const {
  // The returned Variable has offset 0 relative to the designated object, so the caller must use
  // this output as the base address, not the cell.
  designated = address_in_cell(cell);
  return Variable(0, "#tivak_deref", target_, constant, false, 0, 0, nullptr, true, false);
}

std::string Reference::value_string_at(const uint8_t* address) const {
  const uint8_t* p = address_in_cell(address);
  // Only a target with a flag of its own is tested here, at the byte after its value. Records and
  // arrays have none and go straight to printing, where their parts are handled one by one.
  if (target_->flag_size() > 0 && (p[target_->size()] & 1) == 0) return "Unknown";
  return target_->value_string_at(p);
}

// The bits hold the address of the reference cell, not of the target, so printing follows two
// pointers: to the cell, then to the object.
std::string Reference::value_string(uint64_t bits) const {
  return value_string_at(reinterpret_cast<const uint8_t*>(bits));
}

SProgram Reference::store_code() const { return SProgram(Opcode::STOREP); }

// Recursion removes every level: a reference to a reference to a real yields the real type.
const Type* Reference::value_type() const { return target_->value_type(); }

void Reference::collect_flag_offsets(CellSet& offsets, uint64_t base) const {
  offsets.insert(base + 8);
}

Type* Reference::clone() const { return new Reference(id_, name_, target_); }

}  // namespace tivak
