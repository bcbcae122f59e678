#pragma once
// Drives the generated parser on an input text held in memory.
//
// `Parsed` parses its text into a fresh parse context and, when it goes out
// of scope, deletes the jobs (with their models) and the context, as the job
// loop does. A syntax error makes `parse_or_exit` end the process with
// status 1, so death tests can check the parser's report.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/console.hpp"
#include "frontend/parse_context.hpp"
#include "grammar.hpp"
#include "jobs/job.hpp"
#include "model/cts.hpp"

namespace tivak::parse_test {

// Parses `text`; returns the parser's result (0 on success).
inline int parse_text(const std::string& text) {
  use_colors = false;
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  yyin = in;
  restart_scanner(in);
  parse_context = new ParseContext();
  int result = yyparse();
  std::fclose(in);
  yyin = nullptr;
  return result;
}

// For death tests: a syntax error ends the process like the entry point.
inline void parse_or_exit(const std::string& text) {
  if (parse_text(text) != 0) std::exit(1);
}

// A death-test pattern matching `text` literally (the patterns are POSIX
// extended regular expressions).
inline std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::strchr("()[]{}.*+?|^$\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

class Parsed {
 public:
  explicit Parsed(const std::string& text) : result_(parse_text(text)) {}
  ~Parsed() {
    for (Job* job : parse_context->jobs) delete job;
    parse_context->jobs.clear();
    delete parse_context;
    parse_context = nullptr;
    current_cts = nullptr;
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  bool ok() const { return result_ == 0; }
  Job& job(size_t i) const { return *parse_context->jobs.at(i); }
  size_t job_count() const { return parse_context->jobs.size(); }
  // The model of the first job: the model built by the model part.
  CTS& model() const { return *job(0).model(); }

 private:
  int result_;
};

}  // namespace tivak::parse_test
