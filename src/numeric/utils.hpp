#pragma once
// Byte-string hashing and comparison for the state stores, and the integer
// gcd used by rational reduction. Stateless free functions.
//
// hash_bytes spreads discrete state keys over buckets; equal byte strings
// always hash equally, and every user compares the bytes themselves before
// treating two keys as the same.

#include <cstdint>

namespace tivak {

// 64-bit hash of the n bytes at `bytes`, starting from `seed` (the states use
// 125). Words are read little-endian. The empty string hashes to the seed.
// Reads only the n bytes of the string.
uint64_t hash_bytes(uint64_t seed, const void* bytes, uint32_t n);

// Three-way comparison of two n-byte strings as unsigned bytes from the first
// one: 0 when equal, 1 when a is greater, 2 when a is less.
int compare_bytes(const void* a, const void* b, uint32_t n);

// Euclid with truncating remainder: gcd(a, 0) = a, gcd(0, 0) = 0, and the
// result takes signs from the operands (gcd(4, -6) = -2, gcd(-4, 6) = 2);
// callers that need a positive divisor take its absolute value.
int gcd(int a, int b);

// Two-word mixers of the same family as hash_bytes.
uint64_t hash_pair64(uint64_t a, uint64_t b);
uint32_t hash_pair32(uint32_t a, uint32_t b);

}  // namespace tivak
