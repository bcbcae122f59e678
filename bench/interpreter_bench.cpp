// Byte-code interpreter benchmark: a transition guard compiled once and
// evaluated a million times on a variable memory, as a search does for
// every successor, in evaluations per second. Three guards:
// - a comparison of one variable with a constant;
// - a typical guard: a conjunction of comparisons reading variables, an
//   array element through a variable index and a record field;
// - the same guard in a state whose index variable is unknown (address
//   guess, three-valued connective).
// The memory changes between evaluations so that no result can be hoisted.
// A fourth program, assembled by hand, runs a loop of 100 turns that calls
// an inlined function in each: its backward jumps and calls are where the
// interpreter polls the interrupt flag.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"
#include "bytecode/sexpression.hpp"
#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"

using namespace tivak;

namespace {

volatile uint64_t sink;

constexpr int kEvaluations = 1000000;

lexpression::Litteral* lit(int32_t v) { return new lexpression::Litteral(RValue(v, true), 1); }
lexpression::LValue* lv(const Variable* v) { return new lexpression::LValue(v, 1); }
lexpression::RLValue* rl(lexpression::AccessExpression* a) { return new lexpression::RLValue(a, 1); }

// Evaluations per second of `guard` on `memory`, whose int32_t cell at
// `counter` is rewritten before each evaluation.
double measure(const SExpression& guard, std::vector<uint8_t>& memory, uint8_t* constants,
               uint64_t counter) {
  uint64_t trues = 0;
  guard.evaluate(memory.data(), constants);  // compiles once
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kEvaluations; ++k) {
    const int32_t v = k & 15;
    std::memcpy(memory.data() + counter, &v, 4);
    const RValue r = guard.evaluate(memory.data(), constants);
    trues += r.known() && r.bits() != 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sink = trues;
  return kEvaluations / seconds;
}

// k = 0; s = 0; while (k < 100) { s = s + twice(k); k = k + 1; } s, with
// k at offset 0 and s at offset 8 of the memory and twice(n) = n * 2
// inlined between STARTF and ENDF. Its value is 9900.
std::vector<int64_t> loop_program() {
  using O = Opcode;
  auto w = [](O o) { return static_cast<int64_t>(o); };
  std::vector<int64_t> p = {w(O::PUSH), 0, w(O::ADDR), 0, w(O::STORE32),   // k = 0
                            w(O::PUSH), 0, w(O::ADDR), 8, w(O::STORE32)};  // s = 0
  const int64_t head = static_cast<int64_t>(p.size());
  p.insert(p.end(), {w(O::ADDR), 0, w(O::LOAD32), w(O::PUSH), 100, w(O::LOWER), w(O::JZ)});
  const size_t exit_operand = p.size();
  p.insert(p.end(), {0,  // the exit distance, set below
                     w(O::ADDR), 8, w(O::LOAD32),
                     // twice(k)
                     w(O::STARTF), w(O::ADDR), 0, w(O::LOAD32), w(O::PUSH), 2, w(O::MUL),
                     w(O::ENDF), 1,
                     w(O::ADD), w(O::ADDR), 8, w(O::STORE32),
                     // k = k + 1
                     w(O::ADDR), 0, w(O::LOAD32), w(O::PUSH), 1, w(O::ADD), w(O::ADDR), 0,
                     w(O::STORE32), w(O::JMP)});
  // A jump lands at its opcode's position + 1 + its distance.
  p.push_back(head - static_cast<int64_t>(p.size()));
  p[exit_operand] = static_cast<int64_t>(p.size() - exit_operand);
  p.insert(p.end(), {w(O::ADDR), 8, w(O::LOAD32), w(O::TOP)});
  return p;
}

// Runs per second of the loop program.
double measure_loop(const std::vector<int64_t>& program) {
  constexpr int kRuns = 100000;
  std::vector<uint8_t> memory(16, 0);
  uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kRuns; ++k) {
    const RValue r = execution_stack.run(program, memory.data(), nullptr, nullptr);
    total += r.known() ? r.bits() : 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (total != uint64_t{9900} * kRuns) std::printf("wrong loop result\n");
  sink = total;
  return kRuns / seconds;
}

}  // namespace

int main() {
  CTS model(0, "bench");
  current_cts = &model;
  const Type* i32 = type_table.int32_type();
  Array row(type_table.size(), "(int32_t)[8]", 8, i32);
  Record rec(type_table.size() + 1, "struct {f:int32_t,g:int32_t}");
  rec.add_field("f", i32);
  rec.add_field("g", i32);
  model.declare("x", i32, false, false, nullptr, false, true);
  const Variable* x = model.last_declared();
  model.declare("i", i32, false, false, nullptr, false, true);
  const Variable* i = model.last_declared();
  model.declare("a", &row, false, false, nullptr, false, true);
  const Variable* a = model.last_declared();
  model.declare("r", &rec, false, false, nullptr, false, true);
  const Variable* r = model.last_declared();
  model.declare("N", i32, true, true, nullptr, false, false);
  const Variable* n = model.last_declared();
  model.grow_constant_image();
  uint8_t* constants = model.constant_image();
  n->type()->set(constants + n->offset(), RValue(int32_t{12}, true));

  std::vector<uint8_t> memory(model.variables().memory_size(), 0);
  auto put = [&](const Variable& v, int32_t value) {
    v.type()->set(memory.data() + v.offset(), RValue(value, true));
  };
  put(*x, 0);
  put(*i, 3);
  for (uint32_t k = 0; k < 8; ++k) put(a->subscript(k, 1), static_cast<int32_t>(k));
  put(r->field(0, 1), 5);
  put(r->field(1, 1), 7);

  // x < 10
  SExpression simple(new lconstraint::Less(rl(lv(x)), lit(10), 1));
  // x < N and a[i] == 3 and (r.g - r.f) * 2 <= x + 4
  SExpression typical(new property::And(
      new property::And(new lconstraint::Less(rl(lv(x)), rl(lv(n)), 1),
                        new lconstraint::Eq(
                            rl(new lexpression::SubscriptAccess(lv(a), SExpression(rl(lv(i))), 1)),
                            lit(3), 1),
                        1),
      new lconstraint::Leq(
          new lexpression::Multiplication(
              new lexpression::Subtraction(rl(new lexpression::FieldAccess(lv(r), 1, 1)),
                                           rl(new lexpression::FieldAccess(lv(r), 0, 1)), 1),
              lit(2), 1),
          new lexpression::Addition(rl(lv(x)), lit(4), 1), 1),
      1));

  std::printf("Guard evaluations per second (%d evaluations each)\n", kEvaluations);
  std::printf("%-40s %6s %14s\n", "guard", "words", "evaluations/s");
  std::printf("%-40s %6zu %14.0f\n", "x < 10", simple.code().size(),
              measure(simple, memory, constants, x->offset()));
  std::printf("%-40s %6zu %14.0f\n", "x < N and a[i] == 3 and ...", typical.code().size(),
              measure(typical, memory, constants, x->offset()));
  memory[i->flag_offset()] = 0;  // i unknown: a[i] is a guess
  std::printf("%-40s %6zu %14.0f\n", "the same with i unknown", typical.code().size(),
              measure(typical, memory, constants, x->offset()));

  const std::vector<int64_t> loop = loop_program();
  std::printf("%-40s %6zu %14.0f\n", "loop of 100 turns with a call", loop.size(),
              measure_loop(loop));

  simple.clear();
  typical.clear();
  current_cts = nullptr;
  return 0;
}
