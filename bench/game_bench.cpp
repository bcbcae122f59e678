// Game benchmark: controller synthesis on N independent plants. Each plant
// breaks down at a moment the controller does not choose (fault, between
// 1 and 5 time units), is seen at once (see) and must be repaired (repair,
// the controller's move, 1 to 3 time units) before it crashes 4 time units
// after the fault (crash, uncontrollable). The goal: every plant repaired,
// none crashed. Runs N = 1, 2, ... under clock zones until a run reaches
// the time budget (it is then stopped as by an interrupt, and its figures
// are those of the part done), and prints per run the graph nodes, the
// winning-part changes, the time, nodes and changes per second, and the
// peak resident size so far (the runs grow, so it is the last run's). State
// classes refuse this game from N = 2 on: a repair's firing time would be
// chosen knowing another plant's fault date. A second series makes the game
// priced (each repair costs 2, time costs 1 per unit for each plant not
// repaired yet): backward cost zones, whose verdict is the least cost the
// controller can guarantee.
//
// Usage: game_bench [max N] [budget seconds per run]

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <sstream>
#include <string>

#include "bench_support.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_helper.hpp"
#include "graph/control_reach.hpp"
#include "jobs/job.hpp"
#include "jobs/property_job.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

using namespace tivak;
using namespace tivak::bench;

namespace {

enum class Kind { zones, priced };

std::string plants_model(int n, Kind kind) {
  std::ostringstream m;
  m << "initially { int fixed = 0; int crashed = 0; int[" << n << "] p = {";
  for (int i = 0; i < n; ++i) m << (i ? ", 0" : " 0");
  m << " }; }\n";
  m << "for $i = 0, " << n - 1 << " {\n"
    << "  transition [control = u] fault [1, 5] when (p[$i] == 0) { p[$i] = 1; }\n"
    << "  transition see [0, 0] when (p[$i] == 1) { p[$i] = 2; }\n"
    << "  transition " << (kind == Kind::priced ? "[cost = 2] " : "")
    << "repair [1, 3] when (p[$i] == 2) { p[$i] = 3; fixed++; }\n"
    << "  transition [control = u] crash [4, 4] when (p[$i] == 1 || p[$i] == 2) { crashed = 1; }\n"
    << "}\n";
  if (kind == Kind::priced) m << "cost_rate " << n << " - fixed\n";
  m << "check " << (kind == Kind::zones ? "[zones, no_trace]" : "[no_trace]")
    << " control (crashed == 0) U (fixed == " << n << ")\n";
  return m.str();
}

// The budget's end stops the synthesis as an interrupt does.
void on_alarm(int) { interrupted.store(true); }

// One synthesis, stopped at the budget; false when it was.
bool run(int n, Kind kind, unsigned budget) {
  if (parse_test::parse_text(plants_model(n, kind)) != 0) return false;
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  const uint64_t nodes0 = synthesis_nodes;
  const uint64_t updates0 = synthesis_updates;
  double seconds = 0;
  std::string verdict;
  {
    std::unique_ptr<PState> initial(job.initial_state());
    clear_interrupt();
    std::signal(SIGALRM, on_alarm);
    alarm(budget);
    const double t0 = cpu_seconds();
    std::unique_ptr<PResult> r(job.property()->check(*initial));
    seconds = cpu_seconds() - t0;
    alarm(0);
    // A priced game answers with its cost.
    verdict = kind == Kind::priced ? r->to_string() : r->is_true() ? "true" : "false";
    // A bound comes after its note line: one line per run.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
  }
  const double nodes = double(synthesis_nodes - nodes0);
  const double updates = double(synthesis_updates - updates0);
  const bool stopped = interrupted.load();
  const char* names[] = {"zones", "priced"};
  std::printf("%-8s %3d %10.0f %10.0f %9.2f %12.0f %12.0f %10.1f %s\n", names[int(kind)],
              n, nodes, updates, seconds, seconds > 0 ? nodes / seconds : 0.0,
              seconds > 0 ? updates / seconds : 0.0, peak_bytes() / 1e6,
              stopped ? "(stopped at the budget)" : verdict.c_str());
  std::fflush(stdout);
  for (Job* j : parse_context->jobs) delete j;
  parse_context->jobs.clear();
  delete parse_context;
  parse_context = nullptr;
  clear_interrupt();
  return !stopped;
}

}  // namespace

int main(int argc, char** argv) {
  const int max_n = argc >= 2 ? std::atoi(argv[1]) : 8;
  const unsigned budget = argc >= 3 ? unsigned(std::atoi(argv[2])) : 30;
  std::printf("%-8s %3s %10s %10s %9s %12s %12s %10s %s\n", "states", "N", "nodes", "updates",
              "time (s)", "nodes/s", "updates/s", "peak (MB)", "verdict");
  for (Kind kind : {Kind::zones, Kind::priced}) {
    for (int n = 1; n <= max_n; ++n)
      if (!run(n, kind, budget)) break;
  }
  return 0;
}
