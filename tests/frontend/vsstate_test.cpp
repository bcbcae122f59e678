// Discrete symbolic states built from parsed models: initial states, the
// incremental enabled set (checked against a full recomputation on random
// models), successors, costs and heuristics, firing, names, priorities,
// keys and the discrete storages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "language/expression.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "model/transition.hpp"
#include "states/discrete_storage.hpp"
#include "states/guide.hpp"
#include "states/passed_list.hpp"
#include "states/vsstate.hpp"
#include "states/waiting_list.hpp"

using namespace tivak;
using parse_test::Parsed;

namespace {

std::string with_check(const std::string& body, const std::string& check = "check deadlock") {
  return body + "\n" + check + "\n";
}

int32_t value_of(const VSState& s, CTS& m, const std::string& name) {
  const Variable* v = m.find(name);
  int32_t x;
  std::memcpy(&x, s.bytes() + v->offset(), sizeof x);
  return x;
}

std::vector<std::string> enabled_names(const VSState& s) {
  std::vector<std::string> names;
  for (uint32_t j = 0; j < s.enabled_count(); ++j) names.push_back(s.enabled_transition(j)->name());
  return names;
}

std::vector<const Transition*> enabled_list(const VSState& s) {
  return std::vector<const Transition*>(s.enabled_transitions(),
                                        s.enabled_transitions() + s.enabled_count());
}

std::string key_string(const VSState& s) {
  return std::string(reinterpret_cast<const char*>(s.bytes()), s.key_size());
}

Transition& transition(CTS& m, const std::string& name) {
  Transition* t = m.find_transition(name);
  EXPECT_NE(t, nullptr) << name;
  return *t;
}

// Children must go before their parents: states are deleted in reverse
// order of creation.
class StateOwner {
 public:
  ~StateOwner() {
    for (auto it = states_.rbegin(); it != states_.rend(); ++it) delete *it;
  }
  template <typename T>
  T* keep(T* state) {
    states_.push_back(state);
    return state;
  }

 private:
  std::vector<PWNode*> states_;
};

}  // namespace

TEST(VSStateModel, NoTransitionsIsADeadlock) {
  Parsed p(with_check("initially { int x = 3; }"));
  ASSERT_TRUE(p.ok());
  Job& job = p.job(0);
  std::unique_ptr<VSState> s(VSState::init(job));
  EXPECT_EQ(analysed_cts, &p.model());
  EXPECT_EQ(s->enabled_count(), 0u);
  EXPECT_TRUE(s->deadlock());
  EXPECT_EQ(s->transition_names(false), "None");
  EXPECT_EQ(s->transition_names(true), "None");
  job.mode = 0;
  EXPECT_FALSE(s->time_divergent());
  job.mode = 1;
  EXPECT_TRUE(s->time_divergent());
  EXPECT_EQ(s->to_string(), "x=3 ");
  EXPECT_EQ(s->key_size(), 5u);  // 4 value bytes and one flag byte
}

TEST(VSStateModel, InitialStateAndFirstSuccessors) {
  Parsed p(with_check(
      "initially { int x = 0; int y = 5; }\n"
      "transition a when (x < 2) { x = x + 1; }\n"
      "transition b [1, inf) when (y == 5) { y = 0; }\n"
      "transition c [0, 3] when (x == 2) { }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  EXPECT_EQ(enabled_names(*s0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s0->transition_names(false), "a, b");
  EXPECT_EQ(s0->depth(), 0);
  EXPECT_EQ(s0->parent(), nullptr);
  p.job(0).mode = 1;
  EXPECT_TRUE(s0->time_divergent());  // [0, inf) when no interval is written
  p.job(0).mode = 0;

  VSState* s1 = own.keep(s0->successor(0));
  EXPECT_EQ(value_of(*s1, m, "x"), 1);
  EXPECT_EQ(s1->parent(), s0);
  EXPECT_EQ(s1->transition(), &transition(m, "a"));
  EXPECT_EQ(s1->depth(), 1);
  EXPECT_EQ(s0->reference_count(), 1);
  EXPECT_EQ(enabled_names(*s1), (std::vector<std::string>{"a", "b"}));
  VSState* s2 = own.keep(s1->successor(0));
  EXPECT_EQ(enabled_names(*s2), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(s2->depth(), 2);
  VSState* s3 = own.keep(s2->successor(0));  // b
  EXPECT_EQ(enabled_names(*s3), (std::vector<std::string>{"c"}));
  EXPECT_EQ(s3->to_string(), "y=0 x=2 ");
  p.job(0).mode = 1;
  EXPECT_FALSE(s3->time_divergent());  // c is bounded by 3
  EXPECT_FALSE(s3->deadlock());
}

TEST(VSStateModel, TimeDivergenceNeedsUnboundedIntervals) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition a [2, inf) when (x == 0) { x = 1; }\n"
      "transition b (0, inf) when (true) { }\n"
      "transition c [0, 4] when (x == 1) { }"));
  ASSERT_TRUE(p.ok());
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  p.job(0).mode = 1;
  EXPECT_TRUE(s0->time_divergent());
  VSState* s1 = own.keep(s0->successor(0));
  EXPECT_EQ(enabled_names(*s1), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(s1->time_divergent());
  p.job(0).mode = 0;
  EXPECT_FALSE(s0->time_divergent());
}

// The three tables: a transition the firing cannot affect keeps its place
// without its guard being evaluated (its guard is unknown, which would be
// fatal once explore is off); one certainly enabled is added; one
// certainly disabled is dropped.
TEST(VSStateModel, SuccessorUsesTheTables) {
  Parsed p(with_check(
      "initially { int x = 0; int u; }\n"
      "transition a when (x == 0) { x = 1; }\n"
      "transition b when (u == 1) { }\n"
      "transition c when (x == 1) { }\n"
      "transition d when (x == 0) { }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  Job& job = p.job(0);
  job.explore_unknown = true;
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(job));
  EXPECT_EQ(enabled_names(*s0), (std::vector<std::string>{"a", "b", "d"}));
  const uint32_t a = transition(m, "a").id();
  const std::vector<uint32_t> enabled = m.enabled_after(a).sorted();
  const std::vector<uint32_t> disabled = m.disabled_after(a).sorted();
  const std::vector<uint32_t> recheck = m.reevaluate_after(a).sorted();
  EXPECT_EQ(enabled, (std::vector<uint32_t>{transition(m, "c").id()}));
  EXPECT_EQ(disabled, (std::vector<uint32_t>{a, transition(m, "d").id()}));
  EXPECT_TRUE(recheck.empty());
  job.explore_unknown = false;  // evaluating b's guard now would be fatal
  VSState* s1 = own.keep(s0->successor(0));
  EXPECT_EQ(enabled_names(*s1), (std::vector<std::string>{"b", "c"}));
}

TEST(VSStateModel, UnknownGuardIsFatalWithoutExplore) {
  const std::string text = with_check(
      "initially { int x; }\n"
      "transition a when (x == 1) { }");
  EXPECT_EXIT(
      {
        Parsed p(text);
        VSState::init(p.job(0));
      },
      testing::ExitedWithCode(1), "Cannot convert unknown value to integer\\.");
  Parsed p(text);
  p.job(0).explore_unknown = true;
  std::unique_ptr<VSState> s(VSState::init(p.job(0)));
  EXPECT_EQ(enabled_names(*s), (std::vector<std::string>{"a"}));
}

TEST(VSStateModel, UnknownGuardOptionFromTheFile) {
  Parsed p(with_check("initially { int x; }\ntransition a when (x == 1) { }",
                      "check deadlock with [unknown=explore]"));
  ASSERT_TRUE(p.ok());
  std::unique_ptr<VSState> s(VSState::init(p.job(0)));
  EXPECT_EQ(s->enabled_count(), 1u);
}

TEST(VSStateModel, ScratchPartIsNotState) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition a when (x == 0) { int t = 5; x = t - 4; }\n"
      "transition b when (x == 0) { int t = 9; x = t - 8; }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  ASSERT_GT(m.variables().memory_size(), m.variables().state_size());
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  VSState* sa = own.keep(s0->successor(0));
  VSState* sb = own.keep(s0->successor(1));
  const size_t ss = m.variables().state_size(), ms = m.variables().memory_size();
  EXPECT_NE(std::memcmp(sa->bytes() + ss, sb->bytes() + ss, ms - ss), 0);
  EXPECT_TRUE(sa->equals(*sb));
  EXPECT_TRUE(sb->equals(*sa));
  EXPECT_EQ(sa->compare(*sb), 0);
  EXPECT_TRUE(sa->contains(*sb));
  EXPECT_FALSE(sa->key_less(*sb));
  EXPECT_FALSE(sb->key_less(*sa));
  EXPECT_EQ(sa->hash(), sb->hash());
  EXPECT_EQ(key_string(*sa), key_string(*sb));
  EXPECT_NE(sa->hash(), s0->hash());
  EXPECT_FALSE(sa->equals(*s0));
  EXPECT_EQ(sa->compare(*s0), 2);
  EXPECT_NE(sa->key_less(*s0), s0->key_less(*sa));
  // Equality storages of both are equal both ways.
  VSStateEqStorage ea(*sa), eb(*sb), e0(*s0);
  EXPECT_FALSE(ea.less(eb));
  EXPECT_FALSE(eb.less(ea));
  EXPECT_TRUE(ea.equals(*sb));
  EXPECT_FALSE(ea.equals(*s0));
  EXPECT_NE(ea.less(e0), e0.less(ea));
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> full = sa->full_key(length);
  EXPECT_EQ(length, sa->key_size());
  EXPECT_EQ(sa->full_key_size(), sa->key_size());
  EXPECT_EQ(std::memcmp(full.get(), sb->bytes(), length), 0);
  // A passed list by equality sees the second as covered.
  SimpleWaitingList waiting(p.job(0));
  std::unique_ptr<PassedList> passed(s0->init_passed(waiting, s0->key_size(), false));
  EXPECT_EQ(passed->put(s0), 0);
  EXPECT_EQ(passed->put(sa), 0);
  EXPECT_EQ(passed->put(sb), 1);
}

TEST(VSStateModel, UtilityTransitionKeepsTheDepth) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition a when (x < 2) { x = x + 1; }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  Transition& a = transition(m, "a");
  {
    // A utility transition that is always enabled and changes nothing.
    Transition u(0, "u", new lconstraint::True(0), new instruction::Nop(), a.interval().copy(m),
                 new instruction::Nop(), a.speed().copy(m), SExpression(), SExpression(), true,
                 1, new lconstraint::True(0));
    m.add_transition(u);
  }
  m.analyse();
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  ASSERT_EQ(enabled_names(*s0), (std::vector<std::string>{"a", "u"}));
  EXPECT_FALSE(s0->deadlock());
  VSState* s1 = own.keep(s0->successor(1));  // u
  EXPECT_EQ(s1->depth(), 0);
  EXPECT_TRUE(s1->equals(*s0));
  VSState* s2 = own.keep(s1->successor(0));  // a
  EXPECT_EQ(s2->depth(), 1);
  EXPECT_TRUE(s2->depth_within(1, false));
  EXPECT_FALSE(s2->depth_within(1, true));
  VSState* s3 = own.keep(s2->successor(0));  // a: x = 2
  EXPECT_EQ(s3->depth(), 2);
  EXPECT_EQ(value_of(*s3, m, "x"), 2);
  // Only the utility transition is enabled: a deadlock.
  EXPECT_EQ(enabled_names(*s3), (std::vector<std::string>{"u"}));
  EXPECT_TRUE(s3->deadlock());
}

// A cost limit at its boundary: "<=" admits the bound, "<" only what lies
// below it. The bounds are the cost expressions of transitions never fired.
TEST(VSStateModel, CostLimitAtTheBoundary) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition [cost = 3] a when (x == 0) { x = 1; }\n"
      "transition [cost = 2] k2 when (false) { }\n"
      "transition [cost = 3] k3 when (false) { }\n"
      "transition [cost = 4] k4 when (false) { }",
      "check EF (x == 1 and cost <= 3)"));
  ASSERT_TRUE(p.ok());
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  VSState* s1 = own.keep(s0->successor(0));
  ASSERT_EQ(s1->cost(), Avalue(3));
  struct Case {
    const char* bound;
    bool strict;
    bool within;
  };
  const Case cases[] = {{"k3", false, true}, {"k3", true, false}, {"k4", true, true},
                        {"k4", false, true}, {"k2", false, false}, {"k2", true, false}};
  for (const Case& c : cases) {
    std::unique_ptr<PResult> r(s1->cost_limit(transition(p.model(), c.bound).cost(), c.strict));
    EXPECT_EQ(r->is_true(), c.within) << "cost 3 " << (c.strict ? "< " : "<= ") << c.bound;
    EXPECT_EQ(r->is_false(), !c.within) << "cost 3 " << (c.strict ? "< " : "<= ") << c.bound;
  }
}

// A guide answering a fixed cost (or nothing), counting its evaluations.
class FixedGuide final : public Guide {
 public:
  explicit FixedGuide(bool answers) : answers_(answers) {}
  bool guide_heuristic(const JobSettings&, Avalue& heuristic, bool& flag) const override {
    ++calls;
    if (!answers_) return false;
    heuristic = Avalue(7);
    flag = false;
    return true;
  }
  mutable int calls = 0;

 private:
  bool answers_;
};

// Successors take the guide's cost as heuristic (and its flag) only when the
// switch is set and the model has no cost heuristic, which wins.
TEST(VSStateModel, GuideGivesTheHeuristic) {
  struct Case {
    const char* name;
    const char* heuristic;  // the model's cost heuristic, or ""
    bool switched;          // guide_heuristic
    bool answers;           // the guide answers a cost
    int calls;
    int value;
    bool flag;
  };
  const Case cases[] = {
      {"guide", "", true, true, 2, 7, false},
      {"switch off", "", false, true, 0, 0, true},
      {"no cost answer", "", true, false, 2, 0, true},
      {"cost heuristic wins", "cost_rate 0 cost_heuristic 3", true, true, 0, 3, true},
  };
  for (const Case& c : cases) {
    Parsed p(with_check(std::string("initially { int x = 0; }\n"
                                    "transition a when (x < 2) { x++; }\n") +
                        c.heuristic));
    ASSERT_TRUE(p.ok()) << c.name;
    Job& job = p.job(0);
    FixedGuide guide(c.answers);
    job.guide = &guide;
    job.guide_heuristic = c.switched;
    StateOwner own;
    VSState* s0 = own.keep(VSState::init(job));
    VSState* s1 = own.keep(s0->successor(0));
    VSState* s2 = own.keep(s1->successor(0));
    EXPECT_EQ(guide.calls, c.calls) << c.name;
    EXPECT_EQ(s2->heuristic(), Avalue(c.value)) << c.name;
    EXPECT_EQ(s2->heuristic_flag(), c.flag) << c.name;
    EXPECT_EQ(s0->heuristic(), Avalue(0)) << c.name;  // never for an initial state
  }
}

TEST(VSStateModel, CostIsEvaluatedBeforeTheAction) {
  Parsed p(with_check(
      "initially { int x = 2; }\n"
      "transition [cost = x] a when (x == 2) { x = 10; }\n"
      "transition [cost = 1] b when (x == 10) { x = 11; }\n"
      "cost_rate 0 cost_heuristic 2 * x",
      "check mincost (x == 11)"));
  ASSERT_TRUE(p.ok());
  Job& job = p.job(0);
  EXPECT_TRUE(job.has_cost);
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(job));
  EXPECT_EQ(s0->cost(), Avalue(0));
  EXPECT_EQ(s0->heuristic(), Avalue(0));  // not computed for initial states
  EXPECT_TRUE(s0->heuristic_flag());
  EXPECT_EQ(s0->to_string(), "x=2 \ncost: 0");
  VSState* s1 = own.keep(s0->successor(0));
  EXPECT_EQ(s1->integer_cost(), 2);
  EXPECT_EQ(s1->cost(), Avalue(2));
  EXPECT_EQ(s1->heuristic(), Avalue(20));
  EXPECT_EQ(s1->to_string(), "x=10 \ncost: 2 (+ 20)");
  VSState* s2 = own.keep(s1->successor(0));
  EXPECT_EQ(s2->cost(), Avalue(3));
  EXPECT_EQ(s2->heuristic(), Avalue(22));
  // Order of cost queues: cost plus heuristic, then heuristic.
  EXPECT_TRUE(s0->cost_less(*s1));   // 0 < 22
  EXPECT_TRUE(s1->cost_less(*s2));   // 22 < 25
  EXPECT_FALSE(s2->cost_less(*s2));
  // A cost limit: the cost so far against a's cost expression (x).
  const SExpression& x = transition(p.model(), "a").cost();
  std::unique_ptr<PResult> r0(s0->cost_limit(x, false));
  std::unique_ptr<PResult> r2(s2->cost_limit(x, true));
  std::unique_ptr<PResult> r1(s1->cost_limit(transition(p.model(), "b").cost(), false));
  EXPECT_TRUE(r0->is_true());   // 0 <= 2
  EXPECT_TRUE(r2->is_true());   // 3 <= 11
  EXPECT_TRUE(r1->is_false());  // 2 <= 1 fails
  // With costs, the passed lists keep inclusion storages by cost.
  SimpleWaitingList waiting(job);
  std::unique_ptr<WaitingList> queue(s0->init_waiting());
  EXPECT_NE(dynamic_cast<CostPriorityQueue*>(queue.get()), nullptr);
  std::unique_ptr<RIncStorage> storage(s1->rinc_storage());
  EXPECT_NE(dynamic_cast<VSStateCostStorage*>(storage.get()), nullptr);
  EXPECT_TRUE(storage->contains(*s2));         // 3 >= 2
  EXPECT_FALSE(storage->is_contained_in(*s2));
  EXPECT_TRUE(storage->is_contained_in(*s0));  // 0 <= 2
}

TEST(VSStateModel, CounterCostAndGuideMarks) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition a when (x == 0) { x = 1; }\n"
      "transition b when (x == 0) { x = 2; }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  Job& job = p.job(0);
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(job));
  VSState* sa = own.keep(s0->successor(0));
  VSState* sb = own.keep(s0->successor(1));
  EXPECT_FALSE(sa->cost_less(*sb));
  EXPECT_FALSE(sb->cost_less(*sa));
  job.counter_cost = true;
  transition(m, "a").set_guide_mark(2);
  transition(m, "b").set_guide_mark(1);
  EXPECT_EQ(sa->cost(), Avalue(0));  // the counter: no marked variables here
  EXPECT_TRUE(sa->cost_less(*sb));
  EXPECT_FALSE(sb->cost_less(*sa));
  EXPECT_FALSE(s0->cost_less(*sb));  // a root counts mark 0
  EXPECT_TRUE(sb->cost_less(*s0));
}

TEST(VSStateModel, FireAndSuccessorNamed) {
  const std::string text = with_check(
      "initially { int x = 0; }\n"
      "transition a when (x == 0) { x = 1; }\n"
      "transition [allow = (x == 5)] b when (x == 0) { x = 2; }\n"
      "transition c when (x == 7) { }",
      "check deadlock\ncheck deadlock");
  Parsed p(text);
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  CTS& other = *p.job(1).model();  // a copy: same names, other transitions
  ASSERT_NE(&m, &other);
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  EXPECT_EQ(s0->transition_names(false), "a, b");
  EXPECT_EQ(s0->transition_names(true), "a");
  EXPECT_TRUE(s0->firable(0));
  EXPECT_FALSE(s0->firable(1));
  EXPECT_TRUE(s0->firable_noallow(1));
  // fire: by pointer; not enabled or not firable gives null.
  EXPECT_EQ(s0->fire(transition(m, "c"), SExpression()), nullptr);
  EXPECT_EQ(s0->fire(transition(m, "b"), SExpression()), nullptr);
  EXPECT_EQ(s0->fire(transition(other, "a"), SExpression()), nullptr);
  VSState* fa = own.keep(static_cast<VSState*>(s0->fire(transition(m, "a"), SExpression())));
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(value_of(*fa, m, "x"), 1);
  EXPECT_EQ(fa->transition(), &transition(m, "a"));
  // successor_named: by name, from any model.
  VSState* na = own.keep(static_cast<VSState*>(s0->successor_named(transition(other, "a"))));
  ASSERT_NE(na, nullptr);
  EXPECT_TRUE(na->equals(*fa));
  EXPECT_EQ(s0->successor_named(transition(other, "b")), nullptr);  // not firable
  EXPECT_EQ(s0->successor_named(transition(other, "c")), nullptr);  // not enabled
  EXPECT_EQ(s0->reference_count(), 2);
  // fire_constraint and firability_noallow ignore the allow condition.
  std::unique_ptr<PResult> fb(s0->fire_constraint(transition(m, "b").id()));
  std::unique_ptr<PResult> fc(s0->fire_constraint(transition(m, "c").id()));
  std::unique_ptr<PResult> nb(s0->firability_noallow(1));
  EXPECT_TRUE(fb->is_true());
  EXPECT_TRUE(fc->is_false());
  EXPECT_TRUE(nb->is_true());
  EXPECT_EQ(s0->enabled_position(transition(m, "b").id()), 1u);
  EXPECT_EQ(s0->enabled_position(transition(m, "c").id()), 2u);
  // Clock values of a discrete state.
  int32_t num = 7, den = 7;
  bool strict = true, infinite = true, absent = true;
  s0->min_clockval(transition(m, "a"), num, den, strict, infinite, absent);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  EXPECT_FALSE(strict);
  EXPECT_FALSE(infinite);
  EXPECT_FALSE(absent);
  s0->max_clockval(transition(m, "c"), num, den, strict, infinite, absent);
  EXPECT_TRUE(strict);
  EXPECT_TRUE(infinite);
  EXPECT_TRUE(absent);
  s0->max_clockval(transition(other, "a"), num, den, strict, infinite, absent);
  EXPECT_TRUE(absent);  // compared by pointer
}

TEST(VSStateModel, UnknownAllowIsFatal) {
  const std::string text = with_check(
      "initially { int x = 0; int u; }\n"
      "transition [allow = (u == 1)] a when (x == 0) { }");
  EXPECT_EXIT(
      {
        Parsed p(text);
        std::unique_ptr<VSState> s(VSState::init(p.job(0)));
        s->firable(0);
      },
      testing::ExitedWithCode(1), "Cannot convert unknown value to integer\\.");
}

TEST(VSStateModel, Priorities) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition [priority = 2] a when (x == 0) { x = 1; }\n"
      "transition [priority = x] b when (true) { x = 0; }\n"
      "transition c when (true) { }"));
  ASSERT_TRUE(p.ok());
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  ASSERT_EQ(enabled_names(*s0), (std::vector<std::string>{"a", "b", "c"}));
  // a (2) over b (0) and c (0); b and c tie.
  EXPECT_TRUE(s0->firable_noallow(0));
  EXPECT_FALSE(s0->firable_noallow(1));
  EXPECT_FALSE(s0->firable_noallow(2));
  EXPECT_EQ(s0->transition_names(true), "a");
  VSState* s1 = own.keep(s0->successor(0));
  // x = 1: b (1) over c (0).
  EXPECT_EQ(s1->transition_names(true), "b");
  std::unique_ptr<PWNiterator> it(s1->successors());
  VSState* n = own.keep(static_cast<VSState*>(it->next()));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->transition()->name(), "b");
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(s1->expanding());
}

TEST(VSStateModel, QueriesOnTheDiscreteBytes) {
  Parsed p(with_check(
      "initially { int x = 0; int y = 0 - 7; }\n"
      "transition [control = u] a when (x == 0) { x = 4; }\n"
      "transition [control = uf] b when (x == 4) { }\n"
      "transition [control = u] c when (x == 4) { }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  EXPECT_TRUE(s0->no_control_enabled());
  EXPECT_EQ(s0->max_count(), 7);
  EXPECT_TRUE(s0->bounded(7));
  EXPECT_FALSE(s0->bounded(6));
  VSState* s1 = own.keep(s0->successor(0));
  EXPECT_FALSE(s1->no_control_enabled());  // b carries bit 1
  RValue v = s1->evaluate(transition(m, "a").guard());
  EXPECT_EQ(v.to_integer(), 0);
  std::unique_ptr<PResult> t(s1->init_result(true));
  EXPECT_NE(dynamic_cast<PBool*>(t.get()), nullptr);
  EXPECT_TRUE(t->is_true());
  std::unique_ptr<PResult> rc1(s1->get_rc());
  std::unique_ptr<PResult> rc2(s1->rc_or_false(true));
  std::unique_ptr<PResult> rc3(s1->rc_or_false(false));
  EXPECT_TRUE(rc1->is_true());
  EXPECT_TRUE(rc2->is_true());
  EXPECT_TRUE(rc3->is_false());
  EXPECT_NE(rc1.get(), rc2.get());
  EXPECT_TRUE(s1->last_fired_is(transition(m, "a").id()));
  EXPECT_FALSE(s0->last_fired_is(transition(m, "a").id()));
}

TEST(VSStateModel, MapEnabledToParent) {
  Parsed p(with_check(
      "initially { int x = 0; int y = 0; }\n"
      "transition a when (x == 0) { x = 1; }\n"
      "transition [intermediate { y = 1; }] b when (y == 0) { y = 0; }\n"
      "transition c when (y == 0) { }\n"
      "transition d when (x == 1) { }\n"
      "transition e when (true) { }"));
  ASSERT_TRUE(p.ok());
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  ASSERT_EQ(enabled_names(*s0), (std::vector<std::string>{"a", "b", "c", "e"}));
  VSState* sa = own.keep(s0->successor(0));
  ASSERT_EQ(enabled_names(*sa), (std::vector<std::string>{"b", "c", "d", "e"}));
  std::vector<int32_t> out(6, -1);
  // Fired position a (0): b, c, e persist at their positions; d is new.
  sa->map_enabled_to_parent(*s0, 0, out.data(), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 4, 3, -1, -1}));
  // With an offset.
  sa->map_enabled_to_parent(*s0, 0, out.data(), 2);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 3, 4, 6, 5}));
  // Without a fired transition: presence in the parent only.
  std::fill(out.begin(), out.end(), -1);
  sa->map_enabled_to_parent(*s0, 4, out.data(), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 4, 3, -1, -1}));
  // Firing b: its intermediate block sets y = 1, so c's guard is false in
  // the intermediate memory: c is newly enabled, and so is b itself.
  VSState* sb = own.keep(s0->successor(1));
  ASSERT_EQ(enabled_names(*sb), (std::vector<std::string>{"a", "b", "c", "e"}));
  std::fill(out.begin(), out.end(), -1);
  sb->map_enabled_to_parent(*s0, 1, out.data(), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 4, 4, 3, -1, -1}));
  sb->map_enabled_to_parent(*s0, 4, out.data(), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2, 3, -1, -1}));
}

TEST(VSStateModel, CopiesAndInstructionCopies) {
  Parsed p(with_check(
      "initially { int x = 0; }\n"
      "transition a when (x == 0) { x = 1; }\n"
      "transition b when (x == 1) { x = 0; }\n"
      "transition c when (x == 0) { x = 1; }"));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  StateOwner own;
  VSState* s0 = own.keep(VSState::init(p.job(0)));
  VSState* s1 = own.keep(s0->successor(0));
  VSState* plain = own.keep(static_cast<VSState*>(s1->copy(nullptr)));
  EXPECT_TRUE(plain->equals(*s1));
  EXPECT_EQ(plain->hash(), s1->hash());
  EXPECT_EQ(enabled_list(*plain), enabled_list(*s1));
  EXPECT_EQ(plain->parent(), s0);
  EXPECT_EQ(plain->depth(), 1);
  EXPECT_EQ(s0->reference_count(), 2);
  // Running b's action on a copy of s1 gives the initial valuation, with
  // every guard evaluated again.
  const auto* back = static_cast<const Instruction*>(transition(m, "b").action().expression());
  VSState* copied = own.keep(static_cast<VSState*>(s1->copy(back)));
  EXPECT_TRUE(copied->equals(*s0));
  EXPECT_EQ(copied->hash(), s0->hash());
  EXPECT_EQ(enabled_names(*copied), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(copied->depth(), 1);
  EXPECT_EQ(copied->transition(), s1->transition());
}

namespace {

// Explores the first job of `body` breadth first, up to `states` states:
// the enabled list of every successor must equal a full recomputation.
// Adds the successors checked to `checked`.
void successors_match_recomputation(const std::string& body, size_t states, uint64_t& checked) {
  Parsed p(with_check(body));
  ASSERT_TRUE(p.ok()) << body;
  StateOwner own;
  VSState* root = own.keep(VSState::init(p.job(0)));
  std::set<std::string> seen{key_string(*root)};
  std::vector<VSState*> queue{root};
  for (size_t q = 0; q < queue.size() && queue.size() < states; ++q) {
    VSState* s = queue[q];
    for (uint32_t pos = 0; pos < s->enabled_count(); ++pos) {
      std::unique_ptr<VSState> next(s->successor(pos));
      VSState full(*next);
      full.compute_enabled();
      ASSERT_EQ(enabled_list(*next), enabled_list(full)) << body << "state " << next->to_string();
      ++checked;
      if (seen.insert(key_string(*next)).second) queue.push_back(own.keep(next.release()));
    }
  }
}

}  // namespace

// The enabled list of every successor equals a full recomputation, on
// random models whose guards read what the actions write; the last models
// have 60 to 150 transitions, so enabled sets span several 64-bit words.
TEST(VSStateModel, IncrementalEnabledSetMatchesFullRecomputation) {
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  uint64_t checked = 0;
  for (int model = 0; model < 70; ++model) {
    const bool large = model >= 60;
    const int nvars = 2 + pick(4);
    std::string text = "initially {";
    for (int v = 0; v < nvars; ++v) {
      text += " int v" + std::to_string(v) + " = " + std::to_string(pick(3)) + ";";
    }
    text += " }\n";
    auto var = [&]() { return "v" + std::to_string(pick(nvars)); };
    auto atom = [&]() -> std::string {
      switch (pick(5)) {
        case 0: return var() + " < " + std::to_string(1 + pick(2));
        case 1: return var() + " == " + var();
        case 2: return var() + " != " + std::to_string(pick(3));
        case 3: return var() + " + " + var() + " >= " + std::to_string(pick(4));
        default: return "true";
      }
    };
    const int ntrans = large ? 60 + pick(91) : 3 + pick(6);
    for (int t = 0; t < ntrans; ++t) {
      std::string guard = atom();
      if (pick(2) == 0) guard += (pick(2) == 0 ? " && " : " || ") + atom();
      // Few transitions of a large model are enabled at once, so guards
      // evaluated again often lie outside the parent's enabled range.
      if (large) {
        guard = var() + " == " + std::to_string(pick(4)) + " && " + var() + " == " +
                std::to_string(pick(4));
      }
      std::string action;
      const int nassign = pick(3);
      for (int a = 0; a < nassign; ++a) {
        if (pick(2) == 0) {
          action += var() + " = (" + var() + " + " + std::to_string(pick(4)) + ") % 4; ";
        } else {
          action += var() + " = " + std::to_string(pick(4)) + "; ";
        }
      }
      text += "transition t" + std::to_string(t) + " when (" + guard + ") { " + action + "}\n";
    }
    successors_match_recomputation(text, large ? 40 : 400, checked);
  }
  EXPECT_GT(checked, 2000u);
}

// The same on models whose guards compare one cell with constants, which
// the tables decide by runs of their groups: a run longer than the
// parent's enabled list is dropped through that list. Hundreds of
// transitions, many enabled at once (the != and ordering comparisons), and
// actions that store a constant, shift a cell or leave it unknown to the
// tables.
TEST(VSStateModel, SuccessorsOfGroupedGuardsMatchFullRecomputation) {
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const char* ops[] = {"==", "!=", "<=", ">=", "<", ">"};
  uint64_t checked = 0;
  for (int model = 0; model < 12; ++model) {
    std::string text = "initially { int v0 = 0; int v1 = 1; int8_t v2 = 0; }\n";
    // Half the models compare with few values (many transitions enabled at
    // once), half with many (few enabled: long disabled runs).
    const int values = model % 2 == 0 ? 8 : 40;
    auto value = [&]() { return std::to_string(pick(values)); };
    const int ntrans = 100 + pick(300);
    for (int t = 0; t < ntrans; ++t) {
      const std::string v = "v" + std::to_string(pick(3));
      const char* op = ops[model % 2 == 0 || pick(2) == 0 ? pick(6) : 0];
      std::string guard = v + " " + op + " " + value();
      if (pick(5) == 0) guard += " && v" + std::to_string(pick(3)) + " != " + value();
      const std::string w = "v" + std::to_string(pick(3));
      std::string action;
      switch (pick(3)) {
        case 0: action = w + " = " + value() + ";"; break;
        case 1: action = w + " = (" + w + " + 1) % " + std::to_string(values) + ";"; break;
        default: action = w + " = " + value() + "; v" + std::to_string(pick(3)) + " = " + value() +
                          ";";
      }
      text += "transition t" + std::to_string(t) + " when (" + guard + ") { " + action + " }\n";
    }
    successors_match_recomputation(text, 60, checked);
  }
  EXPECT_GT(checked, 2000u);
}

// The same on models with hundreds of transitions enabled at once whose
// firings store constants, so that each disables a long run of its
// parent's transitions (which the parent's member order cuts out), beside
// guards outside the grouped ones (two cells, a sum) and a second grouped
// cell. The successors of two states are built in turn, so that each
// parent's order is made again after the other's.
TEST(VSStateModel, SuccessorsDisablingLongRunsMatchFullRecomputation) {
  std::mt19937 rng(20261219);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  uint64_t checked = 0;
  for (int model = 0; model < 6; ++model) {
    const int values = 2 + model % 3;
    const int ntrans = 600 + pick(500);
    std::string text = "initially { int v = 0; int w = 0; }\n";
    auto value = [&]() { return std::to_string(pick(values)); };
    for (int t = 0; t < ntrans; ++t) {
      std::string guard;
      switch (pick(12)) {
        case 0: guard = "v + w >= " + value(); break;
        case 1: guard = "v == " + value() + " && w == " + value(); break;
        case 2: guard = "w != " + value(); break;
        default: guard = "v == " + value();
      }
      std::string action;
      switch (pick(6)) {
        case 0: action = "w = " + value() + ";"; break;
        case 1: action = "v = (v + 1) % " + std::to_string(values) + ";"; break;
        case 2: action = "v = " + value() + "; w = " + value() + ";"; break;
        default: action = "v = " + value() + ";";
      }
      text += "transition t" + std::to_string(t) + " when (" + guard + ") { " + action + " }\n";
    }
    Parsed p(with_check(text));
    ASSERT_TRUE(p.ok());
    StateOwner own;
    VSState* root = own.keep(VSState::init(p.job(0)));
    std::set<std::string> seen{key_string(*root)};
    std::vector<VSState*> queue{root};
    auto check = [&](VSState& s, uint32_t pos) {
      std::unique_ptr<VSState> next(s.successor(pos));
      VSState full(*next);
      full.compute_enabled();
      EXPECT_EQ(enabled_list(*next), enabled_list(full)) << "model " << model << " state "
                                                          << next->to_string();
      ++checked;
      if (seen.insert(key_string(*next)).second) queue.push_back(own.keep(next.release()));
    };
    for (size_t q = 0; q + 1 < queue.size() || q == 0; q += 2) {
      VSState* a = queue[q];
      VSState* b = q + 1 < queue.size() ? queue[q + 1] : a;
      const uint32_t n = std::max(a->enabled_count(), b->enabled_count());
      for (uint32_t pos = 0; pos < n; ++pos) {
        if (pos < a->enabled_count()) check(*a, pos);
        if (b != a && pos < b->enabled_count()) check(*b, pos);
      }
      if (queue.size() > 12) break;
    }
  }
  EXPECT_GT(checked, 2000u);
}

// A transition is held by the priorities exactly when another enabled one
// has a greater priority value there, whatever the number enabled: on
// random models with constant priorities, priorities read from the state,
// and none, the firing rule agrees with every pair compared, and the
// iterator offers exactly the firable transitions. States are asked in
// turn, so that each one's values are evaluated again after another's.
TEST(VSStateModel, PrioritiesAgreeWithEveryPair) {
  std::mt19937 rng(20261220);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int model = 0; model < 20; ++model) {
    const int ntrans = 3 + pick(40);
    std::string text = "initially { int x = 0; int y = 1; }\n";
    for (int t = 0; t < ntrans; ++t) {
      std::string priority;
      switch (pick(4)) {
        case 0: break;
        case 1: priority = "[priority = " + std::to_string(pick(4)) + "] "; break;
        case 2: priority = "[priority = x % " + std::to_string(2 + pick(3)) + "] "; break;
        default: priority = "[priority = y - " + std::to_string(pick(3)) + "] ";
      }
      const std::string guard = pick(4) == 0 ? "x != " + std::to_string(pick(3)) : "true";
      text += "transition " + priority + "t" + std::to_string(t) + " when (" + guard +
              ") { x = (x + " + std::to_string(pick(3)) + ") % 3; y = (y + 1) % 4; }\n";
    }
    Parsed p(with_check(text));
    ASSERT_TRUE(p.ok());
    StateOwner own;
    std::vector<VSState*> states{own.keep(VSState::init(p.job(0)))};
    for (size_t q = 0; q < states.size() && states.size() < 8; ++q)
      for (uint32_t pos = 0; pos < states[q]->enabled_count() && states.size() < 8; ++pos)
        states.push_back(own.keep(states[q]->successor(pos)));
    auto held = [](VSState& s, uint32_t i) {
      for (uint32_t j = 0; j < s.enabled_count(); ++j)
        if (j != i && s.enabled_transition(j)->has_priority_over(*s.enabled_transition(i),
                                                                   s.bytes(), s.constant_memory()))
          return true;
      return false;
    };
    for (uint32_t i = 0; i < uint32_t(ntrans); ++i) {
      for (VSState* s : states) {
        if (i >= s->enabled_count()) continue;
        EXPECT_EQ(s->firable_noallow(i), !held(*s, i)) << "model " << model << " position " << i;
        EXPECT_EQ(s->firable(i), !held(*s, i)) << "model " << model << " position " << i;
      }
    }
    for (VSState* s : states) {
      std::vector<const Transition*> offered;
      std::unique_ptr<PWNiterator> it(s->successors());
      while (PWNode* n = it->next()) {
        offered.push_back(n->transition());
        n->release();
      }
      std::vector<const Transition*> firable;
      for (uint32_t i = 0; i < s->enabled_count(); ++i)
        if (!held(*s, i)) firable.push_back(s->enabled_transition(i));
      EXPECT_EQ(offered, firable) << "model " << model;
    }
  }
}

// A formula's truth read from its flat form equals the interpreter's, on
// chains of comparisons (cells of every width, an array element, a
// constant on the left) and on formulas without a flat form, over random
// valuations; a first atom known false decides without reading an unknown
// cell after it, as the interpreter does.
TEST(VSStateModel, FlatTruthOfAFormulaEqualsTheInterpreters) {
  const std::vector<std::string> formulas = {
      "x == 1", "x != 2 && y >= -1", "a[2] < 3 && x > 0 && y <= 5", "3 > x && z == 0",
      "x + y == 2", "x == 1 || y == 1", "true", "false", "x == 0 && u == 1"};
  std::string text =
      "initially { int x = 0; int8_t y = 0; int64_t z = 0; int[3] a = {0, 0, 0}; int u; }\n";
  for (size_t k = 0; k < formulas.size(); ++k)
    text += "transition t" + std::to_string(k) + " when (" + formulas[k] + ") { }\n";
  Parsed p(with_check(text));
  ASSERT_TRUE(p.ok());
  CTS& m = p.model();
  p.job(0).explore_unknown = true;
  StateOwner own;
  VSState* s = own.keep(VSState::init(p.job(0)));
  std::mt19937 rng(5);
  auto put = [&](const char* name, uint32_t element, int64_t v) {
    const Variable* var = m.find(name);
    const size_t width = var->name() == "y" ? 1 : var->name() == "z" ? 8 : 4;
    uint8_t* cell = s->bytes() + var->offset() + element * (width + 1);
    std::memcpy(cell, &v, width);  // little-endian: the low bytes
  };
  for (int round = 0; round < 300; ++round) {
    put("x", 0, int64_t(rng() % 5) - 1);
    put("y", 0, int64_t(rng() % 9) - 4);
    put("z", 0, int64_t(rng() % 2) * (int64_t(1) << 40));
    for (uint32_t e = 0; e < 3; ++e) put("a", e, int64_t(rng() % 6));
    for (size_t k = 0; k + 1 < formulas.size(); ++k) {
      const SExpression& g = transition(m, "t" + std::to_string(k)).guard();
      EXPECT_EQ(g.holds_in_state(*s), g.evaluate_in_state(*s).to_integer() != 0)
          << formulas[k] << " round " << round;
    }
    const SExpression& last = transition(m, "t" + std::to_string(formulas.size() - 1)).guard();
    if (value_of(*s, m, "x") != 0) {
      EXPECT_FALSE(last.holds_in_state(*s));
    }
  }
}
