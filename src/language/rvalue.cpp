/*
 * Builds typed 64-bit values and leaves their interpretation to the type object each one points
 * to. The scalar constructors widen their argument to the common bit format and take the builtin
 * type from the global type_table, so that table must be set up before the first scalar is made.
 * Conversion and printing test the known flag before they hand the bits to the type.
 */
#include "language/rvalue.hpp"

#include <cstring>

#include "driver/console.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"

namespace tivak {

namespace {
// Going through a 32-bit integer leaves the upper half of the result zero: 1.0f gives 0x3F800000.
uint64_t float_bits(float value) {
  uint32_t low;
  std::memcpy(&low, &value, sizeof low);
  return low;
}
}  // namespace

RValue::RValue(float value, bool known)
    : type_(type_table.real_type()), bits_(float_bits(value)), known_(known) {}
RValue::RValue(uint8_t value, bool known)
    : type_(type_table.uint8_type()), bits_(value), known_(known) {}
// Widening through int64_t extends the sign: -1 becomes 64 one bits, whereas the uint8_t value 255
// stays 255.
RValue::RValue(int8_t value, bool known)
    : type_(type_table.int8_type()), bits_(static_cast<uint64_t>(int64_t{value})), known_(known) {}
RValue::RValue(uint16_t value, bool known)
    : type_(type_table.uint16_type()), bits_(value), known_(known) {}
RValue::RValue(int16_t value, bool known)
    : type_(type_table.int16_type()), bits_(static_cast<uint64_t>(int64_t{value})), known_(known) {}
RValue::RValue(uint32_t value, bool known)
    : type_(type_table.uint32_type()), bits_(value), known_(known) {}
RValue::RValue(int32_t value, bool known)
    : type_(type_table.int32_type()), bits_(static_cast<uint64_t>(int64_t{value})), known_(known) {}
RValue::RValue(uint64_t value, bool known)
    : type_(type_table.uint64_type()), bits_(value), known_(known) {}
RValue::RValue(int64_t value, bool known)
    : type_(type_table.int64_type()), bits_(static_cast<uint64_t>(value)), known_(known) {}
RValue::RValue(const Type* type, uint64_t bits, bool known)
    : type_(type), bits_(bits), known_(known) {}
// The bits are the address itself, so the image has to outlive this value and its copies.
RValue::RValue(const Type* type, const void* address)
    : type_(type), bits_(reinterpret_cast<uint64_t>(address)), known_(true) {}
RValue::RValue(const Type* type) : type_(type), bits_(0), known_(false) {}

bool RValue::is_numeric() const { return type_->is_numeric(); }

int64_t RValue::to_integer() const {
  if (!known_) fatal_at_site("Cannot convert unknown value to integer.");
  return type_->to_integer(bits_);
}

std::string RValue::to_string() const {
  if (!known_) return "Unknown";
  return type_->value_string(bits_);
}

std::vector<RValue> RValue::split() const { return type_->split_rvalue(*this); }

std::ostream& operator<<(std::ostream& os, const RValue& value) {
  return os << value.to_string();
}

}  // namespace tivak
