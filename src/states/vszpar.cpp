#include "states/vszpar.hpp"

#include "driver/timers.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"

namespace tivak {

VSZPar::VSZPar(const JobSettings& job) : VSZPoly(job) {}

VSZPar::VSZPar(VSZPar& parent, uint32_t position) : VSZPoly(parent, position) {}

VSZPar::VSZPar(const VSZPar& source, const Instruction& instruction)
    : VSZPoly(source, instruction) {}

VSZPar::VSZPar(const VSZPar& source) : VSZPoly(source) {}

VSZPar::~VSZPar() = default;

VSZPar* VSZPar::init(const JobSettings& job) {
  auto* s = new VSZPar(job);
  s->init_poly();
  return s;
}

void VSZPar::init_poly() {
  VSZPoly::init_poly();
  // The valuations under which an interval holds no date are left out, an
  // open end making it empty at equal bounds, as in the state classes.
  add_parameter_domain(true);
  if (job().integer_hulls()) poly_.integer_hull_assign();
}

LinearExpression VSZPar::upper_bound_expr(uint8_t* memory, const Transition& t,
                                          unsigned v) const {
  return Var(int(v)) - linear_form(t.interval().upper(), memory);
}

LinearExpression VSZPar::lower_bound_expr(uint8_t* memory, const Transition& t,
                                          unsigned v) const {
  return Var(int(v)) - linear_form(t.interval().lower(), memory);
}

VSState* VSZPar::successor(uint32_t position) {
  debug_log_start("Succ");
  auto* c = new VSZPar(*this, position);
  c->build_successor(*this, position);
  // As the initial zone and the zones without parameters: the clock of a
  // transition without upper end is forgotten beyond the largest value of
  // its lower end over the admissible parameters (which it then passes
  // whatever the parameters), so that a cycle of the model gives a cycle of
  // zones and the searches end.
  if (!job().no_abstract) c->extrapolate();
  if (job().integer_hulls()) {
    c->poly_.integer_hull_assign();
  } else {
    c->poly_.normalize_assign();
  }
  debug_log_stop("Succ");
  return c;
}

PWNode* VSZPar::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new VSZPar(*this);
  auto* c = new VSZPar(*this, *instruction);
  c->update_clocks(*this, enabled_count());
  return c;
}

PResult* VSZPar::init_result(bool value) const { return new PRPoly(nparams_, value); }

PResult* VSZPar::fire_constraint(uint32_t index) { return parametric_fire_constraint(index); }

PResult& VSZPar::compute_rc() { return parametric_rc(); }

bool VSZPar::restriction(const PResult& result) {
  debug_log_start("Restrict");
  bool in_place = false;
  const bool empty = restrict_parameters(result, in_place);
  debug_log_stop("Restrict");
  return empty;
}

PResult* VSZPar::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  Polyhedron r(*static_cast<const Polyhedron*>(node.winning().get()));
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k) r.add_constraint(LinearExpression(Var(int(nparams_ + k))), 2);
  r.remove_higher_space_dimensions(nparams_);
  return new PRPoly(r);
}

bool VSZPar::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  if (date.is_null()) return true;
  return fix_variable(nparams_ + position, linear_form(date, bytes()), denominator);
}

}  // namespace tivak
