// The model analysis on parsed models: parameter bounds and fixed
// parameters, refused timing constraints, extrapolation data, the three
// per-transition tables (checked against exhaustive runs), computation
// modes and the cone of influence of a variable set; linear forms and
// their refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"
#include "frontend/parse_helper.hpp"
#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"
#include "small_stack.hpp"

using namespace tivak;
using parse_test::Parsed;

namespace {

std::string model_text(const std::string& constraint, const std::string& body) {
  std::string s;
  if (!constraint.empty()) s += "parameters " + constraint + "\n";
  return s + "initially { int x = 0; int y = 0; }\n" + body + "\ncheck deadlock\n";
}

const Parameter& parameter(CTS& m, const std::string& name) {
  const Parameter* p = m.find_parameter(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

Transition& transition(CTS& m, const std::string& name) { return *m.find_transition(name); }

std::vector<uint32_t> ids(const TableEntry& e) { return e.sorted(); }

void write(CTS& m, uint8_t* memory, const std::string& name, int32_t v) {
  Variable* var = m.find(name);
  std::memcpy(memory + var->offset(), &v, sizeof v);
  memory[var->flag_offset()] = 1;
}

uint64_t key(CTS& m, const std::string& name) { return m.find(name)->flag_offset(); }

}  // namespace

TEST(Analysis, ParameterBounds) {
  struct Case {
    const char* constraint;
    const char* interval;
    uint32_t nparams, nconstant;
    bool bounded;
    // p: fixed value or -1 when not fixed, its poly index; q likewise
    // ("" for no q).
    int p_value;
    uint32_t p_index;
    std::vector<bool> lower_present, upper_present;
    std::vector<int32_t> lower, upper;
  } cases[] = {
      {"(p >= 3 and p <= 3 and q >= 1 and q <= 5)", "[p, q]", 1, 1, true, 3, 1, {true}, {true},
       {1}, {5}},
      {"(2 * p == 3)", "[p, 9]", 1, 0, true, -1, 0, {true}, {true}, {3}, {3}},
      {"(p >= 2)", "[p, 9]", 1, 0, false, -1, 0, {true}, {false}, {2}, {absent_bound}},
      // No constraint: nothing bounds p.
      {"", "[p, 9]", 1, 0, false, -1, 0, {false}, {false}, {absent_bound}, {absent_bound}},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text(c.constraint, std::string("transition t ") + c.interval +
                                               " when (true) { }"));
    ASSERT_TRUE(parsed.ok()) << c.constraint;
    CTS& m = parsed.model();
    for (int run = 0; run < 2; ++run) {  // the analysis is idempotent
      m.analyse();
      EXPECT_EQ(m.nparams(), c.nparams) << c.constraint;
      EXPECT_EQ(m.nconstant_params(), c.nconstant) << c.constraint;
      EXPECT_EQ(m.params_bounded(), c.bounded) << c.constraint;
      const Parameter& p = parameter(m, "p");
      EXPECT_EQ(p.is_constant(), c.p_value >= 0) << c.constraint;
      if (c.p_value >= 0) {
        EXPECT_EQ(p.value(), c.p_value) << c.constraint;
      }
      EXPECT_EQ(p.poly_index(), c.p_index) << c.constraint;
      if (m.find_parameter("q") != nullptr) {
        EXPECT_FALSE(parameter(m, "q").is_constant());
        EXPECT_EQ(parameter(m, "q").poly_index(), 0u);
      }
      EXPECT_EQ(m.lower_bound_present(), c.lower_present) << c.constraint;
      EXPECT_EQ(m.upper_bound_present(), c.upper_present) << c.constraint;
      EXPECT_EQ(m.lower_bounds(), c.lower) << c.constraint;
      EXPECT_EQ(m.upper_bounds(), c.upper) << c.constraint;
    }
  }
}

// A fixed parameter between two free ones: the free ones take the
// dimensions 0 and 1 in list order, the fixed one the highest index.
TEST(Analysis, FixedParameterLeavesTheOthersTheirDimensions) {
  Parsed parsed(model_text("(p >= 1 and p <= 4 and q >= 3 and q <= 3 and r >= 0 and r <= 9)",
                           "transition t [p, r] when (true) { }\n"
                           "transition u [q, q] when (true) { }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  EXPECT_EQ(m.nparams(), 2u);
  EXPECT_EQ(m.nconstant_params(), 1u);
  EXPECT_EQ(parameter(m, "p").poly_index(), 0u);
  EXPECT_EQ(parameter(m, "r").poly_index(), 1u);
  EXPECT_TRUE(parameter(m, "q").is_constant());
  EXPECT_EQ(parameter(m, "q").value(), 3);
  EXPECT_EQ(parameter(m, "q").poly_index(), 2u);
  EXPECT_EQ(m.lower_bounds(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(m.upper_bounds(), (std::vector<int32_t>{4, 9}));
  EXPECT_TRUE(m.params_bounded());
}

// The copy names q first (t's interval) but keeps the parameters in the
// order the source declared them, p, q, r, as its analysis numbers them.
TEST(Analysis, FullCopyKeepsTheDeclarationOrder) {
  Parsed parsed(model_text("(p >= 1 and p <= 4 and q >= 6 and q <= 8 and r == 2)",
                           "transition t [q, p] when (true) { }\n"
                           "transition u [r, inf) when (true) { }"));
  ASSERT_TRUE(parsed.ok());
  CTS copy(parsed.model());
  std::vector<std::string> names;
  for (auto it = copy.parameters_begin(); it != copy.parameters_end(); ++it) {
    names.push_back(it->name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"p", "q", "r"}));
  EXPECT_EQ(parameter(copy, "p").poly_index(), 0u);
  EXPECT_EQ(parameter(copy, "q").poly_index(), 1u);
  EXPECT_TRUE(parameter(copy, "r").is_constant());
  EXPECT_EQ(parameter(copy, "r").value(), 2);
  EXPECT_EQ(copy.lower_bounds(), (std::vector<int32_t>{1, 6}));
  EXPECT_EQ(copy.upper_bounds(), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(copy.nparams(), 2u);
  EXPECT_EQ(copy.nconstant_params(), 1u);
}

// Without a parameter constraint as well: q, met only in a static loop of
// no iteration, is no parameter of the copy, and p takes dimension 0.
TEST(Analysis, FullCopyWithoutConstraintRenumbersTheParametersItHolds) {
  Parsed parsed(model_text("",
                           "for $i = 0, -1 { transition a [q, q] when (true) { } }\n"
                           "transition b [p, p] when (false) { }"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.model().nparams(), 2u);
  EXPECT_EQ(parameter(parsed.model(), "p").poly_index(), 1u);
  CTS copy(parsed.model());
  EXPECT_EQ(copy.find_parameter("q"), nullptr);
  EXPECT_EQ(copy.nparams(), 1u);
  EXPECT_EQ(parameter(copy, "p").poly_index(), 0u);
}

TEST(Analysis, LargestLowerBoundOfUnboundedIntervals) {
  struct Case {
    const char* constraint;
    const char* interval;
    bool present;
    int32_t value;  // checked when present, and for bounded intervals
  } cases[] = {
      {"(p >= 2 and p <= 7)", "[p, inf)", true, 7},
      {"(p >= 2 and p <= 7)", "[p + 3, inf)", true, 10},
      {"(p >= 2)", "[p, inf)", false, 0},
      {"", "[3, inf)", true, 3},
      {"(p >= 2 and p <= 7)", "[1, p]", false, -1},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text(c.constraint, std::string("transition t ") + c.interval +
                                               " when (true) { }"));
    ASSERT_TRUE(parsed.ok()) << c.interval;
    Transition& t = transition(parsed.model(), "t");
    EXPECT_EQ(t.lower_bound_max_present(), c.present) << c.interval;
    if (c.present || !t.interval().upper_infinite()) {
      EXPECT_EQ(t.lower_bound_max(), c.value) << c.interval;
    }
  }
}

// A bound that reads a state cell, directly, through an index or through a
// field, is refused; reads of constant memory are accepted.
TEST(Analysis, TimingConstraintsMustNotReadVariables) {
  const std::string declarations =
      "typedef struct { int lo; int hi; } R;\n"
      "const int[2] c = { 1, 2 };\n"
      "const R k = { 1, 3 };\n"
      "initially { int x = 0; int[2] a = { 1, 2 }; R r = { 1, 3 }; }\n";
  const char* const refused[] = {
      "[x, 5]", "[1, x + 1]", "[a[0], 5]", "[1, a[1]]", "[r.lo, 5]", "[1, r.hi]", "[c[x], 5]",
  };
  for (const char* interval : refused) {
    EXPECT_EXIT(Parsed(declarations + "transition t " + interval + " when (true) { }\n"
                       "check deadlock\n"),
                testing::ExitedWithCode(1),
                parse_test::literally(
                    "[error] Line 5: Error in transition t: cannot use variables in timing "
                    "constraints."))
        << interval;
  }
  // One model: the type table keeps R for the rest of the process.
  Parsed accepted(declarations +
                  "transition t1 [c[1], 5] when (true) { }\n"
                  "transition t2 [c[0] + 1, 5] when (true) { }\n"
                  "transition t3 [k.lo, k.hi] when (true) { }\n"
                  "transition t4 [c[k.lo], 5] when (true) { }\n"
                  "check deadlock\n");
  EXPECT_TRUE(accepted.ok());
}

// A constraint that no parameter valuation satisfies is refused at its
// line, written before the model or added by "with".
TEST(Analysis, EmptyParameterConstraintsAreRefused) {
  EXPECT_EXIT(Parsed(model_text("(p >= 3 and p <= 1)", "transition t [p, p] when (true) { }")),
              testing::ExitedWithCode(1),
              parse_test::literally("[error] Line 1: the parameter constraint holds for no "
                                    "valuation: (( p >= 3 ) and ( p <= 1 ))"));
  EXPECT_EXIT(Parsed("parameters (p >= 1 and q <= 2)\n"
                     "initially { int x = 0; }\n"
                     "transition t [p, q] when (true) { }\n"
                     "check deadlock with (p == 2)\n"
                     "check deadlock with (q >= 3)\n"),
              testing::ExitedWithCode(1),
              parse_test::literally("[error] Line 5: the parameter constraint holds for no "
                                    "valuation: "));
}

TEST(Analysis, TablesOfTheExample) {
  Parsed parsed(model_text("",
                           "transition T when (true) { x = 1; }\n"
                           "transition U when (x == 1) { }\n"
                           "transition V when (x == 2) { }\n"
                           "transition W when (y > 0) { }\n"
                           "transition Z when (true) { }\n"
                           "transition S when (true) { x = y; }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  EXPECT_EQ(ids(m.enabled_after(0)), (std::vector<uint32_t>{0, 1, 4, 5}));
  EXPECT_EQ(ids(m.disabled_after(0)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(ids(m.reevaluate_after(0)), (std::vector<uint32_t>{}));
  // S writes x from y: the guards on x must be evaluated again.
  EXPECT_EQ(ids(m.reevaluate_after(5)), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(ids(m.enabled_after(5)), (std::vector<uint32_t>{0, 4, 5}));
  // U writes nothing: it re-evaluates nothing and decides only constant guards.
  EXPECT_EQ(ids(m.reevaluate_after(1)), (std::vector<uint32_t>{}));
  EXPECT_EQ(ids(m.disabled_after(1)), (std::vector<uint32_t>{}));
}

// A call writes through its reference parameters wherever it is evaluated:
// in the value of an assignment or of an initialisation, in a condition.
// The firing's written cells hold x, so the guard on x is evaluated again.
TEST(Analysis, CallsInValuesAndConditionsWrite) {
  const char* actions[] = {
      "int c = bump(x);", "y = bump(x);", "y = 1 + bump(x);", "if (bump(x) > 9) { }",
      "if (bump(x) > 9) { } else { y = 1; }", "while (bump(x) < 0) { }",
      "int[2] a; a[bump(x) - 1] = 1;",
  };
  for (const char* action : actions) {
    Parsed parsed("int bump(int & r) { r = r + 1; return r; }\n" +
                  model_text("", std::string("transition T when (true) { ") + action +
                                     " }\ntransition U when (x == 1) { }"));
    ASSERT_TRUE(parsed.ok()) << action;
    CTS& m = parsed.model();
    EXPECT_EQ(transition(m, "T").written_variables().count(key(m, "x")), 1u) << action;
    EXPECT_EQ(ids(m.reevaluate_after(0)), (std::vector<uint32_t>{1})) << action;
  }
}

// An action or guard whose loop never ends on unknown values (here: on any
// values) is given up after a bounded amount of work: the action's written
// cells count as unknown, so the guards on them are evaluated again after
// it; a guard given up is unknown; the others keep their classes.
TEST(Analysis, CodeThatLoopsOnUnknownValuesIsGivenUp) {
  Parsed parsed("int spin(int n) { while (n == n) { n = n + 1; } return 1; }\n" +
                model_text("",
                           "transition T when (x == 5) { int i = 0; while (i >= 0) { i = (i + 1) "
                           "% 9; } x = 1; y = 2; }\n"
                           "transition U when (x == 1) { }\n"
                           "transition V when (y == 0 and spin(y) == 1) { y = 1; }\n"
                           "transition W when (true) { }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  EXPECT_EQ(ids(m.reevaluate_after(0)), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(ids(m.enabled_after(0)), (std::vector<uint32_t>{3}));
  // After V, y == 1 decides V's guard before its call.
  EXPECT_EQ(ids(m.reevaluate_after(2)), (std::vector<uint32_t>{}));
  EXPECT_EQ(ids(m.disabled_after(2)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(ids(m.enabled_after(2)), (std::vector<uint32_t>{3}));
  // The budget ends with the analysis: a later run has none.
  EXPECT_FALSE(execution_stack.budget_spent());
}

// A guard that tests which transition was fired changes with every firing,
// whatever the firing writes: it is evaluated again after each one.
TEST(Analysis, FiredTransitionGuardsAreEvaluatedAgainAfterEveryFiring) {
  Parsed parsed(model_text("",
                           "transition T when (true) { }\n"
                           "transition U when (T) { }\n"
                           "transition V when (x == 1 and T) { }\n"
                           "transition W when (true or T) { }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(ids(m.reevaluate_after(k)), (std::vector<uint32_t>{1, 2})) << k;
    EXPECT_EQ(ids(m.enabled_after(k)), (std::vector<uint32_t>{0, 3})) << k;
  }
}

// On random small models, for every pair (T, U) and every valuation of x
// and y in a small range: a guard in T's enabled-after list holds after T,
// one in its disabled-after set does not, and one in none of the three has
// the same value before and after T.
TEST(Analysis, TablesAgreeWithExhaustiveRuns) {
  const char* actions[] = {"", "x = 1;", "x = y;", "y = x + 1;", "x = 2; y = 0;", "y = y - x;"};
  const char* guards[] = {"true", "false", "x == 1", "x > 0", "y <= 1", "x == y", "x + y >= 2"};
  std::mt19937 random(17);
  for (int model = 0; model < 12; ++model) {
    std::string body;
    const int n = 3 + static_cast<int>(random() % 4);
    for (int i = 0; i < n; ++i) {
      body += "transition t" + std::to_string(i) + " when (" + guards[random() % 7] + ") { " +
              actions[random() % 6] + " }\n";
    }
    Parsed parsed(model_text("", body));
    ASSERT_TRUE(parsed.ok()) << body;
    CTS& m = parsed.model();
    std::vector<Transition*> ts;
    for (auto it = m.transitions_begin(); it != m.transitions_end(); ++it) ts.push_back(&*it);
    std::vector<uint8_t> before(m.variables().memory_size());
    std::vector<uint8_t> after(before.size());
    for (Transition* t : ts) {
      std::vector<int> where(ts.size(), 0);  // 1 reevaluate, 2 disabled, 3 enabled
      // Each entry lists indices in increasing order; the three are disjoint.
      const TableEntry tables[] = {m.reevaluate_after(t->id()), m.disabled_after(t->id()),
                                   m.enabled_after(t->id())};
      for (int k = 0; k < 3; ++k) {
        std::vector<uint32_t> entry = ids(tables[k]);
        EXPECT_TRUE(std::is_sorted(entry.begin(), entry.end()) &&
                    std::adjacent_find(entry.begin(), entry.end()) == entry.end())
            << body;
        for (uint32_t u : entry) {
          EXPECT_EQ(where[u], 0) << body;
          where[u] = k + 1;
        }
      }
      for (int x = -2; x <= 3; ++x) {
        for (int y = -2; y <= 3; ++y) {
          write(m, before.data(), "x", x);
          write(m, before.data(), "y", y);
          after = before;
          t->action().execute(after.data(), m.constant_image());
          for (Transition* u : ts) {
            const bool old_value = u->guard().evaluate(before.data(), m.constant_image()).bits();
            const bool new_value = u->guard().evaluate(after.data(), m.constant_image()).bits();
            const std::string what = t->name() + " then " + u->guard().to_string() + "\n" + body;
            switch (where[u->id()]) {
              case 3: EXPECT_TRUE(new_value) << what; break;
              case 2: EXPECT_FALSE(new_value) << what; break;
              case 0: EXPECT_EQ(old_value, new_value) << what; break;
              default: break;
            }
          }
        }
      }
    }
  }
}

// The tables by their definition, pair by pair: T's action run on an
// all-unknown memory, then every guard evaluated on its own copy of that
// memory; an unknown guard is evaluated again when it asks the state or
// reads a cell that T writes.
// Rows of the three tables: 0 evaluated again, 1 disabled, 2 enabled.
using Rows = std::vector<std::vector<uint32_t>>;
// The three entries of firing t, by that definition.
std::vector<std::vector<uint32_t>> pairwise_row(CTS& m, const Transition& t) {
  auto asks_the_state = [](const SExpression& e) {
    const std::vector<int64_t>& code = e.code();
    for (size_t pc = 0; pc < code.size();
         pc += 1 + static_cast<size_t>(opcode_operands(code[pc]))) {
      const auto op = static_cast<Opcode>(code[pc]);
      if (op == Opcode::DEADLOCK || op == Opcode::BOUNDED || op == Opcode::STEPS ||
          op == Opcode::SCBAD || op == Opcode::FIRED)
        return true;
    }
    return false;
  };
  std::vector<std::vector<uint32_t>> row(3);
  std::vector<uint8_t> after(std::max<uint64_t>(m.variables().memory_size(), 1), 0);
  t.action().execute(after.data(), m.constant_image());
  for (auto u = m.transitions_begin(); u != m.transitions_end(); ++u) {
    std::vector<uint8_t> memory = after;
    const RValue v = u->guard().evaluate(memory.data(), m.constant_image());
    bool meets = false;
    for (uint64_t k : u->guard_read_variables()) meets = meets || t.written_variables().count(k);
    const int kind = !v.known() ? ((asks_the_state(u->guard()) || meets) ? 0 : -1)
                                : (v.bits() == 0 ? 1 : 2);
    if (kind >= 0) row[kind].push_back(u->id());
  }
  return row;
}

std::vector<Rows> pairwise_tables(CTS& m) {
  std::vector<Rows> rows(3, Rows(m.ntrans()));
  for (auto t = m.transitions_begin(); t != m.transitions_end(); ++t) {
    std::vector<std::vector<uint32_t>> row = pairwise_row(m, *t);
    for (int kind = 0; kind < 3; ++kind) rows[kind][t->id()] = std::move(row[kind]);
  }
  return rows;
}

// The tables of the n transitions of m are those of the pairwise
// definition, for m, for a full copy of it, and for each analysed again.
void expect_tables_of_the_definition(CTS& m, int n, const std::string& text) {
  const std::vector<Rows> expected = pairwise_tables(m);
  CTS copy(m);
  for (CTS* c : {&m, &copy}) {
    for (int again = 0; again < 2; ++again) {
      for (uint32_t k = 0; k < static_cast<uint32_t>(n); ++k) {
        EXPECT_EQ(ids(c->reevaluate_after(k)), expected[0][k]) << k << "\n" << text;
        EXPECT_EQ(ids(c->disabled_after(k)), expected[1][k]) << k << "\n" << text;
        EXPECT_EQ(ids(c->enabled_after(k)), expected[2][k]) << k << "\n" << text;
      }
      c->analyse();
    }
  }
}

// The entries of firing k say no more than the definition and miss
// nothing it evaluates again: what they decide it decides the same way,
// what it evaluates again they evaluate again, and what they evaluate
// again it evaluates again or decides (guards too many to decide one by
// one while the model is read are left to the states). True when they
// leave to the states some guard that the definition decides.
bool expect_within_the_definition(CTS& m, uint32_t k, const std::string& text) {
  const std::vector<std::vector<uint32_t>> row = pairwise_row(m, *m.transition_array()[k]);
  const std::vector<uint32_t> again = ids(m.reevaluate_after(k));
  const std::vector<uint32_t> disabled = ids(m.disabled_after(k));
  const std::vector<uint32_t> enabled = ids(m.enabled_after(k));
  auto within = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
  };
  std::vector<uint32_t> reached = row[0];
  reached.insert(reached.end(), row[1].begin(), row[1].end());
  reached.insert(reached.end(), row[2].begin(), row[2].end());
  std::sort(reached.begin(), reached.end());
  EXPECT_TRUE(within(disabled, row[1])) << k << "\n" << text;
  EXPECT_TRUE(within(enabled, row[2])) << k << "\n" << text;
  EXPECT_TRUE(within(row[0], again)) << k << "\n" << text;
  EXPECT_TRUE(within(again, reached)) << k << "\n" << text;
  EXPECT_EQ(again.size() + disabled.size() + enabled.size(), reached.size()) << k << "\n" << text;
  return again.size() > row[0].size();
}

// On random models with arrays, calls, reference parameters, fired-
// transition tests, priorities and guards that write through a reference,
// the three tables are exactly those of the pairwise definition.
TEST(Analysis, TablesEqualThePairwiseDefinition) {
  const char* actions[] = {"",
                           "x = 1;",
                           "x = y;",
                           "y = x + 1;",
                           "a[1] = 2;",
                           "a[i] = 1;",
                           "i = 2;",
                           "put(y, 3);",
                           "x = inc(y);",
                           "r.f = x; r.g = 1;",
                           "if (x > 0) { y = 1; } else { a[0] = 3; }",
                           "x = 2; y = 0; i = 1;"};
  const char* guards[] = {"true",        "false",         "x == 1",      "y <= 1",
                          "a[1] == 2",   "a[i] > 0",      "inc(x) == 2", "t0",
                          "x == 1 and t0", "bump(y) > 3", "a[2] == 0 or x > 0",
                          "r.g == 1",    "x + y >= 2",    "deadlock or y > 0", "y == 0"};
  const char* priorities[] = {"", "", "[priority = 1] ", "[priority = y] "};
  const int nactions = sizeof actions / sizeof *actions;
  const int nguards = sizeof guards / sizeof *guards;
  std::mt19937 random(29);
  for (int model = 0; model < 40; ++model) {
    std::string text =
        "int inc(int n) { return n + 1; }\n"
        "void put(int & r, int v) { r = v; }\n"
        "int bump(int & r) { r = r + 1; return r; }\n"
        "initially { int x = 0; int y = 0; int i = 0; int[3] a = {0, 0, 0};\n"
        "  struct { int f; int g; } r; }\n";
    const int n = 2 + static_cast<int>(random() % 7);
    for (int k = 0; k < n; ++k) {
      std::string guard = guards[random() % nguards];
      if (k == 0 && guard.find("t0") != std::string::npos) guard = "x > 0";
      text += std::string("transition ") + priorities[random() % 4] + "t" + std::to_string(k) +
              " when (" + guard + ") { " + actions[random() % nactions] + " }\n";
    }
    text += "check deadlock\n";
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok()) << text;
    CTS& m = parsed.model();
    const std::vector<Rows> expected = pairwise_tables(m);
    for (uint32_t k = 0; k < static_cast<uint32_t>(n); ++k) {
      EXPECT_EQ(ids(m.reevaluate_after(k)), expected[0][k]) << k << "\n" << text;
      EXPECT_EQ(ids(m.disabled_after(k)), expected[1][k]) << k << "\n" << text;
      EXPECT_EQ(ids(m.enabled_after(k)), expected[2][k]) << k << "\n" << text;
    }
  }
}

// Random models whose guards compare cells with constants (the guards
// that the tables decide by groups: one comparison, or several joined by
// "and", with the constant on either side, on cells of several widths and
// an array element), beside guards without that form, constants, fired-
// transition tests and priorities; the actions store constants, copy or
// compute cells, or leave them unknown. Many transitions share a constant.
// The tables are those of the pairwise definition, for the model, for a
// full copy of it, and for the model analysed again.
TEST(Analysis, GroupedGuardTablesEqualThePairwiseDefinition) {
  std::mt19937 random(41);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const char* cells[] = {"x", "y", "b", "a[1]", "a[2]"};
  const char* ops[] = {"==", "!=", "<=", ">=", "<", ">"};
  auto atom = [&]() {
    const std::string c = std::to_string(pick(5) - 2);
    const std::string cell = cells[pick(5)];
    const std::string op = ops[pick(6)];
    return pick(4) == 0 ? c + " " + op + " " + cell : cell + " " + op + " " + c;
  };
  auto guard = [&]() -> std::string {
    switch (pick(10)) {
      case 0: return atom() + " and " + atom();
      case 1: return atom() + " and " + atom() + " and " + atom();
      case 2: return "x + y >= 1";
      case 3: return pick(2) == 0 ? "true" : "false";
      case 4: return "t0 and " + atom();
      case 5: return atom() + " or " + atom();
      default: return atom();
    }
  };
  const char* actions[] = {"x = 1;", "x = -1;", "y = 0;", "b = 2;", "a[1] = 1;", "a[2] = -2;",
                           "x = y;", "x = x + 1;", "a[i] = 0;", "x = 0; y = 2; b = -1;",
                           "if (y > 0) { x = 1; } else { x = 2; }", "", "b = x;",
                           "a[1] = 0; a[2] = 0;"};
  const int nactions = sizeof actions / sizeof *actions;
  const char* priorities[] = {"", "", "", "[priority = 1] ", "[priority = b] "};
  for (int model = 0; model < 60; ++model) {
    std::string text =
        "initially { int x = 0; int y = 0; int8_t b = 0; int i = 0; int[3] a = {0, 0, 0}; }\n";
    const int n = 2 + pick(model < 40 ? 10 : 40);
    for (int k = 0; k < n; ++k) {
      std::string g = guard();
      if (k == 0 && g.find("t0") != std::string::npos) g = atom();
      text += std::string("transition ") + priorities[pick(5)] + "t" + std::to_string(k) +
              " when (" + g + ") { " + actions[pick(nactions)] + " }\n";
    }
    text += "check deadlock\n";
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok()) << text;
    expect_tables_of_the_definition(parsed.model(), n, text);
  }
}

// The tables run an action only when a guard reads what it writes, and
// compile no other: an action that names a parameter without value is
// refused only when it fires, after the reading.
TEST(Analysis, ActionsNoGuardReadsAreNotCompiled) {
  Parsed parsed(model_text("(p >= 1 and p <= 3)", "transition t [p, 5] when (x == 0) { y = p; }"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.model().reevaluate_after(0).empty());
  EXPECT_EQ(ids(parsed.model().disabled_after(0)), std::vector<uint32_t>{});
}

// A full copy takes its source's tables; a copy with other inputs (a
// restricted copy, a job's model with a property's observers) has its own,
// which are those of the pairwise definition.
TEST(Analysis, CopiesShareTablesOnlyWhenBuiltFromTheSameInputs) {
  Parsed parsed(model_text("",
                           "transition a when (x == 0) { x = 1; }\n"
                           "transition b when (x == 1) { x = 0; y = 1; }\n"
                           "transition c when (y > 0) { }") +
                "check AF [0, 2] (x == 1)\n");
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  CTS copy(m);
  EXPECT_EQ(copy.member_positions(), m.member_positions());
  // The second job's model has the bounded property's observers.
  CTS& observed = *parsed.job(1).model();
  EXPECT_GT(observed.ntrans(), m.ntrans());
  EXPECT_NE(observed.member_positions(), m.member_positions());
  CTS reduced(m, CellSet{key(m, "x")}, {m.find_transition("a"), m.find_transition("b")});
  EXPECT_NE(reduced.member_positions(), m.member_positions());
  for (CTS* c : {&observed, &reduced}) {
    const std::vector<Rows> expected = pairwise_tables(*c);
    for (uint32_t k = 0; k < c->ntrans(); ++k) {
      EXPECT_EQ(ids(c->reevaluate_after(k)), expected[0][k]) << k;
      EXPECT_EQ(ids(c->disabled_after(k)), expected[1][k]) << k;
      EXPECT_EQ(ids(c->enabled_after(k)), expected[2][k]) << k;
    }
  }
}

// Every action decides every guard (t_k: x == k, then x = k + 1): each
// entry takes a few runs, whatever the number of transitions.
TEST(Analysis, AFiringThatDecidesEveryGuardTakesAFewRuns) {
  const int n = 3000;
  std::string body;
  for (int k = 0; k < n; ++k)
    body += "transition t" + std::to_string(k) + " when (x == " + std::to_string(k) + ") { x = " +
            std::to_string(k + 1) + "; }\n";
  Parsed parsed(model_text("", body));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  for (uint32_t k : {0u, 1u, 1500u, 2999u}) {
    const TableEntry disabled = m.disabled_after(k);
    const TableEntry enabled = m.enabled_after(k);
    EXPECT_TRUE(disabled.listed.empty() && enabled.listed.empty()) << k;
    EXPECT_LE(disabled.runs_last - disabled.runs_first, 2) << k;
    const bool last = k + 1 == static_cast<uint32_t>(n);
    EXPECT_EQ(disabled.size(), static_cast<size_t>(last ? n : n - 1)) << k;
    EXPECT_EQ(enabled.sorted(), last ? std::vector<uint32_t>{} : std::vector<uint32_t>{k + 1}) << k;
    EXPECT_TRUE(m.reevaluate_after(k).empty()) << k;
  }
}

// Guards grouped by a cell that also read another one (y == 1 and x == k):
// a firing that writes only the other cell has every one of them evaluated
// again, as one run of the member array, not the whole group one by one.
// Mixed with guards of the group that read a third cell, and with firings
// that write the group's cell, the tables are those of the pairwise
// definition.
TEST(Analysis, AGroupThatReadsAWrittenCellIsEvaluatedAgainAsARun) {
  {
    const int n = 3000;
    std::string body;
    for (int k = 0; k < n; ++k)
      body += "transition t" + std::to_string(k) + " when (y == 1 and x == " + std::to_string(k) +
              ") { x = " + std::to_string(k + 1) + "; }\n";
    Parsed parsed(model_text("", body));
    ASSERT_TRUE(parsed.ok());
    CTS& m = parsed.model();
    for (uint32_t k : {0u, 1500u, 2999u}) {
      const TableEntry again = m.reevaluate_after(k);
      EXPECT_TRUE(again.listed.empty()) << k;
      EXPECT_EQ(again.runs_last - again.runs_first, 1) << k;
      EXPECT_EQ(again.size(), static_cast<size_t>(n)) << k;
      EXPECT_TRUE(m.disabled_after(k).empty() && m.enabled_after(k).empty()) << k;
    }
  }

  std::string text = "initially { int x = 0; int y = 1; int z = 0; }\n";
  for (int k = 0; k < 150; ++k) {
    const std::string c = std::to_string(k % 7);
    const std::string other = k % 5 == 0 ? "z" : "x";
    const std::string g = k % 11 == 0 ? "y == " + c : "y == 1 and " + other + " == " + c;
    const std::string v = std::to_string(k % 9);
    const std::string actions[] = {"x = " + v + ";", "x = " + v + ";", "z = " + v + ";",
                                   "y = 1;", "y = 0; x = 2;", "y = z;"};
    const std::string& a = actions[k % 6];
    text += "transition t" + std::to_string(k) + " when (" + g + ") { " + a + " }\n";
  }
  text += "check deadlock\n";
  Parsed mixed(text);
  ASSERT_TRUE(mixed.ok()) << text;
  const std::vector<Rows> expected = pairwise_tables(mixed.model());
  CTS copy(mixed.model());
  for (CTS* c : {&mixed.model(), &copy}) {
    for (uint32_t k = 0; k < 150; ++k) {
      EXPECT_EQ(ids(c->reevaluate_after(k)), expected[0][k]) << k;
      EXPECT_EQ(ids(c->disabled_after(k)), expected[1][k]) << k;
      EXPECT_EQ(ids(c->enabled_after(k)), expected[2][k]) << k;
    }
  }
}

// Random models over arrays read and written at indices the state
// computes (one or two dimensions, several widths, a row of a matrix, two
// arrays of one stride side by side, whose cells form one run when both
// are read), beside static elements, scalars and guards that are not a
// plain comparison of a cell with constants (x + 0 == c). The tables are
// those of the pairwise definition, for the model, a full copy and the
// model analysed again.
TEST(Analysis, TablesOverArraysAtComputedIndicesEqualThePairwiseDefinition) {
  std::mt19937 random(61);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto c = [&]() { return std::to_string(pick(5) - 1); };
  auto guard = [&]() -> std::string {
    switch (pick(16)) {
      case 0: return "a[i] == " + c();
      case 1: return "a[i] + 0 > " + c();
      case 2: return "x + 0 == " + c();
      case 3: return "a[1] == " + c();
      case 4: return "e[j] != " + c();
      case 5: return "m[i][j] == " + c();
      case 6: return "m[1][j] >= " + c();
      case 7: return "a[i] == d[j]";
      case 8: return "x == " + c();
      case 9: return "d[2] == " + c() + " and x > " + c();
      case 10: return "a[i] + d[0] == " + c();
      case 11: return "t0 and a[j] > 0";
      case 12: return pick(2) == 0 ? "true" : "false";
      case 13: return "a[i] == " + c() + " or true";
      case 14: return "m[j][1] < " + c();
      default: return "d[i] == " + c();
    }
  };
  auto action = [&]() -> std::string {
    switch (pick(16)) {
      case 0: return "a[i] = " + c() + ";";
      case 1: return "a[1] = " + c() + ";";
      case 2: return "i = " + std::to_string(pick(2)) + ";";
      case 3: return "i = 1; a[i] = " + c() + ";";
      case 4: return "a[i] = a[i] + 1;";
      case 5: return "e[j] = " + c() + ";";
      case 6: return "m[i][j] = " + c() + ";";
      case 7: return "m[1][2] = " + c() + ";";
      case 8: return "d[j] = " + c() + ";";
      case 9: return "x = " + c() + ";";
      case 10: return "for (int k = 0; k < 4; k++) { a[k] = " + c() + "; }";
      case 11: return "j = i;";
      case 12: return "if (x > 0) { a[i] = 1; } else { d[0] = 2; }";
      case 13: return "x = a[i];";
      case 14: return "j = 1; m[1][j] = " + c() + ";";
      default: return "";
    }
  };
  for (int model = 0; model < 80; ++model) {
    std::string text =
        "initially { int x = 0; int i = 0; int j = 0; int[4] a = {0, 0, 0, 0};\n"
        "  int[3] d = {0, 0, 0}; int8_t[3] e = {0, 0, 0}; int[2][3] m; }\n";
    const int n = 2 + pick(model < 60 ? 10 : 40);
    for (int k = 0; k < n; ++k) {
      std::string g = guard();
      if (k == 0 && g.find("t0") != std::string::npos) g = "x == 1";
      text += "transition t" + std::to_string(k) + " when (" + g + ") { " + action() + " }\n";
    }
    text += "check deadlock\n";
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok()) << text;
    expect_tables_of_the_definition(parsed.model(), n, text);
  }
}

// Thousands of guards over an array at an index the state computes (a[i]
// == k, firing a[i] = k + 1), of guards that are not a plain comparison (y
// + 0 == k, firing y = k) and over a second array, declared in turn: a
// firing of each family has exactly the guards of its family evaluated
// again, as one run of the member array, and nothing else; a firing that
// writes one static element of the first array reaches its whole family,
// and one that writes nothing a guard reads reaches none. The entries are
// those the definition allows, firing by firing.
TEST(Analysis, ManyGuardsOverAComputedIndexAreEvaluatedAgainAsOneRun) {
  const int per_family = 1000;
  std::string text =
      "initially { int[1000] a; int[50] b; int i = 0; int j = 0; int y = 0; int z = 0; }\n";
  std::vector<uint32_t> family[3];
  uint32_t id = 0;
  for (int k = 0; k < per_family; ++k) {
    const std::string s = std::to_string(k);
    const std::string next = std::to_string(k + 1);
    text += "transition a" + s + " when (a[i] == " + s + ") { a[i] = " + next + "; }\n";
    text += "transition y" + s + " when (y + 0 == " + s + ") { y = " + next + "; }\n";
    text += "transition b" + s + " when (b[j] > " + s + ") { b[j] = " + s + "; }\n";
    for (int f = 0; f < 3; ++f) family[f].push_back(id++);
  }
  text += "transition s when (true) { a[3] = 7; }\n";
  text += "transition w when (true) { z = 1; }\n";
  text += "check deadlock\n";
  Parsed parsed(text);
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  const uint32_t s = id, w = id + 1;
  for (int f = 0; f < 3; ++f) {
    for (uint32_t k : {family[f][0], family[f][567], family[f].back()}) {
      const TableEntry again = m.reevaluate_after(k);
      EXPECT_TRUE(again.listed.empty()) << k;
      EXPECT_EQ(again.runs_last - again.runs_first, 1) << k;
      EXPECT_EQ(again.sorted(), family[f]) << k;
      EXPECT_TRUE(m.disabled_after(k).empty()) << k;
      EXPECT_EQ(ids(m.enabled_after(k)), (std::vector<uint32_t>{s, w})) << k;
      expect_within_the_definition(m, k, "");
    }
  }
  EXPECT_EQ(m.reevaluate_after(s).sorted(), family[0]);
  EXPECT_EQ(m.reevaluate_after(s).runs_last - m.reevaluate_after(s).runs_first, 1);
  expect_within_the_definition(m, s, "");
  EXPECT_TRUE(m.reevaluate_after(w).empty());
  expect_within_the_definition(m, w, "");
}

// Large random models of the shapes above, where a firing reaches more
// guards than the tables evaluate one by one: firing by firing, the
// entries stay within the definition.
TEST(Analysis, LargeTablesStayWithinThePairwiseDefinition) {
  std::mt19937 random(67);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  for (int model = 0; model < 3; ++model) {
    std::string text =
        "initially { int x = 0; int i = 0; int[8] a = {0, 0, 0, 0, 0, 0, 0, 0}; int[3] d; }\n";
    const int n = 1200;
    for (int k = 0; k < n; ++k) {
      const std::string v = std::to_string(pick(6) - 1);
      const std::string guards[] = {"a[i] == " + v, "x + 0 == " + v, "x == " + v,
                                    "x >= 0 and a[2] == " + v, "a[" + std::to_string(pick(8)) +
                                    "] + 0 != " + v, "x + 0 == " + v + " or true"};
      const std::string actions[] = {"a[i] = " + v + ";", "x = " + v + ";",
                                     "i = " + std::to_string(pick(3)) + ";",
                                     "a[" + std::to_string(pick(8)) + "] = " + v + ";",
                                     "x = 1; a[2] = " + v + ";", "d[i] = 1;"};
      text += "transition t" + std::to_string(k) + " when (" + guards[pick(6)] + ") { " +
              actions[pick(6)] + " }\n";
    }
    text += "check deadlock\n";
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok());
    CTS& m = parsed.model();
    int left = 0;
    for (int sample = 0; sample < 25; ++sample)
      left += expect_within_the_definition(m, static_cast<uint32_t>(pick(n)),
                                           "model " + std::to_string(model));
    EXPECT_GT(left, 0) << "model " << model;
  }
}

// The tables take time linear in the guards' reads and writes: on a chain
// of n transitions, where t_i reads v_i and writes v_i and v_(i+1), each
// guard is evaluated a few times (its call prints a line each time), not
// once per transition as pair by pair (n * n lines).
TEST(Analysis, GuardsOfAChainAreEvaluatedAFewTimesEach) {
  const int n = 300;
  std::string text = "int probe(int x) { __log 7; return x; }\ninitially {";
  for (int i = 0; i < n; ++i) text += " int8_t v" + std::to_string(i) + " = 0;";
  text += " }\n";
  for (int i = 0; i + 1 < n; ++i) {
    const std::string v = "v" + std::to_string(i);
    text += "transition t" + std::to_string(i) + " when (probe(" + v + ") == 1) { " + v +
            " = 0; v" + std::to_string(i + 1) + " = 1; }\n";
  }
  text += "check deadlock\n";
  // The model is analysed once while read: its copy for the next job and
  // the job's own analysis take the tables built then.
  testing::internal::CaptureStdout();
  long lines = 0;
  {
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok());
    const std::string out = testing::internal::GetCapturedStdout();
    lines = std::count(out.begin(), out.end(), '\n');
    testing::internal::CaptureStdout();
    parsed.model().analyse();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_GE(lines, n - 1);  // every guard is evaluated
  EXPECT_LT(lines, 8 * n);
}

TEST(Analysis, ComputationModes) {
  struct Case {
    const char* body;
    uint32_t mode;
  } cases[] = {
      {"transition a when (true) { }\ntransition b [0, inf) when (true) { }", 0},
      {"transition a when (true) { }\ntransition b [1, 2] when (true) { }", 1},
      {"transition a (0, inf) when (true) { }", 1},
      {"transition [speed = 0] a when (true) { }", 2},
      {"transition [speed = 0] a [1, 2] when (true) { }\ntransition b [1, 3] when (true) { }", 2},
      {"transition a [p, 5] when (true) { }", 3},
      {"transition a [1, p] when (true) { }\ntransition b [1, 2] when (true) { }", 3},
      {"transition a [p, 5] when (true) { }\ntransition [speed = 0] b when (true) { }", 4},
      {"transition [speed = 0] b when (true) { }\ntransition a [p, 5] when (true) { }", 4},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text("", c.body));
    ASSERT_TRUE(parsed.ok()) << c.body;
    EXPECT_EQ(parsed.model().computation_mode(), c.mode) << c.body;
  }
  // A parameter fixed by the constraint is no parameter of the timing.
  Parsed fixed(model_text("(p == 4)", "transition a [p, 5] when (true) { }"));
  ASSERT_TRUE(fixed.ok());
  EXPECT_EQ(fixed.model().computation_mode(), 1u);
}

TEST(Analysis, RelevantTransitionsInOnePass) {
  Parsed parsed(model_text("",
                           "transition a when (true) { y = x; }\n"
                           "transition b when (true) { x = y; }\n"
                           "transition c when (true) { y = 1; }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  CellSet extended;
  std::vector<Transition*> relevant;
  m.relevant_transitions(CellSet{key(m, "x")}, extended, relevant);
  ASSERT_EQ(relevant.size(), 1u);
  EXPECT_EQ(relevant[0]->name(), "b");
  EXPECT_EQ(extended, (CellSet{key(m, "x"), key(m, "y")}));
}

TEST(LinearForms, OfIntervalBounds) {
  struct Case {
    const char* bound;
    const char* form;
  } cases[] = {
      {"3 * p + 1", "1 + 3*A"},
      {"p * 4", "4*A"},
      {"p / 2", "A ( /2 )"},
      {"7 % 3", "1"},
      {"10 - p", "10 - A"},
      {"(p + p) / 2", "A"},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text("", std::string("transition t [") + c.bound + ", inf) when (true) { }"));
    ASSERT_TRUE(parsed.ok()) << c.bound;
    CTS& m = parsed.model();
    std::vector<uint8_t> memory(m.variables().memory_size());
    std::unique_ptr<LinearExpression> e(
        transition(m, "t").interval().lower().linear_expression(memory.data(), m.constant_image()));
    EXPECT_EQ(e->to_string(), c.form) << c.bound;
  }
}

// A bound p + 2 - 1 + 2 - 1 ... of 20,000 operators: its linear form and its
// parameter abstraction go along the chain (on a small stack).
TEST(LinearForms, LongChainOfOperators) {
  testing_support::on_small_stack([] {
    std::string bound = "p";
    for (int i = 0; i < 20000; ++i) bound += i % 2 == 0 ? " + 2" : " - 1";
    Parsed parsed(model_text("(p >= 3 and p <= 7)",
                             "transition t [" + bound + ", inf) when (true) { }"));
    ASSERT_TRUE(parsed.ok());
    CTS& m = parsed.model();
    std::vector<uint8_t> memory(m.variables().memory_size());
    std::unique_ptr<LinearExpression> e(
        transition(m, "t").interval().lower().linear_expression(memory.data(), m.constant_image()));
    EXPECT_EQ(e->to_string(), "10000 + A");
    std::unique_ptr<CTS> free = CTS::abstract_parameters(m);
    const SExpression& lower = free->find_transition("t")->interval().lower();
    EXPECT_FALSE(lower.has_unbound_parameter());
    EXPECT_EQ(lower.evaluate(nullptr, free->constant_image()).to_integer(), 10003);
  });
}

TEST(LinearForms, Refusals) {
  struct Case {
    const char* constraint;
    const char* message;
  } cases[] = {
      {"(p * q <= 3)", "[error] Line 1: only linear constraints are allowed with parameters: ( p * q )"},
      {"(2 / p <= 3)", "[error] Line 1: only linear constraints are allowed with parameters: ( 2 / p )"},
      {"(p % 3 == 0)", "[error] Line 1: only linear constraints are allowed with parameters: ( p % 3 )"},
      {"(min(p, 1) <= 3)", "[error] Line 1: cannot use this operator with parameters: min ( p, 1 )"},
      {"(min(1, 2) <= p)", "[error] Line 1: cannot use this operator with parameters: min ( 1, 2 )"},
      {"(false)", "[error] Line 1: the parameter constraint holds for no valuation: false"},
      {"(p <= 1 and p >= 2)",
       "[error] Line 1: the parameter constraint holds for no valuation: (( p <= 1 ) and ( p >= 2 ))"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(Parsed(model_text(c.constraint, "transition t [p, 5] when (true) { }")),
                testing::ExitedWithCode(1), parse_test::literally(c.message))
        << c.constraint;
  }
}

TEST(Copies, RestrictedCopy) {
  Parsed parsed(model_text("",
                           "transition a when (x > 0) { y = x; x = 0; }\n"
                           "transition b when (true) { x = y; }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  const CellSet only_x{key(m, "x")};
  CTS empty(m, only_x, {});
  EXPECT_EQ(empty.ntrans(), 0u);
  EXPECT_EQ(empty.variables().count(), 1u);
  EXPECT_EQ(empty.variables().begin()->name(), "x");
  EXPECT_TRUE(empty.enabled_after(0).empty());

  // Only a: its action keeps the write of x and drops that of y.
  CTS reduced(m, only_x, {m.find_transition("a")});
  ASSERT_EQ(reduced.ntrans(), 1u);
  Transition& a = *reduced.transitions_begin();
  EXPECT_EQ(a.name(), "a");
  EXPECT_EQ(a.id(), 0u);
  EXPECT_EQ(reduced.find_transition("a"), &a);
  EXPECT_EQ(a.written_variables(), (CellSet{reduced.find("x")->flag_offset()}));
  EXPECT_EQ(ids(reduced.disabled_after(0)), (std::vector<uint32_t>{0}));
}

// A reduced model keeps some state variables only; the functions its
// guards and actions call still need their parameters and locals.
TEST(Copies, RestrictedCopyKeepsWhatFunctionsNeed) {
  Parsed parsed("int inc(int a) { int b = a + 1; return b; }\n"
                "void unused(int c) { }\n"
                "initially { int x = 0; int y = 0; }\n"
                "transition a when (inc(x) > 1) { x = inc(x); y = inc(y); }\n"
                "check deadlock\n");
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  CTS reduced(m, CellSet{key(m, "x")}, {m.find_transition("a")});
  std::vector<uint8_t> memory(reduced.variables().memory_size(), 0);
  write(reduced, memory.data(), "x", 1);
  const Transition& a = *reduced.find_transition("a");
  EXPECT_EQ(a.guard().evaluate(memory.data(), reduced.constant_image()).to_integer(), 1);
  a.action().execute(memory.data(), reduced.constant_image());
  EXPECT_EQ(reduced.find("x")->value_string(memory.data()), "2");
  EXPECT_EQ(a.action().to_string(), "{ x = inc(x); nop; }");
  EXPECT_EQ(reduced.variables().state_size(), 5u);
}

TEST(Copies, ParameterFreeCopy) {
  struct Case {
    const char* constraint;
    const char* interval;
    const char* abstracted;
  } cases[] = {
      {"(p >= 2 and p <= 7)", "[p, 10]", "[ 2, 10 ]"},
      {"(p >= 2)", "[1, p]", "[ 1, inf ["},
      {"(p >= 2 and p <= 9)", "[1, 10 - p]", "[ 1, ( 10 - 2 ) ]"},
      {"(p >= 2 and p <= 9)", "[10 - p, 20]", "[ ( 10 - 9 ), 20 ]"},
      {"(p >= 2 and p <= 9)", "[0, -3 * p]", "[ 0, ( ( 0 - 3 ) * 2 ) ]"},
      {"(p <= 9)", "[0, -3 * p]", "[ 0, inf ["},
      {"(p >= 2)", "[0, p + 5]", "[ 0, inf ["},
      // Unbounded below, a lower end admits every date from 0 on.
      {"(p <= 9)", "[p + 5, 20]", "[ 0, 20 ]"},
      {"(p <= 9)", "(p - 3, 4]", "[ 0, 4 ]"},
      {"(p <= 9)", "[0, 10 - p]", "[ 0, inf ["},
      {"(p <= 9)", "[0, 10 - 2 * p]", "[ 0, inf ["},
      {"(q >= 1)", "[p, p + 2]", "[ 0, inf ["},
      {"(q >= 1)", "[p, inf)", "[ 0, inf ["},
      {"(p == 4 and q >= 1 and q <= 3)", "[p, q + p]", "[ 4, ( 3 + 4 ) ]"},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text(c.constraint, std::string("transition t ") + c.interval +
                                               " when (true) { }"));
    ASSERT_TRUE(parsed.ok()) << c.interval;
    std::unique_ptr<CTS> free = CTS::abstract_parameters(parsed.model());
    EXPECT_EQ(free->find_transition("t")->interval().to_string(), c.abstracted) << c.interval;
    EXPECT_EQ(free->nparams(), 0u);
    EXPECT_EQ(free->nconstant_params(), 0u);
    EXPECT_TRUE(free->parameter_constraint().is_null());
    EXPECT_LT(free->computation_mode(), 3u) << c.interval;
  }
}

// The parameter-free copy empties its parameter list, yet a cost or any
// expression other than a firing interval may still name a parameter: the
// parameter objects must outlive the list (run under the sanitizers).
TEST(Copies, ParameterFreeCopyKeepsNamedParametersAlive) {
  Parsed parsed(model_text("(p >= 2 and p <= 7)",
                           "transition [cost = p + 1] t [p, 10] when (true) { }"));
  ASSERT_TRUE(parsed.ok());
  std::unique_ptr<CTS> free = CTS::abstract_parameters(parsed.model());
  EXPECT_EQ(free->nparams(), 0u);
  EXPECT_EQ(free->parameters_begin(), free->parameters_end());
  EXPECT_EQ(free->find_parameter("p"), nullptr);
  const Transition& t = *free->find_transition("t");
  EXPECT_EQ(t.interval().to_string(), "[ 2, 10 ]");
  EXPECT_EQ(t.cost().to_string(), "( p + 1 )");
  EXPECT_TRUE(t.cost().has_unbound_parameter());
  EXPECT_TRUE(free->has_cost());
  CTS again(*free);
  EXPECT_EQ(again.find_transition("t")->cost().to_string(), "( p + 1 )");
}

// Fired-transition tests in guards: each job's model is a copy whose tests
// name its own transitions, also after the source model is gone.
TEST(Copies, FiredTransitionTestsFollowTheCopy) {
  Parsed parsed("initially { int x = 0; }\n"
                "transition a when (true) { x = 1; }\n"
                "transition b when (a) { }\n"
                "check deadlock\ncheck deadlock\n");
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed.job_count(), 2u);
  for (size_t j = 0; j < 2; ++j) {
    CTS& m = *parsed.job(j).model();
    const auto* test = static_cast<const property::FiredTransition*>(
        m.find_transition("b")->guard().expression());
    EXPECT_EQ(test->transition(), m.find_transition("a")) << j;
  }
  EXPECT_NE(parsed.job(0).model(), parsed.job(1).model());
  // The job loop deletes each job (and its model) before the next one runs.
  delete parse_context->jobs[0];
  parse_context->jobs[0] = nullptr;
  const SExpression& guard = parsed.job(1).model()->find_transition("b")->guard();
  EXPECT_EQ(guard.to_string(), "a");
  EXPECT_EQ(guard.code(), (std::vector<int64_t>{static_cast<int64_t>(Opcode::FIRED), 0}));
}

TEST(Copies, ParameterAbstractionRefusals) {
  Parsed parsed(model_text("(p >= 1 and p <= 2 and q >= 1 and q <= 2)",
                           "transition t [0, p + q] when (true) { }"));
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  // Bounds that read x, or multiply two parameters, are refused by the
  // analysis: these are built by hand.
  auto x = [&m] { return new lexpression::RLValue(new lexpression::LValue(m.find("x"), 1), 1); };
  auto p = [&m] { return new lexpression::Parameter(m.find_parameter("p"), 1); };
  auto q = [&m] { return new lexpression::Parameter(m.find_parameter("q"), 1); };
  struct Case {
    LExpression* node;
    const char* message;
  } cases[] = {
      {new lexpression::Multiplication(p(), q(), 1),
       "[error] Parameter abstraction requires constant coefficients for multiplication."},
      {new lexpression::Multiplication(x(), p(), 1),
       "[error] Parameter abstraction requires constant coefficients for multiplication."},
      {new lexpression::Division(p(), x(), 1),
       "[error] Parameter abstraction requires constant coefficients for division."},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.node->parameter_abstraction(m, false, m.lower_bound_present(),
                                              m.upper_bound_present(), m.lower_bounds(),
                                              m.upper_bounds()),
                testing::ExitedWithCode(1), parse_test::literally(c.message));
    delete c.node;
  }
}

TEST(LinearForms, ConstraintsAsPolyhedra) {
  struct Case {
    const char* constraint;
    LinearExpression form;  // the expected set is form op 0 in two dimensions
    int op;                 // 0 >=, 1 >, 2 =, 3 <=, 4 <; -1 universe
    unsigned disjuncts;
  } cases[] = {
      {"(p <= 5)", Var(0) - 5, 3, 1},
      {"(5 < p)", 5 - Var(0), 4, 1},
      // (p == 5 would fix p, which then reads as the constant 5.)
      {"(p == q + 1)", Var(0) - Var(1) - 1, 2, 1},
      {"(p != 5)", Var(0) - 5, -3, 2},
      {"(true)", LinearExpression(), -1, 1},
      // ((false) holds for no valuation: refused, see Refusals.)
      {"(not (p > 5))", Var(0) - 5, 3, 1},
      {"(p >= 1 and p <= 5)", Var(0) - 5, -4, 1},
      {"(p <= 5 or p <= 3)", Var(0) - 5, 3, 1},
  };
  for (const Case& c : cases) {
    Parsed parsed(model_text(c.constraint, "transition t [p, 9] when (true) { }"));
    ASSERT_TRUE(parsed.ok()) << c.constraint;
    CTS& m = parsed.model();
    ASSERT_FALSE(m.find_parameter("p")->is_constant()) << c.constraint;
    std::unique_ptr<Polyhedron> poly(
        m.parameter_constraint().linear_constraint(nullptr, m.constant_image(), 2));
    EXPECT_EQ(poly->space_dimension(), 2u) << c.constraint;
    EXPECT_EQ(poly->size(), c.disjuncts) << c.constraint;
    if (c.op == -1) {
      EXPECT_TRUE(poly->is_universe()) << c.constraint;
    } else if (c.op == -3) {
      EXPECT_FALSE(poly->intersects(Polyhedron(c.form, 2, 2))) << c.constraint;
      EXPECT_TRUE(poly->contains(Polyhedron(c.form, 1, 2))) << c.constraint;
      EXPECT_TRUE(poly->contains(Polyhedron(c.form, 4, 2))) << c.constraint;
    } else if (c.op == -4) {
      Polyhedron expected(Var(0) - 5, 3, 2);
      expected.add_constraint(Var(0) - 1, 0);
      EXPECT_TRUE(poly->equals(expected)) << c.constraint;
    } else {
      EXPECT_TRUE(poly->equals(Polyhedron(c.form, c.op, 2)))
          << c.constraint << " " << poly->to_string() << " vs " << Polyhedron(c.form, c.op, 2);
    }
  }
  // false is the empty set, without disjuncts (a model refuses it as its
  // parameter constraint).
  std::unique_ptr<Polyhedron> none(lconstraint::False(1).linear_constraint(nullptr, nullptr, 2));
  EXPECT_TRUE(none->is_empty());
  EXPECT_EQ(none->size(), 0u);
}

// The cost rate is refused when negative unless negative costs are allowed;
// the message carries the line of the rate's expression, which is the line
// of the token that ended it (the parser's lookahead, "check" here).
TEST(AnalysisDeathTest, NegativeCostRate) {
  const std::string text =
      "initially { int x = 1; }\n"
      "transition t when (x == 1) { x = 0; }\n"
      "cost_rate x - 2\n"
      "check deadlock\n";
  Parsed parsed(text);
  ASSERT_TRUE(parsed.ok());
  CTS& m = parsed.model();
  std::vector<uint8_t> memory(m.variables().memory_size());
  memory[0] = 1;  // x = 1, known
  memory[4] = 1;
  EXPECT_EQ(m.cost_rate(memory.data(), false), -1);
  EXPECT_EXIT(m.cost_rate(memory.data(), true), ::testing::ExitedWithCode(1),
              parse_test::literally(
                  "[error] Line 3: with the current options, the local time cost cannot be "
                  "negative (-1)"));
}
