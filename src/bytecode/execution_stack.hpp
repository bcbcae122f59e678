#pragma once
// The byte-code machine: a stack of cells that may hold unknown values, and
// the interpreter that runs a compiled program on it.
//
// A program is a contiguous array of signed 64-bit words (opcodes.hpp). A
// run works on a variable memory and a constant image (either may be
// absent) and, for state predicates, on a symbolic state. Every cell carries
// a known flag; memory holds a known byte after every scalar; arithmetic
// propagates knownness, with three-valued rules for MUL, AND and OR.
//
// Address guesses. Indexing an array with an unknown index does not fail:
// the base address stays on the stack (element 0) and a guess {base, size,
// stride} is recorded for that stack slot. A later load through the address
// in that slot gives an unknown value; a store makes every element it may
// have hit unknown; JGUESS jumps when the top slot has a guess. A guess
// belongs to the slot that holds its address: it is consumed only by an
// access through that slot, and it is dropped as soon as the slot is
// popped, so a guess can never reach an unrelated access.
//
// Frames. STARTF records the stack height, ENDF closes the innermost frame
// and leaves exactly the call's result above that height: the top cell for
// a value-returning function (an unknown value when the body produced
// none), nothing for a void one. RET continues at the ENDF that closes its
// function.
//
// Hold area. HOLD copies the bytes of a record or array onto a byte stack
// beside the cells, UNHOLD moves the newest of them to an address: the
// arguments of a call are all computed before its parameters receive them,
// and a record or array argument cannot wait on the cell stack. A source
// with guesses is held as unknown bytes (all zero); a destination with
// guesses makes every candidate unknown, as MEMCPY does. The area grows
// only when a run holds more than any run before it.
//
// Interrupts. A jump that does not go forward, a call (STARTF) and a block
// copy longer than `interrupt_slice` poll the interrupt flag: one relaxed
// load, so that an endless loop of the model's code stops on SIGINT. A
// set flag ends the process under an InterruptIsFatal scope
// (driver/interrupt.hpp); otherwise the run is cut short (which sets
// `work_cut_short`): it returns at once, leaving one known 0 as the only
// cell, with no guess and no frame of its own. Memory may hold part of the
// run's stores.
//
// Step budget. A run may be given a budget of polls (`set_step_budget`):
// past it the run stops as if cut short, but leaves an unknown 0 and sets
// `budget_spent` instead of touching the interrupt state. The model
// analysis runs actions on unknown memory, where a loop may never end
// although no firing ever runs it; it reads a spent budget as an unknown
// outcome. By default there is no budget.
//
// Errors that stop. A run may also be told that an error of the program
// (a division by a known 0, an index out of range, an unknown address, the
// stack's bounds) stops it instead of ending the process
// (`set_errors_stop`): it stops as on a spent budget and sets `errored`.
// The model analysis runs actions that may never fire on unknown memory:
// such an error says nothing about the model, only that the run did not
// reach its end.
//
// Bounds. The cells are allocated once and never grow; pushing beyond the
// capacity or popping from an empty stack stops the program with a message.
// A run allocates nothing unless it nests more guesses or frames, or holds
// more bytes, than any run before it.
//
// There is one process-wide stack, `execution_stack` (1024 cells). It is not
// re-entrant: a run must end before another starts, and no opcode starts a
// run. Between runs it keeps its cells: `top` empties them, a run for
// effects (`SExpression::execute`) may leave some behind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "language/rvalue.hpp"

namespace tivak {

class StateQueries;

// One stack entry. A real occupies the low 32 bits of the value.
struct StackCell {
  int64_t value;
  bool known;
};

// The possible addresses left by an unknown index: base + k * stride for
// k = 0 .. size - 1. `slot` is the stack slot holding the address the guess
// belongs to.
struct addr_guess {
  uint64_t base;
  uint32_t size;
  uint32_t stride;
  uint32_t slot;
};

class ExecutionStack {
 public:
  // n cells (value 0, unknown), height 0, no guesses, no frames.
  explicit ExecutionStack(uint32_t n);
  ExecutionStack(const ExecutionStack&) = delete;
  ExecutionStack& operator=(const ExecutionStack&) = delete;

  // Runs `length` words from position 0. With TOP the result is `top()`;
  // when the position passes the end (or a RET has no closing ENDF) it is
  // an unknown int32_t 0 and the cells stay as the program left them.
  // A run cut short by the interrupt flag returns a known int32_t 0.
  RValue run(const int64_t* code, size_t length, uint8_t* memory, uint8_t* constants,
             const StateQueries* state);
  RValue run(const std::vector<int64_t>& code, uint8_t* memory, uint8_t* constants,
             const StateQueries* state) {
    return run(code.data(), code.size(), memory, constants, state);
  }

  // The top cell as a known or unknown int64_t value; every cell is
  // discarded (with the guesses, which belong to discarded slots).
  // Fatal "Top: empty execution stack." when there is no cell.
  RValue top();

  // No cell, no guess, no frame, nothing held, no budget, as when made: what a run
  // stopped midway (by a fatal error caught by a test driver) left is forgotten.
  void clear() {
    height_ = 0;
    held_size_ = 0;
    step_budget_ = 0;
    budget_spent_ = false;
    errors_stop_ = false;
    errored_ = false;
    guesses_.clear();
    frames_.clear();
  }

  // Each later run stops after `polls` polls (0: no budget).
  void set_step_budget(uint64_t polls) { step_budget_ = polls; }
  // True when the last run stopped on its step budget.
  bool budget_spent() const { return budget_spent_; }
  // Later runs stop on an error of the program (true) or end the process
  // there (false, the default).
  void set_errors_stop(bool stop) { errors_stop_ = stop; }
  // True when the last run stopped on an error.
  bool errored() const { return errored_; }

  uint32_t height() const { return height_; }
  uint32_t capacity() const { return capacity_; }
  // Cell i from the bottom (i < height).
  const StackCell& cell(uint32_t i) const { return cells_[i]; }
  size_t pending_guesses() const { return guesses_.size(); }
  size_t open_frames() const { return frames_.size(); }
  // Bytes on the hold area.
  size_t held_bytes() const { return held_size_; }

 private:
  std::unique_ptr<StackCell[]> cells_;
  uint32_t capacity_;
  uint32_t height_ = 0;
  std::vector<addr_guess> guesses_;  // in recording order, slots non-decreasing
  std::vector<uint32_t> frames_;     // recorded heights, innermost last
  std::vector<uint8_t> held_;        // the hold area: its first held_size_ bytes
  size_t held_size_ = 0;
  uint64_t step_budget_ = 0;
  bool budget_spent_ = false;
  bool errors_stop_ = false;
  bool errored_ = false;
};

// The process-wide stack of 1024 cells that every compiled expression runs on.
extern ExecutionStack execution_stack;

}  // namespace tivak
