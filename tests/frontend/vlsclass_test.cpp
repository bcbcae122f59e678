// Split parametric state classes ("pdbm"="split"): on a table of parametric
// models their EF answers (and a timed EF, an AG, an AF) equal those of the
// polyhedral parametric classes and of the parametric DBM classes ("pdbm")
// (as point sets, both inclusions), under the convergence methods and both
// exploration orders, over intervals and polyhedra for one parameter, with
// open interval ends among them (an open end must stay strict in the firing
// bounds, or a race against it answers with its boundary included). Then the
// split of a firing on the candidates of a lower bound, priorities (strict),
// integer parameters dropping pieces, the
// inclusion of classes that differ only in their bounds against the
// reference clock, the storages, and the refused firing date.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/pinterval.hpp"
#include "numeric/polyhedron.hpp"
#include "states/presult.hpp"
#include "states/vlsclass.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;
using Split = VLSClass<Polyhedron>;

// Point-set inclusion: a minus b is empty.
bool included(const Polyhedron& a, const Polyhedron& b) {
  Polyhedron nb(b);
  nb.complement();
  Polyhedron d(a);
  d.intersection_assign(nb);
  return d.is_empty();
}

// The answer of the i-th check, from the job's own initial state or from
// `init` when given.
Polyhedron answer(Parsed& p, size_t i, PState* (*init)(const JobSettings&) = nullptr) {
  auto& job = static_cast<PropertyJob&>(p.job(i));
  current_cts = job.model();
  std::unique_ptr<PState> s0(init ? init(job) : job.initial_state());
  std::unique_ptr<PResult> r(job.property()->check(*s0));
  return r->constraint();
}

struct OracleCase {
  const char* name;
  const char* model;     // without the checks
  const char* property;  // EF (also timed), with a few AG and AF
};

const std::vector<OracleCase> kOracle = {
    {"race",
     "initially { int x = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"race, open ends",
     "initially { int x = 0; }\n"
     "transition t1 (a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2) when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"race against an open upper end",
     "initially { int x = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 (a2, b2) when (x == 0) { x = 2; }\n",
     "EF (x == 2)"},
    {"race then persistent, open ends",
     "initially { int x = 0; int y = 0; }\n"
     "transition t1 (a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2) when (y == 0) { y = 1; }\n"
     "transition t3 (1, 2] when (x == 1 && y == 0) { x = 2; }\n",
     "EF (x == 2)"},
    {"race then persistent",
     "initially { int x = 0; int y = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2] when (y == 0) { y = 1; }\n"
     "transition t3 [1, 2] when (x == 1 && y == 0) { x = 2; }\n",
     "EF (x == 2)"},
    {"race then persistent, timed EF",
     "initially { int x = 0; int y = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2] when (y == 0) { y = 1; }\n"
     "transition t3 [1, 2] when (x == 1 && y == 0) { x = 2; }\n",
     "EF [0, 4] (x == 2)"},
    {"race then persistent, AG",
     "initially { int x = 0; int y = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2] when (y == 0) { y = 1; }\n"
     "transition t3 [1, 2] when (x == 1 && y == 0) { x = 2; }\n",
     "AG (x != 2)"},
    {"race then persistent, AF",
     "initially { int x = 0; int y = 0; }\n"
     "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
     "transition t2 [a2, b2] when (y == 0) { y = 1; }\n"
     "transition t3 [1, 2] when (x == 1 && y == 0) { x = 2; }\n",
     "AF (x == 2)"},
    {"watchdog",
     "parameters b <= 6\n"
     "initially { int x = 0; }\n"
     "transition work [a, b] when (x < 2) { x++; }\n"
     "transition watchdog [5, 5] when (x < 2) { x = 3; }\n",
     "EF (x == 2)"},
    {"priority",
     "initially { int s = 0; }\n"
     "transition [priority = 1] hi [a, b] when (s == 0) { s = 1; }\n"
     "transition lo [c, d] when (s == 0) { s = 2; }\n",
     "EF (s == 2)"},
    {"token chain",
     "parameters a >= 1 and b <= 10\n"
     "initially { int tok = 0; int done = 0; }\n"
     "for $i = 0, 2 { transition work [a, b] when (tok == $i && done == 0) "
     "{ tok = (tok + 1) % 3; } }\n"
     "transition deadline [7, 7] when (done == 0) { done = 1; }\n",
     "EF (tok == 2 && done == 0)"},
    {"unbounded and cycle",
     "initially { int x = 0; int y = 0; }\n"
     "transition loop [a, inf) when (x < 3) { x++; }\n"
     "transition reset [b, b] when (x == 3) { x = 0; y = 1; }\n"
     "transition stop [4, 4] when (y == 0) { y = 2; }\n",
     "EF (y == 1)"},
    {"parallel processes",
     "initially { int x = 0; int y = 0; }\n"
     "transition p1 [a, 3] when (x < 2) { x++; }\n"
     "transition p2 [2, b] when (y < 2) { y++; }\n"
     "transition late [5, 5] when (x + y < 4) { x = 9; }\n",
     "EF (x == 2 && y == 2)"},
    // One parameter: the interval forms.
    {"one parameter, deadline",
     "parameters p <= 100\n"
     "initially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
    {"one parameter, two steps",
     "parameters p <= 100\n"
     "initially { int x = 0; }\n"
     "transition step [p, p] when (x < 2) { x++; }\n"
     "transition deadline [5, 5] when (x < 2) { x = 9; }\n",
     "EF (x == 2)"},
    {"one parameter, pinned to a fraction",
     // b fires after a and before d only when 2p = 3; e, due at p, then
     // beats f: the firing fixes p to 3/2.
     "parameters p <= 100\n"
     "initially { int x = 0; int y = 0; int z = 0; }\n"
     "transition a [2 * p, 2 * p] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (y == 0) { y = x + 1; }\n"
     "transition d [0, 0] when (x == 1 && y == 0 && z == 0) { z = 1; }\n"
     "transition e [p, p] when (y == 2 && z == 0) { z = 2; }\n"
     "transition f [2, 2] when (y == 2 && z == 0) { z = 3; }\n",
     "EF (z == 2)"},
    {"one parameter, negative values",
     "parameters q >= -3 and q <= 3\n"
     "initially { int x = 0; }\n"
     "transition a [1, q + 4] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (x == 0) { x = 2; }\n"
     "transition c [2, 2] when (x == 1) { x = 3; }\n"
     "transition d [q + 5, q + 5] when (x == 1) { x = 4; }\n",
     "EF (x == 3)"},
    {"one parameter, split of a lower bound",
     // After a at p, b's lower bound is 2 - p or 0, whichever is greater.
     "parameters p <= 100\n"
     "initially { int x = 0; int y = 0; int z = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition b [2, 4] when (y == 0) { y = 1; }\n"
     "transition c [1, 1] when (x == 1 && y == 0) { z = 1; }\n",
     "EF (z == 1)"},
    {"one parameter, priority",
     "initially { int s = 0; }\n"
     "transition [priority = 1] hi [a, 3] when (s == 0) { s = 1; }\n"
     "transition lo [2, 2] when (s == 0) { s = 2; }\n",
     "EF (s == 2)"},
    {"one parameter, open upper end",
     "initially { int x = 0; }\n"
     "transition t1 [1, p) when (x == 0) { x = 1; }\n"
     "transition t2 [2, 2] when (x == 0) { x = 2; }\n",
     "EF (x == 2)"},
    {"one parameter, open lower end",
     "initially { int x = 0; }\n"
     "transition t1 (p, 5] when (x == 0) { x = 1; }\n"
     "transition t2 [3, 3] when (x == 0) { x = 2; }\n",
     "EF (x == 1)"},
};

// The answer of the text's only check: its model is the first one built,
// so its parameters have the same dimensions in every text.
Polyhedron answer_of(const std::string& text, PState* (*init)(const JobSettings&) = nullptr) {
  Parsed p(text);
  EXPECT_TRUE(p.ok()) << text;
  if (!p.ok()) return Polyhedron(0, false);
  return answer(p, 0, init);
}

// The split classes over polyhedra whatever the number of parameters.
PState* split_poly_init(const JobSettings& job) { return VLSClass<Polyhedron>::init(job); }

TEST(SplitClasses, AnswersEqualThoseOfPolyhedralClasses) {
  // The parametric DBM classes ("pdbm") answer the same on closed ends;
  // with one parameter both kinds of class run over intervals, and the
  // split classes over polyhedra answer the same as well.
  const char* split_options[] = {"[pdbm=split]", "[pdbm=split, passed=rinc]",
                                 "[pdbm=split, passed=eq]", "[pdbm=split, exploration=bf]"};
  const char* pdbm_options[] = {"[pdbm]", "[pdbm, passed=rinc]"};
  for (const OracleCase& c : kOracle) {
    const Polyhedron expected = answer_of(std::string(c.model) + "check " + c.property + "\n");
    EXPECT_FALSE(expected.is_empty()) << c.name;
    EXPECT_FALSE(expected.is_universe()) << c.name;
    const auto agrees = [&](const Polyhedron& got, const std::string& how) {
      EXPECT_TRUE(included(got, expected) && included(expected, got))
          << c.name << " " << how << ": " << got.to_string() << " against "
          << expected.to_string();
    };
    for (const char* o : split_options)
      agrees(answer_of(std::string(c.model) + "check " + o + " " + c.property + "\n"), o);
    for (const char* o : pdbm_options)
      agrees(answer_of(std::string(c.model) + "check " + o + " " + c.property + "\n"), o);
    const std::string split = std::string(c.model) + "check [pdbm=split] " + c.property + "\n";
    if (expected.space_dimension() == 1)
      agrees(answer_of(split, split_poly_init), "split over polyhedra");
  }
}

// The initial class of the first job of a text.
std::unique_ptr<Split> initial(Parsed& p) {
  Job& job = p.job(0);
  current_cts = job.model();
  return std::unique_ptr<Split>(static_cast<Split*>(job.initial_state()));
}

std::unique_ptr<Split> fire(Split& s, uint32_t position) {
  return std::unique_ptr<Split>(static_cast<Split*>(s.successor(position)));
}

// A point of the parameter space.
Polyhedron point(const std::vector<int>& values) {
  Polyhedron q(unsigned(values.size()), true);
  for (size_t i = 0; i < values.size(); ++i)
    q.add_constraint(LinearExpression(Var(int(i))) - values[i], 2);
  return q;
}

const char* const kRace =
    "initially { int x = 0; }\n"
    "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
    "transition t2 [a2, b2] when (x <= 1) { x = 2; }\n"
    "graph [pdbm=split]\n";

TEST(SplitClasses, FiringSplitsOnTheCandidatesOfALowerBound) {
  Parsed p(kRace);
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<Split> s0 = initial(p);
  ASSERT_EQ(s0->pieces().size(), 1u);
  const std::unique_ptr<Split> s1 = fire(*s0, 0);
  ASSERT_EQ(s1->pieces().size(), 2u);
  const std::vector<std::string> names = {"a1", "b1", "a2", "b2"};
  const auto& first = s1->pieces()[0];
  const auto& second = s1->pieces()[1];
  EXPECT_EQ(first(0, 1).to_string_labels(names), "b1 - a2");
  EXPECT_EQ(second(0, 1).to_string_labels(names), "0");
  EXPECT_EQ(first(1, 0).to_string_labels(names), "-a1 + b2");
  EXPECT_EQ(second(1, 0).to_string_labels(names), "-a1 + b2");
  // a1, b1, a2, b2: at b1 = a2 the first candidate wins; the firing region
  // needs b2 >= a1.
  EXPECT_TRUE(first.constraint().contains(point({1, 2, 2, 3})));
  EXPECT_FALSE(second.constraint().contains(point({1, 2, 2, 3})));
  EXPECT_TRUE(second.constraint().contains(point({1, 3, 2, 3})));
  EXPECT_FALSE(first.constraint().contains(point({1, 3, 2, 3})));
  EXPECT_FALSE(second.constraint().contains(point({4, 6, 2, 3})));

  // Each piece is printed after a line of 104 full stops.
  const std::string text = s1->to_string();
  const std::string dots(104, '.');
  EXPECT_EQ(text.find("x=1 \n" + dots + "\n-t2 <= b1 - a2\nt2 <= -a1 + b2\n"), 0u) << text;
  EXPECT_NE(text.find("\n" + dots + "\n-t2 <= 0\nt2 <= -a1 + b2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(dots + "."), std::string::npos);
}

TEST(SplitClasses, PriorityMakesTheFiringRegionStrict) {
  {
    // lo can fire only strictly before hi: with both at a = b, never.
    Parsed p(
        "parameters a >= 1 and a <= 3 and b >= 1 and b <= 3\n"
        "initially { int s = 0; }\n"
        "transition [priority = 1] hi [a, a] when (s == 0) { s = 1; }\n"
        "transition lo [b, b] when (s == 0) { s = 2; }\n"
        "graph [pdbm=split]\n");
    ASSERT_TRUE(p.ok());
    const std::unique_ptr<Split> s0 = initial(p);
    EXPECT_TRUE(s0->firable_noallow(0));
    ASSERT_TRUE(s0->firable_noallow(1));
    const std::unique_ptr<PResult> lo(s0->firability_noallow(1));
    const Polyhedron r = lo->constraint();
    EXPECT_FALSE(r.intersects(point({2, 2})));
    EXPECT_TRUE(r.contains(point({2, 1})));
    EXPECT_FALSE(r.contains(point({1, 2})));
    const std::unique_ptr<PResult> hi(s0->firability_noallow(0));
    EXPECT_TRUE(hi->constraint().contains(point({2, 2})));
  }
  // The new lower bound of a persistent transition taken from one with
  // priority over the fired one is strict: lo fires strictly before hi at
  // 1, so more than 2 of keep's [3, 4] remain.
  Parsed q(
      "initially { int s = 0; }\n"
      "transition [priority = 1] hi [1, 1] when (s == 0) { s = 1; }\n"
      "transition lo [0, 1] when (s == 0) { s = 2; }\n"
      "transition keep [3, 4] when (s <= 2) { s = 3; }\n"
      "transition z [p, q] when (false) { }\n"
      "graph [pdbm=split]\n");
  ASSERT_TRUE(q.ok());
  const std::unique_ptr<Split> t0 = initial(q);
  ASSERT_EQ(t0->enabled_count(), 3u);  // hi, lo, keep
  const std::unique_ptr<Split> t1 = fire(*t0, 1);
  ASSERT_EQ(t1->enabled_count(), 1u);
  ASSERT_EQ(t1->pieces().size(), 1u);
  EXPECT_EQ(t1->pieces()[0](0, 1).constant().to_string(), "-2-");
  EXPECT_EQ(t1->pieces()[0](1, 0).constant().to_string(), "4");
}

TEST(SplitClasses, IntegerParametersDropPiecesWithoutIntegerPoint) {
  // The second piece of the split needs 0 < b1 - a2 <= 1/2.
  const std::string model =
      "parameters 2 * b1 <= 2 * a2 + 1\n"
      "initially { int x = 0; }\n"
      "transition t1 [a1, b1] when (x == 0) { x = 1; }\n"
      "transition t2 [a2, b2] when (x <= 1) { x = 2; }\n";
  for (const auto& [options, pieces] : {std::pair<std::string, size_t>{"", 2}, {", ip", 1}}) {
    Parsed p(model + "graph [pdbm=split" + options + "]\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(fire(*initial(p), 0)->pieces().size(), pieces) << options;
  }
}

// x = 1 is reached at time 1 by a, or at a time in [2, 3] by b then e; t is
// then the only transition enabled, with 4 or 2 to 3 time units left: the
// two classes differ only in the bounds against the reference clock. p and
// q are parameters of a transition that is never enabled.
const char* const kTwoRoutes =
    "initially { int x = 0; int y = 0; }\n"
    "transition t [5, 5] when (y == 0) { y = 1; }\n"
    "transition a [1, 1] when (x == 0) { x = 1; }\n"
    "transition b [0, 1] when (x == 0) { x = 2; }\n"
    "transition e [2, 2] when (x == 2) { x = 1; }\n"
    "transition z [p, q] when (false) { }\n"
    "graph [pdbm=split]\n";

TEST(SplitClasses, ClassesDifferingOnlyAgainstTheReferenceDoNotIncludeEachOther) {
  Parsed p(kTwoRoutes);
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<Split> s0 = initial(p);
  ASSERT_EQ(s0->enabled_count(), 3u);  // t, a, b
  const std::unique_ptr<Split> by_a = fire(*s0, 1);
  const std::unique_ptr<Split> by_b = fire(*s0, 2);
  const std::unique_ptr<Split> by_be = fire(*by_b, by_b->enabled_count() - 1);
  ASSERT_EQ(by_a->enabled_count(), 1u);
  ASSERT_EQ(by_be->enabled_count(), 1u);
  ASSERT_TRUE(by_a->equals(*by_be));
  EXPECT_FALSE(by_a->contains(*by_be));
  EXPECT_FALSE(by_be->contains(*by_a));
  EXPECT_TRUE(by_a->contains(*by_a));
  // A class met again on its own path is recognised (piece-wise equal).
  EXPECT_EQ(by_a->compare(*by_a), 0);
  EXPECT_EQ(by_a->compare(*by_be), 2);
  EXPECT_EQ(by_be->compare(*by_a), 2);

  const std::unique_ptr<RIncStorage> stored(by_a->rinc_storage());
  EXPECT_FALSE(stored->contains(*by_be));
  EXPECT_FALSE(stored->is_contained_in(*by_be));
  EXPECT_TRUE(stored->contains(*by_a));

  // Merging: the other route's piece is new and appended; the same class
  // again is covered and loses its pieces.
  const std::unique_ptr<MergeStorage> merged(by_a->merge_storage());
  EXPECT_EQ(merged->size(), 1u);
  EXPECT_TRUE(merged->addr(*by_be, nullptr));
  EXPECT_EQ(merged->size(), 2u);
  const std::unique_ptr<Split> again(static_cast<Split*>(by_a->copy(nullptr)));
  EXPECT_FALSE(merged->addr(*again, nullptr));
  EXPECT_TRUE(again->pieces().empty());
  EXPECT_EQ(merged->size(), 2u);
}

TEST(SplitClasses, MergeUnderAnEmptyRestrictionCoversEveryPiece) {
  Parsed p(kTwoRoutes);
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<Split> s0 = initial(p);
  const std::unique_ptr<Split> by_a = fire(*s0, 1);
  const std::unique_ptr<Split> by_b = fire(*s0, 2);
  const std::unique_ptr<Split> by_be = fire(*by_b, by_b->enabled_count() - 1);
  const std::unique_ptr<MergeStorage> merged(by_a->merge_storage());
  const std::unique_ptr<Split> copy(static_cast<Split*>(by_be->copy(nullptr)));
  const PRPoly none(2, false);
  EXPECT_FALSE(merged->addr(*by_be, &none));
  EXPECT_TRUE(by_be->pieces().empty());
  EXPECT_EQ(merged->size(), 1u);
  const PRPoly all(2, true);
  EXPECT_TRUE(merged->addr(*copy, &all));
  EXPECT_EQ(copy->pieces().size(), 1u);
  EXPECT_EQ(merged->size(), 2u);
}

// --- one parameter: pieces over intervals --------------------------------------

using IntervalSplit = VLSClass<PInterval>;

std::unique_ptr<IntervalSplit> initial_interval(Parsed& p) {
  Job& job = p.job(0);
  current_cts = job.model();
  return std::unique_ptr<IntervalSplit>(static_cast<IntervalSplit*>(job.initial_state()));
}

std::unique_ptr<IntervalSplit> fire(IntervalSplit& s, uint32_t position) {
  return std::unique_ptr<IntervalSplit>(static_cast<IntervalSplit*>(s.successor(position)));
}

std::string interval_text(const LDBM<PInterval>& piece) {
  return piece.constraint().to_string_labels({"p"}, 0);
}

// After a at p, b's lower bound is 2 - p or 0, whichever is greater: one
// piece on p <= 2, one on p > 2; b can still fire when p <= 4.
const char* const kOneParameterSplit =
    "initially { int x = 0; int y = 0; }\n"
    "transition a [p, p] when (x == 0) { x = 1; }\n"
    "transition b [2, 4] when (y == 0) { y = 1; }\n";

TEST(SplitClassesOverIntervals, FiringSplitsTheInterval) {
  Parsed p(std::string("parameters p <= 100\n") + kOneParameterSplit + "graph [pdbm=split]\n");
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<IntervalSplit> s0 = initial_interval(p);
  ASSERT_EQ(s0->pieces().size(), 1u);
  EXPECT_EQ(interval_text(s0->pieces()[0]), "\n0 <= p <= 100");
  const std::unique_ptr<IntervalSplit> s1 = fire(*s0, 0);
  ASSERT_EQ(s1->enabled_count(), 1u);
  ASSERT_EQ(s1->pieces().size(), 2u);
  const std::vector<std::string> names = {"p"};
  const auto& first = s1->pieces()[0];
  const auto& second = s1->pieces()[1];
  EXPECT_EQ(interval_text(first), "\n0 <= p <= 2");
  EXPECT_EQ(interval_text(second), "\n2+ <= p <= 4");
  EXPECT_EQ(first(0, 1).to_string_labels(names), "-2 + p");
  EXPECT_EQ(second(0, 1).to_string_labels(names), "0");
  EXPECT_EQ(first(1, 0).to_string_labels(names), "4 - p");
  // The reachability condition is the union of the pieces' intervals.
  const Polyhedron rc = s1->compute_rc().constraint();
  EXPECT_TRUE(rc.contains(point({4})));
  EXPECT_TRUE(rc.contains(point({2})));
  EXPECT_FALSE(rc.intersects(point({5})));
  const std::string dots(104, '.');
  EXPECT_NE(s1->to_string().find(dots + "\n-b <= -2 + p\nb <= 4 - p\n\n0 <= p <= 2\n" + dots +
                                 "\n-b <= 0\nb <= 4 - p\n\n2+ <= p <= 4"),
            std::string::npos)
      << s1->to_string();
}

TEST(SplitClassesOverIntervals, IntegerParametersDropPiecesWithoutIntegerPoint) {
  // The second piece needs 2 < p <= 5/2.
  for (const auto& [options, pieces] : {std::pair<std::string, size_t>{"", 2}, {", ip", 1}}) {
    Parsed p(std::string("parameters 2 * p <= 5\n") + kOneParameterSplit +
             "graph [pdbm=split" + options + "]\n");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(fire(*initial_interval(p), 0)->pieces().size(), pieces) << options;
  }
}

TEST(SplitClassesOverIntervals, AFiringThatFixesTheParameterReplacesIt) {
  // t2 fires first only when 2p = 3: the successor's bounds are constants.
  Parsed p(
      "parameters 2 * p <= 3\n"
      "initially { int x = 0; }\n"
      "transition t1 [2 * p, 2 * p] when (x == 0) { x = 1; }\n"
      "transition t2 [3, 3] when (x == 0) { x = 2; }\n"
      "transition t3 [p, p + 2] when (x <= 2) { x = 3; }\n"
      "graph [pdbm=split]\n");
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<IntervalSplit> s0 = initial_interval(p);
  ASSERT_EQ(s0->enabled_count(), 3u);
  const std::unique_ptr<IntervalSplit> s1 = fire(*s0, 1);
  ASSERT_EQ(s1->enabled_count(), 1u);
  ASSERT_EQ(s1->pieces().size(), 1u);
  const auto& piece = s1->pieces()[0];
  EXPECT_EQ(interval_text(piece), "\n3/2 <= p <= 3/2");
  EXPECT_TRUE(piece(1, 0).terms().empty());
  EXPECT_EQ(piece(1, 0).to_string_labels({"p"}), "1/2");
}

TEST(SplitClassesDeathTest, FiringDateIsRefused) {
  Parsed p(kRace);
  ASSERT_TRUE(p.ok());
  const std::unique_ptr<Split> s0 = initial(p);
  EXPECT_TRUE(s0->set_firing_date(0, SExpression(), 1));
  const SExpression& date = s0->enabled_transition(0)->interval().lower();
  EXPECT_EXIT(s0->set_firing_date(0, date, 1), testing::ExitedWithCode(1),
              "set_firing_date: not implemented for LDBMs");
}

}  // namespace
}  // namespace tivak
