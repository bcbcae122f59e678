// Packed matrices: the width is the narrowest that holds every
// off-diagonal bound, the infinities at any width, a diagonal entry other
// than <= 0 packs nothing, and unpacking gives back the very words packed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "states/packed_matrix.hpp"

using tivak::packed_bytes;
using tivak::packed_width;
using tivak::pack_matrix;
using tivak::time_bound;
using tivak::unpack_matrix;

namespace {

constexpr int32_t le0 = 1;  // raw <= 0

struct Case {
  unsigned n;
  std::vector<int32_t> raw;  // row-major n*n
  unsigned width;
};

const Case cases[] = {
    {1, {le0}, 1},
    {2, {le0, INT32_MAX, INT32_MIN, le0}, 1},
    {3, {le0, 126, -127, 5, le0, INT32_MAX, -4, 0, le0}, 1},
    {2, {le0, 127, 1, le0}, 2},  // the one-byte infinity is no bound of its own
    {2, {le0, -128, 1, le0}, 2},
    {3, {le0, 32766, -32767, INT32_MIN, le0, 3, 1, 2, le0}, 2},
    {2, {le0, 32767, 1, le0}, 4},
    {2, {le0, -32768, 1, le0}, 4},
    {3, {le0, INT32_MAX - 1, INT32_MIN + 1, 5, le0, 7, 9, 11, le0}, 4},
    {2, {le0, 3, 3, 0}, 0},  // a strict diagonal: not packed
    {2, {3, 3, 3, le0}, 0},
};

}  // namespace

TEST(PackedMatrix, NarrowestWidthAndExactRoundTrip) {
  for (const Case& c : cases) {
    std::vector<time_bound> m;
    for (int32_t r : c.raw) m.push_back(time_bound::from_raw(r));
    ASSERT_EQ(m.size(), size_t(c.n) * c.n);
    EXPECT_EQ(packed_width(m.data(), c.n), c.width) << c.raw[1];
    if (c.width == 0) continue;
    for (unsigned w : {1u, 2u, 4u}) {
      if (w < c.width) continue;
      const size_t bytes = packed_bytes(c.n, w);
      EXPECT_EQ(bytes, size_t(c.n) * (c.n - 1) * w);
      std::vector<uint32_t> words(bytes / 4 + 2, 0xa5a5a5a5u);
      uint8_t* out = reinterpret_cast<uint8_t*>(words.data());
      pack_matrix(m.data(), c.n, w, out);
      EXPECT_EQ(out[bytes], 0xa5) << "wrote past the packed bytes";
      std::vector<time_bound> back(m.size(), time_bound::from_raw(3));
      unpack_matrix(out, c.n, w, back.data());
      for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(back[i].raw(), c.raw[i]) << "width " << w;
    }
  }
}
