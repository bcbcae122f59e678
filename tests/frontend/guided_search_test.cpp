// Reachability guided by the parameter-free guide graph ("hpa", "hpa"="sc"):
// on a table of parametric, timed and stopwatch models, with priorities
// and with formulas that read the path, the answer is the plain EU's
// (parametric answers compared as polyhedra, both inclusions), with state
// classes and with zones; the guide and its nested job are freed (the
// suite runs under LeakSanitizer) and analysed_cts is the job's model
// again; a goal at the start builds no guide; a concrete path the guide
// does not know ends the process.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "jobs/guided_search.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "numeric/polyhedron.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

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

struct Outcome {
  std::string property;
  std::string text;  // the result's text
  bool parametric;
  Polyhedron constraint{0, true};
  bool value = false;
};

Outcome run(Parsed& p, size_t i) {
  auto& job = static_cast<PropertyJob&>(p.job(i));
  current_cts = job.model();
  std::unique_ptr<PState> s0(job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  Outcome o;
  o.property = job.property()->to_string();
  o.text = r->to_string();
  o.parametric = job.is_parametric();
  if (o.parametric) {
    o.constraint = r->constraint();
  } else {
    o.value = static_cast<const PBool&>(*r).value();
  }
  // The nested initial states of the guide leave the job's model in place.
  EXPECT_EQ(analysed_cts, job.model()) << o.property;
  return o;
}

struct Model {
  const char* name;
  const char* text;
  const char* formula;  // EF or E (...) U (...)
};

const std::vector<Model> kModels = {
    {"deadline",
     "parameters p >= 0 and p <= 9\ninitially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"two steps",
     "parameters p >= 0 and p <= 9\ninitially { int x = 0; }\n"
     "transition step [p, p] when (x < 2) { x++; }\n"
     "transition deadline [5, 5] when (x < 2) { x = 9; }\n",
     "EF (x == 2)"},
    {"window",
     "parameters a >= 0 and b <= 8\ninitially { int x = 0; }\n"
     "transition work [a, b] when (x == 0) { x = 1; }\n"
     "transition watchdog [4, 4] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"until",
     "parameters a >= 1 and a <= 6\ninitially { int x = 0; int y = 0; }\n"
     "transition inc [1, 1] when (x < 3) { x++; }\n"
     "transition side [a, a] when (y == 0) { y = 1; }\n",
     "E (y == 0) U (x == 3)"},
    {"unreachable",
     "parameters a >= 1 and a <= 6\ninitially { int x = 0; }\n"
     "transition go [a, 7] when (x == 0) { x = 1; }\n",
     "EF (x == 5)"},
    {"chain",
     "parameters a >= 1 and b <= 4\ninitially { int t = 0; int done = 0; }\n"
     "transition w0 [a, b] when (t == 0 && done == 0) { t = 1; }\n"
     "transition w1 [a, b] when (t == 1 && done == 0) { t = 2; }\n"
     "transition w2 [a, b] when (t == 2 && done == 0) { t = 3; }\n"
     "transition deadline [6, 6] when (done == 0) { done = 1; }\n",
     "EF (t == 3 && done == 0)"},
    {"timed",
     "initially { int x = 0; }\n"
     "transition a [2, 3] when (x == 0) { x = 1; }\n"
     "transition b [1, 1] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"timed reachable",
     "initially { int x = 0; }\n"
     "transition a [0, 3] when (x == 0) { x = 1; }\n"
     "transition b [1, 1] when (x == 1) { x = 2; }\n"
     "transition c [2, 2] when (x < 2) { x = 7; }\n",
     "EF (x == 2)"},
    // The untimed rule of priorities would block a for ever; the guides
    // must keep its firings by 3.
    {"priority",
     "initially { int y = 0; }\n"
     "transition a [0, 3] when (true) { y = (y + 2) % 3; }\n"
     "transition [priority = 2] b [3, 5] when (true) { y = (y + 2) % 3; }\n",
     "EF (y == 1)"},
    {"priority over a parameter",
     "parameters p >= 1 and p <= 4\ninitially { int x = 0; }\n"
     "transition [priority = 1] hi [p, 4] when (x == 0) { x = 1; }\n"
     "transition lo [2, 2] when (x == 0) { x = 2; }\n",
     "EF (x == 2)"},
    // a's work of 4 takes 2 time units at speed 2: a fires before b.
    {"stopwatch",
     "initially { int x = 0; }\n"
     "transition [speed = 2] a [4, 4] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (x == 0) { x = 2; }\n"
     "transition c [0, 0] when (x == 1) { x = 3; }\n",
     "EF (x == 3)"},
    // The guide meets x == 1 first after u, where the left operand fails.
    {"transition name",
     "initially { int x = 0; }\n"
     "transition u [0, 1] when (x == 0) { x = 1; }\n"
     "transition v [0, 1] when (x == 0) { x = 2; }\n"
     "transition t [0, 1] when (x == 2) { x = 1; }\n"
     "transition w [0, 1] when (x == 1) { x = 3; }\n",
     "E (not u) U (w)"},
};

TEST(GuidedSearch, AnswersEqualPlainReachability) {
  for (const Model& m : kModels) {
    for (const char* zones : {"", "zones, "}) {
      const std::string z = zones;
      Parsed p(std::string(m.text) + "check " + (z.empty() ? "" : "[zones] ") + m.formula +
               "\ncheck [" + z + "hpa] " + m.formula + "\ncheck [" + z + "hpa=sc] " + m.formula +
               "\n");
      ASSERT_TRUE(p.ok()) << m.name;
      const Outcome plain = run(p, 0);
      for (size_t i = 1; i < 3; ++i) {
        const Outcome guided = run(p, i);
        const std::string what = std::string(m.name) + " " + zones + guided.property;
        const std::string tail = ") (hyperrectangle parameter abstraction guided)";
        ASSERT_GT(guided.property.size(), tail.size()) << what;
        EXPECT_EQ(guided.property.substr(guided.property.size() - tail.size()), tail) << what;
        EXPECT_EQ(guided.parametric, plain.parametric) << what;
        if (plain.parametric) {
          EXPECT_TRUE(same_set(guided.constraint, plain.constraint))
              << what << "\n" << guided.text << "\nplain: " << plain.text;
        } else {
          EXPECT_EQ(guided.value, plain.value) << what;
        }
      }
    }
  }
}

TEST(GuidedSearch, ExactTexts) {
  Parsed p(std::string(kModels[0].text) + "check [hpa] EF (x == 1)\ncheck [hpa] E (x < 2) U (x == 1)\n");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(static_cast<PropertyJob&>(p.job(0)).property()->to_string(),
            "E (true U ( x == 1 )) (hyperrectangle parameter abstraction guided)");
  EXPECT_EQ(static_cast<PropertyJob&>(p.job(1)).property()->to_string(),
            "E (( x < 2 ) U ( x == 1 )) (hyperrectangle parameter abstraction guided)");
}

TEST(GuidedSearch, GuideCutsTheSearch) {
  // Only the branch through `good` reaches the goal; the guide keeps the
  // search off the others.
  Parsed p(
      "parameters a >= 1 and a <= 3\ninitially { int x = 0; int y = 0; }\n"
      "transition good [a, a] when (x == 0) { x = 1; }\n"
      "transition bad [4, 4] when (x == 0) { x = 2; }\n"
      "transition wander [1, 1] when (x == 2 && y < 20) { y++; }\n"
      "transition goal [1, 1] when (x == 1) { x = 3; }\n"
      "check [hpa] EF (x == 3)\n");
  ASSERT_TRUE(p.ok());
  const Outcome o = run(p, 0);
  EXPECT_FALSE(o.constraint.is_empty());
  // The root, then the node after `good`.
  EXPECT_EQ(property::guided_stats.visited, 2u);
  // Root, after good, after bad (not expanded further than its wanderings:
  // 21 values of y), the goal.
  EXPECT_EQ(property::guided_stats.guide_nodes, 24u);
}

TEST(GuidedSearch, GoalAtTheStartBuildsNoGuide) {
  Parsed p(std::string(kModels[0].text) + "check [hpa] EF (x == 0)\ncheck [hpa] E (x == 1) U (x == 2)\n");
  ASSERT_TRUE(p.ok());
  const uint64_t built = property::guided_stats.guides_built;
  EXPECT_FALSE(run(p, 0).constraint.is_empty());
  EXPECT_TRUE(run(p, 1).constraint.is_empty());  // the left operand fails at the start
  EXPECT_EQ(property::guided_stats.guides_built, built);
}

// The guide is explored from the model's initial state, where the goal
// x == 1 stops its expansion; evaluated from the state after a and b, the
// concrete path a, b has no guide edge by b.
void guide_without_the_path() {
  parse_test::parse_or_exit(
      "initially { int x = 0; }\n"
      "transition a [0, 0] when (x == 0) { x = 1; }\n"
      "transition b [0, 0] when (x == 1) { x = 2; }\n"
      "transition c [0, 0] when (x == 2) { x = 3; }\n"
      "check [hpa] EF (x == 1 || x == 3)\n");
  auto& job = static_cast<PropertyJob&>(*parse_context->jobs.at(0));
  current_cts = job.model();
  PState* s = job.initial_state();
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<PWNiterator> it(s->successors());
    s = static_cast<PState*>(it->next());
  }
  job.property()->eval(*s);
}

TEST(GuidedSearchDeathTest, MissingGuideEdge) {
  EXPECT_EXIT(guide_without_the_path(), testing::ExitedWithCode(1),
              "^\\[error\\] Guided search: the guide graph has no edge by b\n$");
}

}  // namespace
}  // namespace tivak
