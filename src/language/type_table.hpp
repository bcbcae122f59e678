#pragma once
// TypeTable: the process-wide registry of the modelling language's types.
//
// A type's id is its index in the table. Every type lives under its own
// name, and aliases are further names for an existing type (one name map,
// case-sensitive). The table owns every type added to it and deletes them
// at process exit; aliases are map entries only. Reference types are never
// added (their declarations own them).
//
// Builtins, added by the constructor: 0 void, 1 real, 2 int8_t, 3 uint8_t,
// 4 int16_t, 5 uint16_t, 6 int32_t, 7 uint32_t, 8 int64_t, 9 uint64_t; then
// the aliases byte, u8, i8, u16, i16, u32, int, i32, u64, i64.
//
// `type_table` is built during static initialisation: no other static
// initialiser may use it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "language/type.hpp"

namespace tivak {

class TypeTable {
 public:
  TypeTable();
  ~TypeTable();
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;

  // Takes ownership; fatal when the name is already mapped (type or alias).
  // An array without a name is keyed by element and size instead.
  // The caller gives the type the id `size()`.
  void add(Type* type);
  // Maps `alias` to the type named `target`; fatal when the target is
  // unknown. An alias that is already mapped keeps its old mapping.
  void add_alias(const std::string& alias, const std::string& target);
  // The type mapped to the name (own name or alias), or null.
  Type* find(const std::string& name) const;
  // The array type made without a name of `n` elements of `element`, or
  // null. Such types are keyed by element and size, not by their names.
  Type* find_array(const Type* element, uint32_t n) const;
  // Number of types: the id the next added type receives.
  uint32_t size() const { return static_cast<uint32_t>(types_.size()); }
  // The type with that id (which must exist).
  Type* get(uint32_t id) const { return types_[id]; }
  // Back to the builtins and their aliases, the same objects: every type
  // added since is deleted. Each parse starts so (ParseContext), and
  // nothing of an earlier parse may still refer to its types then.
  void reset();

  Type* void_type() const { return types_[0]; }
  Type* real_type() const { return types_[1]; }
  Type* int8_type() const { return types_[2]; }
  Type* uint8_type() const { return types_[3]; }
  Type* int16_type() const { return types_[4]; }
  Type* uint16_type() const { return types_[5]; }
  Type* int32_type() const { return types_[6]; }
  Type* uint32_type() const { return types_[7]; }
  Type* int64_type() const { return types_[8]; }
  Type* uint64_type() const { return types_[9]; }
  Type* int_type() const { return types_[6]; }

 private:
  std::vector<Type*> types_;
  std::map<std::string, Type*> by_name_;
  std::map<std::pair<uint32_t, uint32_t>, Type*> arrays_;  // (element id, size)
};

extern TypeTable type_table;

}  // namespace tivak
