// Results: the three-valued Boolean algebra, parameter constraints, status
// notes, and trace recording and texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "properties/result.hpp"
#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// 'T' true, 'F' false, 'U' unknown.
PBool make(char v) {
  // Only 'T' stores true, so 'U' is an unknown whose stored value is false. The expectations for
  // intersects further down depend on this.
  PBool b(v == 'T');
  b.set_unknown(v == 'U');
  return b;
}

// The unknown flag is read first, because an unknown result still holds a stored Boolean that
// would otherwise be reported as 'T' or 'F'.
char value_of(const PBool& b) {
  if (b.is_unknown()) return 'U';
  return b.value() ? 'T' : 'F';
}

// Runs a function that must end the process. EXPECT_EXIT executes it in a child process, so the
// test itself goes on afterwards. The parameter is a plain function pointer, hence the lambdas
// passed here cannot capture anything and must build their own operands.
void expect_fatal(void (*run)(), const std::string& message) {
  use_colors = false;
  // An explicit matcher compares the whole error output for equality. A bare string would be taken
  // as a regular expression that may match just a part of it. Colours are switched off first so
  // that no escape codes get into the text.
  const testing::Matcher<const std::string&> exact("[error] " + message + "\n");
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), exact);
}

// The table holds all nine operand pairs. An unknown operand matters only when the other one does
// not settle the answer: F and U is F, T or U is T, but T and U stays U.
TEST(PBoolTest, ThreeValuedConnectives) {
  struct Case {
    char a, b, conj, disj;
  };
  const Case cases[] = {
      {'T', 'T', 'T', 'T'}, {'T', 'F', 'F', 'T'}, {'T', 'U', 'U', 'T'},
      {'F', 'T', 'F', 'T'}, {'F', 'F', 'F', 'F'}, {'F', 'U', 'F', 'U'},
      {'U', 'T', 'U', 'T'}, {'U', 'F', 'F', 'U'}, {'U', 'U', 'U', 'U'},
  };
  for (const Case& c : cases) {
    PBool x = make(c.a), y = make(c.b);
    // A known status is set before the connective, so that the check at the end of the loop body
    // can detect a change.
    x.set_status(0);
    EXPECT_EQ(value_of(x.conjunct(y)), c.conj) << c.a << " and " << c.b;
    // A fresh operand is needed because conjunct works in place. For the pair T, F, x is F by now,
    // and reusing it would give F or F = F instead of the expected T.
    PBool z = make(c.a);
    EXPECT_EQ(value_of(z.disjunct(y)), c.disj) << c.a << " or " << c.b;
    EXPECT_EQ(x.status(), 0);  // untouched by the connectives
  }
  const char negations[][2] = {{'T', 'F'}, {'F', 'T'}, {'U', 'U'}};
  for (const auto& n : negations) {
    PBool x = make(n[0]);
    EXPECT_EQ(value_of(x.negate()), n[1]);
  }
}

TEST(PBoolTest, TestsOnValues) {
  struct Case {
    char a, b;
    bool is_true, is_false, equals, intersects;
  };
  // An unknown result equals everything; intersection ignores unknowns.
  const Case cases[] = {
      {'T', 'T', true, false, true, true},   {'T', 'F', true, false, false, false},
      {'F', 'F', false, true, true, false},  {'U', 'F', false, false, true, false},
      {'F', 'U', false, true, true, false},  {'T', 'U', true, false, false, false},
  };
  for (const Case& c : cases) {
    // The one-character string makes this a concatenation, labelling failures with the pair, such
    // as "TF". Adding the two chars directly would give an integer.
    SCOPED_TRACE(std::string(1, c.a) + c.b);
    const PBool x = make(c.a), y = make(c.b);
    EXPECT_EQ(x.is_true(), c.is_true);
    EXPECT_EQ(x.is_false(), c.is_false);
    EXPECT_EQ(x.equals(y), c.equals);
    // The same column serves both tests: for Booleans, includes is expected to agree with equals
    // on each pair in the table.
    EXPECT_EQ(x.includes(y), c.equals);
    EXPECT_EQ(x.intersects(y), c.intersects);
  }
  // make('U') stores false, so an unknown with a stored true has to be built by hand. It
  // intersects true because intersects looks at the stored values, whereas the U rows above give
  // false.
  PBool unknown_true(true);
  unknown_true.set_unknown(true);
  EXPECT_TRUE(unknown_true.intersects(PBool(true)));
}

TEST(PBoolTest, Text) {
  struct Case {
    char v;
    int32_t status;
    bool colours;
    std::string expected;
  };
  // The shared start of the coloured texts: bold, then an opened escape sequence which each row
  // completes with its colour, 32 for green, 31 for red and 35 for magenta. In the last row "maybe
  // " and the verdict are two separately coloured and reset pieces.
  const std::string e = "\x1b[1m\x1b[";
  const Case cases[] = {
      {'T', 2, false, "true"},
      {'F', 2, false, "false"},
      {'U', 2, false, "unknown"},
      {'F', 0, false, "maybe false"},
      {'U', 3, false, "maybe unknown"},
      {'T', 2, true, e + "32mtrue\x1b[0m"},
      {'F', 2, true, e + "31mfalse\x1b[0m"},
      {'U', 1, true, e + "35mmaybe \x1b[0m" + e + "35munknown\x1b[0m"},
  };
  for (const Case& c : cases) {
    PBool b = make(c.v);
    b.set_status(c.status);
    use_colors = c.colours;
    EXPECT_EQ(b.to_string(), c.expected);
  }
  // The last row leaves the global flag on, so it is cleared for whatever runs next.
  use_colors = false;
  PBool b(true);
  std::unique_ptr<PBool> copy(b.clone());
  EXPECT_TRUE(copy->is_true());
}

TEST(PBoolTest, MixedKindsAreFatal) {
  expect_fatal([] { PBool(true).constraint(); }, "Cannot get constraint from this kind of result");
  expect_fatal(
      [] {
        PBool b(true);
        b.conjunct(PRPoly(1, true));
      },
      "Cannot combine a Boolean result with this kind of result");
  // With the operands the other way round the message differs: it is the one constraint() gives on
  // a Boolean, since the polyhedral side asks its argument for a constraint.
  expect_fatal(
      [] {
        PRPoly p(1, true);
        p.disjunct(PBool(true));
      },
      "Cannot get constraint from this kind of result");
}

class PRPolyTest : public ::testing::Test {
 protected:
  // The text test points this global at a model on its own stack, so it must not stay set once the
  // test is over.
  ~PRPolyTest() override { analysed_cts = nullptr; }
  // x_i >= k over dim dimensions.
  static PRPoly at_least(unsigned i, int k, unsigned dim) {
    // The constraint is written as an expression compared with zero: at_least(0, 3, 2) is x0 - 3
    // >= 0 in two dimensions.
    return PRPoly(Polyhedron(Var(int(i)) + (-k), 0, dim));
  }
};

TEST_F(PRPolyTest, SetOperations) {
  // a is x0 >= 1 and b is x0 >= 3, so b lies strictly inside a. Their intersection must therefore
  // be b and their union a.
  PRPoly a = at_least(0, 1, 2), b = at_least(0, 3, 2);
  EXPECT_FALSE(a.is_true());
  EXPECT_FALSE(a.is_false());
  EXPECT_TRUE(a.includes(b));
  EXPECT_FALSE(b.includes(a));
  EXPECT_TRUE(a.intersects(b));
  // The operations change their left operand, so each one starts from a copy and leaves a and b
  // usable below.
  PRPoly c = a;
  c.conjunct(b);
  EXPECT_TRUE(c.equals(b));
  PRPoly d = b;
  d.disjunct(a);
  EXPECT_TRUE(d.equals(a));
  PRPoly e = a;
  e.negate();  // x0 < 1
  EXPECT_FALSE(e.intersects(a));
  e.disjunct(a);
  EXPECT_TRUE(e.is_true());
  EXPECT_TRUE(PRPoly(2, true).is_true());
  EXPECT_TRUE(PRPoly(2, false).is_false());
  EXPECT_TRUE(a.constraint().equals(a.polyhedron()));
  std::unique_ptr<PRPoly> f(a.clone());
  EXPECT_TRUE(f->equals(a));
}

// The complement of a set that is too large is too small, and the reverse. Hence 0 and 1 trade
// places, as do 4 and 5, while 2, 3 and 6 have no direction to swap and stay as they are.
TEST_F(PRPolyTest, NegationSwapsTheApproximationDirection) {
  const int32_t swaps[][2] = {{0, 1}, {1, 0}, {4, 5}, {5, 4}, {2, 2}, {3, 3}, {6, 6}};
  for (const auto& s : swaps) {
    PRPoly p(1, true);
    p.set_status(s[0]);
    p.negate();
    EXPECT_EQ(p.status(), s[1]) << s[0];
  }
}

// The statuses of a search cut short (0, 1, 3) read as partial answers,
// "maybe" before the valuations, as the Boolean verdicts do; those of a
// finished search (2, 4 to 6) do not.
TEST_F(PRPolyTest, TextHasTheStatusNoteAndParameterNames) {
  use_colors = false;
  struct Case {
    int32_t status;
    std::string note;
  };
  const Case cases[] = {
      {0, "(Possible over-approximation)\nmaybe "},
      {1, "(Possible under-approximation)\nmaybe "},
      {2, ""},
      {3, "(Possible approximation)\nmaybe "},
      {4, "(Possible over-approximation, but contains no spurious integer values)\n"},
      {5, "(Possible under-approximation, but contains all integer values)\n"},
      {6, "(The result is the set of integer solutions of these constraints)\n"},
  };
  for (const Case& c : cases) {
    PRPoly t(1, true), f(1, false);
    t.set_status(c.status);
    f.set_status(c.status);
    EXPECT_EQ(t.to_string(), c.note + "true");
    EXPECT_EQ(f.to_string(), c.note + "false");
  }
  // Negating an exact-from-above universe: under-approximation, empty.
  PRPoly n(1, true);
  n.set_status(0);
  n.negate();
  EXPECT_EQ(n.to_string(), "(Possible under-approximation)\nmaybe false");

  // Dimensions are named after the unfixed parameters of the last model.
  CTS model(0, "m");
  model.add_parameter(Parameter(0, "a", 0, false));
  model.add_parameter(Parameter(1, "b", 3, true));
  model.add_parameter(Parameter(2, "c", 0, false));
  analysed_cts = &model;
  // b is fixed, so it takes no dimension: dimension 0 is a and dimension 1 is c. This constraint
  // therefore reads as c >= 2. No note is expected, as the status is left at its default.
  const PRPoly p = at_least(1, 2, 2);
  EXPECT_EQ(p.to_string(), p.polyhedron().to_string_labels({"a", "c"}, 0));
  use_colors = true;
  EXPECT_EQ(p.to_string(), "\x1b[1m\x1b[32m" + p.polyhedron().to_string_labels({"a", "c"}, 0) +
                               "\x1b[0m");
  use_colors = false;
  analysed_cts = nullptr;
  // Without an analysed model there are no names to use, and the text falls back to the
  // polyhedron's own labels.
  EXPECT_EQ(p.to_string(), p.polyhedron().to_string());
}

// Traces, read off chains of fake search nodes.
class TraceTest : public ::testing::Test {
 protected:
  // The nodes refer to these settings and transitions, so the fixture keeps them alive for the
  // whole test.
  JobSettings job;
  std::unique_ptr<Transition> a = make_transition(0, "a");
  std::unique_ptr<Transition> b = make_transition(1, "b");
  std::unique_ptr<Transition> obs = make_transition(2, "#tivak_obs", true);

  ~TraceTest() override { use_colors = false; }

  // root -> by[0] -> by[1] ...; every node expanded.
  std::vector<FakeState*> path(const std::vector<const Transition*>& by) {
    std::vector<FakeState*> nodes = {new FakeState(job, {0})};
    for (const Transition* t : by) nodes.push_back(new FakeState(*nodes.back(), t, {0}));
    // The nodes are still marked as expanding until the chain is complete. Clearing the mark is
    // what later lets add_trace free them. The root comes first in the returned vector and the end
    // node last.
    for (FakeState* n : nodes) n->set_expanding(false);
    return nodes;
  }
};

TEST_F(TraceTest, TextsByCountAndKind) {
  use_colors = false;
  PBool none(true);
  EXPECT_EQ(none.traces_to_string(), "No trace.");

  PBool initial(true);
  auto p0 = path({});
  EXPECT_TRUE(initial.add_trace(false, p0[0]));
  EXPECT_EQ(initial.traces_to_string(), "Trace: the result is obtained in the initial state.");

  PBool two(true);
  // Recorded with false, the utility transition is left out of the trace, so a, #tivak_obs, b
  // reads "a, b". The partial case below passes true and keeps it.
  auto p1 = path({a.get(), obs.get(), b.get()});
  auto p2 = path({b.get()});
  two.add_trace(false, p1.back());
  two.add_trace(false, p2.back());
  EXPECT_EQ(two.traces_to_string(), "Traces: \n-> a, b\n-> b");
  EXPECT_EQ(two.first_trace_names(), (std::list<std::string>{"a", "b"}));

  PBool partial(true);
  // A partial result changes the wording: the heading is singular even with two traces, and the
  // empty trace is described as giving part of the result.
  partial.set_partial(true);
  partial.add_trace(false, path({obs.get()}).back());  // only utility: empty
  partial.add_trace(true, path({obs.get(), a.get()}).back());
  EXPECT_EQ(partial.traces_to_string(),
            "Trace: \n\npart of the result is obtained in the initial state.\n-> #tivak_obs, a");

  PBool replaced(true);
  replaced.add_trace(false, path({a.get()}).back());
  replaced.replace_last_trace(false, path({b.get()}).back());
  // Replacing drops the stored trace but still counts the new one: two were recorded, one is kept.
  // The plural heading follows the count, not the number of lines printed.
  EXPECT_EQ(replaced.trace_count(), 2u);
  EXPECT_EQ(replaced.traces().size(), 1u);
  EXPECT_EQ(replaced.traces_to_string(), "Traces: \n-> b");
  use_colors = true;
  EXPECT_EQ(replaced.witness_to_string(), "\x1b[1m\x1b[36mTraces: \n-> b\x1b[0m");
  use_colors = false;
  replaced.set_traces_enabled(false);
  EXPECT_EQ(replaced.traces_to_string(), "");
  EXPECT_EQ(PBool(false).first_trace_names(), std::list<std::string>{});
}

TEST_F(TraceTest, RecordingReportsWhetherItFreedTheNode) {
  PBool r(true);
  EXPECT_FALSE(r.add_trace(false, nullptr));
  EXPECT_EQ(r.trace_count(), 0u);

  // A fully expanded childless node goes, with its unused ancestors.
  auto p = path({a.get(), b.get()});
  // Pinning the end node does not keep it: add_trace still frees it and returns true. Afterwards
  // the pointers in p serve only as addresses for is_alive and must not be dereferenced.
  p.back()->set_pinned(true);
  EXPECT_TRUE(r.add_trace(false, p.back()));
  for (FakeState* n : p) EXPECT_FALSE(FakeState::is_alive(n));

  // A node still being expanded stays; the caller releases it later.
  auto q = path({a.get()});
  q.back()->set_expanding(true);
  EXPECT_FALSE(r.add_trace(false, q.back()));
  EXPECT_TRUE(FakeState::is_alive(q.back()));
  q.back()->release();
  EXPECT_FALSE(FakeState::is_alive(q[0]));
  // The null node added nothing, while the trace of the node that stayed was recorded, which makes
  // two.
  EXPECT_EQ(r.trace_count(), 2u);
}

class TraceReadsTest : public ::testing::Test {
 protected:
  CTS model{0, "coin"};
  uint64_t x_cell = 0, y_cell = 0;

  TraceReadsTest() {
    current_cts = &model;
    for (const char* name : {"x", "y"}) {
      model.declare(name, type_table.int32_type(), false, false, nullptr, false, true);
      // Must be fetched right after the declaration, before the next round declares another
      // variable.
      const Variable* v = model.last_declared();
      // A transition named after the variable whose guard reads it.
      auto* guard = new lconstraint::Eq(
          new lexpression::RLValue(new lexpression::LValue(v, 1), 1),
          new lexpression::Litteral(RValue(int32_t(1), true), 1), 1);
      auto interval = std::make_unique<TimeInterval>(
          SExpression(new lexpression::Litteral(RValue(int32_t(0), true), 1)),
          SExpression(new lexpression::Litteral(RValue(int32_t(1), true), 1)), false, false,
          false);
      // The transition owns its parts; the model keeps a re-created copy.
      Transition t(model.ntrans(), std::string("t") + name, SExpression(guard), SExpression(),
                   std::move(interval), SExpression(), SExpression(), SExpression(),
                   SExpression(), false, 1, SExpression());
      model.add_transition(t);
    }
    // Each guard reads a single variable, tx reading x and ty reading y, so the first cell of each
    // set is the only one.
    CellSet cx, cy;
    model.find_transition("tx")->reads(cx);
    model.find_transition("ty")->reads(cy);
    x_cell = *cx.begin();
    y_cell = *cy.begin();
  }
  ~TraceReadsTest() override { current_cts = nullptr; }
};

TEST_F(TraceReadsTest, ReadsAreLookedUpByNameInTheOtherModel) {
  JobSettings job;
  const Transition* tx = model.find_transition("tx");
  const Transition* ty = model.find_transition("ty");
  FakeState root(job, {0});
  root.set_expanding(false);
  // The root is a local object, and freeing a recorded child also frees its unused ancestors. The
  // pin keeps the root out of that, and it is needed again as the parent of n3.
  root.set_pinned(true);
  auto* n1 = new FakeState(root, tx, {0});
  auto* n2 = new FakeState(root, ty, {0});
  n1->set_expanding(false);
  n2->set_expanding(false);
  PBool r(true);
  r.add_trace(false, n1);
  r.add_trace(false, n2);

  CellSet first;
  r.first_trace_reads(first, model);
  EXPECT_EQ(first, CellSet{x_cell});

  // No cell is read by both traces: the most read group, lowest cell first.
  CellSet kept;
  // Each call adds to kept and returns whether it found something new. Both cells are read by one
  // trace each, so the lower comes first, the other second, and the third call has nothing left to
  // add.
  EXPECT_TRUE(r.select_trace_variables(kept, model));
  EXPECT_EQ(kept, CellSet{std::min(x_cell, y_cell)});
  EXPECT_TRUE(r.select_trace_variables(kept, model));
  EXPECT_EQ(kept, (CellSet{x_cell, y_cell}));
  EXPECT_FALSE(r.select_trace_variables(kept, model));
  EXPECT_FALSE(PBool(true).select_trace_variables(kept, model));

  // Cells read by every trace come in together.
  PBool both(true);
  // A null node records no trace. Otherwise an empty trace reading nothing would count here, and x
  // would no longer be read by every trace.
  both.add_trace(false, nullptr);
  CellSet all;
  auto* n3 = new FakeState(root, tx, {0});
  n3->set_expanding(false);
  both.add_trace(false, n3);
  EXPECT_TRUE(both.select_trace_variables(all, model));
  EXPECT_EQ(all, CellSet{x_cell});
}

TEST(TraceReadsFatal, UnknownNameInTheOtherModel) {
  expect_fatal(
      [] {
        // This model has no transitions, so looking up the name "gone" in it must fail.
        CTS other(0, "other");
        auto t = make_transition(0, "gone");
        collect_trace_reads(Trace{t.get()}, *new CellSet, other);
      },
      "Error in adapting the trace for more concrete CTS: gone not found.");
}

}  // namespace
}  // namespace tivak_test
