#pragma once
// RValue: one value of the modelling language outside memory: its type,
// 64 bits of value and a known flag. When the flag is false the bits carry
// nothing.
//
// Meaning of the bits: integers sign-extended (signed widths) or
// zero-extended (unsigned widths) to 64 bits; a real is the float's bit
// pattern in the low 32 bits (the upper half is never read); an enumeration
// value is its enumerator's index; records, arrays, raw blocks, references
// and void hold the address of the value's image.
//
// A small plain value, copied freely. It owns neither its type (the type
// table does) nor the image a structured value's bits point to.
//
// Constructor overloads: the scalar ones pick the builtin type of their
// argument's C++ type, so pass exactly typed arguments (`2.5f` for a real,
// `int64_t{5}` for a 64-bit integer); a plain `int` gives an int32_t value.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tivak {

class Type;

class RValue {
 public:
  RValue(float value, bool known);      // real
  RValue(uint8_t value, bool known);    // uint8_t
  RValue(int8_t value, bool known);     // int8_t
  RValue(uint16_t value, bool known);   // uint16_t
  RValue(int16_t value, bool known);    // int16_t
  RValue(uint32_t value, bool known);   // uint32_t
  RValue(int32_t value, bool known);    // int32_t
  RValue(uint64_t value, bool known);   // uint64_t
  RValue(int64_t value, bool known);    // int64_t
  RValue(const Type* type, uint64_t bits, bool known);
  // A known structured value whose image is at `address`.
  RValue(const Type* type, const void* address);
  // An unknown value of `type`, bits 0.
  explicit RValue(const Type* type);

  const Type* type() const { return type_; }
  uint64_t bits() const { return bits_; }
  bool known() const { return known_; }
  bool is_unknown() const { return !known_; }
  bool is_numeric() const;

  // The value as an integer; fatal when not known or not convertible.
  int64_t to_integer() const;
  // "Unknown", or the type's text of the bits.
  std::string to_string() const;
  // The scalar values this value is made of, in layout order.
  std::vector<RValue> split() const;

 private:
  const Type* type_;
  uint64_t bits_;
  bool known_;
};

std::ostream& operator<<(std::ostream& os, const RValue& value);

}  // namespace tivak
