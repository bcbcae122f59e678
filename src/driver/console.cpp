/*
 * Formats console messages and ends the run on errors. The fatal variants differ in how they find
 * a line and a context, then all funnel into fatal, which prints and exits. Failed allocations are
 * routed there too, and report_out_of_memory has to run beforehand so that there is a reserve to
 * give back.
 */
#include "driver/console.hpp"

#include <cstdlib>
#include <iostream>
#include <new>

namespace tivak {

bool use_colors = true;
std::atomic<bool> interrupted{false};
const char* const program_version = "0.1.0";

std::string colorize(bool on, const std::string& text, int code) {
  if (!on) return text;
  return "\x1b[1m\x1b[" + std::to_string(code) + "m" + text + "\x1b[0m";
}

std::string bold(bool on, const std::string& text) {
  if (!on) return text;
  return "\x1b[1m" + text + "\x1b[0m";
}

std::string info_prefix(bool on) { return colorize(on, "[info] ", 34); }
std::string warning_prefix(bool on) { return colorize(on, "[warning] ", 33); }
std::string error_prefix(bool on) { return colorize(on, "[error] ", 31); }

void (*fuzz_on_fatal)() = nullptr;

const RunSite* job_site = nullptr;
const RunSite* code_site = nullptr;
const int* reading_line = nullptr;

void fatal(const std::string& message) {
  // Flushed first, so that buffered output appears ahead of the error where both streams share a
  // terminal.
  std::cout.flush();
  std::cerr << error_prefix(use_colors) << message << std::endl;
  // Cleared before the hook, which does not return here: the next input must not report a site
  // left from this one.
  job_site = nullptr;
  code_site = nullptr;
  if (fuzz_on_fatal != nullptr) fuzz_on_fatal();
  std::exit(1);
}

void fatal_line(int line, const std::string& message) {
  fatal("Line " + std::to_string(line) + ": " + message);
}

void fatal_at_site(const std::string& message) {
  const RunSite* site = code_site != nullptr ? code_site : job_site;
  // Neither this call nor the next returns, so site is non-null at the last statement.
  if (site == nullptr && reading_line != nullptr) fatal_line(*reading_line, message);
  if (site == nullptr) fatal(message);
  fatal_line(site->line, message + " (in " + site->what + ")");
}

namespace {

// Given back to the system by out_of_memory; held from the start of the
// run (a reachable block, not a leak).
void* memory_reserve = nullptr;

void on_failed_new() { out_of_memory(); }

}  // namespace

void out_of_memory() {
  std::free(memory_reserve);
  // Nulled so that a second entry cannot free the block twice.
  memory_reserve = nullptr;
  fatal_at_site("out of memory");
}

void report_out_of_memory() {
  if (memory_reserve == nullptr) memory_reserve = std::malloc(size_t(1) << 20);
  std::set_new_handler(on_failed_new);
}

void* allocate_or_report(size_t bytes) {
  // malloc does not go through the new handler, so a refusal has to be checked here.
  void* p = std::malloc(bytes);
  if (p == nullptr) out_of_memory();
  return p;
}

void fatal_line_at_site(int line, const std::string& message) {
  const RunSite* site = code_site != nullptr ? code_site : job_site;
  if (site == nullptr) fatal_line(line, message);
  fatal_line(line, message + " (in " + site->what + ")");
}

void fatal_at_job(const std::string& message) {
  if (job_site == nullptr) fatal(message);
  fatal_line(job_site->line, message);
}

void fatal_out_of_range(int line, const std::string& what, int64_t value, int64_t lo, int64_t hi) {
  fatal_line(line, what + " is " + std::to_string(value) + ", out of range: it must lie in [" +
                       std::to_string(lo) + ", " + std::to_string(hi) + "]");
}

void info(const std::string& text) { std::cout << info_prefix(use_colors) << text << std::endl; }
void warning(const std::string& text) {
  std::cout << warning_prefix(use_colors) << text << std::endl;
}

}  // namespace tivak
