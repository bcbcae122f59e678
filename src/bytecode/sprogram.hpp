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
  // A program of one word.
  SProgram(int64_t word) : words_(1, word) {}
  // A program of one opcode word.
  SProgram(Opcode op) : words_(1, static_cast<int64_t>(op)) {}

  // Appends every word of `other`, in order; `other` is unchanged.
  void append(const SProgram& other);
  // Number of words; generators measure the parts they jump over with it.
  size_t size() const { return words_.size(); }
  // The words in order (what a compiled expression runs).
  std::vector<int64_t> to_vector() const { return words_; }
  const std::vector<int64_t>& words() const { return words_; }

  // The listing: one line per word, "i:\t" then the mnemonic of an opcode
  // or the word in decimal (operands, unknown words, JNZ).
  std::string to_string() const override;

 private:
  std::vector<int64_t> words_;
};

}  // namespace tivak
