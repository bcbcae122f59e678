// Parametric checks with polyhedral classes and zones: answers derived by
// hand compared as polyhedra (both inclusions); with each parameter fixed to
// an integer of a small box the timed verdict is membership of that
// valuation in the parametric answer; "restrict" and "restrict"="new" give
// the answer of no restriction. Then the parametric classes' and zones'
// initial domains, integer treatment, reachability conditions, firing
// constraints, restriction and dates.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "numeric/polyhedron.hpp"
#include "states/graph_node.hpp"
#include "states/presult.hpp"
#include "states/vscpoly.hpp"
#include "states/vscpar.hpp"
#include "states/vszpar.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

// One constraint sum(coefficients[i] * p_i) + constant op 0.
struct Constraint {
  std::vector<int> coefficients;
  int constant;
  int op;
};

Polyhedron polyhedron(unsigned dim, const std::vector<Constraint>& cs) {
  Polyhedron p(dim, true);
  for (const Constraint& c : cs) {
    LinearExpression e(c.constant);
    for (size_t i = 0; i < c.coefficients.size(); ++i)
      if (c.coefficients[i] != 0) e = e + c.coefficients[i] * Var(int(i));
    p.add_constraint(e, c.op);
  }
  return p;
}

// Point-set equality: each side minus the other is empty.
bool same_set(const Polyhedron& a, const Polyhedron& b) {
  Polyhedron cx(a), cy(b);
  cx.complement();
  cy.complement();
  Polyhedron d1(a), d2(b);
  d1.intersection_assign(cy);
  d2.intersection_assign(cx);
  return d1.is_empty() && d2.is_empty();
}

// The answer of the i-th check of a parsed text.
Polyhedron answer(Parsed& p, size_t i, uint8_t expected_mode) {
  auto& job = static_cast<PropertyJob&>(p.job(i));
  EXPECT_EQ(job.mode, expected_mode);
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  return r->constraint();
}

bool verdict(Parsed& p, size_t i) {
  auto& job = static_cast<PropertyJob&>(p.job(i));
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  return static_cast<const PBool&>(*r).value();
}

Polyhedron rc_of(PState& s) {
  std::unique_ptr<PResult> r(s.get_rc());
  return r->constraint();
}

struct ParametricModel {
  const char* name;
  const char* text;  // declares the parameters in the order of `params`
  std::vector<const char*> params;
  const char* formula;
  std::vector<Constraint> expected;  // the answer over the parameters
};

// p: a transition at exactly p races a deadline at 5 (ties go to either).
// a, b: a process in [a, b] must finish before a watchdog at 4.
const std::vector<ParametricModel> kModels = {
    {"deadline",
     "initially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     {"p"},
     "EF (x == 1)",
     {{{1}, 0, 0}, {{1}, -5, 3}}},
    {"deadline missed",
     "initially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     {"p"},
     "AG (x != 2)",
     {{{1}, 0, 0}, {{1}, -5, 4}}},
    {"two steps",
     "initially { int x = 0; }\n"
     "transition step [p, p] when (x < 2) { x++; }\n"
     "transition deadline [5, 5] when (x < 2) { x = 9; }\n",
     {"p"},
     "EF (x == 2)",
     {{{2}, -5, 3}, {{1}, 0, 0}}},
    {"window",
     "initially { int x = 0; }\n"
     "transition work [a, b] when (x == 0) { x = 1; }\n"
     "transition watchdog [4, 4] when (x == 0) { x = 2; }\n",
     {"a", "b"},
     "EF (x == 1)",
     // a >= 0, a <= b, a <= 4
     {{{1, 0}, 0, 0}, {{1, -1}, 0, 3}, {{1, 0}, -4, 3}}},
    {"window always",
     "initially { int x = 0; }\n"
     "transition work [a, b] when (x == 0) { x = 1; }\n"
     "transition watchdog [4, 4] when (x == 0) { x = 2; }\n",
     {"a", "b"},
     "AG (x != 2)",
     // a >= 0, a <= b, b < 4
     {{{1, 0}, 0, 0}, {{1, -1}, 0, 3}, {{0, 1}, -4, 4}}},
    {"stopwatch",
     "initially { int x = 0; }\n"
     "transition [speed = 2] a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [3, 3] when (x == 0) { x = 2; }\n",
     {"p"},
     "EF (x == 1)",
     // p / 2 <= 3
     {{{1}, 0, 0}, {{1}, -6, 3}}},
};

// The model with the parameter declaration listing the names in order (the
// first use creates a parameter).
std::string with_params(const ParametricModel& m, const std::string& extra) {
  std::string decl = "parameters ";
  for (size_t i = 0; i < m.params.size(); ++i) {
    if (i > 0) decl += " and ";
    decl += std::string(m.params[i]) + " >= -100";
  }
  if (!extra.empty()) decl += " and " + extra;
  return decl + "\n" + m.text;
}

TEST(ParametricCheck, AnswersDerivedByHand) {
  for (const ParametricModel& m : kModels) {
    for (const char* options : {"", "[zones] ", "[passed=rinc] ", "[exploration=bf] "}) {
      const bool hybrid = std::string(m.name) == "stopwatch";
      Parsed p(with_params(m, "") + "check " + options + m.formula + "\n");
      ASSERT_TRUE(p.ok()) << m.name;
      const Polyhedron got = answer(p, 0, hybrid ? 4 : 3);
      const Polyhedron want = polyhedron(unsigned(m.params.size()), m.expected);
      EXPECT_TRUE(same_set(got, want)) << m.name << " " << options << "\n" << got.to_string();
    }
  }
}

TEST(ParametricCheck, FixedValuationsAreMembers) {
  for (const ParametricModel& m : kModels) {
    // One parsed text at a time: the parse context is process-wide.
    Polyhedron got(0, true), domain(0, true);
    {
      Parsed p(with_params(m, "") + "check " + m.formula + "\n");
      ASSERT_TRUE(p.ok()) << m.name;
      got = answer(p, 0, std::string(m.name) == "stopwatch" ? 4 : 3);
      // Valuations outside the admissible domain make invalid intervals.
      current_cts = p.job(0).model();
      std::unique_ptr<PState> s0(p.job(0).initial_state());
      domain = rc_of(*s0);
    }
    const unsigned n = unsigned(m.params.size());
    std::vector<int> v(n, 0);
    for (;;) {
      std::string fix;
      Polyhedron point(got);
      Polyhedron admitted(domain);
      for (unsigned i = 0; i < n; ++i) {
        if (i > 0) fix += " and ";
        const std::string value = std::to_string(v[i]);
        fix += std::string(m.params[i]) + " >= " + value + " and " + m.params[i] + " <= " + value;
        point.add_constraint(LinearExpression(Var(int(i))) - v[i], 2);
        admitted.add_constraint(LinearExpression(Var(int(i))) - v[i], 2);
      }
      if (admitted.is_empty()) {
        unsigned i = 0;
        while (i < n && ++v[i] > 6) v[i++] = 0;
        if (i == n) break;
        continue;
      }
      Parsed fixed(with_params(m, fix) + "check " + m.formula + "\n" + "check [zones] " +
                   m.formula + "\n");
      ASSERT_TRUE(fixed.ok()) << fix;
      const bool member = !point.is_empty();
      EXPECT_EQ(verdict(fixed, 0), member) << m.name << ": " << fix;
      EXPECT_EQ(verdict(fixed, 1), member) << m.name << " zones: " << fix;
      unsigned i = 0;
      while (i < n && ++v[i] > 6) v[i++] = 0;
      if (i == n) break;
    }
  }
}

TEST(ParametricCheck, RestrictionsGiveTheSameAnswer) {
  for (const ParametricModel& m : kModels) {
    for (const char* zones : {"", "zones, "}) {
      const std::string base = with_params(m, "");
      Parsed p(base + "check [" + zones + "ntraces=1] " + m.formula + "\n" + "check [" + zones +
               "restrict] " + m.formula + "\n" + "check [" + zones + "restrict=new] " +
               m.formula + "\n");
      ASSERT_TRUE(p.ok()) << m.name;
      const uint8_t mode = std::string(m.name) == "stopwatch" ? 4 : 3;
      const Polyhedron plain = answer(p, 0, mode);
      EXPECT_TRUE(same_set(plain, answer(p, 1, mode))) << m.name << " restrict " << zones;
      EXPECT_TRUE(same_set(plain, answer(p, 2, mode))) << m.name << " restrict=new " << zones;
    }
  }
}

// --- states ----------------------------------------------------------------------

JobSettings parametric(Parsed& p, bool zones) {
  JobSettings s = p.job(0);
  s.mode = 3;
  s.zones = zones;
  s.no_abstract = true;
  return s;
}

TEST(ParametricStates, InitialDomains) {
  struct Case {
    const char* intervals;  // of t, then of a transition never enabled
    std::vector<Constraint> domain;  // over a, b
  };
  const Case cases[] = {
      {"[a, b] ... [0, inf)", {{{1, 0}, 0, 0}, {{1, -1}, 0, 3}}},
      {"(a, b] ... [0, inf)", {{{1, 0}, 0, 0}, {{1, -1}, 0, 4}}},
      {"[a, b) ... [0, inf)", {{{1, 0}, 0, 0}, {{1, -1}, 0, 4}}},
      {"[a, inf) ... [b, 3]", {{{1, 0}, 0, 0}, {{0, 1}, 0, 0}, {{0, 1}, -3, 3}}},
  };
  for (const Case& c : cases) {
    const std::string iv = c.intervals;
    const std::string first = iv.substr(0, iv.find(" ..."));
    const std::string second = iv.substr(iv.find("... ") + 4);
    Parsed p("parameters a >= -9 and b >= -9\ninitially { int x = 0; }\ntransition t " + first +
             " when (x == 0) { }\ntransition never " + second +
             " when (x == 1) { }\ncheck deadlock\n");
    ASSERT_TRUE(p.ok()) << c.intervals;
    for (bool zones : {false, true}) {
      JobSettings job = parametric(p, zones);
      std::unique_ptr<VSSPoly> s(zones ? static_cast<VSSPoly*>(VSZPar::init(job))
                                       : static_cast<VSSPoly*>(VSCPar::init(job)));
      Polyhedron want = polyhedron(2, c.domain);
      want.add_constraint(LinearExpression(Var(0)) + 9, 0);
      want.add_constraint(LinearExpression(Var(1)) + 9, 0);
      // Zones leave out the valuations of an empty interval as classes do.
      EXPECT_TRUE(same_set(rc_of(*s), want)) << c.intervals << " zones " << zones << "\n"
                                             << rc_of(*s).to_string();
    }
  }
}

TEST(ParametricStates, IntegerParametersAndIntegerHullConvergence) {
  // 2a >= 1 and 2a <= 3 leave a = 1 as the only integer.
  Parsed p(
      "parameters 2 * a >= 1 and 2 * a <= 3\n"
      "initially { int x = 0; }\ntransition t [a, 4] when (x == 0) { }\ncheck deadlock\n");
  ASSERT_TRUE(p.ok());
  const Polyhedron one = polyhedron(1, {{{1}, -1, 2}});
  const Polyhedron half = polyhedron(1, {{{2}, -1, 0}, {{2}, -3, 3}});
  for (bool zones : {false, true}) {
    JobSettings job = parametric(p, zones);
    job.integer_params = true;
    std::unique_ptr<VSSPoly> s(zones ? static_cast<VSSPoly*>(VSZPar::init(job))
                                     : static_cast<VSSPoly*>(VSCPar::init(job)));
    EXPECT_TRUE(same_set(rc_of(*s), one)) << zones;
  }
  JobSettings job = parametric(p, false);
  job.ihc = true;
  std::unique_ptr<VSCPar> s(VSCPar::init(job));
  EXPECT_TRUE(same_set(rc_of(*s), half));
  Polyhedron c = s->convergence_polyhedron();
  c.remove_higher_space_dimensions(1);
  EXPECT_TRUE(same_set(c, one));
}

TEST(ParametricStates, ConditionsConstraintsRestrictionAndDates) {
  Parsed p(
      "parameters a >= 2\n"
      "initially { int x = 0; }\n"
      "transition t [a, 2 * a] when (x == 0) { x = 1; }\n"
      "transition u [3, 3] when (x == 0) { x = 2; }\n"
      "transition v when (x == 5) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  const Transition& t = *p.model().find_transition("t");
  for (bool zones : {false, true}) {
    JobSettings job = parametric(p, zones);
    std::unique_ptr<VSSPoly> s(zones ? static_cast<VSSPoly*>(VSZPar::init(job))
                                     : static_cast<VSSPoly*>(VSCPar::init(job)));
    EXPECT_TRUE(same_set(rc_of(*s), polyhedron(1, {{{1}, -2, 0}}))) << zones;
    // t fires first (t <= 3) only for a <= 3; v is not enabled.
    std::unique_ptr<PResult> ft(s->fire_constraint(t.id()));
    EXPECT_TRUE(same_set(ft->constraint(), polyhedron(1, {{{1}, -2, 0}, {{1}, -3, 3}}))) << zones;
    std::unique_ptr<PResult> fv(s->fire_constraint(p.model().find_transition("v")->id()));
    EXPECT_TRUE(fv->is_false());
    // A disjoint restriction: only a test without "restrict", the state
    // emptied with it.
    const PRPoly below(polyhedron(1, {{{1}, -1, 3}}));
    for (bool in_place : {false, true}) {
      job.restrict = in_place;
      std::unique_ptr<VSSPoly> c(static_cast<VSSPoly*>(s->copy(nullptr)));
      EXPECT_TRUE(c->restriction(below)) << zones << in_place;
      EXPECT_EQ(c->empty(), in_place) << zones;
    }
    // A date that is the parameter ties the variable to it.
    lexpression::Parameter date(&*p.model().parameters_begin(), 1);
    std::unique_ptr<VSSPoly> d(static_cast<VSSPoly*>(s->copy(nullptr)));
    ASSERT_TRUE(d->set_firing_date(0, SExpression(&date), 1)) << zones;
    Polyhedron q = d->polyhedron();
    q.add_constraint(Var(1) - Var(0), 4);
    EXPECT_TRUE(q.is_empty()) << zones;
  }
}

// --- controller synthesis and the abstraction step -----------------------------------

// The winning answer of a parametric zone: the parameters for which the
// winning part holds the clocks at 0. Dimensions p, then the clock of t.
TEST(ParametricStates, ZoneWinningResultSetsTheClocksToZero) {
  Parsed p(
      "parameters p <= 9\n"
      "initially { int x = 0; }\n"
      "transition t [p, inf) when (x == 0) { x = 1; }\n"
      "check control (x == 1)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = parametric(p, true);
  job.control = true;
  std::unique_ptr<VSZPar> s(VSZPar::init(job));
  struct Case {
    const char* what;
    std::vector<Constraint> winning;  // over p, x
    std::vector<Constraint> answer;   // over p
  } cases[] = {
      {"x >= p", {{{-1, 1}, 0, 0}}, {{{1}, 0, 3}}},
      {"x = 0 and p >= 1", {{{0, 1}, 0, 2}, {{1, 0}, -1, 0}}, {{{1}, -1, 0}}},
      {"x >= 1", {{{0, 1}, -1, 0}}, {{{0}, -1, 0}}},  // false
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphNode n(s.get(), false);
    *static_cast<Polyhedron*>(n.winning().get()) = polyhedron(2, c.winning);
    std::unique_ptr<PResult> r(s->winning_result(n, new PRPoly(polyhedron(1, {}))));
    EXPECT_TRUE(same_set(r->constraint(), polyhedron(1, c.answer))) << r->to_string();
  }
}

// The winning answer of a parametric class: the parameters for which some
// delay of the controllable c and every delay of the environment's u the
// class allows lie in the winning part. Dimensions p, u, c.
TEST(ParametricStates, ClassWinningResultQuantifiesTheEnvironment) {
  Parsed p(
      "parameters p <= 9\n"
      "initially { int x = 0; }\n"
      "transition [control = u] u [0, p] when (x == 0) { x = 1; }\n"
      "transition c [0, 5] when (x == 0) { x = 2; }\n"
      "check control (x == 2)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = parametric(p, false);
  job.mode = 4;  // parametric classes serve controller synthesis in mode 4
  job.control = true;
  std::unique_ptr<VSCPar> s(VSCPar::init(job));
  struct Case {
    const char* what;
    std::vector<Constraint> winning;  // over p, u, c
    std::vector<Constraint> answer;   // over p
  } cases[] = {
      {"u <= 3: every u the class allows", {{{0, 1, 0}, -3, 3}}, {{{1}, 0, 0}, {{1}, -3, 3}}},
      {"u >= 1: u = 0 is always allowed", {{{0, 1, 0}, -1, 0}}, {{{0}, -1, 0}}},
      {"c <= 2: one c suffices", {{{0, 0, 1}, -2, 3}}, {{{1}, 0, 0}, {{1}, -9, 3}}},
      {"c >= u + 1: c = 5 for p <= 4", {{{0, -1, 1}, -1, 0}}, {{{1}, 0, 0}, {{1}, -4, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphNode n(s.get(), false);
    *static_cast<Polyhedron*>(n.winning().get()) = polyhedron(3, c.winning);
    std::unique_ptr<PResult> r(s->winning_result(n, nullptr));
    EXPECT_TRUE(same_set(r->constraint(), polyhedron(1, c.answer))) << r->to_string();
  }
}

// In mode 3 without "no_abstract" the classes free their delays along the
// diagonal (VSCPoly::time_elapse): the initial class a = 1, 3 <= b <= 4,
// c = 4 keeps only b - a in [2, 3] and c - a = 3 over non-negative delays;
// after a, b in [2, 3] and c = 3 keep only c - b in [0, 1].
TEST(ParametricStates, AbstractionStepFreesTheDelaysAlongTheDiagonal) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a [1, 1] when (x == 0) { x = 1; }\n"
      "transition b [3, 4] when (x <= 1) { }\n"
      "transition c [4, 4] when (x <= 1) { }\n"
      "check deadlock\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = p.job(0);
  job.mode = 3;
  job.no_abstract = false;
  std::unique_ptr<VSCPoly> s(VSCPoly::init(job));
  const Polyhedron initial = polyhedron(
      3, {{{1, 0, 0}, 0, 0}, {{-1, 1, 0}, -2, 0}, {{-1, 1, 0}, -3, 3}, {{-1, 0, 1}, -3, 2}});
  EXPECT_TRUE(same_set(s->polyhedron(), initial)) << s->to_string();
  std::unique_ptr<VSCPoly> next(
      static_cast<VSCPoly*>(s->fire(*p.model().find_transition("a"), SExpression())));
  ASSERT_NE(next, nullptr);
  const Polyhedron after = polyhedron(2, {{{1, 0}, 0, 0}, {{-1, 1}, 0, 0}, {{-1, 1}, -1, 3}});
  EXPECT_TRUE(same_set(next->polyhedron(), after)) << next->to_string();
  // With "no_abstract" the delays keep their values.
  job.no_abstract = true;
  std::unique_ptr<VSCPoly> exact(VSCPoly::init(job));
  EXPECT_TRUE(same_set(exact->polyhedron(),
                       polyhedron(3, {{{1, 0, 0}, -1, 2}, {{0, 1, 0}, -3, 0}, {{0, 1, 0}, -4, 3},
                                      {{0, 0, 1}, -4, 2}})))
      << exact->to_string();
}

}  // namespace
}  // namespace tivak
