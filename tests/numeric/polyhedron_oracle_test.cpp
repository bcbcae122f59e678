// Polyhedron set operations against point membership on random small
// unions in two dimensions (fixed seed): the complement partitions the
// plane, merging gives exactly the union, intersection exactly the common
// points. Sample points lie on a half-integer grid, so many of them sit on
// the (integer-coefficient) boundaries where strictness matters.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/interrupt.hpp"
#include "numeric/polyhedron.hpp"
#include "numeric/polyhedron_ppl.hpp"

using tivak::NNCPowerset;
using tivak::Polyhedron;
namespace PPL = Parma_Polyhedra_Library;

namespace {

const PPL::Variable X(0), Y(1);

struct RandomUnions {
  std::mt19937 rng{99173};
  std::uniform_int_distribution<int> coef{-3, 3}, cst{-6, 6}, count{1, 3}, kind{0, 5}, disjuncts{0, 3};

  PPL::NNC_Polyhedron convex() {
    PPL::NNC_Polyhedron p(2);
    for (int k = count(rng); k > 0; --k) {
      const PPL::Linear_Expression e = coef(rng) * X + coef(rng) * Y + cst(rng);
      switch (kind(rng)) {
        case 0: p.add_constraint(e > 0); break;
        case 1: p.add_constraint(e == 0); break;
        default: p.add_constraint(e >= 0); break;
      }
    }
    return p;
  }
  Polyhedron make() {
    NNCPowerset ps(2, PPL::EMPTY);
    for (int k = disjuncts(rng); k > 0; --k) ps.add_disjunct(convex());
    return Polyhedron(ps);
  }
};

// The points (i/2, j/2) for i, j in [-8, 8].
std::vector<PPL::Generator> grid() {
  std::vector<PPL::Generator> g;
  for (int i = -8; i <= 8; ++i)
    for (int j = -8; j <= 8; ++j) g.push_back(PPL::point(i * X + j * Y, 2));
  return g;
}

bool member(const NNCPowerset& ps, const PPL::Generator& g) {
  for (NNCPowerset::const_iterator it = ps.begin(); it != ps.end(); ++it)
    if (it->pointset().relation_with(g) == PPL::Poly_Gen_Relation::subsumes()) return true;
  return false;
}

}  // namespace

TEST(PolyOracle, ComplementPartitionsThePlane) {
  RandomUnions gen;
  const std::vector<PPL::Generator> points = grid();
  for (int round = 0; round < 150; ++round) {
    const Polyhedron p = gen.make();
    SCOPED_TRACE(p.to_string());
    Polyhedron c(p);
    c.complement();
    const NNCPowerset in = p.powerset(), out = c.powerset();
    int wrong = 0;
    for (const PPL::Generator& g : points) wrong += member(in, g) == member(out, g);
    EXPECT_EQ(wrong, 0);
    Polyhedron both(p);
    both.intersection_assign(c);
    EXPECT_TRUE(both.is_empty());
    Polyhedron all(p);
    all.union_assign(c);
    all.complement();
    EXPECT_TRUE(all.is_empty());
    // The polling form gives the same disjuncts.
    Polyhedron polled(p);
    ASSERT_TRUE(polled.complement_polling());
    EXPECT_TRUE(polled.equals(c)) << polled.to_string() << " against " << c.to_string();
  }
}

TEST(PolyOracle, AnInterruptLeavesThePollingComplementUndone) {
  RandomUnions gen;
  Polyhedron p = gen.make();
  while (p.is_empty()) p = gen.make();
  const Polyhedron before(p);
  tivak::interrupted = true;
  EXPECT_FALSE(p.complement_polling());
  EXPECT_TRUE(tivak::work_cut_short);
  tivak::clear_interrupt();
  EXPECT_TRUE(p.equals(before));
}

TEST(PolyOracle, MergeIsTheUnionAndIntersectionTheCommonPart) {
  RandomUnions gen;
  const std::vector<PPL::Generator> points = grid();
  for (int round = 0; round < 150; ++round) {
    const Polyhedron a = gen.make(), b = gen.make();
    SCOPED_TRACE(a.to_string() + "\n--\n" + b.to_string());
    Polyhedron m(a), i(a);
    m.merge_assign(b);
    i.intersection_assign(b);
    EXPECT_LE(m.size(), a.size() + b.size());
    const NNCPowerset pa = a.powerset(), pb = b.powerset(), pm = m.powerset(), pi = i.powerset();
    int wrong_union = 0, wrong_common = 0;
    for (const PPL::Generator& g : points) {
      const bool ina = member(pa, g), inb = member(pb, g);
      wrong_union += member(pm, g) != (ina || inb);
      wrong_common += member(pi, g) != (ina && inb);
    }
    EXPECT_EQ(wrong_union, 0);
    EXPECT_EQ(wrong_common, 0);
    // Every disjunct of either side lies in one merged disjunct.
    EXPECT_TRUE(m.contains(a));
    EXPECT_TRUE(m.contains(b));
  }
}
