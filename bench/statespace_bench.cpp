// State-space benchmarks on generated models, explored to completion.
//
//   counters N   N independent decimal counters (10^N discrete states)
//   fischer N    Fischer's mutual-exclusion protocol for N processes (the
//                standard form, K = 10), as a time Petri net; checked with
//                state classes and with zones, N = 6 ... 11 (zones with
//                merging up to 9)
//   csmacd N     CSMA/CD for N stations (frame length 808, slot 26), its
//                collision detection a committed loop over the stations;
//                checked with state classes, N = 5 ... 7
//   enabled N    N transitions enabled together in the initial state, each
//                disabling all of them (t_k when (x == 0) { x = k + 1; }):
//                one state with N successors that enable nothing; N =
//                1,000 ... 100,000
//   prio N       the same with distinct priorities (only the highest fires)
//   timed N      the same with the interval [0, 5]: the successors of one
//                class or zone of N clocks; N = 1,000 ... 4,000
//   persist N    N instances of t when (x >= 0) { x = (x + i) % 1000003;
//                y = y + 1; }: every successor has the N transitions
//                enabled again, whose guards it evaluates; the exploration
//                never ends, so the first 1,000 successors of the initial
//                state are built (and dropped), and the time is theirs
//
// For each configuration the model is parsed, its first job's initial state
// is built by the job's own factory, and the state space is explored with the
// state's own passed and waiting lists (the exploration of an invariant that
// holds). Then the job's properties are checked as the tool checks them.
// Every configuration runs in a child process so that the peak resident size
// (VmHWM) is its own. B/state is the growth of the resident size over the
// exploration per stored state: what one stored state costs; succ/st the
// successors computed and offered to the passed list per stored state
// (the work behind each stored state). With a merge
// list, the union columns give the members per marking at the end (average
// and largest), and per stored state the DBM::relation calls that storing
// made and the members it compared on their images alone.
//
// Usage: statespace_bench                      all default configurations
//        statespace_bench <kind> <N> [zones|classes [options]]
//                                              one configuration

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"
#include "numeric/dbm_union.hpp"
#include "states/passed_list.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"
#include "bench_support.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

std::string counters_model(int n) {
  std::ostringstream m;
  m << "initially { int[" << n << "] c = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; }\n";
  m << "for $i = 0, " << n - 1 << " {\n";
  m << "  transition inc when (true) { c[$i] = (c[$i] + 1) % 10; }\n}\n";
  m << "check AG (true)\n";
  return m.str();
}

// Fischer's protocol in its standard form, K = 10. The lock `id` is 0 when
// free, else the number of the process that wrote it last; each process
// has a control state (0 idle, 1 requesting, 2 waiting, 3 critical):
//   req    idle, lock free             -> requesting
//   set    requesting, within K        -> waiting, writes its number
//   retry  waiting, lock free again    -> requesting (back to its request)
//   enter  waiting, its number, > K    -> critical
//   exit   critical                    -> idle, frees the lock
// `incs` counts the processes in their critical section.
std::string fischer_model(int n, bool zones, const std::string& extra) {
  const int K = 10;
  std::ostringstream m;
  m << "initially { int id = 0; int incs = 0; int[" << n << "] pc = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition req [0, inf] when (pc[$i] == 0 && id == 0) { pc[$i] = 1; }\n"
    << "  transition set [0, " << K << "] when (pc[$i] == 1) { id = $i + 1; pc[$i] = 2; }\n"
    << "  transition retry [0, inf] when (pc[$i] == 2 && id == 0) { pc[$i] = 1; }\n"
    << "  transition enter (" << K
    << ", inf) when (pc[$i] == 2 && id == $i + 1) { pc[$i] = 3; incs++; }\n"
    << "  transition exit [0, inf] when (pc[$i] == 3) { pc[$i] = 0; id = 0; incs--; }\n"
    << "}\n";
  std::string opt = zones ? "zones" : "";
  if (!extra.empty()) opt += (opt.empty() ? "" : ", ") + extra;
  if (!opt.empty()) opt = " with [" + opt + "]";
  m << "check AG (incs <= 1)" << opt << "\n";
  m << "check EF (incs >= 2)" << opt << "\n";
  return m.str();
}

// CSMA/CD for n stations, frame length L = 808, slot S = 26. The bus is 0
// idle, 1 active, 2 in collision, 3 in the committed collision-detection
// loop over the stations (j the next one); a station is 0 waiting, 1
// sending, 2 retrying. One transition per synchronised pair of bus and
// station edges. Conditions on a clock that is not the transition's own go
// through observers of priority 1 over every other transition: busyobs
// (bus active for S, sets bf), late (station sending for S, sets lt[i]),
// tout (station retrying for 2S, the invariant broken: tl = 1 stops all).
// Self-loops on retry pass through an intermediate value so that tout
// restarts.
std::string csmacd_model(int n, bool zones, const std::string& extra) {
  const int L = 808, S = 26;
  std::ostringstream m;
  std::string zeros;
  for (int i = 0; i <= n; ++i) zeros += i ? ", 0" : "0";
  m << "initially { int bus = 0; int j = 1; int bf = 0; int tl = 0; int[" << n + 1 << "] s = {"
    << zeros << "}; int[" << n + 1 << "] lt = {" << zeros << "}; }\n";
  m << "transition [priority = 1] busyobs [" << S << ", " << S
    << "] when (bus == 1 and bf == 0 and tl == 0) { bf = 1; }\n";
  m << "transition coll2loop [0, " << S << ") when (bus == 2 and tl == 0) { bus = 3; j = 1; }\n";
  m << "transition loop2idle [0, 0] when (bus == 3 and j == " << n + 1
    << " and tl == 0) { bus = 0; j = 1; }\n";
  const std::string start = "{ bus = 1; bf = 0; s[$i] = 1; lt[$i] = 0; }";
  const std::string collide = "{ bus = 2; bf = 0; s[$i] = 1; lt[$i] = 0; }";
  const std::string pass = "[intermediate { s[$i] = 9; }] ";
  m << "for $i = 1, " << n << " {\n"
    << "  transition [priority = 1] late [" << S << ", " << S
    << "] when (s[$i] == 1 and lt[$i] == 0 and tl == 0) { lt[$i] = 1; }\n"
    << "  transition [priority = 1] tout [" << 2 * S << ", " << 2 * S
    << "] when (s[$i] == 2 and tl == 0) { tl = 1; }\n"
    << "  transition begin_iw [0, inf) when (bus == 0 and s[$i] == 0 and tl == 0) " << start << "\n"
    << "  transition begin_ir [0, inf) when (bus == 0 and s[$i] == 2 and tl == 0) " << start << "\n"
    << "  transition begin_aw [0, inf) when (bus == 1 and bf == 0 and s[$i] == 0 and tl == 0) "
    << collide << "\n"
    << "  transition begin_ar [0, inf) when (bus == 1 and bf == 0 and s[$i] == 2 and tl == 0) "
    << collide << "\n"
    << "  transition busy_w [0, inf) when (bus == 1 and bf == 1 and s[$i] == 0 and tl == 0) "
       "{ s[$i] = 2; }\n"
    << "  transition " << pass
    << "busy_r [0, inf) when (bus == 1 and bf == 1 and s[$i] == 2 and tl == 0) { s[$i] = 2; }\n"
    << "  transition end [" << L << ", " << L
    << "] when (bus == 1 and s[$i] == 1 and tl == 0) { bus = 0; bf = 0; s[$i] = 0; lt[$i] = 0; }\n"
    << "  transition " << pass
    << "cd_ww [0, 0] when (bus == 3 and j == $i and s[$i] == 0 and tl == 0) "
       "{ j = j + 1; s[$i] = 0; }\n"
    << "  transition cd_wr [0, 0] when (bus == 3 and j == $i and s[$i] == 0 and tl == 0) "
       "{ j = j + 1; s[$i] = 2; }\n"
    << "  transition cd_sr [0, 0] when (bus == 3 and j == $i and s[$i] == 1 and lt[$i] == 0 and "
       "tl == 0) { j = j + 1; s[$i] = 2; lt[$i] = 0; }\n"
    << "  transition " << pass
    << "cd_rr [0, 0] when (bus == 3 and j == $i and s[$i] == 2 and tl == 0) "
       "{ j = j + 1; s[$i] = 2; }\n"
    << "}\n";
  std::string opt = "no_trace";
  if (zones) opt += ", zones";
  if (!extra.empty()) opt += ", " + extra;
  m << "check [" << opt << "] AG (j >= 1)\n";
  return m.str();
}

// The models of the many-enabled kinds (see the header).
std::string enabled_model(const std::string& kind, int n, bool zones) {
  std::ostringstream m;
  if (kind == "persist") {
    m << "initially { int x = 0; int y = 0; }\n"
      << "for $i = 1, " << n << " { transition t when (x >= 0) "
      << "{ x = (x + $i) % 1000003; y = y + 1; } }\n"
      << "check AG (x >= 0)\n";
    return m.str();
  }
  m << "initially { int x = 0; }\n";
  for (int k = 0; k < n; ++k) {
    m << "transition ";
    if (kind == "prio") m << "[priority = " << k << "] ";
    m << "t" << k << (kind == "timed" ? " [0, 5]" : "") << " when (x == 0) { x = " << k + 1
      << "; }\n";
  }
  m << "check AG (x >= 0)" << (zones ? " with [zones]" : "") << "\n";
  return m.str();
}

bool many_enabled(const std::string& kind) {
  return kind == "enabled" || kind == "prio" || kind == "timed" || kind == "persist";
}

// The first `limit` successors of the job's initial state, each dropped
// once built; returns how many were built.
uint64_t expand_initial(Job& job, uint64_t limit) {
  PState* init = job.initial_state();
  PWNode* root = init->copy(nullptr);
  uint64_t built = 0;
  {
    std::unique_ptr<PWNiterator> it(root->successors());
    while (built < limit) {
      PWNode* s = it->next();
      if (s == nullptr) break;
      ++built;
      s->release();
    }
  }
  root->release();
  delete init;
  return built;
}

std::string model_text(const std::string& kind, int n, bool zones, const std::string& extra) {
  if (many_enabled(kind)) return enabled_model(kind, n, zones);
  if (kind == "counters") return counters_model(n);
  if (kind == "csmacd") return csmacd_model(n, zones, extra);
  return fischer_model(n, zones, extra);
}

std::string repr_name(const std::string& kind, bool zones, const std::string& extra) {
  if (kind == "counters" || (many_enabled(kind) && kind != "timed")) return "-";
  return std::string(zones ? "zones" : "classes") + (extra.empty() ? "" : "," + extra);
}

int run_one(const std::string& kind, int n, bool zones, const std::string& extra) {
  if (parse_test::parse_text(model_text(kind, n, zones, extra)) != 0) return 1;
  Job& first = *parse_context->jobs.at(0);
  current_cts = first.model();
  if (kind == "persist") {
    const double t0 = cpu_seconds();
    const uint64_t built = expand_initial(first, 1000);
    const double t1 = cpu_seconds();
    std::printf("%-8s %6d %-16s %12llu %9.3f %12.0f %10.1f  (successors of the initial state, "
                "%.3f ms each)\n",
                kind.c_str(), n, "-", (unsigned long long)built, t1 - t0,
                t1 > t0 ? double(built) / (t1 - t0) : 0.0, peak_bytes() / 1e6,
                built > 0 ? 1000 * (t1 - t0) / double(built) : 0.0);
    std::fflush(stdout);
    return 0;
  }
  const UnionScanCounts before = union_scan_counts;
  const double t0 = cpu_seconds();
  double grown = 0;
  MergeFigures merge;
  uint64_t generated = 0;
  const uint64_t stored = explore(first, &grown, &merge, &generated);
  const double t1 = cpu_seconds();
  std::printf("%-8s %6d %-16s %12llu %9.3f %12.0f %10.1f %10.1f %8.2f", kind.c_str(), n,
              repr_name(kind, zones, extra).c_str(), (unsigned long long)stored, t1 - t0,
              t1 > t0 ? double(stored) / (t1 - t0) : 0.0, peak_bytes() / 1e6,
              grown / double(stored), double(generated) / double(stored));
  if (merge.merge && merge.keys > 0) {
    const double relations = double(union_scan_counts.relations - before.relations);
    const double images = double(union_scan_counts.images - before.images);
    std::printf(" %8.2f %8u %9.1f %9.1f", double(merge.members) / merge.keys, merge.largest,
                relations / double(stored), images / double(stored));
  } else {
    std::printf(" %8s %8s %9s %9s", "-", "-", "-", "-");
  }
  // The file's checks, as the tool runs them (verdict and time each).
  for (Job* job : parse_context->jobs) {
    auto* pj = dynamic_cast<PropertyJob*>(job);
    if (!pj) continue;
    current_cts = pj->model();
    const double c0 = cpu_seconds();
    PState* init = pj->initial_state();
    PResult* r = pj->property()->check(*init);
    const double c1 = cpu_seconds();
    const std::string text = pj->property()->to_string();
    std::printf("  %s=%s %.2fs", text.rfind("AG", 0) == 0 ? "AG" : "EF",
                r->is_true() ? "true" : (r->is_false() ? "false" : "?"), c1 - c0);
    delete r;
    delete init;
  }
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// Runs one configuration in a child process; false when it failed or ran
// longer than the limit.
bool spawn(const char* self, const std::string& kind, int n, bool zones,
           const std::string& extra, int limit_seconds) {
  double wall = 0;
  if (!run_child(self, {kind, std::to_string(n), zones ? "zones" : "classes", extra},
                 limit_seconds, &wall)) {
    std::printf("%-8s %6d %-16s stopped (limit %d s or failure)\n", kind.c_str(), n,
                repr_name(kind, zones, extra).c_str(), limit_seconds);
    std::fflush(stdout);
    return false;
  }
  return wall < limit_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3)
    return run_one(argv[1], std::atoi(argv[2]), argc >= 4 && !std::strcmp(argv[3], "zones"),
                   argc >= 5 ? argv[4] : "");
  std::printf("%-8s %6s %-16s %12s %9s %12s %10s %10s %8s %8s %8s %9s %9s  checks\n",
              "model", "N", "repr", "stored", "time (s)", "states/s", "peak (MB)", "B/state",
              "succ/st", "avg |U|", "max |U|", "rel/state", "img/state");
  std::fflush(stdout);
  for (int n : {5, 6}) spawn(argv[0], "counters", n, false, "", 120);
  // Default convergence (merge on common markings), then inclusion. Zones
  // with merging go up to N = 9, whose exploration and two checks take
  // minutes.
  for (const char* extra : {"", "passed=rinc"}) {
    for (bool zones : {false, true}) {
      const bool merge = *extra == 0;
      for (int n = 6; n <= (zones && merge ? 9 : 11); ++n) {
        if (!spawn(argv[0], "fischer", n, zones, extra, zones && merge ? 600 : 60)) break;
      }
    }
  }
  for (int n = 5; n <= 7; ++n) {
    if (!spawn(argv[0], "csmacd", n, false, "", 120)) break;
  }
  // One state with many enabled transitions (the time is the exploration's,
  // not the reading's).
  for (const char* kind : {"enabled", "prio", "persist"})
    for (int n : {1000, 10000, 100000}) spawn(argv[0], kind, n, false, "", 120);
  for (bool zones : {false, true})
    for (int n : {1000, 2000, 4000}) spawn(argv[0], "timed", n, zones, "", 120);
  return 0;
}
