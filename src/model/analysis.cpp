// Model analysis: parameter bounds and fixed parameters, refusal of timing
// constraints that read state variables, extrapolation data of intervals
// without upper bound, per-transition variable sets and the three tables
// that tell a successor which guards may have changed; the computation mode
// and the cone of influence of a set of variables.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

namespace {

// Polls (backward jumps and calls) an action or guard may make in the
// analysis: a million, well under a second of work.
constexpr uint64_t analysis_step_budget = uint64_t{1} << 20;

struct Bounds {
  bool has_lower = false;
  bool has_upper = false;
  int lower = 1;
  int upper = 0;
  int lower_denominator = 1;
  int upper_denominator = 1;
};

// Bounds of dimension v of `poly` (consumed).
Bounds read_bounds(Polyhedron& poly, unsigned v) {
  Bounds b;
  bool lower_strict = false;
  bool upper_strict = false;
  poly.variable_bounds(v, lower_strict, b.has_lower, b.lower, upper_strict, b.has_upper, b.upper,
                       b.lower_denominator, b.upper_denominator);
  return b;
}

// The expression asks the symbolic state something other than its
// variables (which transition was fired, deadlock, depth, boundedness): its
// value may change with every firing, whatever the firing writes.
bool asks_the_state(const SExpression& e) {
  const std::vector<int64_t>& code = e.code();
  for (size_t pc = 0; pc < code.size(); pc += 1 + static_cast<size_t>(opcode_operands(code[pc]))) {
    switch (static_cast<Opcode>(code[pc])) {
      case Opcode::DEADLOCK:
      case Opcode::BOUNDED:
      case Opcode::STEPS:
      case Opcode::SCBAD:
      case Opcode::FIRED:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool meets(const CellSet& a, const CellSet& b) {
  for (uint64_t key : a) {
    if (b.count(key) != 0) return true;
  }
  return false;
}

}  // namespace

void CTS::analyse() {
  // 1. Fresh bound arrays.
  lower_present_.assign(nparams_, false);
  upper_present_.assign(nparams_, false);
  lower_bounds_.assign(nparams_, absent_bound);
  upper_bounds_.assign(nparams_, absent_bound);
  // Without a parameter constraint no parameter has a bound: the
  // parameters are bounded only when there is none to bound.
  params_bounded_ = nparams_ == 0;

  // 2. Bounds from the parameter constraint; parameters whose bounds are
  // one integer become constants. Every parameter's bounds are read from
  // the constraint with provisional dimensions equal to the positions of
  // the unfixed parameters in the list (a copy may hold its parameters in
  // another order, or fewer of them, than the poly indices it inherited);
  // the final indices are given after all bounds are known.
  if (!parameter_constraint_.is_null()) {
    params_bounded_ = true;
    const uint32_t total = nparams_ + nconstant_params_;
    std::vector<Parameter*> params;
    for (Parameter& p : parameters_) params.push_back(&p);
    uint32_t dims = 0;
    for (Parameter* p : params) {
      if (!p->is_constant()) p->set_poly_index(dims++);
    }
    std::vector<Bounds> bounds(params.size());
    // An overflow while the constraint is read names it, at its line.
    const RunSite constraint_site{parameter_constraint_.line(), "the parameter constraint"};
    code_site = &constraint_site;
    // A constraint that no valuation satisfies would make every answer
    // false for want of valuations: refused.
    std::unique_ptr<Polyhedron> constraint(
        parameter_constraint_.linear_constraint(nullptr, constant_image(), dims));
    if (constraint->is_empty()) {
      fatal_line(parameter_constraint_.line(),
                 "the parameter constraint holds for no valuation: " +
                     parameter_constraint_.to_string());
    }
    for (size_t i = 0; i < params.size(); ++i) {
      Parameter* p = params[i];
      Bounds& b = bounds[i];
      if (p->is_constant()) {
        b.has_lower = b.has_upper = true;
        b.lower = b.upper = p->value();
      } else {
        Polyhedron copy(*constraint);
        b = read_bounds(copy, p->poly_index());
      }
    }
    code_site = nullptr;
    uint32_t k = 0;
    for (size_t i = 0; i < params.size(); ++i) {
      Parameter* p = params[i];
      const Bounds& b = bounds[i];
      if (b.has_lower && b.has_upper && b.lower_denominator == 1 && b.upper_denominator == 1 &&
          b.lower == b.upper) {
        ++k;
        p->set_poly_index(total - k);
        p->make_constant(b.lower);
      } else {
        const uint32_t j = static_cast<uint32_t>(i) - k;
        p->set_poly_index(j);
        lower_present_[j] = b.has_lower;
        upper_present_[j] = b.has_upper;
        if (b.has_lower) lower_bounds_[j] = b.lower;
        if (b.has_upper) upper_bounds_[j] = b.upper;
      }
      params_bounded_ = params_bounded_ && b.has_lower && b.has_upper;
    }
    nparams_ = total - k;
    nconstant_params_ = k;
    lower_present_.resize(nparams_);
    upper_present_.resize(nparams_);
    lower_bounds_.resize(nparams_);
    upper_bounds_.resize(nparams_);
  } else {
    // Without a constraint the indices are given all the same: a copy holds
    // only the parameters it refers to, fewer than the indices it inherited
    // when a parameter of the source is referred to nowhere.
    const uint32_t total = nparams_ + nconstant_params_;
    uint32_t dims = 0;
    uint32_t k = 0;
    for (Parameter& p : parameters_) p.set_poly_index(p.is_constant() ? total - ++k : dims++);
  }

  // An interval over parameters that the constraint fixes is a constant one
  // now: refused when it holds no date, as when written with constants.
  for (const Transition& t : transitions_) {
    const TimeInterval& i = t.interval();
    if (nconstant_params_ == 0 || i.upper_infinite() || i.lower().is_state_dependent() ||
        i.lower().has_unbound_parameter() || i.upper().is_state_dependent() ||
        i.upper().has_unbound_parameter())
      continue;
    if (i.is_empty(nullptr, constant_image()))
      fatal_line(i.lower().line(), "time interval " + i.to_string() + " of transition " +
                                       t.name() + " is empty with the parameter values fixed");
  }

  // 3. Timing constraints. Checked before the bounds are evaluated, which
  // could not read the state anyway.
  for (const Transition& t : transitions_) {
    const TimeInterval& interval = t.interval();
    const bool upper = !interval.upper_infinite();
    if (!interval.lower().is_state_dependent() &&
        (!upper || !interval.upper().is_state_dependent())) {
      continue;
    }
    const bool lower_reads = !interval.lower().is_constant();
    if (lower_reads || (upper && !interval.upper().is_constant())) {
      const int line = lower_reads ? interval.lower().line() : interval.upper().line();
      // The observer of a property's time window has an internal name.
      const std::string where = t.utility() ? std::string("the time interval of the property")
                                            : "transition " + t.name();
      fatal_line(line, "Error in " + where + ": cannot use variables in timing constraints.");
    }
  }

  // 4. Largest lower bound of the intervals without upper bound. Bounds
  // read on an all-unknown state memory.
  // The memories here are zeroed in polled slices: a huge array makes them
  // gigabytes.
  const size_t memory_size = std::max<uint64_t>(variables().memory_size(), 1);
  std::unique_ptr<uint8_t[]> unknown_memory(new uint8_t[memory_size]);
  fill_polling(unknown_memory.get(), 0, memory_size);
  // Bounds over timing parameters are linear forms, which the states
  // compute without a site: computed once here under the transition's,
  // their errors (a division by 0) name it rather than the check.
  for (const Transition& t : transitions_) {
    if (nparams_ == 0) break;
    code_site = t.site();
    const TimeInterval& i = t.interval();
    std::unique_ptr<LinearExpression>(i.lower().linear_expression(unknown_memory.get(),
                                                                  constant_image()));
    if (!i.upper_infinite())
      std::unique_ptr<LinearExpression>(i.upper().linear_expression(unknown_memory.get(),
                                                                    constant_image()));
    code_site = nullptr;
  }
  for (Transition& t : transitions_) {
    if (!t.interval().upper_infinite()) continue;
    code_site = t.site();
    Polyhedron poly(nparams_ + 1, true);
    std::unique_ptr<LinearExpression> lower(
        t.interval().lower().linear_expression(unknown_memory.get(), constant_image()));
    poly.add_constraint(Var(static_cast<int>(nparams_)) - *lower, 2);
    for (uint32_t i = 0; i < nparams_; ++i) {
      if (lower_present_[i]) poly.add_constraint(Var(static_cast<int>(i)) - lower_bounds_[i], 0);
      if (upper_present_[i]) poly.add_constraint(Var(static_cast<int>(i)) - upper_bounds_[i], 3);
    }
    Bounds b = read_bounds(poly, nparams_);
    code_site = nullptr;
    t.set_lower_bound_max(b.has_upper, b.upper);
  }

  // 5. Variable sets.
  for (Transition& t : transitions_) {
    t.read_variables().clear();
    t.written_variables().clear();
    t.guard_read_variables().clear();
    t.writes(t.written_variables());
    t.reads(t.read_variables());
    t.guard().reads(t.guard_read_variables());
    t.priority().reads(t.guard_read_variables());
    // Keys are known bytes inside the image: an unknown branch clears each
    // written one (step 6 and every firing).
    assert(t.written_variables().empty() ||
           *t.written_variables().rbegin() < variables().memory_size());
  }

  // 6. Tables: after running only T's action on an all-unknown memory, a
  // guard that is known tells whether U is certainly enabled or disabled;
  // an unknown guard that reads something T writes must be evaluated again.
  //
  // A guard that reads none of the cells T writes sees the all-unknown
  // memory, so its value after T is its value on that memory, the same for
  // every T. Each guard is therefore evaluated once on it, and again only
  // after the transitions that write one of the cells it reads (found
  // through an index from cell to the guards that read it). The entry of T
  // is the merge of the transitions classified by their lone value with
  // those evaluated after T, in increasing order: time linear in the
  // guards' reads and writes plus the tables' size.
  for (FlatTable* table : {&reevaluate_, &disabled_, &enabled_}) {
    table->indices.clear();
    table->start.assign(1, 0);
  }
  const uint32_t n = static_cast<uint32_t>(transitions_.size());
  std::vector<const Transition*> by_id(n);
  for (const Transition& t : transitions_) by_id[t.id()] = &t;

  // Cell index: the guards (and priorities) that read each cell, as one
  // flat array grouped by cell.
  std::unordered_map<uint64_t, uint32_t> cell_number;
  std::vector<uint32_t> reader_start(1, 0);
  for (const Transition* u : by_id) {
    for (uint64_t key : u->guard_read_variables()) {
      if (cell_number.emplace(key, static_cast<uint32_t>(reader_start.size() - 1)).second)
        reader_start.push_back(0);
      ++reader_start[cell_number[key] + 1];
    }
  }
  for (size_t c = 1; c < reader_start.size(); ++c) reader_start[c] += reader_start[c - 1];
  std::vector<uint32_t> readers(reader_start.back());
  {
    std::vector<uint32_t> fill(reader_start.begin(), reader_start.end() - 1);
    for (const Transition* u : by_id) {
      for (uint64_t key : u->guard_read_variables()) readers[fill[cell_number[key]]++] = u->id();
    }
  }

  // Classes: 0 nothing, 1 evaluated again, 2 disabled, 3 enabled. A guard
  // that asks the state is unknown here (no state) and is evaluated again
  // after every firing, as the fired-transition test changes with the
  // transition fired.
  //
  // Every guard is evaluated on the memory left by T's action alone: a
  // guard whose code writes (through a call) gets the bytes it may write
  // restored after it, and the bytes T may write are cleared after T's
  // entry, so the memory is all-unknown again without a pass over it.
  // Function parameters are left as the calls bound them: every run binds
  // them before reading them.
  std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]);
  fill_polling(memory.get(), 0, memory_size);
  std::vector<std::pair<uint64_t, uint64_t>> owners;  // (offset, total size), by offset
  for (const Variable& v : variables())
    owners.emplace_back(v.offset(), v.value_size() + v.flag_size());
  std::sort(owners.begin(), owners.end());
  // Byte spans of the variables that own `cells`; the whole memory when a
  // cell belongs to none. A cell's key lies after its variable's offset and
  // at most at its end (the key of a whole record or array is the offset
  // just past it).
  auto spans_of = [&](const CellSet& cells, std::vector<std::pair<uint64_t, uint64_t>>& spans) {
    spans.clear();
    for (uint64_t key : cells) {
      auto it = std::lower_bound(owners.begin(), owners.end(), std::make_pair(key, uint64_t{0}));
      if (it == owners.begin()) {
        spans.assign(1, {0, memory_size});
        return;
      }
      const std::pair<uint64_t, uint64_t>& owner = *std::prev(it);
      if (key > owner.first + owner.second || owner.first + owner.second > memory_size) {
        spans.assign(1, {0, memory_size});
        return;
      }
      if (spans.empty() || spans.back() != owner) spans.push_back(owner);
    }
  };
  std::vector<bool> stateful(n);
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> guard_spans(n);
  for (const Transition* u : by_id) {
    stateful[u->id()] = asks_the_state(u->guard());
    CellSet written;
    u->guard().writes(written);
    spans_of(written, guard_spans[u->id()]);
  }
  // Actions and guards run here on unknown memory, where a loop may never
  // end although no firing runs it (its guard never holds, or the state
  // settles what the loop reads): each run has a budget of polls, and one
  // that spends it has an unknown outcome. Sound either way: an unknown
  // guard that reads what T writes is evaluated again after T.
  struct BudgetScope {
    BudgetScope() { execution_stack.set_step_budget(analysis_step_budget); }
    ~BudgetScope() { execution_stack.set_step_budget(0); }
  } budget_scope;
  std::vector<uint8_t> saved;
  auto classify = [&](uint32_t u, bool reads_written) -> uint8_t {
    saved.clear();
    for (const auto& span : guard_spans[u])
      saved.insert(saved.end(), memory.get() + span.first,
                   memory.get() + span.first + span.second);
    code_site = by_id[u]->site();
    const RValue v = by_id[u]->guard().evaluate(memory.get(), constant_image());
    code_site = nullptr;
    size_t at = 0;
    for (const auto& span : guard_spans[u]) {
      std::memcpy(memory.get() + span.first, saved.data() + at, span.second);
      at += span.second;
    }
    if (!v.known()) return (stateful[u] || reads_written) ? 1 : 0;
    return v.bits() == 0 ? 2 : 3;
  };
  std::vector<uint32_t> alone[4];  // by class of the value on unknown memory
  for (uint32_t u = 0; u < n; ++u) alone[classify(u, false)].push_back(u);

  std::vector<uint32_t> mark(n, UINT32_MAX);  // mark[u] == k: u evaluated after k
  std::vector<uint32_t> touched;
  std::vector<uint32_t> again[4];
  std::vector<std::pair<uint64_t, uint64_t>> action_spans;
  FlatTable* const tables[4] = {nullptr, &reevaluate_, &disabled_, &enabled_};
  for (uint32_t k = 0; k < n; ++k) {
    const Transition* t = by_id[k];
    touched.clear();
    for (uint64_t key : t->written_variables()) {
      auto it = cell_number.find(key);
      if (it == cell_number.end()) continue;
      for (uint32_t c = reader_start[it->second]; c < reader_start[it->second + 1]; ++c) {
        const uint32_t u = readers[c];
        if (mark[u] != k) {
          mark[u] = k;
          touched.push_back(u);
        }
      }
    }
    std::sort(touched.begin(), touched.end());
    spans_of(t->written_variables(), action_spans);
    // Every cell the action may write unknown again.
    auto forget_writes = [&] {
      for (const auto& span : action_spans) std::memset(memory.get() + span.first, 0, span.second);
    };
    // The action runs only when a guard reads what it writes: the classes
    // of the others do not depend on it.
    if (!touched.empty()) {
      code_site = t->site();
      t->action().execute(memory.get(), constant_image());
      code_site = nullptr;
      // Stopped midway, the action leaves some of its stores: every cell
      // it may write is unknown instead.
      if (execution_stack.budget_spent()) forget_writes();
    }
    for (auto& list : again) list.clear();
    for (uint32_t u : touched) again[classify(u, true)].push_back(u);
    forget_writes();
    for (int c = 1; c <= 3; ++c) {
      std::vector<uint32_t>& out = tables[c]->indices;
      const std::vector<uint32_t>& a = alone[c];
      const std::vector<uint32_t>& b = again[c];
      size_t i = 0;
      size_t j = 0;
      while (i < a.size() || j < b.size()) {
        if (i < a.size() && mark[a[i]] == k) {
          ++i;  // evaluated after T: its class is in `again`
        } else if (j == b.size() || (i < a.size() && a[i] < b[j])) {
          out.push_back(a[i++]);
        } else {
          out.push_back(b[j++]);
        }
      }
      tables[c]->start.push_back(static_cast<uint32_t>(out.size()));
    }
  }
}

uint32_t CTS::computation_mode() const {
  uint32_t mode = 0;
  for (const Transition& t : transitions_) {
    const TimeInterval& interval = t.interval();
    if (mode == 0 && !interval.is_trivial()) mode = 1;
    // Speeds and parameters each add their part: a transition with both
    // (or one of each kind) makes the mode 4.
    if (!t.speed().equals_constant(1)) mode = mode == 3 || mode == 4 ? 4 : 2;
    if (interval.lower().has_unbound_parameter() ||
        (!interval.upper_infinite() && interval.upper().has_unbound_parameter())) {
      mode = mode == 2 || mode == 4 ? 4 : 3;
    }
  }
  return mode;
}

bool CTS::own_transitions_untimed() const {
  for (const Transition& t : transitions_)
    if (!t.utility() && (!t.interval().is_trivial() || !t.speed().equals_constant(1))) return false;
  return true;
}

bool CTS::has_priorities() const {
  for (const Transition& t : transitions_)
    if (!t.utility() && !t.priority().is_null()) return true;
  return false;
}

bool CTS::has_priority_chain() const {
  std::vector<int64_t> values;
  for (const Transition& t : transitions_) {
    int64_t v = 0;
    if (t.utility() || (t.guard().constant_value(constant_image(), v) && v == 0)) continue;
    v = 0;
    if (!t.priority().is_null() && !t.priority().constant_value(constant_image(), v)) return true;
    values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  // Some u above the least value with another transition at u's value or
  // above it.
  for (size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] > values.front()) return true;
  return false;
}

void CTS::relevant_transitions(const CellSet& variables, CellSet& extended,
                               std::vector<Transition*>& transitions) const {
  extended = variables;
  for (const Transition& t : transitions_) {
    CellSet written;
    t.writes(written);
    if (meets(written, variables)) {
      t.reads(extended);
      transitions.push_back(const_cast<Transition*>(&t));
    }
  }
}

}  // namespace tivak
