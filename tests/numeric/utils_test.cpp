/*
 * Checks the byte hash, the pair mixers, the byte comparison and gcd against fixed tables. The
 * hash tests pin exact values and also which input bytes may influence the result, so a change of
 * algorithm shows up even if it would hash better. Inputs go through hash_exact, or are placed
 * among differing neighbours, to show reads outside the string. The comparison and gcd tables fix
 * result codes and signs that callers could easily assume to be otherwise.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "numeric/utils.hpp"

using tivak::compare_bytes;
using tivak::gcd;
using tivak::hash_bytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Hashes a copy held in an allocation of exactly its own size, so that any
// read outside the string is caught by the address sanitizer.
uint64_t hash_exact(uint64_t seed, const Bytes& b) {
  // An empty string still gets one byte of storage, while the length passed on stays 0.
  std::unique_ptr<unsigned char[]> p(new unsigned char[b.size() ? b.size() : 1]);
  // The data pointer of an empty vector may be null, which memcpy does not accept even for a
  // length of 0.
  if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
  return hash_bytes(seed, p.get(), uint32_t(b.size()));
}

}  // namespace

// An empty string returns the seed unchanged, which the two rows without bytes check for different
// seeds.
TEST(Hash, KnownValues) {
  struct Case {
    const char* what;
    uint64_t seed;
    Bytes bytes;
    uint64_t expected;
  } cases[] = {
      {"nine bytes", 125, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x8673A32C08B38F5FULL},
      {"eight zero bytes", 125, Bytes(8, 0), 0x0000BDF100000000ULL},
      {"empty, state seed", 125, {}, 125},
      {"empty, other seed", 0xDEADBEEFULL, {}, 0xDEADBEEFULL},
      // Short strings: their own bytes, zero-extended; the low r bits mix.
      {"one byte", 125, {0x01}, 0x0000B98E00000000ULL},
      {"three bytes", 125, {0x02, 0xFF, 0x01}, 0x0000BE0100000000ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hash_exact(c.seed, c.bytes), c.expected);
  }
}

// The equal rows are expected collisions. 16 bytes split into one word and a tail of 8, of which
// just the first byte, index 8, mixes in; changing index 15 therefore leaves the hash as it was.
TEST(Hash, TailReadsTheLastWordOnly) {
  struct Case {
    const char* what;
    Bytes a, b;
    bool equal;
  } cases[] = {
      // An 8-byte string is all tail (r = 8): only its first byte mixes in.
      {"8 bytes, differ after the first", {7, 1, 2, 3, 4, 5, 6, 7}, {7, 9, 9, 9, 9, 9, 9, 9}, true},
      {"8 bytes, differ in the first", {7, 1, 2, 3, 4, 5, 6, 7}, {8, 1, 2, 3, 4, 5, 6, 7}, false},
      // 9 bytes: one word, then a tail of r = 1.
      {"9 bytes, differ in the word", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 0, 9}, false},
      {"16 bytes, differ in the last", Bytes(16, 3), [] { Bytes b(16, 3); b[15] = 4; return b; }(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hash_exact(125, c.a) == hash_exact(125, c.b), c.equal);
  }
}

TEST(Hash, ShortStringsDependOnlyOnTheirOwnBytes) {
  // The same 1..7 bytes after different neighbours hash equally.
  for (uint32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    unsigned char x[16], y[16];
    std::memset(x, 0x00, sizeof x);
    std::memset(y, 0xAB, sizeof y);
    // The string starts at index 8 and ends at index 14 at the latest, so the 0x00 and 0xAB
    // fillers differ both before and after it.
    for (uint32_t k = 0; k < n; ++k) x[8 + k] = y[8 + k] = static_cast<unsigned char>(0x35 + 11 * k);
    EXPECT_EQ(hash_bytes(125, x + 8, n), hash_bytes(125, y + 8, n));
    EXPECT_EQ(hash_bytes(125, x + 8, n), hash_exact(125, Bytes(x + 8, x + 8 + n)));
  }
}

TEST(Hash, PairMixers) {
  // The mixed number lands in the upper half of the result: 0x303 is shifted by 32 bits here,
  // 0x243 by 16 below.
  EXPECT_EQ(tivak::hash_pair64(1, 2), 0x0000030300000000ULL);  // (2*3 + 251) * 3 = 0x303
  EXPECT_EQ(tivak::hash_pair32(1, 2), 0x02430000U);            // (2*3 + 187) * 3 = 0x243
}

// The result is a code, not a sign: 0 for equal, 1 when a is greater, 2 when b is. Bytes compare
// as unsigned; as signed ones 0xFF would come before 0x01.
TEST(NumericCompareBytes, ThreeWay) {
  struct Case {
    const char* what;
    Bytes a, b;
    uint32_t n;
    int expected;
  } cases[] = {
      {"equal", {1, 2, 3}, {1, 2, 3}, 3, 0},
      {"0x01 against 0xFF", {5, 0x01}, {5, 0xFF}, 2, 2},
      {"0xFF against 0x01", {5, 0xFF}, {5, 0x01}, 2, 1},
      {"first difference decides", {1, 9}, {2, 0}, 2, 2},
      {"bytes past n ignored", {1, 2, 3}, {1, 2, 4}, 2, 0},
      {"zero length", {1}, {2}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compare_bytes(c.a.data(), c.b.data(), c.n), c.expected);
  }
}

// The sign comes from the remainders, which take the sign of the dividend. For (12, -18) the pairs
// are (-18, 12), (12, -6), (-6, 0), giving -6. INT_MIN % -1 is undefined in C++, so that row must
// reach -1 without evaluating it.
TEST(Gcd, TruncatingEuclid) {
  struct Case {
    int a, b, expected;
  } cases[] = {
      {12, 18, 6},   {-12, 18, 6}, {12, -18, -6}, {7, 0, 7},      {0, 0, 0},
      {4, -6, -2},   {-4, 6, 2},   {0, 5, 5},     {-7, 0, -7},    {INT_MIN, -1, -1},
      {INT_MIN, 0, INT_MIN},       {INT_MAX, INT_MIN, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gcd(" << c.a << ", " << c.b << ")");
    EXPECT_EQ(gcd(c.a, c.b), c.expected);
  }
}
