// Models read by the parser, run through their initialisation block on a
// zeroed image (the harness of tests/bytecode), and the values the parser
// computes while reading: folded constants, interval bounds, guard tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/parse_harness.hpp"
#include "driver/console.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

TEST(InitialState, InitialisationBlocks) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  const std::string tail = "\ncheck deadlock\n";
  const std::vector<Case> cases = {
      {"scalars, newest first; an int8_t wraps, a uint8_t does not",
       "initially { int x = 5; int y; int8_t s = 200; uint8_t u = 200; }",
       "u=200 s=-56 y=Unknown x=5 "},
      {"enumerations, records and arrays from brace lists",
       "typedef enum { RED, GREEN } Colour;\n"
       "typedef struct { int a; int[2] b; } R;\n"
       "initially { Colour c = GREEN; R r = {1, {2, 3}}; int[3] v = {7, 8, 9}; }",
       "v=[ 7, 8, 9 ] r={ a = 1, b = [ 2, 3 ] } c=GREEN "},
      {"constants are no state variables", "initially { const int N = 4; int x = N * 2 + 1; }",
       "x=9 "},
      {"initialisers read earlier variables", "initially { int x = 3; int y = x + 1; int z = y * x; }",
       "z=12 y=4 x=3 "},
      {"unknown values propagate, a known 0 decides a product",
       "initially { int u; int v = u + 1; int w = u * 0; int q = 7 / u; }",
       "q=Unknown w=0 v=Unknown u=Unknown "},
      {"assignments and increments", "initially { int x = 1; x = x + 10; x++; int y = 4; y--; }",
       "y=3 x=12 "},
      {"an element assigned through a constant index", "initially { int[3] a; a[1] = 5; }",
       "a=[ Unknown, 5, Unknown ] "},
      {"an element assigned through an unknown index makes the array unknown",
       "initially { int i; int[3] a = {1, 2, 3}; a[i] = 5; }",
       "a=[ Unknown, Unknown, Unknown ] i=Unknown "},
      {"an unknown row index makes that column unknown in every row",
       "initially { int i; int[2][3] m = {1, 2, 3, 4, 5, 6}; m[i][2] = 0; }",
       "m=[ [ 1, 2, Unknown ], [ 4, 5, Unknown ] ] i=Unknown "},
      {"an unknown row and a known column read from a variable",
       "initially { int i; int j = 1; int[2][3] m = {1, 2, 3, 4, 5, 6}; m[i][j] = 0; }",
       "m=[ [ 1, Unknown, 3 ], [ 4, Unknown, 6 ] ] j=1 i=Unknown "},
      {"reading an element through an unknown index",
       "initially { int i; int[2] a = {1, 2}; int x = a[i]; int y = a[1]; }",
       "y=2 x=Unknown a=[ 1, 2 ] i=Unknown "},
      {"record fields", "initially { struct { int f; int g; } r; r.g = 3; }",
       "r={ f = Unknown, g = 3 } "},
      {"a record copied from a record", "initially { struct { int f; int g; } r = {1, 2}; struct { int f; int g; } s = r; }",
       "s={ f = 1, g = 2 } r={ f = 1, g = 2 } "},
      {"variables of nested blocks are not state variables",
       "initially { int x = 1; { int y = 2; x = y + x; } }", "x=3 "},
      {"unsigned constants read back zero-extended",
       "const uint8_t[2] U = {200, 7};\ninitially { int s = U[0] + U[1]; }", "s=207 "},
      {"a uint32_t read into an int64_t", "initially { uint32_t w = 4294967295; int64_t l = w; }",
       "l=4294967295 w=4294967295 "},
      {"64-bit arithmetic wraps",
       "initially { int64_t a = 9223372036854775807; int64_t b = a + 1; int64_t c = b / (0 - 1); }",
       "c=-9223372036854775808 b=-9223372036854775808 a=9223372036854775807 "},
      {"shifts and bit operations",
       "initially { int a = 1 << 65; int b = (0 - 8) >> 1; int c = ~0 & 12 | 1; int d = min(3, 0 - 4); }",
       "d=-4 c=13 b=-4 a=2 "},
      {"an empty block", "initially { }", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + tail), c.state) << c.name;
  }
}

TEST(InitialState, LogPrintsValues) {
  ::testing::internal::CaptureStdout();
  const std::string state =
      harness::initial_state_of("initially { int u; int x = 4; __log x * 2; __log u; }\ncheck deadlock\n");
  std::cout.flush();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(state, "x=4 u=Unknown ");
  EXPECT_NE(out.find("8\nunknown\n"), std::string::npos) << out;
}

TEST(InitialState, ParseTimeFailures) {
  use_colors = false;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"division by a known 0", "const int N = 4 / (2 - 2);\ninitially { }", "[error] Division by 0."},
      {"constant index out of bounds", "const int[3] A = {1, 2, 3};\nconst int B = A[5];\ninitially { }",
       "[error] Line 2: Cannot access index 5 in array of size 3"},
      {"nested list of the wrong size", "initially {\n  int[2][2] m = {{1, 2}, {3}};\n}",
       "[error] Line 2: incompatible constant array or field initialisation of m"},
      {"a real from an integer", "initially { real r = 1; }",
       "[error] Line 1: incompatible types in initialisation: real and int64_t"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(harness::initial_state_of(c.text + "\ncheck deadlock\n"), ::testing::ExitedWithCode(1),
                parse_test::literally(c.message))
        << c.name;
  }
}

TEST(ParseTimeValues, ConstantsFoldIntoIntervalsAndGuards) {
  Parsed p(
      "const int N = 3;\n"
      "typedef enum { IDLE, BUSY } State;\n"
      "initially { State s = IDLE; int x; }\n"
      "transition t [N, N + 1] when (s == BUSY and x < N) { x = N; }\n"
      "transition u [N - 3, inf) when (true) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const Transition* t = p.model().find_transition("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->interval().to_string(), "[ 3, ( 3 + 1 ) ]");
  EXPECT_EQ(t->guard().to_string(), "(( s == BUSY ) and ( x < 3 ))");
  EXPECT_FALSE(t->interval().is_trivial());
  const Transition* u = p.model().find_transition("u");
  ASSERT_NE(u, nullptr);
  // The lower bound 3 - 3 is the constant 0: [0, inf[ is the trivial interval.
  EXPECT_TRUE(u->interval().is_trivial());
  EXPECT_TRUE(u->interval().lower().equals_constant(0));
  EXPECT_FALSE(t->guard().equals_constant(0));
  EXPECT_EQ(t->interval().upper().evaluate(nullptr, nullptr).to_integer(), 4);
}

}  // namespace
}  // namespace tivak
