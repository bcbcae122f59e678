#include "numeric/dbm_union.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/relation_scan.hpp"

namespace tivak {

UnionScanCounts union_scan_counts;

namespace {

// --- member images --------------------------------------------------------------
// An image holds a matrix's raw bound words, each narrowed to the union's
// width: the infinities become the largest and the smallest value of the
// width, every other word is kept as it is (the width holds it strictly
// between them). Narrowing keeps the order of the words, so two images
// compare entry by entry as their matrices do. The entries are not in
// matrix order: the bounds between two clocks come first, since zones of
// one marking mostly differ there and the scan stops early, then the
// bounds against the reference, then the diagonal. The bounds between
// clocks go by offset: (i, i+1) for every clock i (indices taken round the
// clocks), then (i, i+2), and so on, so that the first 16 entries already
// involve every clock. Images are padded with zeros to whole vectors of 16
// entries.

constexpr int32_t kInfRaw = time_bound::infinity.raw();
constexpr int32_t kMinusInfRaw = time_bound::minus_infinity.raw();
constexpr unsigned kLanes = 16;
// Images are kept for dimensions up to this (indices fit a byte).
constexpr unsigned kMaxImageDimension = 64;
// Unions make images once they hold this many members.
constexpr size_t kImagesFrom = 8;

// The narrowest width (1, 2 or 4 bytes) that holds the k words at m.
unsigned image_width(const time_bound* m, size_t k) {
  const int32_t* r = reinterpret_cast<const int32_t*>(m);
  int32_t lo = 0, hi = 0;
  for (size_t t = 0; t < k; ++t) {
    const int32_t v = r[t];
    const int32_t u = v == kInfRaw || v == kMinusInfRaw ? 0 : v;
    lo = u < lo ? u : lo;
    hi = u > hi ? u : hi;
  }
  if (lo > INT8_MIN && hi < INT8_MAX) return 1;
  if (lo > INT16_MIN && hi < INT16_MAX) return 2;
  return 4;
}

// The entry order of the images of one dimension, and what the scan needs
// to read a comparison: the row and column of each image entry, and for
// every index k and every vector of 16 entries the entries of row k and of
// column k. Made once per dimension and kept for the process.
struct ImageLayout {
  unsigned vectors;                 // vectors of 16 entries in an image
  unsigned head;                    // of which the scan reads first (1 or 2)
  std::vector<uint32_t> position;   // image entry -> matrix position
  std::vector<uint8_t> row, col;    // of each image entry
  std::vector<uint16_t> row_lanes;  // [k * vectors + v]: entries of row k
  std::vector<uint16_t> col_lanes;  // the same for column k
  // For the head, by its first differing entry q and whether the probe is
  // tighter there (index 2q + tighter): the entries of the head where the
  // probe may be tighter and where it may be looser with a convex union
  // still possible, one way and the other.
  struct HeadLanes {
    uint32_t a_tighter, a_looser, b_tighter, b_looser;
  };
  std::vector<HeadLanes> head_lanes;
};

const ImageLayout& image_layout(unsigned n) {
  static std::vector<std::unique_ptr<ImageLayout>> made(kMaxImageDimension + 1);
  std::unique_ptr<ImageLayout>& s = made[n];
  if (s) return *s;
  s = std::make_unique<ImageLayout>();
  const unsigned k = n * n;
  for (unsigned d = 1; d + 1 < n; ++d)
    for (unsigned i = 1; i < n; ++i) s->position.push_back(i * n + 1 + (i - 1 + d) % (n - 1));
  for (unsigned i = 1; i < n; ++i) {
    s->position.push_back(i);      // (0, i)
    s->position.push_back(i * n);  // (i, 0)
  }
  for (unsigned i = 0; i < n; ++i) s->position.push_back(i * n + i);
  s->vectors = (k + kLanes - 1) / kLanes;
  s->head = std::min(s->vectors, 2u);
  s->row_lanes.assign(size_t(n) * s->vectors, 0);
  s->col_lanes.assign(size_t(n) * s->vectors, 0);
  for (unsigned q = 0; q < k; ++q) {
    const unsigned i = s->position[q] / n, j = s->position[q] % n;
    s->row.push_back(uint8_t(i));
    s->col.push_back(uint8_t(j));
    s->row_lanes[size_t(i) * s->vectors + q / kLanes] |= uint16_t(1u << (q % kLanes));
    s->col_lanes[size_t(j) * s->vectors + q / kLanes] |= uint16_t(1u << (q % kLanes));
  }
  // The head's lanes of row and column k, as one word.
  auto lanes = [&](const std::vector<uint16_t>& of, unsigned k) {
    uint32_t m = 0;
    for (unsigned v = 0; v < s->head; ++v) m |= uint32_t(of[size_t(k) * s->vectors + v]) << (kLanes * v);
    return m;
  };
  // Every index a head's first difference can have, and 31 for none.
  s->head_lanes.assign(4 * kLanes, {0, 0, 0, 0});
  for (unsigned q = 0; q < std::min(k, s->head * kLanes); ++q) {
    for (unsigned tighter = 0; tighter < 2; ++tighter) {
      const unsigned ka = tighter ? s->col[q] : s->row[q], kb = tighter ? s->row[q] : s->col[q];
      s->head_lanes[2 * q + tighter] = {lanes(s->col_lanes, ka), lanes(s->row_lanes, ka),
                                        lanes(s->row_lanes, kb), lanes(s->col_lanes, kb)};
    }
  }
  return *s;
}

template <typename T>
void narrow_words(const int32_t* m, const uint32_t* position, size_t from, size_t to, T* out) {
  constexpr int64_t top = int64_t(1) << (8 * sizeof(T) - 1);
  for (size_t q = from; q < to; ++q) {
    const int32_t v = m[position[q]];
    out[q] = T(v == kInfRaw ? top - 1 : v == kMinusInfRaw ? -top : v);
  }
}

// Writes the entries [from, to) of the image of d at width w to out.
void make_entries(const DBM& d, const ImageLayout& layout, unsigned w, size_t from, size_t to,
                  uint8_t* out) {
  const int32_t* m = reinterpret_cast<const int32_t*>(d.data());
  const uint32_t* position = layout.position.data();
  if (w == 1)
    narrow_words(m, position, from, to, reinterpret_cast<int8_t*>(out));
  else if (w == 2)
    narrow_words(m, position, from, to, reinterpret_cast<int16_t*>(out));
  else
    narrow_words(m, position, from, to, reinterpret_cast<int32_t*>(out));
}

// Writes the image of d at width w to out (stride bytes).
void make_image(const DBM& d, const ImageLayout& layout, unsigned w, uint32_t stride,
                uint8_t* out) {
  std::memset(out, 0, stride);
  make_entries(d, layout, w, 0, layout.position.size(), out);
}

// Entries of two images of width W at the 16 entries from `a` and `b`:
// bit t of `tighter` is set when a's entry t is smaller, of `looser` when
// it is larger.
template <unsigned W>
inline void compare_lanes(const uint8_t* a, const uint8_t* b, uint32_t& tighter, uint32_t& looser) {
#if defined(__SSE2__)
  auto at = [](const uint8_t* p, unsigned v) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + v);
  };
  __m128i lt, gt;
  if constexpr (W == 1) {
    lt = _mm_cmplt_epi8(at(a, 0), at(b, 0));
    gt = _mm_cmpgt_epi8(at(a, 0), at(b, 0));
  } else if constexpr (W == 2) {
    lt = _mm_packs_epi16(_mm_cmplt_epi16(at(a, 0), at(b, 0)), _mm_cmplt_epi16(at(a, 1), at(b, 1)));
    gt = _mm_packs_epi16(_mm_cmpgt_epi16(at(a, 0), at(b, 0)), _mm_cmpgt_epi16(at(a, 1), at(b, 1)));
  } else {
    lt = _mm_packs_epi16(
        _mm_packs_epi32(_mm_cmplt_epi32(at(a, 0), at(b, 0)), _mm_cmplt_epi32(at(a, 1), at(b, 1))),
        _mm_packs_epi32(_mm_cmplt_epi32(at(a, 2), at(b, 2)), _mm_cmplt_epi32(at(a, 3), at(b, 3))));
    gt = _mm_packs_epi16(
        _mm_packs_epi32(_mm_cmpgt_epi32(at(a, 0), at(b, 0)), _mm_cmpgt_epi32(at(a, 1), at(b, 1))),
        _mm_packs_epi32(_mm_cmpgt_epi32(at(a, 2), at(b, 2)), _mm_cmpgt_epi32(at(a, 3), at(b, 3))));
  }
  tighter = uint32_t(_mm_movemask_epi8(lt));
  looser = uint32_t(_mm_movemask_epi8(gt));
#else
  using T = std::conditional_t<W == 1, int8_t, std::conditional_t<W == 2, int16_t, int32_t>>;
  tighter = looser = 0;
  for (unsigned t = 0; t < kLanes; ++t) {
    T x, y;
    std::memcpy(&x, a + t * W, W);
    std::memcpy(&y, b + t * W, W);
    tighter |= uint32_t(x < y) << t;
    looser |= uint32_t(x > y) << t;
  }
#endif
}

// Vector v (16 entries) of a member's image, whose head and tail are kept
// apart.
template <unsigned W>
inline const uint8_t* image_vector(const uint8_t* head, const uint8_t* tail, const ImageLayout& s,
                                   unsigned v) {
  return v < s.head ? head + size_t(v) * kLanes * W : tail + size_t(v - s.head) * kLanes * W;
}

// The scan of DBM::relation on the images a and b, 16 entries at a time:
// DBM_CONVEX_UNION when a convex union is still possible at the end (the
// matrices decide).
template <unsigned W>
inline DBMRelation compare_images(const uint8_t* a, const uint8_t* head, const uint8_t* tail,
                                  const ImageLayout& s) {
  RelationScan scan(s.row_lanes.data(), s.col_lanes.data(), s.vectors);
  for (unsigned v = 0; v < s.vectors; ++v) {
    uint32_t t, l;
    compare_lanes<W>(a + size_t(v) * kLanes * W, image_vector<W>(head, tail, s, v), t, l);
    const auto where = [&](unsigned bit, unsigned& i, unsigned& j) {
      i = s.row[v * kLanes + bit];
      j = s.col[v * kLanes + bit];
    };
    if (!scan.add(v, t, l, where)) return DBM_INCOMPARABLE;
  }
  return scan.answer();
}

// Whether the head of a member's image (the first 16 entries, or 32 with
// Two) shows it incomparable to the probe: the first steps of
// compare_images, with the masks of the head looked up at once, without a
// branch.
template <unsigned W, bool Two>
inline bool head_incomparable(const uint8_t* probe, const uint8_t* head,
                              const ImageLayout::HeadLanes* lanes) {
  uint32_t t, l;
  compare_lanes<W>(probe, head, t, l);
  if (Two) {
    uint32_t t1, l1;
    compare_lanes<W>(probe + kLanes * W, head + kLanes * W, t1, l1);
    t |= t1 << kLanes;
    l |= l1 << kLanes;
  }
  // With no difference the index is that of the last entry, and the
  // answer is false anyway.
  const unsigned q = unsigned(__builtin_ctz(t | l | (1u << 31)));
  const ImageLayout::HeadLanes& m = lanes[2 * q + ((t >> q) & 1)];
  const uint32_t a = (t & ~m.a_tighter) | (l & ~m.a_looser);
  const uint32_t b = (t & ~m.b_tighter) | (l & ~m.b_looser);
  return (t != 0) & (l != 0) & (a != 0) & (b != 0);
}

// The first of the members k = from ... that is not incomparable to the
// zone of image `probe` on the images (empty slots skipped), or the end;
// its answer in `answer`. Members go by blocks of 16: the heads rule out
// most of them without a branch, then the few left are compared whole.
template <unsigned W, bool Two, class Probe>
size_t next_related(Probe& p, const uint8_t* heads, const uint8_t* tails, uint32_t tail_bytes,
                    const DBMUnion::Members& members, size_t from, const ImageLayout& s,
                    DBMRelation& answer) {
  const uint8_t* probe = p.bytes;
  constexpr size_t head_bytes = (Two ? 2 : 1) * kLanes * W;
  constexpr size_t block = 16;
  const size_t count = members.size();
  const ImageLayout::HeadLanes* lanes = s.head_lanes.data();
  for (size_t k0 = from; k0 < count; k0 += block) {
    const size_t size = std::min(block, count - k0);
    uint32_t left = 0;
    for (size_t j = 0; j < size; ++j) {
      const bool out = head_incomparable<W, Two>(probe, heads + (k0 + j) * head_bytes, lanes);
      left |= uint32_t(!out) << j;
    }
    for (; left != 0; left &= left - 1) {
      const size_t k = k0 + size_t(__builtin_ctz(left));
      if (!members[k]) continue;
      p.complete();
      const DBMRelation a = compare_images<W>(probe, heads + k * head_bytes,
                                              tails + k * size_t(tail_bytes), s);
      if (a != DBM_INCOMPARABLE) {
        answer = a;
        union_scan_counts.images += k + 1 - from;
        return k;
      }
    }
  }
  union_scan_counts.images += count - from;
  return count;
}

// The image of a zone being inserted, reused from call to call (insertions
// do not nest).
uint8_t* probe_buffer(size_t bytes) {
  static std::vector<uint8_t> buffer;
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

// --- keys for convex unions ---------------------------------------------------
// Two zones whose union is convex differ only in row k and column k, for
// one index k (RelationScan). The indices are cut into groups of
// consecutive indices; the key of a matrix for group g is a hash of its
// entries (i, j), i != j, with neither i nor j in g, so that two zones with
// a convex union share their key for the group of k. The hash is a sum of
// the raw bound words, each times a fixed odd weight of its position (0 on
// the diagonal): a key is the whole sum less the sums of the group's rows
// and columns plus the sum of the entries inside the group. Equal entries
// give equal keys; unequal ones almost never do, and a false match only
// costs a test.

// Groups per dimension at most (each index its own group up to this).
constexpr unsigned kMaxKeyGroups = 64;
// A union is indexed once its heads take this many bytes (the scan of
// that many costs about what reading the index costs); it keeps its index
// while it stays reduced.
size_t indexed_bytes = 16384;

struct KeyLayout {
  unsigned groups;
  std::vector<uint8_t> group;    // of each index
  std::vector<uint8_t> first;    // first index of each group, and n at the end
  std::vector<uint64_t> weight;  // of each matrix position
};

const KeyLayout& key_layout(unsigned n) {
  static std::vector<std::unique_ptr<KeyLayout>> made(kMaxImageDimension + 1);
  std::unique_ptr<KeyLayout>& s = made[n];
  if (s) return *s;
  s = std::make_unique<KeyLayout>();
  s->groups = std::min(n, kMaxKeyGroups);
  for (unsigned i = 0; i < n; ++i) s->group.push_back(uint8_t(i * s->groups / n));
  for (unsigned g = 0; g < s->groups; ++g) {
    unsigned i = 0;
    while (s->group[i] != g) ++i;
    s->first.push_back(uint8_t(i));
  }
  s->first.push_back(uint8_t(n));
  // Weights of a fixed sequence (splitmix64), made odd.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (unsigned q = 0; q < n * n; ++q) {
    x += 0x9e3779b97f4a7c15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    s->weight.push_back(q / n == q % n ? 0 : z | 1);
  }
  return *s;
}

// The keys of d, one per group of the layout, never 0.
void matrix_keys(const DBM& d, const KeyLayout& s, uint32_t* keys) {
  const unsigned n = d.dimension(), groups = s.groups;
  const int32_t* m = reinterpret_cast<const int32_t*>(d.data());
  uint64_t total = 0, rows[kMaxKeyGroups] = {}, inside[kMaxKeyGroups] = {};
  uint64_t cols[kMaxImageDimension] = {};
  for (unsigned i = 0; i < n; ++i) {
    const uint64_t* w = s.weight.data() + size_t(i) * n;
    const int32_t* r = m + size_t(i) * n;
    uint64_t sum = 0;
    for (unsigned j = 0; j < n; ++j) {
      const uint64_t p = w[j] * uint64_t(int64_t(r[j]));
      sum += p;
      cols[j] += p;
    }
    const unsigned g = s.group[i];
    uint64_t in = 0;
    for (unsigned j = s.first[g]; j < s.first[g + 1]; ++j) in += w[j] * uint64_t(int64_t(r[j]));
    total += sum;
    rows[g] += sum;
    inside[g] += in;
  }
  for (unsigned g = 0; g < groups; ++g) {
    uint64_t c = 0;
    for (unsigned j = s.first[g]; j < s.first[g + 1]; ++j) c += cols[j];
    // The group in the key, so that keys of different groups differ.
    const uint64_t k = (total - rows[g] - c + inside[g]) * 0x9e3779b97f4a7c15ull + g;
    keys[g] = uint32_t(k >> 32) | 1u;
  }
}

// Whether the zone of image a lies in the member of image (head, tail):
// no entry of a is larger.
template <unsigned W>
bool image_within(const uint8_t* a, const uint8_t* head, const uint8_t* tail,
                  const ImageLayout& s) {
  for (unsigned v = 0; v < s.vectors; ++v) {
    uint32_t t, l;
    compare_lanes<W>(a + size_t(v) * kLanes * W, image_vector<W>(head, tail, s, v), t, l);
    if (l != 0) return false;
  }
  return true;
}

// The scan of the members on their images for one that includes the zone
// of image `probe` (its relation to the zone DBM_EQUAL or DBM_INCLUDED),
// from the last to the first, or from the first on with Forward: its
// index, or the count when there is none. The members the zone includes
// are listed in `inside` on the way (in full when the answer is the
// count). Empty slots are skipped. Blocks of 16: a member is compared
// whole when its head leaves an inclusion either way.
template <unsigned W, bool Two, bool Forward, class Probe>
size_t find_including(Probe& p, const uint8_t* heads, const uint8_t* tails, uint32_t tail_bytes,
                      const DBMUnion::Members& members, const ImageLayout& s,
                      std::vector<uint32_t>& inside) {
  const uint8_t* probe = p.bytes;
  constexpr size_t head_bytes = (Two ? 2 : 1) * kLanes * W;
  constexpr size_t block = 16;
  const size_t count = members.size();
  size_t scanned = 0;
  for (size_t b = 0; b < count; b += block) {
    const size_t k0 = Forward ? b : (count - b > block ? count - b - block : 0);
    const size_t size = std::min(block, count - b);
    scanned += size;
    uint32_t left = 0;
    for (size_t j = 0; j < size; ++j) {
      const uint8_t* h = heads + (k0 + j) * head_bytes;
      uint32_t t, l;
      compare_lanes<W>(probe, h, t, l);
      if (Two) {
        uint32_t t1, l1;
        compare_lanes<W>(probe + kLanes * W, h + kLanes * W, t1, l1);
        t |= t1;
        l |= l1;
      }
      left |= uint32_t((t == 0) | (l == 0)) << j;
    }
    while (left != 0) {
      const unsigned j = Forward ? unsigned(__builtin_ctz(left)) : 31u - unsigned(__builtin_clz(left));
      left &= ~(1u << j);
      const size_t k = k0 + j;
      if (!members[k]) continue;
      p.complete();
      uint32_t tighter = 0, looser = 0;
      const uint8_t* tail = tails + k * size_t(tail_bytes);
      for (unsigned v = 0; v < s.vectors && (tighter == 0 || looser == 0); ++v) {
        uint32_t t, l;
        compare_lanes<W>(probe + size_t(v) * kLanes * W,
                         image_vector<W>(heads + k * head_bytes, tail, s, v), t, l);
        tighter |= t;
        looser |= l;
      }
      if (looser == 0) {
        union_scan_counts.images += scanned;
        return k;
      }
      if (tighter == 0) inside.push_back(uint32_t(k));
    }
  }
  union_scan_counts.images += scanned;
  return count;
}

}  // namespace

// The index of a large union's members by their keys: an open-addressing
// table of (key, member id) words, 0 for a free slot. Ids stay with a
// member while it stays; a member that leaves frees its id at once and
// its words stay behind (stale, or naming a later member that took the id:
// a candidate is always tested), until the table is made again from the
// members.
struct DBMUnion::KeyIndex {
  const KeyLayout* layout = nullptr;
  std::vector<uint64_t> slots;
  size_t used = 0;
  std::vector<const DBM*> member_of;  // id -> member, null when free
  std::vector<uint32_t> free_ids;
  std::vector<uint32_t> ids;          // of each member, in member order
  std::vector<uint32_t> position_of;  // id -> member index
  // The members that last included a zone (ids, newest first; ~0u for
  // none): a zone met again mostly lies in one of them.
  static constexpr unsigned kRecent = 4;
  uint32_t recent[kRecent] = {~0u, ~0u, ~0u, ~0u};
  void hit(uint32_t id) {
    unsigned r = 0;
    while (r + 1 < kRecent && recent[r] != id) ++r;
    for (; r > 0; --r) recent[r] = recent[r - 1];
    recent[0] = id;
  }

  static size_t spread(uint32_t key) { return size_t((uint64_t(key) * 0x9e3779b97f4a7c15ull) >> 32); }

  void insert_keys(const uint32_t* keys, uint32_t id) {
    const size_t mask = slots.size() - 1;
    for (unsigned g = 0; g < layout->groups; ++g) {
      size_t h = spread(keys[g]) & mask;
      while (slots[h] != 0) h = (h + 1) & mask;
      slots[h] = uint64_t(keys[g]) << 32 | id;
    }
    used += layout->groups;
  }
  // The table made again, for `members`, at least four times the words.
  void rebuild(const Members& members) {
    size_t size = 64;
    while (size < 4 * (members.size() + 1) * layout->groups) size *= 2;
    slots.assign(size, 0);
    used = 0;
    uint32_t keys[kMaxKeyGroups];
    for (size_t k = 0; k < members.size(); ++k) {
      if (!members[k]) continue;
      matrix_keys(*members[k], *layout, keys);
      insert_keys(keys, ids[k]);
    }
  }
  // Adds the new last member of `members`.
  void add(const Members& members, const uint32_t* known_keys = nullptr) {
    uint32_t id;
    if (free_ids.empty()) {
      id = uint32_t(member_of.size());
      member_of.push_back(nullptr);
      position_of.push_back(0);
    } else {
      id = free_ids.back();
      free_ids.pop_back();
    }
    member_of[id] = members.back().get();
    position_of[id] = uint32_t(members.size() - 1);
    ids.push_back(id);
    if (2 * (used + layout->groups) > slots.size()) {
      rebuild(members);
      return;
    }
    uint32_t keys[kMaxKeyGroups];
    if (known_keys == nullptr) {
      matrix_keys(*members.back(), *layout, keys);
      known_keys = keys;
    }
    insert_keys(known_keys, id);
  }
  // Member k leaves (its slot is emptied by the caller).
  void remove(size_t k) {
    member_of[ids[k]] = nullptr;
    free_ids.push_back(ids[k]);
  }
  // Calls f(id) for every member a key of `keys` names (a member may come
  // more than once).
  template <class F>
  void candidates(const uint32_t* keys, F f) const {
    const size_t mask = slots.size() - 1;
    // The slots are far apart in a large table: their loads are started
    // together.
    size_t first[kMaxKeyGroups];
    for (unsigned g = 0; g < layout->groups; ++g) {
      first[g] = spread(keys[g]) & mask;
      __builtin_prefetch(&slots[first[g]]);
    }
    for (unsigned g = 0; g < layout->groups; ++g) {
      for (size_t h = first[g]; slots[h] != 0; h = (h + 1) & mask) {
        if (uint32_t(slots[h] >> 32) != keys[g]) continue;
        const uint32_t id = uint32_t(slots[h]);
        if (member_of[id] != nullptr) f(id);
      }
    }
  }
};

// The image of a zone being inserted: its head at once, the rest when a
// member survives the heads or the zone is kept.
struct DBMUnion::Probe {
  const DBM* zone = nullptr;
  const ImageLayout* layout = nullptr;
  unsigned width = 0;
  uint8_t* bytes = nullptr;
  bool whole = false;

  void start(const DBM& d, const ImageLayout& l, unsigned w, uint32_t stride) {
    zone = &d;
    layout = &l;
    width = w;
    std::memset(bytes, 0, stride);
    const size_t head = std::min<size_t>(size_t(l.head) * kLanes, l.position.size());
    make_entries(d, l, w, 0, head, bytes);
    whole = head == l.position.size();
  }
  void complete() {
    if (whole) return;
    make_entries(*zone, *layout, width, size_t(layout->head) * kLanes, layout->position.size(),
                 bytes);
    whole = true;
  }
};

DBMUnion::DBMUnion(unsigned dim) : dim_(dim) {}

DBMUnion::DBMUnion(const DBM& d) : dim_(d.dimension()) {
  members_.push_back(std::make_unique<DBM>(d));
}

DBMUnion::DBMUnion(const DBMUnion& u)
    : dim_(u.dim_),
      reduced_(u.reduced_),
      width_(u.width_),
      stride_(u.stride_),
      heads_(u.heads_),
      tails_(u.tails_) {
  members_.reserve(u.members_.size());
  for (const auto& m : u.members_) members_.push_back(std::make_unique<DBM>(*m));
}

DBMUnion& DBMUnion::operator=(const DBMUnion& u) {
  if (this == &u) return *this;
  dim_ = u.dim_;
  members_.clear();
  for (const auto& m : u.members_) members_.push_back(std::make_unique<DBM>(*m));
  reduced_ = u.reduced_;
  index_.reset();
  width_ = u.width_;
  stride_ = u.stride_;
  heads_ = u.heads_;
  tails_ = u.tails_;
  return *this;
}

DBMUnion::DBMUnion(DBMUnion&& u) noexcept = default;
DBMUnion& DBMUnion::operator=(DBMUnion&& u) noexcept = default;
DBMUnion::~DBMUnion() = default;

void DBMUnion::index_from_bytes(size_t bytes) { indexed_bytes = bytes; }

void DBMUnion::clear() {
  members_.clear();
  drop_images();
  reduced_ = true;
  index_.reset();
}

// --- adding -------------------------------------------------------------------

void DBMUnion::append(const DBM& d) { append(DBM(d)); }

void DBMUnion::append(DBM&& d) {
  dim_ = d.dimension();
  reduced_ = members_.empty();
  index_.reset();
  members_.push_back(std::make_unique<DBM>(std::move(d)));
  push_image();
}

size_t DBMUnion::head_bytes() const { return size_t(image_layout(dim_).head) * kLanes * width_; }

void DBMUnion::store_image(size_t k, const uint8_t* image) {
  const size_t head = head_bytes(), tail = stride_ - head;
  std::memcpy(heads_.data() + k * head, image, head);
  if (tail != 0) std::memcpy(tails_.data() + k * tail, image + head, tail);
}

void DBMUnion::move_image(size_t from, size_t to) {
  const size_t head = head_bytes(), tail = stride_ - head;
  std::memmove(heads_.data() + to * head, heads_.data() + from * head, head);
  if (tail != 0) std::memmove(tails_.data() + to * tail, tails_.data() + from * tail, tail);
}

void DBMUnion::resize_images(size_t count) {
  const size_t head = head_bytes();
  heads_.resize(count * head);
  tails_.resize(count * (stride_ - head));
}

void DBMUnion::push_image() {
  if (width_ == 0) return;
  const DBM& d = *members_.back();
  const size_t k = size_t(d.dimension()) * d.dimension();
  if (d.dimension() != dim_ || image_width(d.data(), k) > width_) {
    drop_images();
    return;
  }
  uint8_t* image = probe_buffer(stride_);
  make_image(d, image_layout(dim_), width_, stride_, image);
  resize_images(members_.size());
  store_image(members_.size() - 1, image);
}

bool DBMUnion::prepare_images(const DBM& also) {
  const unsigned n = dim_;
  if (n > kMaxImageDimension || also.dimension() != n) return false;
  const size_t k = size_t(n) * n;
  const unsigned w = std::max<unsigned>(width_, image_width(also.data(), k));
  if (w == width_) return true;
  // Made for the first time, or widened for `also`.
  unsigned wide = w;
  for (const auto& m : members_) {
    if (m->dimension() != n) return false;
    wide = std::max(wide, image_width(m->data(), k));
  }
  const ImageLayout& layout = image_layout(n);
  width_ = uint8_t(wide);
  stride_ = uint32_t(layout.vectors * kLanes * wide);
  resize_images(members_.size());
  uint8_t* image = probe_buffer(stride_);
  for (size_t t = 0; t < members_.size(); ++t) {
    make_image(*members_[t], layout, wide, stride_, image);
    store_image(t, image);
  }
  return true;
}

size_t DBMUnion::next_related(const DBM& cur, Probe* probe, size_t from, DBMRelation& r) const {
  const size_t count = members_.size();
  for (size_t k = from; k < count;) {
    DBMRelation a = DBM_CONVEX_UNION;
    if (probe != nullptr) {
      const ImageLayout& s = image_layout(dim_);
      const uint8_t *heads = heads_.data(), *tails = tails_.data();
      const uint32_t tail = uint32_t(stride_ - head_bytes());
      const bool two = s.head == 2;
      if (width_ == 1)
        k = two ? tivak::next_related<1, true>(*probe, heads, tails, tail, members_, k, s, a)
                : tivak::next_related<1, false>(*probe, heads, tails, tail, members_, k, s, a);
      else if (width_ == 2)
        k = two ? tivak::next_related<2, true>(*probe, heads, tails, tail, members_, k, s, a)
                : tivak::next_related<2, false>(*probe, heads, tails, tail, members_, k, s, a);
      else
        k = two ? tivak::next_related<4, true>(*probe, heads, tails, tail, members_, k, s, a)
                : tivak::next_related<4, false>(*probe, heads, tails, tail, members_, k, s, a);
      if (k == count) break;
    } else if (!members_[k]) {
      ++k;
      continue;
    }
    // The images cannot tell a convex union (or there are none).
    if (a == DBM_CONVEX_UNION) {
      ++union_scan_counts.relations;
      r = cur.relation(*members_[k]);
    } else {
      r = a;
    }
    if (r != DBM_INCOMPARABLE) return k;
    ++k;
  }
  r = DBM_INCOMPARABLE;
  return count;
}

bool DBMUnion::add_reduce(const DBM& d) { return insert(d, nullptr); }

bool DBMUnion::add_reduce(std::unique_ptr<DBM> d) {
  const DBM& r = *d;
  return insert(r, std::move(d));
}

bool DBMUnion::insert(const DBM& d, std::unique_ptr<DBM> owned) {
  dim_ = d.dimension();
  if (d.is_empty()) return false;
  ++union_scan_counts.additions;
  // A small union compares its matrices directly: making the images costs
  // more than the few comparisons they would speed up. Once made, the
  // images are kept with the members.
  const bool images = (width_ != 0 || members_.size() >= kImagesFrom) && prepare_images(d);
  const ImageLayout* layout = images ? &image_layout(dim_) : nullptr;
  Probe image;
  Probe* probe = nullptr;
  if (images) {
    image.bytes = probe_buffer(stride_);
    image.start(d, *layout, width_, stride_);
    probe = &image;
  }
  if (images && reduced_ && (index_ || members_.size() * head_bytes() >= indexed_bytes)) {
    if (!index_) {
      index_ = std::make_unique<KeyIndex>();
      index_->layout = &key_layout(dim_);
      for (size_t k = 0; k < members_.size(); ++k) {
        index_->ids.push_back(uint32_t(k));
        index_->member_of.push_back(members_[k].get());
        index_->position_of.push_back(uint32_t(k));
      }
      index_->rebuild(members_);
    }
    return insert_indexed(d, std::move(owned), image);
  }
  // Nothing changes before the first member that is not incomparable, so
  // a d that lies in a member is answered without a copy.
  DBMRelation known;
  const size_t from = next_related(d, probe, 0, known);
  if (known == DBM_EQUAL || known == DBM_INCLUDED) return false;
  if (!owned) owned = std::make_unique<DBM>(d);
  if (from == members_.size()) {
    push_member(std::move(owned), probe);
    return true;
  }
  // Each zone of the worklist (first in, first out) is compared with the
  // members from the front: members it includes are dropped, a member
  // whose union with it is convex becomes their hull and goes back to the
  // worklist (so a merge can trigger further merges), and it is kept when
  // it merged with none. Members leaving the list leave an empty slot
  // until the end, so that the images stay in place.
  bool result = true, holes = false;
  std::vector<std::unique_ptr<DBM>> work;
  work.push_back(std::move(owned));
  for (size_t next = 0; next < work.size(); ++next) {
    std::unique_ptr<DBM> cur = std::move(work[next]);
    const bool first = next == 0;
    union_scan_counts.merged += !first;
    if (!first && images) image.start(*cur, *layout, width_, stride_);
    bool merged = false;
    DBMRelation r = known;
    for (size_t k = first ? from : next_related(*cur, probe, 0, r); k < members_.size();
         k = next_related(*cur, probe, k + 1, r)) {
      if (r == DBM_EQUAL || r == DBM_INCLUDED) {
        // Only d itself lying in a member makes it nothing new: a hull
        // that a member covers holds d's points, which were not covered
        // (the union grew, and d must be explored).
        if (first) result = false;
        merged = true;
        break;
      }
      holes = true;
      if (index_) index_->remove(k);
      if (r == DBM_INCLUDES) {
        members_[k].reset();
      } else {
        members_[k]->hull_assign(*cur);
        work.push_back(std::move(members_[k]));
        merged = true;
      }
    }
    if (!merged) push_member(std::move(cur), probe);
  }
  if (holes) compact();
  return result;
}

void DBMUnion::push_member(std::unique_ptr<DBM> m, Probe* probe, const uint32_t* keys) {
  members_.push_back(std::move(m));
  if (probe != nullptr) {
    probe->complete();
    resize_images(members_.size());
    store_image(members_.size() - 1, probe->bytes);
  }
  if (index_) index_->add(members_, keys);
}

void DBMUnion::related_indexed(const DBM& cur, Probe& probe, const uint32_t* keys,
                               std::vector<Related>& related) {
  related.clear();
  // The members whose union with cur is convex are among those that share
  // a key with it; they are tested, and so is any inclusion they show.
  static std::vector<Related> convex;
  convex.clear();
  size_t covered = members_.size();
  uint32_t tested[8];
  unsigned count = 0;
  index_->candidates(keys, [&](uint32_t id) {
    for (unsigned t = 0; t < count; ++t)
      if (tested[t] == id) return;
    if (count < 8) tested[count++] = id;
    const uint32_t k = index_->position_of[id];
    // On the images; the matrices decide a convex union.
    probe.complete();
    const uint8_t* head = heads_.data() + size_t(k) * head_bytes();
    const uint8_t* tail = tails_.data() + size_t(k) * (stride_ - head_bytes());
    const ImageLayout& layout = image_layout(dim_);
    DBMRelation r = width_ == 1   ? compare_images<1>(probe.bytes, head, tail, layout)
                    : width_ == 2 ? compare_images<2>(probe.bytes, head, tail, layout)
                                  : compare_images<4>(probe.bytes, head, tail, layout);
    if (r == DBM_CONVEX_UNION) {
      ++union_scan_counts.relations;
      r = cur.relation(*index_->member_of[id]);
    }
    if (r == DBM_CONVEX_UNION) convex.push_back({k, r});
    if (r == DBM_EQUAL || r == DBM_INCLUDED) covered = std::min<size_t>(covered, k);
  });
  // Members are pairwise incomparable: when one includes cur, none lies
  // in cur. Without a convex union, the first related member in member
  // order is one that includes cur if there is one (any will do), else
  // every related member lies in cur.
  const bool forward = !convex.empty();
  if (!forward && covered != members_.size()) {
    related.push_back({uint32_t(covered), DBM_INCLUDED});
    return;
  }
  const ImageLayout& s = image_layout(dim_);
  const uint8_t *heads = heads_.data(), *tails = tails_.data();
  const uint32_t tail = uint32_t(stride_ - head_bytes());
  if (!forward) {
    probe.complete();
    for (const uint32_t id : index_->recent) {
      if (id >= index_->member_of.size() || index_->member_of[id] == nullptr) continue;
      const size_t k = index_->position_of[id];
      const uint8_t* h = heads + k * head_bytes();
      const uint8_t* t = tails + k * size_t(tail);
      const bool within = width_ == 1   ? image_within<1>(probe.bytes, h, t, s)
                          : width_ == 2 ? image_within<2>(probe.bytes, h, t, s)
                                        : image_within<4>(probe.bytes, h, t, s);
      if (within) {
        index_->hit(id);
        related.push_back({uint32_t(k), DBM_INCLUDED});
        return;
      }
    }
  }
  static std::vector<uint32_t> inside;
  inside.clear();
  size_t k;
  const Members& m = members_;
  if (width_ == 1)
    k = s.head == 2 ? (forward ? find_including<1, true, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<1, true, false>(probe, heads, tails, tail, m, s, inside))
                    : (forward ? find_including<1, false, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<1, false, false>(probe, heads, tails, tail, m, s, inside));
  else if (width_ == 2)
    k = s.head == 2 ? (forward ? find_including<2, true, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<2, true, false>(probe, heads, tails, tail, m, s, inside))
                    : (forward ? find_including<2, false, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<2, false, false>(probe, heads, tails, tail, m, s, inside));
  else
    k = s.head == 2 ? (forward ? find_including<4, true, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<4, true, false>(probe, heads, tails, tail, m, s, inside))
                    : (forward ? find_including<4, false, true>(probe, heads, tails, tail, m, s, inside)
                               : find_including<4, false, false>(probe, heads, tails, tail, m, s, inside));
  if (!forward) {
    if (k != members_.size()) {
      index_->hit(index_->ids[k]);
      related.push_back({uint32_t(k), DBM_INCLUDED});
      return;
    }
    for (auto t = inside.rbegin(); t != inside.rend(); ++t) related.push_back({*t, DBM_INCLUDES});
    return;
  }
  // In member order up to the first member that includes cur (k): the
  // members cur includes (none when k is a member) and the convex ones.
  // (A member met under several keys may be listed more than once.)
  std::sort(convex.begin(), convex.end(),
            [](const Related& a, const Related& b) { return a.position < b.position; });
  convex.erase(std::unique(convex.begin(), convex.end(),
                           [](const Related& a, const Related& b) { return a.position == b.position; }),
               convex.end());
  size_t c = 0;
  for (const uint32_t t : inside) {
    for (; c < convex.size() && convex[c].position < t; ++c) related.push_back(convex[c]);
    related.push_back({t, DBM_INCLUDES});
  }
  for (; c < convex.size() && convex[c].position < k; ++c) related.push_back(convex[c]);
  if (k != members_.size()) related.push_back({uint32_t(k), DBM_INCLUDED});
}

bool DBMUnion::insert_indexed(const DBM& d, std::unique_ptr<DBM> owned, Probe& probe) {
  ++union_scan_counts.indexed;
  // The loop of insert, each zone's related members found through the
  // index (in the order the scan meets them).
  std::vector<Related> related;
  uint32_t keys[kMaxKeyGroups];
  bool result = true, holes = false;
  std::vector<std::unique_ptr<DBM>> work;
  for (size_t next = 0; next <= work.size(); ++next) {
    // d first, then the hulls in the order they were made.
    std::unique_ptr<DBM> held;
    if (next != 0) {
      held = std::move(work[next - 1]);
      ++union_scan_counts.merged;
      probe.start(*held, image_layout(dim_), width_, stride_);
    }
    const DBM& cur = next == 0 ? d : *held;
    matrix_keys(cur, *index_->layout, keys);
    related_indexed(cur, probe, keys, related);
    bool merged = false;
    for (const Related& e : related) {
      if (e.relation == DBM_INCLUDED) {
        // d lies in a member before any change: nothing to copy. A hull
        // that a member covers leaves d new, as in insert.
        if (next == 0) {
          if (!holes) return false;
          result = false;
        }
        merged = true;
        break;
      }
      holes = true;
      index_->remove(e.position);
      if (e.relation == DBM_INCLUDES) {
        members_[e.position].reset();
      } else {
        members_[e.position]->hull_assign(cur);
        work.push_back(std::move(members_[e.position]));
        merged = true;
      }
    }
    if (merged) continue;
    if (next == 0) held = owned ? std::move(owned) : std::make_unique<DBM>(d);
    push_member(std::move(held), &probe, keys);
  }
  if (holes) compact();
  return result;
}

void DBMUnion::compact() {
  const bool images = width_ != 0;
  size_t kept = 0;
  for (size_t k = 0; k < members_.size(); ++k) {
    if (!members_[k]) continue;
    if (kept != k) {
      members_[kept] = std::move(members_[k]);
      if (images) move_image(k, kept);
      if (index_) {
        index_->ids[kept] = index_->ids[k];
        index_->position_of[index_->ids[kept]] = uint32_t(kept);
      }
    }
    ++kept;
  }
  members_.resize(kept);
  if (images) resize_images(kept);
  if (index_) index_->ids.resize(kept);
}

void DBMUnion::add_union(const DBMUnion& u) {
  // u may be this union: walk a snapshot of its members.
  if (&u == this) {
    const DBMUnion copy(u);
    add_union(copy);
    return;
  }
  for (const auto& m : u.members_) add_reduce(*m);
}

void DBMUnion::reduce() {
  // Members not yet added again may include one another.
  reduced_ = false;
  index_.reset();
  const size_t n = members_.size();
  for (size_t t = 0; t < n; ++t) {
    std::unique_ptr<DBM> m = std::move(members_.front());
    members_.erase(members_.begin());
    drop_images();
    add_reduce(std::move(m));
  }
  reduced_ = true;
}

// --- set operations ---------------------------------------------------------------

bool DBMUnion::contains_dbm(const DBM& d) const {
  if (members_.empty()) return false;
  if (d.is_empty()) return true;
  // Mostly d lies in one member: no piece is cut.
  for (const auto& m : members_) {
    const DBMRelation r = d.inclusion(*m);
    if (r == DBM_EQUAL || r == DBM_INCLUDED) return true;
  }
  DBMUnion rest(d);
  rest.subtract(*this);
  return rest.is_empty();
}

bool DBMUnion::contains(const DBMUnion& u) const {
  for (const auto& m : u.members_)
    if (!contains_dbm(*m)) return false;
  return true;
}

void DBMUnion::intersect(const DBMUnion& u) {
  DBMUnion p(dim_);
  // One matrix serves the pairwise intersections until one is kept.
  std::unique_ptr<DBM> c;
  for (const auto& a : members_) {
    for (const auto& b : u.members_) {
      if (c)
        *c = *a;
      else
        c = std::make_unique<DBM>(*a);
      c->intersect(*b);
      if (!c->is_empty()) p.add_reduce(std::move(c));
    }
  }
  members_ = std::move(p.members_);
  reduced_ = p.reduced_;
  index_ = std::move(p.index_);
  width_ = p.width_;
  stride_ = p.stride_;
  heads_ = std::move(p.heads_);
  tails_ = std::move(p.tails_);
}

void DBMUnion::subtract(const DBM& d) {
  if (members_.empty() || d.is_empty()) return;
  // Untouched members are the common case: nothing is rebuilt for them.
  // (The buffers are reused: no call below subtracts again.)
  thread_local std::vector<uint8_t> touched;
  touched.assign(members_.size(), 0);
  bool any = false;
  for (size_t k = 0; k < members_.size(); ++k) {
    if (members_[k]->surely_disjoint(d)) continue;
    touched[k] = 1;
    any = true;
  }
  if (!any) return;
  // The half-spaces of d's complement, each the negation of one of d's
  // bounds.
  struct Cut {
    unsigned i, j;
    time_bound b;
  };
  thread_local std::vector<Cut> cuts;
  cuts.clear();
  d.for_each_complement_bound(
      [&](unsigned i, unsigned j, time_bound b) { cuts.push_back({i, j, b}); });
  DBMUnion p(dim_);
  p.members_.reserve(members_.size() + cuts.size());
  std::unique_ptr<DBM> c;
  // Before the first piece, the untouched members of a reduced union are
  // pairwise incomparable: add_reduce would keep each as it comes.
  bool direct = reduced_;
  for (size_t k = 0; k < members_.size(); ++k) {
    std::unique_ptr<DBM>& a = members_[k];
    if (!touched[k]) {
      if (direct && !a->is_empty())
        p.members_.push_back(std::move(a));
      else
        p.add_reduce(std::move(a));
      continue;
    }
    direct = false;
    const DBMRelation r = a->inclusion(d);
    if (r == DBM_INCLUDED || r == DBM_EQUAL) continue;
    for (const Cut& cut : cuts) {
      // The piece is empty when a already lies within d's bound.
      if (time_bound::sum_negative(cut.b, (*a)(cut.j, cut.i))) continue;
      if (c)
        *c = *a;
      else
        c = std::make_unique<DBM>(*a);
      c->constrain(cut.i, cut.j, cut.b);
      if (!c->is_empty()) p.add_reduce(std::move(c));
    }
  }
  *this = std::move(p);
}

void DBMUnion::subtract(const DBMUnion& u) {
  if (&u == this) {
    clear();
    return;
  }
  if (members_.size() <= 1) {
    for (const auto& m : u.members_) {
      if (members_.empty()) return;
      subtract(*m);
    }
    return;
  }
  // Every matrix the subtractions leave is, entry by entry, at most one of
  // the members before (pieces are members constrained, merges are hulls
  // of pieces), hence at most their hull: a zone surely disjoint from the
  // hull touches no member, and subtracting it would leave the union as it
  // is. One test instead of one per member.
  DBM hull(*members_.front());
  for (size_t k = 1; k < members_.size(); ++k) hull.hull_assign(*members_[k]);
  for (const auto& m : u.members_) {
    if (members_.empty()) return;
    if (m->surely_disjoint(hull)) continue;
    subtract(*m);
  }
}

DBMUnion DBMUnion::complement(const DBMUnion& u) {
  DBMUnion r(DBM(u.dim_));
  for (const auto& m : u.members_) {
    r.intersect(m->complement());
    // Nothing left: further intersections keep it so.
    if (r.is_empty()) break;
  }
  return r;
}

DBMUnion DBMUnion::remove_clocks(const DBMUnion& u, const std::vector<unsigned>& clocks) {
  DBMUnion r(u.dim_ - unsigned(clocks.size()));
  for (const auto& m : u.members_) r.add_reduce(std::make_unique<DBM>(m->remove_clocks(clocks)));
  return r;
}

DBMUnion DBMUnion::universal_projection(const DBMUnion& U, const std::vector<unsigned>& clocks,
                                        const DBMUnion& D) {
  // Nothing projected: the part of D in U.
  if (clocks.empty()) {
    DBMUnion r(D);
    r.intersect(U);
    return r;
  }
  // The projection of D less that of D's part outside U, both by
  // subtraction: complementing U instead intersects the pieces of every
  // member's complement, which multiply with each member (seven zones
  // over six clocks gave over a thousand pieces).
  DBMUnion outside(D);
  outside.subtract(U);
  DBMUnion r = remove_clocks(D, clocks);
  if (!outside.is_empty()) r.subtract(remove_clocks(outside, clocks));
  return r;
}

namespace {

// Time predecessors of G avoiding the convex B (at most one member): the
// past of G minus the past of B, together with the past of the part of G
// that lies in the past of B but not in B.
DBMUnion safe_past_convex(const DBMUnion& G, const DBMUnion& B) {
  DBMUnion r(G);
  r.down();
  DBMUnion s(B);
  s.down();
  r.subtract(s);
  s.intersect(G);
  s.subtract(B);
  s.down();
  r.add_union(s);
  return r;
}

}  // namespace

DBMUnion DBMUnion::safe_time_predecessor(const DBMUnion& G, const DBMUnion& B) {
  if (B.size() <= 1) return safe_past_convex(G, B);
  // With several bad zones the construction above may let time cross one
  // bad zone on its way to the part of G beyond it. For one convex goal
  // zone, the delays that reach it form an interval and those that avoid
  // each bad zone form a prefix, so avoiding all of them is the
  // intersection of avoiding each; the goal zones are then united.
  DBMUnion r(G.dim_);
  for (const auto& g : G.members_) {
    const DBMUnion goal(*g);
    DBMUnion w(G.dim_);
    bool first = true;
    for (const auto& b : B.members_) {
      const DBMUnion p = safe_past_convex(goal, DBMUnion(*b));
      if (first)
        w = p;
      else
        w.intersect(p);
      first = false;
      if (w.is_empty()) break;
    }
    r.add_union(w);
  }
  return r;
}

// --- element-wise ---------------------------------------------------------------------

void DBMUnion::members_changed() {
  drop_images();
  reduced_ = false;
  index_.reset();
}

void DBMUnion::constrain(unsigned i, unsigned j, time_bound b) {
  members_changed();
  for (auto it = members_.begin(); it != members_.end();) {
    (*it)->constrain(i, j, b);
    if ((*it)->is_empty())
      it = members_.erase(it);
    else
      ++it;
  }
}

void DBMUnion::up() {
  members_changed();
  for (auto& m : members_) m->up();
}

void DBMUnion::down() {
  members_changed();
  for (auto& m : members_) m->down();
}

void DBMUnion::reset(unsigned k) {
  members_changed();
  for (auto& m : members_) m->reset(k);
}

void DBMUnion::abstract_time() {
  members_changed();
  for (auto& m : members_) m->abstract_time();
}

void DBMUnion::unconstrain_clock(unsigned k) {
  members_changed();
  for (auto& m : members_) m->unconstrain_clock(k);
}

void DBMUnion::extrapolate(int M) {
  members_changed();
  for (auto& m : members_) m->extrapolate(M);
}

void DBMUnion::remap(const int* map, unsigned m) {
  members_changed();
  dim_ = m;
  for (auto& d : members_) d->remap(map, m);
}

bool DBMUnion::lower_bounds_allow_zero() const {
  for (const auto& m : members_)
    if (m->lower_bounds_allow_zero()) return true;
  return false;
}

void DBMUnion::rebase(unsigned k) {
  members_changed();
  std::vector<time_bound> up(dim_), lo(dim_);
  for (auto& d : members_) {
    const unsigned n = d->dimension();
    DBM& m = *d;
    for (unsigned i = 1; i < n; ++i) {
      up[i] = m(0, i);
      lo[i] = m(i, 0);
      m(0, i) = time_bound::infinity;
      m(i, 0) = time_bound::infinity;
    }
    for (unsigned i = 1; i < n; ++i) {
      if (i == k) continue;
      m.constrain(i, k, lo[i]);
      m.constrain(k, i, up[i]);
    }
  }
}

// --- text -----------------------------------------------------------------------------

std::string DBMUnion::to_string() const {
  if (members_.empty()) return "false";
  return to_string_labels(dbm_clock_names(dim_));
}

std::string DBMUnion::to_string_labels(const std::vector<std::string>& names) const {
  if (dim_ == 0) return "false";
  if (dim_ == 1) return "true";
  std::string s;
  bool first = true;
  for (const auto& m : members_) {
    if (!first) s += "\nor\n";
    first = false;
    s += m->to_string_labels(names);
  }
  return s;
}

}  // namespace tivak
