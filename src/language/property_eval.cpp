// Evaluation of the state formulas and the Boolean connectives, and the
// entry point of every property check.
//
// These classes sit below the symbolic states and the results: the code
// here reaches them only through virtual members and inline accessors of
// PState, PWNode and PResult, so that nothing of the higher layers has to
// be linked in (sanitized builds compile this file without the dynamic-type
// check, which would refer to the type information of those classes).

#include <cassert>

#include "driver/console.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "model/transition.hpp"
#include "states/job_settings.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"

namespace tivak {

namespace {

bool is_parametric(const JobSettings& job) { return job.mode == 3 || job.mode == 4; }

}  // namespace

PResult* Property::eval(PState&) const {
  assert(false && "every concrete property evaluates itself");
  fatal("Cannot evaluate property: " + to_string());
}

PResult* Property::check(PState& state) const {
  PResult* result = eval(state);
  const JobSettings& job = state.job();
  if (is_parametric(job) && !is_quantitative()) {
    PResult* c = state.get_rc();
    result->conjunct(*c);
    if (job.simplify) result->simplify_using_context(*c);
    if (job.integer_params) result->integer_hull();
    delete c;
  }
  return result;
}

PState* Property::initial_state(PState& state) const {
  return static_cast<PState*>(state.copy(nullptr));
}

PResult* LExpression::eval(PState& state) const {
  const RValue value = state.evaluate(SExpression(const_cast<LExpression*>(this)));
  if (value.is_unknown()) {
    PResult* r = state.init_result(false);
    r->set_unknown(true);
    return r;
  }
  return state.init_result(value.to_integer() != 0);
}

namespace property {

PResult* Not::eval(PState& state) const {
  PResult* r = operand_->eval(state);
  r->negate();
  if (state.job().integer_params) r->integer_hull();
  return r;
}

PResult* DyadicOperator::eval(PState& state) const {
  // A single connective needs no spine (the common case, once per state).
  if (!left_is_connective_) {
    PResult* l = left_->eval(state);
    PResult* r = right_->eval(state);
    combine(*r, *l);
    delete l;
    return r;
  }
  const auto spine = left_spine();
  PResult* acc = spine.back()->left_->eval(state);
  for (size_t i = spine.size(); i-- > 0;) {
    PResult* r = spine[i]->right_->eval(state);
    spine[i]->combine(*r, *acc);
    delete acc;
    acc = r;
  }
  return acc;
}

void And::combine(PResult& right, const PResult& left) const { right.conjunct(left); }
void Or::combine(PResult& right, const PResult& left) const { right.disjunct(left); }

PResult* Deadlock::eval(PState& state) const { return state.init_result(state.deadlock()); }

PResult* SCBad::eval(PState& state) const {
  return state.init_result(state.no_control_enabled());
}

PResult* Bounded::eval(PState& state) const {
  return state.init_result(state.bounded(bound_));
}

PResult* Steps::eval(PState& state) const {
  return state.init_result(state.depth_within(steps_, strict_));
}

PResult* CostLimit::eval(PState& state) const { return state.cost_limit(bound_, strict_); }

PResult* FiredTransition::eval(PState& state) const {
  return state.init_result(state.last_fired_is(transition_->id()));
}

}  // namespace property
}  // namespace tivak
