// Entry point: command line, input file, parser, job loop.
//
// The command-line options map holds only "verbose" and "quiet" (from "-v" and
// "-q"); it is applied over each job's settings just before the job runs.
//
// Everything runs on a thread with a large stack: a call's code holds the
// code of the calls it inlines, built by recursion one level per call, and
// the inlining limit (100,000 nodes per call) lets chains of calls nest tens
// of thousands deep, past what a default stack of 8 MB holds.

#include <csignal>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include <pthread.h>
#include <sys/stat.h>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_context.hpp"
#include "grammar.hpp"
#include "jobs/job.hpp"
#include "model/cts.hpp"
#include "numeric/gmp_memory.hpp"

using namespace tivak;

namespace {

extern "C" void on_signal(int) { interrupted.store(true, std::memory_order_relaxed); }

[[noreturn]] void print_usage(const char* argv0) {
  std::string name = argv0 ? argv0 : "tivak";
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  std::cerr << info_prefix(use_colors) << "tivak: a verifier for timed models" << std::endl;
  std::cerr << info_prefix(use_colors) << "version " << program_version << std::endl;
  std::cerr << error_prefix(use_colors) << "Usage: " << name << " [-q|-m|-v] filename"
            << std::endl;
  std::exit(1);
}

}  // namespace

static int run_program(int argc, char** argv) {
  // A failed allocation, ours or the libraries', ends the run with the
  // line and the analysis it stopped.
  report_out_of_memory();
  route_gmp_allocation_failures();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  if (sigaction(SIGINT, &sa, nullptr) != 0) {
    std::perror("sigaction");
    return 1;
  }
  if (argc < 2) print_usage(argv[0]);

  OptionsMap options;
  std::string filename;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") options["verbose"] = "true";
    else if (a == "-q") options["quiet"] = "true";
    else if (a == "-m") use_colors = false;
    else if (!a.empty() && a[0] == '-')
      std::cout << warning_prefix(use_colors) << "Ignored unknown flag: " << a << std::endl;
    else filename = a;
  }
  if (filename.empty()) print_usage(argv[0]);

  yyin = std::fopen(filename.c_str(), "r");
  if (!yyin) {
    std::cerr << error_prefix(use_colors) << "Cannot open file: ";
    std::cerr.flush();
    std::cerr << filename << std::endl;
    std::exit(1);
  }
  // A directory opens for reading on some systems, and only the reads fail.
  struct stat input;
  if (fstat(fileno(yyin), &input) == 0 && S_ISDIR(input.st_mode))
    fatal("Cannot read file: " + filename + ": it is a directory, not a model");

  parse_context = new ParseContext();
  {
    // No result exists before the first job: an interrupt while the model
    // is read (constants, the model analysis) ends the process, also one
    // that arrived where nothing polls, rather than being forgotten.
    InterruptIsFatal reading("reading the model");
    if (yyparse() != 0) std::exit(1);  // the parser has printed the message
    reading_line = nullptr;
    if (interrupted) on_interrupt();
  }
  std::fclose(yyin);
  yyin = nullptr;

  for (Job* job : parse_context->jobs) {
    current_cts = job->model();
    // The file's options were applied by the job's constructor: the command
    // line only adds to them.
    job->set_options(options);
    job->execute();
    delete job;  // with its model (and property)
    current_cts = nullptr;
  }
  parse_context->jobs.clear();
  delete parse_context;
  parse_context = nullptr;
  return 0;
}

namespace {

// Far more than the deepest recursion the inlining limit allows (about
// 100 bytes of stack per node inlined, 300 under the sanitizers); only the
// pages used are ever touched.
constexpr size_t kStackBytes = size_t{512} << 20;

struct Run {
  int argc;
  char** argv;
  int status;
};

// The polyhedra library reports misuse by throwing; our own code never
// throws. One catch here turns such a throw into an ordinary fatal error
// instead of an abort. A failed allocation calls the new handler, which
// ends the run; an array too large to be counted is still thrown.
int run_catching(int argc, char** argv) {
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::exception& e) {
    fatal_at_site(e.what());
  }
}

void* run_thread(void* run) {
  Run* r = static_cast<Run*>(run);
  r->status = run_catching(r->argc, r->argv);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Run run{argc, argv, 1};
  pthread_attr_t attr;
  pthread_t thread;
  // Without a thread of that stack, the run stays on this one.
  if (pthread_attr_init(&attr) != 0) return run_catching(argc, argv);
  const bool started = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                       pthread_create(&thread, &attr, run_thread, &run) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return run_catching(argc, argv);
  pthread_join(thread, nullptr);
  return run.status;
}
