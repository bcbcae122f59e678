#include "graph/backward_mincost.hpp"

#include <memory>
#include <string>

#include "cost/bvzone.hpp"
#include "cost/cost_eu.hpp"
#include "cost/dresult.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "graph/state_graph.hpp"
#include "graph/waiting_gn.hpp"
#include "language/property.hpp"
#include "model/cts.hpp"
#include "properties/control_result.hpp"
#include "properties/search_support.hpp"
#include "states/cost_result_maker.hpp"
#include "states/job_settings.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace property {

using namespace search;

BackwardMincost::BackwardMincost(SExpression left, SExpression right, int line)
    : TemporalProperty(left, right, line) {}

std::string BackwardMincost::to_string() const {
  return "backward mincost (" + left_.to_string() + " U " + right_.to_string() + ")";
}

namespace {

// Only backward zones carry reach-cost functions. Without costs the states
// are plain zones: every run costs 0, which the forward search answers; on
// a stopwatch model the states are cost zones as polyhedra, whose cost
// dimension the forward search reads.
bool backward_applies(const PState& s0) {
  return s0.job().has_cost && dynamic_cast<const BVZone*>(&s0) != nullptr;
}

// The value a goal state starts with: the cost limit on it, when the search
// answers one (the run may then cost that much), else 0.
int32_t goal_value(const property::CostLimit* limit, const BVZone& s) {
  if (limit == nullptr) return 0;
  const int64_t b = limit->bound().evaluate(s.bytes(), s.constant_memory()).to_integer();
  if (b < -time_bound::max_finite_value || b > time_bound::max_finite_value)
    fatal_at_site("overflow in converting int to DBM coefficient: " + std::to_string(b));
  return int32_t(b);
}

// Sets the goal value of s when it is a goal; returns whether it is.
bool mark_goal(const SExpression& right, const property::CostLimit* limit, PState& s) {
  if (!holds(right, s)) return false;
  auto* z = static_cast<BVZone*>(&s);
  z->set_goal_value(goal_value(limit, *z));
  return true;
}

// One backward search from s0, where the left operand holds (and which is
// no goal unless goes_past_goal). Node lifecycle: the store adopts (and pins)
// the state of every new node; a successor that joins an existing node is
// released at once. Nothing is deleted while the search runs but the nodes
// the store replaces; the whole graph is released at the end (after the
// answer is printed when the search was interrupted). `answer` receives
// the initial node each time its function changes, and once more when the
// search ends.
template <class Answer>
void backward_search(const SExpression& left, const SExpression& right,
                     const property::CostLimit* limit, PState& s0, Answer answer) {
  const JobSettings& job = s0.job();
  // When the cost may fall later, goals where the left operand holds are
  // explored as the other states are, and their functions take in what
  // lies beyond them.
  const bool past_goals = job.falling_costs;
  PriorityQueueGN<LtBVZones> forward(job);
  PriorityQueueGN<LtBackGN> backward(job);
  std::unique_ptr<PassedGN> store(s0.init_passed_gn(forward, backward));
  PState* start = as_state(s0.copy(nullptr));
  GraphNode* initial = store->put(start, nullptr, mark_goal(right, limit, *start));
  forward.add(initial);
  while (!forward.empty() || !backward.empty()) {
    if (interrupted) break;
    if (GraphNode* n = forward.get()) {
      debug_log_start("fwd");
      // The store may replace n while its successors are put: `from` then
      // holds the replacement.
      GraphNode* from = n;
      bool good = false;
      std::unique_ptr<PWNiterator> it(n->state()->successors());
      while (PWNode* tn = it->next()) {
        PState* s = as_state(tn);
        const bool goal = mark_goal(right, limit, *s);
        GraphNode* m = store->put(s, &from, goal);
        const bool adopted = m->state() == s;
        if ((!goal || past_goals) && adopted && holds(left, *s)) forward.add(m);
        if (!adopted) s->release();
        good = good || m->is_winning();
        // A formula cut short by an interrupt tells nothing: stop here.
        if (work_cut_short) break;
      }
      it.reset();
      if (good) backward.add(from);
      debug_log_stop("fwd");
      continue;
    }
    GraphNode* m = backward.get();
    fuzz_bound_state();  // as in ControlReach
    debug_log_start("bwd");
    const bool changed = m->state()->update_reach(*m);
    // Cut short, the update changed nothing: the search stops.
    if (work_cut_short) {
      debug_log_stop("bwd");
      break;
    }
    if (changed) {
      for (const PredInfo& in : m->predecessors()) {
        for (SuccInfo& e : in.node->successors())
          if (e.node == m) m->clear_pending(e);
        backward.add(in.node);
      }
      if (m == initial) answer(*initial, *store, false);
    }
    debug_log_stop("bwd");
  }
  answer(*initial, *store, true);
  store.reset();
  search::release_after_answer(s0, [initial] { release_state_graph(initial); });
}

// The controller's verdict with the strategy of an empty store: no node
// is taken.
PResult* without_strategy(PState& s0, PResult* verdict) {
  const JobSettings& job = s0.job();
  PriorityQueueGN<LtBVZones> forward(job);
  PriorityQueueGN<LtBackGN> backward(job);
  const std::unique_ptr<PassedGN> store(s0.init_passed_gn(forward, backward));
  return new ControlResult(verdict, true, store->strategy(), *job.cts);
}

}  // namespace

bool BackwardMincost::searches_backward(const PState& s0) { return backward_applies(s0); }

PResult* BackwardMincost::out_of_reach(PState& s0) const {
  search::refuse_path_reads(left_, right_, line(), "check without the option zones");
  PResult* verdict = s0.init_cost_result();
  set_final_status(*verdict, s0.job(), 1, 5);
  return without_strategy(s0, verdict);
}

PResult* BackwardMincost::eval(PState& s0) const {
  const JobSettings& job = s0.job();
  if (!backward_applies(s0)) {
    const std::unique_ptr<CostEU> f(
        new CostEU(left_.copy(*job.cts), right_.copy(*job.cts), line()));
    return f->eval(s0);
  }
  search::refuse_path_reads(left_, right_, line(), "check without the option zones");
  debug_log_start("BackwardMincost");
  PResult* result = nullptr;
  const bool at_once = holds(right_, s0);
  if ((at_once && !goes_past_goal(left_, s0)) || !holds(left_, s0)) {
    // The goal holds at once: the least cost is 0, as forwards; or the run
    // starts outside the left operand: no run qualifies, and the cost stays
    // undefined. No node is stored.
    PResult* verdict = at_once ? cost_result_maker().make(Avalue(0)) : s0.init_cost_result();
    result = without_strategy(s0, verdict);
  } else {
    PResult* verdict = s0.init_cost_result();
    backward_search(left_, right_, nullptr, s0,
                    [&](GraphNode& initial, PassedGN& store, bool last) {
                      if (!last) {
                        verdict = initial.update_result(verdict);
                        return;
                      }
                      set_final_status(*verdict, job, 1, 5);
                      // The controller's verdict, with the store's strategies
                      // (backward zones record none).
                      result = new ControlResult(verdict, true, store.strategy(interrupted),
                                                 *job.cts, interrupted);
                    });
  }
  debug_log_stop("BackwardMincost");
  return result;
}

TIVAK_TWO_HANDLE_COPIES(BackwardMincost)

// --- cost limits ---------------------------------------------------------------------------

BackwardCostLimit::BackwardCostLimit(SExpression left, SExpression right, SExpression cost_bound,
                                     int line)
    : EU(left, right, cost_bound, line) {}

// Each goal starts at the value of its limit, so the initial node's value
// at the origin is the largest margin by which a run stays within the
// limit: a limit `cost <= c` holds when the margin is at least 0 and
// reached, `cost < c` when it is above 0 (values are whole numbers).
PResult* BackwardCostLimit::eval(PState& s0) const {
  const JobSettings& job = s0.job();
  const CTS* model = job.cts;
  if (!backward_applies(s0) || model->cost_rate_expression().is_null()) return EU::eval(s0);
  search::refuse_path_reads(left_, right_, line(), "check without the option zones");
  debug_log_start("BackwardCostLimit");
  const auto* limit = static_cast<const CostLimit*>(bound_.expression());
  const time_bound within = limit->strict() ? time_bound(1, false) : time_bound::le_zero;
  PResult* result = nullptr;
  if (holds(right_, s0) && !goes_past_goal(left_, s0)) {
    // The goal at once, at cost 0.
    const int32_t b = goal_value(limit, static_cast<const BVZone&>(s0));
    result = s0.init_result(time_bound(b, true) >= within);
    if (result->is_true()) result->append_trace(Trace{});
  } else if (!holds(left_, s0)) {
    result = s0.init_result(false);
  } else {
    backward_search(left_, right_, limit, s0, [&](GraphNode& initial, PassedGN&, bool last) {
      if (!last) return;
      const time_bound margin = BVZone::function_of(initial).cost_at_origin();
      result = s0.init_result(margin >= within);
      // No run is recorded: the trace prints as "No trace.". A margin found
      // before an interrupt is one some run keeps; none may be found yet.
      if (!result->is_true()) set_final_status(*result, job, 1, 5);
    });
  }
  debug_log_stop("BackwardCostLimit");
  return result;
}

BackwardCostLimit* BackwardCostLimit::copy(CTS& target) const {
  SExpression l = left_.copy(target);
  SExpression r = right_.copy(target);
  return new BackwardCostLimit(l, r, bound_.copy(target), line());
}

BackwardCostLimit* BackwardCostLimit::abstract_copy(CTS& target, const CellSet& kept) const {
  SExpression l = left_.abstract_copy(target, kept);
  SExpression r = right_.abstract_copy(target, kept);
  return new BackwardCostLimit(l, r, bound_.abstract_copy(target, kept), line());
}

BackwardCostLimit* BackwardCostLimit::instantiate(CTS& target, uint32_t index,
                                                  int64_t value) const {
  SExpression l = left_.instantiate(target, index, value);
  SExpression r = right_.instantiate(target, index, value);
  return new BackwardCostLimit(l, r, bound_.instantiate(target, index, value), line());
}

BackwardCostLimit* BackwardCostLimit::eliminate_references(CTS& target,
                                                           const Bindings& bindings) const {
  SExpression l = left_.eliminate_references(target, bindings);
  SExpression r = right_.eliminate_references(target, bindings);
  return new BackwardCostLimit(l, r, bound_.eliminate_references(target, bindings), line());
}


}  // namespace property
}  // namespace tivak
