#pragma once
// SExpression: the handle through which the system holds and runs a node of
// the expression family (guards, actions, bounds, initialisations, function
// bodies, property operands).
//
// Ownership: the handle does NOT own its node. Copies of a handle share the
// node and the destructor leaves it alone; `clear` deletes it. Whoever owns
// a tree (the model, a transition, a property, a function) calls `clear`
// exactly once on one of the handles that share it.
//
// The handle compiles its node to byte code the first time code is needed
// and keeps the words; a copy of a handle compiles for itself. The words
// hold variable offsets, so they are recompiled when the variable layout
// has moved since (`VariableList::layout_version`, one integer compare per
// run). Every run uses the process-wide `execution_stack`
// (execution_stack.hpp): evaluations take the top cell and empty the stack;
// `execute` leaves what the code left (statements leave nothing; the next
// evaluation discards any rest). An empty handle (no node) is always
// "compiled", has no code, and gives the fixed answers documented on each
// operation.
//
// Memories are byte images (`uint8_t*`, see language/type.hpp): the variable
// memory and the constant image of a model; either may be null.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytecode/cell_set.hpp"
#include "bytecode/flat_guards.hpp"
#include "bytecode/sprogram.hpp"
#include "driver/printable.hpp"
#include "language/rvalue.hpp"

namespace tivak {

class GenericExpression;
class CTS;
class StateQueries;
class Polyhedron;
class LinearExpression;

// Bindings of reference parameters: value offset of the reference
// parameter's variable -> the expression bound to it (not owned).
using Bindings = std::map<uint32_t, const GenericExpression*>;

class SExpression : public Printable {
 public:
  // An empty handle.
  SExpression();
  // Wraps `node` (not owned); a null node gives an empty handle. Implicit,
  // so a new node can be passed where a handle is expected.
  SExpression(GenericExpression* node);
  // Shares the node; compiles for itself.
  SExpression(const SExpression& other);
  // Takes the other's node; recompiles at the next use.
  SExpression& operator=(const SExpression& other);
  // Releases the code only.
  ~SExpression() override;

  // Deletes the node (if any) and empties the handle.
  void clear();

  GenericExpression* expression() const { return node_; }
  bool is_null() const { return node_ == nullptr; }
  // The node's line; -1 when empty.
  int line() const;
  // The node's text; "null" when empty.
  std::string to_string() const override;

  // Forwarded predicates; false when empty.
  bool is_constant() const;
  bool is_constant_memory() const;
  bool is_state_dependent() const;
  bool has_unbound_parameter() const;
  bool is_nop() const;
  // Property operations: callers use them only on property handles.
  // Results marked "new" below are owned by the caller (raw pointers, so
  // that callers in any layer need the classes only where they use them).
  bool uses_cost() const;
  void add_observers(CTS& model) const;
  std::list<CellSet> conjunct_reads() const;  // empty list when empty
  // New polyhedron over `nparams` dimensions (the universe when empty).
  Polyhedron* linear_constraint(uint8_t* memory, uint8_t* constants,
                                                uint32_t nparams) const;
  // New linear form (zero when empty).
  LinearExpression* linear_expression(uint8_t* memory,
                                                      uint8_t* constants) const;

  // Cell sets; nothing added when empty.
  void reads(CellSet& cells) const;
  void writes(CellSet& cells) const;
  void side_writes(CellSet& cells) const;

  // Copies: a new handle over the node's new copy (not compiled); an empty
  // handle when empty. The new node belongs to the caller (clear it).
  SExpression copy(CTS& target) const;
  SExpression abstract_copy(CTS& target, const CellSet& kept) const;
  SExpression instantiate(CTS& target, uint32_t index, int64_t value) const;
  SExpression eliminate_references(CTS& target, const Bindings& bindings) const;
  // Bounds arrays are indexed by a parameter's dimension (poly index).
  SExpression parameter_abstraction(CTS& target, bool lower,
                                    const std::vector<bool>& has_lower,
                                    const std::vector<bool>& has_upper,
                                    const std::vector<int32_t>& lower_bounds,
                                    const std::vector<int32_t>& upper_bounds) const;

  // Appends the compiled words to `program` (compiling on first use);
  // nothing when empty.
  void append_code(SProgram& program) const;
  // The compiled words (compiling on first use).
  const std::vector<int64_t>& code() const;

  // Value of the expression on the memories; an unknown int32_t 0 when
  // empty.
  RValue evaluate(uint8_t* memory, uint8_t* constants) const;
  // Runs a statement for its effects on the memories; nothing when empty.
  void execute(uint8_t* memory, uint8_t* constants) const;
  // Value inside a symbolic state: its discrete memory, the constant image
  // of its model, and the state itself for the state predicates; a known
  // int32_t 0 when empty (an absent predicate reads as false).
  RValue evaluate_in_state(const StateQueries& state) const;
  // evaluate_in_state as a truth value (not 0), an unknown value being
  // fatal there (through `on_unknown` when given, which does not return);
  // a chain of comparisons of cells with constants is read from its flat
  // form (FlatGuards) without running the interpreter.
  using UnknownReport = void (*)(const SExpression& expression, const StateQueries& state);
  bool holds_in_state(const StateQueries& state, UnknownReport on_unknown = nullptr) const;
  // True when the node reads no state, has no unbound parameter, evaluates
  // without memories to a known value, and that value is k.
  bool equals_constant(int64_t k) const;
  // The value, as an integer, of a node that reads no state and has no
  // unbound parameter, evaluated on the constant image; false when empty,
  // not such a node, or unknown.
  bool constant_value(uint8_t* constants, int64_t& value) const;

 private:
  void compile() const;

  GenericExpression* node_;
  mutable std::vector<int64_t> code_;
  // The layout version the words were compiled under; kNotCompiled when
  // there are no words yet (always so for an empty handle, which never
  // needs any).
  static constexpr uint64_t kNotCompiled = ~uint64_t{0};
  mutable uint64_t layout_ = kNotCompiled;
  // The flat form of the words, made on first use by holds_in_state (few
  // expressions are read that way: a model holds thousands of handles).
  mutable std::unique_ptr<FlatGuards> flat_;
};

}  // namespace tivak
