// The grammar driven on in-memory inputs: the objects its actions build.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobs/property_job.hpp"
#include "jobs/simulation_job.hpp"
#include "language/function.hpp"
#include "language/instruction.hpp"
#include "language/property.hpp"
#include "language/type_table.hpp"
#include "model/transition.hpp"
#include "parse_helper.hpp"
#include "jobs/guided_search.hpp"
#include "properties/temporal.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// The cast is unchecked, so pass a job that came from a check analysis. A simulate job goes
// through a cast to SimulationJob instead, and reading it here would be undefined behaviour.
const Property& property_of(const Job& job) {
  return *static_cast<const PropertyJob&>(job).property();
}

// Two record types written in place are the same type when their fields agree in name, type and
// order. Swapping a and b gives another type, and a typedef of the same shape keeps an id of its
// own.
TEST(Grammar, RecordTypesAreSharedByShapeAndTypedefsGetTheirOwnId) {
  Parsed p(
      "typedef struct { int a; uint8_t b; } GrRec;\n"
      "initially { struct { int a; uint8_t b; } r; struct { uint8_t b; int a; } s; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  // The generated name lists the fields in declaration order with the resolved type names, so int
  // is looked up as int32_t. The lookup goes through the global table, not through the parsed
  // model.
  const Type* shape = type_table.find("struct {a:int32_t,b:uint8_t}");
  const Type* swapped = type_table.find("struct {b:uint8_t,a:int32_t}");
  const Type* alias = type_table.find("GrRec");
  // The three lookups are asserted before use because alias and shape are dereferenced further
  // down, and a missing name gives a null pointer.
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(swapped, nullptr);
  ASSERT_NE(alias, nullptr);
  // Types are compared by address here: a variable must hold the very entry that the table
  // returns, not an equal copy.
  EXPECT_EQ(p.model().find("r")->type(), shape);
  EXPECT_EQ(p.model().find("s")->type(), swapped);
  EXPECT_NE(alias->id(), shape->id());
}

// In int[2][3] the first size is the outermost: two elements, each an array of three int32_t. The
// generated name wraps the element's name in parentheses and puts the size after it, which gives
// (int32_t)[3] and then ((int32_t)[3])[2].
TEST(Grammar, GeneratedTypeNames) {
  Parsed p(
      "typedef int[2][3] GrMatrix;\n"
      "typedef enum { GR_RED, GR_GREEN } GrColour;\n"
      "initially { }\ncheck deadlock\n");
  ASSERT_TRUE(p.ok());
  // The typedef names a copy of the array type, which is found by element
  // and size and spells its name when asked.
  const auto* named = dynamic_cast<const Array*>(type_table.find("GrMatrix"));
  ASSERT_NE(named, nullptr);
  const auto* inner = dynamic_cast<const Array*>(named->element_type());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->name(), "(int32_t)[3]");
  EXPECT_EQ(inner->count(), 3u);
  // The lookup takes the element type by pointer, so it needs the inner type reached through the
  // typedef. It finds the generated array type, whose name is the spelled-out one rather than
  // GrMatrix.
  const auto* outer = dynamic_cast<const Array*>(type_table.find_array(inner, 2));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->count(), 2u);
  EXPECT_EQ(outer->name(), "((int32_t)[3])[2]");
  EXPECT_EQ(outer->to_string(), "((int32_t)[3])[2]");
  // An enumeration without a name of its own is entered under one built from its enumerators in
  // order, each followed by an underscore.
  EXPECT_NE(type_table.find("#tivak_enum_GR_RED_GR_GREEN_"), nullptr);
}

// An enumerator's value is its index in one byte: 256 enumerators fit, a
// 257th is refused rather than given the value of the first.
TEST(Grammar, TwoHundredFiftySixEnumeratorsFitOneByte) {
  std::string names;
  // The first name goes in without a comma, so the list reads GW0, GW1 and so on up to GW255.
  for (int i = 0; i < 256; ++i) names += (i ? ", GW" : "GW") + std::to_string(i);
  Parsed p("typedef enum { " + names + " } GrWide;\ninitially { }\ncheck deadlock\n");
  ASSERT_TRUE(p.ok());
  // The rows take both ends of the range: 255 is the largest value a uint8_t holds, and 0 and 1
  // are the values that a wrapped index would repeat.
  struct Case {
    const char* name;
    uint8_t value;
  } cases[] = {{"GW0", 0}, {"GW1", 1}, {"GW255", 255}};
  for (const Case& c : cases) {
    const Variable* v = p.model().find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    // The offsets below index the constant image, which is right only for a variable that lives in
    // constant memory, so this must stop the test when it fails.
    ASSERT_TRUE(v->in_constant_memory());
    const uint8_t* image = p.model().constant_image();
    EXPECT_EQ(image[v->offset()], c.value) << c.name;
    // Beside its value a variable has a flag byte, and 1 there marks the value as known. An
    // enumerator needs both bytes set to be usable as a constant.
    EXPECT_EQ(image[v->flag_offset()], 1) << c.name;
  }
}

TEST(GrammarDeathTest, A257thEnumeratorIsRefused) {
  std::string names;
  // One more name than the largest accepted list: the last one is GW256, whose index no longer
  // fits in a byte.
  for (int i = 0; i < 257; ++i) names += (i ? ", GW" : "GW") + std::to_string(i);
  // The comment on the first line of the input pushes the typedef to the second, so the expected
  // message also shows that comment lines are counted. The parse runs in the child process of the
  // death test, and its exit leaves the test runner alive.
  EXPECT_EXIT(parse_test::parse_or_exit("// wide\ntypedef enum { " + names +
                                        " } GrWide;\ninitially { }\ncheck deadlock\n"),
              ::testing::ExitedWithCode(1),
              parse_test::literally(
                  "Line 2: an enumeration has 257 enumerators, out of range: it may have at most 256"));
}

// A brace list may follow the structure of the type or simply give its scalars in order: {1, {2,
// 3}} and {1, 2, 3} both fill a, b[0] and b[1].
TEST(Grammar, NestedAndFlatBraceListsGiveTheSameConstant) {
  Parsed p(
      "typedef struct { int a; int[2] b; } GrPair;\n"
      "initially { const GrPair n = {1, {2, 3}}; const GrPair f = {1, 2, 3}; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const Variable* n = p.model().find("n");
  const Variable* f = p.model().find("f");
  // Both constants have to be in constant memory before their offsets can be applied to the image
  // that the comparison reads.
  ASSERT_TRUE(n->in_constant_memory());
  ASSERT_TRUE(f->in_constant_memory());
  const uint8_t* image = p.model().constant_image();
  uint64_t size = n->type()->total_size();
  EXPECT_EQ(std::memcmp(image + n->offset(), image + f->offset(), size), 0);
  // The middle element: 2 as a known int32_t after the first field.
  int32_t second;
  // The field a takes four bytes of value and one flag byte, so b[0] starts at 5. That address is
  // not aligned for an int32_t, which is why the bytes are copied out instead of read through a
  // cast pointer.
  std::memcpy(&second, image + n->offset() + 5, 4);
  EXPECT_EQ(second, 2);
}

// Of all these declarations a alone is state. Variables of an inner block, a loop header, a
// transition's action or a function's parameters and body are temporary, even when they sit inside
// the initialisation.
TEST(Grammar, StateVariablesAreTheOutermostDeclarationsOfTheInitialisation) {
  Parsed p(
      "int gr_f(int k, int l) { int m = k; return m; }\n"
      "initially { int a; if (a < 1) { int b; } for (int c = 0; c < 1; c++) { } }\n"
      "transition t when (true) { int d; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  struct Case {
    const char* name;
    bool state;
  } cases[] = {{"a", true}, {"b", false}, {"c", false}, {"d", false},
               {"k", false}, {"l", false}, {"m", false}};
  for (const Case& c : cases) {
    // The lookup finds a variable by name whatever scope declared it, locals and parameters
    // included. Each name is therefore used once in the input, so that a row cannot pick up
    // another variable.
    const Variable* v = p.model().find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->is_state(), c.state) << c.name;
  }
  const Function* f = p.model().find_function("gr_f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->parameter_count(), 2u);
  // Parameters take consecutive ids in the order written, so the first id and the count are enough
  // to reach each of them: l is the id of k plus one.
  EXPECT_EQ(f->first_parameter_id(), p.model().find("k")->id());
  EXPECT_EQ(p.model().find("l")->id(), f->first_parameter_id() + 1);
}

// The texts show what the grammar builds. A declaration with an initial value prints with :=, an
// assignment with =, and a declaration without a value leaves no instruction. x++ becomes an
// assignment of x + 1, empty statements vanish, and an empty inner block stays.
TEST(Grammar, StatementTexts) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"int a, b = 1, c;", "{ b := 1; }"},
      {"int x; x++;", "{ x = ( x + 1 ); }"},
      {"int x; x--;", "{ x = ( x - 1 ); }"},
      {"; ;", "{ }"},
      {"{ ; ; }", "{ { }; }"},
      {"int x; if (x == 1) { x = 2; } else if (x == 2) { x = 3; } else { }",
       "{ if (( x == 1 )) { x = 2; } else if (( x == 2 )) { x = 3; } else { }; }"},
      {"int x; while (x < 2) { x = x + 1; }", "{ while (( x < 2 )) { x = ( x + 1 ); }; }"},
      {"int x; x = 1, x = 2;", "{ x = 1, x = 2; }"},
  };
  for (const Case& c : cases) {
    // The body is placed directly between the braces of the initialisation, so the outer pair of
    // braces in each expected text belongs to that block and not to the body.
    Parsed p(std::string("initially { ") + c.body + " }\ncheck deadlock\n");
    ASSERT_TRUE(p.ok()) << c.body;
    EXPECT_EQ(p.model().initialisation().to_string(), c.text) << c.body;
  }
}

// An else-if is an IfElse held in the else branch of the one before it, so a chain of three tests
// is one instruction of the block. The text hides this nesting by printing the chain flat.
TEST(Grammar, ElseIfChainsNestToTheRight) {
  Parsed p(
      "initially { int x; if (x == 1) { } else if (x == 2) { } else if (x == 3) { } }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  auto* block = static_cast<instruction::Block*>(p.model().initialisation().expression());
  // The declaration of x has no initial value and adds nothing, so the whole chain is the single
  // entry. The size is asserted because the next line reads the first element.
  ASSERT_EQ(block->instructions().size(), 1u);
  EXPECT_NE(dynamic_cast<instruction::IfElse*>(block->instructions()[0]), nullptr);
  EXPECT_EQ(block->to_string(),
            "{ if (( x == 1 )) { } else if (( x == 2 )) { } else if (( x == 3 )) { }; }");
}

// The expected values add up as bits. They fit a start of 1, from which u takes the 1 away, f adds
// 2 and d adds 4: d gives 5, fd gives 7, ufd gives 6 and u alone gives 0.
TEST(Grammar, ControlPartDecoding) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"u", 0}, {"x", 1}, {"ufd", 6}, {"fd", 7}, {"d", 5}};
  for (const Case& c : cases) {
    Parsed p(std::string("initially { }\ntransition [control = ") + c.text +
             "] t when (true) { }\ncheck deadlock\n");
    ASSERT_TRUE(p.ok()) << c.text;
    EXPECT_EQ(p.model().find_transition("t")->control(), c.value) << c.text;
  }
}

// Transition a repeats a part to show that the last one written wins, so its speed is 3 and not 2.
// Transition b gives no parts at all and shows the defaults.
TEST(Grammar, TransitionPartsAndDefaults) {
  Parsed p(
      "initially { int x; }\n"
      "transition [speed = 2, speed = 3, priority = 4, cost = 5] a when (true) { }\n"
      "transition b when (x > 0) { x = 0; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const Transition* a = p.model().find_transition("a");
  const Transition* b = p.model().find_transition("b");
  EXPECT_EQ(a->speed().to_string(), "3");
  EXPECT_EQ(a->priority().to_string(), "4");
  EXPECT_EQ(a->cost().to_string(), "5");
  EXPECT_EQ(b->speed().to_string(), "1");
  // A priority or cost that was not written is a null expression, not a constant zero, so code
  // that reads them has to test for null first. Speed differs: it defaults to a real expression,
  // 1.
  EXPECT_TRUE(b->priority().is_null());
  EXPECT_TRUE(b->cost().is_null());
  EXPECT_EQ(b->allow().to_string(), "true");
  EXPECT_EQ(b->intermediate().to_string(), "nop");
  // The default control equals the value that the letter x gives.
  EXPECT_EQ(b->control(), 1);
  EXPECT_EQ(b->guard().to_string(), "( x > 0 )");
  // Transitions are numbered from zero in the order of their declarations.
  EXPECT_EQ(a->id(), 0u);
  EXPECT_EQ(b->id(), 1u);
}

// An open end prints with its bracket turned outward, so (1, 3] becomes ] 1, 3 ]. An infinite
// upper end counts as open even when it was closed in the input, and a transition without an
// interval gets the one from 0 to infinity.
TEST(Grammar, FiringIntervals) {
  struct Case {
    const char* interval;
    const char* text;
    bool left_open, right_open, infinite;
  } cases[] = {
      {"", "[ 0, inf [", false, true, true},
      {"[2, inf]", "[ 2, inf [", false, true, true},
      {"[2, inf)", "[ 2, inf [", false, true, true},
      {"(1, 3]", "] 1, 3 ]", true, false, false},
      {"[1, 3)", "[ 1, 3 [", false, true, false},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("initially { }\ntransition t ") + c.interval +
             " when (true) { }\ncheck deadlock\n");
    ASSERT_TRUE(p.ok()) << c.interval;
    const TimeInterval& i = p.model().find_transition("t")->interval();
    EXPECT_EQ(i.to_string(), c.text) << c.interval;
    EXPECT_EQ(i.left_open(), c.left_open) << c.interval;
    EXPECT_EQ(i.right_open(), c.right_open) << c.interval;
    EXPECT_EQ(i.upper_infinite(), c.infinite) << c.interval;
  }
}

// Each kind of name takes its own path. t becomes a test on the transition, N is replaced by its
// value 3 in both the guard and the property, and q, declared nowhere, becomes a parameter of the
// model.
TEST(Grammar, NameResolution) {
  Parsed p(
      "const int N = 3;\n"
      "initially { int x; }\n"
      "transition t when (x < N) { }\n"
      "check t and x == N and q > 1\n");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(property_of(p.job(0)).to_string(), "((t and ( x == 3 )) and ( q > 1 ))");
  EXPECT_EQ(p.model().find_transition("t")->guard().to_string(), "( x < 3 )");
  EXPECT_NE(p.model().find_parameter("q"), nullptr);
  // One parameter means that neither the constant N nor the transition name was counted as one.
  EXPECT_EQ(p.model().nparams(), 1u);
}

// The value of c depends on x, so it cannot be computed while parsing. The constant stays
// read-only, but it is filled in by running the initialisation, where c := x must remain as an
// instruction after x := 1. It is no state variable either, although it is declared in the
// outermost block.
TEST(Grammar, ConstantsFromVariablesStayInVariableMemory) {
  Parsed p("initially { int x = 1; const int c = x; }\ncheck deadlock\n");
  ASSERT_TRUE(p.ok());
  const Variable* c = p.model().find("c");
  EXPECT_TRUE(c->is_constant());
  EXPECT_FALSE(c->in_constant_memory());
  EXPECT_FALSE(c->is_state());
  EXPECT_EQ(p.model().initialisation().to_string(), "{ x := 1; c := x; }");
}

// Options may stand before the analysis or after it, and each set belongs to one job. The with
// constraints work the other way: they go to the model and reach the later jobs as well.
TEST(Grammar, JobNumbersOptionsAndModelCopies) {
  Parsed p(
      "initially { }\ntransition t1 when (true) { }\ntransition t2 when (true) { }\n"
      "check [ntraces = 0x10, eq] deadlock with (a > 1) with (b < 2)\n"
      "simulate t1 @ 3, t2 with [quiet]\n"
      "graph\n");
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.job_count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.job(i).id(), i);
  // The number was written as 0x10, so this also shows that hexadecimal literals are read.
  EXPECT_EQ(p.job(0).ntraces, 16u);
  EXPECT_EQ(p.job(0).convergence, 0);
  // The first check asked for 16 traces, and this job must be back at the default of 1. In the
  // same way quiet, given to the simulation, must not reach the graph job that follows.
  EXPECT_EQ(p.job(1).ntraces, 1u);
  EXPECT_TRUE(p.job(1).quiet);
  EXPECT_FALSE(p.job(2).quiet);
  // Two with clauses are joined by a conjunction; the second does not replace the first.
  EXPECT_EQ(p.job(0).model()->parameter_constraint().to_string(), "(( a > 1 ) and ( b < 2 ))");
  // Later jobs get copies that keep the constraint.
  EXPECT_NE(p.job(1).model(), p.job(0).model());
  EXPECT_NE(p.job(2).model(), p.job(1).model());
  EXPECT_EQ(p.job(2).model()->parameter_constraint().to_string(), "(( a > 1 ) and ( b < 2 ))");
  // The options are collected in a global while parsing. Anything left in it would go on to the
  // next job or the next input parsed in the same process.
  EXPECT_TRUE(job_options.empty());
}

// Steps keep the order written. A step with @ carries its date as an expression, and one without
// has a null date, which differs from a date of zero.
TEST(Grammar, FiringSequences) {
  Parsed p("initially { }\ntransition t1 when (true) { }\ntransition t2 when (true) { }\n"
           "simulate t1 @ 3, t2\n");
  ASSERT_TRUE(p.ok());
  const FiringSequence& s = static_cast<const SimulationJob&>(p.job(0)).sequence();
  ASSERT_EQ(s.size(), 2u);
  // The step holds a pointer into the model, so it is compared by address with the transition that
  // the model finds by name.
  EXPECT_EQ(s[0].transition, p.model().find_transition("t1"));
  EXPECT_EQ(s[0].date.to_string(), "3");
  EXPECT_EQ(s[1].transition, p.model().find_transition("t2"));
  EXPECT_TRUE(s[1].date.is_null());
}

// "hpa" and "zones" choose the search wherever the analysis writes them.
TEST(Grammar, OptionsChooseTheSearchBeforeOrAfterTheProperty) {
  // The rows pair each option with forms it applies to and forms it leaves alone. hpa changes an
  // untimed E U, but neither AG nor an EF with a time interval. zones turns mincost into its
  // backward form and has no effect on EF. An unrelated option such as ntraces leaves mincost
  // forward.
  struct Case {
    const char* check;
    const char* text;
  } cases[] = {
      {"check [hpa] EF (x == 1)",
       "E (true U ( x == 1 )) (hyperrectangle parameter abstraction guided)"},
      {"check EF (x == 1) with [hpa]",
       "E (true U ( x == 1 )) (hyperrectangle parameter abstraction guided)"},
      {"check E (x < 2) U (x == 1) with [no_trace] with [hpa = sc]",
       "E (( x < 2 ) U ( x == 1 )) (hyperrectangle parameter abstraction guided)"},
      {"check EF [0, 3] (x == 1) with [hpa]", "E ( true U[ 0, 3 ] ( x == 1 ) )"},
      {"check AG (x == 1) with [hpa]", "AG (( x == 1 ))"},
      {"check [zones] mincost (x == 1)", "backward mincost (true U ( x == 1 ))"},
      {"check mincost (x == 1) with [zones]", "backward mincost (true U ( x == 1 ))"},
      {"check mincost (x == 0) U (x == 1) with [zones]",
       "backward mincost (( x == 0 ) U ( x == 1 ))"},
      {"check mincost (x == 1) with [ntraces = 2]", "mincost E (true U ( x == 1 ))"},
      {"check EF (x == 1) with [zones]", "E (true U ( x == 1 ))"},
  };
  for (const Case& c : cases) {
    // The model stays the same for each row, with one state variable and one transition, so a
    // difference in the text can come from the check line alone.
    Parsed p(std::string("initially { int x; }\ntransition t [0, 3] when (true) { x = 1; }\n") +
             c.check + "\n");
    ASSERT_TRUE(p.ok()) << c.check;
    EXPECT_EQ(property_of(p.job(0)).to_string(), c.text) << c.check;
  }
}

// A cost limit is refused, at its line, by every form that would drop it.
TEST(GrammarDeathTest, CostLimitsOutsideReachabilityAreRefusedAtTheirLine) {
  // Each text has one line break before its cost limit. The limits stand on both sides of U and of
  // the arrow, first or last in a conjunction, and alone, because the search for them has to cover
  // each operand.
  const char* const refused[] = {
      "AG (x == 0 and\n cost <= 5)",
      "AF (x == 1 and\n cost <= 5)",
      "EG (\ncost <= 5 and x == 0)",
      "A (x == 0) U (x == 1 and\n cost <= 5)",
      "A (x == 0 and\n cost <= 5) U (x == 1)",
      "E (x == 0 and\n cost <= 5) U (x == 1)",
      "EF [1, 2] (x == 1 and\n cost <= 5)",
      "E (x == 0) U [1, 2] (x == 1 and\n cost <= 5)",
      "AG [1, 2] (x == 0 and\n cost <= 5)",
      "[hpa] EF (x == 1 and\n cost <= 5)",
      "EF (x == 1 and\n cost <= 5) with [hpa]",
      "(x == 0) --> (x == 1 and\n cost <= 5)",
      "(x == 0 and\n cost <= 5) --> (x == 1)",
      "(x == 0) -->\n (cost <= 5)",
      "(\ncost <= 5) --> (x == 1)",
      "A (\ncost <= 5) U (x == 1)",
      "mincost (x == 1 and\n cost <= 5)",
      "control (x == 1 and\n cost <= 5)",
      "avoid (x == 1 and\n cost <= 5)",
  };
  for (const char* check : refused) {
    // The fixed prefix ends within the third line, after the word check, so the limit falls on the
    // fourth. An error placed at the start of the property would name the third line and fail
    // here.
    EXPECT_EXIT(parse_test::parse_or_exit(std::string("initially { int x; }\n"
                                                      "transition [cost = 1] t when (true) { }\n"
                                                      "check ") +
                                          check + "\n"),
                ::testing::ExitedWithCode(1),
                parse_test::literally("[error] Line 4: a cost limit is accepted only in the goal "
                                      "of EF or E ( ) U ( ) without a time interval or hpa, and "
                                      "in the while part of minv and maxv"))
        << check;
  }
}

// Derived forms are rewritten to E U and A U. EF p is E (true U p), AG p is the negation of E
// (true U not p), and EG p the negation of A (true U not p). The inner negation is pushed down to
// the comparisons, which is why x == 1 turns into x != 1.
TEST(Grammar, PropertyClasses) {
  // The implication groups to the left and binds looser than and and or. For x == 0 => x == 1 => x
  // == 2, the first part becomes x != 0 or x == 1; as a premise it is negated to x == 0 and x !=
  // 1, then joined by or with x == 2. A cost limit is lifted out of the goal from either side of
  // the and, an interval from 0 to infinity disappears, and minv prints without its while part.
  struct Case {
    const char* property;
    const char* text;
  } cases[] = {
      {"EF (x == 1 and cost <= 5)", "E (true U ( x == 1 ) and cost <= 5)"},
      {"EF (cost <= 5 and x == 1)", "E (true U ( x == 1 ) and cost <= 5)"},
      {"AG #<= 4 (x == 1)", "not (E (# <= 4 U ( x != 1 )))"},
      {"AG [1, 2] #< 4 (x == 1)", "not (E ( # < 4 U[ 1, 2 ] ( x != 1 ) ))"},
      {"E (x == 0) U (x == 1 and cost <= 5)", "E (( x == 0 ) U ( x == 1 ) and cost <= 5)"},
      {"EG (x == 1)", "not (A (true U ( x != 1 )))"},
      {"EG [1, 2] (x == 1)", "not (A ( true U[ 1, 2 ] ( x != 1 ) ))"},
      {"AF [1, 2] (x == 1)", "A ( true U[ 1, 2 ] ( x == 1 ) )"},
      {"EF @[0, inf) (x == 1)", "E (true U ( x == 1 ))"},
      {"A (x == 0) U [0, inf] (x == 1)", "A (( x == 0 ) U ( x == 1 ))"},
      {"(x == 0) --> [0, inf) (x == 1)", "( x == 0 ) --> ( x == 1 )"},
      {"x == 0 => x == 1 => x == 2", "((( x == 0 ) and ( x != 1 )) or ( x == 2 ))"},
      {"(x == 0 => x == 1) => x == 2", "((( x == 0 ) and ( x != 1 )) or ( x == 2 ))"},
      {"x == 0 => x == 1 => x == 2 => x == 3",
       "(((( x != 0 ) or ( x == 1 )) and ( x != 2 )) or ( x == 3 ))"},
      {"x == 0 => x == 1 and x == 2 => x == 3",
       "((( x == 0 ) and (( x != 1 ) or ( x != 2 ))) or ( x == 3 ))"},
      {"deadlock => x => not deadlock => x == 1 or x == 2",
       "(((not (deadlock) or x) and deadlock) or (( x == 1 ) or ( x == 2 )))"},
      {"not not (x == 1)", "( x == 1 )"},
      {"not (x == 1 or x == 2)", "(( x != 1 ) and ( x != 2 ))"},
      {"minv x when (x > 0) while (x < 3 and cost <= 2)", "when ( x > 0 ) minimize x"},
      {"maxc t while (x < 3)", "when true maximize t"},
  };
  for (const Case& c : cases) {
    // The properties refer to this model by name: maxc t needs the transition t, and minv x needs
    // the variable x.
    Parsed p(std::string("initially { int x; }\ntransition t [0, 3] when (true) { }\ncheck ") +
             c.property + "\n");
    ASSERT_TRUE(p.ok()) << c.property;
    EXPECT_EQ(property_of(p.job(0)).to_string(), c.text) << c.property;
  }
}

TEST(GrammarDeathTest, SemanticErrors) {
  // The inputs are spread over several lines where that matters, so the number in the message
  // shows the place of the faulty construct and not of the enclosing block. Literals out of range
  // are repeated in the message as they were written, decimal or binary.
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"initially { int[0] a; }\ncheck deadlock\n", "Line 1: array size must be positive, not 0"},
      {"initially {\n void v;\n}\ncheck deadlock\n", "Line 2: variable v cannot have type void"},
      {"const int c = p;\ninitially { }\ncheck deadlock\n",
       "Line 1: the value of constant c cannot be computed while parsing"},
      {"initially { int x; const int c = x; c = 2; }\ncheck deadlock\n",
       "Line 1: expression cannot be assigned to: c"},
      {"initially { int x; x = x.f; }\ncheck deadlock\n", "Line 1: Unknown record field: f"},
      // Read-only, but known only when the code runs: no list element.
      {"int[2] f(const int a) {\n int[2] r = { a, 0 }; return r; }\ninitially { }\ncheck deadlock\n",
       "Line 2: litteral array/struct elements should be constant."},
      {"initially { int x = 1; const int y = x + 1;\n int[2] a = { 0, y }; }\ncheck deadlock\n",
       "Line 2: litteral array/struct elements should be constant."},
      {"initially { int x; }\ntransition t when (x == $i) { }\ncheck deadlock\n",
       "Line 2: Unknown static parameter: $i"},
      {"initially { }\ncheck (true) --> (true)\nsimulate u\n",
       "Line 3: Unknown transition in simulation firing sequence: u"},
      {"initially { int x = 99999999999999999999; }\ncheck deadlock\n",
       "Line 1: integer literal out of the 64-bit range: 99999999999999999999"},
      {"initially {\n int x = 0b1000000000000000000000000000000000000000000000000000000000000000;\n}\n"
       "check deadlock\n",
       "Line 2: integer literal out of the 64-bit range: 0b1000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    // Exit code and message are both required, so a crash or a different error does not pass for
    // the expected refusal.
    EXPECT_EXIT(parse_test::parse_or_exit(c.input), ::testing::ExitedWithCode(1),
                parse_test::literally(c.message))
        << c.input;
  }
}

// A record or an array is copied from the address its value leaves, a
// scalar stored from the value itself: every place that receives a value
// takes only one of its own layout, and a void call gives none.
TEST(GrammarDeathTest, ValuesMustFitTheirPlaces) {
  // The message names the type of the place first and that of the value second. Integer
  // expressions have the type int64_t, which an int32_t place accepts but an array, a record or a
  // real element of a brace list does not. s++ is checked as s = s + 1, so on an array it reports
  // an int64_t value.
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"initially { int[2] a = 1 + 1; }", "Line 1: incompatible types in initialisation: (int32_t)[2] and int64_t"},
      {"const int[2] C = 2 - 1;\ninitially { }",
       "Line 1: incompatible types in initialisation: (int32_t)[2] and int64_t"},
      {"typedef struct { int a; } S;\ninitially { S s; s = (1 < 2); }",
       "Line 2: incompatible types in assignment: S and int64_t"},
      {"int[2] g() { int[2] b; return b; }\ninitially { int x = g(); }",
       "Line 2: incompatible types in initialisation: int32_t and (int32_t)[2]"},
      {"void f() { }\ninitially { int x; x = f(); }",
       "Line 2: incompatible types in assignment: int32_t and void"},
      // Each scalar of a brace list goes to a place that takes it.
      {"initially { real[2] r = { 1, 2 }; }",
       "Line 1: incompatible types in initialisation: real and int64_t"},
      {"typedef struct { int a; real b; } S;\ninitially {\n S s;\n s = { 1, 2 };\n}",
       "Line 4: incompatible types in assignment: real and int64_t"},
      // An increment or a decrement assigns a number.
      {"initially { int[2] s; }\ntransition t when (true) { s++; }",
       "Line 2: incompatible types in assignment: (int32_t)[2] and int64_t"},
      {"typedef struct { int a; } S;\ninitially {\n S s;\n s--;\n}",
       "Line 4: incompatible types in assignment: S and int64_t"},
      {"void f() { }\nint id(int a) { return a; }\ninitially { int x = id(f()); }",
       "Line 3: incompatible types in argument of id: int32_t and void"},
      {"int[2] id(int[2] a) { return a; }\ninitially { int[2] b = id(3); }",
       "Line 2: incompatible types in argument of id: (int32_t)[2] and int64_t"},
      {"int f() { int[2] b; return b; }\ninitially { }",
       "Line 1: incompatible types in return of f: int32_t and (int32_t)[2]"},
      {"int[2] f() { return {1, 2}; }\ninitially { }",
       "Line 1: incompatible types in return of f: (int32_t)[2] and Raw_30"},
      {"void f() { return 1; }\ninitially { }", "Line 1: void function f cannot return a value"},
      {"int f() {\n  return;\n}\ninitially { }", "Line 2: function f must return a value of type int32_t"},
      {"void f() { }\ninitially { __log f(); }", "Line 2: __log needs a value, and f() has none"},
      {"initially { __log {1, 2}; }", "Line 1: __log needs a value of a known type, not a brace list"},
      {"initially { int[2] a; }\ntransition t when (a) { }",
       "Line 2: expected numeric (linear) expression but got a"},
      {"void f() { }\ninitially { }\ntransition t when (f()) { }",
       "Line 3: expected numeric (linear) expression but got f()"},
  };
  for (const Case& c : cases) {
    // The analysis is appended so that each input is a complete file and a missing check cannot be
    // the reason for the failure.
    EXPECT_EXIT(parse_test::parse_or_exit(std::string(c.input) + "\ncheck deadlock\n"),
                ::testing::ExitedWithCode(1), parse_test::literally(c.message))
        << c.input;
  }
}

// Two declarations of one name in one scope: the second would leave the
// first out of reach. A function's parameters and its body's outermost
// block are one scope; enumerators are visible everywhere.
TEST(GrammarDeathTest, SecondDeclarationsInOneScope) {
  // The number in the message is that of the second declaration. The type plays no part: int i
  // followed by int8_t i clashes. In the case with transition u, the i of transition t and the i
  // of the inner block are both accepted, and the error comes at the int8_t i after that block,
  // once the outer scope is current again.
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"initially {\n  int x = 1;\n  int y, x;\n}", "Line 3: x is already declared in this scope"},
      {"const int N = 1;\nconst int N = 2;\ninitially { }", "Line 2: N is already declared in this scope"},
      {"initially { }\ntransition t when (true) {\n  int i; int8_t i = 2;\n}",
       "Line 3: i is already declared in this scope"},
      {"initially { }\ntransition t when (true) { int i; }\n"
       "transition u when (true) {\n  int i; { int i; }\n  int8_t i;\n}",
       "Line 5: i is already declared in this scope"},
      {"int f(int a, int a) { return a; }\ninitially { }", "Line 1: a is already declared in this scope"},
      {"int f(int n) {\n  int n = 2;\n  return n;\n}\ninitially { }",
       "Line 2: n is already declared in this scope"},
      {"int f() { return 1; }\nint f() { return 2; }\ninitially { }", "Line 2: function f is already defined"},
      {"typedef struct { int a; int a; } R;\ninitially { }", "Line 1: record field a is declared twice"},
      {"typedef enum { A, B, A } E;\ninitially { }", "Line 1: enumerator A is declared twice"},
      {"typedef enum { A, B } E;\ntypedef enum { B, C } F;\ninitially { }", "Line 2: B is already declared"},
      {"initially { int A; enum { A, B } e; }", "Line 1: A is already declared"},
      {"typedef enum { A, B } E;\nconst int A = 3;\ninitially { }", "Line 2: A is already declared in this scope"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(parse_test::parse_or_exit(std::string(c.input) + "\ncheck deadlock\n"),
                ::testing::ExitedWithCode(1), parse_test::literally(c.message))
        << c.input;
  }
}

// Inner blocks, parameter lists and separate loops and actions are scopes
// of their own, and an enumeration may be written again.
TEST(Grammar, DeclarationsMayHideThoseOfOuterScopes) {
  // These are the accepted counterparts of the clashes above: a parameter hidden by an inner
  // block, a global constant hidden by a parameter and by a local, and loops or actions that reuse
  // a name side by side. The last input writes the same enumerators twice in the same order, while
  // two lists that merely share one name are refused.
  const char* inputs[] = {
      "int f(int n) { if (n > 0) { int n = 2; return n; } return n; }\n"
      "initially { int k = f(1); { int k = 3; } }",
      "const int M = 1;\nint f(int M) { return M; }\ninitially { int M = f(2); }",
      "initially { for (int i = 0; i < 2; i++) { } for (int i = 0; i < 2; i++) { int j; } int j; }",
      "initially { }\ntransition t when (true) { int i; }\ntransition u when (true) { int i; }",
      "initially { enum { A, B } e; enum { A, B } f; }",
  };
  for (const char* input : inputs) {
    Parsed p(std::string(input) + "\ncheck deadlock\n");
    EXPECT_TRUE(p.ok()) << input;
  }
}

TEST(Grammar, IntervalsKnownOnlyInStatesOrCopiesAreAccepted) {
  // Loop indices and parameters are not known while parsing: the copies and
  // the states decide whether such an interval holds a date. (Bounds that
  // read the state are refused by the model analysis.)
  for (const char* model : {
           "initially { }\nfor $i = 0, 3 { transition t [$i, 2] when (true) { } }\n",
           "initially { }\ntransition t [p, 2] when (true) { }\n",
       }) {
    // With $i at 3 the first interval would be [ 3, 2 ], and with p above 2 the second would be
    // empty too, yet the parse has to succeed. A check that ran on every interval here would
    // refuse models that are valid for other values.
    Parsed p(std::string(model) + "check deadlock\n");
    EXPECT_TRUE(p.ok()) << model;
  }
}

TEST(GrammarDeathTest, ConstantIntervalsWithoutDatesAreRefusedAtTheirLine) {
  // The ends are computed before they are judged: d[1] and d[0] give 4 and 1, and c - 6 gives -1.
  // Equal ends hold a date only if both are closed, so (2, 2] is empty. Rows that test a property
  // give the transition the valid interval [1, 2], so that the error can only come from the check
  // line.
  struct Case {
    const char* interval;
    const char* property;
    const char* message;
  } cases[] = {
      {"[5, 2]", "EF (x == 1)", "Line 3: time interval [ 5, 2 ] is empty"},
      {"[2, 2)", "EF (x == 1)", "Line 3: time interval [ 2, 2 [ is empty"},
      {"(2, 2]", "EF (x == 1)", "Line 3: time interval ] 2, 2 ] is empty"},
      {"[0, 0)", "EF (x == 1)", "Line 3: time interval [ 0, 0 [ is empty"},
      {"[d[1], d[0]]", "EF (x == 1)", "Line 3: time interval [ 4, 1 ] is empty"},
      {"[c - 6, 2]", "EF (x == 1)", "Line 3: time interval [ -1, 2 ] has a negative lower end"},
      {"(-1, inf)", "EF (x == 1)", "Line 3: time interval ] -1, inf [ has a negative lower end"},
      {"\n  [c,\n   3]", "EF (x == 1)", "Line 4: time interval [ 5, 3 ] is empty"},
      {"[1, 2]", "EF [5, 3] (x == 1)", "Line 4: time interval [ 5, 3 ] is empty"},
      {"[1, 2]", "AG [c, 3] (x == 0)", "Line 4: time interval [ 5, 3 ] is empty"},
      {"[1, 2]", "EF @(3, 3] (x == 1)", "Line 4: time interval ] 3, 3 ] is empty"},
  };
  for (const Case& c : cases) {
    // The constants take the first line, the initialisation the second, the transition the third
    // and the check the fourth. An interval that begins with a line break therefore opens on the
    // fourth line, and the message names that line although the interval closes on the fifth.
    const std::string input = std::string("const int c = 5; const int[2] d = {1, 4};\n") +
                              "initially { int x = 0; }\n" + "transition t " + c.interval +
                              " when (x == 0) { x = 1; }\ncheck " + c.property + "\n";
    EXPECT_EXIT(parse_test::parse_or_exit(input), ::testing::ExitedWithCode(1),
                parse_test::literally(c.message))
        << input;
  }
}

TEST(GrammarDeathTest, SyntaxErrorNamesTheTokens) {
  // After U the grammar allows an opening parenthesis, an interval or a step bound, and the
  // message lists the tokens that begin them. It ends with the text of the offending token.
  EXPECT_EXIT(parse_test::parse_or_exit("initially { }\ncheck E (true) U 3\n"),
              ::testing::ExitedWithCode(1),
              parse_test::literally("Line 2: syntax error, unexpected NUMBER, expecting '(' or '[' "
                                   "or '@' or '#' at 3"));
}

// Where the parse stopped: the token's text, the end of the file (said
// once), or the depth of a nesting the parser's stack cannot hold.
TEST(GrammarDeathTest, SyntaxErrorsSayWhereTheParseStopped) {
  // The input is a std::string because some rows are built by code. A final line break moves the
  // end of the file to the next line, which is why the first two rows differ by one. The hint
  // about a missing analysis comes when the model itself is complete, not when the file is empty
  // or breaks off inside a property.
  struct Case {
    std::string input;
    const char* message;
  } cases[] = {
      {"initially { }\ncheck EF (true\n", "Line 3: syntax error, unexpected end of file\n"},
      {"initially { }\ncheck EF (true", "Line 2: syntax error, unexpected end of file\n"},
      {"initially { }\ncheck [zones",
       "Line 2: syntax error, unexpected end of file, expecting ',' or '=' or ']'\n"},
      {"initially { }\ntransition t when (true) { }\n",
       "Line 3: syntax error, unexpected end of file: the file has no analysis (check, simulate, "
       "retime or graph)\n"},
      {"initially { }\n/* check deadlock */\n",
       "Line 3: syntax error, unexpected end of file: the file has no analysis (check, simulate, "
       "retime or graph)\n"},
      {"", "Line 1: syntax error, unexpected end of file\n"},
      {"initially { }\ncheck deadlock deadlock\n",
       "Line 2: syntax error, unexpected DEADLOCK at deadlock\n"},
      {"initially { }\ncheck " + std::string(10000, '('),
       "Line 2: nesting too deep: the parser holds at most 10000 open symbols at (\n"},
      {"initially { int x = 0; }\ntransition t when (true) {\n" +
           [] {
             // None of the blocks is closed, so each level leaves its symbols on the parser's
             // stack. At more than three symbols a level, 3000 levels pass the limit of 10000.
             std::string s;
             for (int i = 0; i < 3000; ++i) s += "if (true) { ";
             return s;
           }(),
       "Line 3: nesting too deep: the parser holds at most 10000 open symbols at if\n"},
  };
  for (const Case& c : cases) {
    // The line break that ends each message pins where it stops, so text added after it would fail
    // the match. The failure output is cut to 80 characters because some inputs run to thousands.
    EXPECT_EXIT(parse_test::parse_or_exit(c.input), ::testing::ExitedWithCode(1),
                "\\[error\\] " + parse_test::literally(c.message))
        << c.input.substr(0, 80);
  }
}

// A block comment still open at the end of the file ends it; the warning
// names the line where it opens, and the analyses before it stay.
TEST(Grammar, AnUnclosedCommentEndsTheFileWithAWarning) {
  // The capture has to start before the input is parsed, since the warning is printed during the
  // parse.
  testing::internal::CaptureStdout();
  {
    // The star at the end of the fourth line has no slash after it and does not close the comment.
    // The check EF below it is therefore swallowed, which leaves one job.
    Parsed p("initially { }\ncheck deadlock\n/* one\n   two *\ncheck EF (true)\n");
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(p.job_count(), 1u);
  }
  // The whole output is compared, so the warning must appear once and with nothing else printed
  // around it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[warning] Line 3: the comment that opens here is never closed: the rest of the file "
            "is ignored\n");
}

}  // namespace
}  // namespace tivak
