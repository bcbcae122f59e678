// Variable layout (state variables first, later ones shifting the others),
// restricted copies, scopes and context copies.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "language/type.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

using namespace tivak;

namespace {

// The type is a name to be looked up in type_table, and state decides whether the variable goes to
// the front of the memory.
struct Decl {
  const char* name;
  const char* type;
  bool state;
};

// For a scalar the flag byte follows the value, so flag_offset is offset plus the size of the
// type: an int16_t at 7 has its flag at 9.
struct Expect {
  const char* name;
  uint64_t offset, flag_offset;
};

// The offsets 99 are overwritten when the list lays the variable out. Ids follow the order of
// declaration, so they match neither the list order nor the memory order once state variables are
// mixed in.
VariableList layout(const std::vector<Decl>& decls) {
  VariableList list;
  uint32_t id = 0;
  for (const Decl& d : decls) {
    list.add(Variable(id++, d.name, type_table.find(d.type), false, false, 99, 99, nullptr, false,
                      d.state));
  }
  return list;
}

std::vector<std::string> names(const VariableList& list) {
  std::vector<std::string> out;
  for (const Variable& v : list) out.push_back(v.name());
  return out;
}

// Gives a distinct address to serve as a block's identity. It points to an int, so the result may
// be compared but must not be dereferenced.
instruction::Block* block(int& tag) { return reinterpret_cast<instruction::Block*>(&tag); }

}  // namespace

TEST(VariableList, StateVariablesComeFirstAndShiftTheOthers) {
  struct Case {
    std::vector<Decl> decls;
    std::vector<Expect> expect;
    std::vector<std::string> order;
    // First case: c starts at 0 with 3 bytes. State variable a takes 0 to 4 and pushes c to 5,
    // then b takes 5 and 6 and pushes c to 7. State size is 7 and memory size 10. In memory state
    // variables keep their order of arrival, but in the list a new one goes to the front, hence b,
    // a, c.
    uint64_t state_size, memory_size;
  } cases[] = {
      {{{"c", "int16_t", false}, {"a", "int32_t", true}, {"b", "int8_t", true}},
       {{"a", 0, 4}, {"b", 5, 6}, {"c", 7, 9}},
       {"b", "a", "c"},
       7,
       10},
      {{{"x", "int32_t", false}, {"y", "uint8_t", false}},
       {{"x", 0, 4}, {"y", 5, 6}},
       {"x", "y"},
       0,
       7},
      {{{"s", "int64_t", true}, {"n", "int8_t", false}, {"t", "int16_t", true}},
       {{"s", 0, 8}, {"t", 9, 11}, {"n", 12, 13}},
       {"t", "s", "n"},
       12,
       14},
      {{}, {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    VariableList list = layout(c.decls);
    EXPECT_EQ(list.count(), c.decls.size());
    EXPECT_EQ(list.state_size(), c.state_size);
    EXPECT_EQ(list.memory_size(), c.memory_size);
    EXPECT_EQ(names(list), c.order);
    for (const Expect& e : c.expect) {
      // Looks variables up by name because the list order differs from the order of the
      // expectations. The comparison of names above ensures that none is missing.
      for (const Variable& v : list) {
        if (v.name() != e.name) continue;
        EXPECT_EQ(v.offset(), e.offset) << e.name;
        EXPECT_EQ(v.flag_offset(), e.flag_offset) << e.name;
      }
    }
  }
}

TEST(VariableList, TextsFollowListOrder) {
  VariableList list = layout({{"c", "int16_t", false}, {"a", "int32_t", true}, {"b", "int8_t", true}});
  EXPECT_EQ(list.to_string(),
            "// variable b (id 2 offset 5) \n"
            "// variable a (id 1 offset 0) \n"
            "// variable c (id 0 offset 7) \n");
  // A zero flag byte means unknown, so a zeroed memory has no known value. Calling set writes the
  // value and raises the flag, which is why a then prints -12 while b stays Unknown. The variable
  // c is not part of the state and is not printed.
  uint8_t mem[10] = {};
  type_table.int32_type()->set(mem, RValue(-12, true));
  EXPECT_EQ(list.state_to_string(mem), "b=Unknown a=-12 ");
  EXPECT_FALSE(list.bounded(100, mem));  // b unknown
  // The size is taken without its sign, so -12 counts as 12, and the unknown b does not prevent an
  // answer. The limit of bounded is inclusive: once b is known, 12 passes and 11 fails.
  EXPECT_EQ(list.max_value(mem), 12);
  type_table.int8_type()->set(mem + 5, RValue(int8_t{3}, true));
  EXPECT_TRUE(list.bounded(12, mem));
  EXPECT_FALSE(list.bounded(11, mem));
}

TEST(VariableList, CopiesKeepOffsetsRestrictedCopiesLayOutAnew) {
  VariableList list = layout({{"c", "int16_t", false}, {"a", "int32_t", true}, {"b", "int8_t", true}});
  VariableList copy(list);
  // The last added variable is not carried over, so it must not be asked of a copy until something
  // is added to it.
  EXPECT_EQ(copy.last(), nullptr);
  EXPECT_EQ(names(copy), names(list));
  EXPECT_EQ(copy.memory_size(), 10u);

  // Cells 4 and 6 are the flags of a and b, so c is dropped. The source is walked in list order: b
  // is added first and gets 0, then a gets 2 and goes to the front. That reverses the list and
  // gives other offsets than in the source.
  VariableList restricted(list, CellSet{4, 6});
  EXPECT_EQ(names(restricted), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(restricted.count(), 2u);
  EXPECT_EQ(restricted.state_size(), 7u);
  EXPECT_EQ(restricted.memory_size(), 7u);
  for (const Variable& v : restricted) {
    EXPECT_EQ(v.offset(), v.name() == "b" ? 0u : 2u) << v.name();
  }
}

TEST(VariableList, NoStateVariablesMeansBoundedAndZero) {
  VariableList list = layout({{"x", "int32_t", false}});
  uint8_t mem[5] = {};
  EXPECT_TRUE(list.bounded(0, mem));
  EXPECT_EQ(list.max_value(mem), 0);
  EXPECT_EQ(list.state_to_string(mem), "");
}

TEST(VariableList, UtilityStateVariablesAreSkippedByBoundChecks) {
  VariableList list;
  // The last two arguments make obs a utility and a state variable. An ordinary state variable
  // with an unknown value would make bounded return false, as b does above.
  list.add(Variable(0, "obs", type_table.int32_type(), false, false, 0, 0, nullptr, true, true));
  uint8_t mem[5] = {};  // obs unknown
  EXPECT_TRUE(list.bounded(0, mem));
  EXPECT_EQ(list.max_value(mem), 0);
}

TEST(Variable, CellsUnknownAndParts) {
  Record r(200, "struct {x:int32_t,y:int8_t}");
  r.add_field("x", type_table.int32_type());
  r.add_field("y", type_table.int8_type());
  // Record fields carry their own flags: x has its value at 3 and flag at 7, y its value at 8 and
  // flag at 9. The cells of r are therefore 7 and 9, and the record has no single flag of its own.
  Variable rv(1, "r", &r, false, false, 3, 3 + r.size(), nullptr, false, true);
  uint8_t mem[16] = {};
  EXPECT_FALSE(rv.is_unknown(mem));  // never unknown as a whole
  EXPECT_EQ(rv.value_string(mem), "{ x = Unknown, y = Unknown }");
  CellSet cells;
  rv.add_cells(cells);
  EXPECT_EQ(cells, (CellSet{7, 9}));
  Variable y = rv.field(1, 0);
  EXPECT_EQ(y.offset(), 8u);
  EXPECT_EQ(y.flag_offset(), 9u);

  Variable k(2, "k", type_table.int32_type(), true, true, 0, 4, nullptr, false, false);
  CellSet none;
  k.add_cells(none);
  // A constant contributes no cells, even though it has a flag at offset 4.
  EXPECT_TRUE(none.empty());

  Array a(201, "(int8_t)[4]", 4, type_table.int8_type());
  Variable av(3, "a", &a, false, false, 2, 10, nullptr, false, false);
  // Each int8_t element takes 2 bytes, its value and its flag. Element 3 therefore starts at 2 + 3
  // * 2 = 8 with its flag at 9, and the four elements make up the value size of 8 with no flag for
  // the whole array.
  Variable e = av.subscript(3, 0);
  EXPECT_EQ(e.offset(), 8u);
  EXPECT_EQ(e.flag_offset(), 9u);
  EXPECT_EQ(av.base_type(), &a);
  EXPECT_EQ(av.value_size(), 8u);
  EXPECT_EQ(av.flag_size(), 0u);
}

TEST(VContext, DeclaresIndexesAndFindsVisibleDeclarations) {
  current_cts = nullptr;
  VContext ctx(0);
  int b1 = 0, b2 = 0;
  ctx.declare("x", type_table.int_type(), false, false, nullptr, false, true);
  Variable* top = ctx.last_declared();
  ctx.declare("x", type_table.int_type(), false, false, block(b1), false, false);
  Variable* inner = ctx.last_declared();
  EXPECT_EQ(top->id(), 0u);
  EXPECT_EQ(inner->id(), 1u);
  // A plain find gives the latest declaration of the name, whatever its block.
  EXPECT_EQ(ctx.find("x"), inner);
  EXPECT_EQ(ctx.find("nope"), nullptr);
  // A null entry stands for the top level. With b1 open too, the inner x hides the top one. The
  // list with b2 alone lacks the null entry, so not even the top x is visible. A null list applies
  // no filter.
  std::vector<instruction::Block*> open_top = {nullptr};
  std::vector<instruction::Block*> open_b1 = {nullptr, block(b1)};
  std::vector<instruction::Block*> open_b2 = {block(b2)};
  EXPECT_EQ(ctx.find_visible("x", &open_top), top);
  EXPECT_EQ(ctx.find_visible("x", &open_b1), inner);
  EXPECT_EQ(ctx.find_visible("x", &open_b2), nullptr);
  EXPECT_EQ(ctx.find_visible("x", nullptr), inner);
  EXPECT_EQ(ctx.find_by_id(0), top);
  EXPECT_EQ(ctx.find_by_id(1), inner);
  EXPECT_EQ(ctx.find_by_id(2), nullptr);

  ctx.declare("k", type_table.int_type(), true, true, nullptr, false, false);
  EXPECT_EQ(ctx.last_declared()->name(), "k");
  EXPECT_EQ(ctx.constants().count(), 1u);
  EXPECT_EQ(ctx.variables().count(), 2u);
  EXPECT_EQ(ctx.next_id(), 3u);
}

TEST(VContext, AddVariableKeepsItsIdAndRaisesTheNextId) {
  struct Case {
    uint32_t id;
    uint32_t next_after;
  } cases[] = {{41, 42}, {3, 7}};
  for (const Case& c : cases) {
    VContext ctx(7);
    ctx.add_variable(Variable(c.id, "v", type_table.int_type(), false, false, 50, 54, nullptr,
                              false, false));
    EXPECT_EQ(ctx.next_id(), c.next_after);
    ASSERT_NE(ctx.find_by_id(c.id), nullptr);
    EXPECT_EQ(ctx.find_by_id(c.id)->offset(), 0u);  // laid out anew
    EXPECT_EQ(ctx.last_declared(), ctx.find_by_id(c.id));
  }
}

TEST(VContext, CopiesRebuildIndexesAndOwnTheirConstantImage) {
  current_cts = nullptr;
  VContext ctx(0);
  VContext bare(ctx);
  EXPECT_EQ(bare.constant_image(), nullptr);

  ctx.declare("a", type_table.int_type(), false, false, nullptr, false, true);
  ctx.declare("k", type_table.int_type(), true, true, nullptr, false, false);
  ctx.grow_constant_image();
  ASSERT_NE(ctx.constant_image(), nullptr);
  EXPECT_EQ(ctx.constant_image_size(), 5u);
  type_table.int_type()->set(ctx.constant_image(), RValue(9, true));

  VContext copy(ctx);
  EXPECT_EQ(copy.last_declared(), nullptr);
  ASSERT_NE(copy.constant_image(), nullptr);
  EXPECT_NE(copy.constant_image(), ctx.constant_image());
  EXPECT_EQ(std::memcmp(copy.constant_image(), ctx.constant_image(), 5), 0);
  ASSERT_NE(copy.find_by_id(0), nullptr);
  EXPECT_NE(copy.find_by_id(0), ctx.find_by_id(0));
  EXPECT_EQ(copy.find_by_id(0)->name(), "a");
  EXPECT_EQ(copy.find("k")->id(), 1u);
  EXPECT_EQ(copy.next_id(), 2u);

  // An empty cell set removes the variables but leaves the constants with their ids and image, so
  // k keeps id 1 although a is gone.
  VContext restricted(ctx, CellSet{});
  EXPECT_EQ(restricted.variables().count(), 0u);
  EXPECT_EQ(restricted.find("a"), nullptr);
  EXPECT_EQ(restricted.find("k")->id(), 1u);
  EXPECT_EQ(std::memcmp(restricted.constant_image(), ctx.constant_image(), 5), 0);
}

TEST(VContext, GrowingTheConstantImageKeepsItsBytes) {
  current_cts = nullptr;
  VContext ctx(0);
  ctx.declare("k1", type_table.int8_type(), true, true, nullptr, false, false);
  ctx.grow_constant_image();
  // Writes k1 by hand: its value byte, then its flag. Declaring k2 adds 4 + 1 bytes, so the image
  // grows from 2 to 7. The added bytes must be zero, as that leaves k2 unknown until it is set.
  ctx.constant_image()[0] = 7;
  ctx.constant_image()[1] = 1;
  ctx.declare("k2", type_table.int32_type(), true, true, nullptr, false, false);
  ctx.grow_constant_image();
  EXPECT_EQ(ctx.constant_image_size(), 7u);
  EXPECT_EQ(ctx.constant_image()[0], 7);
  EXPECT_EQ(ctx.constant_image()[1], 1);
  for (int i = 2; i < 7; i++) EXPECT_EQ(ctx.constant_image()[i], 0);
}
