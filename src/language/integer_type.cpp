/*
 * Implements integer cells for eight builtin widths and signs. A cell is the value's sizeof(T)
 * bytes followed by one known byte, and direct access and generated bytecode are two routes to the
 * same value. The direct readers go through `ivalue`, while `load_code` and `store_code` choose
 * opcodes by width. Both routes widen a value to 64 bits according to T's sign, so they must stay
 * in step.
 */
#include "language/integer_type.hpp"

#include <cstring>
#include <limits>
#include <type_traits>

#include "bytecode/sprogram.hpp"

namespace tivak {

namespace {

// The fixed-width type of T's width and signedness: RValue has one
// constructor per fixed width, which gives the builtin type of the width.
template <typename T>
struct FixedWidth;
// The primary template has no definition, so a T without a line here fails to compile in
// `rvalue_at`.
template <> struct FixedWidth<signed char> { using type = int8_t; };
template <> struct FixedWidth<unsigned char> { using type = uint8_t; };
template <> struct FixedWidth<short> { using type = int16_t; };
template <> struct FixedWidth<unsigned short> { using type = uint16_t; };
template <> struct FixedWidth<int> { using type = int32_t; };
template <> struct FixedWidth<unsigned int> { using type = uint32_t; };
template <> struct FixedWidth<long long> { using type = int64_t; };
template <> struct FixedWidth<unsigned long long> { using type = uint64_t; };

}  // namespace

template <typename T>
Integer<T>::Integer(uint32_t id, const std::string& name) : Numeric(id, name, sizeof(T)) {}

template <typename T>
T Integer<T>::ivalue(const uint8_t* address) const {
  T v;
  // Copying bytes avoids any alignment demand on `address`.
  std::memcpy(&v, address, sizeof v);
  return v;
}

template <typename T>
void Integer<T>::set(uint8_t* address, const RValue& value) const {
  // Keeps the low bytes: the value wraps to the width.
  T v = static_cast<T>(value.bits());
  std::memcpy(address, &v, sizeof v);
  // An unknown value still overwrites the value bytes; only this byte marks it unknown. For
  // unsigned char, a known 300 stores 44, then 1.
  address[sizeof(T)] = value.known() ? 1 : 0;
}

template <typename T>
std::string Integer<T>::value_string_at(const uint8_t* address) const {
  // Splitting by sign keeps large unsigned 64-bit values from printing as negative.
  if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(ivalue(address)));
  } else {
    return std::to_string(static_cast<unsigned long long>(ivalue(address)));
  }
}

template <typename T>
std::string Integer<T>::value_string(uint64_t bits) const {
  return std::to_string(static_cast<int64_t>(bits));
}

namespace {

constexpr Opcode load_opcode(size_t width) {
  return width == 1 ? Opcode::LOAD8
         : width == 2 ? Opcode::LOAD16
         : width == 4 ? Opcode::LOAD32
                      : Opcode::LOAD64;
}

constexpr Opcode store_opcode(size_t width) {
  return width == 1 ? Opcode::STORE8
         : width == 2 ? Opcode::STORE16
         : width == 4 ? Opcode::STORE32
                      : Opcode::STORE64;
}

}  // namespace

// The load opcodes sign-extend; an unsigned width narrower than 64 bits
// keeps its low bits after the load, so its value is zero-extended as the
// type's runtime values are (a uint8_t holding 200 computes with 200).
template <typename T>
SProgram Integer<T>::load_code() const {
  SProgram p(load_opcode(sizeof(T)));
  // For unsigned char 200 the load gives -56, and the mask 255 turns it back into 200. At 64 bits
  // there are no upper bits to clear.
  if constexpr (!std::is_signed_v<T> && sizeof(T) < 8) {
    p.append(Opcode::PUSH);
    p.append(SProgram(static_cast<int64_t>(std::numeric_limits<T>::max())));
    p.append(Opcode::BIT_AND);
  }
  return p;
}

template <typename T>
SProgram Integer<T>::store_code() const {
  return SProgram(store_opcode(sizeof(T)));
}

template <typename T>
SProgram Integer<T>::rvalue_code(const RValue& value) const {
  SProgram p(Opcode::PUSH);
  p.append(SProgram(static_cast<int64_t>(value.bits())));
  return p;
}

template <typename T>
RValue Integer<T>::rvalue_at(const uint8_t* address) const {
  using F = typename FixedWidth<T>::type;
  // Any nonzero known byte counts as known.
  return RValue(static_cast<F>(ivalue(address)), address[sizeof(T)] != 0);
}

template <typename T>
int64_t Integer<T>::integer_at(const uint8_t* address) const {
  return static_cast<int64_t>(ivalue(address));
}

template <typename T>
float Integer<T>::real_at(const uint8_t* address) const {
  // Float precision applies: 16777217 becomes 16777216.
  return static_cast<float>(integer_at(address));
}

template <typename T>
int64_t Integer<T>::to_integer(uint64_t bits) const {
  // Does not narrow to T: the bits must already be extended to 64.
  return static_cast<int64_t>(bits);
}

template <typename T>
Type* Integer<T>::clone() const {
  return new Integer<T>(id_, name_);
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. A new T needs a line here and one in `FixedWidth`.
template class Integer<signed char>;
template class Integer<unsigned char>;
template class Integer<short>;
template class Integer<unsigned short>;
template class Integer<int>;
template class Integer<unsigned int>;
template class Integer<long long>;
template class Integer<unsigned long long>;

}  // namespace tivak
