// Packed matrices: the width is the narrowest that holds every
// off-diagonal bound, the infinities at any width, a diagonal entry other
// than <= 0 packs nothing, unpacking gives back the very words packed, and
// the in-place bound comparison agrees with one on the unpacked matrix.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "states/packed_matrix.hpp"

using tivak::packed_bounds_at_least;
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

// Random matrices of dimensions 1 to 7 at each width (bounds near the
// width's limits, and the infinities), against matrices that equal them
// but for a few entries moved up or down by one: the in-place answer is
// that of an entry-wise compare with the unpacked matrix.
TEST(PackedMatrix, InPlaceBoundComparisonAgreesWithUnpacked) {
  std::mt19937 rng(7);
  int at_least = 0, not_at_least = 0;
  for (unsigned w : {1u, 2u, 4u}) {
    const int32_t limit = w == 1 ? 126 : w == 2 ? 32766 : INT32_MAX - 2;
    for (unsigned n = 1; n <= 7; ++n) {
      for (int round = 0; round < 300; ++round) {
        const size_t k = size_t(n) * n;
        std::vector<time_bound> a(k), b(k);
        for (size_t t = 0; t < k; ++t) {
          const int pick = int(rng() % 8);
          const int32_t v = pick == 0   ? INT32_MAX
                            : pick == 1 ? INT32_MIN
                            : pick == 2 ? limit
                            : pick == 3 ? -limit
                                        : int32_t(rng() % 21) - 10;
          a[t] = time_bound::from_raw(v);
        }
        for (size_t i = 0; i < n; ++i) a[i * (n + 1)] = time_bound::le_zero;
        b = a;
        const int moves = int(rng() % 3);
        for (int q = 0; q < moves; ++q) {
          const size_t t = rng() % k;
          const int32_t r = b[t].raw();
          if (rng() % 2 == 0) {
            if (r > -limit && r != INT32_MAX) b[t] = time_bound::from_raw(r - 1);
          } else if (r < limit && r != INT32_MIN) {
            b[t] = time_bound::from_raw(r + 1);
          }
        }
        std::vector<uint32_t> words(packed_bytes(n, w) / 4 + 2, 0);
        pack_matrix(a.data(), n, w, words.data());
        std::vector<time_bound> back(k);
        unpack_matrix(words.data(), n, w, back.data());
        bool expected = true;
        for (size_t t = 0; t < k; ++t) expected = expected && b[t].raw() <= back[t].raw();
        ASSERT_EQ(packed_bounds_at_least(words.data(), n, w, b.data()), expected)
            << "width " << w << " n " << n << " round " << round;
        ++(expected ? at_least : not_at_least);
      }
    }
  }
  EXPECT_GT(at_least, 1000);
  EXPECT_GT(not_at_least, 1000);
}

// A diagonal entry above <= 0 in the compared matrix is a bound above the
// packed one.
TEST(PackedMatrix, InPlaceComparisonReadsTheDiagonal) {
  const int32_t raw[] = {le0, 3, -2, le0};
  std::vector<time_bound> a;
  for (int32_t r : raw) a.push_back(time_bound::from_raw(r));
  std::vector<uint32_t> words(2, 0);
  pack_matrix(a.data(), 2, 1, words.data());
  EXPECT_TRUE(packed_bounds_at_least(words.data(), 2, 1, a.data()));
  a[3] = time_bound::from_raw(le0 + 1);
  EXPECT_FALSE(packed_bounds_at_least(words.data(), 2, 1, a.data()));
  a[3] = time_bound::from_raw(le0 - 1);
  EXPECT_TRUE(packed_bounds_at_least(words.data(), 2, 1, a.data()));
}
