// DBM benchmark: closure, constrain, inclusion and extrapolation on zones
// of dimension 5, 10, 20 and 40, in nanoseconds of processor time per
// operation (the best of several timed rounds, so that a busy machine
// disturbs the figure less),
// each next to a second, plain implementation of the same operation so
// that the ratio shows what the chosen one buys:
// - closure: DBM::close (row pointers, rows with an infinite pivot entry
//   skipped) against a plain triple-loop Floyd-Warshall;
// - constrain: DBM::constrain (one pass through both indices of the
//   entry) against setting the entry and running the full Floyd-Warshall;
// - inclusion: DBM::relation (the five-answer scan), and DBM::inclusion
//   (both inclusions without the convex union), against a plain
//   entry-wise "nowhere larger" loop;
// - extrapolation: DBM::extrapolate_bounds (entry rule, then re-closing
//   the rows it loosened) against the entry rule alone.
// Every measured operation starts by copying its input matrix (one memcpy),
// in both columns. Zones look like clock zones: clocks >= 0, bounded above
// or released by time elapse, with difference constraints.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/dbm.hpp"

using tivak::DBM;
using tivak::time_bound;

namespace {

volatile uint64_t sink;

std::mt19937 gen(2024);
int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }

// A closed, non-empty zone of dimension n.
DBM random_zone(unsigned n) {
  for (;;) {
    DBM d(n);
    for (unsigned i = 1; i < n; ++i) {
      d.constrain(0, i, time_bound(-range(0, 20), true));
      d.constrain(i, 0, time_bound(range(30, 100), range(0, 1)));
    }
    for (unsigned t = 0; t < n; ++t) {
      const unsigned i = unsigned(range(1, int(n) - 1));
      unsigned j = unsigned(range(1, int(n) - 2));
      if (j >= i) ++j;
      d.constrain(i, j, time_bound(range(-10, 40), range(0, 1)));
    }
    if (range(0, 1)) d.up();
    if (!d.is_empty()) return d;
  }
}

// The plain closure: every pivot, every row, every column.
void floyd_warshall(time_bound* m, unsigned n) {
  for (unsigned k = 0; k < n; ++k)
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) {
        const time_bound s = m[i * n + k] + m[k * n + j];
        if (s < m[i * n + j]) m[i * n + j] = s;
      }
}

bool nowhere_larger(const time_bound* a, const time_bound* b, unsigned n) {
  for (unsigned t = 0; t < n * n; ++t)
    if (a[t] > b[t]) return false;
  return true;
}

// Processor time of this thread, in seconds: on a shared machine the time
// the thread waits for a processor does not count.
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs op(i) for i = 0, 1, ... in `rounds` rounds of at least `seconds`
// of processor time each; returns the best round's nanoseconds per
// operation.
template <class Op>
double ns_per_op(Op op, int rounds = 7, double seconds = 0.04) {
  double best = 0;
  uint64_t next = 0;
  for (int r = 0; r < rounds; ++r) {
    uint64_t done = 0, batch = 64;
    const double start = thread_seconds();
    double elapsed = 0;
    while (elapsed < seconds) {
      for (uint64_t t = 0; t < batch; ++t) op(next + t);
      next += batch;
      done += batch;
      elapsed = thread_seconds() - start;
      if (batch < (uint64_t(1) << 16)) batch *= 2;
    }
    const double ns = elapsed * 1e9 / double(done);
    if (r == 0 || ns < best) best = ns;
  }
  return best;
}

void row(const char* what, unsigned n, double ours, double other, const char* alt) {
  std::printf("%-14s %4u %12.1f %12.1f %8.2f   %s\n", what, n, ours, other, other / ours, alt);
}

}  // namespace

int main() {
  std::printf("DBM operations, ns per operation (ratio = alternative / tivak)\n");
  std::printf("%-14s %4s %12s %12s %8s   %s\n", "operation", "dim", "tivak", "alternative", "ratio",
              "alternative");
  const unsigned dims[] = {5, 10, 20, 40};
  const size_t pool = 64;
  for (unsigned n : dims) {
    std::vector<DBM> zones;
    for (size_t t = 0; t < pool; ++t) zones.push_back(random_zone(n));
    DBM work(n);
    std::vector<time_bound> plain(size_t(n) * n);
    const size_t bytes = sizeof(time_bound) * n * n;

    // Closure of loosened (unclosed, non-empty) copies of the zones.
    std::vector<DBM> loose;
    for (const DBM& z : zones) {
      DBM l(z);
      for (unsigned t = 0; t < n * n / 3; ++t) {
        const unsigned i = unsigned(range(0, int(n) - 1)), j = unsigned(range(0, int(n) - 1));
        if (i != j) l(i, j) = range(0, 2) ? time_bound::infinity : l(i, j).add_int(range(1, 9));
      }
      loose.push_back(l);
    }
    const double c1 = ns_per_op([&](uint64_t t) {
      work = loose[t % pool];
      work.close();
      sink = sink + uint64_t(work(1, 0).raw());
    });
    const double c2 = ns_per_op([&](uint64_t t) {
      std::memcpy(plain.data(), loose[t % pool].data(), bytes);
      floyd_warshall(plain.data(), n);
      sink = sink + uint64_t(plain[n].raw());
    });
    row("closure", n, c1, c2, "plain Floyd-Warshall");

    // Constraints that tighten an entry and keep the zone non-empty.
    struct Tighten {
      unsigned i, j;
      time_bound b;
    };
    std::vector<Tighten> cons;
    for (size_t t = 0; t < pool; ++t) {
      const DBM& z = zones[t];
      for (;;) {
        const unsigned i = unsigned(range(0, int(n) - 1));
        unsigned j = unsigned(range(0, int(n) - 2));
        if (j >= i) ++j;
        const int lo = -z(j, i).value();
        const int hi = z(i, j) == time_bound::infinity ? lo + 50 : z(i, j).value();
        if (hi - lo < 2) continue;
        cons.push_back({i, j, time_bound(range(lo + 1, hi - 1), true)});
        break;
      }
    }
    const double k1 = ns_per_op([&](uint64_t t) {
      const Tighten& c = cons[t % pool];
      work = zones[t % pool];
      work.constrain(c.i, c.j, c.b);
      sink = sink + uint64_t(work(c.j, c.i).raw());
    });
    const double k2 = ns_per_op([&](uint64_t t) {
      const Tighten& c = cons[t % pool];
      std::memcpy(plain.data(), zones[t % pool].data(), bytes);
      if (c.b < plain[c.i * n + c.j]) {
        plain[c.i * n + c.j] = c.b;
        floyd_warshall(plain.data(), n);
      }
      sink = sink + uint64_t(plain[c.j * n + c.i].raw());
    });
    row("constrain", n, k1, k2, "entry + full Floyd-Warshall");

    // Inclusion: half of the pairs related (a zone against a loosened,
    // re-closed copy), half unrelated.
    std::vector<DBM> others;
    for (size_t t = 0; t < pool; ++t) {
      if (t % 2) {
        others.push_back(zones[(t * 7 + 3) % pool]);
      } else {
        DBM o(zones[t]);
        o(unsigned(range(1, int(n) - 1)), 0) = time_bound::infinity;
        o.close();
        others.push_back(o);
      }
    }
    const double r1 = ns_per_op(
        [&](uint64_t t) { sink = sink + uint64_t(zones[t % pool].relation(others[t % pool])); });
    const double r2 = ns_per_op([&](uint64_t t) {
      sink = sink + uint64_t(nowhere_larger(zones[t % pool].data(), others[t % pool].data(), n));
    });
    row("inclusion", n, r1, r2, "entry-wise <= scan only");
    const double i1 = ns_per_op(
        [&](uint64_t t) { sink = sink + uint64_t(zones[t % pool].inclusion(others[t % pool])); });
    row("inclusion()", n, i1, r2, "entry-wise <= scan only");

    // Extrapolation of half the clocks beyond small lower bounds.
    std::vector<time_bound> B(n, time_bound::infinity);
    for (unsigned i = 1; i < n; i += 2) B[i] = time_bound(-range(5, 25), true);
    const double e1 = ns_per_op([&](uint64_t t) {
      work = zones[t % pool];
      work.extrapolate_bounds(B);
      sink = sink + uint64_t(work(1, 0).raw());
    });
    const double e2 = ns_per_op([&](uint64_t t) {
      std::memcpy(plain.data(), zones[t % pool].data(), bytes);
      time_bound* m = plain.data();
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
          if (i == j) continue;
          time_bound& e = m[i * n + j];
          if (B[i] != time_bound::infinity && e >= -B[i]) e = time_bound::infinity;
          if (B[j] != time_bound::infinity && e <= B[j]) e = B[j];
        }
      sink = sink + uint64_t(m[n].raw());
    });
    row("extrapolation", n, e1, e2, "entry rule without re-closing");
  }
  return 0;
}
