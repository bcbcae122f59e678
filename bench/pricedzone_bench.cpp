// Priced-zone benchmark at 3, 5 and 10 clocks, in operations per second
// with the allocations per operation (counted by the replaced global
// operator new):
// - inclusion: CostDBM::covers_dearer on pairs whose zones nest, with
//   other rates (the minimum of the cost difference runs), and on random
//   pairs (mostly settled by the zones);
// - union add: CostDBMUnion::add_max of random priced zones into a union,
//   the pruning walk of the backward searches;
// - down: CostDBM::down and CostDBM::down_reduced under a location rate
//   other than the zone's rate sum (one piece per facet);
// - minimum: CostDBM::min_of_interpolated of two overlapping priced zones.
// Zones look like clock zones: clocks >= 0, bounded above, with a few
// difference constraints; rates in [-3, 5].

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "cost/cost_dbm.hpp"
#include "cost/cost_dbm_union.hpp"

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

using tivak::CostDBM;
using tivak::CostDBMUnion;
using tivak::DBM;
using tivak::time_bound;

volatile uint64_t sink;

std::mt19937 gen(2025);
int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }

class Priced : public CostDBM {
 public:
  Priced(const DBM& zone, time_bound offset) : CostDBM(zone) {
    for (unsigned i = 1; i < zone.dimension(); ++i) set_rate(i, range(-3, 5));
    set_offset(offset);
  }
};

DBM random_zone(unsigned n) {
  for (;;) {
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound(-range(0, 10), true));
      d.constrain(i, 0, time_bound(range(12, 30), range(0, 3) != 0));
    }
    for (unsigned t = 0; t < n / 2; ++t) {
      const unsigned i = unsigned(range(1, int(n) - 1));
      unsigned j = unsigned(range(1, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(range(-5, 15), true));
    }
    if (!d.is_empty()) return d;
  }
}

CostDBM random_priced(unsigned n) { return Priced(random_zone(n), time_bound(range(0, 40), true)); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs f(k) for k = 0, 1, ... until a quarter of a second has passed (at
// least `batch` calls at a time) and prints the rate.
template <class F>
void measure(const char* name, unsigned clocks, unsigned batch, F f) {
  uint64_t ops = 0, check = 0;
  const uint64_t a0 = allocations;
  const auto start = std::chrono::steady_clock::now();
  double s = 0;
  do {
    for (unsigned k = 0; k < batch; ++k) check += f(ops + k);
    ops += batch;
    s = seconds_since(start);
  } while (s < 0.25);
  sink = check;
  std::printf("%2u clocks  %-34s %11.0f ops/s   %6.1f allocations/op\n", clocks, name,
              double(ops) / s, double(allocations - a0) / double(ops));
}

void run(unsigned clocks) {
  const unsigned n = clocks + 1;
  constexpr unsigned pool = 256;
  std::vector<CostDBM> zones, inner, others;
  for (unsigned k = 0; k < pool; ++k) {
    zones.push_back(random_priced(n));
    // A zone nested in the first one, with other rates.
    DBM in(zones.back());
    in.constrain(unsigned(range(1, int(clocks))), 0, time_bound(range(12, 20), true));
    inner.push_back(in.is_empty() ? zones.back() : Priced(in, time_bound(range(0, 40), true)));
    others.push_back(random_priced(n));
  }

  measure("inclusion, nested zones", clocks, 64, [&](uint64_t k) {
    return uint64_t(zones[k % pool].covers_dearer(inner[k % pool]));
  });
  measure("inclusion, random pairs", clocks, 64, [&](uint64_t k) {
    return uint64_t(zones[k % pool].covers_dearer(others[(k * 7 + 3) % pool]));
  });
  measure("union add_max, 32 zones", clocks, 1, [&](uint64_t k) {
    CostDBMUnion u{int(n)};
    for (unsigned t = 0; t < 32; ++t) {
      const unsigned i = unsigned(k * 32 + t) % pool;
      u.add_max(t % 2 ? inner[i] : zones[i]);
    }
    return uint64_t(u.size());
  });
  measure("down, r above the rate sum", clocks, 16, [&](uint64_t k) {
    const CostDBM& z = zones[k % pool];
    return uint64_t(z.down(int(z.rate_sum()) + 2).size());
  });
  measure("down, r below the rate sum", clocks, 16, [&](uint64_t k) {
    const CostDBM& z = zones[k % pool];
    return uint64_t(z.down(int(z.rate_sum()) - 2).size());
  });
  measure("down_reduced, r below the rate sum", clocks, 16, [&](uint64_t k) {
    const CostDBM& z = zones[k % pool];
    return uint64_t(z.down_reduced(int(z.rate_sum()) - 2).size());
  });
  measure("pointwise minimum (interpolated)", clocks, 16, [&](uint64_t k) {
    return uint64_t(zones[k % pool].min_of_interpolated(others[(k * 5 + 1) % pool]).size());
  });
}

}  // namespace

int main() {
  for (unsigned clocks : {3u, 5u, 10u}) run(clocks);
  return 0;
}
