/*
 * Turns compiled conditions into tables of integer comparisons that can be decided without the
 * interpreter. build takes the programs in order and gives each non-empty one that is not a bare
 * PUSH k to parse, which walks it with one FlatCodeReader shared by its lambdas. Accepted atoms go
 * to the end of one common vector, and each guard records the range it added.
 */
#include "bytecode/flat_guards.hpp"

#include "bytecode/flat_code.hpp"
#include "bytecode/opcodes.hpp"

namespace tivak {

namespace {

constexpr int64_t op(Opcode o) { return static_cast<int64_t>(o); }

}  // namespace

bool FlatGuards::parse(const int64_t* code, size_t length, std::vector<Atom>& atoms) {
  const size_t first = atoms.size();
  FlatCodeReader r(code, length);
  // Drops the atoms that earlier conjuncts of this program already pushed, so a rejected program
  // leaves no stray atoms in the table.
  auto fail = [&]() {
    atoms.resize(first);
    return false;
  };
  auto comparison = [&](Cmp& c) {
    int64_t w;
    if (!r.word(0, w)) return false;
    switch (w) {
      case op(Opcode::EQ): c = EQ; break;
      case op(Opcode::NEQ): c = NEQ; break;
      case op(Opcode::LEQ): c = LEQ; break;
      case op(Opcode::GEQ): c = GEQ; break;
      case op(Opcode::LOWER): c = LT; break;
      case op(Opcode::GREATER): c = GT; break;
      default: return false;
    }
    r.skip(1);
    return true;
  };
  auto atom = [&]() {
    Atom a{};
    const bool constant_left = r.next_is(Opcode::PUSH);
    if (constant_left) {
      if (!r.constant(a.constant)) return false;
      if (!r.access(false, a.offset, a.width)) return false;
    } else {
      if (!r.access(false, a.offset, a.width) || !r.constant(a.constant)) return false;
    }
    if (!comparison(a.op)) return false;
    // k op v is v op' k with the mirrored comparison.
    if (constant_left) {
      // 5 <= v arrives as LEQ with the constant first and becomes v >= 5; EQ and NEQ read the same
      // both ways.
      switch (a.op) {
        case LEQ: a.op = GEQ; break;
        case GEQ: a.op = LEQ; break;
        case LT: a.op = GT; break;
        case GT: a.op = LT; break;
        default: break;
      }
    }
    atoms.push_back(a);
    return true;
  };
  if (!atom()) return fail();
  while (!r.at_end()) {
    int64_t d;
    if (!r.next_is(Opcode::JZU) || !r.word(1, d)) return fail();
    // d is counted from its own word, jump + 1. With the JZU at word 6 and a six-word atom at 8 to
    // 13, the AND is word 14, the position after it 15, and d must be 8.
    const size_t jump = r.position();
    r.skip(2);
    if (!atom()) return fail();
    if (!r.next_is(Opcode::AND)) return fail();
    r.skip(1);
    // The jump must land right after the AND: the left value is then the
    // result whenever it is not known true.
    if (uint64_t(d) != r.position() - jump - 1) return fail();
  }
  return true;
}

void FlatGuards::build(const std::vector<const std::vector<int64_t>*>& codes, uint64_t layout) {
  atoms_.clear();
  guards_.clear();
  for (const std::vector<int64_t>* code : codes) {
    const uint32_t first = uint32_t(atoms_.size());
    Form form = kNone;
    // A nonzero constant gets kAtoms with a count of 0: decide then has nothing to refute and
    // answers true.
    if (code != nullptr && code->size() == 2 && (*code)[0] == op(Opcode::PUSH)) {
      form = (*code)[1] != 0 ? kAtoms : kConstantFalse;
    } else if (code != nullptr && !code->empty() && parse(code->data(), code->size(), atoms_)) {
      form = kAtoms;
    }
    guards_.push_back(Guard{first, uint32_t(atoms_.size()) - first, form});
  }
  layout_ = layout;
}

}  // namespace tivak
