// The model analysis on two shapes of n transitions:
//
//   chain   t_i passes a token along n variables (moves it from v_i to
//           v_(i+1)): each guard reads one variable, each action writes two;
//   decide  t_k: x == k, then x = k + 1: every action decides every guard
//           (one of them true, all the others false).
//
// For each n the model is read (which analyses it: its tables are built
// once and taken by the job's analysis), then a variable is added, which
// moves the layout the tables were built on, and the model is analysed
// again: that second analysis builds its tables anew and is the figure,
// per transition, flat in n while the tables are built by groups of
// guards and runs of them (pair by pair it grows with n: minutes at
// 20,000). The entries column is what the three tables hold per
// transition (listed indices plus runs), flat too.
//
// Usage: analysis_bench [n...]   default: 1000 10000 100000

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "frontend/parse_helper.hpp"
#include "model/cts.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

std::string chain_model(int n) {
  std::string m = "initially {";
  for (int i = 0; i < n; ++i)
    m += " int8_t v" + std::to_string(i) + (i == n - 4 ? " = 1;" : " = 0;");
  m += " }\n";
  for (int i = 0; i + 1 < n; ++i) {
    const std::string v = "v" + std::to_string(i);
    m += "transition t" + std::to_string(i) + " when (" + v + " == 1) { " + v + " = 0; v" +
         std::to_string(i + 1) + " = 1; }\n";
  }
  m += "transition t" + std::to_string(n - 1) + " when (v" + std::to_string(n - 1) +
       " == 1) { v" + std::to_string(n - 1) + " = 2; }\n";
  return m + "check EF (deadlock)\n";
}

std::string decide_model(int n) {
  std::string m = "initially { int x = 0; }\n";
  for (int k = 0; k < n; ++k)
    m += "transition t" + std::to_string(k) + " when (x == " + std::to_string(k) + ") { x = " +
         std::to_string(k + 1) + "; }\n";
  return m + "check EF (x == 3)\n";
}

// Listed indices and runs of the three tables, per transition.
double entries_per_transition(const CTS& m) {
  size_t total = 0;
  for (uint32_t k = 0; k < m.ntrans(); ++k) {
    for (const TableEntry& e : {m.reevaluate_after(k), m.disabled_after(k), m.enabled_after(k)})
      total += e.listed.size() + static_cast<size_t>(e.runs_last - e.runs_first);
  }
  return m.ntrans() == 0 ? 0 : double(total) / m.ntrans();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("%-8s %10s %10s %12s %16s %10s\n", "shape", "n", "read s", "analyse s",
              "us/transition", "entries");
  for (const char* shape : {"chain", "decide"}) {
    for (int n : sizes) {
      const std::string text = shape[0] == 'c' ? chain_model(n) : decide_model(n);
      const double t0 = cpu_seconds();
      parse_test::Parsed parsed(text);
      if (!parsed.ok()) return 1;
      const double t1 = cpu_seconds();
      CTS& m = parsed.model();
      m.find_or_add_variable("bench_moved_layout");
      const double t2 = cpu_seconds();
      m.analyse();
      const double t3 = cpu_seconds();
      std::printf("%-8s %10d %10.3f %12.3f %16.2f %10.2f\n", shape, n, t1 - t0, t3 - t2,
                  (t3 - t2) * 1e6 / n, entries_per_transition(m));
    }
  }
  return 0;
}
