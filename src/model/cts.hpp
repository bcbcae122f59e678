#pragma once
// CTS: the timed model. It is a VContext (its variables, constants and
// constant image) and holds its transitions (in index order: a transition's
// id is its position), its timing parameters, its user functions, four
// model expressions (initialisation, parameter constraint, cost rate, cost
// heuristic; each may be empty), the parameter bounds and three
// per-transition tables derived by the analysis.
//
// Ownership: the model owns its transitions, parameters, functions, the
// nodes of its four expressions, the bound arrays and its constant image;
// it shares its (immutable) tables with the copies analysed from the same
// inputs. Transitions and parameters live in stable lists, so
// references to them stay valid for the model's life. A job owns its model;
// no two jobs share one (each further job gets a full copy).
//
// `current_cts` is the model being built or run (set by the parse context
// and by the job loop); declarations in constant memory go to its constant
// list.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytecode/flat_actions.hpp"
#include "bytecode/flat_guards.hpp"
#include "bytecode/sexpression.hpp"
#include "driver/printable.hpp"
#include "model/guard_tables.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"

namespace tivak {

class Function;
namespace expression {
class FunctionCall;
}

// Orders transitions by index (their position in the model).
struct TransitionIndexLess {
  bool operator()(const Transition* a, const Transition* b) const { return a->id() < b->id(); }
};
using TransitionSet = std::set<Transition*, TransitionIndexLess>;

// Marker of a bound whose presence flag is false; never read.
constexpr int32_t absent_bound = static_cast<int32_t>(0xC0000000u);

class CTS : public LObject, public VContext {
 public:
  using TransitionList = std::list<Transition>;
  using ParameterList = std::list<Parameter>;

  CTS(uint32_t id, const std::string& name);
  // Full copy: same id, name, variables and constant image; functions,
  // transitions and the four expressions re-created in this model (which
  // rebuilds the parameter list: the parameters they name, in the source's
  // order, so that every job of a file lists them in declaration order);
  // then analysed, which takes the source's tables when nothing they are
  // built from differs.
  CTS(const CTS& source);
  // Restricted copy: only the variables whose key is in `keys` (laid out
  // anew; constants whole), the source's functions, copies of `transitions`
  // (source transitions, in that order, indices renumbered) with their
  // actions abstracted to `keys`, and the four expressions abstracted to
  // `keys`; then analysed.
  CTS(const CTS& source, const CellSet& keys, const std::vector<Transition*>& transitions);
  // Parameter-free copy: a full copy whose firing intervals have every
  // parameter replaced by its bound (lower bounds by lower bounds, upper by
  // upper), without parameter constraint or parameters; then analysed.
  // Other expressions that name a parameter keep naming it: the parameter
  // objects outlive the list (see retired_parameters_).
  static std::unique_ptr<CTS> abstract_parameters(const CTS& source);
  CTS& operator=(const CTS&) = delete;
  ~CTS() override;

  // Appends a copy of `transition` re-created in this model, with the
  // current transition count as id; its name now finds the copy.
  void add_transition(const Transition& transition);
  // Appends a copy of `transition` with its action abstracted to `keys`,
  // the current transition count as id; its name now finds the copy.
  void add_restricted_transition(const Transition& transition, const CellSet& keys);
  // Appends a copy; returns the stored parameter.
  Parameter* add_parameter(const Parameter& parameter);
  // Takes ownership of the function.
  void add_function(Function* function);
  Transition* find_transition(const std::string& name);
  const Transition* find_transition(const std::string& name) const;
  // The transition of this model that stands for `source` (a transition of
  // this or another model), for expressions that name a transition (the
  // fired-transition test): the one of the same name. Copies create every
  // transition before copying any expression, so a name finds its
  // transition even when it comes later in the list. When this model has no
  // transition of that name (a reduced model without it), a placeholder of
  // that name, owned by the model, whose index no transition has, so a test
  // of it never holds; a transition of that name added later gives the
  // placeholder its index.
  const Transition* counterpart(const Transition& source) const;
  Parameter* find_parameter(const std::string& name);
  Function* find_function(const std::string& name) const;
  // The variable of that name, declaring a state, utility int32_t variable
  // at the top level when there is none.
  Variable* find_or_add_variable(const std::string& name);

  uint32_t ntrans() const { return ntrans_; }
  // The transitions by index, as a flat array of ntrans() pointers (built
  // on first use and after transitions were added; transitions are only
  // ever appended, at stable addresses).
  const Transition* const* transition_array() const {
    if (transition_array_.size() != ntrans_) {
      transition_array_.clear();
      for (const Transition& t : transitions_) transition_array_.push_back(&t);
    }
    return transition_array_.data();
  }
  uint32_t nparams() const { return nparams_; }
  uint32_t nconstant_params() const { return nconstant_params_; }
  bool params_bounded() const { return params_bounded_; }
  TransitionList::iterator transitions_begin() { return transitions_.begin(); }
  TransitionList::iterator transitions_end() { return transitions_.end(); }
  TransitionList::const_iterator transitions_begin() const { return transitions_.begin(); }
  TransitionList::const_iterator transitions_end() const { return transitions_.end(); }
  ParameterList::iterator parameters_begin() { return parameters_.begin(); }
  ParameterList::iterator parameters_end() { return parameters_.end(); }
  ParameterList::const_iterator parameters_begin() const { return parameters_.begin(); }
  ParameterList::const_iterator parameters_end() const { return parameters_.end(); }
  const std::vector<std::unique_ptr<Function>>& functions() const { return functions_; }

  // A cost rate or some transition cost that is not the constant 0.
  bool has_cost() const;
  // The cost rate on `memory` (0 without one); fatal when negative and
  // `refuse_negative`.
  int32_t cost_rate(uint8_t* memory, bool refuse_negative) const;
  // This model's transitions of the given names; fatal on an unknown name.
  std::vector<Transition*> adapt_trace(const std::vector<std::string>& names);
  std::string to_string() const override;

  // Model analysis: parameter bounds, fixed parameters, refused timing
  // constraints, per-transition sets and the three tables.
  void analyse();
  // 0 untimed, 1 timed, 2 stopwatches, 3 parameters, 4 both.
  uint32_t computation_mode() const;
  // No transition but the utility ones (observers of properties) has a
  // non-trivial interval or a speed other than the constant 1.
  bool own_transitions_untimed() const;
  // Some transition but the utility ones has a priority.
  bool has_priorities() const;
  // Some transition, a utility one included, may have a priority: read by
  // the firing rule of every state, so kept by the analysis (true from the
  // moment a transition is added until the next analysis).
  bool any_priority() const { return any_priority_; }
  // Three transitions but the utility ones, whose guard is not the constant
  // false, a, u, b with priority(a) < priority(u) <= priority(b) (0 without
  // priority), or a priority computed by the state: after a fires at an
  // instant, u, held until time passes, may stay held while b fires at that
  // same instant.
  bool has_priority_chain() const;
  // The transitions that write one of `variables`, and `variables` extended
  // with everything they read.
  void relevant_transitions(const CellSet& variables, CellSet& extended,
                            std::vector<Transition*>& transitions) const;

  // The four model expressions. A setter does not delete the previous node
  // (the caller may have wrapped it into the new one); the model deletes the
  // nodes it holds when it is destroyed.
  SExpression& initialisation() { return initialisation_; }
  const SExpression& initialisation() const { return initialisation_; }
  void set_initialisation(SExpression e) { initialisation_ = e; }
  SExpression& parameter_constraint() { return parameter_constraint_; }
  const SExpression& parameter_constraint() const { return parameter_constraint_; }
  void set_parameter_constraint(SExpression e) { parameter_constraint_ = e; }
  SExpression& cost_rate_expression() { return cost_rate_; }
  const SExpression& cost_rate_expression() const { return cost_rate_; }
  void set_cost_rate(SExpression e) { cost_rate_ = e; }
  SExpression& cost_heuristic() { return cost_heuristic_; }
  const SExpression& cost_heuristic() const { return cost_heuristic_; }
  void set_cost_heuristic(SExpression e) { cost_heuristic_ = e; }

  // Bounds per parameter dimension (poly index), filled by the analysis.
  const std::vector<bool>& lower_bound_present() const { return lower_present_; }
  const std::vector<bool>& upper_bound_present() const { return upper_present_; }
  const std::vector<int32_t>& lower_bounds() const { return lower_bounds_; }
  const std::vector<int32_t>& upper_bounds() const { return upper_bounds_; }

  // Per-transition tables (model/guard_tables.hpp), indexed by the fired
  // transition's index k. After k fires, the guards of `reevaluate_after`
  // must be evaluated again, those of `disabled_after` are false and those
  // of `enabled_after` true. Empty before the first analysis.
  TableEntry reevaluate_after(uint32_t k) const { return table_entry(GuardTables::kReevaluate, k); }
  TableEntry disabled_after(uint32_t k) const { return table_entry(GuardTables::kDisabled, k); }
  TableEntry enabled_after(uint32_t k) const { return table_entry(GuardTables::kEnabled, k); }
  // Per transition index, its position in the member array that the
  // entries' runs index (GuardTables::no_position when none); null before
  // the first analysis.
  const uint32_t* member_positions() const {
    return guard_tables_ == nullptr ? nullptr : guard_tables_->position.data();
  }
  // The guards' flat forms by transition index (FlatGuards), built again
  // when transitions were added or the variable layout moved since.
  const FlatGuards& flat_guards() const {
    if (flat_guards_.layout() != VariableList::layout_version() || flat_guards_.size() != ntrans_)
      build_flat_guards();
    return flat_guards_;
  }
  // The same for the allow conditions.
  const FlatGuards& flat_allows() const {
    if (flat_allows_.layout() != VariableList::layout_version() || flat_allows_.size() != ntrans_)
      build_flat_guards();
    return flat_allows_;
  }
  // The actions' flat forms by transition index (FlatActions), built
  // again likewise.
  const FlatActions& flat_actions() const {
    if (flat_actions_.layout() != VariableList::layout_version() ||
        flat_actions_.size() != ntrans_)
      build_flat_actions();
    return flat_actions_;
  }
  // Runs the action of `transition` (one of this model's) on the variable
  // memory: its flat form when it has one, else its code.
  void run_action(const Transition& transition, uint8_t* memory) const;

 private:
  uint32_t ntrans_ = 0;
  uint32_t nparams_ = 0;
  uint32_t nconstant_params_ = 0;
  ParameterList parameters_;
  // Parameters dropped from the list by the parameter-free copy. Expressions
  // other than the firing intervals (a cost, a guard) may still name them,
  // so they stay alive, unlisted and unindexed, for the model's life.
  ParameterList retired_parameters_;
  TransitionList transitions_;
  mutable std::vector<const Transition*> transition_array_;
  std::vector<std::unique_ptr<Function>> functions_;
  bool params_bounded_ = false;
  bool any_priority_ = true;
  std::vector<bool> lower_present_;
  std::vector<bool> upper_present_;
  std::vector<int32_t> lower_bounds_;
  std::vector<int32_t> upper_bounds_;
  // Puts the parameters in the order of the source's list (a copy adds them
  // in order of first reference).
  void order_parameters_like(const CTS& source);
  // Appends an empty transition with the next index, indexed under `name`;
  // copy_into then fills it.
  Transition& reserve_transition(const std::string& name);

  std::map<std::string, Transition*> transition_index_;
  // Stand-ins for named transitions this model lacks (see counterpart).
  mutable std::list<Transition> placeholders_;
  std::map<std::string, Parameter*> parameter_index_;
  std::map<std::string, Function*> function_index_;
  SExpression initialisation_;
  SExpression parameter_constraint_;
  SExpression cost_rate_;
  SExpression cost_heuristic_;
  // The tables of the last analysis; a full copy starts with its source's,
  // which its analysis keeps when they were built from the same inputs.
  std::shared_ptr<const GuardTables> guard_tables_;
  TableEntry table_entry(GuardTables::Kind kind, uint32_t k) const {
    return guard_tables_ == nullptr ? TableEntry::none() : guard_tables_->entry(kind, k);
  }
  void build_flat_guards() const;
  mutable FlatGuards flat_guards_;
  mutable FlatGuards flat_allows_;
  void build_flat_actions() const;
  mutable FlatActions flat_actions_;
};

extern CTS* current_cts;

}  // namespace tivak
