#pragma once
// The seeds of a random test: by default 1 .. count, a few fixed ones for
// the suite; a campaign names its own in an environment variable.

#include <cstdlib>
#include <string>
#include <vector>

namespace tivak::testing_support {

// The seeds of the environment variable `variable` ("first:count", or one
// seed), else 1 .. count.
inline std::vector<unsigned> campaign_seeds(const char* variable, unsigned count) {
  unsigned first = 1;
  if (const char* s = std::getenv(variable)) {
    const std::string text = s;
    const size_t colon = text.find(':');
    first = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    count = colon == std::string::npos
                ? 1
                : static_cast<unsigned>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
  }
  std::vector<unsigned> v;
  for (unsigned k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

}  // namespace tivak::testing_support
