// Schedules of long sequences: `retime` of n firings (replay on the
// classes, then the schedule) on three shapes:
//
//   chain     a [1, 2] fires n times (b, due when x == 3, disabled each
//             time): integer dates;
//   blocks    t2 [0, 1) three times, then t5 [3, 6] from its last firing,
//             before t2's deadline, over and over: every block takes some
//             of the room left, and a grid of about 1/(3 n / 4) is needed;
//   deadline  a (0, 1) n times under b's deadline at 1, which stays
//             enabled: the grid 1/(n + 1), after every grid up to 1/64 is
//             tried.
//
// Prints processor seconds per run and the grid of the schedule (the least
// common multiple of its denominators), and the peak resident size at the
// end.
//
// Usage: schedule_bench [n...]   default: 1000 10000

#include <gmpxx.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "frontend/parse_helper.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

std::string sequence(const std::vector<const char*>& block, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::string(k ? ", " : "") + block[size_t(k) % block.size()];
  return s;
}

std::string model(const std::string& shape, int n) {
  if (shape == "chain")
    return "initially { int x = 0; }\n"
           "transition a [1, 2] when (true) { x = (x + 1) % 7; }\n"
           "transition b [0, 3] when (x == 3) { x = 0; }\n"
           "retime " + sequence({"a"}, n) + "\n";
  if (shape == "blocks")
    return "initially { int x = 1; }\n"
           "transition t2 [0, 1) when (true) { }\n"
           "transition t5 [3, 6] when (true) { x = (x + 1) % 3; }\n"
           "retime " + sequence({"t2", "t2", "t2", "t5"}, n) + "\n";
  return "initially { int x = 0; }\n"
         "transition a (0, 1) when (x < " + std::to_string(2 * n) + ") { x = x + 1; }\n"
         "transition b [1, 1] when (x < " + std::to_string(2 * n) + ") { x = 0 - 1; }\n"
         "retime " + sequence({"a"}, n) + "\n";
}

// The lcm of the denominators of a printed schedule's dates (0 when the
// output has no schedule line).
mpz_class grid_of(const std::string& out) {
  std::istringstream lines(out);
  std::string line, schedule;
  while (std::getline(lines, line))
    if (line.find('@') != std::string::npos && line.rfind("[info]", 0) != 0) schedule = line;
  if (schedule.empty()) return 0;
  mpz_class grid(1);
  for (size_t at = schedule.find('@'); at != std::string::npos; at = schedule.find('@', at + 1)) {
    const size_t end = schedule.find(',', at);
    const std::string date = schedule.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    const size_t slash = date.find('/');
    if (slash == std::string::npos) continue;
    const mpz_class den(date.substr(slash + 1));
    mpz_lcm(grid.get_mpz_t(), grid.get_mpz_t(), den.get_mpz_t());
  }
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};
  std::printf("%-9s %8s %10s %12s\n", "shape", "n", "retime s", "grid");
  for (const char* shape : {"chain", "blocks", "deadline"}) {
    for (int n : sizes) {
      parse_test::Parsed parsed(model(shape, n));
      if (!parsed.ok()) return 1;
      std::ostringstream out;
      std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
      const double t0 = cpu_seconds();
      parsed.job(0).execute();
      const double t1 = cpu_seconds();
      std::cout.rdbuf(saved);
      std::printf("%-9s %8d %10.3f %12s\n", shape, n, t1 - t0, grid_of(out.str()).get_str().c_str());
    }
  }
  std::printf("peak resident size: %.1f MB\n", peak_bytes() / 1e6);
  return 0;
}
