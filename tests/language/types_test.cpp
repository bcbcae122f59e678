// Types, the type table and runtime values: layouts, value texts,
// conversions and the refusals of operations a type does not support.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "driver/console.hpp"
#include "language/integer_type.hpp"
#include "language/rvalue.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"
#include "model/variable.hpp"

using namespace tivak;

namespace {

// Looks a type up in the global table. A missing name records a test failure but still returns
// null; EXPECT is used because gtest's fatal assertions need a function returning void.
const Type* T(const char* name) {
  const Type* t = type_table.find(name);
  EXPECT_NE(t, nullptr) << name;
  return t;
}

// A record type built for a test (not registered in the table).
std::unique_ptr<Record> record(uint32_t id, std::vector<std::pair<std::string, const Type*>> fs) {
  // The name is built from the id, and the expected messages depend on it: id 91 gives "rec91".
  // Fields are laid out in the order of the list.
  auto r = std::make_unique<Record>(id, "rec" + std::to_string(id));
  for (auto& f : fs) r->add_field(f.first, f.second);
  return r;
}

// Writes a value and its known byte at the given address. A negative number is widened to 64 bits
// first and set() keeps the low bytes, so -4 stored as int32_t reads back as -4.
void store(const Type* t, uint8_t* at, int64_t v, bool known = true) {
  t->set(at, RValue(t, static_cast<uint64_t>(v), known));
}

}  // namespace

// ---------------------------------------------------------------- table

TEST(TypeTable, BuiltinsHaveTheirIdsNamesAndSizes) {
  // Except for void, which occupies nothing, a builtin takes its value bytes plus one byte that
  // says whether the value is known. An int32_t therefore takes 5 bytes in total.
  struct Case {
    uint32_t id;
    const char* name;
    uint64_t size, flag_size;
    bool integer, numeric;
  } cases[] = {
      {0, "void", 0, 0, false, false},    {1, "real", 4, 1, false, true},
      {2, "int8_t", 1, 1, true, true},    {3, "uint8_t", 1, 1, true, true},
      {4, "int16_t", 2, 1, true, true},   {5, "uint16_t", 2, 1, true, true},
      {6, "int32_t", 4, 1, true, true},   {7, "uint32_t", 4, 1, true, true},
      {8, "int64_t", 8, 1, true, true},   {9, "uint64_t", 8, 1, true, true},
  };
  // A table of its own, so the count of 10 does not depend on what has been added to the global
  // one.
  TypeTable fresh;
  EXPECT_EQ(fresh.size(), 10u);
  for (const Case& c : cases) {
    const Type* t = fresh.get(c.id);
    EXPECT_EQ(t->name(), c.name);
    EXPECT_EQ(t->id(), c.id);
    EXPECT_EQ(fresh.find(c.name), t);
    EXPECT_EQ(t->size(), c.size) << c.name;
    EXPECT_EQ(t->flag_size(), c.flag_size) << c.name;
    EXPECT_EQ(t->total_size(), c.size + c.flag_size) << c.name;
    EXPECT_EQ(t->is_integer(), c.integer) << c.name;
    EXPECT_EQ(t->is_numeric(), c.numeric) << c.name;
  }
  EXPECT_TRUE(fresh.get(0)->is_void());
  // The general names return the same object as the sized ones, so types can be compared by
  // pointer.
  EXPECT_EQ(fresh.int_type(), fresh.int32_type());
  EXPECT_EQ(fresh.real_type(), fresh.get(1));
  EXPECT_EQ(fresh.uint64_type(), fresh.get(9));
}

// An alias leads to the builtin object itself, so name() answers with the target: looking up
// "byte" gives a type named "uint8_t".
TEST(TypeTable, AliasesNameTheBuiltins) {
  struct Case {
    const char* alias;
    const char* target;
  } cases[] = {{"byte", "uint8_t"}, {"u8", "uint8_t"}, {"i8", "int8_t"},   {"u16", "uint16_t"},
               {"i16", "int16_t"},  {"u32", "uint32_t"}, {"int", "int32_t"}, {"i32", "int32_t"},
               {"u64", "uint64_t"}, {"i64", "int64_t"}};
  for (const Case& c : cases) {
    // Asserted because the lines below dereference the result.
    ASSERT_NE(type_table.find(c.alias), nullptr) << c.alias;
    EXPECT_EQ(type_table.find(c.alias), type_table.find(c.target)) << c.alias;
    EXPECT_EQ(type_table.find(c.alias)->name(), c.target);
  }
  // Lookup is case sensitive, and a reference type is not found unless it has been added; find()
  // does not build it from its name.
  EXPECT_EQ(type_table.find("Int"), nullptr);
  EXPECT_EQ(type_table.find("(int32_t)&"), nullptr);
}

TEST(TypeTable, AddAppendsAndAliasKeepsTheOldMapping) {
  TypeTable table;
  // A type's id is its position in the table, so the next free id is the current size and has to
  // be read before add().
  uint32_t id = table.size();
  Type* e = new Enum(id, "#tivak_enum_A_B_", {"A", "B"});
  table.add(e);
  EXPECT_EQ(table.size(), id + 1);
  EXPECT_EQ(table.get(id), e);
  EXPECT_EQ(table.find("#tivak_enum_A_B_"), e);
  table.add_alias("int", "real");  // already mapped: unchanged
  EXPECT_EQ(table.find("int"), table.int32_type());
  // An alias can name an added type as well as a builtin one.
  table.add_alias("colour", "#tivak_enum_A_B_");
  EXPECT_EQ(table.find("colour"), e);
}

// Adding a type under a taken name is fatal, whereas repeating an alias leaves the old mapping in
// place without complaint.
TEST(TypeTableDeath, AddingAnExistingNameOrAliasIsFatal) {
  // The patterns expect plain text right after "[error]", so coloured output is switched off
  // first.
  use_colors = false;
  // "u8" is only an alias, yet it blocks a new type of that name: aliases and type names share one
  // namespace.
  EXPECT_EXIT(
      {
        TypeTable table;
        table.add(new Enum(table.size(), "u8", {"A"}));
      },
      testing::ExitedWithCode(1), "\\[error\\] Cannot add already existing type: u8");
  EXPECT_EXIT(
      {
        TypeTable table;
        table.add(new Real(table.size(), "real"));
      },
      testing::ExitedWithCode(1), "Cannot add already existing type: real");
  // The target of an alias must already be in the table.
  EXPECT_EXIT(
      {
        TypeTable table;
        table.add_alias("x", "nope");
      },
      testing::ExitedWithCode(1), "\\[error\\] Cannot add alias x to unknown type: nope");
}

// ---------------------------------------------------------------- integers

TEST(IntegerTypes, StoredValuesPrintAndConvertByWidthAndSignedness) {
  // The same bits read differently by type: 200 stays 200 as uint8_t but is 200 - 256 = -56 as
  // int8_t. For uint64_t the text is unsigned while integer_at() returns a signed number, so all
  // ones print as 18446744073709551615 but read as -1, with magnitude 1.
  struct Case {
    const char* type;
    uint64_t bits;
    const char* text;
    int64_t integer;
    int64_t abs;
  } cases[] = {
      {"uint8_t", 200, "200", 200, 200},
      {"int8_t", 200, "-56", -56, 56},
      {"int16_t", static_cast<uint64_t>(-5), "-5", -5, 5},
      {"uint16_t", 65535, "65535", 65535, 65535},
      {"uint32_t", 4294967295u, "4294967295", 4294967295, 4294967295},
      {"int32_t", static_cast<uint64_t>(-7), "-7", -7, 7},
      {"int64_t", static_cast<uint64_t>(-9), "-9", -9, 9},
      {"uint64_t", ~uint64_t{0}, "18446744073709551615", -1, 1},
  };
  for (const Case& c : cases) {
    const Type* t = T(c.type);
    // Large enough for the widest case, 8 value bytes and the known byte.
    uint8_t mem[16] = {};
    t->set(mem, RValue(t, c.bits, true));
    // The known byte directly follows the value, at offset size().
    EXPECT_EQ(mem[t->size()], 1) << c.type;
    EXPECT_EQ(t->value_string_at(mem), c.text) << c.type;
    EXPECT_EQ(t->integer_at(mem), c.integer) << c.type;
    EXPECT_EQ(t->max_abs_value(mem), c.abs) << c.type;
    EXPECT_FLOAT_EQ(t->real_at(mem), static_cast<float>(c.integer)) << c.type;
    // A value given by its bits prints as a signed 64-bit number.
    EXPECT_EQ(t->value_string(~uint64_t{0}), "-1") << c.type;
    // Unlike integer_at(), to_integer() does not narrow to the type: 200 stays 200 even for
    // int8_t.
    EXPECT_EQ(t->to_integer(c.bits), static_cast<int64_t>(c.bits)) << c.type;
    RValue back = t->rvalue_at(mem);
    EXPECT_EQ(back.type(), t) << c.type;
    EXPECT_TRUE(back.known());
    EXPECT_EQ(back.to_integer(), c.integer) << c.type;
  }
}

TEST(IntegerTypes, StoringWrapsToTheWidthAndKeepsTheKnownFlag) {
  // Filled with a pattern so that a byte set() failed to write would be noticed.
  uint8_t mem[2] = {0xAA, 0xAA};
  const Type* u8 = T("uint8_t");
  // The value arrives as an int32_t and is cut to one byte: 300 - 256 = 44. It is neither clamped
  // nor refused.
  u8->set(mem, RValue(300, true));
  EXPECT_EQ(mem[0], 44);
  EXPECT_EQ(mem[1], 1);
  RValue v = u8->rvalue_at(mem);
  EXPECT_EQ(v.type(), u8);
  EXPECT_EQ(v.to_integer(), 44);
  // An RValue built from a type alone is unknown, and storing it clears the known byte.
  u8->set(mem, RValue(u8));
  EXPECT_EQ(mem[1], 0);
  EXPECT_TRUE(u8->rvalue_at(mem).is_unknown());
}

// A renamed clone keeps its width and behaviour, but values read through it carry the builtin
// type. Code that compares type pointers will therefore not find the clone there.
TEST(IntegerTypes, ReadingThroughACloneGivesTheBuiltinType) {
  std::unique_ptr<Type> copy(T("int16_t")->clone());
  copy->set_identity(77, "myshort");
  EXPECT_EQ(copy->name(), "myshort");
  EXPECT_EQ(copy->size(), 2u);
  uint8_t mem[3] = {};
  copy->set(mem, RValue(int16_t{-3}, true));
  EXPECT_EQ(copy->rvalue_at(mem).type(), T("int16_t"));
  EXPECT_EQ(copy->value_string_at(mem), "-3");
}

TEST(IntegerTypes, BoundsAndFlagOffsets) {
  const Type* i32 = T("int32_t");
  uint8_t mem[5] = {};
  store(i32, mem, -4);
  // The bound applies to the magnitude and is inclusive, so -4 is bounded by 4 but not by 3.
  EXPECT_TRUE(i32->is_bounded(mem, 4));
  EXPECT_FALSE(i32->is_bounded(mem, 3));
  CellSet cells;
  // The known byte of a value at offset 10 lies after its 4 bytes, at 14.
  i32->collect_flag_offsets(cells, 10);
  // Copied into a std::set so that the comparison does not depend on how CellSet orders or stores
  // its elements.
  EXPECT_EQ(std::set<uint64_t>(cells.begin(), cells.end()), (std::set<uint64_t>{14}));
  // A scalar is its own single leaf, so callers can split any integer like a one-element
  // aggregate.
  EXPECT_EQ(i32->split_type(), (std::vector<const Type*>{i32}));
  std::vector<RValue> parts = RValue(5, true).split();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].to_integer(), 5);
}

// ---------------------------------------------------------------- real, enum

TEST(RealType, PrintsSixDecimalsAndTruncatesTowardZero) {
  // Conversion to integer drops the fraction rather than rounding: -2.9 gives -2, not -3.
  struct Case {
    float value;
    const char* text;
    int64_t integer;
  } cases[] = {{2.5f, "2.500000", 2}, {-2.9f, "-2.900000", -2}, {-2.5f, "-2.500000", -2},
               {0.0f, "0.000000", 0}};
  const Type* real = T("real");
  for (const Case& c : cases) {
    RValue v(c.value, true);
    EXPECT_EQ(v.type(), real);
    EXPECT_EQ(v.to_string(), c.text);
    EXPECT_EQ(v.to_integer(), c.integer);
    uint8_t mem[5] = {};
    real->set(mem, v);
    EXPECT_EQ(mem[4], 1);
    EXPECT_EQ(real->value_string_at(mem), c.text);
    EXPECT_EQ(real->integer_at(mem), c.integer);
    EXPECT_FLOAT_EQ(real->real_at(mem), c.value);
    // Comparing the bits shows that the float goes through memory exactly, which the six printed
    // decimals could not prove.
    EXPECT_EQ(real->rvalue_at(mem).bits(), v.bits());
  }
}

TEST(EnumType, PrintsEnumeratorsAndAcceptsAnyEnumeration) {
  Enum colours(50, "#tivak_enum_RED_GREEN_", {"RED", "GREEN"});
  Enum other(51, "#tivak_enum_A_B_C_", {"A", "B", "C"});
  EXPECT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours.total_size(), 2u);
  EXPECT_TRUE(colours.is_enum());
  EXPECT_TRUE(colours.is_numeric());
  EXPECT_FALSE(colours.is_integer());
  uint8_t mem[2] = {};
  // The value belongs to another enumeration and is accepted by its index alone: B of other is
  // stored as 1 and then reads as GREEN.
  colours.set(mem, RValue(&other, 1, true));
  EXPECT_EQ(mem[0], 1);
  EXPECT_EQ(mem[1], 1);
  EXPECT_EQ(colours.value_string_at(mem), "GREEN");
  // Only the low byte selects the enumerator, so 0x100 is index 0.
  EXPECT_EQ(colours.value_string(0x100), "RED");
  EXPECT_EQ(RValue(&colours, 1, true).to_string(), "GREEN");
  RValue back = colours.rvalue_at(mem);
  // Reading gives the type that was read through, not the enumeration the value came from.
  EXPECT_EQ(back.type(), &colours);
  EXPECT_EQ(back.bits(), 1u);
  // Enumerators have no magnitude: index 1 is within a bound of 0, and max_abs_value() reports 0.
  EXPECT_TRUE(colours.is_bounded(mem, 0));
  EXPECT_EQ(colours.max_abs_value(mem), 0);
  std::unique_ptr<Type> copy(colours.clone());
  EXPECT_EQ(static_cast<Enum*>(copy.get())->enumerator_names(), colours.enumerator_names());
}

// ---------------------------------------------------------------- records, arrays

TEST(RecordType, FieldsArePackedWithTheirKnownBytes) {
  const Type* i8 = T("int8_t");
  const Type* i16 = T("int16_t");
  // Fields follow one another without alignment padding, each with its known byte: a takes bytes 0
  // to 1, b 2 to 4 and c 5 to 9, 10 in all.
  auto r = record(60, {{"a", i8}, {"b", i16}, {"c", T("int32_t")}});
  struct Case {
    const char* name;
    uint64_t offset, flag_offset;
  } cases[] = {{"a", 0, 1}, {"b", 2, 4}, {"c", 5, 9}};
  EXPECT_EQ(r->count(), 3u);
  EXPECT_EQ(r->size(), 10u);
  // The record has no known byte of its own; that state lives in its fields, whose known bytes are
  // already counted in size().
  EXPECT_EQ(r->flag_size(), 0u);
  EXPECT_EQ(r->total_size(), 10u);
  std::unique_ptr<Type> copy(r->clone());
  const Record* c = static_cast<const Record*>(copy.get());
  for (uint32_t i = 0; i < 3; i++) {
    const Field* f = r->field_lookup(cases[i].name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id(), i);
    EXPECT_EQ(f->offset(), cases[i].offset);
    EXPECT_EQ(f->flag_offset(), cases[i].flag_offset);
    EXPECT_EQ(r->field_offset(i), cases[i].offset);
    EXPECT_EQ(c->field(i)->id(), i);
    EXPECT_EQ(c->field(i)->offset(), cases[i].offset);
    EXPECT_EQ(c->field(i)->flag_offset(), cases[i].flag_offset);
    // Both offsets of the returned variable are shifted by the base, so field c at base 100 has
    // its value at 105 and its known byte at 109.
    Variable v = r->field_access(i, 100, true, false, 3);
    EXPECT_EQ(v.name(), "#tivak_struct_field");
    EXPECT_EQ(v.offset(), 100 + cases[i].offset);
    EXPECT_EQ(v.flag_offset(), 100 + cases[i].flag_offset);
    EXPECT_TRUE(v.is_constant());
    EXPECT_TRUE(v.is_utility());
    EXPECT_FALSE(v.is_state());
  }
  // An unknown field name is an ordinary answer for a record, given as null. Asking a type without
  // fields is fatal instead.
  EXPECT_EQ(r->field_lookup("zz"), nullptr);
  EXPECT_EQ(c->size(), r->size());
  CellSet cells;
  r->collect_flag_offsets(cells, 20);
  EXPECT_EQ(std::set<uint64_t>(cells.begin(), cells.end()), (std::set<uint64_t>{21, 24, 29}));
}

TEST(RecordType, PrintsFieldsWithUnknownOnes) {
  const Type* i32 = T("int32_t");
  auto r = record(61, {{"x", i32}, {"y", i32}});
  uint8_t mem[10] = {};
  store(i32, mem, 3);
  // The second int32_t starts at 5, after the first value and its known byte. It is stored as
  // unknown, so -8 must not appear in the text.
  store(i32, mem + 5, -8, false);
  EXPECT_EQ(r->value_string_at(mem), "{ x = 3, y = Unknown }");
  EXPECT_EQ(RValue(r.get(), mem).to_string(), "{ x = 3, y = Unknown }");
  // Unknown fields are skipped when taking the maximum, leaving 3 from x.
  EXPECT_EQ(r->max_abs_value(mem), 3);
  // An unknown field makes the record unbounded whatever the limit, so a small max_abs_value()
  // does not imply is_bounded().
  EXPECT_FALSE(r->is_bounded(mem, 100));
  store(i32, mem + 5, -8);
  EXPECT_EQ(r->max_abs_value(mem), 8);
  EXPECT_TRUE(r->is_bounded(mem, 8));
  EXPECT_FALSE(r->is_bounded(mem, 7));
  // Clearing the memory also clears the known bytes, so both fields are unknown and the maximum
  // falls back to 0.
  std::memset(mem, 0, sizeof mem);
  EXPECT_EQ(r->max_abs_value(mem), 0);

  // With nothing to list, the opening and closing texts meet and leave two spaces between the
  // brackets.
  Record empty(62, "struct {}");
  EXPECT_EQ(empty.value_string_at(mem), "{  }");
  Array none(63, "(int32_t)[0]", 0, i32);
  EXPECT_EQ(none.value_string_at(mem), "[  ]");
}

TEST(RecordType, AssignmentNeedsTheSameTypeAndUnknownZeroes) {
  const Type* i32 = T("int32_t");
  auto r = record(64, {{"x", i32}, {"y", i32}});
  uint8_t src[10] = {};
  store(i32, src, 1);
  store(i32, src + 5, 2);
  uint8_t dst[10];
  // Prefilled so that a byte left untouched by set() would differ from the expected result.
  std::memset(dst, 0x55, sizeof dst);
  // The whole block is copied, known bytes included.
  r->set(dst, RValue(r.get(), src));
  EXPECT_EQ(std::memcmp(dst, src, 10), 0);
  // Assigning an unknown record zeroes the block, which makes each field unknown because its known
  // byte becomes 0.
  r->set(dst, RValue(r.get()));
  for (uint8_t b : dst) EXPECT_EQ(b, 0);
}

TEST(ArrayType, ElementsAndLeavesInLayoutOrder) {
  const Type* i8 = T("int8_t");
  const Type* i16 = T("int16_t");
  auto r = record(65, {{"a", i8}, {"b", i16}});
  // A record of int8_t and int16_t takes 2 + 3 = 5 bytes with its known bytes, so three elements
  // take 15 and the array adds none of its own.
  Array a(66, "(rec65)[3]", 3, r.get());
  EXPECT_EQ(a.count(), 3u);
  EXPECT_EQ(a.size(), 15u);
  EXPECT_EQ(a.total_size(), 15u);
  EXPECT_EQ(a.element_type(), r.get());

  std::vector<const Type*> leaves = a.split_type();
  EXPECT_EQ(leaves, (std::vector<const Type*>{i8, i16, i8, i16, i8, i16}));

  uint8_t mem[15] = {};
  // Element i starts at 5 * i, with a at +0 and b at +2.
  const uint64_t offsets[] = {0, 2, 5, 7, 10, 12};
  // Leaf 3, the b of the second element, is the one left unknown.
  for (int i = 0; i < 6; i++) store(leaves[i], mem + offsets[i], 10 * (i + 1), i != 3);
  std::vector<RValue> parts = RValue(&a, mem).split();
  // Asserted because the loop below indexes parts up to 5.
  ASSERT_EQ(parts.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(parts[i].type(), leaves[i]);
    EXPECT_EQ(parts[i].known(), i != 3);
    if (i != 3) {
      EXPECT_EQ(parts[i].to_integer(), 10 * (i + 1));
    }
  }
  EXPECT_EQ(a.value_string_at(mem), "[ { a = 10, b = 20 }, { a = 30, b = Unknown }, "
                                    "{ a = 50, b = 60 } ]");

  // Element 2 from base 4 starts at 4 + 2 * 5 = 14. Its flag offset is 14 + 5 = 19, just past the
  // element, because the record has no known byte itself.
  Variable e = a.subscript_access(2, 4, false, true, 1);
  EXPECT_EQ(e.name(), "#tivak_array_contents");
  EXPECT_EQ(e.type(), r.get());
  EXPECT_EQ(e.offset(), 14u);
  EXPECT_EQ(e.flag_offset(), 19u);
  EXPECT_TRUE(e.in_constant_memory());
  CellSet cells;
  a.collect_flag_offsets(cells, 0);
  EXPECT_EQ(std::set<uint64_t>(cells.begin(), cells.end()), (std::set<uint64_t>{1, 4, 6, 9, 11, 14}));
}

TEST(ReferenceType, DesignatesItsTargetThroughTheAddress) {
  const Type* i32 = T("int32_t");
  Reference ref(70, "(int32_t)&", i32);
  Reference refref(71, "((int32_t)&)&", &ref);
  EXPECT_EQ(ref.size(), 8u);
  EXPECT_EQ(ref.flag_size(), 0u);
  EXPECT_TRUE(ref.is_reference());
  // The value type is found by following nested references down to the first type that is not one.
  EXPECT_EQ(refref.value_type(), i32);
  uint8_t target[5] = {};
  uint8_t* p = target;
  uint8_t cell[8];
  // The cell holds the address of the target as 8 plain bytes, which is all a reference stores.
  std::memcpy(cell, &p, 8);
  // The target is still zeroed, so its known byte is 0; the reference itself has none.
  EXPECT_EQ(ref.value_string_at(cell), "Unknown");
  store(i32, target, 42);
  EXPECT_EQ(ref.value_string_at(cell), "42");
  // The bits given here are the address of the cell holding the reference, not the address of the
  // target.
  EXPECT_EQ(ref.value_string(reinterpret_cast<uint64_t>(cell)), "42");
  uint8_t* designated = nullptr;
  // The target address comes back through the last argument, and the variable has offset 0 because
  // it is relative to that address.
  Variable v = ref.reference_access(cell, true, designated);
  EXPECT_EQ(designated, target);
  EXPECT_EQ(v.name(), "#tivak_deref");
  EXPECT_EQ(v.type(), i32);
  EXPECT_TRUE(v.is_constant());
  EXPECT_FALSE(v.in_constant_memory());
  EXPECT_EQ(v.offset(), 0u);
  CellSet cells;
  // The offset reported is 3 + 8 = 11, the position right after the address, even though
  // flag_size() is 0.
  ref.collect_flag_offsets(cells, 3);
  EXPECT_EQ(std::set<uint64_t>(cells.begin(), cells.end()), (std::set<uint64_t>{11}));
}

TEST(RawType, SplitsItsListOfScalarElements) {
  // Two elements: an int32_t 5 and an unknown uint8_t 7.
  uint8_t block[4 * 3 + 5 + 2] = {};
  // The block starts with the element count, followed by one type id per element; 6 is int32_t and
  // 3 is uint8_t in the type table.
  uint32_t k = 2, id0 = 6, id1 = 3;
  std::memcpy(block, &k, 4);
  std::memcpy(block + 4, &id0, 4);
  std::memcpy(block + 8, &id1, 4);
  // Values begin after the 12 header bytes. The int32_t takes 5 bytes with its known byte, which
  // puts the uint8_t at 17.
  store(T("int32_t"), block + 12, 5);
  store(T("uint8_t"), block + 17, 7, false);
  Raw raw(80, "Raw_19", sizeof block);
  EXPECT_TRUE(raw.is_raw());
  EXPECT_EQ(raw.size(), 19u);
  std::vector<RValue> parts = RValue(&raw, block).split();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].type(), T("int32_t"));
  EXPECT_EQ(parts[0].to_integer(), 5);
  EXPECT_EQ(parts[1].type(), T("uint8_t"));
  EXPECT_TRUE(parts[1].is_unknown());
}

// ---------------------------------------------------------------- values

TEST(RValues, ConstructorsPickTheBuiltinTypeAndExtendTheBits) {
  // Signed values are sign-extended to 64 bits and unsigned ones zero-extended, so int8_t -1
  // becomes all ones while uint8_t 255 stays 255. An RValue prints its bits as signed except for
  // narrower unsigned values, which fit anyway, so the largest uint64_t prints as -1. An unknown
  // value keeps its bits but prints "Unknown".
  struct Case {
    RValue value;
    const char* type;
    uint64_t bits;
    const char* text;
  } cases[] = {
      {RValue(int8_t{-1}, true), "int8_t", ~uint64_t{0}, "-1"},
      {RValue(uint8_t{255}, true), "uint8_t", 255, "255"},
      {RValue(int16_t{-2}, true), "int16_t", ~uint64_t{1}, "-2"},
      {RValue(uint16_t{65535}, true), "uint16_t", 65535, "65535"},
      {RValue(int32_t{-3}, true), "int32_t", static_cast<uint64_t>(-3), "-3"},
      {RValue(uint32_t{4000000000u}, true), "uint32_t", 4000000000u, "4000000000"},
      {RValue(int64_t{-4}, true), "int64_t", static_cast<uint64_t>(-4), "-4"},
      {RValue(~uint64_t{0}, true), "uint64_t", ~uint64_t{0}, "-1"},
      {RValue(7, false), "int32_t", 7, "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.type(), T(c.type)) << c.type;
    EXPECT_EQ(c.value.bits(), c.bits) << c.type;
    EXPECT_EQ(c.value.to_string(), c.text) << c.type;
    EXPECT_TRUE(c.value.is_numeric());
  }
  // Without a value, the bits are 0 and the result is unknown.
  RValue u(T("int16_t"));
  EXPECT_TRUE(u.is_unknown());
  EXPECT_EQ(u.bits(), 0u);
  EXPECT_EQ(u.to_string(), "Unknown");
}

TEST(RValuesDeath, ConversionsThatCannotBeMadeAreFatal) {
  use_colors = false;
  // An unknown value has no integer to give, so callers have to check known() first.
  EXPECT_EXIT(RValue(T("int32_t")).to_integer(), testing::ExitedWithCode(1),
              "\\[error\\] Cannot convert unknown value to integer\\.");
  Enum e(90, "#tivak_enum_A_B_", {"A", "B"});
  // A known enumerator is refused as well: the type decides, even though its bits hold a usable
  // index.
  EXPECT_EXIT(RValue(&e, 1, true).to_integer(), testing::ExitedWithCode(1),
              "cannot convert #tivak_enum_A_B_ to integer\\.");
}

// ---------------------------------------------------------------- refusals

TEST(TypesDeath, UnsupportedOperationsNameTheType) {
  // The messages below are regular expressions, which is why their brackets and parentheses are
  // escaped.
  use_colors = false;
  const Type* v = T("void");
  const Type* i32 = T("int32_t");
  auto r = record(91, {{"x", i32}, {"y", i32}});
  Array a(92, "(int32_t)[3]", 3, i32);
  Enum e(93, "#tivak_enum_A_", {"A"});
  Raw raw(94, "Raw_4", 4);
  uint8_t mem[64] = {};
  uint8_t* out = nullptr;
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { v->set(mem, RValue(1, true)); }, "void does not support set\\(\\)"},
      {[&] { e.set(mem, RValue(1, true)); }, "int32_t cannot be assigned to #tivak_enum_A_"},
      {[&] {
         // The fields are identical to those of rec91, but it is a separate type object, and equal
         // structure is not enough for assignment.
         auto other = record(95, {{"x", i32}, {"y", i32}});
         r->set(mem, RValue(other.get(), mem));
       },
       "rec95 cannot be assigned to rec91"},
      {[&] { i32->field_access(0, 0, false, false, 5); },
       "Line 5: int32_t does not support field access"},
      {[&] { r->field_access(2, 0, false, false, 4); },
       "Line 4 cannot access to field 2 in record with 2 fields"},
      {[&] { i32->field_offset(0); }, "int32_t does not support field offset access"},
      {[&] { i32->subscript_access(0, 0, false, false, 6); },
       "Line: 6 int32_t does not support subscripted access"},
      {[&] { i32->reference_access(mem, false, out); },
       "int32_t does not support reference access"},
      {[&] { v->value_string_at(mem); }, "void does not support value printing"},
      {[&] { raw.value_string(0); }, "Raw_4 does not support value printing"},
      {[&] { i32->field_lookup("x"); }, "int32_t does not support field lookup"},
      {[&] { r->load_code(); }, "rec91 has no load instruction\\."},
      {[&] { v->store_code(); }, "void has no store instruction\\."},
      {[&] { v->rvalue_code(RValue(1, true)); }, "void has no instruction for rvalues\\."},
      {[&] { raw.rvalue_code(RValue(1, true)); },
       "\\[error\\]  raw value should not be treated as an rvalue \\(should have been typecast "
       "before\\)"},
      {[&] { e.integer_at(mem); }, "cannot convert #tivak_enum_A_ to integer\\."},
      {[&] { r->to_integer(0); }, "cannot convert rec91 to integer\\."},
      {[&] { e.real_at(mem); }, "cannot convert #tivak_enum_A_ to real\\."},
      {[&] { v->is_bounded(mem, -3); }, "cannot assess whether some void is bounded by -3"},
      {[&] { v->max_abs_value(mem); }, "cannot compute the value of variable of type void"},
      {[&] { v->split_rvalue(RValue(v)); }, "cannot split rvalue of type void"},
      {[&] { v->split_type(); }, "cannot split type void"},
  };
  for (const Case& c : cases) {
    // Each call runs in a child process, so its exit does not end the loop and its writes to mem
    // do not reach the next case.
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), c.message) << c.message;
  }
}

// An index is checked whole, as the interpreter checks it: its low 32 bits
// alone would take -1 for 4294967295 and 2^32 + 1 for element 1.
TEST(ArrayTypeDeath, AnIndexOutsideTheArrayIsRefusedAsComputed) {
  use_colors = false;
  const Type* i32 = T("int32_t");
  Array a(92, "(int32_t)[3]", 3, i32);
  const int64_t two32 = int64_t{1} << 32;
  // The stride is the element's total size of 5, so from base 8 index 2 lands at 18.
  for (int64_t inside : {int64_t{0}, int64_t{1}, int64_t{2}})
    EXPECT_EQ(a.subscript_access(inside, 8, false, false, 7).offset(),
              8 + uint64_t(inside) * i32->total_size());
  // Covers the first index past the end, negative ones and both extremes. The low 32 bits of 2^32
  // + 2 are 2 and those of the minimum are 0, so both would pass a check on the truncated index.
  const int64_t outside[] = {3,
                             -1,
                             two32,
                             two32 + 1,
                             two32 + 2,
                             -two32 + 1,
                             std::numeric_limits<int64_t>::max() - 1,
                             std::numeric_limits<int64_t>::min()};
  for (int64_t index : outside) {
    // The message must show the full 64-bit index, so a refusal that printed a truncated number
    // fails as well.
    EXPECT_EXIT(a.subscript_access(index, 0, false, false, 7), testing::ExitedWithCode(1),
                "\\[error\\] Line 7: Cannot access index " + std::to_string(index) +
                    " in array of size 3\n")
        << index;
  }
}

TEST(TypesDeath, RawBlockWithANonNumericElementIsFatal) {
  use_colors = false;
  uint8_t block[8] = {};
  // Id 0 is void, which has no value bytes, so the 8-byte block consists of the count and this
  // single id.
  uint32_t k = 1, id = 0;  // void
  std::memcpy(block, &k, 4);
  std::memcpy(block + 4, &id, 4);
  Raw raw(96, "Raw_8", 8);
  EXPECT_EXIT(RValue(&raw, block).split(), testing::ExitedWithCode(1),
              "Unexpected non-numeric type in raw: void");
}
