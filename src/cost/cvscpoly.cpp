/*
 * Carries an accumulated cost through polyhedral state classes as one extra dimension placed after
 * the parameters and delays. A class starts from init and grows through successor, which restricts
 * the parent's polyhedron to the firing, adds the firing's cost, renumbers the dimensions to the
 * child's transitions and then minimizes the cost variable. The file-local helpers serve both the
 * plain and the parametric class, so the two must agree on that layout. Inclusion checks compare
 * least costs and bounding boxes before whole polyhedra, while the parametric class projects its
 * polyhedron onto the parameters to answer cost queries.
 */
#include "cost/cvscpoly.hpp"

#include <vector>

#include "cost/dresult.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"
#include "states/presult.hpp"

namespace tivak {

// The order must match the polyhedron's dimensions. With P = 2 and three enabled transitions there
// are six names: parameters at 0 and 1, transitions at 2 to 4 and the cost at 5. Without a model
// the parameter names stay empty.
std::vector<std::string> cost_labels(const VSSPoly& s) {
  const uint32_t P = s.nparams();
  const uint32_t n = s.enabled_count();
  std::vector<std::string> names(P + n + 1);
  if (const CTS* m = s.model()) {
    for (auto p = m->parameters_begin(); p != m->parameters_end(); ++p)
      if (!p->is_constant() && p->poly_index() < P) names[p->poly_index()] = p->name();
  }
  for (uint32_t k = 0; k < n; ++k) names[P + k] = s.enabled_transition(k)->name();
  names[P + n] = "#cost";
  return names;
}

namespace {

// The cost after firing the parent's position f: c + rate * x_f / s_f +
// cost_f. The delay x_f counts t_f's own running time, so the time spent
// in the parent is x_f / s_f (s_f, t_f's speed, is not 0: t_f fired). Rate,
// speed and cost are read on the parent's discrete part. Applied while the
// polyhedron still has the parent's layout.
void add_firing_cost(Polyhedron& poly, const VSSPoly& parent, uint32_t f) {
  // Everything here is read from the parent, because the child already holds the discrete state
  // after the firing.
  const JobSettings& job = parent.job();
  uint8_t* memory = parent.bytes();
  const bool refuse = job.nonneg_costs;
  const int32_t rate = job.cts->cost_rate(memory, refuse);
  const Transition* tf = parent.enabled_transition(f);
  const int32_t cost_f = tf->firing_cost(memory, parent.constant_memory(), refuse);
  const int32_t s_f = parent.speed(*tf, memory);
  const unsigned P = parent.nparams();
  const Var c{int(P + parent.enabled_count())};
  // Both sides are scaled by s_f so that the coefficients stay integers, and the last argument
  // divides the result again. With c = 1, rate 3, x_f = 4, s_f = 2 and cost_f = 5 this gives (2 +
  // 12 + 10) / 2 = 12, which is 1 + 3 * 2 + 5.
  poly.affine_image(c, s_f * c + rate * Var(int(P + f)) + s_f * LinearExpression(cost_f), s_f);
}

// Index maps of a successor (f < the source's count) or of a copy (f equal
// to it) carrying the cost dimension, then the static intervals of the
// fresh variables, through `state`'s virtual steps.
void renumber_with_cost(VSCPoly& state, const VSCPoly& source, uint32_t f) {
  const size_t P = state.nparams();
  // One buffer holds both maps: P + n + 1 entries for the state, then P + n' + 1 for the source,
  // the extra one in each being the cost. With P = 1, n = 2 and n' = 3 that makes 9 entries,
  // parent_map starting at 4.
  unsigned* map = VSSPoly::map_buffer(2 * P + state.enabled_count() + source.enabled_count() + 2);
  unsigned* parent_map = map + P + state.enabled_count() + 1;
  state.successor_maps(source, f, map, parent_map, 1);
  const uint32_t n = state.enabled_count();
  // The maps must be filled before freshness can be asked. Only fresh transitions receive their
  // static interval here; a persisting one keeps the bounds its variable already carries.
  for (uint32_t k = 0; k < n; ++k)
    if (state.is_fresh(source, f, map, parent_map, k, 1))
      state.constrain_interval(*state.enabled_transition(k), unsigned(P + k));
}

LinearExpression cost_variable(const VSSPoly& s) {
  return LinearExpression(Var(int(s.nparams() + s.enabled_count())));
}

}  // namespace

// --- CVSCPoly -----------------------------------------------------------------------

uint64_t CVSCPoly::successors_built = 0;

CVSCPoly::CVSCPoly(const JobSettings& job) : VSCPoly(job), min_cost_(0) {}

// The parent's cost is a placeholder until successor has built the polyhedron and minimizes it.
CVSCPoly::CVSCPoly(CVSCPoly& parent, uint32_t position)
    : VSCPoly(parent, position), min_cost_(parent.min_cost_) {}

// The box vectors are not copied, so the copy computes its own at first use.
CVSCPoly::CVSCPoly(const CVSCPoly& source) : VSCPoly(source), min_cost_(source.min_cost_) {}

CVSCPoly::CVSCPoly(const CVSCPoly& source, const Instruction& instruction)
    : VSCPoly(source, instruction), min_cost_(source.min_cost_) {}

CVSCPoly::~CVSCPoly() = default;

CVSCPoly* CVSCPoly::init(const JobSettings& job) {
  auto* s = new CVSCPoly(job);
  s->init_poly();
  // The dimension is added after init_poly so that it lands at index P + n, and it has to exist
  // before the constraint can name it. The constraint c >= 0 agrees with the initial min_cost_ of
  // 0.
  s->poly_.add_space_dimensions_and_embed(1);
  s->poly_.add_constraint(cost_variable(*s), 0);
  return s;
}

PWNode* CVSCPoly::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new CVSCPoly(*this);
  auto* c = new CVSCPoly(*this, *instruction);
  // Passing the source's own count as f means that no position counts as fired. The least cost is
  // kept from the source, not minimized again.
  renumber_with_cost(*c, *this, enabled_count());
  return c;
}

VSState* CVSCPoly::successor(uint32_t position) {
  debug_log_start("Succ");
  auto* c = new CVSCPoly(*this, position);
  c->constrain_firing(*this, position);
  c->shift_delays(*this, position);
  // This has to come before the renumbering, since it reads x_f at the parent's index P + f, and
  // before the minimization, which would otherwise miss the cost of this firing.
  add_firing_cost(c->poly_, *this, position);
  renumber_with_cost(*c, *this, position);
  if (job().mode == 3 && !job().no_abstract) c->time_elapse();
  c->min_cost_ = c->poly_.minimize(cost_variable(*c));
  ++CVSCPoly::successors_built;
  debug_log_stop("Succ");
  return c;
}

void CVSCPoly::compute_box() const {
  // An empty vector means not yet computed; the cost dimension guarantees at least one entry
  // afterwards. Nothing resets the box, so the polyhedron must not change once it has been asked
  // for.
  if (box_lower_.empty()) poly_.bounding_box(box_lower_, box_upper_);
}

const std::vector<double>& CVSCPoly::box_lower() const {
  compute_box();
  return box_lower_;
}

const std::vector<double>& CVSCPoly::box_upper() const {
  compute_box();
  return box_upper_;
}

RIncStorage* CVSCPoly::rinc_storage() { return new CVSCPolyRIncStorage(*this); }

// Building the storage forces the state's box to be computed, so it must happen after the
// polyhedron is final.
CVSCPolyRIncStorage::CVSCPolyRIncStorage(CVSCPoly& state)
    : VSStateRIncStorage(state), poly_(state.polyhedron()), cost_(state.cost()),
      lower_(state.box_lower()), upper_(state.box_upper()) {}

namespace {

// Box a includes box b (both of one dimension).
bool box_includes(const std::vector<double>& al, const std::vector<double>& au,
                  const std::vector<double>& bl, const std::vector<double>& bu) {
  // Equal bounds count as included: [0, 5] includes [1, 5] but not [1, 6], since 5 < 6.
  for (size_t i = 0; i < al.size(); ++i)
    if (al[i] > bl[i] || au[i] < bu[i]) return false;
  return true;
}

}  // namespace

bool CVSCPolyRIncStorage::contains(const PWNode& node) const {
  const auto& o = static_cast<const CVSCPoly&>(node);
  // Cheapest test first: the other node's box is computed only if the costs are in order, and the
  // polyhedra are compared only if the boxes are too. The cast is unchecked, so the node must be a
  // CVSCPoly.
  return cost_ <= o.cost() && box_includes(lower_, upper_, o.box_lower(), o.box_upper()) &&
         poly_.contains(o.polyhedron());
}

bool CVSCPolyRIncStorage::is_contained_in(const PWNode& node) const {
  const auto& o = static_cast<const CVSCPoly&>(node);
  return o.cost() <= cost_ && box_includes(o.box_lower(), o.box_upper(), lower_, upper_) &&
         o.polyhedron().contains(poly_);
}

std::string CVSCPoly::to_string() const {
  return VSState::to_string() + "\n" + poly_.to_string_labels(cost_labels(*this), nparams_);
}

// --- CVSCPar ------------------------------------------------------------------------

CVSCPar::CVSCPar(const JobSettings& job) : VSCPar(job), min_cost_(0) {}

CVSCPar::CVSCPar(CVSCPar& parent, uint32_t position)
    : VSCPar(parent, position), min_cost_(parent.min_cost_) {}

CVSCPar::CVSCPar(const CVSCPar& source) : VSCPar(source), min_cost_(source.min_cost_) {}

CVSCPar::CVSCPar(const CVSCPar& source, const Instruction& instruction)
    : VSCPar(source, instruction), min_cost_(source.min_cost_) {}

CVSCPar::~CVSCPar() = default;

CVSCPar* CVSCPar::init(const JobSettings& job) {
  auto* s = new CVSCPar(job);
  s->init_poly();
  s->poly_.add_space_dimensions_and_embed(1);
  s->poly_.add_constraint(cost_variable(*s), 0);
  return s;
}

PWNode* CVSCPar::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new CVSCPar(*this);
  auto* c = new CVSCPar(*this, *instruction);
  renumber_with_cost(*c, *this, enabled_count());
  return c;
}

VSState* CVSCPar::successor(uint32_t position) {
  debug_log_start("Succ");
  auto* c = new CVSCPar(*this, position);
  c->constrain_firing(*this, position);
  c->shift_delays(*this, position);
  add_firing_cost(c->poly_, *this, position);
  renumber_with_cost(*c, *this, position);
  const JobSettings& j = job();
  if (j.mode == 3 && !j.no_abstract) c->time_elapse();
  // At most one of the three reductions applies, integer hulls taking precedence over the
  // coefficient bound.
  if (j.integer_hulls()) {
    c->poly_.integer_hull_assign();
  } else if (j.bn) {
    c->poly_.bound_coefficients_assign(j.coeff_bound);
  } else {
    c->poly_.normalize_assign();
  }
  // Minimizing after the reduction keeps min_cost_ in step with the final polyhedron, which
  // cost_result relies on when it intersects with that value.
  c->min_cost_ = c->poly_.minimize(cost_variable(*c));
  ++CVSCPoly::successors_built;
  debug_log_stop("Succ");
  return c;
}

PResult* CVSCPar::cost_limit(const SExpression& bound, bool strict) const {
  const int32_t b = int32_value(bound.evaluate(bytes(), constant_memory()).to_integer(),
                                bound.line(), "the cost limit", nullptr, INT32_MIN);
  Polyhedron p(poly_);
  // With a bound of 10 this adds c - 10 <= 0, or c - 10 < 0 when strict. Dropping the dimensions
  // above the parameters then keeps a valuation if some delays and cost satisfy the constraint.
  // The work is done on a copy, leaving the class unchanged.
  p.add_constraint(cost_variable(*this) - b, strict ? 4 : 3);
  p.remove_higher_space_dimensions(nparams_);
  return new PRPoly(p);
}

PResult* CVSCPar::cost_result() const {
  Polyhedron p(poly_);
  // Cuts the copy at c equal to min_cost_, so the projection keeps the parameters for which that
  // cost is reached.
  p.add_constraint(cost_variable(*this) - LinearExpression(min_cost_), 2);
  p.remove_higher_space_dimensions(nparams_);
  return new ParamCostResult(min_cost_, p);
}

PResult* CVSCPar::init_cost_result() const { return new ParamCostResult(nparams_); }

std::string CVSCPar::to_string() const {
  return VSState::to_string() + "\n" + poly_.to_string_labels(cost_labels(*this), nparams_);
}

}  // namespace tivak
