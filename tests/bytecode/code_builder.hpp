#pragma once
// Byte-code programs written by hand for the flat-form tests, over one
// memory layout: x int32 at 0, y int8 at 5, z int16 at 7, w int64 at 10,
// and a int32[3][2] at 20 (rows every 10 bytes, elements every 5). Every
// cell is followed by its known byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "bytecode/opcodes.hpp"

namespace tivak::code_builder {

using O = Opcode;
constexpr int64_t op(O o) { return static_cast<int64_t>(o); }

constexpr int64_t X = 0, Y = 5, Z = 7, W = 10, A = 20;
constexpr size_t kMemory = 64;

using Code = std::vector<int64_t>;

inline Code cat(std::initializer_list<Code> parts) {
  Code c;
  for (const Code& p : parts) c.insert(c.end(), p.begin(), p.end());
  return c;
}
inline Code cell(int64_t at, O access) { return {op(O::ADDR), at, op(access)}; }
// a[r][c], read or written by `access`.
inline Code a_elem(int64_t r, int64_t c, O access) {
  return {op(O::ADDR), A, op(O::PUSH), r, op(O::INDEX), 3, 10, 1,
          op(O::PUSH), c, op(O::INDEX), 2, 5, 1, op(access)};
}
inline Code push(int64_t k) { return {op(O::PUSH), k}; }

// Writes the low `width` bytes of v at `at` and its known byte.
inline void put(std::vector<uint8_t>& m, int64_t at, int width, int64_t v, bool known) {
  std::memcpy(&m[size_t(at)], &v, size_t(width));  // little-endian low bytes
  m[size_t(at + width)] = known ? 1 : 0;
}

}  // namespace tivak::code_builder
