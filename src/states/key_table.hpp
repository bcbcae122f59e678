#pragma once
// ByteArena and KeyTable: the storage under the byte-keyed passed lists.
//
// A passed list lives for one search, so its keys are copied into storage
// freed together with the list (an arena of slabs, or the key table's own
// records), and only when a key is inserted. Lookups read the node's own
// key bytes in place.
//
// KeyTable maps a discrete key of fixed length (per table) to a value. It
// is an open-addressing table with linear probing over a power-of-two slot
// array; each slot packs the upper half of the key's hash (its tag, which
// also decides the slot's home) with the entry index, so a probe compares
// tags before it touches the entry, and growth rebuilds the slot array
// from the slots alone. An entry is one record (the value, then the key
// bytes, so a hit reads one place); records live in insertion order in
// chunks that double in size, addressed by index: growth adds a chunk and
// moves no record. The slot array is a PageBlock: once large, a huge-page
// region that the system hands over zeroed.
// The caller supplies the hash; equal keys must come with equal hashes.
// The byte-keyed lists supply `key_hash` of the key bytes: the node's own
// hash mixes only part of the last word of its key, so keys that differ
// only there (every key of at most 8 bytes, for a start) would share a
// handful of hashes and turn every lookup into a linear scan.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "driver/page_memory.hpp"

namespace tivak {

// A block of bytes with one owner. A zeroed block of 2 MiB or more is a
// huge-page region, zeroed by the system (a large slot array, filled all
// over at once); any other block comes from the heap, whose pages a
// partly written block touches only as far as it is written (an arena's
// last slab as a huge-page region would hold whole 2 MiB pages).
class PageBlock {
 public:
  PageBlock() = default;
  PageBlock(size_t n, bool zeroed) : size_(n) {
    if (n >= huge_page_size && zeroed) {
      bytes_ = static_cast<uint8_t*>(map_huge_region(n));
      mapped_ = true;
    } else {
      bytes_ = zeroed ? new uint8_t[n]() : new uint8_t[n];
    }
  }
  PageBlock(PageBlock&& o) noexcept : bytes_(o.bytes_), size_(o.size_), mapped_(o.mapped_) {
    o.bytes_ = nullptr;
    o.size_ = 0;
    o.mapped_ = false;
  }
  PageBlock& operator=(PageBlock&& o) noexcept {
    if (this != &o) {
      release();
      bytes_ = o.bytes_;
      size_ = o.size_;
      mapped_ = o.mapped_;
      o.bytes_ = nullptr;
      o.size_ = 0;
      o.mapped_ = false;
    }
    return *this;
  }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock() { release(); }

  uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  void release() {
    if (mapped_) {
      unmap_huge_region(bytes_, size_);
    } else {
      delete[] bytes_;
    }
    bytes_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

class ByteArena {
 public:
  ByteArena() = default;
  ByteArena(const ByteArena&) = delete;
  ByteArena& operator=(const ByteArena&) = delete;

  // A copy of the n bytes at `bytes`, valid until the arena is destroyed.
  const uint8_t* copy(const uint8_t* bytes, uint32_t n) {
    if (n > left_) grow(n);
    uint8_t* p = cursor_;
    if (n > 0) std::memcpy(p, bytes, n);
    cursor_ += n;
    left_ -= n;
    return p;
  }

  // n bytes aligned to 8, valid until the arena is destroyed (the objects
  // placed there are destroyed by their owner, never freed one by one).
  void* allocate(size_t n) {
    const size_t pad = size_t(-reinterpret_cast<uintptr_t>(cursor_)) & 7;
    if (pad + n > left_) {
      grow(n);
    } else {
      cursor_ += pad;
      left_ -= pad;
    }
    void* p = cursor_;
    cursor_ += n;
    left_ -= n;
    return p;
  }

  // Bytes reserved in slabs so far.
  uint64_t reserved() const { return reserved_; }

 private:
  // A new slab of at least n bytes (aligned as new[] aligns).
  void grow(size_t n) {
    // Slabs double from 64 KiB up to 4 MiB; a larger key gets its own.
    size_t size = next_slab_;
    if (next_slab_ < (size_t(4) << 20)) next_slab_ *= 2;
    if (size < n) size = n;
    slabs_.emplace_back(size, false);
    cursor_ = slabs_.back().bytes();
    left_ = size;
    reserved_ += size;
  }

  std::vector<PageBlock> slabs_;
  uint8_t* cursor_ = nullptr;
  size_t left_ = 0;
  size_t next_slab_ = size_t(64) << 10;
  uint64_t reserved_ = 0;
};

// A hash of n key bytes in which every byte counts: 8-byte words folded by
// multiply-xorshift steps, then a final avalanche.
inline uint64_t key_hash(const uint8_t* bytes, uint32_t n) {
  constexpr uint64_t k = 0x9fb21c651e98df25ull;
  uint64_t h = 0x243f6a8885a308d3ull ^ (uint64_t(n) * k);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ (w * k)) * k;
    h ^= h >> 29;
  }
  if (i < n) {
    uint64_t w = 0;
    std::memcpy(&w, bytes + i, n - i);
    h = (h ^ (w * k)) * k;
  }
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

// A sequence addressed by index whose elements never move: chunk c holds
// the indices [16 (2^c - 1), 16 (2^(c+1) - 1)), so a push allocates at most
// one new chunk and an index finds its chunk by one bit scan.
template <typename T>
class ChunkedEntries {
 public:
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](uint32_t i) { return at(i); }
  const T& operator[](uint32_t i) const { return const_cast<ChunkedEntries*>(this)->at(i); }
  void push_back(const T& x) {
    const uint64_t k = uint64_t(size_) + 16;
    if ((k & (k - 1)) == 0) chunks_.emplace_back(new T[k]);  // a new chunk of k elements
    at(size_) = x;
    ++size_;
  }

 private:
  T& at(uint32_t i) {
    const uint64_t k = uint64_t(i) + 16;
    const unsigned top = 63u - unsigned(__builtin_clzll(k));
    return chunks_[top - 4][k - (uint64_t(1) << top)];
  }

  std::vector<std::unique_ptr<T[]>> chunks_;
  uint32_t size_ = 0;
};

// Fibonacci hashing: the top bits of hash * 2^64/phi.
constexpr uint64_t fibonacci_multiplier = 0x9e3779b97f4a7c15ull;

template <typename Value>
class KeyTable {
 public:
  // An entry's record: this header, then the key_length key bytes.
  struct Entry {
    Value value;
  };
  static_assert(alignof(Entry) <= alignof(uint64_t), "records are laid out in 8-byte words");

  static constexpr uint32_t npos = UINT32_MAX;

  explicit KeyTable(uint32_t key_length) { set_key_length(key_length); resize(16); }

  uint32_t key_length() const { return key_length_; }
  // Allowed only while the table is empty.
  void set_key_length(uint32_t n) {
    key_length_ = n;
    stride_ = (sizeof(Entry) + n + 7) / 8 * 8;
  }

  // Index of the entry whose key equals the key_length bytes at `key`.
  uint32_t find(uint64_t hash, const uint8_t* key) const {
    const uint64_t tag = hash >> 32;
    const uint64_t* slots = slot_words();
    for (uint64_t i = home(tag);; i = (i + 1) & mask_) {
      const uint64_t s = slots[i];
      if (s == 0) return npos;
      if ((s >> 32) == tag) {
        const uint32_t e = uint32_t(s) - 1;
        if (key_length_ == 0 || std::memcmp(record(e) + sizeof(Entry), key, key_length_) == 0) {
          return e;
        }
      }
    }
  }

  // Inserts a key that is not present (copied into its record); returns
  // the new entry's index.
  uint32_t insert(uint64_t hash, const uint8_t* key, Value value) {
    if (2 * (uint64_t(count_) + 1) > slot_count()) resize(2 * slot_count());
    const uint32_t e = count_;
    const uint64_t k = uint64_t(e) + 16;
    if ((k & (k - 1)) == 0) chunks_.emplace_back(new uint64_t[k * (stride_ / 8)]);
    ++count_;
    uint8_t* r = record(e);
    new (r) Entry{value};
    if (key_length_ > 0) std::memcpy(r + sizeof(Entry), key, key_length_);
    place(((hash >> 32) << 32) | (uint64_t(e) + 1));
    return e;
  }

  Entry& operator[](uint32_t e) { return *reinterpret_cast<Entry*>(record(e)); }
  const Entry& operator[](uint32_t e) const { return *reinterpret_cast<const Entry*>(record(e)); }
  // The stored key bytes of an entry.
  const uint8_t* key(uint32_t e) const { return record(e) + sizeof(Entry); }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  // Records live in chunks that double in size as in ChunkedEntries, so
  // growth never moves one; a record holds its key, next to its hash.
  uint8_t* record(uint32_t e) const {
    const uint64_t k = uint64_t(e) + 16;
    const unsigned top = 63u - unsigned(__builtin_clzll(k));
    return reinterpret_cast<uint8_t*>(chunks_[top - 4].get()) + (k - (uint64_t(1) << top)) * stride_;
  }

  uint64_t home(uint64_t tag) const { return (tag * fibonacci_multiplier) >> shift_; }

  // Files a slot word (tag, 1 + entry index) at the first free place from
  // its home.
  void place(uint64_t slot) {
    uint64_t* slots = slot_words();
    uint64_t i = home(slot >> 32);
    while (slots[i] != 0) i = (i + 1) & mask_;
    slots[i] = slot;
  }

  uint64_t* slot_words() const { return reinterpret_cast<uint64_t*>(slots_.bytes()); }
  uint64_t slot_count() const { return slots_.size() / 8; }

  // The slot array becomes n zeroed slots (from the system, without a
  // pass of our own, once it is large), and the old slots are filed again.
  void resize(uint64_t n) {
    PageBlock old(n * 8, true);
    std::swap(old, slots_);
    mask_ = n - 1;
    shift_ = 64;
    for (uint64_t m = n; m > 1; m >>= 1) --shift_;
    const uint64_t* from = reinterpret_cast<const uint64_t*>(old.bytes());
    for (uint64_t i = 0, c = old.size() / 8; i < c; ++i) {
      if (from[i] != 0) place(from[i]);
    }
  }

  uint32_t key_length_ = 0;
  size_t stride_ = 0;
  // On the heap: as huge-page regions, partly filled last chunks would
  // hold whole 2 MiB pages (more peak memory).
  std::vector<std::unique_ptr<uint64_t[]>> chunks_;
  uint32_t count_ = 0;
  PageBlock slots_;
  uint64_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace tivak
