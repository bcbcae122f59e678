// The model analysis on long chains of transitions: n transitions pass one
// token along n variables (t_i moves it from v_i to v_(i+1)), each guard
// reading one variable and each action writing two. For each n the model
// is parsed (which analyses it once) and analysed again on its own; the
// figure is the analysis time per transition, which stays flat while the
// tables are built from the index of the cells each guard reads (pair by
// pair it grows with n: minutes at 20,000).
//
// Usage: analysis_bench [n...]   default: 5000 10000 20000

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

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {5000, 10000, 20000};
  std::printf("%10s %12s %12s %16s\n", "n", "parse s", "analyse s", "us/transition");
  for (int n : sizes) {
    const std::string text = chain_model(n);
    const double t0 = cpu_seconds();
    parse_test::Parsed parsed(text);
    if (!parsed.ok()) return 1;
    const double t1 = cpu_seconds();
    parsed.model().analyse();
    const double t2 = cpu_seconds();
    std::printf("%10d %12.3f %12.3f %16.2f\n", n, t1 - t0, t2 - t1, (t2 - t1) * 1e6 / n);
  }
  return 0;
}
