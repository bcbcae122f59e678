// The initial-state harness on a model built by hand.

#include "bytecode/harness.hpp"

#include <gtest/gtest.h>

#include "language/access.hpp"
#include "language/instruction.hpp"
#include "language/lexpression.hpp"
#include "language/type_table.hpp"

namespace tivak {
namespace {

TEST(Harness, RunsTheInitialisationOnAZeroedImage) {
  CTS model(0, "coin");
  // Points at a local object, so it is set back to null before the test ends.
  current_cts = &model;
  const Type* i32 = type_table.int32_type();
  model.declare("x", i32, false, false, nullptr, false, true);
  const Variable* x = model.last_declared();
  model.declare("y", i32, false, false, nullptr, false, true);
  const Variable* y = model.last_declared();
  model.declare("z", i32, false, false, nullptr, false, true);
  auto* init = new instruction::Block(1);
  init->add(new instruction::Initialisation(x, new lexpression::Litteral(RValue(4, true), 1), 1));
  // Computes y = x * 3 = 12 from the 4 stored just before. The order matters: run first, it would
  // read x while its known byte is still clear.
  init->add(new instruction::Initialisation(
      y,
      new lexpression::Multiplication(
          new lexpression::RLValue(new lexpression::LValue(x, 1), 1),
          new lexpression::Litteral(RValue(3, true), 1), 1),
      1));
  model.set_initialisation(SExpression(init));
  // z is never written: its known byte stays clear.
  EXPECT_EQ(harness::initial_state(model), "z=Unknown y=12 x=4 ");
  const std::vector<uint8_t> memory = harness::initial_memory(model);
  // The model has variables, so the harness does not add its spare byte and the sizes agree.
  EXPECT_EQ(memory.size(), model.variables().memory_size());
  current_cts = nullptr;
}

// With no variables the image has size 0 and the harness widens it to one byte. No block is set,
// and the text has no entries.
TEST(Harness, AModelWithoutInitialisation) {
  CTS model(0, "coin");
  EXPECT_EQ(harness::initial_state(model), "");
}

}  // namespace
}  // namespace tivak
