// Polyhedral state-space benchmarks on generated models, explored to
// completion with the state's own passed and waiting lists:
//
//   chain N      N processes in a row, each firing within [a, b] (shared
//                parameters a and b) before passing on, under a global
//                deadline: parametric state classes (VSCPar) and zones;
//                also parametric DBM classes ("pdbm", VPSClass) and split
//                parametric classes ("pdbm"="split", VLSClass), each row
//                beside the polyhedral classes' row of the same N
//   scheduler N  N periodic tasks sharing one processor: the running task
//                advances (speed 1), the others are suspended (speed 0):
//                stopwatch classes (VSCPoly) and zones (VSZPoly)
//
//   reach N      the chain model asked EF (the last process holds the token
//                before the deadline), with a part after the deadline that
//                cannot reach the goal, plain and guided by "hpa" and
//                "hpa"="sc": classes expanded, time (the guide's included)
//                and guide nodes of each search
//
// Each exploration configuration prints the classes stored, classes per second,
// polyhedron operations per stored class and the peak resident size; every
// configuration runs in a child process so that the peak is its own.
//
// Usage: parametric_bench                        all default configurations
//        parametric_bench <kind> <N> zones|classes  one configuration
//        parametric_bench pdbm|split <N>            the chain with pdbm / split classes
//        parametric_bench reach <N> plain|hpa|sc     one reachability search

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/guided_search.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "properties/search_support.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"
#include "numeric/polyhedron.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"
#include "bench_support.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

// Process i waits for its token, works within [a, b] and hands the token
// on; the last one wraps around. A deadline ends the round at 10 * N.
std::string chain_model(int n, bool zones) {
  std::ostringstream m;
  m << "parameters a >= 1 and b <= 10\n";
  m << "initially { int tok = 0; int done = 0; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition work [a, b] when (tok == $i && done == 0) { tok = (tok + 1) % " << n
    << "; }\n}\n";
  m << "transition deadline [" << 3 * n << ", " << 3 * n << "] when (done == 0) { done = 1; }\n";
  m << "check " << (zones ? "[zones] " : "") << "AG (true)\n";
  return m.str();
}

// Task i is released every 4 * N time units, needs 2 units of processor;
// the lowest-numbered pending task runs, the others are suspended.
std::string scheduler_model(int n, bool zones) {
  std::ostringstream m;
  m << "initially { int[" << n << "] pend = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; int run = -1; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition release [" << 4 * n << ", " << 4 * n
    << "] when (pend[$i] == 0) { pend[$i] = 1; if (run == -1) { run = $i; } }\n"
    << "  transition [speed = (run == $i)] finish [2, 2] when (pend[$i] == 1) { pend[$i] = 0; "
       "run = -1; for (int j = 0; j < "
    << n << "; j++) { if (run == -1 && pend[j] == 1) { run = j; } } }\n"
    << "}\n";
  m << "check " << (zones ? "[zones] " : "") << "AG (true)\n";
  return m.str();
}

int run_one(const std::string& kind, int n, bool zones) {
  const std::string text = kind == "chain" ? chain_model(n, zones) : scheduler_model(n, zones);
  if (parse_test::parse_text(text) != 0) return 1;
  Job& job = *parse_context->jobs.at(0);
  current_cts = job.model();
  const uint64_t ops0 = Polyhedron::operations;
  const double t0 = cpu_seconds();
  const uint64_t stored = explore(job);
  const double t1 = cpu_seconds();
  const double ops = double(Polyhedron::operations - ops0);
  std::printf("%-9s %3d %-7s %10llu %9.2f %10.0f %10.1f %10.1f\n", kind.c_str(), n,
              zones ? "zones" : "classes", (unsigned long long)stored, t1 - t0,
              t1 > t0 ? double(stored) / (t1 - t0) : 0.0, stored ? ops / double(stored) : 0.0,
              peak_bytes() / 1e6);
  std::fflush(stdout);
  return 0;
}

// The chain explored with parametric DBM classes ("pdbm") or split
// parametric classes ("split"): same columns as run_one.
int run_pdbm(int n, const std::string& repr) {
  std::string text = chain_model(n, false);
  text.replace(text.find("check "), 6, repr == "split" ? "check [pdbm=split] " : "check [pdbm] ");
  if (parse_test::parse_text(text) != 0) return 1;
  Job& job = *parse_context->jobs.at(0);
  current_cts = job.model();
  const uint64_t ops0 = Polyhedron::operations;
  const double t0 = cpu_seconds();
  const uint64_t stored = explore(job);
  const double t1 = cpu_seconds();
  const double ops = double(Polyhedron::operations - ops0);
  std::printf("%-9s %3d %-7s %10llu %9.2f %10.0f %10.1f %10.1f\n", "chain", n, repr.c_str(),
              (unsigned long long)stored, t1 - t0,
              t1 > t0 ? double(stored) / (t1 - t0) : 0.0, stored ? ops / double(stored) : 0.0,
              peak_bytes() / 1e6);
  std::fflush(stdout);
  return 0;
}

// Runs run_pdbm in a child process; false when it failed or took the
// whole limit.
bool spawn_pdbm(const char* self, int n, const char* repr, int limit_seconds) {
  double wall = 0;
  if (!run_child(self, {repr, std::to_string(n)}, limit_seconds, &wall)) {
    std::printf("%-9s %3d %-7s stopped (limit %d s or failure)\n", "chain", n, repr,
                limit_seconds);
    std::fflush(stdout);
    return false;
  }
  return wall < limit_seconds;
}

// The chain asked whether the last process holds the token before the
// deadline at 3 * N. After the deadline the processes go on passing the
// token (4 * N times, within [1, 2]) with done set: a part of the state
// space from which the goal is out of reach, which the plain search
// explores and the guide cuts off.
std::string reach_model(int n, const std::string& how) {
  std::ostringstream m;
  m << "parameters a >= 1 and b <= 10\n";
  m << "initially { int tok = 0; int done = 0; int passes = 0; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition work [a, b] when (tok == $i && done == 0) { tok = (tok + 1) % " << n
    << "; }\n"
    << "  transition pass [1, 2] when (tok == $i && done == 1 && passes < " << 4 * n
    << ") { tok = (tok + 1) % " << n << "; passes++; }\n}\n";
  m << "transition deadline [" << 3 * n << ", " << 3 * n << "] when (done == 0) { done = 1; }\n";
  const std::string options = how == "plain" ? "" : how == "hpa" ? "[hpa] " : "[hpa=sc] ";
  m << "check " << options << "EF (tok == " << n - 1 << " && done == 0)\n";
  return m.str();
}

int run_reach(int n, const std::string& how) {
  if (parse_test::parse_text(reach_model(n, how)) != 0) return 1;
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  property::search::visited_count = 0;
  const double t0 = cpu_seconds();
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  const double t1 = cpu_seconds();
  const uint64_t visited =
      how == "plain" ? property::search::visited_count : property::guided_stats.visited;
  std::printf("%-9s %3d %-7s %10llu %9.2f %10llu %s\n", "reach", n, how.c_str(),
              (unsigned long long)visited, t1 - t0,
              (unsigned long long)(how == "plain" ? 0 : property::guided_stats.guide_nodes),
              r->is_false() ? "false" : "true");
  std::fflush(stdout);
  return 0;
}

bool spawn_reach(const char* self, int n, const char* how, int limit_seconds) {
  if (!run_child(self, {"reach", std::to_string(n), how}, limit_seconds)) {
    std::printf("%-9s %3d %-7s stopped (limit %d s or failure)\n", "reach", n, how,
                limit_seconds);
    std::fflush(stdout);
    return false;
  }
  return true;
}

bool spawn(const char* self, const std::string& kind, int n, bool zones, int limit_seconds) {
  double wall = 0;
  if (!run_child(self, {kind, std::to_string(n), zones ? "zones" : "classes"}, limit_seconds,
                 &wall)) {
    std::printf("%-9s %3d %-7s stopped (limit %d s or failure)\n", kind.c_str(), n,
                zones ? "zones" : "classes", limit_seconds);
    std::fflush(stdout);
    return false;
  }
  return wall < limit_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  use_colors = false;
  if (argc >= 4 && !std::strcmp(argv[1], "reach")) return run_reach(std::atoi(argv[2]), argv[3]);
  if (argc >= 3 && (!std::strcmp(argv[1], "split") || !std::strcmp(argv[1], "pdbm")))
    return run_pdbm(std::atoi(argv[2]), argv[1]);
  if (argc >= 4) return run_one(argv[1], std::atoi(argv[2]), !std::strcmp(argv[3], "zones"));
  std::printf("%-9s %3s %-7s %10s %9s %10s %10s %10s\n", "model", "N", "repr", "stored",
              "time (s)", "classes/s", "ops/class", "peak (MB)");
  std::fflush(stdout);
  for (const char* kind : {"chain", "scheduler"}) {
    for (bool zones : {false, true}) {
      // The chain's classes: the polyhedral, "pdbm" and split rows of each N
      // side by side, each series until it takes the limit.
      const bool beside = !std::strcmp(kind, "chain") && !zones;
      bool classes = true, pdbm = beside, split = beside;
      for (int n = 2; n <= 12 && (classes || pdbm || split); n += 2) {
        if (classes) classes = spawn(argv[0], kind, n, zones, 30);
        if (pdbm) pdbm = spawn_pdbm(argv[0], n, "pdbm", 30);
        if (split) split = spawn_pdbm(argv[0], n, "split", 30);
      }
    }
  }
  std::printf("\n%-9s %3s %-7s %10s %9s %10s %s\n", "search", "N", "guide", "expanded",
              "time (s)", "guide size", "answer");
  std::fflush(stdout);
  for (int n = 2; n <= 12; n += 2) {
    bool going = false;
    for (const char* how : {"plain", "hpa", "sc"}) going |= spawn_reach(argv[0], n, how, 30);
    if (!going) break;
  }
  return 0;
}
