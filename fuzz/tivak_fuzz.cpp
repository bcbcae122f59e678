// The AFL++ fuzzing target: reads one model and runs each of its jobs, as
// the tivak executable does with "-m", in a build whose jobs are bounded
// (TIVAK_FUZZ, driver/interrupt.hpp).
//
// Under afl-fuzz (compiled by afl-clang-fast++) the input comes from AFL's
// shared memory and many inputs run in one process (persistent mode), with
// no output. A fatal error does not end the process: it jumps back to the
// loop (fuzz_on_fatal), leaving what the run held allocated, since forking a
// new process costs far more than most runs. Between two inputs the
// process-wide state that a run may leave is put back as the start of the
// process had it (reset_globals). After a number of inputs AFL starts a new
// process from its fork server, which waits after the static initialisation.
//
// With file arguments it runs each file once, printing as tivak does: this
// is how findings are replayed, also in a sanitizer build of the target.

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

#include "bytecode/execution_stack.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_context.hpp"
#include "grammar.hpp"
#include "jobs/job.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"

// The scanner's own reset functions (flex).
void yyrestart(FILE* input);
int yylex_destroy();

using namespace tivak;

namespace {

// What a run leaves behind that the next one must not see: the scanner's
// buffer, start condition and line; the interrupt state and the job bounds;
// the parse context, current and last analysed models of a run ended by a
// fatal error (left allocated); the stand-in mark; the transition parts and
// options of a parse stopped early; the byte-code stack of a run stopped
// midway; and the types the model declared.
void reset_globals() {
  yylex_destroy();
  yylineno = 1;
  clear_interrupt();
  interrupt_activity = nullptr;
  parse_context = nullptr;
  current_cts = nullptr;
  analysed_cts = nullptr;
  job_stand_in_ran = false;
  transition_parts.clear();
  job_options.clear();
  execution_stack.~ExecutionStack();
  new (&execution_stack) ExecutionStack(1024);
  type_table.~TypeTable();
  new (&type_table) TypeTable();
}

std::jmp_buf after_fatal;

[[noreturn]] void back_to_loop() { std::longjmp(after_fatal, 1); }

// One model: parse, run every job, release them.
void run_model(FILE* input) {
  yyrestart(input);
  yylineno = 1;
  clear_interrupt();
  parse_context = new ParseContext();
  bool parsed;
  {
    InterruptIsFatal reading("reading the model");
    parsed = yyparse() == 0;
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
}

// run_model where a throw of the polyhedra library ends the run as tivak's
// fatal error would, without a jump out of the handler.
void run_model_caught(FILE* input) {
  try {
    run_model(input);
  } catch (const std::exception& e) {
    std::cerr << error_prefix(use_colors) << e.what() << std::endl;
  }
}

// Each file as tivak -m would run it, under a "== <file>" line; a fatal
// error goes on with the next file. Status 1 when a run ended in one.
int run_files(int argc, char** argv) {
  fuzz_on_fatal = back_to_loop;
  volatile int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::cout << "== " << argv[i] << std::endl;
    FILE* input = std::fopen(argv[i], "r");
    if (!input) {
      std::cerr << error_prefix(use_colors) << "Cannot open file: " << argv[i] << std::endl;
      status = 1;
      continue;
    }
    if (setjmp(after_fatal) == 0) run_model_caught(input);
    else status = 1;
    std::fclose(input);
    reset_globals();
  }
  return status;
}

}  // namespace

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

static int run(int argc, char** argv) {
  use_colors = false;
  if (argc > 1) return run_files(argc, argv);
#ifdef __AFL_FUZZ_TESTCASE_LEN
  std::cout.setstate(std::ios::badbit);
  std::cerr.setstate(std::ios::badbit);
  fuzz_on_fatal = back_to_loop;
  __AFL_INIT();
  unsigned char* data = __AFL_FUZZ_TESTCASE_BUF;
  while (__AFL_LOOP(1000)) {
    const size_t length = __AFL_FUZZ_TESTCASE_LEN;
    if (length == 0) continue;
    FILE* input = fmemopen(data, length, "r");
    if (!input) continue;
    if (setjmp(after_fatal) == 0) run_model_caught(input);
    std::fclose(input);
    reset_globals();
  }
  return 0;
#else
  std::cerr << "usage: tivak-fuzz model.tv... (or under afl-fuzz)" << std::endl;
  return 1;
#endif
}

// As in tivak: a throw of the polyhedra library, or a failed allocation,
// is a fatal error.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    fatal(e.what());
  }
}
