// Inevitability (A (phi U psi)) and leads-to (phi --> psi) searches.
//
// Both look for bad nodes: states from which some run avoids psi for ever
// (time diverges there, phi fails on the way, the run closes a cycle, it
// deadlocks, or, under the time bound of an AF or EG with an interval, it
// stops at the bound), and remove from the answer the condition under
// which each bad node is reachable (for a stop at the bound, where a state
// of the node stops; the node is explored on for the other valuations).
// The search for cycles is depth-first whatever the job's exploration
// order (a breadth-first order meets a state again off its own path, where
// no cycle shows): a node equal to one on its own path closes a cycle; a
// node that a finished node covers is given up (what stops in it stops in
// the node covering it); the others are explored (search::LivenessPath,
// whose path is bounded, the bound doubled at each restart from the root,
// where the states may be infinitely many).
// Nodes are classified when they are taken from the waiting list, not when
// they are produced.
//
// Node lifecycle: every node taken is either released, expanded (then it
// is pinned on the path, and released when its exploration is finished),
// moved to the free side (leads-to), or handed to the trace recording.
// Nodes still queued when a search stops are released before the path.

#include <memory>
#include <utility>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "numeric/polyhedron.hpp"
#include "properties/search_support.hpp"
#include "properties/temporal.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/presult.hpp"
#include "states/vsstate.hpp"
#include "states/vszpoly.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace property {

using namespace search;

namespace {

// Depth-first whatever the job says: the cycle search needs it.
constexpr int32_t depth_first = 1;

// The valuations `bad` (taken over) under which some run through node n
// avoids psi leave the result; the waiting lists are restricted by what
// remains ("restrict"). When the result becomes false, the run to n is
// recorded and n is handed to the recording: returns true, n is gone.
bool exclude(PState& n, std::unique_ptr<PResult> bad, PResult& result, WaitingList* first,
             WaitingList* second) {
  const JobSettings& job = n.job();
  bad->negate();
  result.conjunct(*bad);
  if (job.restrict) {
    first->restrict(*bad);
    if (second != nullptr) second->restrict(*bad);
  }
  bad.reset();
  if (!result.is_false()) return false;
  if (!result.add_trace(job.utility, &n)) n.release();
  return true;
}

// The valuations under which the bad node n is reachable leave the result
// (exclude). n is given up.
void handle_bad_node(PState* n, PResult& result, WaitingList* first, WaitingList* second) {
  if (work_cut_short) {
    // A formula cut short by the interrupt, or an expansion it ended, may
    // be all that makes n bad: n is given up and the search stops.
    n->release();
    return;
  }
  if (!exclude(*n, std::unique_ptr<PResult>(n->get_rc()), result, first, second)) n->release();
}

// Where a state of n stops at the bound, a run stops without psi. Returns
// true when that holds for every valuation of n: n is bad, as a deadlock.
// Otherwise the valuations where it holds leave the result (exclude) and n
// is explored further; returns false, or true when that made the result
// false and n went to the trace recording (`recorded` set).
bool stops_at_bound(PState& n, const RunBound& bound, PResult& result, WaitingList& waiting,
                    bool& recorded) {
  std::unique_ptr<PResult> stop(n.stops_at_bound(bound));
  if (stop->is_false() || work_cut_short) return false;
  if (stop->includes(n.rc())) return true;
  recorded = exclude(n, std::move(stop), result, &waiting, nullptr);
  return recorded;
}

// Over timing parameters, the valuations of n under which no transition can
// fire: a transition that its allow condition holds back keeps its
// deadline, so time stops there for those valuations and the run with it,
// as at a deadlock, while other valuations go on.
std::unique_ptr<PResult> stuck_valuations(VSState& v) {
  PState& n = v;
  std::unique_ptr<PResult> firable(n.init_result(false));
  for (uint32_t k = 0; k < v.enabled_count(); ++k) {
    if (!v.allows(k)) continue;
    std::unique_ptr<PResult> f(n.fire_constraint(v.enabled_transition(k)->id()));
    firable->disjunct(*f);
  }
  firable->negate();
  std::unique_ptr<PResult> stuck(n.get_rc());
  stuck->conjunct(*firable);
  return stuck;
}

// Whether a transition of the model that its allow condition holds back is
// enabled in v. Without one the transition with the earliest deadline can
// always fire (the observers of a bound stop runs through stops_at_bound).
bool holds_one_back(VSState& v) {
  for (uint32_t k = 0; k < v.enabled_count(); ++k)
    if (!v.enabled_transition(k)->utility() && !v.allows(k)) return true;
  return false;
}

// Where a transition that its allow condition holds back is enabled in n,
// a run stops in n when that transition reaches its deadline while nothing
// else can fire. Without timing parameters n is bad when some state of it
// stops (sets `bad`); over parameters the valuations under which one stops
// leave the result (exclude) and n is explored further: returns true when
// that made the result false and n went to the trace recording, and sets
// `bad` when it stops for every valuation. Zones find the stopping states
// exactly; a class that cannot tell them from the others refuses the
// check at `line` (over parameters the classes know only the valuations
// under which nothing fires at all, stuck_valuations).
bool held_back_stops(PState& n, PResult& result, WaitingList* first, WaitingList* second,
                     int line, bool& bad) {
  bad = false;
  const JobSettings& job = n.job();
  auto* v = job.mode == 0 ? nullptr : dynamic_cast<VSState*>(&n);
  if (v == nullptr || !holds_one_back(*v)) return false;
  auto refuse = [&] {
    fatal_line(line, std::string("this check cannot tell here whether a run stops where a "
                                 "transition held back by its allow condition reaches its "
                                 "deadline") +
                         (!job.zones ? ": check with the option zones" : ": not available for now"));
  };
  if (job.mode < 3) {
    const int stop = v->held_back_stop();
    if (stop == 2) refuse();
    bad = stop == 1;
    return false;
  }
  std::unique_ptr<PResult> stuck;
  if (auto* z = dynamic_cast<VSZPoly*>(v)) {
    Polyhedron region = z->stopped_region();
    region.remove_higher_space_dimensions(job.cts->nparams());
    const std::unique_ptr<PResult> rc(n.get_rc());
    stuck.reset(new PRPoly(region));
    stuck->conjunct(*rc);
  } else {
    stuck = stuck_valuations(*v);
    if (!stuck->includes(n.rc())) refuse();
  }
  if (work_cut_short || stuck->is_false()) return false;
  if (stuck->includes(n.rc())) {
    bad = true;
    return false;
  }
  return exclude(n, std::move(stuck), result, first, second);
}

// Queues every successor of n; false when n has none (a deadlock).
bool queue_successors(PState& n, WaitingList& waiting) {
  std::unique_ptr<PWNiterator> it(n.successors());
  bool any = false;
  while (PWNode* s = it->next()) {
    waiting.put(s);
    any = true;
  }
  return any;
}

}  // namespace

PResult* AU::eval(PState& s0) const {
  const JobSettings& job = s0.job();
  const RunBound* bound = run_bound();
  std::unique_ptr<WaitingList> waiting_list(new SimpleWaitingList(job, depth_first));
  WaitingList& waiting = *waiting_list;
  std::unique_ptr<LivenessPath> path_owner(
      new LivenessPath(s0, waiting, key_length(job), path_reads({&left_, &right_})));
  LivenessPath& path = *path_owner;

  PResult* result = s0.get_rc();
  result->set_status(3);
  // The valuations for which some node satisfying psi was met.
  std::unique_ptr<PResult> reached(s0.init_result(false));

  waiting.put(s0.copy(nullptr));

  while (!result->is_false() && !interrupted) {
    PState* n = as_state(waiting.get());
    if (n == nullptr) {
      if (!path.restart()) break;
      waiting.put(s0.copy(nullptr));
      continue;
    }
    const LivenessPath::Verdict v = path.classify(*n);

    if (holds(right_, *n)) {
      std::unique_ptr<PResult> t(n->init_result(true));
      reached->disjunct(*t);
      n->release();
      continue;
    }

    bool bad = n->time_divergent() || !holds(left_, *n) || v == LivenessPath::cycle;
    if (!bad) {
      // A node's own stops at the bound come first: a covering node need
      // not stop where it does (one of higher priority than the transition
      // fired last may fire at the bound in the cover, not in n).
      bool recorded = false;
      if (bound != nullptr && stops_at_bound(*n, *bound, *result, waiting, recorded)) {
        if (recorded) continue;
        handle_bad_node(n, *result, &waiting, nullptr);
        continue;
      }
      if (v == LivenessPath::covered) {
        n->release();
        continue;
      }
      bool stopped = false;
      if (held_back_stops(*n, *result, &waiting, nullptr, line(), stopped)) continue;
      if (!stopped && path.defer()) {
        n->release();
        continue;
      }
      bad = stopped || !queue_successors(*n, waiting);
      if (!bad) {
        // An expanded node stays on the path until its successors are done.
        path.expanded(*n);
        continue;
      }
    }
    handle_bad_node(n, *result, &waiting, nullptr);
  }

  result->conjunct(*reached);
  reached.reset();
  set_final_status(*result, job, 3, 5);

  release_after_answer(s0, [waiting_list = std::move(waiting_list),
                            path_owner = std::move(path_owner)]() mutable {
    drain(*waiting_list);
    path_owner->release_path();
    path_owner.reset();
    waiting_list.reset();
  });
  return result;
}

PResult* LT::eval(PState& s0) const {
  const JobSettings& job = s0.job();
  const uint32_t length = key_length(job);
  // Free side: no obligation pending; a reachability search in the job's
  // order. Obligation side: phi has held and psi has not yet; the
  // depth-first cycle search. A node of the free side starts an obligation
  // or is discharged by what both formulas say of it, so one covers another
  // only when their paths agree on what phi reads and on the transition
  // fired last when psi reads it (psi's step limit counts from the start
  // of the obligation, at depth 0 for both).
  // Where the states may be infinitely many (timing parameters, speeds
  // other than 1) the free side explores breadth-first: depth-first could
  // follow one infinite branch for ever, or not, as the written order of
  // the transitions decides.
  std::unique_ptr<WaitingList> free_list(
      job.mode >= 2 ? new SimpleWaitingList(job, 0) : new SimpleWaitingList(job));
  WaitingList& free_waiting = *free_list;
  PassedByTag::Tagging free_reads = path_reads({&left_});
  free_reads.fired = free_reads.fired || path_reads({&right_}).fired;
  std::unique_ptr<PassedList> free_passed(make_passed(s0, free_waiting, length, free_reads));
  std::unique_ptr<WaitingList> obligation_list(new SimpleWaitingList(job, depth_first));
  WaitingList& obligation_waiting = *obligation_list;
  std::unique_ptr<LivenessPath> obligation_owner(
      new LivenessPath(s0, obligation_waiting, length, path_reads({&right_})));
  LivenessPath& obligation = *obligation_owner;

  PResult* result = s0.get_rc();
  result->set_status(0);

  // A restart of the obligation search (LivenessPath::restart) explores the
  // free side again too: it starts the obligations.
  auto start = [&] {
    PState* root = as_state(s0.copy(nullptr));
    free_passed->put(root);
    if (holds(left_, *root)) {
      obligation_waiting.put(root);
    } else {
      free_waiting.put(root);
    }
  };
  start();

  while (!result->is_false() && !interrupted) {
    if (PState* n = as_state(obligation_waiting.get())) {
      const LivenessPath::Verdict v = obligation.classify(*n);
      if (holds(right_, *n)) {
        if (v == LivenessPath::covered) {
          n->release();
        } else {
          // Discharged: it continues whole on the free side, filed there
          // unless the free list knows it already (an obligation's start is
          // filed there too): a merge list of split classes cuts from a
          // node the pieces it holds, which would leave the node without
          // successors.
          obligation.finished(*n);
          if (!free_passed->covers(*n)) free_passed->put(n);
          free_waiting.put(n);
        }
        continue;
      }
      bool bad = n->time_divergent() || v == LivenessPath::cycle;
      if (!bad) {
        if (v == LivenessPath::covered) {
          n->release();
          continue;
        }
        bool stopped = false;
        if (held_back_stops(*n, *result, &obligation_waiting, &free_waiting, line(), stopped))
          continue;
        if (!stopped && obligation.defer()) {
          n->release();
          continue;
        }
        bad = stopped || !queue_successors(*n, obligation_waiting);
        if (!bad) {
          obligation.expanded(*n);
          continue;
        }
      }
      handle_bad_node(n, *result, &obligation_waiting, &free_waiting);
      continue;
    }

    PState* n = as_state(free_waiting.get());
    if (n == nullptr) {
      if (!obligation.restart()) break;
      free_passed = make_passed(s0, free_waiting, length, free_reads);
      start();
      continue;
    }
    std::unique_ptr<PWNiterator> it(n->successors());
    while (PWNode* s = it->next()) {
      if (free_passed->put(s) != 0) {
        s->release();
      } else if (holds(left_, *as_state(s))) {
        // s starts an obligation: its path begins at n.
        s->set_path_root(n);
        s->set_depth(0);
        obligation_waiting.put(s);
      } else {
        free_waiting.put(s);
      }
    }
    it.reset();
    n->release();
  }

  set_final_status(*result, job, 0, 4);

  release_after_answer(s0, [obligation_list = std::move(obligation_list),
                            free_list = std::move(free_list), free_passed = std::move(free_passed),
                            obligation_owner = std::move(obligation_owner)]() mutable {
    drain(*obligation_list);
    drain(*free_list);
    obligation_owner->release_path();
    free_passed.reset();
    obligation_owner.reset();
    obligation_list.reset();
    free_list.reset();
  });
  return result;
}

}  // namespace property
}  // namespace tivak
