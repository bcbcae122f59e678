#pragma once
// FlatGuards: the conditions of a model's transitions (guards, allow
// conditions) that are constants or chains of comparisons between one
// statically addressed integer cell of the variable memory and a constant,
// joined by "&&", in a flat form that a state reads without running the
// interpreter.
//
// A condition has a flat form when its compiled code is exactly PUSH k (a
// constant: true unless k is 0) or
//   atom (JZU d atom AND)*
// where each JZU jumps just past its AND, and an atom is
//   ADDR o (PUSH i INDEX n s l)* LOADw K CMP   or
//   K ADDR o (PUSH i INDEX n s l)* LOADw CMP
// with every index 0 <= i < n, w one of 8, 16, 32, 64, CMP one of the six
// comparisons and K a constant: PUSH k (PUSH k' (ADD | SUB | MUL))*. The cell then sits at o + sum(i * s), its known byte
// right after its w bits.
//
// decide answers as the interpreter would, or not at all: the atoms are
// read in order, the first one known false makes the guard false, all
// known true make it true; a cell whose known byte is 0 leaves the answer
// to the interpreter (its three-valued rules and the unknown-value options
// of the caller apply there).
//
// The offsets come from one variable layout: `build` records its version
// and the owner rebuilds when the layout has moved.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytecode/flat_code.hpp"

namespace tivak {

class FlatGuards {
 public:
  // Decisions of `decide`.
  static constexpr int kFalse = 0;
  static constexpr int kTrue = 1;
  static constexpr int kUndecided = -1;

  // No guard yet (every decision undecided).
  FlatGuards() = default;

  // Replaces the table with the flat forms of the given programs, guard k
  // being codes[k] (a program without a flat form is undecided always).
  void build(const std::vector<const std::vector<int64_t>*>& codes, uint64_t layout);
  // The layout version of the last build (~0 before any).
  uint64_t layout() const { return layout_; }
  uint32_t size() const { return uint32_t(guards_.size()); }
  // Guard k has a flat form.
  bool has_flat_form(uint32_t k) const { return k < size() && guards_[k].form != kNone; }

  // Guard k on the variable memory: kFalse, kTrue, or kUndecided (no flat
  // form, k out of range, or a cell read is unknown).
  int decide(uint32_t k, const uint8_t* memory) const {
    if (k >= guards_.size()) return kUndecided;
    const Guard& g = guards_[k];
    if (g.form != kAtoms) return g.form == kNone ? kUndecided : kFalse;
    for (const Atom* a = atoms_.data() + g.first, *end = a + g.count; a != end; ++a) {
      const uint8_t* p = memory + a->offset;
      if (p[a->width] == 0) return kUndecided;
      if (!holds(a->op, load_cell(p, a->width), a->constant)) return kFalse;
    }
    return kTrue;
  }

  // The comparison of an atom: cell op constant (a comparison with the
  // constant on the left is stored mirrored).
  enum Cmp : uint8_t { EQ, NEQ, LEQ, GEQ, LT, GT };
  static bool holds(Cmp op, int64_t a, int64_t b) {
    switch (op) {
      case EQ: return a == b;
      case NEQ: return a != b;
      case LEQ: return a <= b;
      case GEQ: return a >= b;
      case LT: return a < b;
      default: return a > b;
    }
  }
  struct Atom {
    int64_t constant;
    uint32_t offset;  // of the cell's value in the variable memory
    uint8_t width;    // bytes; the known byte follows
    Cmp op;
  };

  // Guard k's atoms, in order, and their number in `count` (none when it
  // has no flat form, is a constant, or k is out of range).
  const Atom* atoms(uint32_t k, uint32_t& count) const {
    count = k < guards_.size() && guards_[k].form == kAtoms ? guards_[k].count : 0;
    return count == 0 ? nullptr : atoms_.data() + guards_[k].first;
  }

 private:
  // Per guard: no flat form, its atoms (none for the constant true), or
  // the constant false.
  enum Form : uint8_t { kNone, kAtoms, kConstantFalse };
  // Guard k's atoms are atoms_[first, first + count).
  // 16 bytes, so an index is a shift.
  struct alignas(16) Guard {
    uint32_t first;
    uint32_t count;
    Form form;
  };

  // Appends the atoms of the program's flat form to `atoms`; false (and
  // `atoms` as it was) when it has none.
  static bool parse(const int64_t* code, size_t length, std::vector<Atom>& atoms);

  // All atoms back to back, and each guard's range and form.
  std::vector<Atom> atoms_;
  std::vector<Guard> guards_;
  uint64_t layout_ = ~uint64_t{0};
};

}  // namespace tivak
