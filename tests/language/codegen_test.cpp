// Byte code of the expression classes, types and straight-line statements,
// and what the compiled code computes on a memory image.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"
#include "bytecode/state_queries.hpp"
#include "driver/console.hpp"
#include "language/expression_fixture.hpp"
#include "language/function.hpp"
#include "language/instruction.hpp"
#include "language/integer_type.hpp"
#include "language/property.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"

namespace tivak {
namespace {

using namespace testing_support;
using namespace lexpression;
using O = Opcode;
// Opcodes and their operands sit in one flat list of 64-bit words, so an expected program is
// written with op() for the instructions and plain numbers for the operands.
constexpr int64_t op(O o) { return static_cast<int64_t>(o); }
using Words = std::vector<int64_t>;

// The fixture's model plus a uint8_t u, an enumeration e of 201 names, a
// real f and a uint32_t w, all state variables.
class CodegenTest : public ::testing::Test, public ModelFixture {
 protected:
  // The variable e is declared with a raw pointer to this type, so the fixture keeps the type
  // alive for as long as its tests run.
  std::unique_ptr<Enum> colour;
  const Variable* u;
  const Variable* e;
  const Variable* f;
  const Variable* w;
  std::vector<uint8_t> memory;

  CodegenTest() {
    use_colors = false;
    std::vector<std::string> names;
    // Names C0 to C200. Index 200 still fits the one byte an enumeration is stored in, but lies
    // above 127, so a load that took the byte as signed would show up as a negative index.
    for (int k = 0; k <= 200; ++k) names.push_back("C" + std::to_string(k));
    colour = std::make_unique<Enum>(1002, "colour_t", names);
    u = declare("u", type_table.uint8_type());
    e = declare("e", colour.get());
    f = declare("f", type_table.real_type());
    w = declare("w", type_table.uint32_type());
    // Sized after the four declarations, since each one extends the layout. A zero byte in a
    // variable's known flag means unknown, so every variable starts without a value until a test
    // stores one.
    memory.assign(model.variables().memory_size(), 0);
  }

  static Words code_of(const GenericExpression& node) { return node.generate_code().to_vector(); }
  // Expected code takes offsets from the declared variables, so the tables below hold wherever the
  // layout places them.
  static int64_t off(const Variable* v) { return static_cast<int64_t>(v->offset()); }

  // Runs `node` for its effect on the memory.
  void run(GenericExpression* node) {
    // The node is not used after clear(), so callers pass a freshly built tree and must not touch
    // it, or hold it in own(), afterwards.
    SExpression h(node);
    h.execute(memory.data(), model.constant_image());
    h.clear();
  }
  // Writes directly through the type, without compiled code. The value comes in as 64 bits because
  // w is given 4000000000, which an int32_t cannot hold; the type picks the width that reaches the
  // memory.
  void set(const Variable* v, int64_t value, bool known = true) {
    v->type()->set(memory.data() + v->offset(), RValue(v->type(), static_cast<uint64_t>(value), known));
  }
  RValue eval(GenericExpression* node) {
    SExpression h(node);
    // The result is taken before clear(), because the tree has to exist while its code is
    // generated and run.
    RValue r = h.evaluate(memory.data(), model.constant_image());
    h.clear();
    return r;
  }
};

TEST_F(CodegenTest, CodeOfExpressions) {
  // The last argument marks the parameter as fixed: its value -4 is compiled as a plain constant.
  // With false there, as in the Refusals test, generating code ends the program.
  tivak::Parameter* fixed = model.add_parameter(tivak::Parameter(0, "pf", -4, true));
  // An RValue made from a type alone carries no known value, so its literal compiles to PUSHU with
  // no operand.
  RValue unknown(type_table.int32_type());
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    Words words;
  };
  // In the a[x] case, INDEX takes the number of elements (4), the bytes per element (5: four for
  // the int32_t and one for its flag) and the line for messages (7). In r.1, field 1 starts 2
  // bytes into the record. Unsigned and enumeration reads are followed by a mask of their width,
  // so that 200 in a uint8_t stays 200; signed reads need none.
  const std::vector<Case> cases = {
      {"known literal", [] { return lit(3); }, {op(O::PUSH), 3}},
      {"unknown literal", [&] { return new Litteral(unknown, 1); }, {op(O::PUSHU)}},
      {"real literal drops its fraction", [] { return new Litteral(RValue(2.75f, true), 1); },
       {op(O::PUSHF), 2}},
      {"negative int16_t literal", [] { return new Litteral(RValue(int16_t{-5}, true), 1); },
       {op(O::PUSH), -5}},
      {"enumeration literal", [&] { return new Litteral(RValue(colour.get(), 7, true), 1); },
       {op(O::PUSH), 7}},
      {"fixed parameter", [&] { return new lexpression::Parameter(fixed, 1); }, {op(O::PUSH), -4}},
      {"abstracted", [] { return new Abstracted(1); }, {op(O::PUSH), 1}},
      {"int32_t read", [&] { return rl(x); }, {op(O::ADDR), off(x), op(O::LOAD32)}},
      {"uint8_t read is masked", [&] { return rl(u); },
       {op(O::ADDR), off(u), op(O::LOAD8), op(O::PUSH), 0xFF, op(O::BIT_AND)}},
      {"uint32_t read is masked", [&] { return rl(w); },
       {op(O::ADDR), off(w), op(O::LOAD32), op(O::PUSH), 0xFFFFFFFFll, op(O::BIT_AND)}},
      {"enumeration read is masked", [&] { return rl(e); },
       {op(O::ADDR), off(e), op(O::LOAD8), op(O::PUSH), 0xFF, op(O::BIT_AND)}},
      {"real read", [&] { return rl(f); }, {op(O::ADDR), off(f), op(O::LOADF)}},
      {"constant read", [&] { return rl(k); }, {op(O::ADDRC), off(k), op(O::LOAD32)}},
      {"record read is its address", [&] { return rl(r); }, {op(O::ADDR), off(r)}},
      {"a[x]", [&] { return new SubscriptAccess(lv(a), SExpression(rl(x)), 7); },
       {op(O::ADDR), off(a), op(O::ADDR), off(x), op(O::LOAD32), op(O::INDEX), 4, 5, 7}},
      {"r.1", [&] { return new FieldAccess(lv(r), 1, 1); },
       {op(O::ADDR), off(r), op(O::PUSH), 2, op(O::ADDP)}},
      {"x + 1", [&] { return new Addition(rl(x), lit(1), 1); },
       {op(O::ADDR), off(x), op(O::LOAD32), op(O::PUSH), 1, op(O::ADD)}},
      {"min", [] { return new Min(lit(1), lit(2), 1); }, {op(O::PUSH), 1, op(O::PUSH), 2, op(O::MIN)}},
      {"shift", [] { return new ShiftR(lit(1), lit(2), 1); }, {op(O::PUSH), 1, op(O::PUSH), 2, op(O::SHIFTR)}},
      {"complement", [] { return new BitNot(lit(1), 1); }, {op(O::PUSH), 1, op(O::BIT_NOT)}},
      {"comparison", [] { return new lconstraint::Leq(lit(1), lit(2), 1); },
       {op(O::PUSH), 1, op(O::PUSH), 2, op(O::LEQ)}},
      {"true", [] { return new lconstraint::True(1); }, {op(O::PUSH), 1}},
      {"false", [] { return new lconstraint::False(1); }, {op(O::PUSH), 0}},
  };
  for (const Case& c : cases) {
    // Generating code leaves the tree with its owner, so own() frees it at the end of each round.
    auto node = own(c.build());
    EXPECT_EQ(code_of(*node), c.words) << c.name;
  }
}

TEST_F(CodegenTest, CodeOfStructuredConstantsAndStores) {
  // The literal is compiled to the address of these bytes, not to their contents, so the array
  // must outlive any code made from it. The expected word is computed from the address because it
  // differs from run to run.
  uint8_t image[5] = {};
  Litteral rec_lit(RValue(record_type.get(), image), 1);
  EXPECT_EQ(code_of(rec_lit),
            (Words{op(O::PUSHA), static_cast<int64_t>(reinterpret_cast<uintptr_t>(image))}));
  // The byte count covers the known flags as well as the values: the array of four int32_t takes 4
  // * (4 + 1) = 20 bytes. This is what lets a copy carry unknown parts along.
  EXPECT_EQ(record_type->store_code().to_vector(), (Words{op(O::MEMCPY), 5}));
  EXPECT_EQ(array_type->store_code().to_vector(), (Words{op(O::MEMCPY), 20}));
  Reference ref(1003, "(int32_t)&", type_table.int32_type());
  EXPECT_EQ(ref.store_code().to_vector(), (Words{op(O::STOREP)}));
  EXPECT_EQ(type_table.real_type()->store_code().to_vector(), (Words{op(O::STOREF)}));
  EXPECT_EQ(colour->store_code().to_vector(), (Words{op(O::STORE8)}));
  struct Case {
    const Type* type;
    O load;
    O store;
  };
  // Types whose load is a single instruction. uint64_t belongs here although it is unsigned: its
  // value fills the whole 64-bit word, so there are no upper bits to mask.
  const std::vector<Case> widths = {
      {type_table.int8_type(), O::LOAD8, O::STORE8},    {type_table.int16_type(), O::LOAD16, O::STORE16},
      {type_table.int32_type(), O::LOAD32, O::STORE32}, {type_table.int64_type(), O::LOAD64, O::STORE64},
      {type_table.uint64_type(), O::LOAD64, O::STORE64},
  };
  for (const Case& c : widths) {
    EXPECT_EQ(c.type->load_code().to_vector(), (Words{op(c.load)})) << c.type->name();
    EXPECT_EQ(c.type->store_code().to_vector(), (Words{op(c.store)})) << c.type->name();
  }
  // A narrower unsigned type adds the mask after the load.
  EXPECT_EQ(type_table.uint16_type()->load_code().to_vector(),
            (Words{op(O::LOAD16), op(O::PUSH), 0xFFFF, op(O::BIT_AND)}));
}

TEST_F(CodegenTest, CodeOfPropertiesAndConnectives) {
  auto t = std::make_unique<Transition>(
      0, "tick", SExpression(), SExpression(new instruction::Nop()),
      std::make_unique<TimeInterval>(SExpression(lit(0)), SExpression(), false, true, true),
      SExpression(new instruction::Nop()), SExpression(lit(1)), SExpression(), SExpression(),
      false, 1, SExpression());
  // FIRED carries this id as its operand. The nodes built below refer to the transition by
  // pointer, so t has to outlive them.
  t->set_id(6);
  // Six words long; the jump distances in the connective cases depend on that length.
  const Words x_eq_1 = {op(O::ADDR), off(x), op(O::LOAD32), op(O::PUSH), 1, op(O::EQ)};
  auto cat = [](std::initializer_list<Words> parts) {
    Words all;
    for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    Words words;
  };
  // A jump distance is counted from the word that holds it and leads just past the final AND or
  // OR. When both operands are numeric, each gets two NOTs, which turn a value such as 2 into the
  // truth value 1 before the connective combines them.
  const std::vector<Case> cases = {
      {"deadlock", [] { return new property::Deadlock(1); }, {op(O::DEADLOCK)}},
      {"bounded", [] { return new property::Bounded(12, 1); }, {op(O::BOUNDED), 12}},
      {"steps", [] { return new property::Steps(3, true, 1); }, {op(O::STEPS), 3, 1}},
      {"safety deadlock", [] { return new property::SCBad(1); }, {op(O::SCBAD)}},
      {"fired", [&] { return new property::FiredTransition(t.get(), 1); }, {op(O::FIRED), 6}},
      {"not", [&] { return new property::Not(new lconstraint::Eq(rl(x), lit(1), 1), 1); },
       cat({x_eq_1, {op(O::NOT)}})},
      {"and of constraints",
       [&] {
         // JZU is word 6 and its distance word 7, so 7 + 3 = 10 is the end of the code: a known
         // false on the left skips DEADLOCK and AND.
         return new property::And(new lconstraint::Eq(rl(x), lit(1), 1), new property::Deadlock(1), 1);
       },
       cat({x_eq_1, {op(O::JZU), 3, op(O::DEADLOCK), op(O::AND)}})},
      {"or of constraints",
       [&] {
         // JNZU is word 1 and its distance word 2, so 2 + 8 = 10 skips the six words of the
         // comparison and the OR.
         return new property::Or(new property::Deadlock(1), new lconstraint::Eq(rl(x), lit(1), 1), 1);
       },
       cat({{op(O::DEADLOCK), op(O::JNZU), 8}, x_eq_1, {op(O::OR)}})},
      {"and of numeric operands makes truth values",
       [&] { return new property::And(rl(x), rl(y), 1); },
       {op(O::ADDR), off(x), op(O::LOAD32), op(O::NOT), op(O::NOT), op(O::JZU), 7, op(O::ADDR),
        off(y), op(O::LOAD32), op(O::NOT), op(O::NOT), op(O::AND)}},
  };
  for (const Case& c : cases) {
    auto node = own(c.build());
    EXPECT_EQ(code_of(*node), c.words) << c.name;
  }
}

TEST_F(CodegenTest, CodeOfStatements) {
  const Words x_store = {op(O::ADDR), off(x), op(O::STORE32)};
  // The value is pushed first and the address second, the order the store instructions expect on
  // the stack.
  auto assign = own(new instruction::Assignment(lv(x), lit(5), 1));
  EXPECT_EQ(code_of(*assign), (Words{op(O::PUSH), 5, op(O::ADDR), off(x), op(O::STORE32)}));
  // An initialisation may target a constant: k is addressed with ADDRC, in the constant memory,
  // where x uses ADDR.
  auto init_k = own(new instruction::Initialisation(k, lit(5), 1));
  EXPECT_EQ(code_of(*init_k), (Words{op(O::PUSH), 5, op(O::ADDRC), off(k), op(O::STORE32)}));
  // For a record both operands are addresses, source first and then destination, and MEMCPY moves
  // the 5 bytes between them.
  auto init_r = own(new instruction::Initialisation(r, rl(r), 1));
  EXPECT_EQ(code_of(*init_r), (Words{op(O::ADDR), off(r), op(O::ADDR), off(r), op(O::MEMCPY), 5}));
  instruction::Block block(1);
  EXPECT_TRUE(code_of(block).empty());
  // The block takes over the statements it is given, and its code is theirs joined in order with
  // nothing between them.
  block.add(new instruction::Assignment(lv(x), lit(5), 1));
  block.add(new instruction::Log(lit(2), 1));
  block.add(new instruction::Return(lit(3), 1));
  EXPECT_EQ(code_of(block), (Words{op(O::PUSH), 5, op(O::ADDR), off(x), op(O::STORE32), op(O::PUSH), 2,
                                   op(O::PRINT), op(O::PUSH), 3, op(O::RET)}));
  // A record leaves its address, which PRINTV prints by the record's type.
  auto log_r = own(new instruction::Log(rl(r), 1));
  EXPECT_EQ(code_of(*log_r), (Words{op(O::ADDR), off(r), op(O::PRINTV), 1001}));
  // Nop yields no words, so the comma's code is exactly that of the assignment on its right.
  instruction::Comma comma(new instruction::Nop(), new instruction::Assignment(lv(x), lit(5), 1), 1);
  EXPECT_EQ(code_of(comma), (Words{op(O::PUSH), 5, op(O::ADDR), off(x), op(O::STORE32)}));
}

TEST_F(CodegenTest, Refusals) {
  // Not fixed, so there is no value to compile in, and the name has to appear in the message.
  tivak::Parameter* p = model.add_parameter(tivak::Parameter(0, "delay", 0, false));
  auto param = own(new lexpression::Parameter(p, 4));
  // Generating this code ends the process with status 1. EXPECT_EXIT runs it in a child process,
  // so the test goes on to the next refusal, and it matches the pattern against what the child
  // wrote to the error stream.
  EXPECT_EXIT(param->generate_code(), ::testing::ExitedWithCode(1),
              "\\[error\\] Line 4: cannot evaluate parameter delay\\. Is it an undeclared variable\\?");
  auto sp = own(new SyntaxParameter(0, 5));
  EXPECT_EXIT(sp->generate_code(), ::testing::ExitedWithCode(1),
              "Line: 5: Cannot generate code for expression: \\$0");
  // x is an int32_t and so has no elements; the refusal comes when the code is generated, not when
  // the node is built.
  auto subscript = own(new SubscriptAccess(lv(x), SExpression(lit(0)), 6));
  EXPECT_EXIT(subscript->generate_code(), ::testing::ExitedWithCode(1),
              "Line: 6 int32_t does not support subscripted access");
  // Unlike a record literal, which compiles to its address, a raw literal is refused. The type and
  // the bytes are declared before the literal because it refers to both.
  auto raw_type = std::make_unique<Raw>(1004, "Raw_13", 13);
  uint8_t block[13] = {};
  auto raw = own(new Litteral(RValue(raw_type.get(), block), 7));
  EXPECT_EXIT(raw->generate_code(), ::testing::ExitedWithCode(1),
              "raw value should not be treated as an rvalue");
}

TEST_F(CodegenTest, ComputedValues) {
  set(x, 1);
  set(y, 2);
  set(u, 200);
  set(e, 200);
  set(w, 4000000000ll);
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    int64_t value;
    bool known;
  };
  // The builders run in the loop at the end, after the array and the record have been filled. With
  // x = 1, a[x + 1] is element 2, which holds 3, and ~x is -2. An unknown left operand leaves the
  // "and" unknown even though the right one is false, while a false left operand decides before
  // the unknown right one is looked at.
  const std::vector<Case> cases = {
      {"a uint8_t holding 200 compares as 200",
       [&] { return new lconstraint::Eq(rl(u), lit(200), 1); }, 1, true},
      {"a uint8_t holding 200 is greater than 100",
       [&] { return new lconstraint::Greater(rl(u), lit(100), 1); }, 1, true},
      {"a uint32_t holding 4000000000",
       [&] { return rl(w); }, 4000000000ll, true},
      {"an enumeration index of 200 equals its enumerator",
       [&] { return new lconstraint::Eq(rl(e), new Litteral(RValue(colour.get(), 200, true), 1), 1); }, 1, true},
      {"x and y with x = 1, y = 2 is true", [&] { return new property::And(rl(x), rl(y), 1); }, 1, true},
      {"x or y with x = 1, y = 2 is true", [&] { return new property::Or(rl(y), rl(x), 1); }, 1, true},
      {"not y with y = 2", [&] { return new property::Not(rl(y), 1); }, 0, true},
      {"an unknown left operand of and: unknown",
       [&] { return new property::And(rl(k), new lconstraint::False(1), 1); }, 0, false},
      {"a false left operand of and decides",
       [&] { return new property::And(new lconstraint::False(1), rl(k), 1); }, 0, true},
      {"a true left operand of or decides",
       [&] { return new property::Or(new lconstraint::True(1), rl(k), 1); }, 1, true},
      {"0 times an unknown is a known 0",
       [&] { return new Multiplication(lit(0), rl(k), 1); }, 0, true},
      {"a[x + 1] reads element 2",
       [&] { return new RLValue(new SubscriptAccess(lv(a), SExpression(new Addition(rl(x), lit(1), 1)), 1), 1); },
       3, true},
      {"r.1 reads field g", [&] { return new RLValue(new FieldAccess(lv(r), 1, 1), 1); }, -7, true},
      {"~x", [&] { return new BitNot(rl(x), 1); }, -2, true},
      {"a fixed parameter", [&] {
         return new lexpression::Parameter(model.add_parameter(tivak::Parameter(0, "q", 9, true)), 1);
       }, 9, true},
  };
  // a = {1, 2, 3, 4}; r = {f = 1, g = -7}; k (constant memory) unknown.
  for (int i = 0; i < 4; ++i) {
    // The subscript gives a variable describing one element; its offset is already the element's
    // place in the whole memory image.
    Variable el = a->subscript(static_cast<uint32_t>(i), 1);
    el.type()->set(memory.data() + el.offset(), RValue(int32_t{i + 1}, true));
  }
  // The fields are written by compiled assignments, so the stores convert the int32_t literals to
  // the narrower width of each field.
  run(new instruction::Assignment(new FieldAccess(lv(r), 0, 1), lit(1), 1));
  run(new instruction::Assignment(new FieldAccess(lv(r), 1, 1), lit(-7), 1));
  for (const Case& c : cases) {
    const RValue v = eval(c.build());
    EXPECT_EQ(v.known(), c.known) << c.name;
    // In the row whose result is unknown, the value 0 is a mere filler, so the bits are compared
    // for known results alone.
    if (c.known) {
      // bits() is read back as signed so that results such as -7 and -2 compare equal.
      EXPECT_EQ(static_cast<int64_t>(v.bits()), c.value) << c.name;
    }
  }
}

TEST_F(CodegenTest, StatementsWriteTheMemory) {
  run(new instruction::Initialisation(x, lit(300), 1));
  run(new instruction::Initialisation(u, lit(300), 1));  // wraps to 44
  // The index and the stored value are both computed: 300 + 1 goes to element 3, and the other
  // three elements keep their zero flags and print as Unknown.
  run(new instruction::Assignment(new SubscriptAccess(lv(a), SExpression(lit(3)), 1),
                                  new Addition(rl(x), lit(1), 1), 1));
  EXPECT_EQ(x->value_string(memory.data()), "300");
  EXPECT_EQ(u->value_string(memory.data()), "44");
  EXPECT_EQ(a->value_string(memory.data()), "[ Unknown, Unknown, Unknown, 301 ]");
  // A record is copied as a whole, known bytes included.
  model.declare("s", record_type.get(), false, false, nullptr, false, true);
  const Variable* s = model.last_declared();
  // Declaring s extended the layout past the end of the old image, so the image is enlarged before
  // anything touches s. This also clears every variable, which is why field f of r is unknown when
  // the record is copied.
  memory.assign(model.variables().memory_size(), 0);
  run(new instruction::Assignment(new FieldAccess(lv(r), 1, 1), lit(8), 1));
  run(new instruction::Assignment(lv(s), rl(r), 1));
  EXPECT_EQ(s->value_string(memory.data()), "{ f = Unknown, g = 8 }");
  // Printing.
  ::testing::internal::CaptureStdout();
  run(new instruction::Log(lit(-3), 1));
  run(new instruction::Log(rl(k), 1));
  // Output still buffered in std::cout would be missing from the captured text.
  std::cout.flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-3\nunknown\n");
}

// The complement answers for its operand: a guard with ~x is re-evaluated
// when x changes and counts as reading the state.
TEST_F(CodegenTest, ComplementForwardsPredicatesAndCells) {
  // Not fixed, hence unbound. The complement of this parameter is asked for its predicates but not
  // evaluated, as generating its code would end the program.
  tivak::Parameter* p = model.add_parameter(tivak::Parameter(0, "pp", 0, false));
  auto of_x = own(new BitNot(rl(x), 1));
  EXPECT_TRUE(of_x->is_state_dependent());
  CellSet reads, writes;
  of_x->reads(reads);
  of_x->writes(writes);
  // A cell is named by the offset of its variable's known flag, not by the offset of the value.
  EXPECT_EQ(reads, (CellSet{x->flag_offset()}));
  EXPECT_EQ(writes, (CellSet{x->flag_offset()}));
  auto of_p = own(new BitNot(new lexpression::Parameter(p, 1), 1));
  EXPECT_TRUE(of_p->has_unbound_parameter());
  EXPECT_FALSE(of_p->is_state_dependent());
}

// A test of the state predicates evaluated inside a state.
struct DepthState : StateQueries {
  uint8_t* memory;
  explicit DepthState(uint8_t* m) : memory(m) {}
  uint8_t* state_memory() const override { return memory; }
  // With no constant memory here, the cases run in this state must not read k.
  uint8_t* constant_memory() const override { return nullptr; }
  // A plain deadlock is denied while no_control_enabled() answers true. With x = 3, "safety
  // deadlock or x == 0" can then give 1 only if the safety deadlock does not rely on deadlock().
  bool deadlock() const override { return false; }
  bool no_control_enabled() const override { return true; }
  bool bounded(int64_t) const override { return true; }
  // The state stands at depth 2, so a bound of 2 holds when it is inclusive and fails when it is
  // strict.
  bool depth_within(int64_t k, bool strict) const override { return strict ? 2 < k : 2 <= k; }
  bool last_fired_is(uint32_t t) const override { return t == 6; }
};

TEST_F(CodegenTest, StatePredicatesInAState) {
  set(x, 3);
  // Keeps a raw pointer into the fixture's memory, which must not be resized while s is in use.
  DepthState s(memory.data());
  struct Case {
    const char* name;
    std::function<GenericExpression*()> build;
    int64_t value;
  };
  const std::vector<Case> cases = {
      {"# <= 2 at depth 2", [] { return new property::Steps(2, false, 1); }, 1},
      {"# < 2 at depth 2", [] { return new property::Steps(2, true, 1); }, 0},
      {"x == 3 and not deadlock",
       [&] {
         return new property::And(new lconstraint::Eq(rl(x), lit(3), 1),
                                  new property::Not(new property::Deadlock(1), 1), 1);
       },
       1},
      {"safety deadlock or x == 0",
       [&] { return new property::Or(new property::SCBad(1), new lconstraint::Eq(rl(x), lit(0), 1), 1); },
       1},
  };
  for (const Case& c : cases) {
    SExpression h(c.build());
    // State predicates need answers that a memory image cannot give, so these cases are evaluated
    // against the state and not through eval().
    const RValue v = h.evaluate_in_state(s);
    EXPECT_TRUE(v.known()) << c.name;
    EXPECT_EQ(static_cast<int64_t>(v.bits()), c.value) << c.name;
    h.clear();
  }
}

// Values at the edges of the types: the least 64-bit value, enumeration
// indexes without a name, the reference cell's last byte.
TEST(TypeEdges, MagnitudesOfTheLeastValueAndNamelessIndexes) {
  const Type* i64 = type_table.int64_type();
  // Eight bytes of value and one for the known flag.
  uint8_t mem[9] = {};
  i64->set(mem, RValue(std::numeric_limits<int64_t>::min(), true));
  // The magnitude of the least value is 2^63, one more than an int64_t can hold. No bound covers
  // it, not even the greatest, and max_abs_value() gives the greatest int64_t in its place.
  EXPECT_FALSE(i64->is_bounded(mem, std::numeric_limits<int64_t>::max()));
  EXPECT_FALSE(i64->is_bounded(mem, 0));
  EXPECT_EQ(i64->max_abs_value(mem), std::numeric_limits<int64_t>::max());
  i64->set(mem, RValue(std::numeric_limits<int64_t>::max(), true));
  // The bound is inclusive: the greatest value lies within itself.
  EXPECT_TRUE(i64->is_bounded(mem, std::numeric_limits<int64_t>::max()));

  Enum two(1005, "#tivak_enum_P_Q_", {"P", "Q"});
  // Index 7 with its flag set to known. The enumeration has names for 0 and 1 alone, so a larger
  // index prints as its number and must not be used to look up a name.
  uint8_t cell[2] = {7, 1};
  EXPECT_EQ(two.value_string_at(cell), "7");
  EXPECT_EQ(RValue(&two, 255, true).to_string(), "255");
  EXPECT_EQ(RValue(&two, 1, true).to_string(), "Q");

  // The designated object of a reference depends on the 8-byte cell only:
  // a cell at the very end of its allocation is read without overrun.
  Reference ref(1006, "(int32_t)&", type_table.int32_type());
  // Exactly 8 bytes, the pointer and no flag byte after it, so that reading a ninth byte would
  // leave the allocation.
  std::unique_ptr<uint8_t[]> holder(new uint8_t[8]);
  uint8_t target[5] = {};
  uint8_t* p = target;
  std::memcpy(holder.get(), &p, 8);
  uint8_t* designated = nullptr;
  // The call hands back the address found in the cell through its last argument. The false passed
  // for constant memory is what the returned variable reports in is_constant().
  Variable v = ref.reference_access(holder.get(), false, designated);
  EXPECT_EQ(designated, target);
  EXPECT_FALSE(v.is_constant());
}

}  // namespace
}  // namespace tivak
