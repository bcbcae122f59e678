#include "cost/cvsclass.hpp"

#include <sstream>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"

namespace tivak {

CVSClass::CVSClass(const JobSettings& job)
    : VSClass(job), cost_bounds_{LinearExpression()}, min_cost_(0) {}

CVSClass* CVSClass::init(const JobSettings& job) { return new CVSClass(job); }

uint64_t CVSClass::successors_built = 0;

CVSClass::CVSClass(const CVSClass& source)
    : VSClass(source), cost_bounds_(source.cost_bounds_), min_cost_(source.min_cost_) {}

CVSClass::CVSClass(const CVSClass& source, const Instruction& instruction)
    : VSClass(source, instruction), min_cost_(source.min_cost_) {}

CVSClass::~CVSClass() = default;

CVSClass::CVSClass(CVSClass& parent, uint32_t position)
    : VSClass(parent, position), min_cost_(0) {
  const DBM& d = parent.domain();
  const unsigned m = d.dimension();
  const unsigned n = domain_.dimension();
  const unsigned f = position + 1;
  uint8_t* memory = parent.bytes();
  uint8_t* constants = constant_memory();
  const bool refuse = job().nonneg_costs;
  const int32_t rate = job().cts->cost_rate(memory, refuse);
  const Transition* fired = parent.enabled_transition(position);
  const int32_t fcost = fired->firing_cost(memory, constants, refuse);

  // map[i]: the parent index of index i, m when newly enabled; removed[j]:
  // no index comes from parent index j.
  std::vector<int32_t> map(n);
  map[0] = 0;
  map_enabled_to_parent(parent, position, map.data(), 1);
  std::vector<char> removed(m, 1);
  for (unsigned i = 0; i < n; ++i)
    if (unsigned(map[i]) < m) removed[unsigned(map[i])] = 0;

  // The cost after the firing, with every other variable measured from the
  // firing and θ_f the delay: the old cost plus rate·θ_f plus the
  // transition's cost.
  CostBounds list;
  list.reserve(parent.cost_bounds_.size());
  const LinearExpression tf{Var(int(f))};
  for (const LinearExpression& e : parent.cost_bounds_) {
    int64_t others = 0;
    for (const auto& t : e.terms())
      if (t.first != f) others += t.second;
    const int64_t s = int64_t(rate) * e.denominator() + others;
    if (s != int32_t(s))
      fatal_at_site("overflow in adding linear expressions: " + e.to_string() +
                    " and the cost rate " + std::to_string(rate));
    list.push_back(e + (int(s) * tf) / e.denominator() + fcost);
  }

  std::vector<char> eliminated(m, 0);
  eliminated[0] = 1;
  list = eliminate_cost_variable(d, f, list, f, eliminated);
  eliminated[f] = 1;

  // The intermediate domain: the parent's variables measured from the
  // firing, the fired transition having fired first (strictly before
  // those with priority over it).
  DBM D(m);
  for (unsigned i = 1; i < m; ++i) {
    D(i, 0) = d(i, f);
    // The diagonal term (j = i) is x_f - x_i <= 0, strict when i itself
    // has priority over the fired transition.
    time_bound lo = time_bound::le_zero;
    for (unsigned j = 1; j < m; ++j) {
      time_bound b = d(j, i);
      if (parent.enabled_transition(j - 1)->has_priority_over(*fired, memory, constants))
        b = b.to_strict();
      if (b < lo) lo = b;
    }
    D(0, i) = lo;
  }
  for (unsigned i = 1; i < m; ++i)
    for (unsigned j = 1; j < m; ++j) {
      if (i == j) continue;
      const time_bound through = D(i, 0) + D(0, j);
      D(i, j) = through < d(i, j) ? through : d(i, j);
    }
  for (unsigned k = 1; k < m; ++k) {
    if (k == f || !removed[k]) continue;
    list = eliminate_cost_variable(D, k, list, f, eliminated);
    eliminated[k] = 1;
  }

  std::vector<unsigned> back(m, n);
  for (unsigned i = 0; i < n; ++i)
    if (unsigned(map[i]) < m) back[unsigned(map[i])] = i;
  for (LinearExpression& e : list) e.remap(n, back.data());

  auto [bounds, minimum] = normalize_cost_bounds(domain_, list);
  cost_bounds_ = std::move(bounds);
  min_cost_ = minimum;
  ++successors_built;
}

PWNode* CVSClass::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new CVSClass(*this, *instruction);
  return new CVSClass(*this);
}

VSState* CVSClass::successor(uint32_t position) { return new CVSClass(*this, position); }

std::string CVSClass::to_string() const {
  std::ostringstream s;
  s << VSClass::to_string() << "\n";
  for (const LinearExpression& e : cost_bounds_) s << " c >= " << e.to_string() << "\n";
  s << "\n";
  const CTS* m = model();
  s << "local cost = " << (m == nullptr ? 0 : m->cost_rate(bytes(), false)) << "\n";
  s << "mincost = " << cost().to_string();
  return s.str();
}

}  // namespace tivak
