// Packed matrices: the width is the narrowest that holds every bound, the
// infinities at any width, and unpacking gives back the very words packed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "states/packed_matrix.hpp"

using tivak::packed_width;
using tivak::pack_matrix;
using tivak::time_bound;
using tivak::unpack_matrix;

namespace {

struct Case {
  std::vector<int32_t> raw;
  unsigned width;
};

const Case cases[] = {
    {{1, INT32_MAX, INT32_MIN, 0}, 1},
    {{126, -127, 1, INT32_MAX}, 1},
    {{127, 1}, 2},  // the one-byte infinity is no bound of its own
    {{1, -128}, 2},
    {{32766, -32767, INT32_MIN}, 2},
    {{32767, 1}, 4},
    {{1, -32768}, 4},
    {{INT32_MAX - 1, INT32_MIN + 1, 5}, 4},
};

}  // namespace

TEST(PackedMatrix, NarrowestWidthAndExactRoundTrip) {
  for (const Case& c : cases) {
    std::vector<time_bound> m;
    for (int32_t r : c.raw) m.push_back(time_bound::from_raw(r));
    const size_t k = m.size();
    EXPECT_EQ(packed_width(m.data(), k), c.width) << c.raw[0];
    for (unsigned w : {1u, 2u, 4u}) {
      if (w < c.width) continue;
      std::vector<uint8_t> bytes(k * w + 1, 0xa5);
      pack_matrix(m.data(), k, w, bytes.data());
      EXPECT_EQ(bytes[k * w], 0xa5) << "wrote past the packed bytes";
      std::vector<time_bound> back(k, time_bound::from_raw(3));
      unpack_matrix(bytes.data(), k, w, back.data());
      for (size_t i = 0; i < k; ++i) EXPECT_EQ(back[i].raw(), c.raw[i]) << "width " << w;
    }
  }
}
