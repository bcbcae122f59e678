// The AFL++ fuzzing target and its replay driver: one entry point,
// run_input, reads one model and runs each of its jobs as the tivak
// executable does with "-m".
//
// Under afl-fuzz (compiled by afl-clang-fast++) the input comes from AFL's
// shared memory and many inputs run in one process (persistent mode), with
// no output; the jobs are bounded (TIVAK_FUZZ, driver/interrupt.hpp), so a
// model whose analysis never ends is no hang. A fatal error does not end
// the process: it jumps back to the loop (fuzz_on_fatal), leaving what the
// run held allocated, since forking a new process costs far more than most
// runs. Between two inputs every process-wide state that a run may leave is
// put back as the start of the process had it (reset_globals), so that each
// input behaves as in a process of its own. After a number of inputs AFL
// starts a new process from its fork server.
//
// With file arguments it runs the files one after another in the same
// process, printing as tivak does under a "== <file>" line, each
// interrupted after some seconds of processor time as Ctrl-C would (a
// "=! stopped by the timer" line on stderr then ends its run): this replays
// findings (every saved input replays with `tivak-fuzz FILE`), and the test
// suite builds it with the ordinary compiler and runs it over the fuzzing
// inputs and the golden models under the sanitizers. Status 1 when a run
// ended in a fatal error.

#include <sys/time.h>  // setitimer()
#include <unistd.h>    // read() in AFL's test-case macro

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#include "bytecode/execution_stack.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_context.hpp"
#include "grammar.hpp"
#include "jobs/job.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"
#include "states/vsstate.hpp"

// The scanner's release of its buffers and start condition (flex).
int yylex_destroy();

using namespace tivak;

namespace {

// What a run ended by a fatal error leaves that the next one must not see:
// the scanner's buffer and start condition; the interrupt state, the job
// bounds and the activity of an InterruptIsFatal scope that the jump left;
// the parse context and the current and last analysed models (left
// allocated); the transition parts and options of a parse stopped early;
// the byte-code stack of a run stopped midway; the successor scratch of a
// state stopped midway; and the types the model declared. Parses and jobs
// reset most of these themselves; the driver does it all the same.
void reset_globals() {
  yylex_destroy();
  clear_interrupt();
  interrupt_activity = nullptr;
  parse_context = nullptr;
  current_cts = nullptr;
  analysed_cts = nullptr;
  transition_parts.clear();
  job_options.clear();
  execution_stack.clear();
  release_successor_scratch();
  type_table.reset();
}

std::jmp_buf after_fatal;

[[noreturn]] void back_to_loop() { std::longjmp(after_fatal, 1); }

// One model: parse, run every job, release them, as tivak's main does.
void run_model(FILE* input) {
  restart_scanner(input);
  yyin = input;
  clear_interrupt();
  parse_context = new ParseContext();
  bool parsed;
  {
    InterruptIsFatal reading("reading the model");
    parsed = yyparse() == 0;
    reading_line = nullptr;
    if (parsed && interrupted) on_interrupt();
  }
  if (parsed) {
    for (Job* job : parse_context->jobs) {
      current_cts = job->model();
      job->execute();
      delete job;
      current_cts = nullptr;
    }
  } else {
    // The jobs of a file that does not parse never run; the model in
    // progress is left to the end of the process, as tivak leaves it.
    for (Job* job : parse_context->jobs) delete job;
  }
  parse_context->jobs.clear();
  delete parse_context;
  parse_context = nullptr;
  yyin = nullptr;
}

// One input, with tivak's ends of a run: a throw of the polyhedra library
// or a failed allocation is a fatal error, and a fatal error comes back
// here. True when the run ended normally.
bool run_input(FILE* input) {
  volatile bool normal = false;  // set between setjmp and a longjmp
  if (setjmp(after_fatal) == 0) {
    try {
      run_model(input);
      normal = true;
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << error_prefix(use_colors) << e.what() << std::endl;
    }
  }
  reset_globals();
  return normal;
}

// Seconds of processor time an input may use under the replay driver
// before its search is interrupted, as by Ctrl-C, and then again every 2 s
// for its later jobs: some inputs are endless by design, and the ordinary
// build has no bound on a job's work. Processor time, not time on the
// clock, so that a loaded machine stops no run that ends on its own.
constexpr long replay_seconds = 10;
constexpr long replay_again_seconds = 2;

volatile std::sig_atomic_t timer_fired = 0;

void arm_timer(long first) {
  itimerval value{};
  value.it_value.tv_sec = first;
  value.it_interval.tv_sec = first == 0 ? 0 : replay_again_seconds;
  setitimer(ITIMER_PROF, &value, nullptr);
}

extern "C" void on_timer(int) {
  interrupted.store(true, std::memory_order_relaxed);
  timer_fired = 1;
}

// The "== <file>" line goes to both streams, so that each run's output and
// errors can be told apart.
int run_files(int argc, char** argv) {
  std::signal(SIGPROF, on_timer);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::cout << "== " << argv[i] << std::endl;
    std::cerr << "== " << argv[i] << std::endl;
    FILE* input = std::fopen(argv[i], "r");
    if (!input) {
      std::cerr << error_prefix(use_colors) << "Cannot open file: " << argv[i] << std::endl;
      status = 1;
      continue;
    }
    timer_fired = 0;
    arm_timer(replay_seconds);
    if (!run_input(input)) status = 1;
    arm_timer(0);
    if (timer_fired) std::cerr << "=! stopped by the timer" << std::endl;
    std::fclose(input);
  }
  return status;
}

}  // namespace

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

int main(int argc, char** argv) {
  use_colors = false;
  fuzz_on_fatal = back_to_loop;
  if (argc > 1) return run_files(argc, argv);
#ifdef __AFL_FUZZ_TESTCASE_LEN
  std::cout.setstate(std::ios::badbit);
  std::cerr.setstate(std::ios::badbit);
  __AFL_INIT();
  unsigned char* data = __AFL_FUZZ_TESTCASE_BUF;
  while (__AFL_LOOP(1000)) {
    const size_t length = __AFL_FUZZ_TESTCASE_LEN;
    if (length == 0) continue;
    FILE* input = fmemopen(data, length, "r");
    if (!input) continue;
    run_input(input);
    std::fclose(input);
  }
  return 0;
#else
  std::cerr << "usage: tivak-fuzz model.tv... (or under afl-fuzz)" << std::endl;
  return 1;
#endif
}
