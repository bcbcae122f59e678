#pragma once
// Console conventions: the three message prefixes, colour highlighting, the
// process-wide colour and interrupt flags, and the fatal-error exits.
//
// "[info] " and "[warning] " lines go to stdout, "[error] " lines to stderr.
// No function here reads use_colors itself: callers pass its current value.

#include <atomic>
#include <cstddef>
#include <string>

namespace tivak {

// Colours on unless "-m" was given.
extern bool use_colors;

// Set by the SIGINT handler, cleared by Job::execute, polled by searches.
// Lock-free so that the handler's write is seen by every poll.
extern std::atomic<bool> interrupted;
static_assert(std::atomic<bool>::is_always_lock_free, "interrupt flag must be lock-free");

// ESC[1m ESC[<code>m text ESC[0m when on; text unchanged when off.
std::string colorize(bool on, const std::string& text, int code);
// ESC[1m text ESC[0m when on; text unchanged when off.
std::string bold(bool on, const std::string& text);

std::string info_prefix(bool on);     // "[info] " in colour 34
std::string warning_prefix(bool on);  // "[warning] " in colour 33
std::string error_prefix(bool on);    // "[error] " in colour 31

// Prints the error prefix, the message and an end of line on stderr,
// flushes, and exits with status 1.
[[noreturn]] void fatal(const std::string& message);
// The same for input errors: "Line <line>: <message>".
[[noreturn]] void fatal_line(int line, const std::string& message);

// fatal_line(line, "<what> is <value>, out of range: it must lie in [lo, hi]"):
// a number that does not fit where it is stored.
[[noreturn]] void fatal_out_of_range(int line, const std::string& what, int64_t value, int64_t lo,
                                     int64_t hi);

// Where the program is, for the errors raised where no line is known (the
// interpreter's run-time errors, arithmetic overflow): a line and what
// stands there. `job_site` is the analysis being run (the property's line,
// "the check EF (x == 1)"), set when the job starts; `code_site` the
// transition whose code runs (its guard's line, "transition inc"), set by
// the caller around the run of that code. A pointer store or two; only the
// error path reads them. Not owned; null when none.
struct RunSite {
  int line = 0;
  std::string what;
};
extern const RunSite* job_site;
extern const RunSite* code_site;
// The scanner's line while the model is read, for the errors of constant
// expressions raised with neither site set; null otherwise.
extern const int* reading_line;
// fatal_line(line, message + " (in <what>)") of the code site, else of the
// job site; else fatal_line of the line being read; fatal(message) when
// none is set.
[[noreturn]] void fatal_at_site(const std::string& message);
// fatal_line(line, message), with " (in <what>)" of the code or job site
// when one is set: an error whose own line is known, raised while code runs.
[[noreturn]] void fatal_line_at_site(int line, const std::string& message);
// fatal_line(line, message) of the job site: a refusal of what the analysis
// asks, which its own line locates; fatal(message) when no job runs.
[[noreturn]] void fatal_at_job(const std::string& message);

// The end of a run that asked for more memory than the system gives:
// fatal_at_site("out of memory"), so that the line and the analysis or
// transition that was running are told. It first gives back a reserve of
// memory taken at the start (report_out_of_memory), so that the message
// can be composed when nothing else is left.
[[noreturn]] void out_of_memory();
// Takes the reserve that out_of_memory gives back (1 MiB, once), and makes
// out_of_memory the handler of every failed operator new: a failed
// allocation anywhere then ends the run with that message instead of an
// exception. The entry point calls it first.
void report_out_of_memory();
// std::malloc(bytes), or out_of_memory() when the system refuses (never
// null; bytes > 0). For blocks as large as the variable memory, which a
// model may make larger than any system holds.
void* allocate_or_report(size_t bytes);

// Set only by the fuzzing target and its replay driver (fuzz/): fatal()
// calls it after printing instead of exiting; it must not return (the
// driver jumps to its next input).
extern void (*fuzz_on_fatal)();

// Information and warning lines on stdout (prefix, text, end of line).
void info(const std::string& text);
void warning(const std::string& text);

// Program name and version for the usage text.
extern const char* const program_version;

}  // namespace tivak
