/*
 * Builds state classes whose polyhedron ranges over the parameters first and then the delays, so
 * dimension nparams_ + k is the delay of enabled transition k. Initial and successor classes go
 * through the inherited build steps, which call back into the parametric interval code here, then
 * through the integer treatment, and take their size digest last. Comparison may use a separate
 * cached polyhedron, while results are projected back onto the parameters. For traces, a class can
 * be carried backwards through its arrival firing.
 */
#include "states/vscpar.hpp"

#include <memory>
#include <vector>

#include "driver/timers.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"

namespace tivak {

// --- construction -------------------------------------------------------------------

VSCPar::VSCPar(const JobSettings& job) : VSCPoly(job) {}

VSCPar::VSCPar(VSCPar& parent, uint32_t position) : VSCPoly(parent, position) {}

VSCPar::VSCPar(const VSCPar& source, const Instruction& instruction)
    : VSCPoly(source, instruction) {}

// cache_ is not copied: the copy starts without a convergence polyhedron and builds its own when
// first asked, even if the source already has one.
VSCPar::VSCPar(const VSCPar& source) : VSCPoly(source) {}

VSCPar::~VSCPar() = default;

VSCPar* VSCPar::init(const JobSettings& job) {
  debug_log_start("init");
  auto* s = new VSCPar(job);
  // Run after construction so that the virtual calls inside reach this class's constrain_interval;
  // the digest follows because it is taken from the finished polyhedron.
  s->init_poly();
  s->update_size_digest();
  debug_log_stop("init");
  return s;
}

void VSCPar::init_poly() {
  VSCPoly::init_poly();
  add_parameter_domain(true);
  integer_treatment(false);
}

void VSCPar::constrain_interval(const Transition& t, unsigned v) {
  const TimeInterval& interval = t.interval();
  uint8_t* memory = bytes();
  const Var x{int(v)};
  // Kept symbolic: for an interval [p, p + 2] the class gets x - p >= 0 and x - p - 2 <= 0. The
  // code passed with a constraint gives its relation to zero: 0 is >=, 1 is >, 3 is <= and 4 is <.
  const LinearExpression lower = linear_form(interval.lower(), memory);
  // A negative constant lower end counts as a closed 0: delays are never
  // negative.
  if (lower.terms().empty() && lower.constant() < Avalue(0))
    poly_.add_constraint(LinearExpression(x), 0);
  else
    poly_.add_constraint(x - lower, interval.left_open() ? 1 : 0);
  if (interval.upper_infinite() || interval_empty(t, memory)) return;
  poly_.add_constraint(x - linear_form(interval.upper(), memory), interval.right_open() ? 4 : 3);
}

void VSCPar::integer_treatment(bool normalize) {
  if (job().integer_hulls()) {
    poly_.integer_hull_assign();
  } else if (job().bn) {
    poly_.bound_coefficients_assign(job().coeff_bound);
  } else if (normalize) {
    poly_.normalize_assign();
  }
}

VSState* VSCPar::successor(uint32_t position) {
  debug_log_start("Succ");
  auto* c = new VSCPar(*this, position);
  c->build_successor(*this, position);
  c->integer_treatment(true);
  c->update_size_digest();
  debug_log_stop("Succ");
  return c;
}

PWNode* VSCPar::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new VSCPar(*this);
  auto* c = new VSCPar(*this, *instruction);
  c->follow_enabled_list(*this);
  return c;
}

void VSCPar::update_size_digest() { size_digest_ = poly_.size_digest(nparams_); }

// --- convergence ---------------------------------------------------------------------

const Polyhedron& VSCPar::convergence_polyhedron() const {
  const JobSettings& j = job();
  if (j.integer_hull_convergence()) {
    if (cache_ == nullptr) {
      auto c = std::make_unique<Polyhedron>(poly_);
      // Recurses up to the initial class, filling the ancestors' caches on the way. The cast is
      // unchecked and relies on the parent being a VSCPar.
      if (const auto* up = static_cast<const VSCPar*>(parent())) {
        debug_log_start("TD");
        Polyhedron d = parameter_projection(up->convergence_polyhedron());
        // The projection has nparams_ dimensions and needs the delays back, unconstrained, before
        // the intersection: with 2 parameters and 3 delays, 5 - 2 = 3 dimensions are added.
        d.add_space_dimensions_and_embed(c->space_dimension() - nparams_);
        c->intersection_assign(d);
        debug_log_stop("TD");
      }
      c->integer_hull_assign();
      cache_ = std::move(c);
    }
    return *cache_;
  }
  if (j.bnc) {
    if (cache_ == nullptr) {
      cache_ = std::make_unique<Polyhedron>(poly_);
      cache_->bound_coefficients_assign(j.coeff_bound);
    }
    return *cache_;
  }
  return poly_;
}

// --- results -----------------------------------------------------------------------------

PResult* VSCPar::init_result(bool value) const { return new PRPoly(nparams_, value); }

PResult* VSCPar::fire_constraint(uint32_t index) { return parametric_fire_constraint(index); }

PResult& VSCPar::compute_rc() { return parametric_rc(); }

bool VSCPar::restriction(const PResult& result) {
  debug_log_start("Restrict");
  bool in_place = false;
  bool empty = restrict_parameters(result, in_place);
  if (in_place) {
    integer_treatment(false);
    // Rounding to integers can empty a set that was not empty: 1/3 <= p <= 2/3 holds no integer.
    // The earlier answer is therefore replaced.
    empty = poly_.is_empty();
  }
  debug_log_stop("Restrict");
  return empty;
}

PResult* VSCPar::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  std::vector<unsigned> uncontrollable;
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (!enabled_transition(k)->controllable()) uncontrollable.push_back(nparams_ + k);
  const auto& wins = *static_cast<const Polyhedron*>(node.winning().get());
  // The uncontrollable delays are quantified universally within the class, which drops their
  // dimensions; cutting the dimensions above the parameters then quantifies the controllable
  // delays existentially. A valuation remains if some controllable choice wins against each
  // uncontrollable one.
  Polyhedron r = wins.universal_projection(uncontrollable, poly_);
  r.remove_higher_space_dimensions(nparams_);
  return new PRPoly(r);
}

bool VSCPar::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  if (date.is_null()) return true;
  return fix_variable(nparams_ + position, linear_form(date, bytes()), denominator);
}

// --- schedules --------------------------------------------------------------------------

VSCPar* VSCPar::restricted_parent() const {
  // Needs a parent, so it must not be called on an initial class.
  const auto& q = *static_cast<const VSCPar*>(parent());
  std::unique_ptr<VSCPar> copy(static_cast<VSCPar*>(q.copy(nullptr)));
  const unsigned P = nparams_;
  const uint32_t m = q.enabled_count();
  const uint32_t n = enabled_count();
  uint32_t g = 0;
  while (g < m && q.enabled_transition(g) != transition()) ++g;

  // C's dimension of each of Q's dimensions; fresh (C's count) for the
  // fired transition and those that do not persist.
  std::vector<int32_t> to_parent(P + n);
  map_enabled_to_parent(q, g, to_parent.data(), int32_t(P));
  std::vector<unsigned> values(P + m, P + n);
  for (unsigned i = 0; i < P; ++i) values[i] = i;
  std::vector<bool> persists(m, false);
  for (unsigned k = 0; k < n; ++k) {
    const unsigned r = unsigned(to_parent[P + k]);
    if (r < P + m) {
      values[r] = P + k;
      persists[r - P] = true;
    }
  }
  Polyhedron r(poly_);
  r.remap(values.data(), P + m);

  uint8_t* memory = q.bytes();
  const int32_t st = speed(*transition(), memory);
  const Var xt{int(P + g)};
  for (uint32_t j = 0; j < m; ++j) {
    if (j == g || !persists[j]) continue;
    const int32_t sj = speed(*q.enabled_transition(j), memory);
    const Var xj{int(P + j)};
    // Gives back the delay used up before the firing, undoing shift_delays: with st = 2, sj = 1,
    // xt = 4 and a remaining xj of 3, the parent's delay was (2 * 3 + 1 * 4) / 2 = 5. st must not
    // be zero.
    r.affine_image(xj, st * xj + sj * xt, st);
  }
  // The race the firing won (strict against the transitions of higher
  // priority): the class keeps it through the persistent transitions only,
  // so the disabled ones take it back here.
  add_firing_first(r, q, g);
  copy->poly_.intersection_assign(r);
  return copy.release();
}

bool VSCPar::firing_date_bounds(const Transition& transition, DelayBounds& b) const {
  Polyhedron q(poly_);
  bool fits = true;
  q.variable_bounds(nparams_ + enabled_position(transition.id()), b.lo_strict, b.lo_bounded,
                    b.lo_num, b.hi_strict, b.hi_bounded, b.hi_num, b.lo_den, b.hi_den, &fits);
  return fits;
}

bool VSCPar::date_cuts_others(const Transition& transition, int32_t numerator,
                              int32_t denominator) const {
  if (parent() == nullptr) return false;
  const auto& q = *static_cast<const VSCPar*>(parent());
  const unsigned P = nparams_;
  const uint32_t m = q.enabled_count();
  const uint32_t n = enabled_count();
  uint32_t g = 0;
  while (g < m && q.enabled_transition(g) != this->transition()) ++g;
  // The parent's position of each enabled transition, m when newly enabled:
  // only the parameters and the persistent transitions reach back to the
  // firings before; a newly enabled one's domain starts here.
  std::vector<int32_t> to_parent(n);
  map_enabled_to_parent(q, g, to_parent.data(), 0);
  const unsigned v = P + enabled_position(transition.id());
  // Fixing a persistent transition's delay fixes how long it waited before.
  if (uint32_t(to_parent[v - P]) < m) return true;
  Polyhedron fixed(poly_);
  fixed.add_constraint(denominator * LinearExpression(Var(int(v))) - LinearExpression(numerator),
                       2);
  Polyhedron free(poly_);
  // Freeing the newly enabled delays in both copies leaves the constraints on parameters and
  // persistent delays, while keeping the dimensions equal for the comparison.
  for (uint32_t k = 0; k < n; ++k) {
    if (uint32_t(to_parent[k]) < m) continue;
    fixed.unconstrain(P + k);
    free.unconstrain(P + k);
  }
  // With a new delay in [p, 8], fixing it to 5 leaves p <= 5 where the class allowed p <= 8, so
  // the answer is true; with [2, 8] and no other link the two sets agree and it is false.
  return !fixed.contains(free);
}

}  // namespace tivak
