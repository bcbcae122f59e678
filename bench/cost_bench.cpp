// Minimum-cost search on split cost state classes: N jobs of durations
// 1 .. N on two identical machines, each time unit costing the number of
// jobs not yet done, so the optimum is the least sum of completion times:
// shortest jobs first, the job j-th from the end counting ceil(j / 2)
// times. For each N the run prints the successors built, the classes
// handed to the search per second (one per piece), the pieces per
// successor, the optimum found beside the formula's, and the peak resident
// size; every N runs in a child process so that the peak is its own. A
// second line gives the time and optimum of the backward search on
// backward zones for the same query (the peak is then that of both).
//
// Then each cost method ("cost_mode": split, poly, optim, global) runs the
// same search on one model size, each in a child process: the classes it
// built, the classes per second and the optimum it finds. The split and
// polyhedral classes are exact, the lower bounds ("optim") may stay below
// the optimum, and the other methods compare classes by their firing
// domains only, so their optimum may differ.
//
// Usage: cost_bench                  N = 2, 3, ... while a run takes under a
//                                    minute, then the methods at N = 7
//        cost_bench <N>              one run
//        cost_bench method <N> <m>   one run of cost method m (0 .. 3) at N

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cost/cvsclass.hpp"
#include "cost/cvsclass_g.hpp"
#include "cost/cvsclass_sp.hpp"
#include "cost/cvscpoly.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "properties/control_result.hpp"
#include "states/pstate.hpp"
#include "bench_support.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

std::string scheduling_model(int n) {
  std::ostringstream m;
  m << "const int N = " << n << ";\n";
  m << "initially { int[N] s = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; int[2] busy = { 0, 0 }; int left = N; }\n";
  m << "for $m = 0, 1 {\n  for $j = 0, N - 1 {\n"
    << "    transition start [0, inf) when (s[$j] == 0 && busy[$m] == 0) "
       "{ s[$j] = $m + 1; busy[$m] = 1; }\n"
    << "    transition finish [$j + 1, $j + 1] when (s[$j] == $m + 1) "
       "{ s[$j] = 3; busy[$m] = 0; left--; }\n"
    << "  }\n}\n";
  m << "cost_rate left\n";
  m << "check mincost (left == 0)\n";
  return m.str();
}

// Shortest first on two machines: duration j counts ceil((N - j + 1) / 2).
int64_t formula(int n) {
  int64_t sum = 0;
  for (int j = 1; j <= n; ++j) sum += int64_t(j) * ((n - j + 2) / 2);
  return sum;
}

// The same query by the backward search on backward zones ("zones"): its
// time and optimum, on a line of its own below the forward row.
int run_backward(int n) {
  std::string text = scheduling_model(n);
  const std::string query = "check mincost";
  text.replace(text.find(query), query.size(), "check [zones] mincost");
  if (parse_test::parse_text(text) != 0) return 1;
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  std::unique_ptr<PState> init(job.initial_state());
  const double t0 = cpu_seconds();
  std::unique_ptr<PResult> r(job.property()->check(*init));
  const double t1 = cpu_seconds();
  // The backward search answers with the controller's result over the cost.
  const auto& cost = static_cast<const CostResult&>(static_cast<const ControlResult&>(*r).inner());
  std::printf("%3s %12s %9.2f %12s %8s %9s %9lld %10.1f  backward (zones)\n", "", "", t1 - t0,
              "", "", cost.is_undefined() ? "undefined" : cost.cost().to_string().c_str(),
              (long long)formula(n), peak_bytes() / 1e6);
  std::fflush(stdout);
  return 0;
}

int run_one(int n) {
  if (parse_test::parse_text(scheduling_model(n)) != 0) return 1;
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  std::unique_ptr<PState> init(job.initial_state());
  const double t0 = cpu_seconds();
  std::unique_ptr<PResult> r(job.property()->check(*init));
  const double t1 = cpu_seconds();
  const auto& cost = static_cast<const CostResult&>(*r);
  const double built = double(CVSClassSp::successors_built);
  const double pieces = double(CVSClassSp::pieces_built);
  std::printf("%3d %12.0f %9.2f %12.0f %8.2f %9s %9lld %10.1f\n", n, built, t1 - t0,
              t1 > t0 ? pieces / (t1 - t0) : 0.0, built > 0 ? pieces / built : 0.0,
              cost.cost().to_string().c_str(), (long long)formula(n), peak_bytes() / 1e6);
  std::fflush(stdout);
  return run_backward(n);
}

// One minimum-cost search of the model of size n from the initial class of
// cost method `mode` (the factory's choice is bypassed: a property job on
// costs falls back to split).
int run_method(int n, int mode) {
  static const char* const names[] = {"poly", "optim", "global", "split"};
  if (parse_test::parse_text(scheduling_model(n)) != 0) return 1;
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  JobSettings settings = job;
  settings.cost_mode = mode;
  std::unique_ptr<PState> init;
  switch (mode) {
    case 0: init.reset(CVSCPoly::init(settings)); break;
    case 1: init.reset(CVSClass::init(settings)); break;
    case 2: init.reset(CVSClassG::init(settings)); break;
    default: init.reset(CVSClassSp::init(settings)); break;
  }
  const double t0 = cpu_seconds();
  std::unique_ptr<PResult> r(job.property()->check(*init));
  const double t1 = cpu_seconds();
  const auto& cost = static_cast<const CostResult&>(*r);
  const uint64_t built[] = {CVSCPoly::successors_built, CVSClass::successors_built,
                            CVSClassG::successors_built, CVSClassSp::pieces_built};
  const double classes = double(built[mode]);
  std::printf("%8s %12.0f %9.2f %12.0f %9s %9lld\n", names[mode], classes, t1 - t0,
              t1 > t0 ? classes / (t1 - t0) : 0.0, cost.cost().to_string().c_str(),
              (long long)formula(n));
  std::fflush(stdout);
  return 0;
}

// The four cost methods on the model of size n, one child each.
void compare_cost_methods(const char* self, int n) {
  std::printf("\ncost methods at N = %d\n%8s %12s %9s %12s %9s %9s\n", n, "method", "classes",
              "time (s)", "classes/s", "optimum", "formula");
  std::fflush(stdout);
  for (int mode : {3, 0, 1, 2}) {
    if (!run_child(self, {"method", std::to_string(n), std::to_string(mode)}, 120)) {
      std::printf("%8d stopped (limit 120 s or failure)\n", mode);
      std::fflush(stdout);
    }
  }
}

bool spawn(const char* self, int n, int limit_seconds) {
  double wall = 0;
  if (!run_child(self, {std::to_string(n)}, limit_seconds, &wall)) {
    std::printf("%3d stopped (limit %d s or failure)\n", n, limit_seconds);
    std::fflush(stdout);
    return false;
  }
  return wall < limit_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  use_colors = false;
  if (argc >= 4 && std::string(argv[1]) == "method")
    return run_method(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc >= 2) return run_one(std::atoi(argv[1]));
  std::printf("%3s %12s %9s %12s %8s %9s %9s %10s\n", "N", "successors", "time (s)",
              "classes/s", "pieces", "optimum", "formula", "peak (MB)");
  std::fflush(stdout);
  for (int n = 2; n <= 20; ++n) {
    if (!spawn(argv[0], n, 60)) break;
  }
  compare_cost_methods(argv[0], 7);
  return 0;
}
