/*
 * Keeps the types in a vector that owns them, with two indexes of plain pointers beside it: one by
 * name or alias, one by element id and count for nameless arrays. The constructor puts the
 * builtins first and later types follow them. A reset cuts all three containers back to that first
 * part.
 */
#include "language/type_table.hpp"

#include <algorithm>

#include "driver/console.hpp"
#include "language/integer_type.hpp"

namespace tivak {

TypeTable type_table;

namespace {

// The builtins of the constructor, then the aliases.
constexpr uint32_t builtin_count = 10;

}  // namespace

// Each id must equal the position its type lands at, since the accessors index by it, and
// builtin_count must match the number of types added here.
TypeTable::TypeTable() {
  add(new Void(0, "void"));
  add(new Real(1, "real"));
  add(new Int8(2, "int8_t"));
  add(new UInt8(3, "uint8_t"));
  add(new Int16(4, "int16_t"));
  add(new UInt16(5, "uint16_t"));
  add(new Int32(6, "int32_t"));
  add(new UInt32(7, "uint32_t"));
  add(new Int64(8, "int64_t"));
  add(new UInt64(9, "uint64_t"));

  add_alias("byte", "uint8_t");
  add_alias("u8", "uint8_t");
  add_alias("i8", "int8_t");
  add_alias("u16", "uint16_t");
  add_alias("i16", "int16_t");
  add_alias("u32", "uint32_t");
  add_alias("int", "int32_t");
  add_alias("i32", "int32_t");
  add_alias("u64", "uint64_t");
  add_alias("i64", "int64_t");
}

TypeTable::~TypeTable() {
  for (Type* t : types_) delete t;
}

void TypeTable::add(Type* type) {
  const auto* a = dynamic_cast<const Array*>(type);
  // Tests the stored name, because Type::name() would spell out the array's.
  if (a != nullptr && a->LObject::name().empty()) {
    types_.push_back(type);
    arrays_[{a->element_type()->id(), a->count()}] = type;
    return;
  }
  if (by_name_.count(type->name()) != 0) {
    // Copied first, since the delete frees the string the message needs.
    std::string name = type->name();
    delete type;
    fatal("Cannot add already existing type: " + name);
  }
  types_.push_back(type);
  by_name_[type->name()] = type;
}

void TypeTable::add_alias(const std::string& alias, const std::string& target) {
  Type* t = find(target);
  if (t == nullptr) fatal("Cannot add alias " + alias + " to unknown type: " + target);
  by_name_.emplace(alias, t);
}

void TypeTable::reset() {
  // The names first, compared by address: the types they leave are freed next.
  const auto builtins_end = types_.begin() + builtin_count;
  for (auto it = by_name_.begin(); it != by_name_.end();) {
    // A later alias of a builtin stays, while one of a deleted type goes.
    if (std::find(types_.begin(), builtins_end, it->second) != builtins_end) ++it;
    else it = by_name_.erase(it);
  }
  // No builtin is an array, so no entry outlives the reset.
  arrays_.clear();
  for (size_t i = builtin_count; i < types_.size(); ++i) delete types_[i];
  types_.resize(builtin_count);
}

Type* TypeTable::find_array(const Type* element, uint32_t n) const {
  auto it = arrays_.find({element->id(), n});
  return it == arrays_.end() ? nullptr : it->second;
}

Type* TypeTable::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

}  // namespace tivak
