// Polyhedral state-space benchmarks on generated models, explored to
// completion with the state's own passed and waiting lists:
//
//   chain N      N processes in a row, each firing within [a, b] (shared
//                parameters a and b) before passing on, under a global
//                deadline: parametric state classes (VSCPar) and zones
//   scheduler N  N periodic tasks sharing one processor: the running task
//                advances (speed 1), the others are suspended (speed 0):
//                stopwatch classes (VSCPoly) and zones (VSZPoly)
//
// Each configuration prints the classes stored, classes per second,
// polyhedron operations per stored class and the peak resident size; every
// configuration runs in a child process so that the peak is its own.
//
// Usage: parametric_bench                        all default configurations
//        parametric_bench <kind> <N> zones|classes  one configuration

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"
#include "numeric/polyhedron.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

using namespace tivak;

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

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peak_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return 0;
}

uint64_t explore(Job& job) {
  PState* init = job.initial_state();
  std::unique_ptr<WaitingList> waiting(init->init_waiting());
  const uint32_t key_length = uint32_t(job.model()->variables().state_size());
  std::unique_ptr<PassedList> passed(init->init_passed(*waiting, key_length, false));
  PWNode* root = init->copy(nullptr);
  uint64_t stored = 0;
  if (passed->put(root) == 0) ++stored;
  waiting->put(root);
  while (PWNode* n = waiting->get()) {
    std::unique_ptr<PWNiterator> it(n->successors());
    while (PWNode* s = it->next()) {
      if (passed->put(s) == 0) {
        ++stored;
        waiting->put(s);
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }
  passed.reset();
  waiting.reset();
  delete init;
  return stored;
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

bool spawn(const char* self, const std::string& kind, int n, bool zones, int limit_seconds) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(unsigned(limit_seconds));
    const std::string ns = std::to_string(n);
    execl(self, self, kind.c_str(), ns.c_str(), zones ? "zones" : "classes", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
  if (argc >= 4) return run_one(argv[1], std::atoi(argv[2]), !std::strcmp(argv[3], "zones"));
  std::printf("%-9s %3s %-7s %10s %9s %10s %10s %10s\n", "model", "N", "repr", "stored",
              "time (s)", "classes/s", "ops/class", "peak (MB)");
  std::fflush(stdout);
  for (const char* kind : {"chain", "scheduler"}) {
    for (bool zones : {false, true}) {
      for (int n = 2; n <= 12; n += 2) {
        if (!spawn(argv[0], kind, n, zones, 30)) break;
      }
    }
  }
  return 0;
}
