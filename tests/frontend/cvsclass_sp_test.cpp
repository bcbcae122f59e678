// Split cost state classes of parsed models: texts and closed forms of the
// pieces, splitting of a successor into single-piece classes by the
// iterator, fixed firing dates, cost-aware inclusion, the refused storages
// and the cost results.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cost/cvsclass_sp.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "frontend/parse_helper.hpp"
#include "language/lexpression.hpp"
#include "model/transition.hpp"
#include "states/storage.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

JobSettings cost_settings(Parsed& p) {
  JobSettings s = p.job(0);
  s.mode = 1;
  s.zones = false;
  s.no_abstract = true;
  s.has_cost = true;
  return s;
}

uint32_t position(const VSState& s, const std::string& name) {
  for (uint32_t i = 0; i < s.enabled_count(); ++i)
    if (s.enabled_transition(i)->name() == name) return i;
  ADD_FAILURE() << name << " is not enabled";
  return 0;
}

std::unique_ptr<CVSClassSp> fire(CVSClassSp& c, const std::string& name) {
  const uint32_t i = position(c, name);
  EXPECT_TRUE(c.firable(i)) << name;
  return std::unique_ptr<CVSClassSp>(static_cast<CVSClassSp*>(c.successor(i)));
}

// The text after the VSClass part.
std::string cost_part(const CVSClassSp& c) {
  const std::string prefix = c.VSClass::to_string() + "\n";
  const std::string all = c.to_string();
  EXPECT_EQ(all.compare(0, prefix.size(), prefix), 0) << all;
  return all.substr(prefix.size());
}

std::vector<std::string> piece_texts(const CVSClassSp& c) {
  std::vector<std::string> names = {"0"};
  for (uint32_t i = 0; i < c.enabled_count(); ++i) names.push_back(c.enabled_transition(i)->name());
  std::vector<std::string> r;
  for (const auto& p : c.pieces()) r.push_back(p.cost.to_string_labels(names));
  return r;
}

class CVSClassSpTest : public ::testing::Test {
 protected:
  CVSClassSpTest() { use_colors = false; }
};

TEST_F(CVSClassSpTest, InitialClassHasTheZeroPieceOnItsDomain) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a [2, 5] when (x == 0) { x = 1; }\n"
      "cost_rate 3 - x\n"
      "check mincost (x == 1)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  ASSERT_EQ(c->pieces().size(), 1u);
  EXPECT_EQ(&c->region(0), &c->domain());
  EXPECT_EQ(c->cost(), Avalue(0));
  EXPECT_EQ(c->to_string(),
            "x=0 \ncost: 0\na in [2, 5]\n\n c >= 0\n\nlocal cost = 3\nmincost = 0");
  // The local cost is the rate of the class's own discrete part.
  auto s = fire(*c, "a");
  EXPECT_EQ(cost_part(*s), " c >= 6\n\nlocal cost = 2\nmincost = 6");
}

// One transition with interval [a, b] from the initial class: at rate r it
// costs r * a (plus its own cost), whatever b is.
TEST_F(CVSClassSpTest, OneFiringCostsTheRateTimesTheLowerBoundPlusItsCost) {
  struct Case {
    const char* interval;
    int rate, cost;
    const char* pieces;  // the successor's piece lines
    Avalue min;
  };
  const Case cases[] = {
      {"[2, 5]", 3, 0, " c >= 6\n", Avalue(6)},
      {"[0, 4]", 2, 0, " c >= 0\n", Avalue(0)},
      {"[3, 3]", 1, 0, " c >= 3\n", Avalue(3)},
      {"[1, inf)", 4, 0, " c >= 4\n", Avalue(4)},
      {"[2, 5]", 0, 5, " c >= 5\n", Avalue(5)},
      {"[1, 2]", 2, 3, " c >= 5\n", Avalue(5)},
      // A strict lower bound: the infimum is not attained.
      {"(2, 5]", 3, 0, " c >= 6+\n", Avalue(6, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.interval) + " rate " + std::to_string(k.rate));
    Parsed p("initially { int x = 0; }\n"
             "transition [cost = " + std::to_string(k.cost) + "] a " + k.interval +
             " when (x == 0) { x = 1; }\n"
             "transition b [0, 0] when (x == 1) { x = 2; }\n"
             "cost_rate " + std::to_string(k.rate) + "\n"
             "check mincost (x == 2)\n");
    ASSERT_TRUE(p.ok());
    JobSettings job = cost_settings(p);
    std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
    auto s = fire(*c, "a");
    EXPECT_EQ(cost_part(*s), std::string(k.pieces) + "\nlocal cost = " + std::to_string(k.rate) +
                                 "\nmincost = " + k.min.to_string());
    EXPECT_EQ(s->cost(), k.min);
    for (const auto& piece : s->pieces()) EXPECT_TRUE(piece.cost.terms().empty());
  }
}

// f fires first at a date in [1, 3]; g and h persist, with lower bounds 2
// and 3. The time spent is the largest of 1, 2 - g and 3 - h (g, h the
// firing times left after f), so the cost (rate 1) has three pieces.
const char* const kThreeWay =
    "initially { int x = 0; }\n"
    "transition f [1, 3] when (x == 0) { x = 1; }\n"
    "transition g [2, 5] when (x <= 1) { x = 2; }\n"
    "transition h [3, 6] when (x <= 1) { x = 3; }\n"
    "cost_rate 1\n"
    "check mincost (x == 2)\n";

TEST_F(CVSClassSpTest, ASuccessorSplitsWhereEachLowerBoundBinds) {
  Parsed p(kThreeWay);
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  auto s = fire(*c, "f");
  EXPECT_EQ(cost_part(*s),
            " c >= 1\n c >= 2 - g\n c >= 3 - h\n\nlocal cost = 1\nmincost = 1");
  // Each piece on the part of the domain where its bound binds (the
  // difference line is left out where the ranges imply it).
  ASSERT_EQ(s->pieces().size(), 3u);
  const std::vector<std::string> names = {"0", "g", "h"};
  EXPECT_EQ(s->region(0).to_string_labels(names), "g in [1, 4]\nh in [2, 5]\n");
  EXPECT_EQ(s->region(1).to_string_labels(names), "g in [0, 1]\nh in [1, 5]\n1 <= h - g <= 4\n");
  EXPECT_EQ(s->region(2).to_string_labels(names), "g in [0, 4]\nh in [0, 2]\n-2 <= h - g <= 1\n");
}

TEST_F(CVSClassSpTest, TheIteratorHandsOutOneClassPerPiece) {
  Parsed p(kThreeWay);
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  auto whole = fire(*c, "f");
  ASSERT_EQ(c->reference_count(), 1);
  std::unique_ptr<PWNiterator> it(c->successors());
  std::vector<std::unique_ptr<CVSClassSp>> got;
  for (size_t k = 0; k < 3; ++k) {
    got.emplace_back(static_cast<CVSClassSp*>(it->next()));
    ASSERT_NE(got.back(), nullptr);
    const CVSClassSp& one = *got.back();
    EXPECT_EQ(one.transition()->name(), "f");
    EXPECT_EQ(one.parent(), c.get());
    ASSERT_EQ(one.pieces().size(), 1u);
    EXPECT_EQ(&one.region(0), &one.domain());
    EXPECT_EQ(one.domain().compare_bytes(whole->region(k)), 0);
    EXPECT_EQ(one.pieces()[0].cost, whole->pieces()[k].cost);
    // The cost stays the least of the whole successor.
    EXPECT_EQ(one.cost(), Avalue(1));
  }
  // Three handed out, the pending successor gone: three more children.
  EXPECT_EQ(c->reference_count(), 1 + 3);
  // Then the pieces of the successor by g.
  PWNode* next = it->next();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->transition()->name(), "g");
  delete next;
  it.reset();
  got.clear();
  EXPECT_EQ(c->reference_count(), 1);
}

TEST_F(CVSClassSpTest, AFixedFiringDateShrinksThePiecesButNotTheCost) {
  Parsed p(kThreeWay);
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  auto s = fire(*c, "f");
  // h at 0: only the piece where 3 - h binds allows it, at cost 3.
  SExpression zero(new lexpression::Litteral(RValue(int32_t(0), true), 1));
  EXPECT_TRUE(s->set_firing_date(position(*s, "h"), zero, 1));
  EXPECT_EQ(piece_texts(*s), std::vector<std::string>({"3 - h"}));
  EXPECT_EQ(s->cost(), Avalue(1));
  EXPECT_EQ(cost_part(*s), " c >= 3 - h\n\nlocal cost = 1\nmincost = 1");
  zero.clear();
}

// f and g both lead to x = 1 with the same firing domain, f for 5 and g
// for 1.
const char* const kTwoPaths =
    "initially { int x = 0; }\n"
    "transition [cost = 5] f [0, 0] when (x == 0) { x = 1; }\n"
    "transition [cost = 1] g [0, 0] when (x == 0) { x = 1; }\n"
    "transition h [1, 2] when (x == 1) { x = 2; }\n"
    "check mincost (x == 2)\n";

TEST_F(CVSClassSpTest, InclusionComparesTheCostsOnTheIncludedDomain) {
  Parsed p(kTwoPaths);
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  auto dear = fire(*c, "f");
  auto cheap = fire(*c, "g");
  auto dear2 = fire(*c, "f");
  ASSERT_EQ(dear->domain().compare_bytes(cheap->domain()), 0);
  struct Case {
    const char* what;
    CVSClassSp* stored;
    CVSClassSp* other;
    bool includes, included;
  };
  const Case cases[] = {
      {"equal", dear.get(), dear2.get(), true, true},
      {"cheaper stored", cheap.get(), dear.get(), true, false},
      {"dearer stored", dear.get(), cheap.get(), false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.stored->contains(*k.other), k.includes);
    std::unique_ptr<RIncStorage> st(k.stored->rinc_storage());
    EXPECT_EQ(st->node(), k.stored);
    EXPECT_EQ(st->contains(*k.other), k.includes);
    EXPECT_EQ(st->is_contained_in(*k.other), k.included);
  }
  // With h fixed at 1 in dear2, the cheap class (larger domain, lower
  // cost) includes it; the dear class, with the larger domain but a cost
  // above the cheap one's, does not include the cheap class.
  SExpression one(new lexpression::Litteral(RValue(int32_t(1), true), 1));
  EXPECT_TRUE(dear2->set_firing_date(position(*dear2, "h"), one, 1));
  one.clear();
  EXPECT_TRUE(cheap->contains(*dear2));
  EXPECT_FALSE(dear2->contains(*cheap));
  std::unique_ptr<RIncStorage> st(dear2->rinc_storage());
  EXPECT_TRUE(st->is_contained_in(*cheap));
  std::unique_ptr<RIncStorage> st2(dear->rinc_storage());
  EXPECT_FALSE(st2->contains(*cheap));
  EXPECT_FALSE(st2->is_contained_in(*dear2));  // the domain is larger
}

TEST_F(CVSClassSpTest, CostResultsAndRefusedStorages) {
  Parsed p(kTwoPaths);
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  auto dear = fire(*c, "f");
  std::unique_ptr<PResult> r(dear->cost_result());
  auto* cost = dynamic_cast<CostResult*>(r.get());
  ASSERT_NE(cost, nullptr);
  EXPECT_FALSE(cost->is_undefined());
  EXPECT_EQ(cost->cost(), Avalue(5));
  std::unique_ptr<PResult> u(dear->init_cost_result());
  ASSERT_NE(dynamic_cast<CostResult*>(u.get()), nullptr);
  EXPECT_TRUE(static_cast<CostResult&>(*u).is_undefined());
  // A plain copy keeps the pieces: one on the source's domain stands on
  // the copy's own, the others get their own regions.
  for (CVSClassSp* source : {c.get(), dear.get()}) {
    std::unique_ptr<PWNode> copy(source->copy(nullptr));
    const auto& k = static_cast<const CVSClassSp&>(*copy);
    EXPECT_EQ(&k.region(0) == &k.domain(), &source->region(0) == &source->domain());
    EXPECT_NE(&k.region(0), &source->region(0));
    EXPECT_EQ(k.to_string(), source->to_string());
  }
  EXPECT_EXIT(dear->eq_storage(), testing::ExitedWithCode(1),
              "Equality convergence not available with costs");
  EXPECT_EXIT(dear->merge_storage(), testing::ExitedWithCode(1),
              "Merge convergence not available with costs");
}

TEST_F(CVSClassSpTest, CostsBeyondThirtyTwoBitsAreFatal) {
  Parsed p(
      "initially { int x = 0; }\n"
      "transition a [2, 2] when (x == 0) { x = 1; }\n"
      "cost_rate 2000000000\n"
      "check mincost (x == 1)\n");
  ASSERT_TRUE(p.ok());
  JobSettings job = cost_settings(p);
  std::unique_ptr<CVSClassSp> c(CVSClassSp::init(job));
  EXPECT_EXIT(c->successor(0), testing::ExitedWithCode(1),
              "overflow in multiplying linear expression: -2 \\+ B by 2000000000");
}

}  // namespace
}  // namespace tivak
