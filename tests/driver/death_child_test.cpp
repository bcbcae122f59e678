#include <gtest/gtest.h>

#include <string>

#include "driver/console.hpp"

using namespace tivak;

namespace {

int* volatile lost;

// Loses memory, as the callers of fatal() do by design, then ends.
[[noreturn]] void lose_then_fail() {
  for (int i = 0; i < 100; ++i) lost = new int[4];
  lost = nullptr;
  fatal("boom");
}

}  // namespace

// The child's leak check stays silent (death_child.cpp): its stderr is the
// error line alone, so exact matches of fatal messages hold in the
// sanitizer build.
TEST(DeathChildDeath, LeakBeforeFatalIsNotReported) {
  use_colors = false;
  EXPECT_EXIT(lose_then_fail(), testing::ExitedWithCode(1),
              testing::Matcher<const std::string&>(std::string("[error] boom\n")));
}
