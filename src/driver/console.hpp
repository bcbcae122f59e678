#pragma once
// Console conventions: the three message prefixes, colour highlighting, the
// process-wide colour and interrupt flags, and the fatal-error exits.
//
// "[info] " and "[warning] " lines go to stdout, "[error] " lines to stderr.
// No function here reads use_colors itself: callers pass its current value.

#include <atomic>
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
