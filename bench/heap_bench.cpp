// Pairing-heap benchmark: the heap of the cost-ordered waiting list beside
// std::priority_queue on the same random keys.
// - push/pop: a million pushes, then a million pops;
// - decrease: from a million queued values, a million rounds of taking a
//   random queued value out, lowering its key and pushing it again, with a
//   pop every fourth round (std::priority_queue cannot take a value out:
//   it pushes the new key and skips the stale entries when they surface).
// Prints operations per second and the allocations per push, counted by
// the replaced global operator new. Both sides pop the same key sequence
// (checked by a checksum).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <queue>
#include <random>
#include <vector>

#include "cost/pairing_heap.hpp"

namespace {

uint64_t allocations = 0;

}  // namespace

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tivak::PairingHeap;

struct Item {
  int64_t key;
  uint32_t version;
};

struct LtItem {
  bool operator()(const Item* a, const Item* b) const { return a->key < b->key; }
};

// std::priority_queue entry: the key when pushed, the item and its version.
struct Entry {
  int64_t key;
  Item* item;
  uint32_t version;
  bool operator<(const Entry& o) const { return key > o.key; }  // min first
};

constexpr uint32_t count = 1000000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, uint64_t ops, double seconds, uint64_t allocs, uint64_t pushes,
            uint64_t checksum) {
  std::printf("%-34s %11.0f ops/s   %.2f allocations per push   checksum %016llx\n", name,
              double(ops) / seconds, pushes == 0 ? 0.0 : double(allocs) / double(pushes),
              static_cast<unsigned long long>(checksum));
}

uint64_t mix(uint64_t h, int64_t key) { return (h ^ uint64_t(key)) * 0x100000001b3ull; }

void push_pop(const std::vector<int64_t>& keys) {
  std::vector<Item> items(count);
  for (uint32_t i = 0; i < count; ++i) items[i] = {keys[i], 0};
  {
    PairingHeap<Item*, LtItem> h;
    uint64_t checksum = 1469598103934665603ull;
    const uint64_t a0 = allocations;
    auto start = std::chrono::steady_clock::now();
    for (Item& i : items) h.insert(&i);
    const uint64_t allocs = allocations - a0;
    while (!h.is_empty()) checksum = mix(checksum, h.pop()->key);
    report("pairing heap   push/pop", 2ull * count, seconds_since(start), allocs, count,
           checksum);
  }
  {
    std::priority_queue<Entry> q;
    uint64_t checksum = 1469598103934665603ull;
    const uint64_t a0 = allocations;
    auto start = std::chrono::steady_clock::now();
    for (Item& i : items) q.push({i.key, &i, 0});
    const uint64_t allocs = allocations - a0;
    while (!q.empty()) {
      checksum = mix(checksum, q.top().key);
      q.pop();
    }
    report("priority_queue push/pop", 2ull * count, seconds_since(start), allocs, count,
           checksum);
  }
}

// The rounds: (item index, decrement); every fourth round also pops.
void decrease(const std::vector<int64_t>& keys, const std::vector<uint32_t>& picks,
              const std::vector<int64_t>& steps) {
  {
    std::vector<Item> items(count);
    for (uint32_t i = 0; i < count; ++i) items[i] = {keys[i], 0};
    PairingHeap<Item*, LtItem> h;
    for (Item& i : items) h.insert(&i);
    std::vector<bool> queued(count, true);
    uint64_t checksum = 1469598103934665603ull;
    uint64_t ops = 0, pushes = 0;
    const uint64_t a0 = allocations;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t r = 0; r < count; ++r) {
      Item& i = items[picks[r]];
      if (queued[picks[r]]) {
        h.delete_value(&i);
        i.key -= steps[r];
        h.insert(&i);
        ops += 2;
        ++pushes;
      }
      if (r % 4 == 3 && !h.is_empty()) {
        Item* p = h.pop();
        queued[size_t(p - items.data())] = false;
        checksum = mix(checksum, p->key);
        ++ops;
      }
    }
    const uint64_t allocs = allocations - a0;
    report("pairing heap   remove+push, pop", ops, seconds_since(start), allocs, pushes,
           checksum);
  }
  {
    std::vector<Item> items(count);
    for (uint32_t i = 0; i < count; ++i) items[i] = {keys[i], 0};
    std::priority_queue<Entry> q;
    for (Item& i : items) q.push({i.key, &i, 0});
    std::vector<bool> queued(count, true);
    uint64_t checksum = 1469598103934665603ull;
    uint64_t ops = 0, pushes = 0;
    const uint64_t a0 = allocations;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t r = 0; r < count; ++r) {
      Item& i = items[picks[r]];
      if (queued[picks[r]]) {
        i.key -= steps[r];
        ++i.version;
        q.push({i.key, &i, i.version});
        ops += 2;
        ++pushes;
      }
      if (r % 4 == 3) {
        while (!q.empty() && q.top().version != q.top().item->version) q.pop();
        if (!q.empty()) {
          Item* p = q.top().item;
          q.pop();
          queued[size_t(p - items.data())] = false;
          checksum = mix(checksum, p->key);
          ++ops;
        }
      }
    }
    const uint64_t allocs = allocations - a0;
    report("priority_queue push new, pop", ops, seconds_since(start), allocs, pushes, checksum);
  }
}

}  // namespace

int main() {
  std::mt19937_64 random(20240611);
  // Distinct keys, so that both sides pop one sequence.
  std::vector<int64_t> keys(count);
  for (uint32_t i = 0; i < count; ++i) keys[i] = int64_t(random() >> 24) * 4096 + i;
  std::vector<uint32_t> picks(count);
  std::vector<int64_t> steps(count);
  for (uint32_t r = 0; r < count; ++r) {
    picks[r] = uint32_t(random() % count);
    steps[r] = int64_t(random() % (1u << 20)) * 4096;
  }
  std::printf("%u random keys\n", count);
  push_pop(keys);
  decrease(keys, picks, steps);
  return 0;
}
