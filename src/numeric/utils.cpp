#include "numeric/utils.hpp"

#include <cstring>

namespace tivak {

namespace {

inline uint64_t rotl32(uint64_t x) { return (x << 32) | (x >> 32); }

// Little-endian read of k <= 8 bytes, zero-extended.
inline uint64_t load_le(const unsigned char* p, uint32_t k) {
  uint64_t w = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&w, p, k);  // one load on a little-endian host
#else
  for (uint32_t j = 0; j < k; ++j) w |= uint64_t(p[j]) << (8 * j);
#endif
  return w;
}

}  // namespace

uint64_t hash_bytes(uint64_t seed, const void* bytes, uint32_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint64_t h = seed;
  uint32_t i = 0;
  // A whole word is consumed only while more than 8 bytes remain, so the
  // tail always holds 1 to 8 bytes.
  while (i + 8 < n) {
    const uint64_t x = load_le(p + i, 8) + h;
    h = rotl32((2 * x + 251) * x);
    i += 8;
  }
  if (i < n) {
    const uint32_t r = n - i;
    // The tail word is the last 8 bytes of the string; a string shorter than
    // a word contributes its own bytes, zero-extended.
    const uint64_t w = n >= 8 ? load_le(p + n - 8, 8) : load_le(p, n);
    // Only the low r bits of that word are mixed (r is the byte count).
    const uint64_t x = (w & ((uint64_t(1) << r) - 1)) + h;
    h = rotl32((2 * x + 123 + 2 * uint64_t(r)) * x);
  }
  return h;
}

int compare_bytes(const void* a, const void* b, uint32_t n) {
  if (n == 0) return 0;
  const int c = std::memcmp(a, b, n);
  return c == 0 ? 0 : (c > 0 ? 1 : 2);
}

int gcd(int a, int b) {
  while (b != 0) {
    // a % -1 is 0, but INT_MIN % -1 overflows: answer it directly.
    const int r = b == -1 ? 0 : a % b;
    a = b;
    b = r;
  }
  return a;
}

uint64_t hash_pair64(uint64_t a, uint64_t b) {
  const uint64_t s = a + b;
  return rotl32((2 * s + 251) * s);
}

uint32_t hash_pair32(uint32_t a, uint32_t b) {
  const uint32_t s = a + b;
  const uint32_t m = (2 * s + 187) * s;
  return (m << 16) | (m >> 16);
}

}  // namespace tivak
