// Statements and user functions: texts, cells, predicates, copies, and the
// binding of reference parameters at calls.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "language/expression_fixture.hpp"
#include "language/function.hpp"
#include "language/instruction.hpp"

namespace tivak {
namespace {

using namespace testing_support;
using namespace instruction;

// Builds statements and functions over the fixture's model and checks their text, cells,
// predicates, copies, generated code and evaluation. Statement tests run tables of builder
// functions, with small helpers here that make assignments, conditions and blocks. Function tests
// first declare the parameter variables, then build a body, add the function to the model, and
// only then build calls to it; a call finds its parameters through the id of the first one. The
// evaluation tests lay out variable memory by hand, with a value and its known flag stored
// separately.
class InstructionTest : public ::testing::Test, public ModelFixture {
 protected:
  // Returns a new node that the caller must own or pass to a parent statement.
  Assignment* set(const Variable* v, int value) { return new Assignment(lv(v), lit(value), 1); }
  LConstraint* x_less(int v) { return new lconstraint::Less(rl(x), lit(v), 1); }
  // The new block takes over the given statements, in order, and the caller owns the block.
  Block* block_of(std::vector<Instruction*> is) {
    auto* b = new Block(1);
    for (Instruction* i : is) b->add(i);
    return b;
  }
};

TEST_F(InstructionTest, Texts) {
  struct Case {
    std::function<Instruction*()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] { return set(x, 1); }, "x = 1"},
      {[&] { return new Initialisation(x, lit(1), 1); }, "x := 1"},
      {[&] { return new Block(1); }, "{ }"},
      {[&] { return block_of({set(x, 1)}); }, "{ x = 1; }"},
      {[&] { return block_of({set(x, 1), set(y, 2)}); }, "{ x = 1; y = 2; }"},
      {[&] { return new If(x_less(1), set(y, 2), 1); }, "if (( x < 1 )) y = 2"},
      {[&] { return new IfElse(x_less(1), set(y, 2), set(y, 3), 1); },
       "if (( x < 1 )) y = 2 else y = 3"},
      {[&] {
         // The loop takes the block by reference and moves its statements into its own body, so
         // the emptied block is still the builder's to free. The unique_ptr does that on return.
         std::unique_ptr<Block> b(block_of({set(x, 1)}));
         return new While(x_less(3), *b, 1);
       },
       "while (( x < 3 )) { x = 1; }"},
      {[&] {
         std::unique_ptr<Block> b(block_of({set(x, 1)}));
         return new DoWhile(x_less(3), *b, 1);
       },
       "do{ x = 1; } while (( x < 3 ));"},
      {[&] {
         std::unique_ptr<Block> b(block_of({set(y, 1)}));
         // The constructor takes the step before the condition, while the text prints the
         // condition in the middle, as in C.
         return new For(set(x, 0),
                        new Assignment(lv(x), new lexpression::Addition(rl(x), lit(1), 1), 1),
                        x_less(3), *b, 1);
       },
       "for (x = 0; ( x < 3 ); x = ( x + 1 )) { y = 1; }"},
      {[] { return new Return(lit(1), 1); }, "return 1"},
      {[] { return new Nop(); }, "nop"},
      {[&] { return new Comma(set(x, 1), set(y, 2), 1); }, "x = 1, y = 2"},
      {[&] { return new Log(rl(x), 1); }, "log(x)"},
  };
  for (const Case& c : cases) {
    auto i = own(c.build());
    EXPECT_EQ(i->to_string(), c.text);
    // Copying into the same model must reproduce the text exactly, so every row checks the copy of
    // its statement as well.
    auto copy = own(i->copy(model));
    EXPECT_EQ(copy->to_string(), c.text);
    EXPECT_TRUE(i->is_instruction());
  }
}

// An assignment reports its target among its reads, so x = 1 reads cell 4, while an initialisation
// reads only its right side. Compound statements join the cells of their parts: the if reads 4
// from its condition and 9 from the assignment inside, but writes only 9.
TEST_F(InstructionTest, CellsAndPredicates) {
  tivak::Parameter* p = model.add_parameter(tivak::Parameter(0, "p", 0, false));
  struct Case {
    const char* name;
    std::function<Instruction*()> build;
    CellSet writes, reads;
    bool state_dependent, unbound;
  };
  // Keys: x 4, y 9, the elements of a 14, 19, 24, 29, the fields of r 31, 34.
  const std::vector<Case> cases = {
      {"x = 1", [&] { return set(x, 1); }, {4}, {4}, true, false},
      {"x := y", [&] { return new Initialisation(x, rl(y), 1); }, {4}, {9}, true, false},
      // Aggregates write their known bytes, not the offset past them.
      {"a := a", [&] { return new Initialisation(a, rl(a), 1); }, {14, 19, 24, 29},
       {14, 19, 24, 29}, true, false},
      {"r := r", [&] { return new Initialisation(r, rl(r), 1); }, {31, 34}, {31, 34}, true,
       false},
      {"x = p", [&] { return new Assignment(lv(x), new lexpression::Parameter(p, 1), 1); }, {4},
       {4}, true, true},
      {"if", [&] { return new If(x_less(1), set(y, 2), 1); }, {9}, {4, 9}, true, false},
      {"if else", [&] { return new IfElse(x_less(1), set(y, 2), new Nop(), 1); }, {9}, {4, 9},
       true, false},
      {"while",
       [&] {
         std::unique_ptr<Block> b(block_of({set(y, 1)}));
         return new While(x_less(3), *b, 1);
       },
       {9}, {4, 9}, true, false},
      {"for",
       [&] {
         std::unique_ptr<Block> b(block_of({set(y, 1)}));
         // Both the initial statement and the step write x, which is why 4 is among the writes
         // here and not in the while row.
         return new For(set(x, 0), set(x, 1), x_less(3), *b, 1);
       },
       {4, 9}, {4, 9}, true, false},
      {"return 1", [] { return new Return(lit(1), 1); }, {}, {}, false, false},
      // What a log or a return reads is not written.
      {"log x", [&] { return new Log(rl(x), 1); }, {}, {4}, true, false},
      {"return x", [&] { return new Return(rl(x), 1); }, {}, {4}, true, false},
      {"nop", [] { return new Nop(); }, {}, {}, false, false},
      {"empty block", [] { return new Block(1); }, {}, {}, false, false},
      {"comma", [&] { return new Comma(new Nop(), set(y, 1), 1); }, {9}, {9}, true, false},
  };
  for (const Case& c : cases) {
    auto i = own(c.build());
    // The calls only add cells, so both sets are new for each row.
    CellSet w, r;
    i->writes(w);
    i->reads(r);
    EXPECT_EQ(w, c.writes) << c.name;
    EXPECT_EQ(r, c.reads) << c.name;
    EXPECT_EQ(i->is_state_dependent(), c.state_dependent) << c.name;
    EXPECT_EQ(i->has_unbound_parameter(), c.unbound) << c.name;
  }
}

TEST_F(InstructionTest, LoopsTakeOverTheirBodyAndBlocksClearWithoutDeleting) {
  Block b(1);
  b.add(set(x, 1));
  b.add(set(y, 2));
  // The loop empties b and holds both statements from here on. If b still listed them, two blocks
  // would refer to the same nodes when they are destroyed.
  While w(x_less(3), b, 1);
  EXPECT_TRUE(b.instructions().empty());
  EXPECT_EQ(w.body().instructions().size(), 2u);

  auto* kept = new Nop();
  {
    Block c(1);
    c.add(kept);
    // Clearing forgets the statements without deleting them, so the end of this scope destroys c
    // and leaves the nop alone.
    c.clear();
    EXPECT_TRUE(c.instructions().empty());
  }
  EXPECT_TRUE(kept->is_nop());  // still alive
  // No block holds the node any more, so it has to be deleted by hand.
  delete kept;
}

TEST_F(InstructionTest, AbstractCopies) {
  const CellSet kept = {9};  // y only
  struct Case {
    std::function<Instruction*()> build;
    std::string text;
  };
  // A dropped statement leaves a nop in its place, so a block keeps its number of statements. An
  // if keeps its body even when its condition is abstracted, since y is still assigned there.
  const std::vector<Case> cases = {
      {[&] { return set(x, 1); }, "nop"},
      {[&] { return new Initialisation(x, lit(1), 1); }, "nop"},
      {[&] { return new Initialisation(y, rl(x), 1); }, "y := Abstracted"},
      {[&] { return block_of({set(x, 1), set(y, 2)}); }, "{ nop; y = 2; }"},
      {[&] { return new If(x_less(1), set(y, 2), 1); }, "if (Abstracted) y = 2"},
  };
  for (const Case& c : cases) {
    auto i = own(c.build());
    auto a = own(i->abstract_copy(model, kept));
    EXPECT_EQ(a->to_string(), c.text);
  }
}

TEST_F(InstructionTest, InitialisationCopyAddsAMissingVariable) {
  CTS other(0, "other");
  model.declare("z", type_table.int16_type(), false, false, nullptr, false, false);
  const Variable* z = model.last_declared();
  // The check below means something only if the target does not have the variable yet. The lookup
  // goes by id, not by name.
  ASSERT_EQ(other.find_by_id(z->id()), nullptr);
  auto i = own(new Initialisation(z, lit(3), 2));
  // Unlike the copy of a plain lvalue, which is fatal when the variable is missing, copying an
  // initialisation declares the variable in the target and refers to that new one.
  auto c = own(i->copy(other));
  const Variable* added = other.find_by_id(z->id());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->name(), "z");
  EXPECT_EQ(c->variable(), added);
  EXPECT_EQ(c->to_string(), "z := 3");
}

// --- Functions

class FunctionTest : public ::testing::Test, public ModelFixture {
 protected:
  // int32_t f(int32_t, int16_t) { return 1; }, parameters p1 and p2.
  Function* declare_f(CTS& m) {
    // The parameters must be declared one after the other in the order of the type list, because
    // the function stores only the first id and later ones are counted from it: p2 is first + 1.
    m.declare("p1", type_table.int32_type(), false, false, nullptr, false, false);
    const uint32_t first = m.last_declared()->id();
    m.declare("p2", type_table.int16_type(), false, false, nullptr, false, false);
    auto* body = new instruction::Block(1);
    body->add(new instruction::Return(lit(1), 1));
    auto* f = new Function(0, "f", &m, type_table.int32_type(),
                           {type_table.int32_type(), type_table.int16_type()}, SExpression(body),
                           first);
    // The function must be in the model before a call is copied, since copies look it up there by
    // name. Tests go on using the returned pointer but do not delete it.
    m.add_function(f);
    return f;
  }
};

TEST_F(FunctionTest, TextsOfFunctionsAndCalls) {
  Function* f = declare_f(model);
  EXPECT_EQ(f->to_string(), "int32_t f(int32_t, int16_t) { return 1; }\n");
  EXPECT_EQ(f->parameter_count(), 2u);
  // A call is both an instruction and an expression. Its text joins the arguments with a bare
  // comma, without the space that the function's own text puts between parameter types.
  expression::FunctionCall call(f, {lit(1), rl(x)}, 3);
  EXPECT_EQ(call.to_string(), "f(1,x)");
  EXPECT_TRUE(call.is_instruction());
  EXPECT_TRUE(call.is_numeric());
  EXPECT_TRUE(call.is_linear_expression());
  EXPECT_TRUE(call.is_state_dependent());  // an argument reads x
  EXPECT_FALSE(call.is_constant());
}

TEST_F(FunctionTest, ReferenceParameterBindsTheArgumentsPath) {
  Reference ref(1002, "ref", type_table.int32_type());
  model.declare("rp", &ref, false, false, nullptr, false, false);
  const Variable* rp = model.last_declared();
  // void g(int32_t& rp) { rp = 1; }
  auto* body = new instruction::Block(1);
  // The body reaches its target through rp, so which cell it writes is not settled until a call
  // binds rp to a path.
  body->add(new instruction::Assignment(new lexpression::ReferenceAccess(rp, 2), lit(1), 2));
  auto* g = new Function(0, "g", &model, type_table.void_type(), {&ref}, SExpression(body),
                         rp->id());
  model.add_function(g);

  // The argument is passed as a read of x, but a reference parameter needs the place and not the
  // value, so the call keeps the path inside it.
  expression::FunctionCall call(g, {rl(x)}, 4);
  EXPECT_EQ(call.to_string(), "g(x)");
  ASSERT_EQ(call.arguments().size(), 1u);
  EXPECT_TRUE(call.arguments()[0]->is_access_expression());  // the RLValue wrapper is gone
  // g returns void, so a call to it has no number to offer.
  EXPECT_FALSE(call.is_numeric());
  CellSet w;
  call.writes(w);
  EXPECT_EQ(w, (CellSet{4}));  // the private body writes x itself
  EXPECT_EQ(call.bindings().size(), 1u);

  // The function's own body stays unbound.
  CellSet r;
  // Binding happens in the call's private copy of the body. The shared body must stay unbound, or
  // one call's argument would leak into the next, so asking it for cells is fatal.
  EXPECT_EXIT(g->body().reads(r), ::testing::ExitedWithCode(1),
              "Line 2: reads: No bound expression for reference\\.");
  EXPECT_EXIT(g->body().eliminate_references(model, Bindings{}), ::testing::ExitedWithCode(1),
              "Line 2: cannot find a bound expression for reference rp");
}

// The arguments' values wait on the stack and are stored last first, after
// every argument is computed.
TEST_F(FunctionTest, ArgumentsAreComputedBeforeTheParametersReceiveThem) {
  Function* f = declare_f(model);
  const Variable* p1 = model.find_by_id(f->first_parameter_id());
  const Variable* p2 = model.find_by_id(f->first_parameter_id() + 1);
  // Opcodes and operands share one vector of int64_t, so opcodes are cast to be compared with the
  // generated words.
  auto w = [](Opcode o) { return static_cast<int64_t>(o); };
  expression::FunctionCall call(f, {lit(3), rl(x)}, 2);
  // The code pushes 3, then loads x, so x is on top of the stack. The top value is stored first,
  // into p2 with the 16-bit store its type asks for, and then 3 goes into p1. Storing each
  // argument as soon as it is computed could change what a later argument reads.
  const std::vector<int64_t> expected = {
      w(Opcode::STARTF),
      w(Opcode::PUSH), 3,
      w(Opcode::ADDR), static_cast<int64_t>(x->offset()), w(Opcode::LOAD32),
      w(Opcode::ADDR), static_cast<int64_t>(p2->offset()), w(Opcode::STORE16),
      w(Opcode::ADDR), static_cast<int64_t>(p1->offset()), w(Opcode::STORE32),
      w(Opcode::PUSH), 1, w(Opcode::RET),
      w(Opcode::ENDF), 1};
  EXPECT_EQ(call.generate_code().to_vector(), expected);
}

// int32_t g(int32_t p) { if (p < 1) { return 1; } return 2; }: under an
// unknown condition the if runs neither part and the later return runs,
// but the call's value is unknown (its return was skipped); with a known
// condition either return gives its value. Without a mark, or with the
// return outside every conditional, the mark is not used.
TEST_F(FunctionTest, ASkippedReturnMakesTheCallsValueUnknown) {
  model.declare("p", type_table.int32_type(), false, false, nullptr, false, false);
  const Variable* p = model.last_declared();
  // Both returns and the function share this one mark; it links a return that was skipped to the
  // value of the whole call.
  instruction::ReturnMark* mark = instruction::new_return_mark(type_table.int32_type());
  auto* then_part = new Block(1);
  then_part->add(new Return(lit(1), mark, 1));
  auto* body = new Block(1);
  body->add(new If(new lconstraint::Less(rl(p), lit(1), 1), then_part, 1));
  body->add(new Return(lit(2), mark, 1));
  auto* g = new Function(0, "g", &model, type_table.int32_type(), {type_table.int32_type()},
                         SExpression(body), p->id(), mark);
  model.add_function(g);
  // The return inside the if is what makes the mark conditional; the later one stands under no
  // condition.
  EXPECT_TRUE(mark->conditional);
  struct Case {
    const char* name;
    bool known;
    int32_t x;
    // In the first row x holds 0, which would satisfy p < 1 if its flag were ignored; only the
    // cleared flag makes the result unknown. With the flag set, 0 < 1 gives 1, and 5 < 1 is false,
    // so the later return gives 2.
    RValue expected;
  } cases[] = {{"unknown", false, 0, RValue(int32_t{0}, false)},
               {"returns early", true, 0, RValue(int64_t{1}, true)},
               {"returns late", true, 5, RValue(int64_t{2}, true)}};
  for (const Case& c : cases) {
    std::vector<uint8_t> memory(model.variables().memory_size(), 0);
    std::memcpy(memory.data() + x->offset(), &c.x, 4);
    // The known flag is a byte of its own, apart from the four value bytes copied above. The
    // buffer starts zeroed, so anything not marked here counts as unknown.
    memory[x->flag_offset()] = c.known ? 1 : 0;
    SExpression call(new expression::FunctionCall(g, {rl(x)}, 2));
    // The flag outlives a single evaluation, so it is raised before each one; otherwise the
    // unknown row would leave it at 0 for the rows after it.
    instruction::skipped_return_known() = 1;
    const RValue v = call.evaluate(memory.data(), model.constant_image());
    call.clear();
    EXPECT_EQ(v.known(), c.expected.known()) << c.name;
    // An unknown result has no meaningful number, so only its known state is compared.
    if (c.expected.known()) {
      EXPECT_EQ(v.to_integer(), c.expected.to_integer()) << c.name;
    }
    // The flag of skipped returns tells the model analysis.
    EXPECT_EQ(instruction::skipped_return_known(), c.known ? 1 : 0) << c.name;
  }
  // A return that stands under no condition does not make a function's
  // mark conditional; nor does one of a void function.
  instruction::ReturnMark* plain = instruction::new_return_mark(type_table.int32_type());
  auto* straight = new Block(1);
  straight->add(new Return(lit(1), plain, 1));
  model.add_function(new Function(0, "h", &model, type_table.int32_type(), {},
                                  SExpression(straight), 0, plain));
  EXPECT_FALSE(plain->conditional);
  // The return below is conditional, but a void function yields no value that skipping it could
  // make unknown, so the mark stays clear.
  instruction::ReturnMark* none = instruction::new_return_mark(type_table.void_type());
  auto* then_void = new Block(1);
  then_void->add(new Return(nullptr, none, 1));
  auto* void_body = new Block(1);
  void_body->add(new If(new lconstraint::Less(rl(x), lit(1), 1), then_void, 1));
  model.add_function(new Function(0, "v", &model, type_table.void_type(), {},
                                  SExpression(void_body), 0, none));
  EXPECT_FALSE(none->conditional);
}

TEST_F(FunctionTest, AValueReturningCallAsAStatementDropsItsValue) {
  Function* f = declare_f(model);
  // With an empty type list no parameter is looked up, so the first parameter id can be 0.
  auto* v = new Function(0, "v", &model, type_table.void_type(), {}, SExpression(new Block(1)),
                         0);
  model.add_function(v);
  struct Case {
    const char* name;
    const Function* function;
    std::vector<Expression*> arguments;
    std::vector<int64_t> tail;  // the last words of the block's code
  } cases[] = {
      {"int32_t f", f, {lit(1), lit(2)},
       {static_cast<int64_t>(Opcode::ENDF), 1, static_cast<int64_t>(Opcode::POP)}},
      {"void v", v, {}, {static_cast<int64_t>(Opcode::STARTF), static_cast<int64_t>(Opcode::ENDF), 0}},
  };
  for (Case& c : cases) {
    auto block = own(new Block(1));
    block->add(new expression::FunctionCall(c.function, c.arguments, 2));
    const std::vector<int64_t> code = block->generate_code().to_vector();
    // This has to stop the test on failure, because a shorter vector would make the iterator
    // arithmetic below start before its beginning.
    ASSERT_GE(code.size(), c.tail.size()) << c.name;
    EXPECT_EQ(std::vector<int64_t>(code.end() - static_cast<long>(c.tail.size()), code.end()),
              c.tail)
        << c.name;
  }
}

TEST_F(FunctionTest, AReferenceCellIsReadWhereTheParameterLives) {
  // A reference parameter, const or not, is a cell of the variable memory
  // holding the designated object's address; the constant image is not
  // where it lives.
  Reference ref(1003, "ref", type_table.int32_type());
  struct Case {
    const char* name;
    bool constant;
  } cases[] = {{"rp", false}, {"crp", true}};
  for (const Case& c : cases) {
    model.declare(c.name, &ref, c.constant, false, nullptr, false, false);
    const Variable* p = model.last_declared();
    // The buffer is sized after the declaration so that it also covers the new parameter's cell.
    std::vector<uint8_t> memory(model.variables().memory_size(), 0);
    uint8_t* target = memory.data() + y->offset();
    // The cell holds the raw bytes of a real pointer into this same buffer, so the buffer must
    // stay alive and must not be resized while it is used.
    std::memcpy(memory.data() + p->offset(), &target, sizeof target);
    lexpression::ReferenceAccess access(p, 2);
    uint8_t* out = nullptr;
    const Variable object = access.access(memory.data(), model.constant_image(), &out);
    EXPECT_EQ(out, target) << c.name;
    // The out pointer already stands at the object, so the returned variable has offset 0;
    // carrying y's offset too would count it twice.
    EXPECT_EQ(object.offset(), 0u) << c.name;
    EXPECT_EQ(object.type(), type_table.int32_type()) << c.name;
  }
}

TEST_F(FunctionTest, CallCopiesFindTheFunctionByName) {
  Function* f = declare_f(model);
  expression::FunctionCall call(f, {lit(1), lit(2)}, 3);

  CTS lacking(0, "lacking");
  // Each way of copying looks the function up in the target and has its own message, so a failure
  // tells which operation was running.
  EXPECT_EXIT(call.copy(lacking), ::testing::ExitedWithCode(1),
              "Line 3: in copy, could not find function f");
  EXPECT_EXIT(call.abstract_copy(lacking, {}), ::testing::ExitedWithCode(1),
              "Line 3: in abstract copy, could not find function f");
  EXPECT_EXIT(call.instantiate(lacking, 0, 0), ::testing::ExitedWithCode(1),
              "Line 3: in instantiate, could not find function f");

  CTS other(0, "other");
  // The variables go in first, so the parameter ids that the function copy keeps refer to
  // variables in the target.
  for (auto it = model.variables().begin(); it != model.variables().end(); ++it) {
    other.add_variable(*it);
  }
  Function* f2 = f->copy(other);
  // Copying a function does not register it; until it is added here, the call's copy below would
  // not find f by name.
  other.add_function(f2);
  EXPECT_EQ(f2->to_string(), f->to_string());
  EXPECT_EQ(f2->first_parameter_id(), f->first_parameter_id());
  auto c = own(call.copy(other));
  EXPECT_EQ(c->function(), f2);
  EXPECT_EQ(c->to_string(), "f(1,2)");
}

TEST_F(FunctionTest, MissingParameterVariableIsFatal) {
  auto* body = new instruction::Block(1);
  // No variable has the id 999. Building and adding the function still succeed, because the id is
  // looked up only when a call binds its arguments, and there the constructor itself exits.
  auto* h = new Function(0, "h", &model, type_table.int32_type(), {type_table.int32_type()},
                         SExpression(body), 999);
  model.add_function(h);
  EXPECT_EXIT(expression::FunctionCall(h, {lit(7)}, 5), ::testing::ExitedWithCode(1),
              "Line 5: could not find parameter corresponding to argument 7 in function h");
}

}  // namespace
}  // namespace tivak
