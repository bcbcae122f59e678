/*
 * Holds the opcode table with its lookups, and the word buffer in which programs are put together.
 * A program's words lie in words_ from head_ to the end, and the slots before head_ are free room
 * that prepend fills backwards. Appending therefore leaves head_ alone, and every reader must
 * start at head_ rather than at 0.
 */
#include "bytecode/sprogram.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tivak {

namespace {

struct OpcodeInfo {
  const char* name;  // listing mnemonic, null when none
  int operands;
};

// Indexed by opcode number. 22 is unassigned; JNZ (36) has no mnemonic.
constexpr OpcodeInfo opcode_table[last_opcode + 1] = {
    {"PUSH", 1},     {"PUSHF", 1},   {"PUSHA", 1},    {"PUSHU", 0},   {"POP", 0},
    {"DUP", 0},      {"TOP", 0},     {"LOAD8", 0},    {"STORE8_", 0}, {"STORE8", 0},
    {"LOAD16", 0},   {"STORE16", 0}, {"LOAD32", 0},   {"STORE32", 0}, {"LOAD64", 0},
    {"STORE64", 0},  {"LOADP", 0},   {"STOREP", 0},   {"LOADF", 0},   {"STOREF", 0},
    {"MEMCPY", 1},   {"INDEX", 3},   {nullptr, 0},    {"ADDP", 0},    {"ADD", 0},
    {"SUB", 0},      {"MUL", 0},     {"DIV", 1},      {"MOD", 1},     {"EQ", 0},
    {"NEQ", 0},      {"LEQ", 0},     {"GEQ", 0},      {"LOWER", 0},   {"GREATER", 0},
    {"JZ", 1},       {nullptr, 1},   {"JZU", 1},      {"JNZU", 1},    {"JU", 1},
    {"JNU", 1},      {"JMP", 1},     {"SHIFTL", 0},   {"SHIFTR", 0},  {"BIT_NOT", 0},
    {"BIT_AND", 0},  {"BIT_OR", 0},  {"MIN", 0},      {"MAX", 0},     {"ADDR", 1},
    {"ADDRC", 1},    {"AND", 0},     {"OR", 0},       {"NOT", 0},     {"RET", 0},
    {"STARTF", 0},   {"ENDF", 1},    {"DEADLOCK", 0}, {"BOUNDED", 1}, {"STEPS", 2},
    {"SCBAD", 0},    {"FIRED", 1},   {"PRINT", 0},    {"PRINTV", 1},  {"HOLD", 1},
    {"UNHOLD", 1},   {"JGUESS", 1},
};

}  // namespace

// The lookups below test this before indexing the table, so negative or too large words never
// reach it.
bool is_opcode(int64_t word) {
  return word >= 0 && word <= last_opcode && word != 22;
}

int opcode_operands(int64_t word) {
  if (!is_opcode(word)) return 0;
  return opcode_table[word].operands;
}

const char* opcode_name(int64_t word) {
  if (!is_opcode(word)) return nullptr;
  return opcode_table[word].name;
}

void SProgram::append(const SProgram& other) {
  append(other.words_.data() + other.head_, other.size());
}

void SProgram::append(SProgram&& other) {
  // Only the shorter side is copied: appending 100 words to a program of 3 swaps the buffers and
  // moves the 3 in front. head_ must be swapped along with words_, since it is an offset into that
  // buffer.
  if (other.size() > size()) {
    // Keep the longer buffer: this program's words go in front of it.
    std::swap(words_, other.words_);
    std::swap(head_, other.head_);
    prepend(other.words_.data() + other.head_, other.size());
  } else {
    append(other.words_.data() + other.head_, other.size());
  }
  other.words_.clear();
  other.head_ = 0;
}

void SProgram::append(const int64_t* words, size_t count) {
  // The source range must not lie in this program's own buffer, which insert may reallocate.
  words_.insert(words_.end(), words, words + count);
}

void SProgram::prepend(const int64_t* first, size_t count) {
  if (count == 0) return;
  if (head_ < count) {
    // Room for at least as many words again as the program will hold, so
    // that repeated prepends cost amortised O(1) per word.
    const size_t n = size();
    // With 4 words held, 3 to prepend and too little room, the new buffer has 11 slots and the old
    // words go to 7 to 10. head_ then drops from 7 to 4, the new words fill 4 to 6, and 4 slots
    // stay free.
    const size_t room = count + n;
    std::vector<int64_t> grown(room + n);
    std::copy(words_.begin() + static_cast<std::ptrdiff_t>(head_), words_.end(),
              grown.begin() + static_cast<std::ptrdiff_t>(room));
    words_.swap(grown);
    head_ = room;
  }
  head_ -= count;
  std::copy(first, first + count, words_.begin() + static_cast<std::ptrdiff_t>(head_));
}

// Leaves out the free room, so index 0 of the result is the program's first word.
std::vector<int64_t> SProgram::to_vector() const {
  return std::vector<int64_t>(words_.begin() + static_cast<std::ptrdiff_t>(head_), words_.end());
}

std::string SProgram::to_string() const {
  std::string text;
  // Counts the operand words still due, so that an operand is not listed as an opcode: the words
  // 0, 24, 24 give PUSH, 24, ADD.
  int pending = 0;
  for (size_t i = 0; i < size(); ++i) {
    const int64_t w = words_[head_ + i];
    text += std::to_string(i) + ":\t";
    if (pending > 0) {
      text += std::to_string(w);
      --pending;
    } else if (const char* name = opcode_name(w)) {
      text += name;
      pending = opcode_operands(w);
    } else {
      // No mnemonic: unknown words and JNZ, which still takes its operand.
      text += std::to_string(w);
      if (w == static_cast<int64_t>(Opcode::JNZ)) pending = 1;
    }
    text += "\n";
  }
  return text;
}

}  // namespace tivak
