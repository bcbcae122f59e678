#include "bytecode/flat_guards.hpp"

#include "bytecode/opcodes.hpp"

namespace tivak {

namespace {

constexpr int64_t op(Opcode o) { return static_cast<int64_t>(o); }

}  // namespace

bool FlatGuards::parse(const int64_t* code, size_t length, std::vector<Atom>& atoms) {
  const size_t first = atoms.size();
  size_t pc = 0;
  auto fail = [&]() {
    atoms.resize(first);
    return false;
  };
  auto word = [&](size_t i, int64_t& w) {
    if (i >= length) return false;
    w = code[i];
    return true;
  };
  // ADDR o (PUSH i INDEX n s l)* LOADw: the cell's offset and width.
  auto access = [&](uint64_t& offset, uint8_t& width) {
    int64_t w, o;
    if (!word(pc, w) || w != op(Opcode::ADDR) || !word(pc + 1, o) || o < 0) return false;
    pc += 2;
    uint64_t at = uint64_t(o);
    for (;;) {
      if (!word(pc, w)) return false;
      if (w != op(Opcode::PUSH)) break;
      int64_t i, ix, n, s, l;
      if (!word(pc + 1, i) || !word(pc + 2, ix) || ix != op(Opcode::INDEX) || !word(pc + 3, n) ||
          !word(pc + 4, s) || !word(pc + 5, l))
        return false;
      // The interpreter reads the operands' low 32 bits; an index out of
      // range is its error to report.
      const uint32_t size = uint32_t(uint64_t(n));
      const uint32_t stride = uint32_t(uint64_t(s));
      if (uint64_t(i) >= size) return false;
      at += uint64_t(i) * stride;
      pc += 6;
    }
    switch (w) {
      case op(Opcode::LOAD8): width = 1; break;
      case op(Opcode::LOAD16): width = 2; break;
      case op(Opcode::LOAD32): width = 4; break;
      case op(Opcode::LOAD64): width = 8; break;
      default: return false;
    }
    if (at + width >= (uint64_t(1) << 32)) return false;
    offset = at;
    ++pc;
    return true;
  };
  auto comparison = [&](Cmp& c) {
    int64_t w;
    if (!word(pc, w)) return false;
    switch (w) {
      case op(Opcode::EQ): c = EQ; break;
      case op(Opcode::NEQ): c = NEQ; break;
      case op(Opcode::LEQ): c = LEQ; break;
      case op(Opcode::GEQ): c = GEQ; break;
      case op(Opcode::LOWER): c = LT; break;
      case op(Opcode::GREATER): c = GT; break;
      default: return false;
    }
    ++pc;
    return true;
  };
  // PUSH k (PUSH k' (ADD | SUB | MUL))*: a constant, folded with the
  // interpreter's wrapping arithmetic.
  auto constant = [&](int64_t& k) {
    int64_t w;
    if (!word(pc, w) || w != op(Opcode::PUSH) || !word(pc + 1, k)) return false;
    pc += 2;
    for (;;) {
      int64_t b, o;
      if (!word(pc, w) || w != op(Opcode::PUSH) || !word(pc + 1, b) || !word(pc + 2, o)) break;
      if (o == op(Opcode::ADD)) {
        k = int64_t(uint64_t(k) + uint64_t(b));
      } else if (o == op(Opcode::SUB)) {
        k = int64_t(uint64_t(k) - uint64_t(b));
      } else if (o == op(Opcode::MUL)) {
        k = int64_t(uint64_t(k) * uint64_t(b));
      } else {
        break;
      }
      pc += 3;
    }
    return true;
  };
  auto atom = [&]() {
    Atom a{};
    uint64_t offset = 0;
    int64_t w;
    if (!word(pc, w)) return false;
    if (w == op(Opcode::PUSH)) {
      if (!constant(a.constant)) return false;
      a.constant_left = true;
      if (!access(offset, a.width)) return false;
    } else {
      if (!access(offset, a.width) || !constant(a.constant)) return false;
    }
    if (!comparison(a.op)) return false;
    a.offset = uint32_t(offset);
    atoms.push_back(a);
    return true;
  };
  if (!atom()) return fail();
  while (pc < length) {
    int64_t w, d;
    if (!word(pc, w) || w != op(Opcode::JZU) || !word(pc + 1, d)) return fail();
    const size_t jump = pc;
    pc += 2;
    if (!atom()) return fail();
    if (!word(pc, w) || w != op(Opcode::AND)) return fail();
    ++pc;
    // The jump must land right after the AND: the left value is then the
    // result whenever it is not known true.
    if (uint64_t(d) != pc - jump - 1) return fail();
  }
  return true;
}

void FlatGuards::build(const std::vector<const std::vector<int64_t>*>& codes, uint64_t layout) {
  atoms_.clear();
  start_.assign(1, 0);
  flat_.clear();
  for (const std::vector<int64_t>* code : codes) {
    Form form = kNone;
    if (code != nullptr && code->size() == 2 && (*code)[0] == op(Opcode::PUSH)) {
      form = (*code)[1] != 0 ? kAtoms : kConstantFalse;
    } else if (code != nullptr && !code->empty() && parse(code->data(), code->size(), atoms_)) {
      form = kAtoms;
    }
    flat_.push_back(form);
    start_.push_back(uint32_t(atoms_.size()));
  }
  layout_ = layout;
}

}  // namespace tivak
