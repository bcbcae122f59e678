// Models read by the parser, run through their initialisation block on a
// zeroed image (the harness of tests/bytecode), and the values the parser
// computes while reading: folded constants, interval bounds, guard tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/parse_harness.hpp"
#include "language/expression.hpp"
#include "driver/console.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// Each case compares the whole printed state, so a variable that is missing, extra or out of order
// fails it as surely as a wrong value. Variables come out newest first, each as name=value and a
// blank, and a cell without a known value prints as Unknown.
TEST(InitialState, InitialisationBlocks) {
  struct Case {
    // Printed when the comparison fails; the cases run in one loop, so this is what tells them
    // apart.
    const char* name;
    std::string text;
    // The exact expected text, including the blank after the last variable; a block that declares
    // nothing gives the empty string.
    std::string state;
  };
  // Completes each case's text to a full model. It starts with a newline, so it stands on its own
  // line and does not shift the line numbers of the text before it.
  const std::string tail = "\ncheck deadlock\n";
  // Some values worked out: 200 in an int8_t is 200 - 256 = -56. Read with a sign, the constant
  // 200 in U would make the sum -56 + 7 = -49 instead of 207. The shift count 65 acts as 65 - 64 =
  // 1, so 1 << 65 gives 2; -8 >> 1 keeps the sign and gives -4; ~0 & 12 | 1 groups as (~0 & 12) |
  // 1 = 13. The smallest int64_t divided by -1 has no int64_t result and is undefined in plain
  // C++, so the evaluation must treat that pair of operands specially to give the wrapped value
  // expected here.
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
    // A mismatch is recorded and the loop goes on, so one run reports all failing cases.
    EXPECT_EQ(harness::initial_state_of(c.text + tail), c.state) << c.name;
  }
}

// The rule for a condition of unknown value: the guarded code does not run, and what it may write
// becomes unknown, while other variables keep their values. A condition of known value is simply
// followed, so loops with known bounds run to their end during initialisation.
TEST(InitialState, ControlFlow) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  const std::string tail = "\ncheck deadlock\n";
  // The writes are forgotten even where the old value might have survived: after if (u == 1) { y =
  // 1; } y could be 5 or 1, so it is Unknown. The assignment c = c counts as a write too and loses
  // the 0 in c. Among the known loops, i = i + 2 passes 2, 4 and 6 and stops at 8, the first value
  // that fails i < 7. In the nested loops the inner body runs 0 + 1 + 2 = 3 times, and j keeps the
  // 2 of its last round.
  const std::vector<Case> cases = {
      {"an unknown condition runs no branch and makes its writes unknown",
       "initially { int u; int y = 5; if (u == 1) { y = 1; } }", "y=Unknown u=Unknown "},
      {"a known true condition runs the then-part",
       "initially { int x = 1; int y = 0; if (x == 1) { y = 7; } }", "y=7 x=1 "},
      {"a known false condition skips the then-part",
       "initially { int x = 2; int y = 0; if (x == 1) { y = 7; } }", "y=0 x=2 "},
      {"if/else picks one branch",
       "initially { int x = 0; int y; if (x == 1) { y = 2; } else { y = 3; } }", "y=3 x=0 "},
      {"an unknown if/else makes both branches' writes unknown",
       "initially { int u; int y = 1; int z = 1; int w = 4; if (u > 0) { y = 2; } else { z = 3; } }",
       "w=4 z=Unknown y=Unknown u=Unknown "},
      {"else if chains", "initially { int x = 2; int y; if (x == 1) { y = 1; } else if (x == 2) { y = 2; } else { y = 3; } }",
       "y=2 x=2 "},
      {"while runs while the condition holds",
       "initially { int i = 0; int s = 0; while (i < 4) { s = s + i; i++; } }", "s=6 i=4 "},
      {"while with an unknown bound", "initially { int u; int n = 0; int k = 9; while (n < u) { n++; } }",
       "k=9 n=Unknown u=Unknown "},
      {"do-while runs its body once at least",
       "initially { int i = 10; int n = 0; do { n++; i++; } while (i < 5); }", "n=1 i=11 "},
      {"do-while loops while the condition holds",
       "initially { int i = 0; do { i = i + 2; } while (i < 7); }", "i=8 "},
      {"for runs the initialisation once and the step after each body",
       "initially { int i; int s = 0; for (i = 0; i < 3; i++) { s = s + 2; } }", "s=6 i=3 "},
      {"a for step's writes become unknown when the condition is unknown",
       "initially { int u; int i; int c = 0; for (i = 0; i < u; i++) { c = c; } }",
       "c=Unknown i=Unknown u=Unknown "},
      {"a for counter written only by the step",
       "initially { int u; int i; int k = 3; for (i = 0; i < u; i++) { } }",
       "k=3 i=Unknown u=Unknown "},
      {"nested loops", "initially { int i; int j; int s = 0; for (i = 0; i < 3; i++) { for (j = 0; j < i; j++) { s++; } } }",
       "s=3 j=2 i=3 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + tail), c.state) << c.name;
  }
}

// Calls run inside the initialisation block. The cases cover how a result gets back to the caller,
// through the return value or through a reference parameter, and that the execution stack is level
// again after a call, whichever way the call ends.
TEST(InitialState, FunctionCalls) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  const std::string tail = "\ncheck deadlock\n";
  // The loops of 2000 rounds have checkable totals: bump adds 1 per round, so x ends at 2000. In
  // the clip loop the first five calls raise x to 5 and the other 1995 take the early return, so
  // that path is repeated often enough to expose a cell left behind. pos(0) reaches the end of its
  // body without a return and gives Unknown, while pos(4) gives 1. quad(3) goes 3, 6, 12.
  const std::vector<Case> cases = {
      {"value parameters", "int add(int a, int b) { return a + b; }\ninitially { int x = add(2, 3); }",
       "x=5 "},
      {"a call without arguments", "int seven() { return 7; }\ninitially { int x = seven() + 1; }",
       "x=8 "},
      {"a body that ends without return gives an unknown value",
       "int pos(int a) { if (a > 0) { return 1; } }\ninitially { int x = pos(0); int y = pos(4); }",
       "y=1 x=Unknown "},
      {"a return leaves the rest of the body",
       "int f(int a) { return a; return 0; }\ninitially { int x = f(6); }", "x=6 "},
      {"a reference parameter writes the argument variable",
       "void inc(int& r) { r = r + 1; }\ninitially { int x = 4; inc(x); inc(x); }", "x=6 "},
      {"a reference parameter bound to an array element",
       "void set(int& r, int v) { r = v; }\ninitially { int[2] a = {1, 2}; set(a[1], 9); }",
       "a=[ 1, 9 ] "},
      {"an unknown condition around a call makes the referenced cells unknown",
       "void set(int& r, int v) { r = v; }\ninitially { int u; int x = 1; if (u == 0) { set(x, 5); } }",
       "x=Unknown u=Unknown "},
      {"nested calls", "int twice(int a) { return a * 2; }\nint quad(int a) { return twice(twice(a)); }\n"
       "initially { int x = quad(3); }", "x=12 "},
      {"a loop inside a function",
       "int sum(int n) { int s = 0; int i; for (i = 1; i <= n; i++) { s = s + i; } return s; }\n"
       "initially { int x = sum(4); }", "x=10 "},
      // 2000 calls: more than the execution stack's cells, had each one
      // left its value behind.
      {"value-returning calls as statements leave no cell",
       "int bump(int& r) { r = r + 1; return r; }\n"
       "initially { int x = 0; int i; for (i = 0; i < 2000; i++) { bump(x); } }",
       "i=2000 x=2000 "},
      {"a value-returning call as the step of a for loop",
       "int bump(int& r) { r = r + 1; return r; }\n"
       "initially { int i; int n = 0; for (i = 0; i < 2000; bump(i)) { n++; } }",
       "n=2000 i=2000 "},
      {"an early return in a void function leaves no cell",
       "void clip(int& r) { if (r >= 5) { return; } r = r + 1; }\n"
       "initially { int x = 0; int i; for (i = 0; i < 2000; i++) { clip(x); } }",
       "i=2000 x=5 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + tail), c.state) << c.name;
  }
}

// A chain of functions, each calling the one before (value parameters),
// holds each body once: the calls share their function's body instead of
// copying the callee's inlined body into every level, so reading makes
// nodes linear in the chain. Calls that bind a reference parameter keep a
// private body, inside which calls without reference share theirs; the
// values computed are those of the chain.
TEST(InitialState, ChainsOfCallsShareTheBodiesTheyInline) {
  // Deep enough to tell n from n^2 nodes, shallow enough for the test's
  // own stack (the program runs on a larger one).
  const int n = 2000;
  // Only f0 changes the value; the functions after it pass their argument on, so the whole chain
  // maps 1 to 2 whatever its length.
  std::string chain = "int f0(int a) { return a + 1; }\n";
  for (int k = 1; k < n; ++k)
    chain += "int f" + std::to_string(k) + "(int a) { return f" + std::to_string(k - 1) + "(a); }\n";
  // The count is taken before reading and subtracted afterwards, so expressions built by earlier
  // tests in the same process do not weigh on the limit.
  const uint64_t before = GenericExpression::constructed();
  EXPECT_EQ(harness::initial_state_of(chain + "initially { int x = f" + std::to_string(n - 1) +
                                      "(1); }\ncheck deadlock\n"),
            "x=2 ");
  // The limit is 40 * 2000 = 80000 nodes. If each level copied the bodies below it, even one node
  // per body would come to 1 + 2 + ... + 2000 = 2001000, far above it. A change that makes a body
  // somewhat larger fits under the limit; one that makes the growth quadratic does not.
  EXPECT_LT(GenericExpression::constructed() - before, uint64_t{40} * n);

  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  // In k(x, 5) with x = 2, h(v) is 15 and h(r) is 6, so x becomes 21, and the later h(1) gives y =
  // 3. p(2) is h(h(2)) + h(1) = 18 + 3 = 21, and h(p(0)) is h(0 + 3) = 9. A shared body that kept
  // a parameter value from another of its calls would change these sums.
  const std::vector<Case> cases = {
      {"a reference passed down a chain",
       "void g0(int& r) { r = r + 1; }\nvoid g1(int& r) { g0(r); }\nvoid g2(int& r) { g1(r); g1(r); }\n"
       "initially { int x = 0; g2(x); }",
       "x=2 "},
      {"calls without reference inside a call with one",
       "int h(int a) { return a * 3; }\nint k(int& r, int v) { r = h(v) + h(r); return h(1); }\n"
       "initially { int x = 2; int y = k(x, 5); }",
       "y=3 x=21 "},
      {"a shared body called from several places and in its own arguments",
       "int h(int a) { return a * 3; }\nint p(int a) { return h(h(a)) + h(1); }\n"
       "initially { int x = p(2); int y = h(p(0)); }",
       "y=9 x=21 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(harness::initial_state_of(c.text + "\ncheck deadlock\n"), c.state) << c.name;
}

// Every argument is computed before the parameters receive their values: a
// call of the same function among the arguments, directly or through
// another function's body, leaves the outer call's arguments alone.
TEST(InitialState, CallsAmongTheArgumentsOfCalls) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  // The factor 10 keeps the two arguments apart in the result, so a mix-up shows. For f(1, f(2,
  // 3)) the inner call gives 23 and the outer 10 + 23 = 33; if the outer a were stored before the
  // inner call ran, that call would leave 2 in it and the result would be 43.
  const std::string f = "int f(int a, int b) { return a * 10 + b; }\n";
  // Returns { a, a + 1 }, so the values of an array tell which call built it.
  const std::string pair =
      "int[2] pair(int a) { int[2] r = { 0, 0 }; r[0] = a; r[1] = a + 1; return r; }\n";
  // The record counterpart of pair: mk(k) gives a = k and b = k + 1.
  const std::string rec =
      "typedef struct { int a; int b; } R;\nR mk(int k) { R r; r.a = k; r.b = k + 1; return r; }\n";
  // The longer cases, traced. twice(5): the inner add makes a 6 and returns 6, the outer one makes
  // a 12, so the result is 1200 + 12 = 1212; twice(0) is 202, and twice(202) is 40600 + 406 =
  // 41006. mix(pair(1), 2) is { 3, 4 } and first(mix(pair(4), 1), 7) is 5 * 10 + 7 = 57, so x = 30
  // + 57 = 87. For b, first(pair(5), 1) is 51 and mix(pair(2), 3) is { 5, 9 }, which gives { 5 +
  // 51, 9 * 51 } = { 56, 459 }. rk(mk(2), 3) is 233, and rk(mk(1), 233) is 120 + 233 = 353.
  const std::vector<Case> cases = {
      {"the second argument calls the function", f + "initially { int x = f(1, f(2, 3)); }",
       "x=33 "},
      {"both arguments call it", f + "initially { int x = f(f(1, 2), f(3, 4)); }", "x=154 "},
      {"three levels", f + "initially { int x = f(f(1, 2), f(3, f(4, 5))); }", "x=195 "},
      {"through another function's body",
       f + "int g(int c) { return f(c, c + 1); }\ninitially { int x = f(1, g(2)); }", "x=33 "},
      {"inside a body, through a third function",
       f + "int g(int c) { return f(c, c + 1); }\nint h(int d) { return f(d, g(d)); }\n"
           "initially { int x = h(1); }",
       "x=22 "},
      {"reference parameters keep their own places",
       "int add(int & r, int v) { r = r + v; return r; }\n"
       "initially { int x = 1; int y = 2; int z = add(x, add(y, 10)); }",
       "z=13 y=12 x=13 "},
      {"a reference bound to a parameter of the enclosing call",
       "int add(int & r, int v) { r = r + v; return r; }\n"
       "int twice(int a) { int t = add(a, add(a, 1)); return a * 100 + t; }\n"
       "initially { int x = twice(5); int y = twice(twice(0)); }",
       "y=41006 x=1212 "},
      {"a value argument is taken before a later argument writes its variable",
       "int bump(int & r) { r = r + 1; return r; }\nint g(int a, int b) { return a * 10 + b; }\n"
       "initially { int x = 1; int y = g(x, bump(x)); }",
       "y=12 x=2 "},
      {"a value parameter assigned in the body leaves the argument alone",
       "int clr(int a) { a = 0; return a + 1; }\ninitially { int x = 5; int y = clr(clr(x)); }",
       "y=1 x=5 "},
      {"arrays from calls into array parameters",
       pair + "int sum2(int[2] p, int[2] q) { return p[0] * 1000 + p[1] * 100 + q[0] * 10 + q[1]; }\n"
              "initially { int x = sum2(pair(1), pair(3)); }",
       "x=1234 "},
      {"an array argument before a call of the same function",
       pair + "int[2] mix(int[2] p, int k) { int[2] r = { 0, 0 }; r[0] = p[0] + k; r[1] = p[1] * k; return r; }\n"
              "int first(int[2] p, int k) { return p[0] * 10 + k; }\n"
              "initially { int x = first(mix(pair(1), 2), first(mix(pair(4), 1), 7)); "
              "int[2] b = mix(mix(pair(2), 3), first(pair(5), 1)); }",
       "b=[ 56, 459 ] x=87 "},
      {"a returned parameter as the argument of the same function",
       pair + "int[2] keep(int[2] p, int[2] c) { return c; }\n"
              "initially { int[2] e = keep(keep(pair(1), pair(2)), pair(3)); "
              "int[2] g = keep(pair(7), keep(pair(1), pair(2))); }",
       "g=[ 2, 3 ] e=[ 3, 4 ] "},
      {"an array variable is copied before a later argument writes it",
       "int bump(int & r) { r = r + 1; return r; }\n"
       "int take(int[2] p, int k) { return p[0] * 100 + p[1] * 10 + k; }\n"
       "initially { int[2] v = { 1, 2 }; int d = take(v, bump(v[0])); }",
       "d=122 v=[ 2, 2 ] "},
      {"records from calls", rec + "int rk(R p, int k) { return p.a * 100 + p.b * 10 + k; }\n"
                                  "initially { int x = rk(mk(1), rk(mk(2), 3)); }",
       "x=353 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + "\ncheck deadlock\n"), c.state) << c.name;
  }
}

// A call skipped under an unknown condition makes unknown what its body may
// write (the places of its reference parameters) and what its arguments'
// calls may write, nothing else: not a value argument's variable, not a
// place the body only reads.
TEST(InitialState, SkippedCallsForgetOnlyWhatTheyWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  // The functions differ in what they do with their references: rf assigns its only one, rd just
  // reads it, cp reads a and writes b, bump reads and writes, and rr returns the value of a under
  // a condition without assigning it.
  const std::string head =
      "void rf(int & a, int b) { a = b; }\nint rd(int & a) { return a; }\n"
      "void cp(int & a, int & b) { b = a; }\nint bump(int & r) { r = r + 1; return r; }\n"
      "int rr(int & a, int c) { if (c > 0) { return a; } return 0; }\n";
  // u gets no value, so a condition on it is unknown and the call behind it is skipped. x, y and z
  // start with different known values, so the state shows exactly which of them were forgotten.
  const std::string vars = "int u; int x = 1; int y = 2; int z = 3; ";
  // In rf(x, bump(z)) both calls are skipped: x is lost to the assignment in rf and z to the one
  // in bump, while y stays 2. The last case has no condition around the call: rr runs into its own
  // test of the unknown c, which makes the returned value unknown but leaves x at 1, since no
  // statement of the body assigns a.
  const std::vector<Case> cases = {
      {"a reference target, not a value argument",
       head + "initially { " + vars + "if (u > 0) { rf(x, y); } }",
       "z=3 y=2 x=Unknown u=Unknown "},
      {"a reference the body only reads", head + "initially { " + vars + "if (u > 0) { rd(x); } }",
       "z=3 y=2 x=1 u=Unknown "},
      {"the written one of two references",
       head + "initially { " + vars + "if (u > 0) { cp(x, y); } }",
       "z=3 y=Unknown x=1 u=Unknown "},
      {"what a call among the arguments writes",
       head + "initially { " + vars + "if (u > 0) { rf(x, bump(z)); } }",
       "z=Unknown y=2 x=Unknown u=Unknown "},
      {"a logged variable", head + "initially { " + vars + "if (u > 0) { __log y; } }",
       "z=3 y=2 x=1 u=Unknown "},
      {"a returned reference inside the body",
       head + "initially { " + vars + "int w = rr(x, u); }", "w=Unknown z=3 y=2 x=1 u=Unknown "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + "\ncheck deadlock\n"), c.state) << c.name;
  }
}

// A reference argument that designates an element of unknown index: the
// call runs nothing, what its body may write becomes unknown, and so does
// its value; the calls and held values around it are not disturbed.
TEST(InitialState, AReferenceToAnElementOfUnknownIndex) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  // setr returns the constant 7, so an Unknown in y can only mean that the call did not run. h
  // writes its reference and returns a value built from the array p, which has to be held while
  // the later arguments are computed. set2 passes on an element of its own reference parameter, so
  // the unknown index turns up one call deeper.
  const std::string head =
      "int setr(int & a, int v) { a = v; return 7; }\n"
      "int[2] pair(int a) { int[2] r = { 0, 0 }; r[0] = a; r[1] = a + 1; return r; }\n"
      "int h(int[2] p, int & r, int k) { r = p[0] + k; return p[1] * 10 + k; }\n"
      "int[2] sw(int & a) { int[2] q = { 0, 0 }; q[0] = a; a = 9; return q; }\n"
      "void set(int & a) { a = 5; }\nvoid set2(int[3] & arr, int i) { set(arr[i]); }\n";
  // u has no value, so v[u] names no particular element, and a write through it makes all three
  // elements of v unknown.
  const std::string vars = "int u; int w = 0; int[3] v = { 1, 2, 3 }; ";
  // In the third case the following h(pair(3), w, 4) must run as if nothing had been skipped
  // before it: w = 3 + 4 = 7 and z = 4 * 10 + 4 = 44. Cells left over from, or lost by, the call
  // with v[u] would disturb these numbers. In the last case the same function set2 is first called
  // with an unknown index and then with 1, where it writes just k[1].
  const std::vector<Case> cases = {
      {"a value call", head + "initially { " + vars + "int y = setr(v[u], 3); }",
       "y=Unknown v=[ Unknown, Unknown, Unknown ] w=0 u=Unknown "},
      {"a known index binds the element",
       head + "initially { " + vars + "int i = 2; int y = setr(v[i], 3); }",
       "y=7 i=2 v=[ 1, 2, 3 ] w=0 u=Unknown "},
      {"after a held array and a call among the arguments",
       head + "initially { " + vars + "int y = h(pair(1), v[u], h(pair(2), w, 0)); "
              "int z = h(pair(3), w, 4); }",
       "z=44 y=Unknown v=[ Unknown, Unknown, Unknown ] w=7 u=Unknown "},
      {"an array result", head + "initially { " + vars + "int[2] b = sw(v[u]); }",
       "b=[ Unknown, Unknown ] v=[ Unknown, Unknown, Unknown ] w=0 u=Unknown "},
      {"through the reference of an enclosing call",
       head + "initially { " + vars + "set2(v, u); int[3] k = { 1, 2, 3 }; set2(k, 1); }",
       "k=[ 1, 5, 3 ] v=[ Unknown, Unknown, Unknown ] w=0 u=Unknown "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + "\ncheck deadlock\n"), c.state) << c.name;
  }
}

// Values of their place's layout go through: records and arrays from calls
// and as arguments, computed scalars into any scalar (an enumeration too).
TEST(InitialState, ValuesThatFitTheirPlaces) {
  struct Case {
    const char* name;
    std::string text;
    std::string state;
  };
  // The last two cases store a computed value in a place of another scalar type: 0 + 1 selects the
  // second enumerator, B, and f() + 1 = 4 goes into an int8_t. Records and arrays, in contrast,
  // move as a whole and need the same layout on both sides.
  const std::vector<Case> cases = {
      {"a record from a call",
       "typedef struct { int a; int b; } R;\n"
       "R mk(int k) { R r; r.a = k; r.b = k + 1; return r; }\ninitially { R s = mk(4); }",
       "s={ a = 4, b = 5 } "},
      {"an array argument and result",
       "int[2] sw(int[2] p) { int[2] q; q[0] = p[1]; q[1] = p[0]; return q; }\n"
       "initially { int[2] a = {1, 2}; int[2] b = sw(a); }",
       "b=[ 2, 1 ] a=[ 1, 2 ] "},
      {"a sum into an enumeration", "typedef enum { A, B } E;\ninitially { E e = 0 + 1; }", "e=B "},
      {"a call's value in a sum into a narrower integer",
       "int f() { return 3; }\ninitially { int8_t x = f() + 1; }", "x=4 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::initial_state_of(c.text + "\ncheck deadlock\n"), c.state) << c.name;
  }
}

// Arguments are checked against their parameters while the model is read. A reference parameter
// needs a variable of its own type: an int8_t is refused for an int, which the message calls
// int32_t, since writes through the reference go to the variable's own cells. A value parameter
// takes computed values, but no real for an integer.
TEST(InitialState, RefusedArguments) {
  // The expected messages are plain text, so colouring is switched off for the comparison. The
  // setting is global and is not restored here.
  use_colors = false;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a literal for a reference parameter", "void inc(int& r) { r = r + 1; }\ninitially { inc(3); }",
       "[error] Line 2: reference argument of inc is not a variable: 3"},
      {"a sum for a reference parameter",
       "void inc(int& r) { r = r + 1; }\ninitially { int x = 1; inc(x + 1); }",
       "[error] Line 2: reference argument of inc is not a variable: ( x + 1 )"},
      {"a narrower variable for a reference parameter",
       "void inc(int& r) { r = r + 1; }\ninitially { int8_t s = 1; inc(s); }",
       "[error] Line 2: incompatible types in reference argument of inc: int32_t and int8_t"},
      {"a real for an integer parameter",
       "int id(int a) { return a; }\ninitially { real r; int x = id(r); }",
       "[error] Line 2: incompatible types in argument of id: int32_t and real"},
  };
  for (const Case& c : cases) {
    // The error ends the process, so EXPECT_EXIT runs the statement in a child process, then
    // checks the exit code and matches what the child wrote to stderr. The messages contain
    // brackets, parentheses and a plus sign, which a regular expression would read as operators;
    // hence literally().
    EXPECT_EXIT(harness::initial_state_of(c.text + "\ncheck deadlock\n"), ::testing::ExitedWithCode(1),
                parse_test::literally(c.message))
        << c.name;
  }
}

// Names of the model's transitions, in index order, with their indices.
std::string transition_names(const CTS& model) {
  std::string s;
  // The id is printed beside the name so that a transition whose id differs from its position in
  // the order shows up as well.
  for (auto it = model.transitions_begin(); it != model.transitions_end(); ++it)
    s += std::to_string(it->id()) + ":" + it->name() + " ";
  return s;
}

// A static loop is expanded while the model is read: both bounds belong to the range, and each
// value adds its own copy of the transitions in the body, with the value appended to the name
// after two underscores.
TEST(StaticLoops, InstancesAndNames) {
  struct Case {
    const char* name;
    std::string model;
    std::string names;
  };
  // The copies of one declared transition are adjacent: a__0, a__1, b__0, b__1, not a__0, b__0,
  // a__1, b__1. With nested loops the inner one is expanded first into t__5 and t__6, then the
  // outer loop copies each of these for 0 and 1, which gives t__5__0, t__5__1, t__6__0, t__6__1. A
  // change of this order would renumber the transitions.
  const std::vector<Case> cases = {
      {"one instance per value", "for $i = 0, 1 { transition go when ($i == 0) { } }",
       "0:go__0 1:go__1 "},
      {"grouped by declared transition, values ascending",
       "transition s when (true) { }\nfor $i = 0, 1 { transition a when (true) { } transition b when (true) { } }",
       "0:s 1:a__0 2:a__1 3:b__0 4:b__1 "},
      {"nested loops put the inner value first; instances of the inner loop are the outer body",
       "for $i = 0, 1 { for $j = 5, 6 { transition t when ($i < $j) { } } }",
       "0:t__5__0 1:t__5__1 2:t__6__0 3:t__6__1 "},
      {"negative values", "for $i = 0 - 1, 0 { transition t when (true) { } }", "0:t__-1 1:t__0 "},
      {"an empty range adds nothing", "for $i = 2, 1 { transition t when (true) { } }", ""},
  };
  for (const Case& c : cases) {
    Parsed parsed("initially { }\n" + c.model + "\ncheck deadlock\n");
    // ASSERT leaves the test at once, so the model is not used after a failed parse; the cases
    // after the failing one are then not run.
    ASSERT_TRUE(parsed.ok()) << c.name;
    EXPECT_EQ(transition_names(parsed.model()), c.names) << c.name;
  }
}

TEST(StaticLoops, InstancesReplaceTheParameter) {
  Parsed parsed(
      "initially { int x = 0; }\nfor $i = 1, 2 { transition t when (x == $i) { x = $i + 1; } }\n"
      "check deadlock\n");
  ASSERT_TRUE(parsed.ok());
  auto it = parsed.model().transitions_begin();
  // The parameter is replaced by its value, but the sum is kept as written, 1 + 1 and not 2.
  EXPECT_EQ(it->action().to_string(), "{ x = ( 1 + 1 ); }");
  // Instances follow in ascending order of the value, so the next transition is the one for 2.
  ++it;
  EXPECT_EQ(it->action().to_string(), "{ x = ( 2 + 1 ); }");
}

TEST(StaticLoops, Clashes) {
  use_colors = false;
  // The instance for the value 1 would get the name go__1, which the transition on the second line
  // already has. The clash is found when the loop is expanded and is reported at the transition
  // inside the loop, on the fourth line.
  EXPECT_EXIT(Parsed("initially { }\ntransition go__1 when (true) { }\nfor $i = 0, 1 {\n"
                     "  transition go when (true) { }\n}\ncheck deadlock\n"),
              ::testing::ExitedWithCode(1),
              parse_test::literally("[error] Line 4: Transition go__1 multiply-defined"));
}

TEST(InitialState, LogPrintsValues) {
  ::testing::internal::CaptureStdout();
  // The log statements print while the block runs, so the run has to lie between the start and the
  // end of the capture.
  const std::string state =
      harness::initial_state_of("initially { int u; int x = 4; __log x * 2; __log u; }\ncheck deadlock\n");
  // Text still held in the buffer of std::cout has to reach the redirected output before the
  // capture ends, or it would be missing from out.
  std::cout.flush();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Logging is no write: x keeps its 4 although x * 2 was printed.
  EXPECT_EQ(state, "x=4 u=Unknown ");
  // Searched for rather than compared as a whole, so other output around it is allowed, but the
  // two lines must follow each other directly. A logged unknown value is spelt in lower case,
  // unlike in the state text.
  EXPECT_NE(out.find("8\nunknown\n"), std::string::npos) << out;
}

TEST(InitialState, ParseTimeFailures) {
  use_colors = false;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // These errors come from values known while reading: the divisor 2 - 2 folds to 0, the index 5
  // is checked against the size 3, and the second row {3} has one element where two are declared.
  // The last case shows that an integer literal has type int64_t and is not converted to a real.
  const std::vector<Case> cases = {
      {"division by a known 0", "const int N = 4 / (2 - 2);\ninitially { }",
       "[error] Line 1: Division by 0."},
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
  // N is 3 and is used in both interval bounds, in a guard and in an action. The values of u's
  // interval and of t's upper bound follow from it: N - 3 = 0 and N + 1 = 4.
  Parsed p(
      "const int N = 3;\n"
      "typedef enum { IDLE, BUSY } State;\n"
      "initially { State s = IDLE; int x; }\n"
      "transition t [N, N + 1] when (s == BUSY and x < N) { x = N; }\n"
      "transition u [N - 3, inf) when (true) { }\n"
      "check deadlock\n");
  // The lookups below need a model that was read completely, and the null checks after them stop
  // the test before a missing transition is dereferenced.
  ASSERT_TRUE(p.ok());
  const Transition* t = p.model().find_transition("t");
  ASSERT_NE(t, nullptr);
  // The constant is replaced by its value, while the sum around it keeps its form in the text; its
  // value is checked separately below.
  EXPECT_EQ(t->interval().to_string(), "[ 3, ( 3 + 1 ) ]");
  EXPECT_EQ(t->guard().to_string(), "(( s == BUSY ) and ( x < 3 ))");
  EXPECT_FALSE(t->interval().is_trivial());
  const Transition* u = p.model().find_transition("u");
  ASSERT_NE(u, nullptr);
  // The lower bound 3 - 3 is the constant 0: [0, inf[ is the trivial interval.
  EXPECT_TRUE(u->interval().is_trivial());
  EXPECT_TRUE(u->interval().lower().equals_constant(0));
  // The guard depends on the variables s and x, so it must not be taken for the constant false.
  EXPECT_FALSE(t->guard().equals_constant(0));
  // No state is passed: the bound consists of constants only, so it can be evaluated with null
  // pointers. A bound that read a variable would need a real state here.
  EXPECT_EQ(t->interval().upper().evaluate(nullptr, nullptr).to_integer(), 4);
}

}  // namespace
}  // namespace tivak
