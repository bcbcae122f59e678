// The restricted copy of a model (a reduced model over some variables and
// some transitions) and its parameter-free copy.

#include <vector>

#include "driver/interrupt.hpp"
#include "language/function.hpp"
#include "model/cts.hpp"

namespace tivak {

CTS::CTS(const CTS& source, const CellSet& keys, const std::vector<Transition*>& transitions)
    : LObject(source), VContext(source, keys), params_bounded_(source.params_bounded_) {
  for (const auto& f : source.functions_) {
    (void)interrupt_requested();
    add_function(f->copy(*this));
  }
  // As in the full copy, every transition exists before any expression is
  // copied.
  for (const Transition* t : transitions) {
    (void)interrupt_requested();
    reserve_transition(t->name());
  }
  auto stored = transitions_.begin();
  for (const Transition* t : transitions) {
    (void)interrupt_requested();
    (stored++)->copy_into_restricted(*t, *this, keys);
  }
  set_initialisation(source.initialisation_.abstract_copy(*this, keys));
  set_parameter_constraint(source.parameter_constraint_.abstract_copy(*this, keys));
  set_cost_rate(source.cost_rate_.abstract_copy(*this, keys));
  set_cost_heuristic(source.cost_heuristic_.abstract_copy(*this, keys));
  order_parameters_like(source);
  analyse();
}

void CTS::add_restricted_transition(const Transition& transition, const CellSet& keys) {
  reserve_transition(transition.name()).copy_into_restricted(transition, *this, keys);
}

std::unique_ptr<CTS> CTS::abstract_parameters(const CTS& source) {
  auto model = std::make_unique<CTS>(source);
  // The copy's own bounds (a copy holds only the parameters its expressions
  // name, so the source's arrays may be indexed differently).
  const std::vector<bool> lower_present = model->lower_present_;
  const std::vector<bool> upper_present = model->upper_present_;
  const std::vector<int32_t> lower_bounds = model->lower_bounds_;
  const std::vector<int32_t> upper_bounds = model->upper_bounds_;
  for (Transition& t : model->transitions_) {
    (void)interrupt_requested();
    t.set_interval(t.interval().abstract_parameters(*model, lower_present, upper_present,
                                                    lower_bounds, upper_bounds));
  }
  model->parameter_constraint_.clear();
  model->retired_parameters_.splice(model->retired_parameters_.end(), model->parameters_);
  model->parameter_index_.clear();
  model->nparams_ = 0;
  model->nconstant_params_ = 0;
  model->analyse();
  return model;
}

}  // namespace tivak
