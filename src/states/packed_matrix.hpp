#pragma once
// The stored form of a DBM's matrix in a passed list: each bound in 1, 2
// or 4 bytes, the narrowest width in which every entry of the matrix fits.
//
// A stored domain is only read back whole (to test inclusion or to merge),
// and the bounds of most models are small, so a stored matrix keeps the
// raw bound words narrowed: infinity and minus infinity become the largest
// and the smallest word of the width, every other raw word must lie
// strictly between them. Narrowing keeps the order of raw words, and
// widening gives back the very words packed. Width 4 is the raw matrix.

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

template <typename T>
void widen(const T* in, size_t k, int32_t* m) {
  constexpr int32_t top = INT32_C(1) << (8 * sizeof(T) - 1);
  for (size_t i = 0; i < k; ++i) {
    const int32_t v = in[i];
    m[i] = v == top - 1 ? kInfinity : v == -top ? kMinusInfinity : v;
  }
}

}  // namespace packed_detail

// The narrowest width (1, 2 or 4 bytes per entry) that holds the k bounds
// at m.
inline unsigned packed_width(const time_bound* m, size_t k) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  int32_t lo = 0, hi = 0;
  for (size_t i = 0; i < k; ++i) {
    const int32_t v = r[i];
    if (v == packed_detail::kInfinity || v == packed_detail::kMinusInfinity) continue;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  if (lo > INT8_MIN && hi < INT8_MAX) return 1;
  if (lo > INT16_MIN && hi < INT16_MAX) return 2;
  return 4;
}

// Bytes of k entries packed at that width.
inline size_t packed_bytes(size_t k, unsigned width) { return k * width; }

// Packs the k bounds at m in `width` bytes each (at least packed_width).
inline void pack_matrix(const time_bound* m, size_t k, unsigned width, void* out) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  if (width == 1) {
    packed_detail::narrow(r, k, static_cast<int8_t*>(out));
  } else if (width == 2) {
    packed_detail::narrow(r, k, static_cast<int16_t*>(out));
  } else {
    std::memcpy(out, m, k * sizeof(time_bound));
  }
}

// The k bounds packed at `in` in `width` bytes each, written to m.
inline void unpack_matrix(const void* in, size_t k, unsigned width, time_bound* m) {
  int32_t* r = reinterpret_cast<int32_t*>(m);
  if (width == 1) {
    packed_detail::widen(static_cast<const int8_t*>(in), k, r);
  } else if (width == 2) {
    packed_detail::widen(static_cast<const int16_t*>(in), k, r);
  } else {
    std::memcpy(m, in, k * sizeof(time_bound));
  }
}

// A matrix of at least k bounds to unpack into, reused from call to call;
// valid until the next call. Storages unpack into it for one comparison.
inline time_bound* unpack_buffer(size_t k) {
  static std::vector<time_bound> buffer;
  if (buffer.size() < k) buffer.resize(k);
  return buffer.data();
}

}  // namespace tivak
