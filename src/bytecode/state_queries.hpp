#pragma once
// StateQueries: what the byte-code machine asks of the symbolic state a
// predicate is evaluated in.
//
// The symbolic-state classes live in a higher layer; they derive from this
// interface so that the interpreter (and `SExpression::evaluate_in_state`)
// can run a compiled property inside a state without knowing the states.
// A run reads the state's discrete variable memory and the constant image
// of the state's model, and answers the five state opcodes (DEADLOCK,
// BOUNDED, STEPS, SCBAD, FIRED) through the queries below. None of the
// queries evaluates an expression, so a run never starts another run.
//
// The interface owns nothing; the memories belong to the state and to the
// model of its job.

#include <cstdint>

namespace tivak {

class StateQueries {
 public:
  virtual ~StateQueries() = default;

  // The state's own variable memory (its discrete part).
  virtual uint8_t* state_memory() const = 0;
  // The constant image of the model of the state's job (null when the
  // model has none).
  virtual uint8_t* constant_memory() const = 0;

  // Every enabled transition is a utility transition, or none is enabled.
  virtual bool deadlock() const = 0;
  // No enabled transition has bit 0 or bit 1 of its control flags set.
  virtual bool no_control_enabled() const = 0;
  // Every counted variable passes its type's bound test against k.
  virtual bool bounded(int64_t k) const = 0;
  // The node's depth is at most k, or at most k - 1 when strict.
  virtual bool depth_within(int64_t k, bool strict) const = 0;
  // The transition fired to reach the node has index t (false for a root).
  virtual bool last_fired_is(uint32_t t) const = 0;
};

}  // namespace tivak
