// Forward reachability (E (phi U psi)) and invariance (AG phi) searches.
//
// Both explore from a root copy of the initial state, filing every
// successor in the passed list the state builds and queuing the new ones
// where phi holds. The result starts as the answer at the root and grows
// (EU: the conditions of the states where psi holds are added) or shrinks
// (AG: the conditions of the states where phi fails are removed); a search
// stops early once the answer is settled and the asked number of traces
// is recorded. In a parametric job the result prunes the exploration:
// successors whose condition cannot change it are dropped at once, and
// with "restrict" the queued nodes, the node being expanded or the passed
// list are narrowed to the valuations still undecided.
//
// Node lifecycle: a node taken from the waiting list is released once its
// successors are produced (or at once when it is skipped or the search
// stops); a successor is queued or released, after its trace is recorded
// when it is a witness. Nodes still queued when the search ends are
// released before the lists go, so nothing outlives the call but the
// result, whose traces are lists of transitions (an interrupted search of
// the job's own state leaves its lists to the job, release_after_answer).

#include <memory>
#include <utility>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "properties/search_support.hpp"
#include "properties/temporal.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace property {

using namespace search;

uint64_t search::visited_count = 0;

PResult* EU::eval(PState& s0) const {
  debug_log_start("EU");
  const JobSettings& job = s0.job();
  const bool restrict_plain = job.restrict && !job.restrict_new;
  const bool restrict_new = job.restrict && job.restrict_new;
  const Property* bound =
      bound_.is_null() ? nullptr : static_cast<const Property*>(bound_.expression());

  // Cheapest first, unless the cost may fall later: the cheapest node could
  // then stay first for ever (around a cycle of negative cost) while a goal
  // waits elsewhere; breadth-first takes every node in turn.
  std::unique_ptr<WaitingList> waiting;
  if (job.has_cost && !job.falling_costs) {
    waiting = std::make_unique<CostPriorityQueue>(job);
  } else {
    waiting = std::make_unique<SimpleWaitingList>(job);
  }
  // A step limit or a transition name in the formulas: one list per tag.
  std::unique_ptr<PassedList> passed(
      make_passed(s0, *waiting, key_length(job), path_reads({&left_, &right_})));
  std::unique_ptr<PResult> c0(s0.get_rc());
  PState* root = as_state(s0.copy(nullptr));
  passed->put(root);
  waiting->put(root);

  PResult* result = s0.init_result(holds(right_, *root));
  within_bound(s0, *result);
  if (bound != nullptr && !result->is_false()) {
    std::unique_ptr<PResult> r(bound->eval(*root));
    result->conjunct(*r);
  }
  if (work_cut_short) {
    // A formula at the root was cut short: nothing is found.
    std::unique_ptr<PResult> none(s0.init_result(false));
    result->conjunct(*none);
  }

  bool explore = true;
  if (result->equals(*c0)) {
    // The root stays queued; it is released with the other queued nodes.
    result->add_trace(job.utility, root);
    explore = false;
  } else if (!holds(left_, *root)) {
    explore = false;
  }

  while (explore) {
    PWNode* n = waiting->get();
    if (n == nullptr) break;
    if (interrupted || (result->equals(*c0) && result->trace_count() >= job.ntraces)) {
      n->release();
      break;
    }
    debug_log_count("visited states");
    ++visited_count;
    PState* ns = as_state(n);
    std::unique_ptr<PResult> nrc;
    if (restrict_new) {
      nrc.reset(ns->get_rc());
      if (result->includes(*nrc)) {
        n->release();
        continue;
      }
    }

    std::unique_ptr<PWNiterator> it(n->successors());
    bool stop = false;
    while (!stop) {
      PWNode* sn = it->next();
      if (sn == nullptr) break;
      PState* s = as_state(sn);
      // The condition of s: the bound's answer, or s's own condition read
      // in place (nothing below restricts s). When the cost may fall later,
      // a state past the bound still leads to goals within it: its own
      // condition prunes, and the bound decides the witnesses only.
      std::unique_ptr<PResult> bounded(bound != nullptr ? bound->eval(*s) : nullptr);
      const PResult& condition =
          bounded != nullptr && !job.falling_costs ? *bounded : s->rc();
      if (result->includes(condition)) {
        s->release();
        continue;
      }
      debug_log_count("states_not_contained");
      const int k = passed->put(s);
      if (k == 0) debug_log_count("succ_new");
      // c: the condition narrowed by the time bound; c2: as it was before.
      // Both are needed only where psi holds, so they are made only there.
      std::unique_ptr<PResult> c;
      std::unique_ptr<PResult> c2;
      bool found = false;
      if (holds(right_, *s)) {
        c2.reset(condition.clone());
        c = bounded != nullptr ? std::move(bounded) : std::unique_ptr<PResult>(condition.clone());
        // A state past the cost bound is no witness, even where the result
        // does not include its (false) condition.
        found = within_bound(*s, *c) && !c->is_false();
      }
      if (work_cut_short) {
        // A formula or bound of s may have been cut short: s tells
        // nothing, and the search stops at the next node.
        s->release();
        break;
      }
      bool recorded = false;
      if (found) {
        result->disjunct(*c);
        if (job.restrict) {
          std::unique_ptr<PResult> neg(c->clone());
          neg->negate();
          if (restrict_plain) {
            waiting->restrict(*neg);
            if (n->restriction(*neg)) stop = true;
          } else {
            passed->add_restriction(*neg);
            if (result->includes(*nrc)) stop = true;
          }
        }
        recorded = result->equals(*c0);
      }
      if (holds(left_, *s) && k == 0 && (!found || !result->includes(*c2))) {
        // Queued witnesses (parametric case) are recorded here; the node
        // is still expanding, so recording leaves it alive.
        if (recorded) result->add_trace(job.utility, s);
        waiting->put(s);
      } else if (recorded) {
        record_and_release(*result, job.utility, s);
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }

  set_final_status(*result, job, 1, 5);
  c0.reset();
  release_stores(s0, std::move(waiting), std::move(passed));
  debug_log_stop("EU");
  return result;
}

PResult* AG::eval(PState& s0) const {
  debug_log_start("AG");
  const JobSettings& job = s0.job();
  const bool restrict_plain = job.restrict && !job.restrict_new;
  const bool restrict_new = job.restrict && job.restrict_new;

  auto waiting = std::make_unique<SimpleWaitingList>(job);
  std::unique_ptr<PassedList> passed(
      make_passed(s0, *waiting, key_length(job), path_reads({&right_})));
  std::unique_ptr<PResult> c0(s0.get_rc());
  PState* root = as_state(s0.copy(nullptr));
  passed->put(root);
  waiting->put(root);

  // phi cut short at the root by an interrupt is no violation.
  PResult* result = s0.init_result(holds(right_, *root) || work_cut_short);
  result->conjunct(*c0);

  bool explore = true;
  if (result->is_false()) {
    // The root stays queued; it is released with the other queued nodes.
    result->add_trace(job.utility, root);
    explore = false;
  }

  while (explore) {
    PWNode* n = waiting->get();
    if (n == nullptr) break;
    if (interrupted || (result->is_false() && result->trace_count() >= job.ntraces)) {
      n->release();
      break;
    }
    debug_log_count("visited states");
    PState* ns = as_state(n);
    std::unique_ptr<PResult> nrc;
    if (restrict_new) {
      nrc.reset(ns->get_rc());
      if (!result->intersects(*nrc)) {
        n->release();
        continue;
      }
    }

    std::unique_ptr<PWNiterator> it(n->successors());
    bool stop = false;
    while (!stop) {
      PWNode* sn = it->next();
      if (sn == nullptr) break;
      PState* s = as_state(sn);
      // s's own condition, read in place: nothing below restricts s.
      const PResult& c = s->rc();
      if (!result->intersects(c)) {
        s->release();
        continue;
      }
      debug_log_count("states_not_contained");
      const int k = passed->put(s);
      if (k == 0) debug_log_count("succ_new");
      if (holds(right_, *s)) {
        if (k == 0) {
          waiting->put(s);
        } else {
          s->release();
        }
        continue;
      }
      if (work_cut_short) {
        // phi may have been cut short at s: no violation is known, and the
        // search stops at the next node.
        s->release();
        break;
      }
      // The valuations that reach s leave the result.
      std::unique_ptr<PResult> neg(c.clone());
      neg->negate();
      result->conjunct(*neg);
      if (restrict_plain) {
        waiting->restrict(*neg);
        if (n->restriction(*neg)) stop = true;
      } else if (restrict_new) {
        passed->add_restriction(*neg);
        if (!result->intersects(*nrc)) stop = true;
      }
      neg.reset();
      // s is not explored further: phi fails there.
      if (result->is_false()) {
        record_and_release(*result, job.utility, s);
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }

  set_final_status(*result, job, 0, 4);
  c0.reset();
  release_stores(s0, std::move(waiting), std::move(passed));
  debug_log_stop("AG");
  return result;
}

}  // namespace property
}  // namespace tivak
