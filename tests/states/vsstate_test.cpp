// Discrete symbolic states on small models built without the parser:
// literal guards and priorities, no variables. Covers what does not need
// a valuation: deadlock, names, priorities, time divergence, utility
// transitions, the lists and storages a discrete state builds, and the
// refusals.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/discrete_storage.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/vsstate.hpp"
#include "states/waiting_list.hpp"

namespace {

using namespace tivak;

// Checks discrete states whose models have no variables, so that the outcome depends on guards,
// priorities and allow conditions alone. LiteralModel collects transitions, finish() analyses
// them, and VSState::init makes the initial state from the job settings. The state goes on reading
// those settings afterwards, which lets a test change the mode, convergence or cost options on one
// state and look at the effect. Positions passed to successor and firable count enabled
// transitions.
SExpression literal(int v) { return SExpression(new lexpression::Litteral(RValue(v, true), 1)); }

// A model of literal transitions; owns the model, current while it lives.
class LiteralModel {
 public:
  // Sets the global current_cts as well as the job, so one such model should live at a time: the
  // destructor resets the global to null whichever model it points to.
  LiteralModel() {
    current_cts = &model_;
    job.cts = &model_;
  }
  ~LiteralModel() { current_cts = nullptr; }
  // A copy would have a job pointing at the first object's model, and its destructor would clear
  // current_cts while the first is still in use.
  LiteralModel(const LiteralModel&) = delete;
  LiteralModel& operator=(const LiteralModel&) = delete;

  // upper < 0: [0, inf); priority 0: no priority part.
  void add(const std::string& name, int guard, int upper, int priority = 0,
           bool utility = false, int allow = 1) {
    // A negative upper leaves out the upper expression and marks the end as both open and
    // infinite; 3 gives [0, 3].
    auto interval = std::make_unique<TimeInterval>(
        literal(0), upper < 0 ? SExpression() : literal(upper), false, upper < 0, upper < 0);
    // The current count serves as the index of the new transition, so it is read before
    // add_transition raises it.
    Transition t(model_.ntrans(), name, literal(guard), SExpression(), std::move(interval),
                 SExpression(), literal(1), priority != 0 ? literal(priority) : SExpression(),
                 SExpression(), utility, 1, literal(allow));
    model_.add_transition(t);
  }
  JobSettings& finish() {
    model_.analyse();
    return job;
  }

  JobSettings job;

 private:
  CTS model_{0, "m"};
};

// Lists names by enabled position. A disabled transition takes no position, so after a, b and a
// disabled c, u is at 2.
std::vector<std::string> names(const VSState& s) {
  std::vector<std::string> v;
  for (uint32_t j = 0; j < s.enabled_count(); ++j) v.push_back(s.enabled_transition(j)->name());
  return v;
}

}  // namespace

TEST(VSStateLiteral, EmptyModel) {
  LiteralModel lm;
  JobSettings& job = lm.finish();
  std::unique_ptr<VSState> s(VSState::init(job));
  EXPECT_EQ(s->enabled_count(), 0u);
  EXPECT_TRUE(s->deadlock());
  EXPECT_TRUE(s->no_control_enabled());
  EXPECT_EQ(s->transition_names(false), "None");
  EXPECT_EQ(s->key_size(), 0u);
  EXPECT_EQ(s->to_string(), "");
  // With nothing enabled no upper bound stops time, so the non-zero modes report divergence; mode
  // 0 reports false regardless.
  struct Case {
    uint8_t mode;
    bool divergent;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    job.mode = c.mode;
    EXPECT_EQ(s->time_divergent(), c.divergent) << int(c.mode);
  }
  // No firable transition: the iterator ends at once and ends expansion.
  std::unique_ptr<PWNiterator> it(s->successors());
  // The state counts as being expanded until next() returns null, so an iterator has to be run to
  // its end.
  EXPECT_TRUE(s->expanding());
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(s->expanding());
}

TEST(VSStateLiteral, EnabledFirableAndDivergent) {
  LiteralModel lm;
  lm.add("a", 1, -1);
  lm.add("b", 1, 3, 2);
  lm.add("c", 0, -1, 5);
  lm.add("u", 1, -1, 0, true);
  // Ties with b on priority but has a false allow condition, which separates firable from
  // firable_noallow.
  lm.add("n", 1, -1, 2, false, 0);
  JobSettings& job = lm.finish();
  std::unique_ptr<VSState> s(VSState::init(job));
  EXPECT_EQ(names(*s), (std::vector<std::string>{"a", "b", "u", "n"}));
  EXPECT_FALSE(s->deadlock());
  // b and n (priority 2) are over a and u; c (5) is not enabled; n's
  // allow condition is false.
  EXPECT_EQ(s->transition_names(true), "b");
  EXPECT_TRUE(s->firable_noallow(3));
  EXPECT_FALSE(s->firable(3));
  EXPECT_FALSE(s->firable(0));
  // Ignoring the allow condition does not lift priorities: a stays blocked by b.
  std::unique_ptr<PResult> na(s->firability_noallow(0));
  EXPECT_TRUE(na->is_false());
  job.mode = 1;
  EXPECT_FALSE(s->time_divergent());  // b is bounded
  // Successor by the utility transition: same depth; everything stays
  // enabled (nothing is written).
  std::unique_ptr<VSState> su(s->successor(2));
  EXPECT_EQ(su->depth(), 0);
  EXPECT_EQ(names(*su), names(*s));
  std::unique_ptr<VSState> sb(su->successor(1));
  EXPECT_EQ(sb->depth(), 1);
  EXPECT_EQ(sb->parent(), su.get());
  // The count covers children and not the unique_ptr: it is 1 while sb lives and 0 after
  // sb.reset(), yet su itself remains valid.
  EXPECT_EQ(su->reference_count(), 1);
  // Equality and hash ignore depth and parent, since sb is at depth 1 and s is the initial state.
  EXPECT_TRUE(sb->equals(*s));
  EXPECT_EQ(sb->hash(), s->hash());
  sb.reset();
  EXPECT_EQ(su->reference_count(), 0);
}

TEST(VSStateLiteral, ListsByConvergenceAndCost) {
  LiteralModel lm;
  lm.add("a", 1, -1);
  JobSettings& job = lm.finish();
  std::unique_ptr<VSState> s(VSState::init(job));
  struct Case {
    int32_t convergence;
    bool has_cost;
    const char* kind;
  } cases[] = {
      {0, false, "eq"},  {2, false, "eq"},  {3, false, "eq"},  {5, false, "eq"},
      {4, false, "off"}, {0, true, "rinc"}, {2, true, "rinc"}, {3, true, "rinc"},
      {5, true, "rinc"}, {4, true, "off"},
  };
  for (const Case& c : cases) {
    job.convergence = c.convergence;
    job.has_cost = c.has_cost;
    SimpleWaitingList waiting(job);
    // Declared after waiting, so the list is destroyed before the waiting list it was built with.
    std::unique_ptr<PassedList> list(s->init_passed(waiting, s->key_size(), true));
    const std::string kind = dynamic_cast<PassedVEq*>(list.get())    ? "eq"
                             : dynamic_cast<PassedVOff*>(list.get()) ? "off"
                             : dynamic_cast<PassedRInc*>(list.get()) ? "rinc"
                                                                     : "other";
    EXPECT_EQ(kind, c.kind) << c.convergence << " " << c.has_cost;
    std::unique_ptr<WaitingList> w(s->init_waiting());
    EXPECT_EQ(dynamic_cast<CostPriorityQueue*>(w.get()) != nullptr, c.has_cost);
    // Holds with and without cost, because the cost queue is itself a SimpleWaitingList.
    EXPECT_NE(dynamic_cast<SimpleWaitingList*>(w.get()), nullptr);
  }
  // A discrete state has an inclusion storage only when costs are on; without them the request
  // ends the program, as Refusals checks.
  job.has_cost = true;
  std::unique_ptr<RIncStorage> r(s->rinc_storage());
  EXPECT_NE(dynamic_cast<VSStateCostStorage*>(r.get()), nullptr);
  EXPECT_EQ(r->node(), s.get());
  std::unique_ptr<EqStorage> e(s->eq_storage());
  EXPECT_TRUE(e->equals(*s));
}

TEST(VSStateLiteral, Refusals) {
  LiteralModel lm;
  lm.add("a", 1, -1);
  JobSettings& job = lm.finish();
  std::unique_ptr<VSState> s(VSState::init(job));
  // The exit happens in a child process, so s can still be used afterwards.
  EXPECT_EXIT(s->rinc_storage(), testing::ExitedWithCode(1),
              "Inclusion convergence not available with untimed CTSs");
  EXPECT_EXIT(s->merge_storage(), testing::ExitedWithCode(1),
              "Merge convergence not available with untimed CTSs");
  EXPECT_FALSE(s->empty());
  // The temporary unique_ptr lives until the end of the full expression and frees the result after
  // the call.
  EXPECT_FALSE(s->restriction(*std::unique_ptr<PResult>(s->init_result(true))));
}

TEST(VSStateLiteral, CostLineInText) {
  LiteralModel lm;
  JobSettings& job = lm.finish();
  std::unique_ptr<VSState> s(VSState::init(job));
  EXPECT_EQ(s->to_string(), "");
  job.hpa = true;
  s->add_cost(4);
  EXPECT_EQ(s->to_string(), "\ncost: 4");
  // The heuristic is printed beside the cost and not added to it: 4 (+ 3), not 7.
  s->set_heuristic(Avalue(3));
  EXPECT_EQ(s->to_string(), "\ncost: 4 (+ 3)");
  job.counter_cost = true;
  // With counter_cost on, cost() gives 0 while the accumulated 4 is still available from
  // integer_cost().
  EXPECT_EQ(s->cost(), Avalue(0));
  EXPECT_EQ(s->integer_cost(), 4);
}
