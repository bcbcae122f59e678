#pragma once
// The eight builtin integer types, one instance of `Integer<T>` per width
// and signedness, T being the machine integer that holds a value:
//
//   int8_t   signed char         uint8_t   unsigned char
//   int16_t  short               uint16_t  unsigned short
//   int32_t  int                 uint32_t  unsigned int
//   int64_t  long long           uint64_t  unsigned long long
//
// A value is sizeof(T) bytes in host order followed by the known byte.
// Values are two's complement and nothing checks ranges: storing keeps the
// low bytes, so an out-of-range value wraps. Reading a value back
// (`rvalue_at`) gives a value of the builtin type of the width, even through
// a copy made under another name by a type definition. Byte code reads a
// value as the runtime values hold it: sign-extended for signed widths,
// zero-extended for unsigned ones (the load is followed by a mask).
//
// The instances are created by the type table; see type.hpp for ownership.

#include "language/type.hpp"

namespace tivak {

template <typename T>
class Integer : public Numeric {
 public:
  Integer(uint32_t id, const std::string& name);

  // The width's bytes at `address`, as T.
  T ivalue(const uint8_t* address) const;

  void set(uint8_t* address, const RValue& value) const override;
  std::string value_string_at(const uint8_t* address) const override;
  std::string value_string(uint64_t bits) const override;
  SProgram load_code() const override;
  SProgram store_code() const override;
  SProgram rvalue_code(const RValue& value) const override;
  RValue rvalue_at(const uint8_t* address) const override;
  bool is_integer() const override { return true; }
  int64_t integer_at(const uint8_t* address) const override;
  float real_at(const uint8_t* address) const override;
  int64_t to_integer(uint64_t bits) const override;
  Type* clone() const override;
};

using Int8 = Integer<signed char>;
using UInt8 = Integer<unsigned char>;
using Int16 = Integer<short>;
using UInt16 = Integer<unsigned short>;
using Int32 = Integer<int>;
using UInt32 = Integer<unsigned int>;
using Int64 = Integer<long long>;
using UInt64 = Integer<unsigned long long>;

extern template class Integer<signed char>;
extern template class Integer<unsigned char>;
extern template class Integer<short>;
extern template class Integer<unsigned short>;
extern template class Integer<int>;
extern template class Integer<unsigned int>;
extern template class Integer<long long>;
extern template class Integer<unsigned long long>;

}  // namespace tivak
