// The reading and the model analysis on five shapes of n transitions (or
// functions):
//
//   chain    t_i passes a token along n variables (moves it from v_i to
//            v_(i+1)): each guard reads one variable, each action writes two;
//   decide   t_k: x == k, then x = k + 1: every action decides every guard
//            (one of them true, all the others false);
//   index    t_k: a[i] == k, then a[i] = k + 1, over an array of 1,000
//            cells at an index the state computes: every guard reads the
//            whole array, every action writes it;
//   notflat  t_k: x + 0 == k, then x = k + 1: guards that are not a plain
//            comparison of a cell with a constant, every one read and
//            written by every action;
//   calls    n functions, f_k calling f_(k-1) (the chain starts again every
//            10,000 functions, whose inlined body stays within the inlining
//            limit), and one call of the last.
//
// For each n the model is read (which analyses it: its tables are built
// once and taken by the job's analysis), then a variable is added, which
// moves the layout the tables were built on, and the model is analysed
// again: that second analysis builds its tables anew and is the figure,
// per transition, flat in n while the tables are built by groups of
// guards and runs of them (pair by pair it grows with n: minutes at
// 20,000). The entries column is what the three tables hold per
// transition (listed indices plus runs), flat too. Each row runs in a
// process of its own, whose peak resident size is the last column.
//
// Usage: analysis_bench [n...]   default: 1000 10000 100000

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// t_k when (guard with k) { action with k + 1 }, the k in `guard` and
// `action` written K.
std::string each_k_model(int n, const std::string& init, const std::string& guard,
                         const std::string& action) {
  std::string m = init + "\n";
  for (int k = 0; k < n; ++k) {
    std::string g = guard, a = action;
    g.replace(g.find('K'), 1, std::to_string(k));
    a.replace(a.find('K'), 1, std::to_string(k + 1));
    m += "transition t" + std::to_string(k) + " when (" + g + ") { " + a + " }\n";
  }
  return m + "check EF (deadlock)\n";
}

std::string calls_model(int n) {
  std::string m = "int f0(int a) { return a + 1; }\n";
  for (int k = 1; k < n; ++k) {
    const std::string body = k % 10000 == 0 ? "a + 1" : "f" + std::to_string(k - 1) + "(a)";
    m += "int f" + std::to_string(k) + "(int a) { return " + body + "; }\n";
  }
  m += "initially { int x = f" + std::to_string(n - 1) + "(1); }\n";
  m += "transition t when (x == 2) { x = 0; }\n";
  return m + "check EF (x == 0)\n";
}

std::string model_of(const std::string& shape, int n) {
  if (shape == "chain") return chain_model(n);
  if (shape == "decide") return each_k_model(n, "initially { int x = 0; }", "x == K", "x = K;");
  if (shape == "index")
    return each_k_model(n,
                        "initially { int[1000] a; int i = 0; "
                        "for (int j = 0; j < 1000; j++) { a[j] = 0; } }",
                        "a[i] == K", "a[i] = K;");
  if (shape == "notflat")
    return each_k_model(n, "initially { int x = 0; }", "x + 0 == K", "x = K;");
  return calls_model(n);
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

// One row, in this process.
int run_one(const std::string& shape, int n) {
  const std::string text = model_of(shape, n);
  const double t0 = cpu_seconds();
  parse_test::Parsed parsed(text);
  if (!parsed.ok()) return 1;
  const double t1 = cpu_seconds();
  CTS& m = parsed.model();
  m.find_or_add_variable("bench_moved_layout");
  const double t2 = cpu_seconds();
  m.analyse();
  const double t3 = cpu_seconds();
  std::printf("%-8s %10d %10.3f %12.3f %16.2f %10.2f %10.0f\n", shape.c_str(), n, t1 - t0,
              t3 - t2, (t3 - t2) * 1e6 / n, entries_per_transition(m), peak_bytes() / 1e6);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "one") == 0) return run_one(argv[2], std::atoi(argv[3]));
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("%-8s %10s %10s %12s %16s %10s %10s\n", "shape", "n", "read s", "analyse s",
              "us/transition", "entries", "peak MB");
  std::fflush(stdout);
  for (const char* shape : {"chain", "decide", "index", "notflat", "calls"}) {
    for (int n : sizes) {
      if (!run_child(argv[0], {"one", shape, std::to_string(n)}, 300))
        std::printf("%-8s %10d   (failed or stopped after 300 s)\n", shape, n);
      std::fflush(stdout);
    }
  }
  return 0;
}
