// State classes of parsed models: texts with discrete parts, successors
// through actions that enable and disable transitions, and the copy that
// runs an instruction.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/parse_helper.hpp"
#include "language/expression.hpp"
#include "model/transition.hpp"
#include "states/vsclass.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

JobSettings timed_settings(Parsed& p) {
  JobSettings s = p.job(0);
  s.mode = 1;
  s.zones = false;
  s.no_abstract = true;
  return s;
}

std::unique_ptr<VSClass> fire(VSClass& c, const std::string& name) {
  for (uint32_t i = 0; i < c.enabled_count(); ++i) {
    if (c.enabled_transition(i)->name() == name) {
      EXPECT_TRUE(c.firable(i)) << name;
      return std::unique_ptr<VSClass>(static_cast<VSClass*>(c.successor(i)));
    }
  }
  ADD_FAILURE() << name << " is not enabled";
  return nullptr;
}

TEST(VSClassParsed, SuccessorsThroughActions) {
  Parsed p(
      "initially { int s = 0; }\n"
      "transition a [1, 2] when (s == 0) { s = 1; }\n"
      "transition b [0, 4] when (s <= 1) { }\n"
      "transition c [2, 3] when (s == 1) { s = 2; }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = timed_settings(p);
  VSClass init(job);
  EXPECT_EQ(init.to_string(), "s=0 \na in [1, 2]\nb in [0, 4]\n");
  // a fires within [1, 2]: b persists with [0, 3], c is newly enabled.
  auto after_a = fire(init, "a");
  EXPECT_EQ(after_a->to_string(), "s=1 \nb in [0, 3]\nc in [2, 3]\n");
  // Both may fire first: b by 3, c from 2.
  EXPECT_TRUE(after_a->firable(0));
  EXPECT_TRUE(after_a->firable(1));
  // c fires: b is disabled by the action.
  auto after_c = fire(*after_a, "c");
  EXPECT_EQ(after_c->to_string(), "s=2 \ntrue");
  EXPECT_TRUE(after_c->deadlock());
  // b fires first: b is newly enabled again, c persists with [0, 3].
  auto after_b = fire(*after_a, "b");
  EXPECT_EQ(after_b->to_string(), "s=1 \nb in [0, 4]\nc in [0, 3]\n");
}

TEST(VSClassParsed, CopyRunningAnInstruction) {
  Parsed p(
      "initially { int s = 0; }\n"
      "transition a [1, 2] when (s == 0) { s = 1; }\n"
      "transition b [2, 4] when (s == 1) { }\n"
      "transition c [0, 5] when (true) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = timed_settings(p);
  VSClass init(job);
  const Transition* a = p.model().find_transition("a");
  const auto* action = static_cast<const Instruction*>(a->action().expression());
  // The initial class has no parent: every firing time starts again.
  std::unique_ptr<PWNode> copy(init.copy(action));
  EXPECT_EQ(static_cast<VSClass&>(*copy).to_string(), "s=1 \nb in [2, 4]\nc in [0, 5]\n");
  // From a successor by c (c newly enabled there, a persistent): the copy
  // keeps nothing of a (disabled), b is new, c was newly enabled in the
  // source: both start again.
  auto after_c = fire(init, "c");
  EXPECT_EQ(after_c->to_string(), "s=0 \na in [0, 2]\nc in [0, 5]\n");
  std::unique_ptr<PWNode> copy2(after_c->copy(action));
  EXPECT_EQ(static_cast<VSClass&>(*copy2).to_string(), "s=1 \nb in [2, 4]\nc in [0, 5]\n");
}

}  // namespace
}  // namespace tivak
