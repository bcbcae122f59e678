/*
 * Builds, copies, queries and tears down a timed model. Transitions, parameters and functions are
 * each appended to an owning container and entered in a name index that later lookups use. A full
 * copy depends on its order: functions, then empty transitions, then their contents, then the four
 * model expressions, then the parameter order, and the analysis last. The flat forms of guards,
 * allow conditions and actions are caches that const getters refresh on demand, and running an
 * action tries its flat form before its ordinary code.
 */
#include "model/cts.hpp"

#include <cstdint>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/function.hpp"
#include "language/type_table.hpp"

namespace tivak {

CTS* current_cts = nullptr;

CTS::CTS(uint32_t id, const std::string& name) : LObject(id, name), VContext(0) {}

CTS::CTS(const CTS& source)
    : LObject(source),
      VContext(source),
      params_bounded_(source.params_bounded_),
      guard_tables_(source.guard_tables_) {
  // Copies are made while the model is read, too: each loop polls.
  for (const auto& f : source.functions_) {
    (void)interrupt_requested();
    // Functions come first because the transitions and expressions copied further down may refer
    // to them.
    add_function(f->copy(*this));
  }
  // Every transition exists before any expression is copied, so that a
  // fired-transition test finds the one it names wherever it stands.
  for (const Transition& t : source.transitions_) {
    (void)interrupt_requested();
    reserve_transition(t.name());
  }
  // The list was empty before the loop above, which appended one entry per source transition in
  // source order. Walking both lists in step therefore pairs each source transition with its own
  // copy, and the iterator cannot run past the end.
  auto stored = transitions_.begin();
  for (const Transition& t : source.transitions_) {
    (void)interrupt_requested();
    (stored++)->copy_into(t, *this);
  }
  set_initialisation(source.initialisation_.copy(*this));
  set_parameter_constraint(source.parameter_constraint_.copy(*this));
  set_cost_rate(source.cost_rate_.copy(*this));
  set_cost_heuristic(source.cost_heuristic_.copy(*this));
  // This has to wait until the last expression is copied, since copying expressions is what adds
  // the parameters to this model.
  order_parameters_like(source);
  analyse();
}

// Takes the source's parameters in turn and moves the one of the same name to the end of a new
// list. With a, b, c in the source and c, a here, the result is a, c. Ids, the count and the name
// index are left alone.
void CTS::order_parameters_like(const CTS& source) {
  // Splicing keeps every list node, so the expressions' pointers stay valid.
  ParameterList ordered;
  for (const Parameter& p : source.parameters_) {
    (void)interrupt_requested();
    for (auto it = parameters_.begin(); it != parameters_.end(); ++it) {
      if (it->name() == p.name()) {
        ordered.splice(ordered.end(), parameters_, it);
        // After the splice the iterator belongs to the other list, so the loop must stop here
        // rather than advance it.
        break;
      }
    }
  }
  // Parameters whose name the source lacks follow in their present order. This also empties the
  // old list, so the swap leaves nothing behind in the local one.
  ordered.splice(ordered.end(), parameters_);
  parameters_.swap(ordered);
}

CTS::~CTS() {
  // Expressions and transitions may refer to functions: they go first.
  initialisation_.clear();
  parameter_constraint_.clear();
  cost_rate_.clear();
  cost_heuristic_.clear();
  transitions_.clear();
  // Parameters and placeholders are members destroyed after this body, so they outlive the
  // expressions that point to them.
  functions_.clear();
}

Transition& CTS::reserve_transition(const std::string& name) {
  transitions_.emplace_back();
  Transition& stored = transitions_.back();
  // Its priority is not known yet: the next analysis reads them all.
  any_priority_ = true;
  // The count before the increment is the new position, so the first transition gets 0 and ids
  // stay equal to list positions.
  stored.set_id(ntrans_);
  ntrans_++;
  // The index knows the name while the transition is still empty, which lets its own expressions
  // find it during copy_into. If a name is added twice, both transitions stay in the list but the
  // name finds the later one.
  transition_index_[name] = &stored;
  for (Transition& p : placeholders_) {
    // Expressions may already hold the placeholder's address, so it is kept and renumbered instead
    // of being replaced.
    if (p.name() == name) p.set_id(stored.id());
  }
  return stored;
}

void CTS::add_transition(const Transition& transition) {
  // Reserved first, so that the copy's own expressions may name it.
  reserve_transition(transition.name()).copy_into(transition, *this);
}

const Transition* CTS::counterpart(const Transition& source) const {
  if (const Transition* t = find_transition(source.name())) return t;
  // One placeholder serves every request for the same name. The list keeps its address stable when
  // others are added.
  for (const Transition& p : placeholders_) {
    if (p.name() == source.name()) return &p;
  }
  placeholders_.emplace_back(
      UINT32_MAX, source.name(), SExpression(), SExpression(),
      std::make_unique<TimeInterval>(SExpression(), SExpression(), false, false, true),
      SExpression(), SExpression(), SExpression(), SExpression(), false, source.control(),
      SExpression());
  return &placeholders_.back();
}

// The stored copy keeps the id it came with. The returned pointer is to a list node, so later
// additions do not move it.
Parameter* CTS::add_parameter(const Parameter& parameter) {
  parameters_.push_back(parameter);
  Parameter* stored = &parameters_.back();
  nparams_++;
  parameter_index_[stored->name()] = stored;
  return stored;
}

// The index holds plain pointers. They survive growth of the vector, because that moves the owning
// pointers and not the functions.
void CTS::add_function(Function* function) {
  functions_.emplace_back(function);
  function_index_[function->name()] = function;
}

Transition* CTS::find_transition(const std::string& name) {
  auto it = transition_index_.find(name);
  return it == transition_index_.end() ? nullptr : it->second;
}

const Transition* CTS::find_transition(const std::string& name) const {
  auto it = transition_index_.find(name);
  return it == transition_index_.end() ? nullptr : it->second;
}

Parameter* CTS::find_parameter(const std::string& name) {
  auto it = parameter_index_.find(name);
  return it == parameter_index_.end() ? nullptr : it->second;
}

Function* CTS::find_function(const std::string& name) const {
  auto it = function_index_.find(name);
  return it == function_index_.end() ? nullptr : it->second;
}

Variable* CTS::find_or_add_variable(const std::string& name) {
  Variable* v = find(name);
  if (v != nullptr) return v;
  declare(name, type_table.int_type(), false, false, nullptr, true, true);
  return last_declared();
}

// Fills the guard and allow tables together, so a stale answer from either getter refreshes both.
void CTS::build_flat_guards() const {
  std::vector<const std::vector<int64_t>*> guards, allows;
  guards.reserve(ntrans_);
  allows.reserve(ntrans_);
  const Transition* const* all = transition_array();
  for (uint32_t k = 0; k < ntrans_; ++k) {
    const SExpression& g = all[k]->guard();
    const SExpression& a = all[k]->allow();
    // A missing guard still takes a slot, as null, so that entry k remains the one of transition
    // k.
    guards.push_back(g.is_null() ? nullptr : &g.code());
    allows.push_back(a.is_null() ? nullptr : &a.code());
  }
  // The layout version is stored with the table. The getters compare it, and the table's size, to
  // decide whether to build again.
  flat_guards_.build(guards, VariableList::layout_version());
  flat_allows_.build(allows, VariableList::layout_version());
}

void CTS::build_flat_actions() const {
  std::vector<const std::vector<int64_t>*> actions;
  actions.reserve(ntrans_);
  const Transition* const* all = transition_array();
  for (uint32_t k = 0; k < ntrans_; ++k) {
    const SExpression& a = all[k]->action();
    actions.push_back(a.is_null() ? nullptr : &a.code());
  }
  flat_actions_.build(actions, VariableList::layout_version());
}

void CTS::run_action(const Transition& transition, uint8_t* memory) const {
  // Without variable memory, or when the flat form reports that it did not run, control falls
  // through to the action's ordinary code.
  if (memory != nullptr && flat_actions().run(transition.id(), memory)) return;
  // The site is set just around the ordinary code; the flat path above returns without touching
  // it.
  code_site = transition.site();
  transition.action().execute(memory, constant_image());
  code_site = nullptr;
}

// Judges the expressions by their form, without a state: an absent expression and the constant 0
// both count as no cost.
bool CTS::has_cost() const {
  if (!cost_rate_.is_null() && !cost_rate_.equals_constant(0)) return true;
  for (const Transition& t : transitions_) {
    if (!t.cost().is_null() && !t.cost().equals_constant(0)) return true;
  }
  return false;
}

int32_t CTS::cost_rate(uint8_t* memory, bool refuse_negative) const {
  if (cost_rate_.is_null()) return 0;
  const int32_t v = int32_value(cost_rate_.evaluate(memory, constant_image()).to_integer(),
                                cost_rate_.line(), "the cost rate", nullptr, INT32_MIN);
  // Zero passes and -1 is fatal, but only on request; otherwise a negative rate is returned as it
  // is.
  if (refuse_negative && v < 0) {
    fatal("Line " + std::to_string(cost_rate_.line()) +
          ": with the current options, the local time cost cannot be negative (" +
          std::to_string(v) + ")");
  }
  return v;
}

// Keeps order and repetitions: the names a, b, a give three pointers, the first and third equal.
std::vector<Transition*> CTS::adapt_trace(const std::vector<std::string>& names) {
  std::vector<Transition*> result;
  for (const std::string& name : names) {
    Transition* t = find_transition(name);
    if (t == nullptr) {
      fatal("Error in adapting the string trace for more concrete CTS: " + name + " not found.");
    }
    result.push_back(t);
  }
  return result;
}

std::string CTS::to_string() const {
  std::string s;
  s += "// NP " + std::to_string(nparams_) + "\n";
  s += "// NC " + std::to_string(nconstant_params_) + "\n";
  s += "// NT " + std::to_string(ntrans_) + "\n";
  s += "// NV " + std::to_string(variables().count()) + "\n";
  s += "// NVC " + std::to_string(constants().count()) + "\n";
  for (const Parameter& p : parameters_) {
    s += "// parameter " + p.name() + " (id " + std::to_string(p.id()) + ", poly_index " +
         std::to_string(p.poly_index());
    if (p.is_constant()) s += ", constant = " + std::to_string(p.value());
    s += ") \n";
  }
  s += "\n// Variables:\n" + variables().to_string();
  s += "// Constants:\n" + constants().to_string() + "\n";
  s += "parameters " + parameter_constraint_.to_string() + "\n\n";
  s += "initially " + initialisation_.to_string() + "\n\n";
  s += "cost_rate " + cost_rate_.to_string() + "\n\n";
  s += "cost_heuristic " + cost_heuristic_.to_string() + "\n\n";
  for (const Transition& t : transitions_) s += t.to_string();
  return s;
}

}  // namespace tivak
