#include "bytecode/execution_stack.hpp"

#include <cstring>
#include <iostream>
#include <string>

#include "bytecode/opcodes.hpp"
#include "bytecode/state_queries.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"

namespace tivak {

ExecutionStack execution_stack(1024);

namespace {

// Code nested deeper than the cells hold: refused where it runs.
[[noreturn]] void stack_overflow() {
  fatal_at_site("Execution stack overflow: an expression needs more than the stack's cells.");
}
[[noreturn]] void stack_underflow() { fatal("Execution stack underflow: no cell to pop."); }
[[noreturn]] void unknown_offset() { fatal_at_site("Cannot access memory with unknown offset."); }
[[noreturn]] void unknown_instruction(int64_t word) {
  fatal("Unknown instruction: " + std::to_string(word));
}
[[noreturn]] void hold_underflow() { fatal("Hold area underflow: no bytes to move."); }

inline uint8_t* address_of(int64_t value) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint64_t>(value)));
}

inline int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }
inline uint64_t bits(int64_t v) { return static_cast<uint64_t>(v); }

// Low 32 bits of an operand word.
inline uint32_t low32(int64_t w) { return static_cast<uint32_t>(static_cast<uint64_t>(w)); }

// A known divisor 0, at the line of its division (the operand word).
[[noreturn]] void division_by_zero(int64_t line) {
  fatal_line_at_site(static_cast<int32_t>(low32(line)), "Division by 0.");
}

// True when the newest guess belongs to `slot`. Guesses are kept in slot
// order and none belongs to a slot at or above the height, so the guesses of
// the top slot are the newest ones.
inline bool has_guess(const std::vector<addr_guess>& guesses, uint32_t slot) {
  return !guesses.empty() && guesses.back().slot == slot;
}

// Index of the first guess of the slots from `slot` upwards.
inline size_t first_guess_from(const std::vector<addr_guess>& guesses, uint32_t slot) {
  size_t i = guesses.size();
  while (i > 0 && guesses[i - 1].slot >= slot) --i;
  return i;
}

// Calls f on every candidate address of `address` widened by the guesses
// [first, last): each guess multiplies the candidates by its size.
template <class F>
void for_each_candidate(const addr_guess* first, const addr_guess* last, uint64_t address,
                        const F& f) {
  if (first == last) {
    f(address_of(wrap(address)));
    return;
  }
  for (uint32_t k = 0; k < first->size; ++k) {
    for_each_candidate(first + 1, last, address + static_cast<uint64_t>(k) * first->stride, f);
  }
}

// Zeroes `n` bytes at every candidate of the address in `slot`: the values
// and known bytes the access may have hit become unknown. The guesses of
// the slot are consumed.
void zero_candidates(std::vector<addr_guess>& guesses, uint32_t slot, uint64_t address,
                     uint64_t n) {
  const size_t first = first_guess_from(guesses, slot);
  for_each_candidate(guesses.data() + first, guesses.data() + guesses.size(), address,
                     [n](uint8_t* p) { std::memset(p, 0, n); });
  guesses.resize(first);
}

}  // namespace

// The LOAD and STORE opcodes of one integer width: T is the width's signed
// machine integer. A load sign-extends; zero extension of unsigned widths is
// the types' load code (a mask after the load).
template <class T>
struct LoadStore {
  // addr -> value: an unknown 0 when the address slot has guesses; the T at
  // the address with its known byte when the address is known; unchanged
  // (unknown) when no memory was given.
  static void load(StackCell* cells, uint32_t height, std::vector<addr_guess>& guesses) {
    const uint32_t slot = height - 1;
    StackCell& a = cells[slot];
    if (has_guess(guesses, slot)) {
      guesses.resize(first_guess_from(guesses, slot));
      a.value = 0;
      a.known = false;
      return;
    }
    if (!a.known) return;
    const uint8_t* p = address_of(a.value);
    T v;
    std::memcpy(&v, p, sizeof v);
    a.value = static_cast<int64_t>(v);
    a.known = p[sizeof(T)] != 0;
  }

  // value addr -> : writes the low bytes and the flag, or, with guesses on
  // the address slot, makes every candidate unknown instead. False, with
  // nothing done, when the address is unknown.
  static bool store(StackCell* cells, uint32_t& height, std::vector<addr_guess>& guesses) {
    const uint32_t slot = height - 1;
    const StackCell& a = cells[slot];
    const StackCell& v = cells[slot - 1];
    if (!a.known) return false;
    if (has_guess(guesses, slot)) {
      zero_candidates(guesses, slot, bits(a.value), sizeof(T) + 1);
    } else {
      uint8_t* p = address_of(a.value);
      const T low = static_cast<T>(bits(v.value));
      std::memcpy(p, &low, sizeof low);
      p[sizeof(T)] = v.known ? 1 : 0;
    }
    height -= 2;
    return true;
  }
};

ExecutionStack::ExecutionStack(uint32_t n) : cells_(new StackCell[n]), capacity_(n) {
  for (uint32_t i = 0; i < n; ++i) cells_[i] = StackCell{0, false};
  guesses_.reserve(64);
  frames_.reserve(64);
}

RValue ExecutionStack::top() {
  if (height_ == 0) fatal("Top: empty execution stack.");
  const StackCell c = cells_[height_ - 1];
  height_ = 0;
  guesses_.clear();
  return RValue(c.value, c.known);
}

RValue ExecutionStack::run(const int64_t* code, size_t length, uint8_t* memory,
                           uint8_t* constants, const StateQueries* state) {
  StackCell* const c = cells_.get();
  const uint32_t cap = capacity_;
  std::vector<addr_guess>& g = guesses_;
  const size_t frames_at_start = frames_.size();
  const size_t held_at_start = held_size_;
  uint32_t h = height_;
  size_t pc = 0;
  // Polls left; with no budget, more than a run can make.
  uint64_t polls_left = step_budget_ == 0 ? UINT64_MAX : step_budget_;
  budget_spent_ = false;
  errored_ = false;
  // A poll point: the interrupt flag (or the fuzzing bound), then the budget.
  auto poll = [&polls_left]() {
    return interrupted.load(std::memory_order_relaxed) || fuzz_bound_step() || --polls_left == 0;
  };

// Room for n more cells; n cells to pop; k operand words after the opcode
// (a truncated instruction ends the run like the end of the program).
// An error of the program ends the process, or with `errors_stop_` the run.
#define FAIL(report)                  \
  do {                                \
    if (errors_stop_) goto errored;   \
    report;                           \
  } while (false)
#define NEED_ROOM(n) \
  if (h > cap - (n)) FAIL(stack_overflow())
#define NEED_CELLS(n) \
  if (h < (n)) FAIL(stack_underflow())
#define NEED_OPERANDS(k) \
  if (pc + (k) >= length) goto end_of_program
#define OPERAND(i) code[pc + (i)]
// Jump relative to the opcode position, on 32-bit positions. Only a jump
// that does not go forward can repeat code, so only such a jump polls the
// interrupt flag (with the calls, the run's only poll points).
#define JUMP_TO(d)                                                                 \
  do {                                                                             \
    const size_t from = pc;                                                        \
    pc = static_cast<uint32_t>(static_cast<uint32_t>(pc) + 1u + low32(d));         \
    if (pc <= from && poll()) goto stopped;                                        \
  } while (false)

  while (pc < length) {
    // Drops guesses whose slot was popped.
    if (!g.empty() && g.back().slot >= h) g.resize(first_guess_from(g, h));
    const int64_t w = code[pc];
    switch (w) {
      case static_cast<int64_t>(Opcode::PUSH):
      case static_cast<int64_t>(Opcode::PUSHA):
        NEED_OPERANDS(1);
        NEED_ROOM(1);
        c[h++] = StackCell{OPERAND(1), true};
        pc += 2;
        break;
      case static_cast<int64_t>(Opcode::PUSHF): {
        NEED_OPERANDS(1);
        NEED_ROOM(1);
        const float f = static_cast<float>(OPERAND(1));
        uint32_t fb;
        std::memcpy(&fb, &f, sizeof fb);
        c[h++] = StackCell{static_cast<int64_t>(fb), true};
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::PUSHU):
        NEED_ROOM(1);
        c[h++] = StackCell{0, false};
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::POP):
        NEED_CELLS(1);
        --h;
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::DUP):
        NEED_CELLS(1);
        NEED_ROOM(1);
        c[h] = c[h - 1];
        ++h;
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::TOP):
        height_ = h;
        frames_.resize(frames_at_start);
        held_size_ = held_at_start;
        return top();

      case static_cast<int64_t>(Opcode::LOAD8):
        NEED_CELLS(1);
        LoadStore<int8_t>::load(c, h, g);
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::LOAD16):
        NEED_CELLS(1);
        LoadStore<int16_t>::load(c, h, g);
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::LOAD32):
        NEED_CELLS(1);
        LoadStore<int32_t>::load(c, h, g);
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::LOAD64):
        NEED_CELLS(1);
        LoadStore<int64_t>::load(c, h, g);
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::STORE8):
        NEED_CELLS(2);
        if (!LoadStore<int8_t>::store(c, h, g)) FAIL(unknown_offset());
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::STORE16):
        NEED_CELLS(2);
        if (!LoadStore<int16_t>::store(c, h, g)) FAIL(unknown_offset());
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::STORE32):
        NEED_CELLS(2);
        if (!LoadStore<int32_t>::store(c, h, g)) FAIL(unknown_offset());
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::STORE64):
        NEED_CELLS(2);
        if (!LoadStore<int64_t>::store(c, h, g)) FAIL(unknown_offset());
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::STORE8_): {
        NEED_CELLS(2);
        const StackCell& a = c[h - 1];
        if (!a.known) FAIL(unknown_offset());
        *address_of(a.value) = static_cast<uint8_t>(bits(c[h - 2].value));
        h -= 2;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::LOADP): {
        NEED_CELLS(1);
        StackCell& a = c[h - 1];
        if (!a.known) FAIL(unknown_offset());
        int64_t p;
        std::memcpy(&p, address_of(a.value), sizeof p);
        a = StackCell{p, true};
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::STOREP): {
        NEED_CELLS(2);
        const StackCell& a = c[h - 1];
        if (!a.known) FAIL(unknown_offset());
        const int64_t p = c[h - 2].value;
        std::memcpy(address_of(a.value), &p, sizeof p);
        h -= 2;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::LOADF): {
        NEED_CELLS(1);
        const uint32_t slot = h - 1;
        StackCell& a = c[slot];
        if (!a.known) FAIL(unknown_offset());
        if (has_guess(g, slot)) {
          g.resize(first_guess_from(g, slot));
          a = StackCell{0, false};
        } else {
          const uint8_t* p = address_of(a.value);
          uint32_t fb;
          std::memcpy(&fb, p, sizeof fb);
          a = StackCell{static_cast<int64_t>(fb), p[4] != 0};
        }
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::STOREF): {
        NEED_CELLS(2);
        const uint32_t slot = h - 1;
        const StackCell& a = c[slot];
        const StackCell& v = c[slot - 1];
        if (!a.known) FAIL(unknown_offset());
        if (has_guess(g, slot)) {
          zero_candidates(g, slot, bits(a.value), 5);
        } else {
          uint8_t* p = address_of(a.value);
          const uint32_t fb = static_cast<uint32_t>(bits(v.value));
          std::memcpy(p, &fb, sizeof fb);
          p[4] = v.known ? 1 : 0;
        }
        h -= 2;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::MEMCPY): {
        NEED_OPERANDS(1);
        NEED_CELLS(2);
        const uint64_t n = bits(OPERAND(1));
        const uint32_t dst_slot = h - 1;
        const StackCell& d = c[dst_slot];
        const StackCell& s = c[dst_slot - 1];
        if (!d.known || !s.known) FAIL(unknown_offset());
        const size_t source_guesses = first_guess_from(g, dst_slot - 1);
        if (source_guesses < g.size()) {
          // Some guess on the source or the destination: nothing is copied;
          // the destination, widened by its own guesses, becomes unknown.
          zero_candidates(g, dst_slot, bits(d.value), n);
          g.resize(source_guesses);
        } else if (n <= interrupt_slice) {
          std::memmove(address_of(d.value), address_of(s.value), n);
        } else if (!move_polling(address_of(d.value), address_of(s.value), n)) {
          goto cut_short;
        }
        h -= 2;
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::HOLD): {
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        const uint64_t n = bits(OPERAND(1));
        const uint32_t slot = h - 1;
        const StackCell& a = c[slot];
        if (!a.known) FAIL(unknown_offset());
        if (held_.size() - held_size_ < n) held_.resize(held_size_ + n);
        uint8_t* to = held_.data() + held_size_;
        if (has_guess(g, slot)) {
          g.resize(first_guess_from(g, slot));
          if (!fill_polling(to, 0, n)) goto cut_short;
        } else if (n <= interrupt_slice) {
          std::memcpy(to, address_of(a.value), n);
        } else if (!move_polling(to, address_of(a.value), n)) {
          goto cut_short;
        }
        held_size_ += n;
        h -= 1;
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::UNHOLD): {
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        const uint64_t n = bits(OPERAND(1));
        const uint32_t slot = h - 1;
        const StackCell& a = c[slot];
        if (!a.known) FAIL(unknown_offset());
        if (held_size_ < n) FAIL(hold_underflow());
        held_size_ -= n;
        const uint8_t* from = held_.data() + held_size_;
        if (has_guess(g, slot)) {
          zero_candidates(g, slot, bits(a.value), n);
        } else if (n <= interrupt_slice) {
          std::memcpy(address_of(a.value), from, n);
        } else if (!move_polling(address_of(a.value), from, n)) {
          goto cut_short;
        }
        h -= 1;
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::INDEX): {
        NEED_OPERANDS(3);
        NEED_CELLS(2);
        const uint32_t size = low32(OPERAND(1));
        const uint32_t stride = low32(OPERAND(2));
        const StackCell i = c[h - 1];
        --h;
        StackCell& base = c[h - 1];
        if (i.known) {
          if (bits(i.value) >= size) {
            if (errors_stop_) goto errored;
            fatal_line_at_site(static_cast<int32_t>(low32(OPERAND(3))),
                               "Cannot access index " + std::to_string(i.value) +
                                   " in array of size " + std::to_string(size));
          }
          base.value = wrap(bits(base.value) + bits(i.value) * stride);
        } else {
          if (!g.empty() && g.back().slot >= h) g.resize(first_guess_from(g, h));
          g.push_back(addr_guess{bits(base.value), size, stride, h - 1});
        }
        pc += 4;
        break;
      }
      case static_cast<int64_t>(Opcode::ADDP): {
        NEED_CELLS(2);
        const StackCell o = c[--h];
        StackCell& p = c[h - 1];
        p.value = wrap(bits(p.value) + bits(o.value));
        p.known = p.known && o.known;
        pc += 1;
        break;
      }

#define BINARY(op_name, expression)                  \
  case static_cast<int64_t>(Opcode::op_name): {      \
    NEED_CELLS(2);                                   \
    const StackCell b = c[--h];                      \
    StackCell& a = c[h - 1];                         \
    a.value = (expression);                          \
    a.known = a.known && b.known;                    \
    pc += 1;                                         \
    break;                                           \
  }
        BINARY(ADD, wrap(bits(a.value) + bits(b.value)))
        BINARY(SUB, wrap(bits(a.value) - bits(b.value)))
        BINARY(EQ, a.value == b.value ? 1 : 0)
        BINARY(NEQ, a.value != b.value ? 1 : 0)
        BINARY(LEQ, a.value <= b.value ? 1 : 0)
        BINARY(GEQ, a.value >= b.value ? 1 : 0)
        BINARY(LOWER, a.value < b.value ? 1 : 0)
        BINARY(GREATER, a.value > b.value ? 1 : 0)
        BINARY(SHIFTL, wrap(bits(a.value) << (bits(b.value) & 63)))
        BINARY(SHIFTR, a.value >> (bits(b.value) & 63))
        BINARY(BIT_AND, a.value & b.value)
        BINARY(BIT_OR, a.value | b.value)
        BINARY(MIN, a.value < b.value ? a.value : b.value)
        BINARY(MAX, a.value > b.value ? a.value : b.value)
#undef BINARY

      case static_cast<int64_t>(Opcode::MUL): {
        NEED_CELLS(2);
        const StackCell b = c[--h];
        StackCell& a = c[h - 1];
        const bool zero = (a.known && a.value == 0) || (b.known && b.value == 0);
        a.value = wrap(bits(a.value) * bits(b.value));
        a.known = (a.known && b.known) || zero;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::AND): {
        NEED_CELLS(2);
        const StackCell b = c[--h];
        StackCell& a = c[h - 1];
        const bool zero = (a.known && a.value == 0) || (b.known && b.value == 0);
        a.value = a.value & b.value;
        a.known = (a.known && b.known) || zero;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::OR): {
        NEED_CELLS(2);
        const StackCell b = c[--h];
        StackCell& a = c[h - 1];
        const bool one = (a.known && a.value == 1) || (b.known && b.value == 1);
        a.value = a.value | b.value;
        a.known = (a.known && b.known) || one;
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::DIV):
      case static_cast<int64_t>(Opcode::MOD): {
        NEED_OPERANDS(1);
        NEED_CELLS(2);
        const StackCell b = c[--h];
        StackCell& a = c[h - 1];
        if (b.value == 0) {
          // An unknown zero divisor leaves the dividend, unknown.
          if (b.known) FAIL(division_by_zero(OPERAND(1)));
          a.known = false;
        } else {
          const bool div = w == static_cast<int64_t>(Opcode::DIV);
          if (b.value == -1) {
            // Negation, wrapping: the least value divided by -1 is itself.
            a.value = div ? wrap(0 - bits(a.value)) : 0;
          } else {
            a.value = div ? a.value / b.value : a.value % b.value;
          }
          a.known = a.known && b.known;
        }
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::BIT_NOT):
        NEED_CELLS(1);
        c[h - 1].value = ~c[h - 1].value;
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::NOT):
        NEED_CELLS(1);
        c[h - 1].value = c[h - 1].value == 0 ? 1 : 0;
        pc += 1;
        break;

      case static_cast<int64_t>(Opcode::JZ):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        --h;
        if (c[h].value == 0) {
          JUMP_TO(OPERAND(1));
        } else {
          pc += 2;
        }
        break;
      case static_cast<int64_t>(Opcode::JNZ):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        --h;
        if (c[h].value != 0) {
          JUMP_TO(OPERAND(1));
        } else {
          pc += 2;
        }
        break;
      case static_cast<int64_t>(Opcode::JZU):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        if (c[h - 1].known && c[h - 1].value != 0) {
          pc += 2;
        } else {
          JUMP_TO(OPERAND(1));
        }
        break;
      case static_cast<int64_t>(Opcode::JNZU):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        if (c[h - 1].known && c[h - 1].value == 0) {
          pc += 2;
        } else {
          JUMP_TO(OPERAND(1));
        }
        break;
      case static_cast<int64_t>(Opcode::JU):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        --h;
        if (!c[h].known) {
          JUMP_TO(OPERAND(1));
        } else {
          pc += 2;
        }
        break;
      case static_cast<int64_t>(Opcode::JNU):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        --h;
        if (c[h].known) {
          JUMP_TO(OPERAND(1));
        } else {
          pc += 2;
        }
        break;
      case static_cast<int64_t>(Opcode::JGUESS):
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        if (has_guess(g, h - 1)) {
          JUMP_TO(OPERAND(1));
        } else {
          pc += 2;
        }
        break;
      case static_cast<int64_t>(Opcode::JMP):
        NEED_OPERANDS(1);
        JUMP_TO(OPERAND(1));
        break;

      case static_cast<int64_t>(Opcode::ADDR):
      case static_cast<int64_t>(Opcode::ADDRC): {
        NEED_OPERANDS(1);
        NEED_ROOM(1);
        uint8_t* image = w == static_cast<int64_t>(Opcode::ADDR) ? memory : constants;
        const int64_t offset = OPERAND(1);
        if (image != nullptr) {
          c[h++] = StackCell{wrap(reinterpret_cast<uintptr_t>(image) + bits(offset)), true};
        } else {
          c[h++] = StackCell{offset, false};
        }
        pc += 2;
        break;
      }

      case static_cast<int64_t>(Opcode::RET): {
        // Continue at the ENDF closing this function: decode forward,
        // skipping the complete calls nested after the RET.
        size_t p = pc + 1;
        uint32_t depth = 0;
        for (;;) {
          if (p >= length) {
            // A return outside every function ends the run.
            goto end_of_program;
          }
          const int64_t op = code[p];
          if (op == static_cast<int64_t>(Opcode::ENDF)) {
            if (depth == 0) break;
            --depth;
          } else if (op == static_cast<int64_t>(Opcode::STARTF)) {
            ++depth;
          }
          p += 1 + static_cast<size_t>(opcode_operands(op));
        }
        pc = p;
        break;
      }
      case static_cast<int64_t>(Opcode::STARTF):
        if (poll()) goto stopped;
        frames_.push_back(h);
        pc += 1;
        break;
      case static_cast<int64_t>(Opcode::ENDF): {
        NEED_OPERANDS(1);
        if (!frames_.empty()) {
          // A call leaves exactly its value (or nothing for a void
          // function): cells a body left below its result, such as the
          // value of an early "return" in a void function, are dropped, or
          // repeated calls would fill the stack.
          const uint32_t base = frames_.back();
          if (OPERAND(1) != 0) {
            if (h == base) {
              NEED_ROOM(1);
              c[h++] = StackCell{0, false};
            } else if (h > base + 1) {
              g.resize(first_guess_from(g, base));
              c[base] = c[h - 1];
              h = base + 1;
            }
          } else if (h > base) {
            h = base;
          }
          frames_.pop_back();
        }
        pc += 2;
        break;
      }

      case static_cast<int64_t>(Opcode::DEADLOCK):
      case static_cast<int64_t>(Opcode::SCBAD): {
        NEED_ROOM(1);
        if (state == nullptr) {
          c[h++] = StackCell{0, false};
        } else {
          const bool b = w == static_cast<int64_t>(Opcode::DEADLOCK) ? state->deadlock()
                                                                     : state->no_control_enabled();
          c[h++] = StackCell{b ? 1 : 0, true};
        }
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::BOUNDED):
      case static_cast<int64_t>(Opcode::FIRED): {
        NEED_OPERANDS(1);
        NEED_ROOM(1);
        if (state == nullptr) {
          c[h++] = StackCell{0, false};
        } else {
          const int64_t k = OPERAND(1);
          const bool b = w == static_cast<int64_t>(Opcode::BOUNDED)
                             ? state->bounded(k)
                             : state->last_fired_is(low32(k));
          c[h++] = StackCell{b ? 1 : 0, true};
        }
        pc += 2;
        break;
      }
      case static_cast<int64_t>(Opcode::STEPS): {
        NEED_OPERANDS(2);
        NEED_ROOM(1);
        if (state == nullptr) {
          c[h++] = StackCell{0, false};
        } else {
          const bool b = state->depth_within(OPERAND(1), OPERAND(2) != 0);
          c[h++] = StackCell{b ? 1 : 0, true};
        }
        pc += 3;
        break;
      }
      case static_cast<int64_t>(Opcode::PRINT): {
        NEED_CELLS(1);
        const StackCell v = c[--h];
        if (v.known) {
          std::cout << v.value << '\n';
        } else {
          std::cout << "unknown\n";
        }
        pc += 1;
        break;
      }
      case static_cast<int64_t>(Opcode::PRINTV): {
        // The value's text as states print it; an address with guesses
        // (an unknown index on the way) designates no one value.
        NEED_OPERANDS(1);
        NEED_CELLS(1);
        const uint32_t slot = h - 1;
        const StackCell v = c[slot];
        if (has_guess(g, slot)) {
          g.resize(first_guess_from(g, slot));
          std::cout << "unknown\n";
        } else if (v.known) {
          const Type* t = type_table.get(low32(OPERAND(1)));
          std::cout << t->value_string_at(address_of(v.value)) << '\n';
        } else {
          std::cout << "unknown\n";
        }
        h -= 1;
        pc += 2;
        break;
      }
      default:
        FAIL(unknown_instruction(w));
    }
  }

#undef FAIL
#undef NEED_ROOM
#undef NEED_CELLS
#undef NEED_OPERANDS
#undef OPERAND
#undef JUMP_TO

end_of_program:
  height_ = h;
  if (!g.empty() && g.back().slot >= h) g.resize(first_guess_from(g, h));
  // Frames a RET left open when it ended the run belong to no later run,
  // nor do the bytes its calls held.
  if (frames_.size() > frames_at_start) frames_.resize(frames_at_start);
  held_size_ = held_at_start;
  return RValue(int32_t{0}, false);

errored:
  // An error with errors_stop_: the outcome is unknown, as below.
  errored_ = true;
  goto unknown_outcome;

stopped:
  if (polls_left != 0 || interrupted.load(std::memory_order_relaxed)) goto cut_short;
  // The budget is spent: the outcome is unknown, and the interrupt state
  // is left alone.
  budget_spent_ = true;
unknown_outcome:
  g.clear();
  frames_.resize(frames_at_start);
  held_size_ = held_at_start;
  c[0] = StackCell{0, false};
  height_ = 1;
  return RValue(int32_t{0}, false);

cut_short:
  // The interrupt flag is set: unless that ends the process, the run stops
  // here and leaves one known 0, so that no caller fails on the value (an
  // unknown one is fatal in many); whoever runs the search discards it.
  on_interrupt();
  g.clear();
  frames_.resize(frames_at_start);
  held_size_ = held_at_start;
  c[0] = StackCell{0, true};
  height_ = 1;
  return RValue(int32_t{0}, true);
}

}  // namespace tivak
