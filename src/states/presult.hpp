#pragma once
// PResult: root of every result a property evaluation returns. It holds
// the witness traces the searches record, an exactness status and an
// unknown flag, and declares the algebra the property classes combine
// answers with. The concrete results (Boolean, parametric, optima,
// strategies) live in the layers above; the search stores of this layer
// use results only through this interface (restrictions, cached
// reachability conditions).
//
// A trace is the list of transitions fired from the initial state, in
// order; the transitions are the model's and are not owned. conjunct,
// disjunct and negate change the object in place; clone and the other
// operations returning pointers give new objects owned by the caller.
//
// PBool, the Boolean result, and PRPoly, the parametric one, are here too:
// the states build them themselves (PState::init_result, compute_rc).
//
// Status codes: 0 possible over-approximation, 1 possible
// under-approximation, 2 exact (the default), 3 approximation of unknown
// direction, 4 over-approximation without spurious integer values,
// 5 under-approximation holding all integer values, 6 exactly the integer
// solutions.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "driver/printable.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

class CTS;
class PWNode;
class Transition;

using Trace = std::vector<const Transition*>;

class PResult : public Printable {
 public:
  PResult() = default;
  PResult(const PResult&) = default;
  PResult& operator=(const PResult&) = delete;
  ~PResult() override = default;

  // --- the algebra, in slot order -----------------------------------------
  virtual PResult& conjunct(const PResult& other) = 0;
  virtual PResult& disjunct(const PResult& other) = 0;
  virtual PResult& negate() = 0;
  virtual PResult* clone() const = 0;
  // A copy of the parameter constraint. Default: fatal "Cannot get
  // constraint from this kind of result".
  virtual Polyhedron constraint() const;
  virtual bool is_false() const = 0;
  virtual bool is_true() const = 0;
  virtual bool equals(const PResult& other) const = 0;
  virtual bool includes(const PResult& other) const = 0;
  virtual bool intersects(const PResult& other) const = 0;
  // The trace text in colour 36.
  virtual std::string witness_to_string() const;
  // Nothing by default.
  virtual void simplify_using_context(const PResult& other);
  // Nothing by default.
  virtual void integer_hull();

  // --- traces -------------------------------------------------------------
  // Records the trace leading to `node` (utility transitions left out
  // unless include_utility), then hands the node back: it is unpinned and
  // released if unused (PWNode::release_if_unused). Returns whether that
  // freed the node; when it did, the caller must not touch or release it.
  // A null node records nothing and returns false.
  bool add_trace(bool include_utility, PWNode* node);
  // Appends a trace given as its transitions and counts it.
  void append_trace(const Trace& trace) {
    traces_.push_back(trace);
    ++trace_count_;
  }
  // Makes every trace refer to the transitions of the same indices in
  // `model`, a copy of the model the traces were recorded on (before that
  // one goes).
  void map_traces(const CTS& model);
  // Drops the last trace if there is one, then add_trace.
  bool replace_last_trace(bool include_utility, PWNode* node);
  // "No trace.", or the heading and the traces (see the implementation).
  std::string traces_to_string() const;
  // Names of the first trace's transitions; empty without a trace.
  std::list<std::string> first_trace_names() const;
  // collect_trace_reads on the first trace; nothing without a trace.
  void first_trace_reads(CellSet& cells, const CTS& model) const;
  // Grows `kept` by the cells the traces read: first all cells read by
  // every trace, if that adds something; else the first new cell of the
  // next most read group (increasing cell order within a group). False
  // when nothing is new or there is no trace.
  bool select_trace_variables(CellSet& kept, const CTS& model) const;

  const std::vector<Trace>& traces() const { return traces_; }
  uint32_t trace_count() const { return trace_count_; }
  bool partial() const { return partial_; }
  void set_partial(bool partial) { partial_ = partial; }
  bool traces_enabled() const { return traces_enabled_; }
  void set_traces_enabled(bool enabled) { traces_enabled_ = enabled; }

  int32_t status() const { return status_; }
  void set_status(int32_t status) { status_ = status; }
  bool is_unknown() const { return unknown_; }
  void set_unknown(bool unknown) { unknown_ = unknown; }

 protected:
  std::vector<Trace> traces_;
  bool partial_ = false;
  bool traces_enabled_ = true;
  // Recordings made, replacements included (not the number of traces).
  uint32_t trace_count_ = 0;
  bool unknown_ = false;
  int32_t status_ = 2;
};

// PBool: a three-valued Boolean result (true, false, unknown). When the
// unknown flag is set the value field is irrelevant to every test. It keeps
// the traces and status of PResult; copies copy everything. Combining it
// with a result of another kind is fatal.
class PBool : public PResult {
 public:
  explicit PBool(bool value) : value_(value) {}
  PBool(const PBool&) = default;

  bool value() const { return value_; }

  // "maybe " (colour 35) when the status is not exact, then "unknown"
  // (35), "true" (32) or "false" (31).
  std::string to_string() const override;
  // Three-valued and: false and anything is false; unknown and true,
  // unknown and unknown are unknown.
  PBool& conjunct(const PResult& other) override;
  // Three-valued or: true or anything is true; unknown or false, unknown
  // or unknown are unknown.
  PBool& disjunct(const PResult& other) override;
  // The unknown flag stays.
  PBool& negate() override;
  PBool* clone() const override;
  bool is_false() const override;  // known and false
  bool is_true() const override;   // known and true
  // True when this is unknown, else the values agree.
  bool equals(const PResult& other) const override;
  bool includes(const PResult& other) const override;  // as equals
  // Both values true, the unknown flags ignored.
  bool intersects(const PResult& other) const override;

 private:
  bool value_;
};

// PRPoly: the set of parameter valuations for which a property holds, as a
// polyhedron over the unfixed parameters (owned by value). It keeps the
// traces and status of PResult; copies copy everything. Combining it with
// a result without a constraint is fatal.
class PRPoly : public PResult {
 public:
  // The universe or the empty set over `nparams` parameters.
  PRPoly(unsigned nparams, bool universe);
  explicit PRPoly(const Polyhedron& polyhedron);
  PRPoly(const PRPoly&) = default;

  const Polyhedron& polyhedron() const { return polyhedron_; }

  // The status note (colour 35) and an end of line unless exact, then
  // "maybe " (35) for the statuses of a search cut short (0, 1, 3); then
  // "true" (32) for the universe, "false" (31) when empty, otherwise the
  // constraints (32), dimension i named after the i-th unfixed parameter
  // of the model analysed last.
  std::string to_string() const override;
  // Intersection, then pairwise reduction.
  PRPoly& conjunct(const PResult& other) override;
  // Merging union.
  PRPoly& disjunct(const PResult& other) override;
  // Complement and pairwise reduction; over- and under-approximation
  // statuses swap (0 <-> 1, 4 <-> 5).
  PRPoly& negate() override;
  PRPoly* clone() const override;
  Polyhedron constraint() const override;
  bool is_false() const override;  // empty
  bool is_true() const override;   // universe
  bool equals(const PResult& other) const override;
  bool includes(const PResult& other) const override;
  bool intersects(const PResult& other) const override;
  void simplify_using_context(const PResult& other) override;
  void integer_hull() override;

 private:
  Polyhedron polyhedron_;
};

// The note a parametric result prints for a status ("" for exact).
std::string status_note(int32_t status);

// The names of the trace's transitions.
std::list<std::string> trace_names(const Trace& trace);
// For each transition of the trace, the transition of the same name in
// `model` adds the cells it reads; a missing name is fatal ("Error in
// adapting the trace for more concrete CTS: <name> not found.").
void collect_trace_reads(const Trace& trace, CellSet& cells, const CTS& model);

}  // namespace tivak
