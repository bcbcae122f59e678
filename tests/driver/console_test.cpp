/*
 * Checks the exact text of the console helpers with colours off and on, the printing of an
 * LObject, and the message and exit status of a fatal error.
 */
#include <gtest/gtest.h>

#include "driver/console.hpp"
#include "driver/printable.hpp"

#include <sstream>

using namespace tivak;

TEST(Console, ColoursOffLeaveTextUnchanged) {
  EXPECT_EQ(info_prefix(false), "[info] ");
  EXPECT_EQ(warning_prefix(false), "[warning] ");
  EXPECT_EQ(error_prefix(false), "[error] ");
  EXPECT_EQ(colorize(false, "x", 36), "x");
  EXPECT_EQ(bold(false, ""), "");
}

TEST(Console, ColoursOnWrapBoldPlusColourWithOneReset) {
  EXPECT_EQ(colorize(true, "x", 36), "\x1b[1m\x1b[36mx\x1b[0m");
  EXPECT_EQ(bold(true, ""), "\x1b[1m\x1b[0m");
  EXPECT_EQ(info_prefix(true), "\x1b[1m\x1b[34m[info] \x1b[0m");
  EXPECT_EQ(warning_prefix(true), "\x1b[1m\x1b[33m[warning] \x1b[0m");
  EXPECT_EQ(error_prefix(true), "\x1b[1m\x1b[31m[error] \x1b[0m");
}

TEST(Console, LObjectPrintsItsNameOnly) {
  LObject o(7, "t1");
  std::ostringstream s;
  s << o;
  EXPECT_EQ(s.str(), "t1");
}

TEST(ConsoleDeath, FatalPrintsErrorLineAndExitsOne) {
  use_colors = false;
  EXPECT_EXIT(fatal_line(3, "boom"), testing::ExitedWithCode(1), "\\[error\\] Line 3: boom");
}
