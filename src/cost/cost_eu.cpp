#include "cost/cost_eu.hpp"

#include <memory>

#include "cost/cvsclass_sp.hpp"
#include "cost/cvsclass_sp_passed.hpp"
#include "cost/cvscpoly.hpp"
#include "cost/dresult.hpp"
#include "cost/priority_queue.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "properties/search_support.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"

namespace tivak {
namespace property {

using namespace search;

CostEU::CostEU(SExpression left, SExpression right, int line)
    : TemporalProperty(left, right, line) {}

std::string CostEU::to_string() const {
  return "mincost E (" + left_.to_string() + " U " + right_.to_string() + ")";
}

bool CostEU::uses_cost() const { return true; }

namespace {

// The passed list of the search: split cost classes cover a node by the
// union of the stored ones (PassedCostPieces); polyhedral cost classes
// compare polyhedra one by one and drop the stored ones a new class
// includes (PassedRInc), rather than merge them into unions, whose
// merging tests cost several times the inclusion tests and cover no more
// classes here; every other representation keeps its own list.
std::unique_ptr<PassedList> least_cost_passed(PState& s0, WaitingList& waiting,
                                              uint32_t key_length, PassedByTag::Tagging reads) {
  const bool pieces = dynamic_cast<const CVSClassSp*>(&s0) != nullptr;
  const bool polyhedra = dynamic_cast<const CVSCPoly*>(&s0) != nullptr;
  if ((!pieces && !polyhedra) || s0.job().convergence == 4)
    return make_passed(s0, waiting, key_length, reads);
  WaitingList* w = &waiting;
  PassedByTag::Factory make = [w, key_length, pieces]() -> PassedList* {
    if (pieces) return new PassedCostPieces(*w, key_length);
    return new PassedRInc(false, *w, key_length);
  };
  if (!reads.depth && !reads.fired) return std::unique_ptr<PassedList>(make());
  return std::make_unique<PassedByTag>(make, reads);
}

}  // namespace

// Node lifecycle: a node taken from the queue is released once its
// successors are produced, or at once when it is a goal (after its trace
// is recorded) or the search stops; a successor is queued or released.
// Nodes still queued when the search ends are released before the lists
// go.
PResult* CostEU::eval(PState& s0) const {
  debug_log_start("CostEU");
  const JobSettings& job = s0.job();
  std::unique_ptr<CostResult> result(static_cast<CostResult*>(s0.init_cost_result()));
  result->set_status(1);

  PState* start = as_state(s0.copy(nullptr));
  auto waiting = std::make_unique<PriorityQueue<LtNodesCost>>(job);
  std::unique_ptr<PassedList> passed(
      least_cost_passed(s0, *waiting, key_length(job), path_reads({&left_, &right_})));
  passed->put(start);
  waiting->put(start);

  // When the cost may fall later, a run may go on from a goal through the
  // left operand to a cheaper goal: goals are explored as the other states
  // are, and each improvement replaces the one trace. Without a bound from
  // the order (no heuristic bounds what is still to come, or parameters)
  // every state is taken; with one, the states whose cost plus heuristic
  // is below the best goal found.
  const bool falling = job.falling_costs;
  const bool parametric = is_parametric(job);
  const bool unbounded = falling && (job.cts->cost_heuristic().is_null() || parametric);
  if (holds(right_, *start) && !goes_past_goal(left_, *start)) {
    std::unique_ptr<PResult> r(start->cost_result());
    result->update(static_cast<const DResult&>(*r), false);
    // The start stays queued; it is released with the other queued nodes.
    result->add_trace(job.utility, start);
  } else if (holds(left_, *start)) {
    while (PWNode* n = waiting->get()) {
      const bool go =
          !interrupted &&
          (unbounded || result->is_undefined() ||
           (falling ? n->cost() + n->heuristic() < result->cost()
                    : result->cost() == n->cost() &&
                          (parametric || result->trace_count() < job.ntraces)));
      if (!go) {
        n->release();
        break;
      }
      PState* s = as_state(n);
      bool changed = false;
      if (holds(right_, *s)) {
        std::unique_ptr<PResult> r(s->cost_result());
        changed =
            result->update(static_cast<const DResult&>(*r), job.ntraces > 1) && !work_cut_short;
        if (!goes_past_goal(left_, *s)) {
          const bool freed = changed && (falling ? result->replace_last_trace(job.utility, s)
                                                 : result->add_trace(job.utility, s));
          if (!freed) s->release();
          continue;
        }
      }
      std::unique_ptr<PWNiterator> it(n->successors());
      while (PWNode* tn = it->next()) {
        PState* t = as_state(tn);
        const int a = passed->put(t);
        // When the cost may fall, a covered goal is no cheaper than the goal
        // covering it, and no trace but the cheapest is kept: only new
        // states go on.
        const bool queue = a == 0 ? holds(right_, *t) || holds(left_, *t)
                                  : !falling && holds(right_, *t);
        if (work_cut_short) {
          // A formula of t may have been cut short: t tells nothing, and
          // the search stops at the next node.
          t->release();
          break;
        }
        if (queue) {
          waiting->put(t);
        } else {
          t->release();
        }
      }
      it.reset();
      // A goal explored on (the cost may fall).
      const bool freed = changed && result->replace_last_trace(job.utility, s);
      if (!freed) n->release();
    }
  }

  set_final_status(*result, job, 1, 5);
  release_stores(s0, std::move(waiting), std::move(passed));
  debug_log_stop("CostEU");
  return result.release();
}

TIVAK_TWO_HANDLE_COPIES(CostEU)

}  // namespace property
}  // namespace tivak
