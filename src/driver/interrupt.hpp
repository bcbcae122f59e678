#pragma once
// What an interrupt does outside the searches' own polls.
//
// The searches read `interrupted` once per node and end with an approximate
// result. Long computations elsewhere (a byte-code loop, a fill of a huge
// memory image) poll the flag too, at points where stopping is cheap, and
// what they do then depends on whether a result can still be printed:
//
// - while an `InterruptIsFatal` scope is alive (reading the model, computing
//   the initial state) no result exists: the poll ends the process with
//   "[error] Interrupted while <activity>" and exit status 1;
// - otherwise (a search runs) the poll only reports the flag; the
//   computation stops early and leaves a meaningless outcome, which the
//   search, seeing the flag, discards before it ends.
//
// A poll that stops a computation records it in `work_cut_short`: from
// then on, until the next job starts, whatever was computed may be
// meaningless, and the searches trust no new outcome. Outcomes computed
// after the flag was raised but before anything was cut stay valid.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "driver/console.hpp"

namespace tivak {

// The activity of the innermost live InterruptIsFatal scope; null when none.
extern const char* interrupt_activity;

// True once a poll has stopped a computation early since the last
// `clear_interrupt` (it implies `interrupted`).
extern bool work_cut_short;

// Clears `interrupted` and `work_cut_short` (a job starts afresh).
void clear_interrupt();

// While alive, an interrupt seen by `interrupt_requested` ends the process
// with "[error] Interrupted while " + activity (a text such as "reading the
// model"; not copied, so a literal). Scopes nest; each restores the
// activity it found.
class InterruptIsFatal {
 public:
  explicit InterruptIsFatal(const char* activity) : previous_(interrupt_activity) {
    interrupt_activity = activity;
  }
  ~InterruptIsFatal() { interrupt_activity = previous_; }
  InterruptIsFatal(const InterruptIsFatal&) = delete;
  InterruptIsFatal& operator=(const InterruptIsFatal&) = delete;

 private:
  const char* previous_;
};

// Called by a poll that has seen the flag set and stops its computation:
// with an activity, the interrupt's fatal message and exit; otherwise sets
// `work_cut_short`.
void on_interrupt();

// The poll: false (one relaxed load) while the flag is clear; when it is
// set, ends the process under an InterruptIsFatal scope, else returns true
// (through on_interrupt) and the caller stops.
inline bool interrupt_requested() {
  if (!interrupted.load(std::memory_order_relaxed)) return false;
  on_interrupt();
  return true;
}

// Bytes handled between two polls of the helpers below: a slice takes well
// under a millisecond, a gigabyte of them takes seconds.
constexpr size_t interrupt_slice = size_t{1} << 20;

// memset of n bytes, polling between slices. False when an interrupt
// stopped it (then only a prefix is filled).
bool fill_polling(uint8_t* destination, uint8_t value, size_t n);
// memmove of n bytes (the ranges may overlap), polling between slices.
// False when an interrupt stopped it (then only part is copied).
bool move_polling(uint8_t* destination, const uint8_t* source, size_t n);

}  // namespace tivak
