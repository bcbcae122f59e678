// The interpreter on hand-written programs: control flow, frames, three-valued
// arithmetic, memory access with address guesses, state queries, the fatal
// failures, and the runs an interrupt cuts short.

#include "bytecode/execution_stack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bytecode/opcodes.hpp"
#include "bytecode/state_queries.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"

namespace tivak {
namespace {

using O = Opcode;
// Programs are flat lists of 64-bit words in which opcodes and operands mix, so an opcode must be
// cast before it can stand beside its operands.
constexpr int64_t op(O o) { return static_cast<int64_t>(o); }

// The two ends of the signed range feed the wrapping cases: kMax + 1 must give kMin, kMin - 1 must
// give kMax, and kMin divided by -1, whose true quotient does not fit, must give kMin again.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A state answering the five queries from its fields.
struct FakeState : StateQueries {
  // Both pointers stay null in this test: the image a program works on reaches the interpreter as
  // an argument of run, not through this object.
  uint8_t* memory = nullptr;
  uint8_t* constants = nullptr;
  bool is_deadlock = false;
  bool no_control = false;
  // Bound, depth and fired are unsigned 32-bit while the queries for bound and depth take a signed
  // 64-bit k. The field widens to 64 bits in the comparison, so a negative k compares as less than
  // any field value.
  uint32_t bound = 0;
  uint32_t depth = 0;
  uint32_t fired = 0;
  uint8_t* state_memory() const override { return memory; }
  uint8_t* constant_memory() const override { return constants; }
  bool deadlock() const override { return is_deadlock; }
  bool no_control_enabled() const override { return no_control; }
  bool bounded(int64_t k) const override { return k >= bound; }
  // With strict set, a depth equal to k no longer counts. At depth 3, k = 3 gives true when strict
  // is false and false when it is true; at depth 0, strict with k = 0 is false.
  bool depth_within(int64_t k, bool strict) const override {
    return strict ? depth < k : depth <= k;
  }
  bool last_fired_is(uint32_t t) const override { return t == fired; }
};

// Memory layout shared by the memory cases (offsets in a 160-byte image):
//   a    int32_t[4]              at 0   (elements every 5 bytes)
//   m    int8_t[3][4]            at 20  (rows every 8 bytes, elements every 2)
//   i    int32_t                 at 50  (unknown unless set)
//   j    int32_t                 at 55
//   rec  {int8_t f; int16_t g}   at 60  (f at +0, g at +2; 5 bytes)
//   ar   rec[3]                  at 70  (elements every 5 bytes)
//   p    reference cell          at 90  (8 bytes)
//   ar2  {int8_t h; rec f}[3]    at 100 (elements every 7 bytes, f at +2)
//   y    int32_t                 at 125
constexpr int64_t A = 0, M = 20, I = 50, J = 55, REC = 60, AR = 70, P = 90, AR2 = 100, Y = 125;

using Image = std::vector<uint8_t>;

// A cell is its value bytes followed by one known byte, so an int32_t takes 5 bytes: put32(m, 5,
// 2) fills bytes 5 to 8 and sets the flag at 9. The copy goes through memcpy because offsets such
// as 5 are not aligned for an int32_t.
void put32(Image& m, int64_t at, int32_t v, bool known = true) {
  std::memcpy(&m[at], &v, 4);
  m[at + 4] = known ? 1 : 0;
}
// Reads the value bytes alone and ignores the known byte. A check that cares whether the cell is
// known must also look at m[at + 4].
int32_t get32(const Image& m, int64_t at) {
  int32_t v;
  std::memcpy(&v, &m[at], 4);
  return v;
}
void put8(Image& m, int64_t at, int8_t v, bool known = true) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = known ? 1 : 0;
}
// Takes 3 bytes with the flag. For rec, g sits at 62 and 63 with its flag at 64, which together
// with the 2 bytes of f makes the record's 5 bytes.
void put16(Image& m, int64_t at, int16_t v, bool known = true) {
  std::memcpy(&m[at], &v, 2);
  m[at + 2] = known ? 1 : 0;
}

// a = {1, 2, 3, 4}; every m element 7; rec = {5, 6}; ar elements {k, 10k};
// ar2 elements {h = 20 + k, f = {k, k}}; all known.
void fill(Image& m) {
  // The elements land at offsets 0, 5, 10 and 15. The cells i, j and y are not written here, so on
  // a fresh image their known bytes stay 0; the cases that need an unknown index depend on that.
  for (int k = 0; k < 4; ++k) put32(m, A + 5 * k, k + 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) put8(m, M + 8 * r + 2 * c, 7);
  put8(m, REC, 5);
  put16(m, REC + 2, 6);
  // For k = 2 this writes ar[2] at 80 with g = 20 at 82, and ar2[2] at 114 with h = 22, its f.f =
  // 2 at 116 and its f.g = 2 at 118. The values differ between elements, so a copy from the wrong
  // one shows.
  for (int k = 0; k < 3; ++k) {
    put8(m, AR + 5 * k, static_cast<int8_t>(k));
    put16(m, AR + 5 * k + 2, static_cast<int16_t>(10 * k));
    put8(m, AR2 + 7 * k, static_cast<int8_t>(20 + k));
    put8(m, AR2 + 7 * k + 2, static_cast<int8_t>(k));
    put16(m, AR2 + 7 * k + 4, static_cast<int16_t>(k));
  }
}

// The loop runs to b == width inclusive so that the known byte after the value is checked too: for
// width 4 it looks at 5 bytes. A known 0 therefore fails the test.
bool unknown_zero(const Image& m, int64_t at, int width) {
  for (int b = 0; b <= width; ++b)
    if (m[at + b] != 0) return false;
  return true;
}

// Words that leave the address of a[i] (i unknown) on the stack.
std::vector<int64_t> a_of_i() {
  return {op(O::ADDR), A, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 4, 5, 9};
}

// The first list is taken by value and extended, so the caller's list is not changed. Programs of
// three or more parts nest the calls.
std::vector<int64_t> cat(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The value matters even when known is false: an unknown cell still carries bits, and the tables
// state them. EQ of two unknown zeros, for instance, is expected as 1 with known false.
struct Outcome {
  int64_t value;
  bool known;
};

// Runs on a private stack; with `top`, the result is the top cell.
struct Machine {
  // The flag is global, and the expected messages and printed text contain no colour codes, so it
  // is cleared before anything runs.
  Machine() { use_colors = false; }
  // The capacity is part of the tests: the overflow program pushes 1025 cells, one more than fits.
  ExecutionStack stack{1024};
  // Zero bytes mean that each cell starts as an unknown 0, since its known byte is 0 as well.
  Image memory = Image(160, 0);
  RValue result{int32_t{0}, false};
  // Stack and memory belong to the machine and carry over from one call to the next, so a second
  // call sees the cells and bytes the first one left. With with_memory false the run gets a null
  // image.
  void go(const std::vector<int64_t>& words, bool with_memory = true,
          const StateQueries* state = nullptr) {
    result = stack.run(words, with_memory ? memory.data() : nullptr, nullptr, state);
  }
};

// Each row runs on a fresh machine and ends in TOP, which hands over the upper cell and leaves the
// stack empty. The result is compared in four ways: raw bits, known flag, type, and what remains
// on the stack.
TEST(Interpreter, ValueCases) {
  struct Case {
    const char* name;
    // Operands can hold any number, even that of an opcode. The row with 56 as an operand checks
    // that a RET looking for its ENDF steps over whole instructions and does not match single
    // words.
    std::vector<int64_t> words;
    Outcome expected;
  };
  const int64_t U = op(O::PUSHU);
  // A jump offset counts from the operand word, so 1 means the next instruction. In the count-down
  // row JMP has its operand at word 9, and 9 - 7 = 2 is the DUP; the JZ operand at word 4 gives 4
  // + 6 = 10, the final TOP. JZ and JNZ pop the cell they test, while JZU and JNZU leave it for
  // the code that follows or the target.
  const std::vector<Case> cases = {
      // Decoding and jumps.
      {"JZ 1 on a zero continues and pops", {op(O::PUSH), 5, op(O::PUSH), 0, op(O::JZ), 1, op(O::TOP)}, {5, true}},
      {"JZ 1 on a non-zero continues and pops", {op(O::PUSH), 5, op(O::PUSH), 3, op(O::JZ), 1, op(O::TOP)}, {5, true}},
      {"JZ forward over four words",
       {op(O::PUSH), 0, op(O::JZ), 4, op(O::PUSH), 1, op(O::TOP), op(O::PUSH), 2, op(O::TOP)}, {2, true}},
      {"JNZ forward", {op(O::PUSH), 9, op(O::JNZ), 4, op(O::PUSH), 1, op(O::TOP), op(O::PUSH), 2, op(O::TOP)}, {2, true}},
      {"JMP back counts down to 0",
       {op(O::PUSH), 3, op(O::DUP), op(O::JZ), 6, op(O::PUSH), 1, op(O::SUB), op(O::JMP), -7, op(O::TOP)}, {0, true}},
      {"JZU keeps a known non-zero and falls through",
       {op(O::PUSH), 4, op(O::JZU), 4, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {5, true}},
      {"JZU jumps on an unknown and keeps it", {U, op(O::JZU), 4, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {0, false}},
      {"JNZU falls through on a known 0", {op(O::PUSH), 0, op(O::JNZU), 4, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {1, true}},
      {"JNZU jumps on a known 2", {op(O::PUSH), 2, op(O::JNZU), 4, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {2, true}},
      {"JU jumps on unknown", {op(O::PUSH), 8, U, op(O::JU), 3, op(O::PUSH), 1, op(O::TOP), op(O::TOP)}, {8, true}},
      {"JNU jumps on known", {op(O::PUSH), 8, op(O::PUSH), 0, op(O::JNU), 3, op(O::PUSH), 1, op(O::TOP), op(O::TOP)}, {8, true}},
      // Constants.
      {"PUSH -1 sets all bits", {op(O::PUSH), -1, op(O::TOP)}, {-1, true}},
      {"PUSHF 7 is the real 7.0", {op(O::PUSHF), 7, op(O::TOP)}, {0x40E00000, true}},
      {"PUSHF 2^24+1 rounds to 2^24", {op(O::PUSHF), (1 << 24) + 1, op(O::TOP)}, {0x4B800000, true}},
      {"PUSHU is an unknown 0", {U, op(O::TOP)}, {0, false}},
      {"DUP copies the flag", {U, op(O::DUP), op(O::TOP)}, {0, false}},
      {"TOP takes the upper of two cells", {op(O::PUSH), 1, op(O::PUSH), 2, op(O::TOP)}, {2, true}},
      // Inlined calls.
      {"ENDF 1 right after STARTF gives an unknown", {op(O::STARTF), op(O::ENDF), 1, op(O::TOP)}, {0, false}},
      {"ENDF 0 leaves the height", {op(O::PUSH), 3, op(O::STARTF), op(O::ENDF), 0, op(O::TOP)}, {3, true}},
      {"operand words equal to ENDF do not end the function",
       {op(O::STARTF), op(O::PUSH), 4, op(O::RET), op(O::PUSH), 56, op(O::ADDR), 56, op(O::ENDF), 1, op(O::TOP)}, {4, true}},
      {"RET skips a nested call and the code after it",
       {op(O::STARTF), op(O::PUSH), 1, op(O::RET), op(O::STARTF), op(O::PUSH), 9, op(O::RET), op(O::ENDF), 1,
        op(O::PUSH), 8, op(O::ENDF), 1, op(O::TOP)}, {1, true}},
      {"a body ending without return still closes with ENDF 1",
       {op(O::PUSH), 6, op(O::STARTF), op(O::PUSH), 2, op(O::POP), op(O::ENDF), 1, op(O::ADD), op(O::TOP)}, {6, false}},
      {"ENDF 1 keeps only the top cell above the frame",
       {op(O::PUSH), 5, op(O::STARTF), op(O::PUSH), 7, op(O::PUSH), 4, op(O::ENDF), 1, op(O::ADD), op(O::TOP)}, {9, true}},
      {"ENDF 0 drops what the body left",
       {op(O::PUSH), 5, op(O::STARTF), op(O::PUSH), 7, op(O::ENDF), 0, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {6, true}},
      // Arithmetic, wrapping in 64 bits.
      {"MOD -7 2", {op(O::PUSH), -7, op(O::PUSH), 2, op(O::MOD), 1, op(O::TOP)}, {-1, true}},
      {"DIV -7 2", {op(O::PUSH), -7, op(O::PUSH), 2, op(O::DIV), 1, op(O::TOP)}, {-3, true}},
      {"least value DIV -1 is itself", {op(O::PUSH), kMin, op(O::PUSH), -1, op(O::DIV), 1, op(O::TOP)}, {kMin, true}},
      {"least value MOD -1 is 0", {op(O::PUSH), kMin, op(O::PUSH), -1, op(O::MOD), 1, op(O::TOP)}, {0, true}},
      {"ADD wraps", {op(O::PUSH), kMax, op(O::PUSH), 1, op(O::ADD), op(O::TOP)}, {kMin, true}},
      {"SUB wraps", {op(O::PUSH), kMin, op(O::PUSH), 1, op(O::SUB), op(O::TOP)}, {kMax, true}},
      {"MUL wraps", {op(O::PUSH), kMax, op(O::PUSH), 2, op(O::MUL), op(O::TOP)}, {-2, true}},
      {"SHIFTL wraps", {op(O::PUSH), 3, op(O::PUSH), 63, op(O::SHIFTL), op(O::TOP)}, {kMin, true}},
      {"SHIFTL by 65 shifts by 1", {op(O::PUSH), 3, op(O::PUSH), 65, op(O::SHIFTL), op(O::TOP)}, {6, true}},
      {"SHIFTR is arithmetic", {op(O::PUSH), -8, op(O::PUSH), 1, op(O::SHIFTR), op(O::TOP)}, {-4, true}},
      {"MIN is signed", {op(O::PUSH), -1, op(O::PUSH), 2, op(O::MIN), op(O::TOP)}, {-1, true}},
      {"MAX is signed", {op(O::PUSH), -1, op(O::PUSH), 2, op(O::MAX), op(O::TOP)}, {2, true}},
      {"LEQ is signed", {op(O::PUSH), -1, op(O::PUSH), 0, op(O::LEQ), op(O::TOP)}, {1, true}},
      {"BIT_AND", {op(O::PUSH), 12, op(O::PUSH), 10, op(O::BIT_AND), op(O::TOP)}, {8, true}},
      {"BIT_OR", {op(O::PUSH), 12, op(O::PUSH), 10, op(O::BIT_OR), op(O::TOP)}, {14, true}},
      // Three-valued rules.
      {"known 0 times unknown is a known 0", {op(O::PUSH), 0, U, op(O::MUL), op(O::TOP)}, {0, true}},
      {"unknown times known 0 is a known 0", {U, op(O::PUSH), 0, op(O::MUL), op(O::TOP)}, {0, true}},
      {"known 1 times unknown stays unknown", {op(O::PUSH), 1, U, op(O::MUL), op(O::TOP)}, {0, false}},
      {"AND of a known 0 and unknown is a known 0", {U, op(O::PUSH), 0, op(O::AND), op(O::TOP)}, {0, true}},
      {"AND of a known 1 and unknown is unknown", {op(O::PUSH), 1, U, op(O::AND), op(O::TOP)}, {0, false}},
      {"OR of a known 1 and unknown is a known 1", {op(O::PUSH), 1, U, op(O::OR), op(O::TOP)}, {1, true}},
      {"OR of a known 2 and unknown stays unknown", {op(O::PUSH), 2, U, op(O::OR), op(O::TOP)}, {2, false}},
      {"OR of a known 0 and unknown is unknown", {op(O::PUSH), 0, U, op(O::OR), op(O::TOP)}, {0, false}},
      {"EQ of two unknowns is unknown", {U, U, op(O::EQ), op(O::TOP)}, {1, false}},
      {"ADD with an unknown is unknown", {op(O::PUSH), 2, U, op(O::ADD), op(O::TOP)}, {2, false}},
      {"NOT keeps the flag", {U, op(O::NOT), op(O::TOP)}, {1, false}},
      {"NOT of a known 5", {op(O::PUSH), 5, op(O::NOT), op(O::TOP)}, {0, true}},
      {"BIT_NOT keeps the flag", {U, op(O::BIT_NOT), op(O::TOP)}, {-1, false}},
      {"DIV by an unknown 0 keeps the dividend, unknown", {op(O::PUSH), 7, U, op(O::DIV), 1, op(O::TOP)}, {7, false}},
      {"MOD by an unknown 0 keeps the dividend, unknown", {op(O::PUSH), 7, U, op(O::MOD), 1, op(O::TOP)}, {7, false}},
      {"DIV of an unknown by 2 is unknown", {U, op(O::PUSH), 2, op(O::DIV), 1, op(O::TOP)}, {0, false}},
      // State queries outside a state cannot be answered.
      {"DEADLOCK without a state is unknown", {op(O::DEADLOCK), op(O::TOP)}, {0, false}},
      {"STEPS without a state is unknown", {op(O::STEPS), 3, 0, op(O::TOP)}, {0, false}},
  };
  // A new machine for each row keeps a failing program from leaving cells or frames that would
  // disturb the next row.
  for (const Case& c : cases) {
    Machine r;
    r.go(c.words);
    // Bits are compared raw, so a real appears as its single-precision pattern: 7.0 is 0x40E00000.
    // An integer beyond 24 bits of precision rounds on the way, which is why 2^24 + 1 is expected
    // as the pattern of 2^24.
    EXPECT_EQ(r.result.bits(), static_cast<uint64_t>(c.expected.value)) << c.name;
    EXPECT_EQ(r.result.known(), c.expected.known) << c.name;
    // The type is int64_t even for the rows that push a real, because TOP returns the cell and the
    // cell does not record what kind of value it holds.
    EXPECT_EQ(r.result.type(), type_table.int64_type()) << c.name;
    // Some programs leave cells below the one TOP takes, such as the row that pushes 1 and then 2.
    // A height of 0 shows that TOP drops those too.
    EXPECT_EQ(r.stack.height(), 0u) << c.name;
    EXPECT_EQ(r.stack.open_frames(), 0u) << c.name;
  }
}

TEST(Interpreter, StateQueries) {
  FakeState s;
  // The fields are chosen to give both answers across the rows. The two flags differ (is_deadlock
  // is true, no_control stays false), so DEADLOCK and SCBAD would not both pass if they read the
  // same one.
  s.depth = 3;
  s.is_deadlock = true;
  s.fired = 4;
  s.bound = 10;
  struct Case {
    const char* name;
    uint32_t depth;
    std::vector<int64_t> words;
    int64_t expected;
  };
  // The operands of STEPS are the limit and the strict flag. With limit 3, depth 3 passes when the
  // flag is 0 (3 <= 3) and fails when it is 1 (3 < 3), and depth 2 passes with the flag at 1.
  const std::vector<Case> cases = {
      {"STEPS 3 0 at depth 3", 3, {op(O::STEPS), 3, 0, op(O::TOP)}, 1},
      {"STEPS 3 1 at depth 3", 3, {op(O::STEPS), 3, 1, op(O::TOP)}, 0},
      {"STEPS 3 1 at depth 2", 2, {op(O::STEPS), 3, 1, op(O::TOP)}, 1},
      {"STEPS 0 1 at depth 0", 0, {op(O::STEPS), 0, 1, op(O::TOP)}, 0},
      {"DEADLOCK", 3, {op(O::DEADLOCK), op(O::TOP)}, 1},
      {"SCBAD", 3, {op(O::SCBAD), op(O::TOP)}, 0},
      {"FIRED 4", 3, {op(O::FIRED), 4, op(O::TOP)}, 1},
      {"FIRED 5", 3, {op(O::FIRED), 5, op(O::TOP)}, 0},
      {"BOUNDED takes the low 32 bits", 3, {op(O::BOUNDED), (int64_t{1} << 32) + 12, op(O::TOP)}, 1},
      {"BOUNDED 9 against 10", 3, {op(O::BOUNDED), 9, op(O::TOP)}, 0},
  };
  for (const Case& c : cases) {
    // Depth is the one field that changes between rows; the others keep the values set at the top
    // of the test.
    s.depth = c.depth;
    Machine r;
    r.go(c.words, true, &s);
    // With a state the answer is known even when it is 0. The same instructions without a state
    // give an unknown 0, as the last rows of ValueCases expect.
    EXPECT_TRUE(r.result.known()) << c.name;
    EXPECT_EQ(r.result.bits(), static_cast<uint64_t>(c.expected)) << c.name;
  }
}

// A row prepares the image, runs its program on it and then inspects both image and machine.
// Stores take the value below the address on the stack, and MEMCPY takes the source address below
// the destination, with the length in bytes as its operand.
TEST(Interpreter, MemoryCases) {
  struct Case {
    const char* name;
    std::vector<int64_t> words;
    std::function<void(Image&)> setup;
    // Receives the machine as well as the image, so a row can also check that no guesses, held
    // bytes or cells are left over.
    std::function<void(const Image&, const Machine&)> check;
  };
  const auto none = [](Image&) {};
  const std::vector<Case> cases = {
      {"LOAD8 of an all-ones byte is -1",
       {op(O::ADDR), Y, op(O::LOAD8), op(O::TOP)},
       [](Image& m) { put8(m, Y, -1); },
       [](const Image&, const Machine& r) {
         // The byte 0xFF must be sign-extended to all 64 bits; a load that filled with zeros would
         // give 255.
         EXPECT_EQ(static_cast<int64_t>(r.result.bits()), -1);
         EXPECT_TRUE(r.result.known());
       }},
      {"LOAD32 of the sign bit alone",
       {op(O::ADDR), Y, op(O::LOAD32), op(O::TOP)},
       [](Image& m) { put32(m, Y, std::numeric_limits<int32_t>::min()); },
       [](const Image&, const Machine& r) {
         // The expected value is -2^31 as a 64-bit number, so the sign bit has to spread over the
         // upper half of the cell.
         EXPECT_EQ(static_cast<int64_t>(r.result.bits()), -(int64_t{1} << 31));
       }},
      {"a load reads the known byte",
       {op(O::ADDR), Y, op(O::LOAD32), op(O::TOP)},
       [](Image& m) { put32(m, Y, 12, false); },
       [](const Image&, const Machine& r) { EXPECT_FALSE(r.result.known()); }},
      {"STORE16 writes the low bytes and the flag",
       {op(O::PUSH), 0x12345, op(O::ADDR), Y, op(O::STORE16)},
       none,
       [](const Image& m, const Machine&) {
         int16_t v;
         std::memcpy(&v, &m[Y], 2);
         // 0x12345 needs 17 bits; the two low bytes, 0x2345, are what a 16-bit cell can hold, and
         // the value stays known although it was cut.
         EXPECT_EQ(v, 0x2345);
         EXPECT_EQ(m[Y + 2], 1);
       }},
      {"a store writes an unknown flag",
       {op(O::PUSHU), op(O::ADDR), Y, op(O::STORE32)},
       [](Image& m) { put32(m, Y, 4); },
       [](const Image& m, const Machine&) { EXPECT_EQ(m[Y + 4], 0); }},
      {"STORE8_ clears a known byte only",
       {op(O::PUSH), 0, op(O::ADDR), Y + 4, op(O::STORE8_)},
       [](Image& m) { put32(m, Y, 4); },
       [](const Image& m, const Machine&) {
         // The address points at the known byte, 4 past the start of y, so the value 4 must
         // survive while the cell turns unknown.
         EXPECT_EQ(get32(m, Y), 4);
         EXPECT_EQ(m[Y + 4], 0);
       }},
      {"known index reads its element",
       {op(O::ADDR), A, op(O::PUSH), 2, op(O::INDEX), 4, 5, 9, op(O::LOAD32), op(O::TOP)},
       fill,
       [](const Image&, const Machine& r) {
         // Index 2 with stride 5 leads to offset 10, where fill put the value 3.
         EXPECT_EQ(r.result.bits(), 3u);
         EXPECT_TRUE(r.result.known());
       }},
      {"reading a[i] with i unknown is an unknown 0 and clears the guess",
       cat(a_of_i(), {op(O::LOAD32), op(O::TOP)}),
       fill,
       [](const Image&, const Machine& r) {
         EXPECT_EQ(r.result.bits(), 0u);
         EXPECT_FALSE(r.result.known());
         // An address made with an unknown index carries guesses, the places it may stand for. The
         // access that uses the address must also remove them, or they would spoil a later access.
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
       }},
      {"storing into a[i] with i unknown makes every element an unknown 0",
       cat(cat({op(O::PUSH), 9}, a_of_i()), {op(O::STORE32)}),
       fill,
       [](const Image& m, const Machine& r) {
         // Any of the four elements may be the target, so none can keep its old value with
         // certainty. Even though the stored 9 is known, it is not written: each element becomes
         // an unknown 0.
         for (int k = 0; k < 4; ++k) EXPECT_TRUE(unknown_zero(m, A + 5 * k, 4)) << k;
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
         EXPECT_EQ(r.stack.height(), 0u);
       }},
      {"storing into m[i][2] with i unknown makes column 2 unknown",
       {op(O::PUSH), 9, op(O::ADDR), M, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 8, 9,
        op(O::PUSH), 2, op(O::INDEX), 4, 2, 9, op(O::STORE8)},
       fill,
       [](const Image& m, const Machine&) {
         // The known column index moves every guessed row address by 2 * 2 = 4 bytes, so the cells
         // hit are at 24, 32 and 40. The other columns must keep both their value 7 and their
         // known byte.
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 4; ++c) {
             const int64_t at = M + 8 * r + 2 * c;
             if (c == 2) {
               EXPECT_TRUE(unknown_zero(m, at, 1)) << r;
             } else {
               EXPECT_EQ(m[at], 7) << r << c;
               EXPECT_EQ(m[at + 1], 1) << r << c;
             }
           }
       }},
      {"storing into m[i][j] with i unknown and j read from memory: column j of every row",
       {op(O::PUSH), 9, op(O::ADDR), M, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 8, 9,
        op(O::ADDR), J, op(O::LOAD32), op(O::INDEX), 4, 2, 9, op(O::STORE8)},
       [](Image& m) {
         fill(m);
         // With j a known 1, the cells at stake are 22, 30 and 38. The program loads j after the
         // row address has its guesses, so that load must neither use them up nor apply them to
         // itself.
         put32(m, J, 1);
       },
       [](const Image& m, const Machine&) {
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 4; ++c) {
             const int64_t at = M + 8 * r + 2 * c;
             if (c == 1) {
               EXPECT_TRUE(unknown_zero(m, at, 1)) << r;
             } else {
               EXPECT_EQ(m[at + 1], 1) << r << c;
             }
           }
       }},
      {"reading m[i][j] with i unknown and j read from memory is unknown",
       {op(O::ADDR), M, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 8, 9, op(O::ADDR), J,
        op(O::LOAD32), op(O::INDEX), 4, 2, 9, op(O::LOAD8), op(O::TOP)},
       [](Image& m) {
         fill(m);
         put32(m, J, 1);
       },
       [](const Image&, const Machine& r) {
         // The element bytes are all a known 7 here, but which row is read is not known, so the
         // result is unknown even though the candidates agree.
         EXPECT_FALSE(r.result.known());
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
       }},
      {"both indexes unknown: every element",
       {op(O::PUSH), 9, op(O::ADDR), M, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 8, 9,
        op(O::ADDR), J, op(O::LOAD32), op(O::INDEX), 4, 2, 9, op(O::STORE8)},
       fill,
       [](const Image& m, const Machine&) {
         // The second unknown index multiplies the guesses of the first: 3 rows times 4 columns
         // gives 12 cells. Here j is left as fill leaves it, with a known byte of 0.
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 4; ++c) EXPECT_TRUE(unknown_zero(m, M + 8 * r + 2 * c, 1));
       }},
      {"a record copied into ar[i] zeroes every element",
       {op(O::ADDR), REC, op(O::ADDR), AR, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 5, 9,
        op(O::MEMCPY), 5},
       fill,
       [](const Image& m, const Machine& r) {
         // Three records of 5 bytes make 15, covering values and known bytes alike. The source
         // record is known, but its contents must not appear in any element.
         for (int k = 0; k < 15; ++k) EXPECT_EQ(m[AR + k], 0) << k;
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
       }},
      {"a record copied into ar2[i].f zeroes field f of every element",
       {op(O::ADDR), REC, op(O::ADDR), AR2, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 7, 9,
        op(O::PUSH), 2, op(O::ADDP), op(O::MEMCPY), 5},
       fill,
       [](const Image& m, const Machine&) {
         // ADDP shifts the base and its guesses by 2, past h and its known byte. The cleared
         // ranges are therefore 102 to 106, 109 to 113 and 116 to 120, and each h = 20 + k stays
         // known.
         for (int k = 0; k < 3; ++k) {
           EXPECT_EQ(m[AR2 + 7 * k], 20 + k);
           EXPECT_EQ(m[AR2 + 7 * k + 1], 1);
           for (int b = 2; b < 7; ++b) EXPECT_EQ(m[AR2 + 7 * k + b], 0) << k << b;
         }
       }},
      {"copying ar[i] into rec makes rec unknown and leaves ar",
       {op(O::ADDR), AR, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 5, 9, op(O::ADDR), REC,
        op(O::MEMCPY), 5},
       fill,
       [](const Image& m, const Machine&) {
         // Guesses on the source make the copied bytes unknown, so the destination is zeroed. The
         // elements they point at were only read and must keep their known bytes.
         for (int k = 0; k < 5; ++k) EXPECT_EQ(m[REC + k], 0) << k;
         for (int k = 0; k < 3; ++k) EXPECT_EQ(m[AR + 5 * k + 1], 1) << k;
       }},
      {"MEMCPY with known addresses copies values and known bytes",
       {op(O::ADDR), REC, op(O::ADDR), AR + 5, op(O::MEMCPY), 5},
       fill,
       [](const Image& m, const Machine&) {
         for (int k = 0; k < 5; ++k) EXPECT_EQ(m[AR + 5 + k], m[REC + k]) << k;
       }},
      {"a guess left by binding a reference does not reach a later store",
       cat(a_of_i(), {op(O::ADDR), P, op(O::STOREP), op(O::PUSH), 9, op(O::ADDR), Y, op(O::STORE32)}),
       fill,
       [](const Image& m, const Machine& r) {
         // STOREP uses the address of a[i] as a value, not as a target, so its guesses have no
         // access to use them. They must still be gone before STORE32, or y or the elements of a
         // would be cleared instead of y receiving 9.
         EXPECT_EQ(get32(m, Y), 9);
         EXPECT_EQ(m[Y + 4], 1);
         for (int k = 0; k < 4; ++k) EXPECT_EQ(m[A + 5 * k + 4], 1) << k;
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
       }},
      {"HOLD and UNHOLD move records last in, first out",
       {op(O::ADDR), AR, op(O::HOLD), 5, op(O::ADDR), AR + 5, op(O::HOLD), 5, op(O::ADDR), REC,
        op(O::UNHOLD), 5, op(O::ADDR), AR + 10, op(O::UNHOLD), 5},
       fill,
       [](const Image& m, const Machine& r) {
         // ar[0] is held first and ar[1] second, so the first UNHOLD gives ar[1] to rec and the
         // second gives ar[0] to ar[2].
         EXPECT_EQ(m[REC], 1);  // ar[1] = {1, 10}
         EXPECT_EQ(m[REC + 2], 10);
         EXPECT_EQ(m[AR + 10], 0);  // ar[0] = {0, 0}
         // The value held in ar[0].f is 0, so the known byte is what tells a true copy from a
         // cleared cell.
         EXPECT_EQ(m[AR + 11], 1);
         EXPECT_EQ(r.stack.held_bytes(), 0u);
         EXPECT_EQ(r.stack.height(), 0u);
       }},
      {"held bytes keep their value when the source changes",
       {op(O::ADDR), REC, op(O::HOLD), 5, op(O::PUSH), 9, op(O::ADDR), REC, op(O::STORE8),
        op(O::ADDR), AR, op(O::UNHOLD), 5},
       fill,
       [](const Image& m, const Machine&) {
         // HOLD took a copy of the bytes. The later store of 9 changes rec, while ar[0] receives
         // the 5 and 6 that rec had when it was held.
         EXPECT_EQ(m[REC], 9);
         EXPECT_EQ(m[AR], 5);
         EXPECT_EQ(m[AR + 2], 6);
       }},
      {"holding ar[i] holds unknown bytes",
       {op(O::ADDR), AR, op(O::ADDR), I, op(O::LOAD32), op(O::INDEX), 3, 5, 9, op(O::HOLD), 5,
        op(O::ADDR), REC, op(O::UNHOLD), 5},
       fill,
       [](const Image& m, const Machine& r) {
         // As with MEMCPY, a source with guesses supplies zero bytes, which read back as unknown
         // fields; rec loses its known 5 and 6.
         for (int k = 0; k < 5; ++k) EXPECT_EQ(m[REC + k], 0) << k;
         EXPECT_EQ(r.stack.pending_guesses(), 0u);
       }},
      {"unholding into ar[i] zeroes every element",
       {op(O::ADDR), REC, op(O::HOLD), 5, op(O::ADDR), AR, op(O::ADDR), I, op(O::LOAD32),
        op(O::INDEX), 3, 5, 9, op(O::UNHOLD), 5},
       fill,
       [](const Image& m, const Machine& r) {
         for (int k = 0; k < 15; ++k) EXPECT_EQ(m[AR + k], 0) << k;
         EXPECT_EQ(r.stack.held_bytes(), 0u);
       }},
      {"a run that ends holding bytes leaves none for the next",
       {op(O::ADDR), REC, op(O::HOLD), 5, op(O::PUSH), 1, op(O::TOP)},
       fill,
       [](const Image&, const Machine& r) {
         EXPECT_EQ(r.result.bits(), 1u);
         // The program holds 5 bytes and stops at TOP without an UNHOLD. The next run must start
         // with an empty hold area, or its first UNHOLD could receive stale bytes.
         EXPECT_EQ(r.stack.held_bytes(), 0u);
       }},
      {"JGUESS jumps over an address with guesses, which stays",
       cat(a_of_i(), {op(O::JGUESS), 3, op(O::PUSH), 1, op(O::PUSH), 2, op(O::TOP)}),
       fill,
       [](const Image&, const Machine& r) { EXPECT_EQ(r.result.bits(), 2u); }},
      {"JGUESS goes on after a known address",
       {op(O::ADDR), A, op(O::PUSH), 1, op(O::INDEX), 4, 5, 9, op(O::JGUESS), 4, op(O::PUSH), 1,
        op(O::TOP), op(O::PUSH), 2, op(O::TOP)},
       fill,
       [](const Image&, const Machine& r) { EXPECT_EQ(r.result.bits(), 1u); }},
      {"STOREP and LOADP move an address",
       {op(O::ADDR), Y, op(O::ADDR), P, op(O::STOREP), op(O::ADDR), P, op(O::LOADP), op(O::LOAD32),
        op(O::TOP)},
       [](Image& m) { put32(m, Y, 31); },
       [](const Image&, const Machine& r) {
         EXPECT_EQ(r.result.bits(), 31u);
         EXPECT_TRUE(r.result.known());
       }},
      {"STOREF and LOADF move a real",
       {op(O::PUSHF), 3, op(O::ADDR), Y, op(O::STOREF), op(O::ADDR), Y, op(O::LOADF), op(O::TOP)},
       none,
       [](const Image&, const Machine& r) {
         // Only the low 32 bits are compared, where the single-precision pattern of 3.0 is
         // 0x40400000.
         EXPECT_EQ(r.result.bits() & 0xFFFFFFFFu, 0x40400000u);
         EXPECT_TRUE(r.result.known());
       }},
      {"an inlined call stores its argument and returns through RET",
       {op(O::STARTF), op(O::PUSH), 4, op(O::ADDR), J, op(O::STORE32), op(O::ADDR), J,
        op(O::LOAD32), op(O::PUSH), 1, op(O::ADD), op(O::RET), op(O::PUSH), 0, op(O::ENDF), 1,
        op(O::ADDR), Y, op(O::STORE32), op(O::ADDR), Y, op(O::LOAD32), op(O::TOP)},
       none,
       [](const Image& m, const Machine& r) {
         // The body stores 4 in j, reads it back and adds 1. RET then skips the PUSH 0 and goes to
         // ENDF 1, which leaves the 5 as the call's value for the store into y.
         EXPECT_EQ(get32(m, J), 4);
         EXPECT_EQ(get32(m, Y), 5);
         EXPECT_EQ(r.result.bits(), 5u);
       }},
      {"a return outside every function ends the run",
       {op(O::PUSH), 5, op(O::RET), op(O::PUSH), 6, op(O::ADDR), Y, op(O::STORE32)},
       none,
       [](const Image& m, const Machine& r) {
         // The store after RET did not run, so y still has the known byte 0 it started with.
         EXPECT_EQ(m[Y + 4], 0);
         EXPECT_FALSE(r.result.known());
         EXPECT_EQ(r.result.type(), type_table.int32_type());
         // This is an ASSERT because the next check reads cell 0, which must exist first.
         ASSERT_EQ(r.stack.height(), 1u);
         EXPECT_EQ(r.stack.cell(0).value, 5);
         EXPECT_EQ(r.stack.open_frames(), 0u);
       }},
      {"a run past the end leaves its cells and gives an unknown int32_t",
       {op(O::PUSH), 5, op(O::PUSH), 6},
       none,
       [](const Image&, const Machine& r) {
         EXPECT_FALSE(r.result.known());
         // Without a TOP there is no cell to turn into a result, so run reports an unknown
         // int32_t, unlike the int64_t that TOP gives. The pushed cells stay for the caller.
         EXPECT_EQ(r.result.type(), type_table.int32_type());
         EXPECT_EQ(r.stack.height(), 2u);
       }},
      {"a jump beyond the end ends the run", {op(O::JMP), 100, op(O::PUSH), 1}, none,
       [](const Image&, const Machine& r) { EXPECT_EQ(r.stack.height(), 0u); }},
  };
  for (const Case& c : cases) {
    // The checks sit in lambdas that do not know the name of their row, so the trace is what ties
    // a failure to it.
    SCOPED_TRACE(c.name);
    Machine r;
    c.setup(r.memory);
    r.go(c.words);
    c.check(r.memory, r);
  }
}

TEST(Interpreter, WithoutMemoryAddressesAreUnknown) {
  Machine r;
  // Reading with LOAD32 through an unknown address just gives an unknown value, so an expression
  // can still be evaluated where there is no image.
  r.go({op(O::ADDR), 3, op(O::LOAD32), op(O::TOP)}, false);
  EXPECT_FALSE(r.result.known());
  r.go({op(O::ADDRC), 3, op(O::TOP)}, false);
  EXPECT_FALSE(r.result.known());
  // The offset is kept as the cell's value although the address is unknown.
  EXPECT_EQ(r.result.bits(), 3u);
  // A store has no unknown result to fall back on: it would have to change memory at a place
  // nobody knows. It therefore ends the process, which the death test lets happen in a child.
  EXPECT_EXIT(r.go({op(O::PUSH), 1, op(O::ADDR), 3, op(O::STORE32)}, false),
              ::testing::ExitedWithCode(1), "\\[error\\] Cannot access memory with unknown offset\\.");
}

TEST(Interpreter, RunsLeaveCellsAndTopEmptiesThem) {
  Machine r;
  r.go({op(O::PUSH), 1});
  r.go({op(O::PUSH), 2});
  // Neither program has a TOP, so the second run pushes onto the cell the first one left. The call
  // to top() then returns the upper cell and drops the lower one as well.
  EXPECT_EQ(r.stack.height(), 2u);
  const RValue v = r.stack.top();
  EXPECT_EQ(v.bits(), 2u);
  EXPECT_EQ(r.stack.height(), 0u);
}

// The id of the array type of n elements of the named type, registered on
// first use under the grammar's name for it.
uint32_t array_id(const std::string& element, uint32_t n) {
  // For int32_t and 4 this gives (int32_t)[4]. The type table is global and outlives a single
  // test, so the name is looked up before a new entry is made.
  const std::string name = "(" + element + ")[" + std::to_string(n) + "]";
  if (const Type* t = type_table.find(name)) return t->id();
  // The current table size is passed as the id of the new entry. The element type must be
  // registered already, since it is found by name.
  type_table.add(new Array(type_table.size(), name, n, type_table.find(element)));
  return type_table.find(name)->id();
}

// PRINTV prints the value at the address by its type; an address without a
// known value, or with a guess on it (an unknown index on the way), prints
// "unknown" and consumes the guess.
TEST(Interpreter, PrintvWritesStructuredValues) {
  Machine r;
  fill(r.memory);
  // Clears the known byte of a[2], so one element must print as Unknown while its neighbours still
  // print their values.
  put32(r.memory, A + 5 * 2, 0, false);
  const int64_t a_type = array_id("int32_t", 4);
  const int64_t row_type = array_id("int8_t", 4);
  // Leaves the address of row i of m with i unknown. All rows hold the same 7s, and the output
  // must still be unknown.
  const std::vector<int64_t> m_of_i = {op(O::ADDR), M, op(O::ADDR), I, op(O::LOAD32),
                                       op(O::INDEX), 3, 8, 9};
  ::testing::internal::CaptureStdout();
  // Five prints in a row: all of a, row 1 of m at 20 + 8 = 28, the guessed row, an address that is
  // unknown outright, and a again. The last one shows that the guesses of the third were used up
  // there and do not reach a later print.
  r.go(cat(cat({op(O::ADDR), A, op(O::PRINTV), a_type, op(O::ADDR), M + 8, op(O::PRINTV),
                row_type},
               cat(m_of_i, {op(O::PRINTV), row_type})),
           {op(O::PUSHU), op(O::PRINTV), a_type, op(O::ADDR), A, op(O::PRINTV), a_type}));
  // Text still in the stream's buffer would be missing from the captured output, so it is flushed
  // before the capture is read.
  std::cout.flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[ 1, 2, Unknown, 4 ]\n[ 7, 7, 7, 7 ]\nunknown\nunknown\n[ 1, 2, Unknown, 4 ]\n");
  EXPECT_EQ(r.stack.height(), 0u);
}

TEST(Interpreter, PrintWritesValuesAndUnknown) {
  Machine r;
  ::testing::internal::CaptureStdout();
  r.go({op(O::PUSH), -3, op(O::PRINT), op(O::PUSHU), op(O::PRINT)});
  std::cout.flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-3\nunknown\n");
  EXPECT_EQ(r.stack.height(), 0u);
}

// Programs that fail, with the message their failure prints.
struct FatalCase {
  const char* name;
  std::vector<int64_t> words;
  // The pattern is searched for in what the process writes to stderr, so the brackets and full
  // stops that belong to the text are escaped.
  const char* message;  // a regular expression
};

std::vector<FatalCase> fatal_cases() {
  std::vector<int64_t> deep;
  // Builds 1025 pushes for a stack of 1024 cells; the last push is the one that must fail.
  for (int k = 0; k < 1025; ++k) deep.insert(deep.end(), {op(O::PUSH), k});
  // The last operand of DIV, MOD and INDEX is the source line, which is why 9 and 12 return in the
  // messages. The index rows sit on both sides of the valid range 0 to 3 for an array of 4.
  return {
      {"word 22", {op(O::PUSH), 1, 22}, "\\[error\\] Unknown instruction: 22\n"},
      {"word 67", {67}, "\\[error\\] Unknown instruction: 67\n"},
      {"word -1", {-1}, "\\[error\\] Unknown instruction: -1\n"},
      {"DIV by a known 0", {op(O::PUSH), 7, op(O::PUSH), 0, op(O::DIV), 9}, "\\[error\\] Line 9: Division by 0\\.\n"},
      {"MOD by a known 0", {op(O::PUSH), 7, op(O::PUSH), 0, op(O::MOD), 9}, "\\[error\\] Line 9: Division by 0\\.\n"},
      {"index equal to the size",
       {op(O::ADDR), A, op(O::PUSH), 4, op(O::INDEX), 4, 5, 12},
       "\\[error\\] Line 12: Cannot access index 4 in array of size 4\n"},
      {"index -1",
       {op(O::ADDR), A, op(O::PUSH), -1, op(O::INDEX), 4, 5, 12},
       "\\[error\\] Line 12: Cannot access index -1 in array of size 4\n"},
      {"LOADF through an unknown address", {op(O::PUSHU), op(O::LOADF)},
       "Cannot access memory with unknown offset\\."},
      {"MEMCPY from an unknown address", {op(O::PUSHU), op(O::ADDR), Y, op(O::MEMCPY), 4},
       "Cannot access memory with unknown offset\\."},
      {"STOREP through an unknown address", {op(O::PUSH), 0, op(O::PUSHU), op(O::STOREP)},
       "Cannot access memory with unknown offset\\."},
      {"store through a[i] with an unknown base", {op(O::PUSH), 1, op(O::PUSHU), op(O::PUSHU),
       op(O::INDEX), 4, 5, 1, op(O::STORE32)}, "Cannot access memory with unknown offset\\."},
      {"HOLD from an unknown address", {op(O::PUSHU), op(O::HOLD), 4},
       "Cannot access memory with unknown offset\\."},
      {"UNHOLD with nothing held", {op(O::ADDR), Y, op(O::UNHOLD), 4},
       "\\[error\\] Hold area underflow"},
      {"stack overflow", deep, "\\[error\\] Execution stack overflow"},
      {"POP on an empty stack", {op(O::POP)}, "\\[error\\] Execution stack underflow"},
      {"ADD with one cell", {op(O::PUSH), 1, op(O::ADD)}, "\\[error\\] Execution stack underflow"},
      {"JZ with no cell", {op(O::JZ), 1}, "\\[error\\] Execution stack underflow"},
  };
}

TEST(Interpreter, FatalCases) {
  std::vector<FatalCase> cases = fatal_cases();
  // This row is added to the local copy, so the test of stopped runs, which calls fatal_cases()
  // again, does not include it.
  cases.push_back({"TOP on an empty stack", {op(O::TOP)}, "\\[error\\] Top: empty execution stack\\.\n"});
  for (const FatalCase& c : cases) {
    Machine r;
    // The failing run happens in a child process, so the exit does not end the test program and
    // the loop can go on to the next row.
    EXPECT_EXIT(r.go(c.words), ::testing::ExitedWithCode(1), c.message) << c.name;
  }
}

// Told that errors stop it, a run that fails stops there instead, leaving
// one unknown 0 and no guess, frame or held byte, and says so; a later run
// that does not fail says it did not; told otherwise again, the run fails
// as before. A budget stop is no error.
TEST(Interpreter, ErrorsStopRunsWhenAsked) {
  for (const FatalCase& c : fatal_cases()) {
    Machine r;
    r.stack.set_errors_stop(true);
    // Inside a call, with bytes held: the stop leaves neither.
    std::vector<int64_t> words = {op(O::STARTF), op(O::ADDR), Y, op(O::HOLD), 2};
    // The prefix must not hide the failure under test. HOLD pops its address, so the underflow
    // rows still find too few cells, and the 2 held bytes are fewer than the 4 that UNHOLD asks
    // for.
    words.insert(words.end(), c.words.begin(), c.words.end());
    r.go(words);
    EXPECT_TRUE(r.stack.errored()) << c.name;
    EXPECT_FALSE(r.result.known()) << c.name;
    // A single cell must remain whatever was there before; in the overflow row the 1024 cells
    // pushed up to the failure are dropped.
    EXPECT_EQ(r.stack.height(), 1u) << c.name;
    EXPECT_FALSE(r.stack.cell(0).known) << c.name;
    EXPECT_EQ(r.stack.open_frames(), 0u) << c.name;
    EXPECT_EQ(r.stack.held_bytes(), 0u) << c.name;
    EXPECT_EQ(r.stack.pending_guesses(), 0u) << c.name;
    // The new cell lies above the unknown one left by the stop. TOP takes the 3 and empties the
    // stack, which the last step needs: rows such as POP on an empty stack fail only if no cell is
    // left over.
    r.go({op(O::PUSH), 3, op(O::TOP)});
    EXPECT_FALSE(r.stack.errored()) << c.name;
    EXPECT_EQ(r.result.to_integer(), 3) << c.name;
    // The mode belongs to the stack and holds until it is changed, so it is switched back before
    // the run that is expected to exit.
    r.stack.set_errors_stop(false);
    EXPECT_EXIT(r.go(c.words), ::testing::ExitedWithCode(1), c.message) << c.name;
  }
  Machine r;
  r.stack.set_errors_stop(true);
  // The program jumps to itself for ever, so the budget of 2 steps is what ends it. The stop must
  // show in budget_spent() and not in errored().
  r.stack.set_step_budget(2);
  r.go({op(O::JMP), -1});
  EXPECT_TRUE(r.stack.budget_spent());
  EXPECT_FALSE(r.stack.errored());
}

// With the interrupt flag set, a run stops at its first backward jump, call
// or long block copy, leaving one known 0 and nothing of its own, and
// records that it was cut; code that only goes forward is not affected.
TEST(Interpreter, InterruptCutsRunsShort) {
  struct Case {
    const char* name;
    std::vector<int64_t> words;
    // Says whether the run must stop early; the flag is set for all rows, including those that
    // must run to their end.
    bool cut;
    int64_t value;  // when not cut: the result, known
  };
  // In the rows with PUSH and a jump of -3 the operand is at word 3, so the target is word 0 and
  // the loop has no end of its own. The forward row jumps from operand word 3 to 6 and from 9 to
  // 10, reaching TOP with 7.
  const std::vector<Case> cases = {
      {"JMP to itself", {op(O::JMP), -1}, true, 0},
      {"JNZ back", {op(O::PUSH), 1, op(O::JNZ), -3}, true, 0},
      {"JZ back", {op(O::PUSH), 0, op(O::JZ), -3}, true, 0},
      {"JZU back keeps no cell", {op(O::PUSH), 0, op(O::JZU), -3}, true, 0},
      {"cells below the loop are dropped", {op(O::PUSH), 5, op(O::PUSH), 6, op(O::JMP), -1}, true, 0},
      {"a call", {op(O::PUSH), 5, op(O::STARTF), op(O::PUSH), 1, op(O::ENDF), 1, op(O::TOP)}, true, 0},
      {"the guesses of the stack go", cat(a_of_i(), {op(O::JMP), -1}), true, 0},
      {"forward jumps run on",
       {op(O::PUSH), 0, op(O::JZ), 3, op(O::PUSH), 1, op(O::PUSH), 7, op(O::JMP), 1, op(O::TOP)}, false, 7},
      {"a short block copy runs on",
       {op(O::ADDR), A, op(O::ADDR), Y, op(O::MEMCPY), 5, op(O::ADDR), Y, op(O::LOAD32), op(O::TOP)}, false, 1},
  };
  for (const Case& c : cases) {
    Machine r;
    fill(r.memory);
    // The flag is global, so it is set just before the run and cleared straight after, before
    // checks that do not concern it.
    interrupted = true;
    r.go(c.words);
    // Read before clear_interrupt(). The last rows expect false after several that expect true, so
    // the record of one run must not carry over into the next.
    EXPECT_EQ(work_cut_short, c.cut) << c.name;
    clear_interrupt();
    if (c.cut) {
      // A cut run leaves a known 0, while a run stopped by an error leaves an unknown one.
      EXPECT_TRUE(r.result.known()) << c.name;
      EXPECT_EQ(r.result.bits(), 0u) << c.name;
      EXPECT_EQ(r.stack.height(), 1u) << c.name;
      EXPECT_EQ(r.stack.pending_guesses(), 0u) << c.name;
      const RValue v = r.stack.top();
      EXPECT_TRUE(v.known() && v.bits() == 0) << c.name;
    } else {
      EXPECT_EQ(r.result.bits(), static_cast<uint64_t>(c.value)) << c.name;
      EXPECT_EQ(r.stack.height(), 0u) << c.name;
    }
    EXPECT_EQ(r.stack.open_frames(), 0u) << c.name;
  }
}

// A block copy of more than one slice polls between slices: with the flag
// set it copies the first slice only, and the run ends; without, all.
TEST(Interpreter, InterruptStopsALongBlockCopy) {
  // One and a half slices: long enough for one poll in the middle of the copy, with a second slice
  // that is only partly filled.
  const int64_t n = static_cast<int64_t>(interrupt_slice) * 3 / 2;
  // Source and destination are the first and last third of a 3n-byte image, so they do not overlap
  // and a byte of 7 in the last third can only have been copied.
  const int64_t to = 2 * n;
  const std::vector<int64_t> copy = {op(O::ADDR), 0, op(O::ADDR), to, op(O::MEMCPY), n,
                                     op(O::PUSH), 9, op(O::TOP)};
  for (const bool flag : {false, true}) {
    Machine r;
    // The usual 160 bytes are replaced by an image that fits the copy; go reads the data pointer
    // at each call, so the resize must come before it.
    r.memory.assign(static_cast<size_t>(3 * n), 0);
    std::fill(r.memory.begin(), r.memory.begin() + n, uint8_t{7});
    interrupted = flag;
    r.go(copy);
    clear_interrupt();
    // The program pushes 9 after the copy, so a result of 9 means the run got past it and 0 means
    // it was cut.
    EXPECT_EQ(r.result.bits(), flag ? 0u : 9u);
    EXPECT_EQ(r.memory[static_cast<size_t>(to)], 7);
    // The first byte of the second slice: with the flag set it stays 0, although the first slice
    // was copied in both runs.
    EXPECT_EQ(r.memory[static_cast<size_t>(to) + interrupt_slice], flag ? 0 : 7);
    EXPECT_EQ(r.memory[static_cast<size_t>(to + n - 1)], flag ? 0 : 7);
  }
}

// Where no result exists, the interrupt ends the process with the activity.
TEST(Interpreter, InterruptIsFatalOutsideSearches) {
  // The whole block runs in the child process, so the interrupt flag set there does not stay set
  // for later tests. The anchors in the pattern require the message to be all that is printed.
  EXPECT_EXIT(
      {
        InterruptIsFatal scope("testing the interpreter");
        interrupted = true;
        Machine r;
        r.go({op(O::JMP), -1});
      },
      ::testing::ExitedWithCode(1), "^\\[error\\] Interrupted while testing the interpreter\n$");
}

TEST(Interpreter, TheProcessStackHas1024Cells) {
  EXPECT_EQ(execution_stack.capacity(), 1024u);
  std::vector<int64_t> full;
  // Fills the shared stack exactly to its capacity, which must not count as overflow. The closing
  // TOP needs no cell of its own, returns the last pushed value, 1023, and leaves the stack empty
  // for other users.
  for (int k = 0; k < 1024; ++k) full.insert(full.end(), {op(O::PUSH), k});
  full.push_back(op(O::TOP));
  EXPECT_EQ(execution_stack.run(full, nullptr, nullptr, nullptr).bits(), 1023u);
}

}  // namespace
}  // namespace tivak
