#pragma once
// Types of the modelling language.
//
// A type knows how one value is laid out in a memory image (the variable
// memory or the constant image of a model): its value bytes, in host byte
// order, followed by its flag bytes. Every scalar (`Numeric`: enumerations,
// reals and the integer widths) has exactly one flag byte, the known byte
// (1 known, 0 unknown), right after its value. Records and arrays are the
// packed images of their members, with no gap, no alignment and no flag
// byte of their own. A reference is an 8-byte machine address with no flag.
//
// Class tree: Type <- Void, Raw, Numeric, Structured, Reference;
// Numeric <- Enum, Real, Integer<T> (integer_type.hpp);
// Structured <- Record, Array. Type, Numeric and Structured are abstract.
//
// Ownership: every type except references is owned by the process-wide
// `type_table` (type_table.hpp) once added, and never changes afterwards.
// A `Record` is filled with `add_field` before it is added. Reference types
// are never added; the declaration that creates one keeps it. `clone`
// returns a new object owned by the caller until it is added.
//
// Addresses are `uint8_t*` pointers to the first byte of a value's image.
// Operations a class does not support stop the program with a fatal message
// naming the type.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytecode/cell_set.hpp"
#include "bytecode/sprogram.hpp"
#include "driver/printable.hpp"
#include "language/rvalue.hpp"

namespace tivak {

class Variable;
class Field;

class Type : public LObject {
 public:
  Type(uint32_t id, const std::string& name, uint64_t size, uint64_t flag_size);
  ~Type() override = default;

  uint64_t size() const { return size_; }
  uint64_t flag_size() const { return flag_size_; }
  uint64_t total_size() const { return total_size_; }

  // The type's name. An array type made without one (from its element and
  // size) spells "(<element>)[n]" when first asked: the names of n nested
  // dimensions add up to n^2 characters, so they are built only for the
  // messages and listings that print them.
  const std::string& name() const;
  std::string to_string() const override { return name(); }

  // Gives a fresh clone its own id and name (type definitions); only before
  // the type is added to the table.
  void set_identity(uint32_t id, const std::string& name);

  // Writes the image of `value` at `address`.
  virtual void set(uint8_t* address, const RValue& value) const;
  // The field `index` of a record whose image starts at `base` in its memory.
  virtual Variable field_access(uint32_t index, uint64_t base, bool constant,
                                bool in_constant_memory, int32_t line) const;
  // Offset of field `index` (the caller keeps the index below the count).
  virtual uint64_t field_offset(uint32_t index) const;
  // The element `index` of an array whose image starts at `base`; an index
  // outside the array is refused at `line` with its value as computed.
  virtual Variable subscript_access(int64_t index, uint64_t base, bool constant,
                                    bool in_constant_memory, int32_t line) const;
  // The object designated by the reference held in the 8-byte `cell`: the
  // address it holds is written to `designated`; the returned variable has
  // offsets 0, relative to that address.
  virtual Variable reference_access(const uint8_t* cell, bool constant,
                                    uint8_t*& designated) const;
  // Text of the value stored at `address`.
  virtual std::string value_string_at(const uint8_t* address) const;
  // Text of a value given by its 64 bits (how RValue prints).
  virtual std::string value_string(uint64_t bits) const;
  // First field of that name, or null (records only).
  virtual const Field* field_lookup(const std::string& name) const;
  // Byte code that loads a value of this type from the address on the stack.
  virtual SProgram load_code() const;
  // Byte code that stores the value below the address on the stack.
  virtual SProgram store_code() const;
  // Byte code that pushes the known constant `value`.
  virtual SProgram rvalue_code(const RValue& value) const;
  // This type; for a reference, the final non-reference target.
  virtual const Type* value_type() const;
  // Inserts the offsets of the flag bytes of an object starting at `base`.
  virtual void collect_flag_offsets(CellSet& offsets, uint64_t base) const;
  // Whether the object's cells are `count` cells of `stride` bytes each,
  // back to back over its whole image, each with its flag byte last (a
  // scalar, or an array of them at any depth): their keys are one dense
  // run from `first` (relative to the object's start).
  virtual bool uniform_cells(uint64_t& first, uint64_t& stride, uint64_t& count) const;
  // The value stored at `address`; for non-scalars a known value whose bits
  // are the address itself.
  virtual RValue rvalue_at(const uint8_t* address) const;
  virtual bool is_integer() const { return false; }
  virtual bool is_numeric() const { return false; }
  virtual int64_t integer_at(const uint8_t* address) const;
  virtual float real_at(const uint8_t* address) const;
  virtual int64_t to_integer(uint64_t bits) const;
  // Whether the object's absolute value stays within `bound`.
  virtual bool is_bounded(const uint8_t* address, int64_t bound) const;
  virtual int64_t max_abs_value(const uint8_t* address) const;
  virtual bool is_reference() const { return false; }
  virtual bool is_raw() const { return false; }
  virtual bool is_enum() const { return false; }
  virtual bool is_void() const { return false; }
  // New object of the same class, id and name; owned by the caller.
  virtual Type* clone() const = 0;
  // The scalar values `value` is made of, in layout order.
  virtual std::vector<RValue> split_rvalue(const RValue& value) const;
  // The scalar leaf types, in layout order.
  virtual std::vector<const Type*> split_type() const;
  // Their number, without listing them (a huge array has billions);
  // saturates at the largest uint64_t.
  virtual uint64_t split_count() const;

 protected:
  // Fills name_ when it is empty (arrays made without a name).
  virtual void spell_name() const {}

 protected:
  uint64_t size_;
  uint64_t flag_size_;
  uint64_t total_size_;
};

// The type of nothing: function results without value.
class Void : public Type {
 public:
  Void(uint32_t id, const std::string& name);
  bool is_void() const override { return true; }
  Type* clone() const override;
};

// An untyped block of n bytes holding a list of scalar values: a 4-byte
// element count k, k 4-byte type-table ids, then the k element images.
class Raw : public Type {
 public:
  Raw(uint32_t id, const std::string& name, uint64_t n);
  SProgram rvalue_code(const RValue& value) const override;
  bool is_raw() const override { return true; }
  Type* clone() const override;
  std::vector<RValue> split_rvalue(const RValue& value) const override;
};

// Scalars: value bytes followed by one known byte.
class Numeric : public Type {
 public:
  Numeric(uint32_t id, const std::string& name, uint64_t size);
  bool is_numeric() const override { return true; }
  void collect_flag_offsets(CellSet& offsets, uint64_t base) const override;
  bool uniform_cells(uint64_t& first, uint64_t& stride, uint64_t& count) const override;
  bool is_bounded(const uint8_t* address, int64_t bound) const override;
  int64_t max_abs_value(const uint8_t* address) const override;
  std::vector<RValue> split_rvalue(const RValue& value) const override;
  std::vector<const Type*> split_type() const override;
  uint64_t split_count() const override;
};

// An enumeration: one byte holding the index of its enumerator.
class Enum : public Numeric {
 public:
  Enum(uint32_t id, const std::string& name, const std::vector<std::string>& enumerators);
  const std::vector<std::string>& enumerator_names() const { return names_; }

  void set(uint8_t* address, const RValue& value) const override;
  std::string value_string_at(const uint8_t* address) const override;
  std::string value_string(uint64_t bits) const override;
  SProgram load_code() const override;
  SProgram store_code() const override;
  SProgram rvalue_code(const RValue& value) const override;
  RValue rvalue_at(const uint8_t* address) const override;
  bool is_bounded(const uint8_t* address, int64_t bound) const override;
  int64_t max_abs_value(const uint8_t* address) const override;
  bool is_enum() const override { return true; }
  Type* clone() const override;

 private:
  std::string enumerator(uint64_t index) const;
  std::vector<std::string> names_;
};

// A 32-bit IEEE single-precision float.
class Real : public Numeric {
 public:
  Real(uint32_t id, const std::string& name);
  void set(uint8_t* address, const RValue& value) const override;
  std::string value_string_at(const uint8_t* address) const override;
  std::string value_string(uint64_t bits) const override;
  SProgram load_code() const override;
  SProgram store_code() const override;
  SProgram rvalue_code(const RValue& value) const override;
  RValue rvalue_at(const uint8_t* address) const override;
  int64_t integer_at(const uint8_t* address) const override;
  float real_at(const uint8_t* address) const override;
  int64_t to_integer(uint64_t bits) const override;
  Type* clone() const override;
};

// Records and arrays: the packed images of their members.
class Structured : public Type {
 public:
  Structured(uint32_t id, const std::string& name, uint64_t size, uint64_t flag_size,
             uint32_t count);
  uint32_t count() const { return count_; }
  // Accepts only a value of this very type (same id); an unknown value
  // zeroes the whole image.
  void set(uint8_t* address, const RValue& value) const override;
  SProgram store_code() const override;
  SProgram rvalue_code(const RValue& value) const override;
  std::string value_string(uint64_t bits) const override;
  std::vector<RValue> split_rvalue(const RValue& value) const override;

 protected:
  uint32_t count_;
};

// One field of a record, owned by the record.
class Field {
 public:
  Field(uint32_t id, const std::string& name, const Type* type, uint64_t offset,
        uint64_t flag_offset)
      : id_(id), name_(name), type_(type), offset_(offset), flag_offset_(flag_offset) {}
  uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }
  const Type* type() const { return type_; }
  // Offset of the field's value bytes from the start of the record value.
  uint64_t offset() const { return offset_; }
  // offset + the field type's size.
  uint64_t flag_offset() const { return flag_offset_; }

 private:
  uint32_t id_;
  std::string name_;
  const Type* type_;
  uint64_t offset_;
  uint64_t flag_offset_;
};

class Record : public Structured {
 public:
  Record(uint32_t id, const std::string& name);
  // Appends a field at the current size; the size grows by the field
  // type's total size, so nested known bytes are part of the record's value.
  void add_field(const std::string& name, const Type* type);
  const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
  const Field* field(uint32_t index) const { return fields_[index].get(); }

  Variable field_access(uint32_t index, uint64_t base, bool constant, bool in_constant_memory,
                        int32_t line) const override;
  uint64_t field_offset(uint32_t index) const override;
  std::string value_string_at(const uint8_t* address) const override;
  const Field* field_lookup(const std::string& name) const override;
  void collect_flag_offsets(CellSet& offsets, uint64_t base) const override;
  bool is_bounded(const uint8_t* address, int64_t bound) const override;
  int64_t max_abs_value(const uint8_t* address) const override;
  Type* clone() const override;
  std::vector<const Type*> split_type() const override;
  uint64_t split_count() const override;

 private:
  std::vector<std::unique_ptr<Field>> fields_;
};

class Array : public Structured {
 public:
  // n elements; element i starts at i * element total size.
  Array(uint32_t id, const std::string& name, uint32_t n, const Type* element);
  const Type* element_type() const { return element_; }

  Variable subscript_access(int64_t index, uint64_t base, bool constant,
                            bool in_constant_memory, int32_t line) const override;
  std::string value_string_at(const uint8_t* address) const override;
  void collect_flag_offsets(CellSet& offsets, uint64_t base) const override;
  bool uniform_cells(uint64_t& first, uint64_t& stride, uint64_t& count) const override;
  bool is_bounded(const uint8_t* address, int64_t bound) const override;
  int64_t max_abs_value(const uint8_t* address) const override;
  Type* clone() const override;
  std::vector<const Type*> split_type() const override;
  uint64_t split_count() const override;

 protected:
  void spell_name() const override;

 private:
  const Type* element_;
};

// A reference: the 8-byte machine address of the designated object.
class Reference : public Type {
 public:
  Reference(uint32_t id, const std::string& name, const Type* target);
  const Type* target_type() const { return target_; }

  Variable reference_access(const uint8_t* cell, bool constant,
                            uint8_t*& designated) const override;
  std::string value_string_at(const uint8_t* address) const override;
  std::string value_string(uint64_t bits) const override;
  SProgram store_code() const override;
  const Type* value_type() const override;
  void collect_flag_offsets(CellSet& offsets, uint64_t base) const override;
  bool is_reference() const override { return true; }
  Type* clone() const override;

 private:
  const Type* target_;
};

}  // namespace tivak
