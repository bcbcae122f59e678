#pragma once
// SizeDigest: a summary of how large a symbolic state's time domain is, so
// that states can be ordered by size without comparing their domains: a
// value (for instance the sum of a zone's finite bounds) and a size (for
// instance its number of infinite bounds). The default digest is (0, 0).
// Plain value, copied by value.

#include <cstdint>

#include "numeric/avalue.hpp"

namespace tivak {

class SizeDigest {
 public:
  SizeDigest() : value_(0), size_(0) {}
  SizeDigest(const Avalue& value, int32_t size) : value_(value), size_(size) {}
  SizeDigest(const SizeDigest&) = default;
  SizeDigest& operator=(const SizeDigest&) = default;
  SizeDigest& operator=(SizeDigest&&) = default;

  const Avalue& value() const { return value_; }
  int32_t size() const { return size_; }

  // The size decides first, then the value (Avalue order).
  bool operator<(const SizeDigest& o) const {
    return size_ < o.size_ || (size_ == o.size_ && value_ < o.value_);
  }

 private:
  Avalue value_;
  int32_t size_;
};

}  // namespace tivak
