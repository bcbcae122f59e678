#include "graph/backward_mincost.hpp"

#include <memory>

#include "cost/bvzone.hpp"
#include "cost/cost_eu.hpp"
#include "cost/dresult.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "graph/state_graph.hpp"
#include "graph/waiting_gn.hpp"
#include "properties/control_result.hpp"
#include "properties/search_support.hpp"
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

// Node lifecycle: the store adopts (and pins) the state of every new node;
// a successor that joins an existing node is released at once. Nothing is
// deleted while the search runs but the nodes the store replaces; the
// whole graph is released at the end (after the answer is printed when the
// search was interrupted).
PResult* BackwardMincost::eval(PState& s0) const {
  const JobSettings& job = s0.job();
  // Only backward zones carry reach-cost functions. Without costs the
  // states are plain zones: every run costs 0, which the forward search
  // answers; on a stopwatch model the states are cost zones as polyhedra,
  // whose cost dimension the forward search reads.
  if (!job.has_cost || dynamic_cast<const BVZone*>(&s0) == nullptr) {
    const std::unique_ptr<CostEU> f(
        new CostEU(left_.copy(*job.cts), right_.copy(*job.cts), line()));
    return f->eval(s0);
  }
  debug_log_start("BackwardMincost");
  PriorityQueueGN<LtBVZones> forward(job);
  PriorityQueueGN<LtBackGN> backward(job);
  std::unique_ptr<PassedGN> store(s0.init_passed_gn(forward, backward));

  const bool at_once = holds(right_, s0);
  if (at_once || !holds(left_, s0)) {
    // The goal holds at once: true; or the run starts outside the left
    // operand: no run qualifies, and the cost stays undefined. No node is
    // stored.
    PResult* verdict = at_once ? s0.init_result(true) : s0.init_cost_result();
    PResult* result = new ControlResult(verdict, true, store->strategy(), *job.cts);
    store.reset();
    debug_log_stop("BackwardMincost");
    return result;
  }

  GraphNode* initial = store->put(s0.copy(nullptr), nullptr, false);
  PResult* verdict = s0.init_cost_result();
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
        const bool goal = holds(right_, *s);
        GraphNode* m = store->put(s, &from, goal);
        const bool adopted = m->state() == s;
        if (!goal && adopted && holds(left_, *s)) forward.add(m);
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
    if (m->state()->update_reach(*m)) {
      for (const PredInfo& in : m->predecessors()) {
        for (SuccInfo& e : in.node->successors())
          if (e.node == m) m->clear_pending(e);
        backward.add(in.node);
      }
      if (m == initial) verdict = initial->update_result(verdict);
    }
    debug_log_stop("bwd");
  }

  set_final_status(*verdict, job, 1, 5);
  // The controller's verdict, with the store's strategies (backward zones
  // record none).
  PResult* result = new ControlResult(verdict, true, store->strategy(), *job.cts);
  store.reset();
  search::release_after_answer(s0, [initial] { release_state_graph(initial); });
  debug_log_stop("BackwardMincost");
  return result;
}

TIVAK_TWO_HANDLE_COPIES(BackwardMincost)

}  // namespace property
}  // namespace tivak
