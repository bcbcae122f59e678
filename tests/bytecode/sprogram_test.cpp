// Byte-code programs: composition and the listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/opcodes.hpp"
#include "bytecode/sprogram.hpp"

namespace tivak {
namespace {

SProgram program_of(const std::vector<int64_t>& words) {
  SProgram p;
  for (int64_t w : words) p.append(SProgram(w));
  return p;
}

TEST(SProgramListing, Cases) {
  struct Case {
    std::vector<int64_t> words;
    std::string listing;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{0, 5, 4}, "0:\tPUSH\n1:\t5\n2:\tPOP\n"},
      {{21, 4, 5, 12, 24}, "0:\tINDEX\n1:\t4\n2:\t5\n3:\t12\n4:\tADD\n"},
      {{36, 4, 6}, "0:\t36\n1:\t4\n2:\tTOP\n"},
      {{64, 0, 22, -1}, "0:\t64\n1:\tPUSH\n2:\t22\n3:\t-1\n"},
      {{63, 9, 62}, "0:\tPRINTV\n1:\t9\n2:\tPRINT\n"},
      {{59, 3, 1, 8, 62, 56, 1}, "0:\tSTEPS\n1:\t3\n2:\t1\n3:\tSTORE8_\n4:\tPRINT\n5:\tENDF\n6:\t1\n"},
      {{0, 56, 49, 12, 50, 3}, "0:\tPUSH\n1:\t56\n2:\tADDR\n3:\t12\n4:\tADDRC\n5:\t3\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(program_of(c.words).to_string(), c.listing);
}

TEST(SProgramListing, EveryNamedOpcodeListsItsMnemonic) {
  struct Case {
    Opcode op;
    const char* name;
    int operands;
  };
  const std::vector<Case> cases = {
      {Opcode::PUSHF, "PUSHF", 1},   {Opcode::PUSHA, "PUSHA", 1},   {Opcode::MEMCPY, "MEMCPY", 1},
      {Opcode::JZ, "JZ", 1},         {Opcode::JZU, "JZU", 1},       {Opcode::JNZU, "JNZU", 1},
      {Opcode::JU, "JU", 1},         {Opcode::JNU, "JNU", 1},       {Opcode::JMP, "JMP", 1},
      {Opcode::LOWER, "LOWER", 0},   {Opcode::BIT_NOT, "BIT_NOT", 0}, {Opcode::BOUNDED, "BOUNDED", 1},
      {Opcode::FIRED, "FIRED", 1},   {Opcode::SCBAD, "SCBAD", 0},   {Opcode::DEADLOCK, "DEADLOCK", 0},
      {Opcode::STARTF, "STARTF", 0}, {Opcode::RET, "RET", 0},       {Opcode::LOADP, "LOADP", 0},
      {Opcode::PRINTV, "PRINTV", 1},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(opcode_name(static_cast<int64_t>(c.op)), c.name);
    EXPECT_EQ(opcode_operands(static_cast<int64_t>(c.op)), c.operands) << c.name;
  }
  EXPECT_EQ(opcode_name(22), nullptr);
  EXPECT_EQ(opcode_name(36), nullptr);
  EXPECT_EQ(opcode_operands(36), 1);
  EXPECT_FALSE(is_opcode(22));
  EXPECT_FALSE(is_opcode(64));
  EXPECT_TRUE(is_opcode(63));
  EXPECT_FALSE(is_opcode(-1));
  EXPECT_TRUE(is_opcode(62));
}

TEST(SProgramComposition, AppendAndSizes) {
  SProgram a = program_of({0, 1});
  SProgram b;
  b.append(Opcode::ADD);
  SProgram c;
  c.append(a);
  c.append(SProgram());
  c.append(b);
  EXPECT_EQ(c.size(), a.size() + b.size());
  EXPECT_EQ(c.to_vector(), (std::vector<int64_t>{0, 1, 24}));
  EXPECT_EQ(a.to_vector(), (std::vector<int64_t>{0, 1}));  // unchanged by being appended
  SProgram before = c;
  c.append(SProgram());
  EXPECT_EQ(c.to_vector(), before.to_vector());
}

}  // namespace
}  // namespace tivak
