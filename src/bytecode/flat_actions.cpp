/*
 * Turns compiled actions into ranges of one shared table of stores. `build` hands each non-null
 * program to `parse`, which reduces every statement to one Store and takes back what it appended
 * if any piece does not match. The room check is separate because the stack height changes between
 * runs.
 */
#include "bytecode/flat_actions.hpp"

#include "bytecode/execution_stack.hpp"
#include "bytecode/flat_code.hpp"

namespace tivak {

bool FlatActions::stack_has_room() {
  return execution_stack.height() + 3 <= execution_stack.capacity();
}

bool FlatActions::parse(const int64_t* code, size_t length, std::vector<Store>& stores) {
  const size_t first = stores.size();
  FlatCodeReader r(code, length);
  while (!r.at_end()) {
    Store s{};
    bool ok;
    if (r.next_is(Opcode::PUSH)) {
      ok = r.constant(s.constant);
    } else {
      ok = r.access(false, s.source, s.source_width);
      // + K (- K ...): folded into one constant, as the sums wrap.
      while (ok && r.next_is(Opcode::PUSH)) {
        // Each term is three words, PUSH K op, so `m - 1 + 3` folds 0 - 1 + 3 into 2.
        int64_t k, o;
        if (!r.word(1, k) || !r.word(2, o)) {
          ok = false;
        } else if (o == opcode_word(Opcode::ADD)) {
          s.constant = int64_t(uint64_t(s.constant) + uint64_t(k));
        } else if (o == opcode_word(Opcode::SUB)) {
          s.constant = int64_t(uint64_t(s.constant) - uint64_t(k));
        } else {
          ok = false;
        }
        r.skip(3);
      }
    }
    if (!ok || !r.access(true, s.target, s.target_width)) {
      stores.resize(first);
      return false;
    }
    stores.push_back(s);
  }
  return true;
}

void FlatActions::build(const std::vector<const std::vector<int64_t>*>& codes, uint64_t layout) {
  stores_.clear();
  start_.assign(1, 0);
  flat_.clear();
  for (const std::vector<int64_t>* code : codes) {
    // A rejected program and an empty one both get an empty range; only `flat_` tells them apart.
    flat_.push_back(code == nullptr || parse(code->data(), code->size(), stores_));
    start_.push_back(uint32_t(stores_.size()));
  }
  layout_ = layout;
}

}  // namespace tivak
