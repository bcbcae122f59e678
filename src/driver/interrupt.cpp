/*
 * Splits large fills and moves into slices with a poll between them; a poll that sees the flag
 * goes through on_interrupt, which either ends the process or records the cut, and the helper then
 * returns false.
 */
#include "driver/interrupt.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tivak {

const char* interrupt_activity = nullptr;
bool work_cut_short = false;

void clear_interrupt() {
  interrupted.store(false);
  work_cut_short = false;
}

void on_interrupt() {
  if (interrupt_activity != nullptr) fatal(std::string("Interrupted while ") + interrupt_activity);
  work_cut_short = true;
}

bool fill_polling(uint8_t* destination, uint8_t value, size_t n) {
  for (size_t done = 0; done < n; done += interrupt_slice) {
    // There is no poll before the first slice, so a fill of at most one slice always completes.
    if (done > 0 && interrupt_requested()) return false;
    std::memset(destination + done, value, std::min(interrupt_slice, n - done));
  }
  return true;
}

bool move_polling(uint8_t* destination, const uint8_t* source, size_t n) {
  if (destination <= source || destination >= source + n) {
    // Front to back: a destination below the source, or apart from it.
    for (size_t done = 0; done < n; done += interrupt_slice) {
      if (done > 0 && interrupt_requested()) return false;
      std::memmove(destination + done, source + done, std::min(interrupt_slice, n - done));
    }
    return true;
  }
  // Back to front: a destination overlapping the source from above.
  for (size_t left = n; left > 0;) {
    if (left < n && interrupt_requested()) return false;
    // With n of 2.5 slices, the moves start at 1.5, 0.5 and 0 slices: each part of the source is
    // read before a lower move can overwrite it.
    const size_t k = std::min(interrupt_slice, left);
    left -= k;
    std::memmove(destination + left, source + left, k);
  }
  return true;
}

}  // namespace tivak
