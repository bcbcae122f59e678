#pragma once
// The temporal, optimisation and control properties that a job checks by
// exploring the state space: AG, EU, AU, LT, their timed forms TEU, TAU
// and TLT. Controller synthesis (ControlReach) lives with the game graph
// (graph/control_reach.hpp) and the backward minimum cost
// (BackwardMincost) with the graph layer (graph/backward_mincost.hpp),
// whose graph queues they use. The min/max queries and the forward minimum
// cost (CostEU) live with the cost layer (cost/dproperty.hpp,
// cost/cost_eu.hpp), whose cost-ordered queue they use; the searches that
// run nested jobs (guided and lazy reachability) live with the jobs
// (jobs/guided_search.hpp).
//
// Here they have their constructors, texts, predicates, copies and the
// timed forms' model instrumentation. The searches (`eval`) live with
// their subsystems: AG and EU in reachability.cpp, AU and LT (and through
// them TAU and TLT) in inevitability.cpp.
//
// Ownership: every operand handle given to a constructor is taken over
// (its node is deleted with the property; a unary operator holds its one
// operand in both handles and deletes it once). A timed property owns its
// TimeInterval.

#include <cstdint>
#include <memory>
#include <string>

#include "language/property.hpp"
#include "states/pstate.hpp"

// Copies of the operators over two handles: the same operation on both,
// left first, into a new object of the same class. Used by the
// definitions of the properties over a left and a right handle.
#define TIVAK_TWO_HANDLE_COPIES(Name)                                                      \
  Name* Name::copy(CTS& target) const {                                                    \
    SExpression l = left_.copy(target);                                                    \
    return new Name(l, right_.copy(target), line());                                       \
  }                                                                                        \
  Name* Name::abstract_copy(CTS& target, const CellSet& kept) const {                      \
    SExpression l = left_.abstract_copy(target, kept);                                     \
    return new Name(l, right_.abstract_copy(target, kept), line());                        \
  }                                                                                        \
  Name* Name::instantiate(CTS& target, uint32_t index, int64_t value) const {              \
    SExpression l = left_.instantiate(target, index, value);                               \
    return new Name(l, right_.instantiate(target, index, value), line());                  \
  }                                                                                        \
  Name* Name::eliminate_references(CTS& target, const Bindings& bindings) const {          \
    SExpression l = left_.eliminate_references(target, bindings);                          \
    return new Name(l, right_.eliminate_references(target, bindings), line());            \
  }

namespace tivak {

class TimeInterval;

namespace property {

// Base of the operators that run an exploration. Operands are handles.
class TemporalProperty : public Property {
 public:
  TemporalProperty(SExpression left, SExpression right, int line);
  ~TemporalProperty() override;

  const SExpression& left() const { return left_; }
  const SExpression& right() const { return right_; }

  void add_observers(CTS& model) override;  // left, then right
  bool is_simple() const override;          // false
  // Fatal when the left operand uses the cost; else the right one's answer.
  bool uses_cost() const override;
  // Slot 41: narrows a state's result to the property's time bound.
  virtual bool within_bound(PState& state, PResult& result) const;

 protected:
  SExpression left_;
  SExpression right_;
};

// "AG (" phi ")". phi is held in both handles.
class AG : public TemporalProperty {
 public:
  AG(SExpression operand, int line);
  ~AG() override;
  std::string to_string() const override;
  void add_observers(CTS& model) override;  // the one operand, once
  PResult* eval(PState& state) const override;
  AG* copy(CTS& target) const override;
  AG* abstract_copy(CTS& target, const CellSet& kept) const override;
  AG* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  AG* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// "E (" phi " U " psi ")", with " and " bound before ")" when a cost bound
// (a property::CostLimit, owned) is given.
class EU : public TemporalProperty {
 public:
  EU(SExpression left, SExpression right, int line);
  EU(SExpression left, SExpression right, SExpression cost_bound, int line);
  ~EU() override;
  const SExpression& cost_bound() const { return bound_; }
  std::string to_string() const override;
  bool uses_cost() const override;  // a cost bound is present
  PResult* eval(PState& state) const override;
  EU* copy(CTS& target) const override;
  EU* abstract_copy(CTS& target, const CellSet& kept) const override;
  EU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  EU* eliminate_references(CTS& target, const Bindings& bindings) const override;

 protected:
  SExpression bound_;
};

// "A (" phi " U " psi ")".
class AU : public TemporalProperty {
 public:
  AU(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  PResult* eval(PState& state) const override;
  // The time bound of the runs the search looks at, or null when they are
  // not bounded. A node that holds a state stopping at the bound without
  // psi is bad, as a deadlock is, for the valuations where it stops.
  virtual const RunBound* run_bound() const { return nullptr; }
  AU* copy(CTS& target) const override;
  AU* abstract_copy(CTS& target, const CellSet& kept) const override;
  AU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  AU* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// phi " --> " psi.
class LT : public AU {
 public:
  LT(SExpression left, SExpression right, int line);
  std::string to_string() const override;
  // Fatal "Cannot use cost in 'leads to' property." when an operand uses
  // the cost; else false.
  bool uses_cost() const override;
  PResult* eval(PState& state) const override;
  LT* copy(CTS& target) const override;
  LT* abstract_copy(CTS& target, const CellSet& kept) const override;
  LT* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  LT* eliminate_references(CTS& target, const Bindings& bindings) const override;
};

// "E ( " X " U" interval " " Y " )": reachability within a time interval
// (owned). The observer transition index is set by add_observers, on the
// property's own model (copies get theirs the same way); within_bound may
// be asked only after that.
//
// The timed forms TEU, TAU and TLT realise their interval through an
// observer transition added to the model: a utility transition enabled
// from the start, never firable, whose firing interval is the property's
// (for TAU, only its upper end counts: see there); its upper bound stops
// every run at the interval's end. TEU also narrows goal states to where
// the observer is firable (within_bound).
class TEU : public EU {
 public:
  TEU(SExpression left, SExpression right, TimeInterval* interval, int line);
  ~TEU() override;
  const TimeInterval* interval() const { return interval_.get(); }
  int32_t observer() const { return observer_; }

  std::string to_string() const override;
  bool has_unbound_parameter() const override;
  bool is_timed() const override;
  // Adds the observer transition; the operands are not asked.
  void add_observers(CTS& model) override;
  // Conjoins the result with the observer's firability in the state; false
  // when nothing is left.
  bool within_bound(PState& state, PResult& result) const override;
  TEU* copy(CTS& target) const override;
  TEU* abstract_copy(CTS& target, const CellSet& kept) const override;
  TEU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  TEU* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  std::unique_ptr<TimeInterval> interval_;
  int32_t observer_;
};

// "A ( " X " U" interval " " Y " )": inevitability within a time interval,
// the form of AF and EG with an interval. Only the interval's upper end b
// counts: the runs are those of the model in which no transition fires
// after b (add_observers), and a run that reaches b, or comes to an open
// b, where nothing can fire any more stops there (run_bound), as a
// deadlock does.
class TAU : public AU {
 public:
  TAU(SExpression left, SExpression right, TimeInterval* interval, int line);
  ~TAU() override;
  const TimeInterval* interval() const { return interval_.get(); }
  int32_t observer() const { return observer_; }

  std::string to_string() const override;
  bool has_unbound_parameter() const override;
  bool is_timed() const override;
  // Whether the states will be firing domains (state classes, the default)
  // rather than clock zones: add_observers then instruments the model for
  // them too. Set before add_observers.
  void set_firing_domains(bool domains) { firing_domains_ = domains; }
  // The name of the instrumented model's word w of held transitions
  // (JobSettings::held_cells), declared for firing domains on a model with
  // a priority chain (CTS::has_priority_chain).
  static std::string held_word_name(uint32_t w) { return "#tivak_held_" + std::to_string(w); }
  // With a finite b, adds the observer ([b, b], or [0, b) for an open b)
  // and, for an open b, the reference [b, b]. For firing domains also: a
  // transition without upper end gets the closed upper end max(l, b) + 1
  // (l + b + 1 over parameters; l its lower end), which its deadline never
  // reaches by b; a transition t whose open upper end matters (an open
  // lower end or an open b) gets a shadow (RunBound). The shadow restarts
  // with t through a utility variable, 0 in every state, that t's
  // intermediate block sets to t's index + 1 and the shadow's guard
  // excludes. An unbounded window adds the observer with the window as it
  // is.
  void add_observers(CTS& model) override;
  // The bound set by add_observers; null for an unbounded window.
  const RunBound* run_bound() const override { return bounded_ ? &bound_ : nullptr; }
  TAU* copy(CTS& target) const override;
  TAU* abstract_copy(CTS& target, const CellSet& kept) const override;
  TAU* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  TAU* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  // The firing-domain part of add_observers; `first_added` is the index of
  // the first transition add_observers added.
  void instrument_for_domains(CTS& model, uint32_t first_added);

  std::unique_ptr<TimeInterval> interval_;
  int32_t observer_;
  bool firing_domains_ = true;
  bool bounded_ = false;
  RunBound bound_;
};

// "( " X " -->" interval " " Y " )": leads-to within a time interval.
// No input builds one. Its observers are a utility variable and three
// utility transitions (see add_observers).
class TLT : public LT {
 public:
  TLT(SExpression left, SExpression right, TimeInterval* interval, int line);
  ~TLT() override;
  const TimeInterval* interval() const { return interval_.get(); }
  int32_t observer() const { return observer_; }

  std::string to_string() const override;
  bool has_unbound_parameter() const override;
  bool is_timed() const override;
  void add_observers(CTS& model) override;
  TLT* copy(CTS& target) const override;
  TLT* abstract_copy(CTS& target, const CellSet& kept) const override;
  TLT* instantiate(CTS& target, uint32_t index, int64_t value) const override;
  TLT* eliminate_references(CTS& target, const Bindings& bindings) const override;

 private:
  std::unique_ptr<TimeInterval> interval_;
  int32_t observer_;
};

}  // namespace property
}  // namespace tivak
