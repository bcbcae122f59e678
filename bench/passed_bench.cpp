// Passed-list benchmark: files a million random 16-byte discrete keys in
// each byte-keyed passed list, then looks every one up again (each lookup
// finds its key and answers "covered"), and prints operations per second.
// One probe node is re-keyed for every operation, so the figures measure
// the lists, not node construction.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "states/fake_state.hpp"

using namespace tivak;
using tivak_test::FakeState;

namespace {

constexpr uint32_t key_count = 1000000;
constexpr uint32_t key_length = 16;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(const char* name, const std::vector<uint8_t>& keys, JobSettings& job,
         const std::function<PassedList*(WaitingList&)>& make) {
  SimpleWaitingList waiting(job);
  std::unique_ptr<PassedList> list(make(waiting));
  auto probe = std::make_unique<FakeState>(job, std::vector<uint8_t>(key_length), 0, 0);
  uint64_t answers = 0;

  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < key_count; ++i) {
    probe->assign_key(&keys[size_t(i) * key_length]);
    answers += uint64_t(list->put(probe.get()));
  }
  const double insert = seconds_since(start);

  start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < key_count; ++i) {
    probe->assign_key(&keys[size_t(i) * key_length]);
    answers += uint64_t(list->put(probe.get()));
  }
  const double lookup = seconds_since(start);

  // Every insertion is new (0) and every lookup covered (1).
  std::printf("%-14s insert %9.0f ops/s   look up %9.0f ops/s%s\n", name, key_count / insert,
              key_count / lookup, answers == key_count ? "" : "   (unexpected answers)");
  probe.reset();  // before the list: the node clears its storage links once
}

}  // namespace

int main() {
  std::mt19937_64 random(20240601);
  std::vector<uint8_t> keys(size_t(key_count) * key_length);
  for (size_t i = 0; i < keys.size(); i += 8) {
    const uint64_t w = random();
    for (int b = 0; b < 8; ++b) keys[i + b] = uint8_t(w >> (8 * b));
  }
  JobSettings job;
  std::printf("%u random keys of %u bytes\n", key_count, key_length);
  run("PassedVEq", keys, job, [](WaitingList&) { return new PassedVEq(false); });
  run("PassedVMerge", keys, job,
      [](WaitingList&) { return new PassedVMerge(key_length, false); });
  run("PassedVHMerge", keys, job,
      [](WaitingList&) { return new PassedVHMerge(key_length, false); });
  run("PassedRInc", keys, job,
      [](WaitingList& w) { return new PassedRInc(false, w, key_length); });
  return 0;
}
