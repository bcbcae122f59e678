// The depth-first side of the liveness searches (search::LivenessPath):
// which node closes a cycle, which is covered, when a node on the path is
// stored; and the passed lists by tag of the searches whose formulas read
// the path (search::make_passed).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "properties/search_support.hpp"
#include "states/fake_state.hpp"

namespace tivak_test {
namespace {

using tivak::property::search::LivenessPath;
using tivak::property::search::make_passed;

class LivenessPathTest : public ::testing::Test {
 protected:
  ~LivenessPathTest() override {
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
      if (FakeState::is_alive(*it)) delete *it;
    }
  }
  FakeState* root(std::vector<uint8_t> key, int lo, int hi) {
    nodes_.push_back(new FakeState(job, std::move(key), lo, hi));
    return nodes_.back();
  }
  FakeState* child(FakeState* p, std::vector<uint8_t> key, int lo, int hi) {
    nodes_.push_back(new FakeState(*p, t.get(), std::move(key), lo, hi));
    return nodes_.back();
  }

  JobSettings job;
  std::unique_ptr<Transition> t = make_transition(0, "t");

 private:
  std::vector<FakeState*> nodes_;
};

// Convergence methods with their lists: equality, merge, hashed merge,
// reverse inclusion.
const int32_t kMethods[] = {0, 2, 3, 5};

TEST_F(LivenessPathTest, OnlyAnEqualNodeOnThePathClosesACycle) {
  for (int32_t method : kMethods) {
    SCOPED_TRACE("convergence " + std::to_string(method));
    job.convergence = method;
    SimpleWaitingList w(job, 1);
    FakeState* r = root({1}, 0, 9);
    LivenessPath path(*r, w, 1, {});
    EXPECT_EQ(path.classify(*r), LivenessPath::fresh);
    path.expanded(*r);
    FakeState* a = child(r, {1}, 2, 5);  // strictly inside r: no cycle
    EXPECT_EQ(path.classify(*a), LivenessPath::fresh);
    path.expanded(*a);
    EXPECT_EQ(path.classify(*child(a, {1}, 0, 9)), LivenessPath::cycle);  // equal to r
    EXPECT_EQ(path.classify(*child(a, {1}, 2, 5)), LivenessPath::cycle);  // equal to a
    EXPECT_EQ(path.classify(*child(a, {1}, 3, 4)), LivenessPath::fresh);  // inside a
    EXPECT_EQ(path.classify(*child(a, {2}, 0, 9)), LivenessPath::fresh);  // other key
    // A child of r: a is finished and stored; r is still on the path.
    EXPECT_EQ(path.classify(*child(r, {1}, 2, 5)), LivenessPath::covered);
    // Inside the finished a: covered by the lists that compare inclusion.
    EXPECT_EQ(path.classify(*child(r, {1}, 3, 4)),
              method == 0 ? LivenessPath::fresh : LivenessPath::covered);
    // Equal to r, which is not finished: a cycle, not covered.
    EXPECT_EQ(path.classify(*child(r, {1}, 0, 9)), LivenessPath::cycle);
    path.release_path();
  }
}

TEST_F(LivenessPathTest, NodesOnThePathCoverNothing) {
  for (int32_t method : kMethods) {
    SCOPED_TRACE("convergence " + std::to_string(method));
    job.convergence = method;
    SimpleWaitingList w(job, 1);
    FakeState* r = root({0}, 0, 0);
    LivenessPath path(*r, w, 1, {});
    path.classify(*r);
    path.expanded(*r);
    FakeState* g = child(r, {1}, 0, 9);
    EXPECT_EQ(path.classify(*g), LivenessPath::fresh);
    path.expanded(*g);
    // Strictly inside g, which is still explored: explored too, not given
    // up as a covered node would be.
    FakeState* n = child(g, {1}, 3, 4);
    EXPECT_EQ(path.classify(*n), LivenessPath::fresh);
    path.expanded(*n);
    // A psi node stored at once covers an equal node.
    FakeState* leaf = child(n, {2}, 1, 1);
    EXPECT_EQ(path.classify(*leaf), LivenessPath::fresh);
    path.finished(*leaf);
    EXPECT_EQ(path.classify(*child(n, {2}, 1, 1)), LivenessPath::covered);
    path.release_path();
  }
}

TEST_F(LivenessPathTest, PathNodesArePinnedUntilFinished) {
  job.convergence = 2;
  SimpleWaitingList w(job, 1);
  FakeState* r = root({0}, 0, 0);
  LivenessPath path(*r, w, 1, {});
  path.classify(*r);
  path.expanded(*r);
  EXPECT_TRUE(r->pinned());
  FakeState* a = child(r, {1}, 0, 0);
  path.classify(*a);
  path.expanded(*a);
  FakeState* b = child(r, {2}, 0, 0);
  path.classify(*b);  // a is finished
  EXPECT_FALSE(a->pinned());
  EXPECT_TRUE(r->pinned());
  path.release_path();
  EXPECT_FALSE(r->pinned());
}

// A stored node covers a new one only at the same depth (a step limit)
// or after the same transition (a transition name in a formula).
TEST_F(LivenessPathTest, ListsByTagCompareOnlyNodesOfOneTag) {
  std::unique_ptr<Transition> u = make_transition(1, "u");
  for (int32_t method : kMethods) {
    SCOPED_TRACE("convergence " + std::to_string(method));
    job.convergence = method;
    SimpleWaitingList w(job, 1);
    FakeState* r = root({0}, 0, 0);
    PassedByTag::Tagging depth;
    depth.depth = true;
    std::unique_ptr<PassedList> by_depth = make_passed(*r, w, 1, depth);
    FakeState* deep = child(r, {1}, 0, 9);
    deep->set_depth(3);
    EXPECT_EQ(by_depth->put(deep), 0);
    FakeState* shallow = child(r, {1}, 0, 9);
    shallow->set_depth(1);
    EXPECT_FALSE(by_depth->covers(*shallow));
    EXPECT_EQ(by_depth->put(shallow), 0);
    FakeState* again = child(r, {1}, 0, 9);
    again->set_depth(3);
    EXPECT_TRUE(by_depth->covers(*again));
    EXPECT_NE(by_depth->put(again), 0);

    PassedByTag::Tagging fired;
    fired.fired = true;
    std::unique_ptr<PassedList> by_fired = make_passed(*r, w, 1, fired);
    EXPECT_EQ(by_fired->put(child(r, {1}, 0, 9)), 0);  // by t
    auto* by_u = new FakeState(*r, u.get(), {1}, 0, 9);
    EXPECT_FALSE(by_fired->covers(*by_u));
    EXPECT_EQ(by_fired->put(by_u), 0);
    EXPECT_NE(by_fired->put(child(r, {1}, 0, 9)), 0);
    delete by_u;
  }
}

// Without anything read of the path the list is the representation's own.
TEST_F(LivenessPathTest, NoTagNoWrapper) {
  job.convergence = 2;
  SimpleWaitingList w(job, 1);
  FakeState* r = root({0}, 0, 0);
  std::unique_ptr<PassedList> plain = make_passed(*r, w, 1, {});
  EXPECT_NE(dynamic_cast<PassedVMerge*>(plain.get()), nullptr);
}

}  // namespace
}  // namespace tivak_test
