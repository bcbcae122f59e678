#pragma once
// Test harness: the state a model starts from.
//
// `initial_state` runs the model's initialisation block on a zeroed
// variable memory (every value 0, every known byte clear), with the model's
// constant image, exactly as a symbolic state builds its discrete part, and
// returns `VariableList::state_to_string` of the result: "name=value " for
// each state variable, newest declaration first, "Unknown" for an unknown
// scalar. Code that leaves cells on the execution stack leaves them there;
// the next evaluation discards them.
//
// For models built by hand; parse_harness.hpp builds them from a model text.

#include <cstdint>
#include <string>
#include <vector>

#include "model/cts.hpp"

namespace tivak::harness {

// The memory image after the initialisation block ran on zeroes.
inline std::vector<uint8_t> initial_memory(const CTS& model) {
  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  // A model without variables still gets a valid address.
  if (memory.empty()) memory.resize(1, 0);
  model.initialisation().execute(memory.data(), model.constant_image());
  return memory;
}

inline std::string initial_state(const CTS& model) {
  const std::vector<uint8_t> memory = initial_memory(model);
  return model.variables().state_to_string(memory.data());
}

}  // namespace tivak::harness
