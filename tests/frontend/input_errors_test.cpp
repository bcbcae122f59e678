// Errors raised while the model is read: they name the line of the
// construct they are about, also when the parser reads a token past it
// (here always a construct followed by blank lines) before reducing it; and
// a failing read of the input gives the system's reason.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "frontend/parse_helper.hpp"

namespace tivak {
namespace {

TEST(LineNumbersDeathTest, SemanticErrorsNameTheirConstruct) {
  struct Case {
    // Reaches the output only when the case fails, through SCOPED_TRACE.
    const char* what;
    const char* input;
    // The start of the expected text after the "[error] " prefix. It may stop early, as the last
    // case does after "but got", because the pattern has no end anchor.
    const char* message;
  } cases[] = {
      {"a second transition of one name",
       "initially { }\ntransition t when (true) { }\ntransition t when (true) { }\n\n\n"
       "check deadlock\n",
       "Line 3: Transition t multiply-defined"},
      {"a transition named like a variable",
       "initially { int v = 0; }\ntransition v when (true) { }\n\n\ncheck deadlock\n",
       "Line 2: Cannot create transition v: a variable with the same name already exists."},
      {"an instance of a static loop named like a transition",
       "initially { }\ntransition t__0 when (true) { }\nfor $i = 0, 1 {\n"
       "  transition t when (true) { }\n}\n\n\ncheck deadlock\n",
       "Line 4: Transition t__0 multiply-defined"},
      {"an unknown transition in a firing sequence",
       "initially { }\ntransition t when (true) { }\nsimulate t,\n  nosuch\n\n\n",
       "Line 4: Unknown transition in simulation firing sequence: nosuch"},
      {"an unknown function called over two lines",
       "initially { int x = 0;\n  x = f(1,\n    2); }\ncheck deadlock\n",
       "Line 2: Unknown function: f"},
      {"a time bound above the largest one",
       "initially { int x = 0; }\ntransition t [1,\n  1073741823] when (x == 0) { }\n\n\n"
       "check deadlock\n",
       "Line 2: time bound 1073741823 is above the largest time bound, 1073741822"},
      {"a bound above the largest one from a static loop value",
       "initially { }\nfor $i = 0, 1 {\n  transition t [$i * 1073741823, inf) when (true) { }\n"
       "}\n\n\ncheck deadlock\n",
       "Line 3: time bound 1073741823 is above the largest time bound, 1073741822"},
      {"a property operand that is not numeric",
       "initially { int x = 0; }\ncheck EF (x +\n  (x == 1)\n\n\n == 2)\n",
       "Line 3: expected numeric (linear) expression but got"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parse ends its process with code 1, so EXPECT_EXIT runs it in a child and matches what
    // that child writes to stderr; the loop then goes on to the next case. The message holds
    // parentheses and dots, which a regular expression would read as operators, so it goes through
    // literally, while the prefix is written as a pattern with its own escapes.
    EXPECT_EXIT(parse_test::parse_or_exit(c.input), ::testing::ExitedWithCode(1),
                "^\\[error\\] " + parse_test::literally(c.message))
        << c.input;
  }
}

// A constant that does not fit where it is stored is refused at its line,
// naming the construct and the range it must lie in, whatever the checks.
TEST(LineNumbersDeathTest, NumbersOutOfRangeAreRefusedAtTheirLine) {
  // Shared by the constants stored as signed 32-bit numbers. Speeds start at 0 and a date's
  // numerator excludes -2147483648, so those cases spell out their own range.
  const std::string int32_range = "[-2147483648, 2147483647]";
  struct Case {
    const char* what;
    // Many values are chosen to look harmless once cut to 32 bits: 4294967296 would become 0,
    // 9223372036854775807 would become -1, and 4294967303/5 would become 7/5. Others overflow only
    // when combined: p - q >= 2147483647 with q >= 2147483647 gives p >= 4294967294, though each
    // constant fits. The quotient 2147483646/2 is 1073741823, just one above the largest time
    // bound.
    const char* input;
    // A std::string, unlike in the table above, because several messages are built by appending
    // int32_range.
    std::string message;
  } cases[] = {
      {"a transition cost of 2^32",
       "initially { }\ntransition [cost =\n  4294967296] t when (true) { }\n\ncheck deadlock\n",
       "Line 3: the cost of transition t is 4294967296, out of range: it must lie in " +
           int32_range},
      {"a transition cost below -2^31",
       "initially { }\ntransition [cost = 0 - 2147483649] t when (true) { }\ncheck deadlock\n",
       "Line 2: the cost of transition t is -2147483649, out of range: it must lie in " +
           int32_range},
      {"a cost from a static loop value",
       "initially { }\nfor $i = 2147483648, 2147483648 {\n"
       "  transition [cost = $i] t when (true) { }\n}\ncheck deadlock\n",
       "Line 3: the cost of transition t__2147483648 is 2147483648, out of range: it must lie in " +
           int32_range},
      {"a speed of 2^31",
       "initially { }\ntransition [speed = 2147483648] t when (true) { }\ncheck deadlock\n",
       "Line 2: the speed of transition t is 2147483648, out of range: it must lie in [0, "
       "2147483647]"},
      {"a negative speed",
       "initially { }\ntransition [speed = 0 - 1] t when (true) { }\ncheck deadlock\n",
       "Line 2: the speed of transition t is -1, out of range: it must lie in [0, 2147483647]"},
      {"a cost rate of 2^32",
       "initially { }\ntransition t when (true) { }\ncost_rate\n  4294967296\n\ncheck deadlock\n",
       "Line 4: the cost rate is 4294967296, out of range: it must lie in " + int32_range},
      {"a cost heuristic of 2^63 - 1",
       "initially { }\ntransition t when (true) { }\ncost_rate 1 cost_heuristic\n"
       "  9223372036854775807\ncheck deadlock\n",
       "Line 4: the cost heuristic is 9223372036854775807, out of range: it must lie in " +
           int32_range},
      {"a cost limit of 2^63 - 1",
       "initially { }\ntransition t when (true) { }\ncheck EF (true and cost <=\n"
       "  9223372036854775807)\n",
       "Line 4: the cost limit is 9223372036854775807, out of range: it must lie in " +
           int32_range},
      {"a date above the largest time bound",
       "initially { }\ntransition t when (true) { }\nsimulate t @\n  1073741823\n",
       "Line 4: the date 1073741823 of t is above the largest time bound, 1073741822"},
      {"a quotient date above the largest time bound",
       "initially { }\ntransition t when (true) { }\nretime t @ 2147483646/2\n",
       "Line 3: the date ( 2147483646 / 2 ) of t is above the largest time bound, 1073741822"},
      {"a fraction's numerator past 32 bits",
       "initially { }\ntransition t [0, 1073741822] when (true) { }\nsimulate t @\n  4294967303/5\n",
       "Line 4: the numerator of the date ( 4294967303 / 5 ) of t is 4294967303, out of range: it "
       "must lie in [-2147483647, 2147483647]"},
      {"a bound the parameter constraint implies past 32 bits",
       "parameters p - q >= 2147483647 and q >= 2147483647\ninitially { }\n"
       "transition t [p, inf) when (true) { }\ncheck deadlock\n",
       "Line 1: overflow in reading a polyhedron bound: 4294967294 (in the parameter constraint)"},
      {"a lower bound over parameters past 32 bits",
       "parameters p >= 1 and p <= 3\ninitially { }\n"
       "transition t [p + 2147483647, inf) when (true) { }\ncheck deadlock\n",
       "Line 3: overflow in reading a polyhedron bound: 2147483648 (in transition t)"},
      {"a constant of the parameter constraint",
       "parameters p >=\n  2147483648\ninitially { }\ntransition t [p, inf) when (true) { }\n"
       "check deadlock\n",
       "Line 2: a constant of a linear expression over timing parameters is 2147483648, out of "
       "range: it must lie in " + int32_range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As the match is anchored at the start, the line number must come directly after the prefix;
    // a right message with a wrong line fails.
    EXPECT_EXIT(parse_test::parse_or_exit(c.input), ::testing::ExitedWithCode(1),
                "^\\[error\\] " + parse_test::literally(c.message))
        << c.input;
  }
}

#ifdef __GLIBC__
// A stream whose every read fails with an input/output error.
ssize_t failing_read(void*, char*, size_t) {
  // The expected reason, "Input/output error", is the system's text for EIO, so errno must be set
  // before the failure is returned.
  errno = EIO;
  // -1 reports an error to stdio; 0 would mean end of file, and the input would then look empty
  // instead of unreadable.
  return -1;
}

// Parses from a stream whose reads fail.
void parse_unreadable() {
  // The members are read, write, seek and close in that order; only reading is needed here.
  cookie_io_functions_t io{failing_read, nullptr, nullptr, nullptr};
  // The cookie is null because failing_read ignores its arguments.
  FILE* in = fopencookie(nullptr, "r", io);
  yyin = in;
  // Restarts the scanner on the new stream, so that its input comes from there and not from text
  // buffered earlier.
  restart_scanner(in);
  parse_context = new ParseContext();
  // Reading starts in here, and so does the expected exit. If yyparse returned instead, this
  // function would return too and EXPECT_EXIT would report that the statement did not exit.
  yyparse();
}

TEST(InputDeathTest, AReadFailureGivesTheSystemsReason) {
  // The pattern expects the plain prefix at the very start of the output, where a colour sequence
  // would break the match.
  use_colors = false;
  // Anchored at both ends, so this one line must be the whole error output: no line number and no
  // syntax error following it.
  EXPECT_EXIT(parse_unreadable(), ::testing::ExitedWithCode(1),
              "^\\[error\\] Cannot read file: Input/output error\n$");
}
#endif

}  // namespace
}  // namespace tivak
