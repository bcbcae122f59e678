#pragma once
// Shared check for the numeric death tests: the statement must print exactly
// "[error] " + message + end of line on stderr and exit with status 1.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/console.hpp"

namespace tivak_test {

struct FatalCase {
  const char* what;
  std::function<void()> run;
  std::string message;
};

inline void expect_fatal(const FatalCase& c) {
  SCOPED_TRACE(c.what);
  tivak::use_colors = false;
  const testing::Matcher<const std::string&> exact(std::string("[error] ") + c.message + "\n");
  EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), exact);
}

}  // namespace tivak_test
