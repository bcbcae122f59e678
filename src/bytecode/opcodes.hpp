#pragma once
// The opcodes of the byte-code machine.
//
// A program is a sequence of signed 64-bit words; an instruction is one
// opcode word followed by its operand words (0 to 3, see `opcode_operands`).
// Opcode numbers run from 0 to 66; 22 is unassigned. The enumerator names
// are the mnemonics of the program listing, except that JNZ lists as its
// number (it has no printed mnemonic).
//
// A scoped enumeration, so that names such as AND, OR or MIN never clash
// with the parser's token names.

#include <cstdint>

namespace tivak {

enum class Opcode : int64_t {
  PUSH = 0,      // value: push it, known
  PUSHF = 1,     // integer: push it converted to a real
  PUSHA = 2,     // address: push it, known
  PUSHU = 3,     // push an unknown 0
  POP = 4,
  DUP = 5,
  TOP = 6,       // end of run: the top cell is the result
  LOAD8 = 7,
  STORE8_ = 8,   // low byte only, no known byte (clears known flags)
  STORE8 = 9,
  LOAD16 = 10,
  STORE16 = 11,
  LOAD32 = 12,
  STORE32 = 13,
  LOAD64 = 14,
  STORE64 = 15,
  LOADP = 16,
  STOREP = 17,
  LOADF = 18,
  STOREF = 19,
  MEMCPY = 20,   // length
  INDEX = 21,    // size, stride, line
  // 22 is unassigned
  ADDP = 23,
  ADD = 24,
  SUB = 25,
  MUL = 26,
  DIV = 27,      // line: where a known divisor 0 stops the run
  MOD = 28,      // line
  EQ = 29,
  NEQ = 30,
  LEQ = 31,
  GEQ = 32,
  LOWER = 33,
  GREATER = 34,
  JZ = 35,       // distance
  JNZ = 36,      // distance
  JZU = 37,      // distance
  JNZU = 38,     // distance
  JU = 39,       // distance
  JNU = 40,      // distance
  JMP = 41,      // distance
  SHIFTL = 42,
  SHIFTR = 43,
  BIT_NOT = 44,
  BIT_AND = 45,
  BIT_OR = 46,
  MIN = 47,
  MAX = 48,
  ADDR = 49,     // offset in the variable memory
  ADDRC = 50,    // offset in the constant image
  AND = 51,
  OR = 52,
  NOT = 53,
  RET = 54,
  STARTF = 55,
  ENDF = 56,     // returns-value flag
  DEADLOCK = 57,
  BOUNDED = 58,  // bound
  STEPS = 59,    // depth, strict flag
  SCBAD = 60,
  FIRED = 61,    // transition index
  PRINT = 62,
  PRINTV = 63,   // type id: print the record or array at the address
  HOLD = 64,     // length: copy the bytes at the address onto the hold area
  UNHOLD = 65,   // length: move the newest bytes of the hold area to the address
  JGUESS = 66,   // distance: jump when the address on top has guesses (it stays)
};

// Largest opcode number.
constexpr int64_t last_opcode = 66;

// True for 0..66 except 22.
bool is_opcode(int64_t word);
// Number of operand words that follow the opcode word; 0 for a word that is
// no opcode.
int opcode_operands(int64_t word);
// The listing mnemonic of an opcode, or null for a word that has none (no
// opcode, or JNZ).
const char* opcode_name(int64_t word);

}  // namespace tivak
