// The cost classes checked against each other. Along random firing
// sequences (fixed seed) of models without priorities, the least cost of
// the split cost classes (over all their pieces), the global-time cost
// classes and the polyhedral cost classes are one value: each is the least
// cost of firing the sequence. The lower-bound classes ("optim") are never
// above it. Minimum-cost reachability then gives one answer per method (up
// to strictness for the lower bounds).

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cost/cvsclass.hpp"
#include "cost/cvsclass_g.hpp"
#include "cost/cvsclass_sp.hpp"
#include "cost/cvscpoly.hpp"
#include "jobs/firing.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "parse_helper.hpp"
#include "states/presult.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// Rates that change with the state, transition costs, transitions that
// stay enabled across firings and transitions that firings disable,
// unbounded intervals.
const char* const models[] = {
    R"(initially { int x = 0; }
transition [cost = 2] a [1, 3] when (x == 0) { x = 1; }
transition b [0, 5] when (x <= 1) { x = x + 2; }
transition [cost = 1] c [2, 4] when (x == 1 or x == 2) { x = 3; }
transition d [1, 2] when (x >= 2 and x < 5) { x = x + 1; }
cost_rate x + 1
check mincost (x == 5)
)",
    R"(initially { int x = 0; int y = 0; }
transition a [0, 4] when (x < 2) { x = x + 1; }
transition b [3, 6] when (y == 0) { y = 1; }
transition [cost = 2] c [1, 1] when (x == 2 and y == 0) { y = 2; }
transition e [2, 3] when (y >= 1) { x = 0; y = 0; }
cost_rate 3 * y + x
check mincost (y == 2)
)",
    R"(initially { int x = 0; }
transition a [2, inf) when (x < 3) { x = x + 1; }
transition b (1, 4] when (x == 1 or x == 2) { x = 5; }
transition [cost = 4] c [0, 2) when (x == 0) { x = 2; }
transition d [3, 5] when (x >= 0) { x = x + 0; }
cost_rate 5 - x
check mincost (x == 5)
)",
};

struct Walk {
  std::unique_ptr<PState> initial;
  PState* current;
};

Walk start(PState* s) { return Walk{std::unique_ptr<PState>(s), s}; }

void finish(Walk& w) { release_chain(w.initial.get(), w.current); }

TEST(CostClassesOracle, OneLeastCostAlongEveryFiringSequence) {
  std::mt19937 rng(11);
  for (const char* text : models) {
    Parsed p(text);
    ASSERT_TRUE(p.ok());
    JobSettings split = p.job(0), global = split, poly = split, optim = split;
    global.cost_mode = 2;
    poly.cost_mode = 0;
    optim.cost_mode = 1;
    for (int round = 0; round < 40; ++round) {
      Walk ws = start(CVSClassSp::init(split)), wg = start(CVSClassG::init(global)),
           wp = start(CVSCPoly::init(poly)), wo = start(CVSClass::init(optim));
      std::string trace;
      for (int step = 0; step < 7; ++step) {
        auto* s = static_cast<VSState*>(ws.current);
        std::vector<const Transition*> firable;
        for (uint32_t j = 0; j < s->enabled_count(); ++j)
          if (s->firable(j)) firable.push_back(s->enabled_transition(j));
        if (firable.empty()) break;
        const Transition* t = firable[std::uniform_int_distribution<size_t>(
            0, firable.size() - 1)(rng)];
        trace += " " + t->name();
        for (Walk* w : {&ws, &wg, &wp, &wo}) {
          PWNode* next = w->current->successor_named(*t);
          ASSERT_NE(next, nullptr) << text << trace;
          w->current = static_cast<PState*>(next);
        }
        const Avalue least = ws.current->cost();
        EXPECT_EQ(wg.current->cost().to_string(), least.to_string()) << text << trace;
        EXPECT_EQ(wp.current->cost().to_string(), least.to_string()) << text << trace;
        EXPECT_FALSE(least < wo.current->cost())
            << text << trace << ": " << wo.current->cost().to_string() << " above "
            << least.to_string();
      }
      for (Walk* w : {&ws, &wg, &wp, &wo}) finish(*w);
    }
  }
}

TEST(CostClassesOracle, MinimumCostReachabilityAgrees) {
  for (const char* text : models) {
    Parsed p(text);
    ASSERT_TRUE(p.ok());
    auto& job = static_cast<PropertyJob&>(p.job(0));
    JobSettings split = job, global = split, poly = split, optim = split;
    global.cost_mode = 2;
    poly.cost_mode = 0;
    optim.cost_mode = 1;
    std::vector<std::string> answers;
    for (PState* s : {static_cast<PState*>(CVSClassSp::init(split)),
                      static_cast<PState*>(CVSClassG::init(global)),
                      static_cast<PState*>(CVSCPoly::init(poly)),
                      static_cast<PState*>(CVSClass::init(optim))}) {
      std::unique_ptr<PState> initial(s);
      std::unique_ptr<PResult> r(job.property()->check(*initial));
      answers.push_back(r->to_string());
    }
    EXPECT_EQ(answers[1], answers[0]) << text;
    EXPECT_EQ(answers[2], answers[0]) << text;
    // Lower bounds keep the value but may lose the strictness of an
    // infimum that is not attained ("7" where the others answer "7+").
    std::string exact = answers[0];
    if (!exact.empty() && exact.back() == '+') exact.pop_back();
    EXPECT_EQ(answers[3], exact) << text;
  }
}

}  // namespace
}  // namespace tivak

namespace tivak {
namespace {

// Two polyhedral cost classes of one discrete state that differ only by
// their least cost: the cheaper one includes the other, not the reverse.
TEST(CostClassesOracle, CheaperPolyhedralClassIncludesTheDearer) {
  Parsed p(R"(initially { int x = 0; }
transition [cost = 1] a [1, 1] when (x == 0) { x = 1; }
transition [cost = 2] b [1, 1] when (x == 0) { x = 1; }
transition c [0, 2] when (x == 1) { x = 2; }
graph
)");
  ASSERT_TRUE(p.ok());
  JobSettings poly = p.job(0);
  poly.cost_mode = 0;
  std::unique_ptr<CVSCPoly> initial(CVSCPoly::init(poly));
  PWNode* cheap = initial->successor_named(*p.model().find_transition("a"));
  PWNode* dear = initial->successor_named(*p.model().find_transition("b"));
  ASSERT_NE(cheap, nullptr);
  ASSERT_NE(dear, nullptr);
  EXPECT_EQ(cheap->cost().to_string(), "1");
  EXPECT_EQ(dear->cost().to_string(), "2");
  EXPECT_TRUE(cheap->contains(*dear));
  EXPECT_FALSE(dear->contains(*cheap));
  cheap->release();
  dear->release();
}

}  // namespace
}  // namespace tivak
