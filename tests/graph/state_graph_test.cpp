// Building, printing and releasing a state graph over the small test
// state, and the interrupted build.

#include <gtest/gtest.h>

#include "driver/console.hpp"
#include "graph/state_graph.hpp"
#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

// Builds a graph from a root state with two enabled transitions, prints it, releases it and checks
// that the number of living states returns to its starting value. The fixture owns the
// transitions, so they outlive the graphs that refer to them. The interrupt flag is global, so it
// is cleared before and after each test and cannot stop a build elsewhere.
class StateGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { interrupted.store(false); }
  void TearDown() override { interrupted.store(false); }
  JobSettings job;
  std::unique_ptr<Transition> a = make_transition(0, "a");
  std::unique_ptr<Transition> b = make_transition(1, "b");
};

TEST_F(StateGraphTest, BuildsPrintsAndReleases) {
  struct Case {
    bool inside;
    const char* expected;
  };
  const std::string dashes(80, '-');
  // The heading of a state block: a line of 80 dashes, then 37 spaces before the node's name.
  const std::string block = dashes + "\n" + std::string(37, ' ');
  const std::string out = "digraph G {\nnode[shape=box];\nC0 -> C1 [ label= \"a\"];\n"
                          "C0 -> C2 [ label= \"b\"];\n}\n\n" +
                          block + "C0\n" + dashes + "\nfake\n" + block + "C1\n" + dashes +
                          "\nfake\n" + block + "C2\n" + dashes + "\nfake\n";
  const Case cases[] = {
      {true,
       "digraph G {\nnode[shape=box];\nC0[ label = \"fake\"];\nC1[ label = \"fake\"];\n"
       "C2[ label = \"fake\"];\n\nC0 -> C1 [ label= \"a\"];\nC0 -> C2 [ label= \"b\"];\n}\n\n"},
      {false, out.c_str()},
  };
  for (const Case& c : cases) {
    job.nodes_inside = c.inside;
    // Counted before the inner block, which also destroys the initial state; only then do the two
    // counts have to agree.
    const size_t before = FakeState::alive().size();
    {
      FakeState initial(job, {0});
      initial.enabled = {a.get(), b.get()};
      bool complete = false;
      GraphNode* root = build_state_graph(initial, &complete);
      EXPECT_TRUE(complete);
      EXPECT_EQ(root->successors().size(), 2u);
      testing::internal::CaptureStdout();
      print_state_graph(root);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
      release_state_graph(root);
    }
    EXPECT_EQ(FakeState::alive().size(), before);
  }
}

TEST_F(StateGraphTest, AnInterruptStopsBeforeTheNextExpansion) {
  const size_t before = FakeState::alive().size();
  {
    FakeState initial(job, {0});
    initial.enabled = {a.get(), b.get()};
    interrupted.store(true);
    // Starts as the opposite of the expected value, so the check fails if the build does not write
    // it. The root is still created and printed, only without successors.
    bool complete = true;
    GraphNode* root = build_state_graph(initial, &complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(root->successors().empty());
    testing::internal::CaptureStdout();
    print_state_graph(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "digraph G {\nnode[shape=box];\nC0[ label = \"fake\"];\n\n}\n\n");
    release_state_graph(root);
  }
  EXPECT_EQ(FakeState::alive().size(), before);
}

}  // namespace
}  // namespace tivak_test
