#pragma once
// Runs one parsed property job the way the job loop does and reads a cost
// answer, for the tests that compare the cost searches and games.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "states/pstate.hpp"

namespace tivak::parse_test {

// The result of job i of the parsed text, in computation mode `mode` when
// it is not negative.
inline std::unique_ptr<PResult> run_job(Parsed& p, size_t i, int mode = -1) {
  auto& job = static_cast<PropertyJob&>(p.job(i));
  if (mode >= 0) job.mode = uint8_t(mode);
  current_cts = job.model();
  interrupted = false;
  std::unique_ptr<PState> s0(job.initial_state());
  return std::unique_ptr<PResult>(job.property()->check(*s0));
}

// The value of a cost result, "undefined" when it has none.
inline std::string cost_text(const PResult& r) {
  const auto& c = static_cast<const CostResult&>(r);
  return c.is_undefined() ? "undefined" : c.cost().to_string();
}

}  // namespace tivak::parse_test
