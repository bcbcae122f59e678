// Parametric state classes on parametric DBMs ("pdbm"): the constraints of
// EF and AG equal those of the polyhedral parametric classes (as point
// sets, both inclusions) on a table of models, under merge and
// reverse-inclusion convergence; on one-parameter models the interval and polyhedral
// domains agree; at integer valuations strictly inside the parameter
// domain, the tree of classes (bounds evaluated and closed) equals the tree
// of state classes of the model with the parameters fixed to those values.
// Then the initial class and its queries, and the storages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/parse_helper.hpp"
#include "jobs/property_job.hpp"
#include "language/property.hpp"
#include "model/transition.hpp"
#include "numeric/polyhedron.hpp"
#include "parametric/vpsclass.hpp"
#include "states/presult.hpp"
#include "states/vsclass.hpp"
#include "language/lexpression.hpp"

namespace tivak {
namespace {

using parse_test::Parsed;

bool same_set(const Polyhedron& a, const Polyhedron& b) {
  Polyhedron cx(a), cy(b);
  cx.complement();
  cy.complement();
  Polyhedron d1(a), d2(b);
  d1.intersection_assign(cy);
  d2.intersection_assign(cx);
  return d1.is_empty() && d2.is_empty();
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

PState* poly_init(const JobSettings& job) { return VPSClass<Polyhedron>::init(job); }

struct Model {
  const char* name;
  std::vector<const char*> params;  // declared in this order
  const char* bounds;               // of the parameter declaration
  const char* text;
  std::vector<const char*> formulas;
};

// Closed static intervals here; open ends are compared in the split
// classes' table (vlsclass_test), which has a parametric DBM column.
const std::vector<Model> kModels = {
    {"deadline",
     {"p"},
     "p <= 100",
     "initially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     {"EF (x == 1)", "AG (x != 2)"}},
    {"two steps",
     {"p"},
     "p <= 100",
     "initially { int x = 0; }\n"
     "transition step [p, p] when (x < 2) { x++; }\n"
     "transition deadline [5, 5] when (x < 2) { x = 9; }\n",
     {"EF (x == 2)"}},
    {"window",
     {"a", "b"},
     "a <= 100 and b <= 100",
     "initially { int x = 0; }\n"
     "transition work [a, b] when (x == 0) { x = 1; }\n"
     "transition watchdog [4, 4] when (x == 0) { x = 2; }\n",
     {"EF (x == 1)", "AG (x != 2)"}},
    {"chain",
     {"a", "b"},
     "a >= 1 and b <= 10",
     "initially { int tok = 0; int done = 0; }\n"
     "transition w0 [a, b] when (tok == 0 && done == 0) { tok = 1; }\n"
     "transition w1 [a, b] when (tok == 1 && done == 0) { tok = 2; }\n"
     "transition w2 [a, b] when (tok == 2 && done == 0) { tok = 0; }\n"
     "transition deadline [7, 7] when (done == 0) { done = 1; }\n",
     {"EF (tok == 2 && done == 0)", "AG (tok != 0 || done == 0)"}},
    {"upper bound below zero",
     // q may be negative: only the domain tells the sign of q + 4 - 4.
     {"q"},
     "q >= -3 and q <= 3",
     "initially { int x = 0; }\n"
     "transition a [1, q + 4] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (x == 0) { x = 2; }\n"
     "transition c [2, 2] when (x == 1) { x = 3; }\n"
     "transition d [q + 5, q + 5] when (x == 1) { x = 4; }\n",
     {"EF (x == 3)", "EF (x == 2)", "AG (x != 4)"}},
    {"pinned to a fraction",
     // b can fire after a and before d only when 2p = 3; then e, due at
     // p = 3/2, beats f: EF (z == 2) is exactly p = 3/2.
     {"p"},
     "p <= 100",
     "initially { int x = 0; int y = 0; int z = 0; }\n"
     "transition a [2 * p, 2 * p] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (y == 0) { y = x + 1; }\n"
     "transition d [0, 0] when (x == 1 && y == 0 && z == 0) { z = 1; }\n"
     "transition e [p, p] when (y == 2 && z == 0) { z = 2; }\n"
     "transition f [2, 2] when (y == 2 && z == 0) { z = 3; }\n",
     {"EF (z == 2)", "EF (z == 3)"}},
    {"priorities",
     {"a", "b"},
     "a <= 100 and b <= 100",
     "initially { int x = 0; }\n"
     "transition [priority = 1] hi [a, 3] when (x == 0) { x = 1; }\n"
     "transition lo [2, b] when (x == 0) { x = 2; }\n"
     "transition after [1, 1] when (x == 1) { x = 3; }\n",
     {"EF (x == 2)", "EF (x == 3)"}},
    {"counters",
     {"a", "b"},
     "a >= 1 and b >= 1 and b <= 10",
     "initially { int n = 0; int m = 0; }\n"
     "transition tick [a, a] when (n < 4) { n++; }\n"
     "transition tock [b, 2 * b] when (m < 3) { m++; }\n",
     {"EF (n == 2 && m == 1)", "AG (n != 3 || m != 1)"}},
};

// The parameters are declared in order by their first use.
std::string text_of(const Model& m, const std::string& extra) {
  std::string decl = std::string("parameters ") + m.bounds;
  if (!extra.empty()) decl += " and " + extra;
  return decl + "\n" + m.text;
}

TEST(VPSClass, ConstraintsEqualThoseOfPolyhedralClasses) {
  for (const Model& m : kModels) {
    for (const char* f : m.formulas) {
      for (const char* options : {"", "passed=rinc"}) {
        const std::string o = options;
        const std::string checks = "check " + (o.empty() ? "" : "[" + o + "] ") + f + "\n" +
                                   "check [pdbm" + (o.empty() ? "" : ", " + o) + "] " + f + "\n";
        Parsed p(text_of(m, "") + checks);
        ASSERT_TRUE(p.ok()) << m.name;
        const Polyhedron want = answer(p, 0);
        const Polyhedron got = answer(p, 1);
        EXPECT_TRUE(same_set(got, want)) << m.name << ": " << f << " [" << o << "]\n"
                                         << got.to_string() << "\nwanted\n"
                                         << want.to_string();
        if (m.params.size() == 1) {
          const Polyhedron poly = answer(p, 1, poly_init);
          EXPECT_TRUE(same_set(poly, want)) << m.name << ": " << f << " polyhedral domain";
        }
      }
    }
  }
}

// --- valuation oracle ----------------------------------------------------------------

// Bounds at a valuation: the minimum of each entry's expressions.
Avalue value_at(const LinearExpression& e, const std::vector<int>& v) {
  Avalue r = e.constant();
  for (const auto& t : e.terms()) r = r + Avalue(v[t.first] * t.second);
  return r / e.denominator();
}

// A closed matrix of bounds, printed entry by entry.
std::string closed_text(std::vector<Avalue> m, unsigned n) {
  for (unsigned k = 0; k < n; ++k)
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) {
        const Avalue s = m[i * n + k] + m[k * n + j];
        if (!m[i * n + k].is_infinite() && !m[k * n + j].is_infinite() && s < m[i * n + j])
          m[i * n + j] = s;
      }
  std::string t;
  for (const Avalue& a : m) t += (a.is_infinite() ? std::string("inf") : a.to_string()) + " ";
  return t;
}

template <class T>
bool holds_at(T c, const std::vector<int>& v) {
  for (size_t k = 0; k < v.size(); ++k) c.add_constraint(LinearExpression(Var(int(k))) - v[k], 2);
  return !c.is_empty();
}

// One line per class of the tree unfolded to `depth`: the firing path, the
// discrete state and the closed firing domain.
template <class T>
void parametric_tree(VPSClass<T>& s, const std::vector<int>& v, const std::string& path,
                     int depth, std::vector<std::string>& out) {
  const unsigned n = s.enabled_count() + 1;
  std::vector<Avalue> m(size_t(n) * n, Avalue::infinity);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      for (const LinearExpression& e : s.domain()(i, j).exprs()) {
        const Avalue a = value_at(e, v);
        if (m[i * n + j].is_infinite() || a < m[i * n + j]) m[i * n + j] = a;
      }
  out.push_back(path + " | " + s.VSState::to_string() + " | " + closed_text(m, n));
  if (depth == 0) return;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    if (!holds_at(s.firability(i), v)) continue;
    std::unique_ptr<VPSClass<T>> c(static_cast<VPSClass<T>*>(s.successor(i)));
    parametric_tree(*c, v, path + " " + s.enabled_transition(i)->name(), depth - 1, out);
  }
}

void concrete_tree(VSClass& s, const std::string& path, int depth,
                   std::vector<std::string>& out) {
  const unsigned n = s.enabled_count() + 1;
  std::vector<Avalue> m;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) m.push_back(Avalue(s.domain()(i, j)));
  out.push_back(path + " | " + s.VSState::to_string() + " | " + closed_text(m, n));
  if (depth == 0) return;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    if (!s.firable_noallow(i)) continue;
    std::unique_ptr<VSClass> c(static_cast<VSClass*>(s.successor(i)));
    concrete_tree(*c, path + " " + s.enabled_transition(i)->name(), depth - 1, out);
  }
}

// Every corner of the box of half-width 1/2 around v lies in the domain.
bool strictly_inside(const Polyhedron& domain, const std::vector<int>& v) {
  const size_t n = v.size();
  for (unsigned corner = 0; corner < (1u << n); ++corner) {
    Polyhedron q(domain);
    for (size_t k = 0; k < n; ++k)
      q.add_constraint(2 * LinearExpression(Var(int(k))) - (2 * v[k] + ((corner >> k) & 1 ? 1 : -1)),
                       2);
    if (q.is_empty()) return false;
  }
  return true;
}

TEST(VPSClass, TreesAtValuationsEqualStateClassTrees) {
  const int depth = 4;
  for (const Model& m : kModels) {
    const size_t n = m.params.size();
    Polyhedron domain(0, true);
    {
      Parsed p(text_of(m, "") + "check [pdbm] EF (false)\n");
      ASSERT_TRUE(p.ok());
      current_cts = p.job(0).model();
      std::unique_ptr<PState> s0(p.job(0).initial_state());
      std::unique_ptr<PResult> rc(s0->get_rc());
      domain = rc->constraint();
    }
    int tried = 0;
    std::vector<int> v(n, 0);
    for (bool more = true; more;) {
      if (strictly_inside(domain, v)) {
        ++tried;
        std::vector<std::string> parametric, concrete;
        std::string fix;
        {
          Parsed p(text_of(m, "") + "check [pdbm] EF (false)\n");
          current_cts = p.job(0).model();
          std::unique_ptr<PState> s0(p.job(0).initial_state());
          if (n <= 1)
            parametric_tree(dynamic_cast<VPSClass<PInterval>&>(*s0), v, "", depth, parametric);
          else
            parametric_tree(dynamic_cast<VPSClass<Polyhedron>&>(*s0), v, "", depth, parametric);
        }
        for (size_t k = 0; k < n; ++k) {
          if (k > 0) fix += " and ";
          const std::string x = std::to_string(v[k]);
          fix += std::string(m.params[k]) + " >= " + x + " and " + m.params[k] + " <= " + x;
        }
        {
          Parsed p(text_of(m, fix) + "check EF (false)\n");
          ASSERT_TRUE(p.ok()) << fix;
          current_cts = p.job(0).model();
          std::unique_ptr<PState> s0(p.job(0).initial_state());
          auto* c = dynamic_cast<VSClass*>(s0.get());
          ASSERT_NE(c, nullptr) << fix;
          concrete_tree(*c, "", depth, concrete);
        }
        EXPECT_EQ(parametric, concrete) << m.name << " at " << fix;
      }
      size_t k = 0;
      while (k < n && ++v[k] > 6) v[k++] = 0;
      more = k < n;
    }
    EXPECT_GT(tried, 0) << m.name;
  }
}

// --- the class and its queries -------------------------------------------------------------

const char* kSmall =
    "parameters p >= 0\n"
    "initially { int x = 0; }\n"
    "transition a [1, p] when (x == 0) { x = 1; }\n"
    "transition b [2, 3] when (x == 0) { x = 2; }\n"
    "transition c [p, p] when (x == 5) { x = 3; }\n"
    "check [pdbm] EF (x == 1)\n";

TEST(VPSClass, InitialClassText) {
  Parsed p(kSmall);
  ASSERT_TRUE(p.ok());
  current_cts = p.job(0).model();
  std::unique_ptr<PState> s0(p.job(0).initial_state());
  ASSERT_NE(dynamic_cast<VPSClass<PInterval>*>(s0.get()), nullptr);
  // a: [1, p]; b: [2, 3]; a - b <= p - 2 and b - a <= 2 from the sums; the
  // interval: 1 <= p from a, c (never enabled) adds p >= 0.
  EXPECT_EQ(s0->to_string(),
            "x=0 \n-a <= -1\na <= p\n-b <= -2\nb <= 3\nb - a <= 2\na - b <= -2 + p\n\n"
            "1 <= p <= +inf");
  // The polyhedron's text of parameter constraints starts each one on a
  // line of its own.
  std::unique_ptr<PState> q(VPSClass<Polyhedron>::init(p.job(0)));
  EXPECT_EQ(q->to_string(),
            "x=0 \n-a <= -1\na <= p\n-b <= -2\nb <= 3\nb - a <= 2\na - b <= -2 + p\n\np >= 1");
}

TEST(VPSClass, QueriesOfTheInitialClass) {
  Parsed p(kSmall);
  ASSERT_TRUE(p.ok());
  current_cts = p.job(0).model();
  std::unique_ptr<PState> s0(p.job(0).initial_state());
  const CTS& model = p.model();
  const Transition& a = *model.find_transition("a");
  const Transition& b = *model.find_transition("b");
  const Transition& c = *model.find_transition("c");

  // A transition that is not enabled constrains nothing, over the model's
  // parameters, so that it conjoins with the other results.
  std::unique_ptr<PResult> fc(s0->fire_constraint(c.id()));
  EXPECT_EQ(fc->constraint().space_dimension(), 1u);
  EXPECT_TRUE(fc->is_true());
  std::unique_ptr<PResult> fa(s0->fire_constraint(a.id()));
  std::unique_ptr<PResult> rc(s0->get_rc());
  rc->conjunct(*fc);
  rc->conjunct(*fa);
  // a fires first when 1 <= 3 (always) : p >= 1.
  EXPECT_TRUE(same_set(rc->constraint(), Polyhedron(LinearExpression(Var(0)) - 1, 0, 1)));
  // b fires first when a's latest date p reaches 2.
  std::unique_ptr<PResult> fb(s0->fire_constraint(b.id()));
  EXPECT_TRUE(same_set(fb->constraint(), Polyhedron(LinearExpression(Var(0)) - 2, 0, 1)));

  struct Clock {
    const Transition* t;
    bool minimum;
    bool absent;
    int numerator;
    bool infinite;
  } clocks[] = {
      {&b, true, false, 2, false}, {&b, false, false, 3, false},
      {&a, true, false, 1, false}, {&a, false, true, 0, true},  // p: not a constant
      {&c, true, true, 0, false},  {&c, false, true, 0, true},
  };
  for (const Clock& k : clocks) {
    int32_t num = -7, den = -7;
    bool strict = true, infinite = true, absent = false;
    if (k.minimum)
      s0->min_clockval(*k.t, num, den, strict, infinite, absent);
    else
      s0->max_clockval(*k.t, num, den, strict, infinite, absent);
    EXPECT_EQ(absent, k.absent) << k.t->name() << k.minimum;
    EXPECT_EQ(num, k.numerator) << k.t->name() << k.minimum;
    EXPECT_EQ(den, 1) << k.t->name();
    EXPECT_EQ(infinite, k.infinite) << k.t->name() << k.minimum;
  }

  auto& s = dynamic_cast<VPSClass<PInterval>&>(*s0);
  EXPECT_TRUE(s.set_firing_date(0, SExpression(), 1));
  EXPECT_FALSE(s.empty());
  use_colors = false;
  EXPECT_EXIT(s.eq_storage(), testing::ExitedWithCode(1),
              testing::Eq("[error] Equality convergence not available with polyhedra\n"));
  lexpression::Parameter date(&*p.model().parameters_begin(), 1);
  EXPECT_EXIT(s.set_firing_date(0, SExpression(&date), 1), testing::ExitedWithCode(1),
              testing::Eq("[error] set_firing_date: not implemented for PDBMs\n"));
}

TEST(VPSClass, Storages) {
  Parsed p(kSmall);
  ASSERT_TRUE(p.ok());
  current_cts = p.job(0).model();
  std::unique_ptr<PState> s0(p.job(0).initial_state());
  auto& s = dynamic_cast<VPSClass<PInterval>&>(*s0);
  std::unique_ptr<MergeStorage> merge(s.merge_storage());
  EXPECT_EQ(merge->size(), 1u);
  EXPECT_FALSE(merge->addr(s, nullptr));
  EXPECT_EQ(merge->size(), 1u);
  const PRPoly none(1, false);
  EXPECT_FALSE(merge->addr(s, &none));
  // Cut to p >= 5, or to each of p <= 2 and p >= 5, the class is covered.
  const PRPoly high(Polyhedron(LinearExpression(Var(0)) - 5, 0, 1));
  EXPECT_FALSE(merge->addr(s, &high));
  PRPoly both(Polyhedron(LinearExpression(Var(0)) - 2, 3, 1));
  both.disjunct(high);
  EXPECT_EQ(both.constraint().size(), 2u);
  EXPECT_FALSE(merge->addr(s, &both));
  EXPECT_EQ(merge->size(), 1u);
  EXPECT_EQ(s.compare(s), 0);
  std::unique_ptr<RIncStorage> rinc(s.rinc_storage());
  EXPECT_TRUE(rinc->contains(s));
  EXPECT_TRUE(rinc->is_contained_in(s));
}

}  // namespace
}  // namespace tivak
