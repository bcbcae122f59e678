/*
 * Combines, compares and prints the answers of property evaluations, and keeps the witness traces
 * behind them. Binary operations receive the other operand through its base type: the Boolean ones
 * cast it and stop on another kind, the polyhedral ones work on its parameter set. Traces are
 * rebuilt from a search node by following its parents back to the root. They then serve for
 * printing, and for choosing which cells to keep by how many traces read them. Since they hold
 * pointers to a model's transitions, they must be remapped before that model is destroyed.
 */
#include "states/presult.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "numeric/polyhedron.hpp"
#include "states/pstate.hpp"
#include "states/pwnode.hpp"

namespace tivak {

namespace {

const PBool& as_pbool(const PResult& other) {
  const auto* b = dynamic_cast<const PBool*>(&other);
  // Relies on fatal not returning, as b is dereferenced right after.
  if (b == nullptr) fatal("Cannot combine a Boolean result with this kind of result");
  return *b;
}

// Runs f on the other's parameter set: its own polyhedron for a PRPoly (by
// reference, no copy), otherwise its constraint, which is fatal for results
// without one.
template <class F>
auto with_other_polyhedron(const PResult& other, F f) {
  // f gets either a reference into the other result or the local copy c, which dies on return, so
  // f must not keep or hand back a pointer into its argument.
  if (const auto* p = dynamic_cast<const PRPoly*>(&other)) return f(p->polyhedron());
  const Polyhedron c = other.constraint();
  return f(c);
}

}  // namespace

// --- PBool ------------------------------------------------------------------

std::string PBool::to_string() const {
  std::string s;
  if (status_ != 2) s += colorize(use_colors, "maybe ", 35);
  if (unknown_) {
    s += colorize(use_colors, "unknown", 35);
  } else if (value_) {
    s += colorize(use_colors, "true", 32);
  } else {
    s += colorize(use_colors, "false", 31);
  }
  return s;
}

PBool& PBool::conjunct(const PResult& other) {
  const PBool& o = as_pbool(other);
  // True when neither side is a known false. Unknown and true then gives unknown, whatever value_
  // becomes; unknown and a known false takes the other branch, which also clears the flag, so the
  // answer is a known false.
  if ((unknown_ || value_) && (o.unknown_ || o.value_)) {
    value_ = value_ && o.value_;
    unknown_ = unknown_ || o.unknown_;
  } else {
    value_ = false;
    unknown_ = false;
  }
  return *this;
}

PBool& PBool::disjunct(const PResult& other) {
  const PBool& o = as_pbool(other);
  if ((!unknown_ && value_) || (!o.unknown_ && o.value_)) {
    value_ = true;
    unknown_ = false;
  } else {
    // Neither side is a known true here, so a true value_ can only come from an unknown side, and
    // unknown_ then ends up set. The result is a known false only when both sides are.
    value_ = value_ || o.value_;
    unknown_ = unknown_ || o.unknown_;
  }
  return *this;
}

PBool& PBool::negate() {
  value_ = !value_;
  return *this;
}

PBool* PBool::clone() const { return new PBool(*this); }

bool PBool::is_false() const { return !unknown_ && !value_; }

bool PBool::is_true() const { return !unknown_ && value_; }

bool PBool::equals(const PResult& other) const {
  const PBool& o = as_pbool(other);
  return unknown_ || value_ == o.value_;
}

bool PBool::includes(const PResult& other) const { return equals(other); }

bool PBool::intersects(const PResult& other) const {
  const PBool& o = as_pbool(other);
  return value_ && o.value_;
}

// --- PRPoly -------------------------------------------------------------------

std::string status_note(int32_t status) {
  switch (status) {
    case 0: return "(Possible over-approximation)";
    case 1: return "(Possible under-approximation)";
    case 3: return "(Possible approximation)";
    case 4: return "(Possible over-approximation, but contains no spurious integer values)";
    case 5: return "(Possible under-approximation, but contains all integer values)";
    case 6: return "(The result is the set of integer solutions of these constraints)";
    default: return "";
  }
}

PRPoly::PRPoly(unsigned nparams, bool universe) : polyhedron_(nparams, universe) {}

PRPoly::PRPoly(const Polyhedron& polyhedron) : polyhedron_(polyhedron) {}

std::string PRPoly::to_string() const {
  std::string s;
  if (status_ != 2) s += colorize(use_colors, status_note(status_), 35) + "\n";
  // A search cut short (statuses 0, 1 and 3) reads as partial, as the
  // Boolean verdicts do; the integer notes (4 to 6) describe finished ones.
  if (status_ == 0 || status_ == 1 || status_ == 3) s += colorize(use_colors, "maybe ", 35);
  if (polyhedron_.is_universe()) return s + colorize(use_colors, "true", 32);
  if (polyhedron_.is_empty()) return s + colorize(use_colors, "false", 31);
  const unsigned dim = polyhedron_.space_dimension();
  std::vector<std::string> names;
  if (analysed_cts != nullptr) {
    for (auto p = analysed_cts->parameters_begin(); p != analysed_cts->parameters_end(); ++p) {
      // Fixed parameters have no dimension and are skipped to keep names and dimensions aligned:
      // with parameters a, b (fixed) and c, dimensions 0 and 1 are a and c.
      if (!p->is_constant()) names.push_back(p->name());
    }
  }
  // Without a model (or with too few parameters) the remaining dimensions
  // keep letter names.
  for (unsigned i = unsigned(names.size()); i < dim; ++i) {
    // The letter follows the dimension's own index: with two names and four dimensions, the last
    // two become C and D. Letters repeat after Z.
    names.push_back(std::string(1, char('A' + i % 26)));
  }
  // Drops surplus names when the model has more unfixed parameters than this polyhedron has
  // dimensions.
  names.resize(dim);
  return s + colorize(use_colors, polyhedron_.to_string_labels(names, 0), 32);
}

PRPoly& PRPoly::conjunct(const PResult& other) {
  with_other_polyhedron(other, [this](const Polyhedron& o) { polyhedron_.intersection_assign(o); });
  polyhedron_.reduce(true);
  return *this;
}

PRPoly& PRPoly::disjunct(const PResult& other) {
  with_other_polyhedron(other, [this](const Polyhedron& o) { polyhedron_.merge_assign(o); });
  return *this;
}

PRPoly& PRPoly::negate() {
  // The complement of a set that may be too large may be too small, and conversely. Statuses 2, 3
  // and 6 stay as they are.
  switch (status_) {
    case 0: status_ = 1; break;
    case 1: status_ = 0; break;
    case 4: status_ = 5; break;
    case 5: status_ = 4; break;
    default: break;
  }
  polyhedron_.complement();
  polyhedron_.reduce(true);
  return *this;
}

PRPoly* PRPoly::clone() const { return new PRPoly(*this); }

Polyhedron PRPoly::constraint() const { return polyhedron_; }

// Reads the set alone: unlike in PBool, the unknown flag plays no part here or in is_true.
bool PRPoly::is_false() const { return polyhedron_.is_empty(); }

bool PRPoly::is_true() const { return polyhedron_.is_universe(); }

bool PRPoly::equals(const PResult& other) const {
  return with_other_polyhedron(other, [this](const Polyhedron& o) { return polyhedron_.equals(o); });
}

bool PRPoly::includes(const PResult& other) const {
  return with_other_polyhedron(other, [this](const Polyhedron& o) { return polyhedron_.contains(o); });
}

bool PRPoly::intersects(const PResult& other) const {
  return with_other_polyhedron(other, [this](const Polyhedron& o) { return polyhedron_.intersects(o); });
}

void PRPoly::simplify_using_context(const PResult& other) {
  with_other_polyhedron(other, [this](const Polyhedron& o) { polyhedron_.simplify_using_context_assign(o); });
}

void PRPoly::integer_hull() { polyhedron_.integer_hull_closed_assign(); }


Polyhedron PResult::constraint() const { fatal("Cannot get constraint from this kind of result"); }

std::string PResult::witness_to_string() const {
  return colorize(use_colors, traces_to_string(), 36);
}

void PResult::simplify_using_context(const PResult&) {}

void PResult::integer_hull() {}

bool PResult::add_trace(bool include_utility, PWNode* node) {
  if (node == nullptr) return false;
  Trace trace;
  // Stops at the node without a parent, whose transition is not read, so the root itself gives an
  // empty trace, which traces_to_string words as the initial state. The walk meets the last
  // transition first, hence the reversal below.
  for (const PWNode* n = node; n->parent() != nullptr; n = n->parent()) {
    const Transition* t = n->transition();
    if (include_utility || !t->utility()) trace.push_back(t);
  }
  std::reverse(trace.begin(), trace.end());
  traces_.push_back(std::move(trace));
  ++trace_count_;
  // Has to follow the walk, since the release may free the node. The trace outlives it because it
  // points to transitions, not to nodes.
  node->set_pinned(false);
  return node->release_if_unused();
}

bool PResult::replace_last_trace(bool include_utility, PWNode* node) {
  // With a null node the last trace is still dropped and nothing takes its place.
  if (!traces_.empty()) traces_.pop_back();
  return add_trace(include_utility, node);
}

void PResult::map_traces(const CTS& model) {
  const Transition* const* by_index = model.transition_array();
  for (Trace& trace : traces_) {
    // t refers to the stored pointer, so the trace is rewritten in place. The old transition is
    // read for its id, so it must still exist.
    for (const Transition*& t : trace) t = by_index[t->id()];
  }
}

std::string PResult::traces_to_string() const {
  if (!traces_enabled_) return "";
  if (trace_count_ == 0) return "No trace.";
  const bool several = trace_count_ >= 2;
  std::string s = "Trace";
  if (several && !partial_) s += "s";
  s += ": ";
  if (several) s += "\n";
  bool first = true;
  bool empty_seen = false;
  for (const Trace& trace : traces_) {
    if (!first) s += "\n";
    first = false;
    if (trace.empty()) {
      // Several empty traces yield this sentence once.
      if (!empty_seen) {
        empty_seen = true;
        s += partial_ ? "\npart of the result is obtained in the initial state."
                      : "the result is obtained in the initial state.";
      }
      continue;
    }
    if (trace_count_ > 1) s += "-> ";
    for (size_t i = 0; i < trace.size(); ++i) {
      if (i > 0) s += ", ";
      s += trace[i]->name();
    }
  }
  return s;
}

std::list<std::string> PResult::first_trace_names() const {
  if (traces_.empty()) return {};
  return trace_names(traces_.front());
}

void PResult::first_trace_reads(CellSet& cells, const CTS& model) const {
  if (!traces_.empty()) collect_trace_reads(traces_.front(), cells, model);
}

// A call returning true has grown kept, so repeated calls come to an end. With three traces, cell
// 5 read by all, 7 and 9 by two, and 2 by one, an empty kept gains 5, then 7, then 9, then 2, and
// the fifth call returns false.
bool PResult::select_trace_variables(CellSet& kept, const CTS& model) const {
  if (traces_.empty()) return false;
  std::map<uint64_t, size_t> reads;  // cell -> number of traces reading it
  for (const Trace& trace : traces_) {
    // A fresh set for each trace makes a cell count once per trace, however many of its
    // transitions read it.
    CellSet cells;
    collect_trace_reads(trace, cells, model);
    for (uint64_t c : cells) ++reads[c];
  }
  const size_t all = traces_.size();
  bool added = false;
  for (const auto& r : reads) {
    if (r.second == all && kept.insert(r.first).second) added = true;
  }
  if (added) return true;
  // Groups by decreasing count, cells increasing within a group.
  std::map<size_t, CellSet, std::greater<size_t>> groups;
  for (const auto& r : reads) {
    if (r.second < all) groups[r.second].insert(r.first);
  }
  for (const auto& g : groups) {
    for (uint64_t c : g.second) {
      if (kept.insert(c).second) return true;
    }
  }
  return false;
}

std::list<std::string> trace_names(const Trace& trace) {
  std::list<std::string> names;
  for (const Transition* t : trace) names.push_back(t->name());
  return names;
}

void collect_trace_reads(const Trace& trace, CellSet& cells, const CTS& model) {
  for (const Transition* t : trace) {
    // Matched by name, where map_traces goes by index, so this model may number its transitions
    // differently.
    const Transition* u = model.find_transition(t->name());
    if (u == nullptr) {
      fatal("Error in adapting the trace for more concrete CTS: " + t->name() + " not found.");
    }
    u->reads(cells);
  }
}

}  // namespace tivak
