#pragma once
// FlatCodeReader: reads the pieces of compiled code that the flat forms of
// guards (FlatGuards) and actions (FlatActions) are made of, from a
// position that advances over what was read. Each reader either takes its
// whole piece (true, position past it) or fails (false; the position may
// have moved: the caller gives the form up).
//
// Pieces:
//   access    ADDR o (PUSH i INDEX n s l)* LOADw|STOREw with every index
//             0 <= i < n: the cell at o + sum(i * s), w bits wide, its
//             known byte right after it
//   constant  PUSH k (PUSH k' (ADD | SUB | MUL))*, folded with the
//             interpreter's wrapping arithmetic

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytecode/opcodes.hpp"

namespace tivak {

// The value of the w-byte integer cell at p (w one of 1, 2, 4, 8),
// sign-extended, as a load reads it.
inline int64_t load_cell(const uint8_t* p, uint8_t width) {
  switch (width) {
    case 1: { int8_t x; std::memcpy(&x, p, 1); return x; }
    case 2: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case 4: { int32_t x; std::memcpy(&x, p, 4); return x; }
    default: { int64_t x; std::memcpy(&x, p, 8); return x; }
  }
}

// The word of an opcode.
constexpr int64_t opcode_word(Opcode o) { return static_cast<int64_t>(o); }

class FlatCodeReader {
 public:
  FlatCodeReader(const int64_t* code, size_t length) : code_(code), length_(length) {}

  size_t position() const { return pc_; }
  bool at_end() const { return pc_ >= length_; }
  // The word at position + i, when there is one.
  bool word(size_t i, int64_t& w) const {
    if (pc_ + i >= length_) return false;
    w = code_[pc_ + i];
    return true;
  }
  bool next_is(Opcode o) const {
    int64_t w;
    return word(0, w) && w == static_cast<int64_t>(o);
  }
  void skip(size_t n) { pc_ += n; }

  // An access ending in a load (store = false) or a store: the cell's
  // offset and width in bytes.
  bool access(bool store, uint32_t& offset, uint8_t& width) {
    int64_t w, o;
    if (!word(0, w) || w != opcode_word(Opcode::ADDR) || !word(1, o) || o < 0) return false;
    pc_ += 2;
    uint64_t at = uint64_t(o);
    for (;;) {
      if (!word(0, w)) return false;
      if (w != opcode_word(Opcode::PUSH)) break;
      int64_t i, ix, n, s, l;
      if (!word(1, i) || !word(2, ix) || ix != opcode_word(Opcode::INDEX) || !word(3, n) ||
          !word(4, s) || !word(5, l))
        return false;
      // The interpreter reads the operands' low 32 bits; an index out of
      // range is its error to report.
      const uint32_t size = uint32_t(uint64_t(n));
      const uint32_t stride = uint32_t(uint64_t(s));
      if (uint64_t(i) >= size) return false;
      at += uint64_t(i) * stride;
      pc_ += 6;
    }
    switch (w) {
      case opcode_word(Opcode::LOAD8): case opcode_word(Opcode::STORE8): width = 1; break;
      case opcode_word(Opcode::LOAD16): case opcode_word(Opcode::STORE16): width = 2; break;
      case opcode_word(Opcode::LOAD32): case opcode_word(Opcode::STORE32): width = 4; break;
      case opcode_word(Opcode::LOAD64): case opcode_word(Opcode::STORE64): width = 8; break;
      default: return false;
    }
    const bool is_store = w == opcode_word(Opcode::STORE8) || w == opcode_word(Opcode::STORE16) ||
                          w == opcode_word(Opcode::STORE32) || w == opcode_word(Opcode::STORE64);
    if (is_store != store) return false;
    if (at + width >= (uint64_t(1) << 32)) return false;
    offset = uint32_t(at);
    ++pc_;
    return true;
  }

  // A constant, folded.
  bool constant(int64_t& k) {
    int64_t w;
    if (!word(0, w) || w != opcode_word(Opcode::PUSH) || !word(1, k)) return false;
    pc_ += 2;
    for (;;) {
      int64_t b, o;
      if (!word(0, w) || w != opcode_word(Opcode::PUSH) || !word(1, b) || !word(2, o)) break;
      if (o == opcode_word(Opcode::ADD)) {
        k = int64_t(uint64_t(k) + uint64_t(b));
      } else if (o == opcode_word(Opcode::SUB)) {
        k = int64_t(uint64_t(k) - uint64_t(b));
      } else if (o == opcode_word(Opcode::MUL)) {
        k = int64_t(uint64_t(k) * uint64_t(b));
      } else {
        break;
      }
      pc_ += 3;
    }
    return true;
  }

 private:
  const int64_t* code_;
  size_t length_;
  size_t pc_ = 0;
};

}  // namespace tivak
