#pragma once
// FlatActions: the actions of a model's transitions that are sequences of
// stores of a constant, or of one cell plus a constant, into statically
// addressed integer cells of the variable memory (`x = 3;`, `a[2] = k;`,
// `n++;`, `n = m - 1;`), in a flat form that a firing runs without the
// interpreter.
//
// An action has a flat form when its compiled code is exactly a sequence
// (possibly empty) of
//   value access-STOREw
// where value is a constant K or access-LOADw' K' ((ADD | SUB) ...)* with
// constants K' (the pieces of FlatCodeReader). Each statement then does
// what the interpreter does: the sum wraps in 64 bits, the low w bits are
// stored, and the known byte becomes 1 for a constant and the loaded
// cell's known byte (0 or 1) otherwise. Statements run in order, so a
// later one reads what an earlier one wrote.
//
// The offsets come from one variable layout: `build` records its version
// and the owner rebuilds when the layout has moved.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bytecode/flat_code.hpp"

namespace tivak {

class FlatActions {
 public:
  FlatActions() = default;

  // Replaces the table with the flat forms of the given programs, action k
  // being codes[k] (null: no action, a flat form that does nothing).
  void build(const std::vector<const std::vector<int64_t>*>& codes, uint64_t layout);
  // The layout version of the last build (~0 before any).
  uint64_t layout() const { return layout_; }
  uint32_t size() const { return start_.empty() ? 0 : uint32_t(start_.size() - 1); }
  // Action k has a flat form.
  bool has_flat_form(uint32_t k) const { return k < size() && flat_[k]; }

  // Runs action k's flat form on the variable memory (not null) and
  // answers true; false, with nothing done, when it has none or the
  // execution stack lacks the room the interpreter would need (it then
  // runs the code and reports what it reports).
  bool run(uint32_t k, uint8_t* memory) const {
    if (!has_flat_form(k) || !stack_has_room()) return false;
    for (const Store* s = stores_.data() + start_[k], *end = stores_.data() + start_[k + 1];
         s != end; ++s) {
      uint64_t v = uint64_t(s->constant);
      uint8_t known = 1;
      if (s->source_width != 0) {
        const uint8_t* p = memory + s->source;
        v += uint64_t(load_cell(p, s->source_width));
        known = p[s->source_width] != 0 ? 1 : 0;
      }
      uint8_t* q = memory + s->target;
      std::memcpy(q, &v, s->target_width);  // little-endian: the low bytes
      q[s->target_width] = known;
    }
    return true;
  }

 private:
  struct Store {
    int64_t constant;
    uint32_t source;       // offset of the cell read, when source_width != 0
    uint32_t target;       // offset of the cell written
    uint8_t source_width;  // bytes; 0: the value is the constant alone
    uint8_t target_width;  // bytes
  };

  // The interpreter would push at most three cells above the cells a
  // previous run left.
  static bool stack_has_room();

  // Appends the statements of the program's flat form to `stores`; false
  // (and `stores` as it was) when it has none.
  static bool parse(const int64_t* code, size_t length, std::vector<Store>& stores);

  // All statements back to back; action k's are [start_[k], start_[k + 1]).
  std::vector<Store> stores_;
  std::vector<uint32_t> start_;
  std::vector<bool> flat_;
  uint64_t layout_ = ~uint64_t{0};
};

}  // namespace tivak
