#pragma once
// Test harness on model texts: parses a whole input file held in memory
// through the real parser, then runs the model's initialisation block on a
// zeroed image (harness.hpp) and returns the state text.
//
// Only test binaries that link the front end can use it. The parse context,
// its jobs and their models are released before the text is returned; a
// parse failure ends the process like the entry point does (status 1), so
// failures are tested with death tests.

#include <cstdlib>
#include <string>

#include "bytecode/harness.hpp"
#include "frontend/parse_helper.hpp"

namespace tivak::harness {

// `text` is a complete input file: a model part and at least one analysis.
inline std::string initial_state_of(const std::string& text) {
  parse_test::Parsed parsed(text);
  if (!parsed.ok()) std::exit(1);
  return initial_state(parsed.model());
}

}  // namespace tivak::harness
