#pragma once
// The stored form of a DBM's matrix in a passed list: each off-diagonal
// bound in 1, 2 or 4 bytes, the narrowest width in which every entry fits;
// the diagonal, <= 0 in every matrix packed, is not stored.
//
// A stored domain is only read back whole (to test inclusion or to merge),
// and the bounds of most models are small, so a stored matrix keeps the
// raw bound words narrowed: infinity and minus infinity become the largest
// and the smallest word of the width, every other raw word must lie
// strictly between them. Narrowing keeps the order of raw words, and
// widening gives back the very words packed. Width 4 keeps the raw words.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "numeric/time_bound.hpp"

namespace tivak {

namespace packed_detail {

constexpr int32_t kInfinity = INT32_MAX;
constexpr int32_t kMinusInfinity = INT32_MIN;

template <typename T>
void narrow(const int32_t* m, size_t k, T* out) {
  constexpr int32_t top = INT32_C(1) << (8 * sizeof(T) - 1);
  for (size_t i = 0; i < k; ++i) {
    const int32_t v = m[i];
    out[i] = T(v == kInfinity ? top - 1 : v == kMinusInfinity ? -top : v);
  }
}

// The raw word a packed value stands for (width 4 keeps the raw words).
template <typename T>
constexpr int32_t widened(T v) {
  if constexpr (sizeof(T) == 4) {
    return v;
  } else {
    constexpr int32_t top = INT32_C(1) << (8 * sizeof(T) - 1);
    return v == top - 1 ? kInfinity : v == -top ? kMinusInfinity : int32_t(v);
  }
}

template <typename T>
void widen(const T* in, size_t k, int32_t* m) {
  for (size_t i = 0; i < k; ++i) m[i] = widened(in[i]);
}

// No raw word of the k at m exceeds the word packed at the same place of
// the run at `in` (values of type T, read unaligned-safe).
template <typename T>
bool run_at_most(const int32_t* m, const uint8_t* in, size_t k) {
  bool above = false;
  for (size_t i = 0; i < k; ++i) {
    T v;
    std::memcpy(&v, in + i * sizeof(T), sizeof(T));
    above |= m[i] > widened(v);
  }
  return !above;
}

}  // namespace packed_detail

// The narrowest width (1, 2 or 4 bytes per entry) that holds the
// off-diagonal bounds of the n*n matrix m, or 0 when a diagonal entry is
// not <= 0 (such a matrix is not packed).
inline unsigned packed_width(const time_bound* m, unsigned n) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  const size_t k = size_t(n) * n;
  int32_t lo = 0, hi = 0;
  // The infinities count as 0, which the range holds anyway: no branch,
  // so the loop vectorises.
  for (size_t i = 0; i < k; ++i) {
    const int32_t v = r[i];
    const int32_t u =
        v == packed_detail::kInfinity || v == packed_detail::kMinusInfinity ? 0 : v;
    lo = u < lo ? u : lo;
    hi = u > hi ? u : hi;
  }
  for (size_t i = 0; i < k; i += n + 1) {
    if (m[i] != time_bound::le_zero) return 0;
  }
  if (lo > INT8_MIN && hi < INT8_MAX) return 1;
  if (lo > INT16_MIN && hi < INT16_MAX) return 2;
  return 4;
}

// Bytes of the off-diagonal entries of an n*n matrix packed at that width.
inline size_t packed_bytes(unsigned n, unsigned width) { return size_t(n) * (n - (n > 0)) * width; }

// Packs the off-diagonal bounds of the n*n matrix m in `width` bytes each
// (at least packed_width), to `out` aligned to the width: the n entries
// between two diagonal places of the row-major matrix at a time.
inline void pack_matrix(const time_bound* m, unsigned n, unsigned width, void* out) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  uint8_t* o = static_cast<uint8_t*>(out);
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t* run = r + i * (n + 1) + 1;
    uint8_t* to = o + i * n * width;
    if (width == 1) {
      packed_detail::narrow(run, n, reinterpret_cast<int8_t*>(to));
    } else if (width == 2) {
      packed_detail::narrow(run, n, reinterpret_cast<int16_t*>(to));
    } else {
      std::memcpy(to, run, size_t(n) * 4);
    }
  }
}

// The n*n matrix packed at `in` by pack_matrix, written to m (its diagonal
// <= 0).
inline void unpack_matrix(const void* in, unsigned n, unsigned width, time_bound* m) {
  int32_t* r = reinterpret_cast<int32_t*>(m);
  const uint8_t* p = static_cast<const uint8_t*>(in);
  if (n == 0) return;
  r[0] = time_bound::le_zero.raw();
  for (size_t i = 0; i + 1 < n; ++i) {
    int32_t* run = r + i * (n + 1) + 1;
    const uint8_t* from = p + i * n * width;
    if (width == 1) {
      packed_detail::widen(reinterpret_cast<const int8_t*>(from), n, run);
    } else if (width == 2) {
      packed_detail::widen(reinterpret_cast<const int16_t*>(from), n, run);
    } else {
      std::memcpy(run, from, size_t(n) * 4);
    }
    run[n] = time_bound::le_zero.raw();
  }
}

// Every bound of the n*n matrix m is at most (as a raw word) the bound at
// the same place of the matrix packed at `in` by pack_matrix, whose
// diagonal is <= 0: m is included in (or equal to) the packed matrix when
// both are closed. Reads the packed bytes in place, a run at a time, and
// stops at the first run with a larger bound.
inline bool packed_bounds_at_least(const void* in, unsigned n, unsigned width,
                                   const time_bound* m) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  const uint8_t* p = static_cast<const uint8_t*>(in);
  for (size_t i = 0; i < n; ++i) {
    if (r[i * (n + 1)] > time_bound::le_zero.raw()) return false;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t* run = r + i * (n + 1) + 1;
    const uint8_t* from = p + i * n * width;
    const bool ok = width == 1   ? packed_detail::run_at_most<int8_t>(run, from, n)
                    : width == 2 ? packed_detail::run_at_most<int16_t>(run, from, n)
                                 : packed_detail::run_at_most<int32_t>(run, from, n);
    if (!ok) return false;
  }
  return true;
}

// A matrix of at least k bounds to unpack into, reused from call to call;
// valid until the next call. Storages unpack into it for one comparison.
inline time_bound* unpack_buffer(size_t k) {
  static std::vector<time_bound> buffer;
  if (buffer.size() < k) buffer.resize(k);
  return buffer.data();
}

}  // namespace tivak
