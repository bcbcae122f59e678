#pragma once
// SProgram: a byte-code program under construction.
//
// A program owns its words (signed 64-bit, in program order); copies are
// independent. Code generators build one per node: start empty, append the
// children's programs in evaluation order, then the node's own opcode and
// operand words. Programs are position-independent (jump distances are
// relative to the jump), so they are appended and inlined without
// relocation.
//
// Usage: `SProgram p; p.append(child.generate_code()); p.append(Opcode::ADD);`
// and for an operand word `p.append(int64_t{offset})` (an `SProgram` is
// implicitly built from one word or one opcode).
//
// Appending a temporary program (the child's generate_code) takes its
// words over and copies only the shorter of the two programs: the longer
// keeps its buffer, the shorter is added at its end or in the room kept at
// its front. A node nested n deep inside calls or operators is then copied
// O(1) times on the way up instead of once per level, and building the code
// of a whole tree costs O(size x log size) word copies at most (each word
// is copied only into a program at least twice as long).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/opcodes.hpp"
#include "driver/printable.hpp"

namespace tivak {

class SProgram : public Printable {
 public:
  SProgram() = default;
  // A program of one word; room for a few more, since the small programs
  // of leaves (an opcode and its operands) grow by a word or two.
  SProgram(int64_t word) {
    words_.reserve(4);
    words_.push_back(word);
  }
  // A program of one opcode word.
  SProgram(Opcode op) : SProgram(static_cast<int64_t>(op)) {}

  // Appends every word of `other`, in order; `other` is unchanged.
  void append(const SProgram& other);
  // The same, taking over the words of `other`, which is left empty.
  void append(SProgram&& other);
  // Appends one word (an opcode or an operand).
  void append(Opcode op) { words_.push_back(static_cast<int64_t>(op)); }
  void append(int64_t word) { words_.push_back(word); }
  // Appends `count` words read from `words`.
  void append(const int64_t* words, size_t count);
  // Number of words; generators measure the parts they jump over with it.
  size_t size() const { return words_.size() - head_; }
  // The words in order (what a compiled expression runs).
  std::vector<int64_t> to_vector() const;

  // The listing: one line per word, "i:\t" then the mnemonic of an opcode
  // or the word in decimal (operands, unknown words, JNZ).
  std::string to_string() const override;

 private:
  // Inserts the words [first, first + count) before the first word, growing
  // the room at the front (to at least the program's size) when it is short.
  void prepend(const int64_t* first, size_t count);

  // The program is words_[head_ .. end); the words before head_ are free
  // room for prepend.
  std::vector<int64_t> words_;
  size_t head_ = 0;
};

}  // namespace tivak
