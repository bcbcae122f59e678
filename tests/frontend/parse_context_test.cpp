/*
 * Checks the parser's bookkeeping by calling ParseContext directly, without running the grammar on
 * any text. Every test builds its own context, which creates a fresh model and publishes it
 * through the global current_cts. Blocks are then opened and popped, names declared through the
 * model, or nodes built by hand and passed to the checked casts. No job is created to take over
 * the model, so each test deletes it itself, while the blocks from open_block are held in
 * unique_ptrs.
 */
#include "frontend/parse_context.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "driver/console.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "parse_helper.hpp"

namespace tivak {
namespace {

// The block stack starts with a null entry standing for "no enclosing block", so its size is 1
// while block_depth is 0. That state does not count as top level.
TEST(ParseContext, StartsWithTheModelAndTheTopLevelEntry) {
  ParseContext pc;
  ASSERT_NE(pc.model, nullptr);
  EXPECT_EQ(pc.model, current_cts);
  EXPECT_EQ(pc.model->id(), 0u);
  EXPECT_EQ(pc.model->name(), "coin");
  ASSERT_EQ(pc.blocks.size(), 1u);
  EXPECT_EQ(pc.blocks[0], nullptr);
  EXPECT_EQ(pc.block_depth, 0);
  EXPECT_EQ(pc.current_block(), nullptr);
  EXPECT_FALSE(pc.at_top_level());
  EXPECT_TRUE(pc.jobs.empty());
  EXPECT_FALSE(pc.declaring_const);
  EXPECT_FALSE(pc.property_mode);
  EXPECT_EQ(pc.pending_type, nullptr);
  delete pc.model;
}

// at_top_level is true at depth 1 and false at depths 0 and 2, so popping the inner block has to
// make it true again.
TEST(ParseContext, TopLevelHoldsExactlyOneBlockDeep) {
  ParseContext pc;
  std::unique_ptr<instruction::Block> outer(pc.open_block());
  EXPECT_EQ(pc.current_block(), outer.get());
  EXPECT_TRUE(pc.at_top_level());
  std::unique_ptr<instruction::Block> inner(pc.open_block());
  EXPECT_EQ(pc.block_depth, 2);
  EXPECT_FALSE(pc.at_top_level());
  // Popping only takes the block off the stack; the unique_ptr still owns it, which is why
  // outer.get() remains valid for the comparison.
  pc.pop_block();
  EXPECT_EQ(pc.current_block(), outer.get());
  EXPECT_TRUE(pc.at_top_level());
  pc.pop_block();
  EXPECT_EQ(pc.current_block(), nullptr);
  EXPECT_EQ(pc.block_depth, 0);
  delete pc.model;
}

// A scope holds what was declared in it while it was open: a block pushed
// again at the address of a closed one (as a freed block's address may be
// reused) starts empty, and a function body's outermost block sees the
// parameters' scope as its own.
TEST(ParseContext, DeclaredInScope) {
  ParseContext pc;
  const Type* int_t = type_table.int_type();
  std::unique_ptr<instruction::Block> block(pc.open_block());
  pc.model->declare("x", int_t, false, false, block.get(), false, false);
  EXPECT_NE(pc.declared_in_scope("x"), nullptr);
  EXPECT_EQ(pc.declared_in_scope("y"), nullptr);
  std::unique_ptr<instruction::Block> inner(pc.open_block());
  EXPECT_EQ(pc.declared_in_scope("x"), nullptr);
  pc.pop_block();
  pc.pop_block();
  // The model still has x declared under this very address, so a lookup by block pointer alone
  // would wrongly find it.
  pc.push_block(block.get());
  EXPECT_EQ(pc.declared_in_scope("x"), nullptr);
  pc.model->declare("p", int_t, false, false, block.get(), false, false);
  // Marks the block holding p as the parameters' scope. The body opened next finds p although p
  // belongs to the enclosing block, but a block nested in the body does not.
  pc.parameter_scope = block.get();
  std::unique_ptr<instruction::Block> body(pc.open_block());
  EXPECT_NE(pc.declared_in_scope("p"), nullptr);
  std::unique_ptr<instruction::Block> nested(pc.open_block());
  EXPECT_EQ(pc.declared_in_scope("p"), nullptr);
  delete pc.model;
}

TEST(ParseContext, StaticParameterResolvesToTheOutermostLoopOfThatName) {
  ParseContext pc;
  struct Case {
    const char* name;
    int position;
  } cases[] = {{"$i", 0}, {"$j", 1}, {"$k", -1}};
  const struct Loop {
    const char* name;
    int64_t low, high;
  } loops[] = {{"$i", 0, 1}, {"$j", 0, 1}, {"$i", 2, 3}};
  // The frames go from outermost to innermost. $i stands at positions 0 and 2 and must resolve to
  // 0, $j gives 1, and the absent $k gives -1.
  for (const Loop& l : loops) {
    TFFrame frame;
    frame.name = l.name;
    frame.low = l.low;
    frame.high = l.high;
    pc.static_loops.push_back(frame);
  }
  for (const Case& c : cases) EXPECT_EQ(pc.find_static_parameter(c.name), c.position) << c.name;
  delete pc.model;
}

TEST(ParseContext, CloneModelMakesTheCopyCurrent) {
  ParseContext pc;
  CTS* first = pc.model;
  pc.clone_model();
  EXPECT_NE(pc.model, first);
  EXPECT_EQ(pc.model, current_cts);
  EXPECT_EQ(pc.model->name(), "coin");
  // Cloning leaves the first model alive, so both models have to be deleted here.
  delete first;
  delete pc.model;
}

// Each checked cast accepts its kind and reports any other kind with the
// node's own line and text.
TEST(ParseContextDeathTest, CheckedCastsReportTheNodeLineAndText) {
  // Colour codes in the report would break the literal match of the expected messages.
  use_colors = false;
  ParseContext pc;
  property::Deadlock deadlock(7);
  lconstraint::True truth(4);
  lexpression::Litteral three(RValue(int64_t{3}, true), 9);

  EXPECT_EQ(pc.expect_property(&deadlock), &deadlock);
  EXPECT_EQ(pc.expect_simple_property(&deadlock), &deadlock);
  EXPECT_EQ(pc.expect_constraint(&truth), &truth);
  EXPECT_EQ(pc.expect_numeric(&three), &three);
  EXPECT_EQ(pc.expect_linear_expression(&three), &three);

  // EXPECT_EXIT runs the failing cast in a child process, so its exit with status 1 leaves this
  // test running. The 7 is the line given to the Deadlock node above.
  EXPECT_EXIT(pc.expect_numeric(&deadlock), testing::ExitedWithCode(1),
              parse_test::literally("Line 7: expected numeric (linear) expression but got deadlock"));
  EXPECT_EXIT(pc.expect_linear_expression(&deadlock), testing::ExitedWithCode(1),
              parse_test::literally("Line 7: expected linear expression but got deadlock"));
  EXPECT_EXIT(pc.expect_constraint(&three), testing::ExitedWithCode(1),
              parse_test::literally("Line 9: expected linear constraint but got 3"));
  EXPECT_EXIT(pc.expect_access(&three), testing::ExitedWithCode(1),
              parse_test::literally("Line 9: expected access expression but got 3"));
  EXPECT_EXIT(pc.expect_instruction(&truth), testing::ExitedWithCode(1),
              parse_test::literally("Line 4: expected instruction but got true"));
  delete pc.model;
}

}  // namespace
}  // namespace tivak
