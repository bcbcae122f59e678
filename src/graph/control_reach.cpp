#include "graph/control_reach.hpp"

#include <memory>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "graph/state_graph.hpp"
#include "graph/waiting_gn.hpp"
#include "model/cts.hpp"
#include "properties/control_result.hpp"
#include "properties/search_support.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/pstate.hpp"
#include "states/strategy_map.hpp"

namespace tivak {

uint64_t synthesis_nodes = 0;
uint64_t synthesis_updates = 0;

namespace property {

using search::as_state;
using search::holds;

ControlReach::ControlReach(SExpression left, SExpression right, int kind, int line)
    : TemporalProperty(left, right, line), kind_(kind) {}

std::string ControlReach::to_string() const {
  return std::string(kind_ == 1 ? "safety " : "") + "control (" + left_.to_string() + " U " +
         right_.to_string() + ")";
}

bool ControlReach::is_control() const { return kind_ != 2; }

namespace {

// With time, a transition that its allow condition holds back keeps its
// deadline, where time stops unless another transition fires: the games
// do not read such stops (they let the environment pick the held
// transition's date, or counted a stop where the environment moves), so a
// timed game on a model with such a transition is refused at its line.
void refuse_held_deadlines(const JobSettings& job, int line) {
  if (job.mode == 0) return;
  const Transition* const* ts = job.cts->transition_array();
  for (uint32_t i = 0; i < job.cts->ntrans(); ++i) {
    const Transition& t = *ts[i];
    if (t.utility() || t.interval().upper_infinite() || t.allow().is_null() ||
        t.allow().equals_constant(1))
      continue;
    fatal_line(line, "the games cannot tell where a run stops at the deadline of a transition "
                     "held back by its allow condition (" +
                         t.name() + "): they are not available on this model");
  }
}

}  // namespace

PResult* ControlReach::eval(PState& s0) const {
  search::refuse_path_reads(left_, right_, line(), "record the transition in a variable");
  refuse_held_deadlines(s0.job(), line());
  debug_log_start("ControlReach");
  const JobSettings& job = s0.job();
  // A game explores depth-first whatever the order asked for: its goals
  // are met early on and their winning parts carried back once along each
  // path, where breadth-first carries every new goal back through a wide
  // graph again (games up to ten times slower), and meets the larger
  // zones first, whose cost functions take far more pieces (priced games
  // tens of times slower, and values marked as bounds that depth-first
  // finds exact). The answer does not depend on the order.
  WaitingListGN forward(job, 1);
  PriorityQueueGN<LtBackGNHistory> backward(job);
  std::unique_ptr<PassedGN> store(s0.init_passed_gn(forward, backward));
  const int region_kind = store->region_kind();

  PResult* r = nullptr;
  GraphNode* root = nullptr;
  bool stopped = false;
  if (holds(right_, s0)) {
    r = s0.init_result(true);
  } else if (!holds(left_, s0)) {
    // The run starts outside the left operand: nothing to win.
    r = job.has_cost ? s0.init_cost_result() : s0.init_result(false);
  } else {
    // The store never replaces the node made from the initial state, so
    // `root` stays valid.
    root = store->put(s0.copy(nullptr), nullptr, false);
    ++synthesis_nodes;
    r = job.has_cost ? s0.init_cost_result() : s0.init_result(false);
    forward.add(root);
    while (!forward.empty() || !backward.empty()) {
      if (interrupted) {
        stopped = true;
        break;
      }
      if (GraphNode* n = backward.get()) {
        // A node whose state is not expanded yet (it replaced nodes whose
        // edges it holds) lacks the moves of its other valuations: an
        // environment's move missing would let them win. It comes back
        // once expanded.
        if (!n->expanded()) continue;
        // A backward step bounds the work as an expansion does (fuzzing
        // builds): a priced game with a negative rate may update forever.
        fuzz_bound_state();
        const bool changed =
            kind_ == 1 ? n->state()->update_safety(*n) : n->state()->update_reach(*n);
        if (work_cut_short) {
          stopped = true;
          break;
        }
        if (!changed) continue;
        debug_log_count("winning updates");
        ++synthesis_updates;
        for (const PredInfo& in : n->predecessors()) {
          for (SuccInfo& e : in.node->successors())
            if (e.node == n) n->clear_pending(e);
          backward.add(in.node);
        }
        if (n == root) r = root->update_result(r);
        continue;
      }
      // Forward step. The store may replace the expanded node while its
      // successors are put: `from` then holds the replacement.
      GraphNode* from = forward.get();
      GraphNode* const expanding = from;
      bool marked = false;
      {
        std::unique_ptr<PWNiterator> it(from->state()->successors());
        while (PWNode* s = it->next()) {
          const bool goal = holds(right_, *as_state(s));
          const bool explore = !goal && holds(left_, *as_state(s));
          GraphNode* m = store->put(s, &from, goal);
          if (m->state() == s) {
            ++synthesis_nodes;
            if (explore) forward.add(m);
          } else {
            // Not adopted, goal or not: the state is the caller's.
            s->release();
          }
          if (m->is_winning()) marked = true;
        }
      }
      if (work_cut_short) {
        // The expansion was cut short: its edges are incomplete, and no
        // winning part may be computed from them.
        stopped = true;
        break;
      }
      // A replacement of the node is expanded on its own turn.
      if (from == expanding) from->set_expanded();
      if (marked) backward.add(from);
    }
  }
  // The verdict once more from the root as it ends: a representation may
  // mark it as a bound for work done after the root last changed.
  if (root != nullptr && root->is_winning()) r = root->update_result(r);
  if (stopped) r->set_status(kind_ == 1 ? 0 : 1);
  // Stopped, the verdict is printed before the strategy is collected from
  // the graph, which then waits for the answer.
  PResult* result =
      stopped && search::release_waits_for_answer(s0)
          ? new ControlResult(r, kind_ != 1, std::move(store), *job.cts)
          : new ControlResult(r, kind_ != 1, store->strategy(stopped), *job.cts, stopped);
  store.reset();
  if (root != nullptr)
    search::release_after_answer(s0, [root, region_kind] { release_game_graph(root, region_kind); });
  debug_log_stop("ControlReach");
  return result;
}

ControlReach* ControlReach::copy(CTS& target) const {
  SExpression l = left_.copy(target);
  return new ControlReach(l, right_.copy(target), kind_, line());
}
ControlReach* ControlReach::abstract_copy(CTS& target, const CellSet& kept) const {
  SExpression l = left_.abstract_copy(target, kept);
  return new ControlReach(l, right_.abstract_copy(target, kept), kind_, line());
}
ControlReach* ControlReach::instantiate(CTS& target, uint32_t index, int64_t value) const {
  SExpression l = left_.instantiate(target, index, value);
  return new ControlReach(l, right_.instantiate(target, index, value), kind_, line());
}
ControlReach* ControlReach::eliminate_references(CTS& target, const Bindings& bindings) const {
  SExpression l = left_.eliminate_references(target, bindings);
  return new ControlReach(l, right_.eliminate_references(target, bindings), kind_, line());
}

}  // namespace property

void release_game_graph(GraphNode* root, int region_kind) {
  // Every node is reachable from the root: nodes are made only for the
  // successors of expanded nodes.
  release_state_graph(root, region_kind);
}

}  // namespace tivak
