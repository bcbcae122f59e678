// Byte-code programs: composition and the listing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bytecode/opcodes.hpp"
#include "bytecode/sprogram.hpp"

namespace tivak {
namespace {

// These tests build programs as flat sequences of 64-bit words and check two things: how the words
// are listed as text, and how programs join by copy and by move. The helper here appends one
// single-word program per number, so the listing and composition tests can state their input as
// plain integers. The opcode table is queried directly in between, since the listing depends on
// its names and operand counts.
SProgram program_of(const std::vector<int64_t>& words) {
  SProgram p;
  for (int64_t w : words) p.append(SProgram(w));
  return p;
}

// A word's meaning depends on its position: operands are printed as numbers even when they equal
// an opcode. In {0, 5, 4} the 5 belongs to PUSH and 4 is then POP, while in {21, 4, 5, 12, 24} the
// 4 is one of INDEX's three operands. 36 has no name but still takes the next word, whereas 67
// takes none, so the 0 after it reads as PUSH.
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
      {{67, 0, 22, -1}, "0:\t67\n1:\tPUSH\n2:\t22\n3:\t-1\n"},
      {{64, 8, 65, 8}, "0:\tHOLD\n1:\t8\n2:\tUNHOLD\n3:\t8\n"},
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
    // Number of words after the opcode that belong to it.
    int operands;
  };
  const std::vector<Case> cases = {
      {Opcode::PUSHF, "PUSHF", 1},   {Opcode::PUSHA, "PUSHA", 1},   {Opcode::MEMCPY, "MEMCPY", 1},
      {Opcode::JZ, "JZ", 1},         {Opcode::JZU, "JZU", 1},       {Opcode::JNZU, "JNZU", 1},
      {Opcode::JU, "JU", 1},         {Opcode::JNU, "JNU", 1},       {Opcode::JMP, "JMP", 1},
      {Opcode::LOWER, "LOWER", 0},   {Opcode::BIT_NOT, "BIT_NOT", 0}, {Opcode::BOUNDED, "BOUNDED", 1},
      {Opcode::FIRED, "FIRED", 1},   {Opcode::SCBAD, "SCBAD", 0},   {Opcode::DEADLOCK, "DEADLOCK", 0},
      {Opcode::STARTF, "STARTF", 0}, {Opcode::RET, "RET", 0},       {Opcode::LOADP, "LOADP", 0},
      {Opcode::PRINTV, "PRINTV", 1}, {Opcode::HOLD, "HOLD", 1},     {Opcode::UNHOLD, "UNHOLD", 1},
      {Opcode::JGUESS, "JGUESS", 1},
  };
  for (const Case& c : cases) {
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(opcode_name(static_cast<int64_t>(c.op)), c.name);
    EXPECT_EQ(opcode_operands(static_cast<int64_t>(c.op)), c.operands) << c.name;
  }
  EXPECT_EQ(opcode_name(22), nullptr);
  EXPECT_EQ(opcode_name(36), nullptr);
  // An opcode without a name still needs its operand count, or the listing would lose its place in
  // the words that follow.
  EXPECT_EQ(opcode_operands(36), 1);
  EXPECT_FALSE(is_opcode(22));
  EXPECT_FALSE(is_opcode(67));
  // 66 and 67 pin the upper edge of the range, and 22 is a gap inside it.
  EXPECT_TRUE(is_opcode(66));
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

// Appending a temporary takes its words over: whichever of the two is
// longer keeps its buffer, the result is the same.
TEST(SProgramComposition, AppendingATemporaryKeepsTheOrder) {
  struct Case {
    std::vector<int64_t> first, second;
  };
  const std::vector<Case> cases = {
      {{0, 1}, {24}},          {{24}, {0, 1, 0, 2}}, {{}, {0, 7}},
      {{0, 7}, {}},            {{5, 6}, {7, 8}},     {{}, {}},
  };
  for (const Case& c : cases) {
    SProgram p = program_of(c.first);
    SProgram q = program_of(c.second);
    p.append(std::move(q));
    // Built from the case's own vectors, because q has given up its words by now.
    std::vector<int64_t> both = c.first;
    both.insert(both.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(p.to_vector(), both);
    EXPECT_EQ(p.size(), both.size());
    // The source must end up empty whichever buffer was kept.
    EXPECT_EQ(q.size(), 0u);
  }
}

// A long program that short ones are put in front of, one after another
// (the code of a call nested in many calls), then copied, extended and
// listed.
TEST(SProgramComposition, RepeatedPrependsAndCopies) {
  SProgram p = program_of({4, 4, 4});  // POP POP POP
  std::vector<int64_t> expected = {4, 4, 4};
  for (int64_t i = 0; i < 1000; ++i) {
    SProgram front = program_of({0, i});  // PUSH i
    // The long program is the argument here, so p is emptied and then refilled by the next line.
    front.append(std::move(p));
    p = std::move(front);
    expected.insert(expected.begin(), {0, i});
  }
  EXPECT_EQ(p.to_vector(), expected);
  SProgram copy = p;
  copy.append(Opcode::ADD);
  copy.append(int64_t{9});
  expected.push_back(24);
  expected.push_back(9);
  EXPECT_EQ(copy.to_vector(), expected);
  // expected has grown by two words for the copy; p must still have its 2003, so extending the
  // copy did not reach it.
  EXPECT_EQ(p.size(), expected.size() - 2);
  SProgram small = program_of({0, 3});
  small.append(std::move(p));
  // The last prepend, i = 999, comes first in p and is renumbered from 2 behind the two new words;
  // these four lines take 8 + 5 + 8 + 7 = 28 characters.
  EXPECT_EQ(small.to_string().substr(0, 28), "0:\tPUSH\n1:\t3\n2:\tPUSH\n3:\t999\n");
}

}  // namespace
}  // namespace tivak
