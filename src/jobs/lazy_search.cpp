/*
 * Decides whether a goal can be reached by searching reduced models that keep some of the
 * variables, adding more when a trace turns out to read them. EEU::eval splits the goal by the
 * cells its conjuncts read, hands each group to concretise and merges groups that come to overlap.
 * concretise searches one reduced model after another with CostEU_EEU inside a nested PropertyJob.
 * LEU::eval instead runs a cost search on a full copy of the model, with an EEU as its guide.
 * Process-wide model pointers are restored around nested work, and states are destroyed before the
 * job whose settings they read.
 */
#include "jobs/lazy_search.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "cost/cost_eu.hpp"
#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "jobs/property_job.hpp"
#include "model/cts.hpp"
#include "properties/search_support.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

namespace {

// The cast is unchecked: the state must have been built over the settings of a real Job, not over
// a bare JobSettings copy.
const Job& job_of(const PState& s) { return static_cast<const Job&>(s.job()); }

std::string keys_text(const CellSet& keys) {
  std::string s;
  for (uint64_t k : keys) s += std::to_string(k) + " ";
  return s;
}

// Traces are kept as transition names because the transitions belong to reduced models that go
// away with their nested jobs; adapt_trace looks the names up in another model.
std::vector<std::string> as_vector(const std::list<std::string>& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

namespace property {

using namespace search;


// --- EEU ---------------------------------------------------------------------------

EEU::EEU(SExpression left, SExpression right, int line) : TemporalProperty(left, right, line) {}

std::string EEU::to_string() const { return "EF (" + right_.to_string() + ") (lazy)"; }

// Alternates between solving and merging until a round merges nothing or a partition fails. The
// start state is stored first, because concretise reads it back through start_state().
PResult* EEU::eval(PState& s) const {
  debug_log_start("EEU");
  start_state_ = &s;
  const Job& job = job_of(s);
  std::vector<Partition> partitions;
  const auto* goal = static_cast<const Property*>(right_.expression());
  for (const CellSet& cells : goal->conjunct_reads()) partitions.emplace_back(cells, true);

  bool changed = true;
  bool result = true;
  while (changed && result) {
    // A partition is solved again only if a merge changed it. The first one that fails settles the
    // whole goal as false, and the rest are skipped.
    for (Partition& p : partitions) {
      if (!result) break;
      if (p.dirty) {
        result = concretise(*this, job, p.variables, p.working_variables, p.trace);
        p.dirty = false;
      }
    }
    changed = false;
    // Merges partitions whose working variables meet. With {1,2}, {3} and {2,3}, the first absorbs
    // the third and becomes {1,2,3}; {3} was already passed over, and setting changed brings
    // another round that compares them again.
    for (size_t i = 0; i < partitions.size(); ++i) {
      size_t j = i + 1;
      while (j < partitions.size()) {
        Partition& p = partitions[i];
        Partition& q = partitions[j];
        const bool meet =
            std::find_first_of(p.working_variables.begin(), p.working_variables.end(),
                               q.working_variables.begin(), q.working_variables.end()) !=
            p.working_variables.end();
        if (!meet) {
          ++j;
          continue;
        }
        // q is folded into p before the erase invalidates it; p sits earlier in the vector and
        // stays valid. j is not advanced, as the next partition moves into its place. The old
        // trace goes because it was found for the smaller set.
        p.working_variables.insert(q.working_variables.begin(), q.working_variables.end());
        p.dirty = true;
        p.trace.clear();
        changed = true;
        partitions.erase(partitions.begin() + std::ptrdiff_t(j));
      }
    }
  }

  auto* r = new PBool(result);
  if (result) {
    // The result holds one trace per partition and not a single run, hence the partial mark. The
    // names are mapped to the job's own model, which outlives the reduced ones.
    r->set_partial(true);
    for (const Partition& p : partitions) {
      const std::vector<Transition*> t = job.model()->adapt_trace(as_vector(p.trace));
      r->append_trace(Trace(t.begin(), t.end()));
    }
  }
  debug_log_stop("EEU");
  return r;
}

TIVAK_TWO_HANDLE_COPIES(EEU)

// A copy of this property, evaluated in a nested job on a copy of the
// job's model from that copy's initial state. Its answer is a Boolean, not
// a cost, so it leaves the heuristic as it is.
bool EEU::guide_heuristic(const JobSettings& settings, Avalue& heuristic, bool& flag) const {
  const Job& job = static_cast<const Job&>(settings);
  Property* guide = copy(*job.model());
  auto sub = std::make_unique<PropertyJob>(job, new CTS(*job.model()), guide);
  sub->guide_heuristic = false;
  sub->counter_cost = true;
  sub->refine_bound = 30;
  // Building the nested state must not change which model the enclosing analysis refers to, so the
  // pointer is put back. init is declared after sub and is therefore destroyed before it.
  CTS* analysed = analysed_cts;
  std::unique_ptr<PState> init(sub->initial_state());
  analysed_cts = analysed;
  std::unique_ptr<PResult> r(guide->eval(*init));
  // For a Boolean result the cast gives null: heuristic and flag keep their values and the method
  // returns false.
  const auto* cost = dynamic_cast<const CostResult*>(r.get());
  if (cost != nullptr) {
    heuristic = cost->cost();
    flag = cost->extra_flag();
  }
  return cost != nullptr;
}

// --- CostEU_EEU -----------------------------------------------------------------------

CostEU_EEU::CostEU_EEU(SExpression left, SExpression right, PState* start, int line)
    : TemporalProperty(left, right, line), start_state_(start) {}

std::string CostEU_EEU::to_string() const {
  return "mincost E (" + left_.to_string() + " U " + right_.to_string() + ") (EEU special)";
}

bool CostEU_EEU::uses_cost() const { return true; }

// Searches for the cheapest path on which left_ holds until right_ does, working on a copy of s0
// so that the caller keeps its state. If the root satisfies neither side, nothing is expanded and
// the result stays as init_cost_result made it.
PResult* CostEU_EEU::eval(PState& s0) const {
  debug_log_start("CostEU_EEU");
  const JobSettings& job = s0.job();
  const bool neg_costs = !job.nonneg_costs;
  // The states build the results, so a state that holds parameter
  // valuations passes them on with its cost.
  std::unique_ptr<CostResult> result(static_cast<CostResult*>(s0.init_cost_result()));
  auto waiting = std::make_unique<CostPriorityQueue>(job);
  std::unique_ptr<PassedList> passed(
      make_passed(s0, *waiting, key_length(job), path_reads({&left_, &right_})));
  PState* root = as_state(s0.copy(nullptr));
  passed->put(root);
  waiting->put(root);

  if (holds(right_, *root)) {
    std::unique_ptr<PResult> c(root->cost_result());
    result->update(static_cast<const DResult&>(*c), false);
    result->add_trace(job.utility, root);
  } else if (holds(left_, *root)) {
    while (PWNode* n = waiting->get()) {
      // Relies on the queue handing out nodes by cost. With a best cost of 5 and ntraces 3, the
      // search goes on through nodes of cost 5 until three traces are held or a node of another
      // cost appears. With negative costs a later node may still be cheaper, so the queue is run
      // to its end. The node in hand has left the queue, so drain would not reach it.
      if (!neg_costs && !result->is_undefined() &&
          (n->cost() != result->cost() || result->trace_count() >= job.ntraces)) {
        n->release();
        break;
      }
      PState* ns = as_state(n);
      if (holds(right_, *ns)) {
        // A goal node is not expanded.
        bool freed = false;
        std::unique_ptr<PResult> c(ns->cost_result());
        if (result->update(static_cast<const DResult&>(*c), job.ntraces > 1)) {
          // Both calls report whether the node has already been let go; releasing it a second time
          // below would be an error.
          freed = neg_costs ? result->replace_last_trace(job.utility, ns)
                            : result->add_trace(job.utility, ns);
        }
        if (!freed) ns->release();
        continue;
      }
      std::unique_ptr<PWNiterator> it(n->successors());
      while (PWNode* sn = it->next()) {
        PState* t = as_state(sn);
        const int k = passed->put(t);
        // A goal successor is queued whatever the passed list answered, since goals are counted
        // when they leave the queue. Another successor needs the answer 0 and left_ to hold.
        if (holds(right_, *t) || (k == 0 && holds(left_, *t))) {
          waiting->put(t);
        } else {
          t->release();
        }
      }
      // The iterator was made by n, so it is destroyed before n is released.
      it.reset();
      n->release();
    }
  }

  // Nodes are still queued after an early stop or when the root was itself a goal, so the queue is
  // emptied before the lists go.
  drain(*waiting);
  waiting.reset();
  passed.reset();
  debug_log_stop("CostEU_EEU");
  return result.release();
}

// The left side is copied in its own statement because C++ does not fix the order in which
// arguments are evaluated. The start state is passed on as the same pointer, not copied; the three
// methods below follow the same pattern.
CostEU_EEU* CostEU_EEU::copy(CTS& target) const {
  SExpression l = left_.copy(target);
  return new CostEU_EEU(l, right_.copy(target), start_state_, line());
}
CostEU_EEU* CostEU_EEU::abstract_copy(CTS& target, const CellSet& kept) const {
  SExpression l = left_.abstract_copy(target, kept);
  return new CostEU_EEU(l, right_.abstract_copy(target, kept), start_state_, line());
}
CostEU_EEU* CostEU_EEU::instantiate(CTS& target, uint32_t index, int64_t value) const {
  SExpression l = left_.instantiate(target, index, value);
  return new CostEU_EEU(l, right_.instantiate(target, index, value), start_state_, line());
}
CostEU_EEU* CostEU_EEU::eliminate_references(CTS& target, const Bindings& bindings) const {
  SExpression l = left_.eliminate_references(target, bindings);
  return new CostEU_EEU(l, right_.eliminate_references(target, bindings), start_state_, line());
}

// --- LEU ----------------------------------------------------------------------------

LEU::LEU(SExpression left, SExpression right, int line) : TemporalProperty(left, right, line) {}

std::string LEU::to_string() const {
  return "EF (" + right_.to_string() + ") with global invariant (" + left_.to_string() +
         ") (lazy guided)";
}

// The nested job owns the model copy, while the guide stays owned here and is lent to the job as a
// plain pointer. Search and guide each get their own copies of both sides, made on that same
// model.
PResult* LEU::eval(PState& s) const {
  debug_log_start("LEU");
  const Job& job = job_of(s);
  auto* model = new CTS(*job.model());
  SExpression x = left_.copy(*model);
  auto* search = new CostEU(x, right_.copy(*model), line());
  auto sub = std::make_unique<PropertyJob>(job, model, search);
  SExpression gx = left_.copy(*model);
  auto guide = std::make_unique<EEU>(gx, right_.copy(*model), line());
  sub->counter_cost = true;
  sub->guide = guide.get();
  sub->guide_heuristic = true;
  CTS* analysed = analysed_cts;
  std::unique_ptr<PState> init(sub->initial_state());
  analysed_cts = analysed;
  PResult* r = search->eval(*init);
  // The traces outlive the copy of the model they were recorded on.
  r->map_traces(*job.model());
  // The state goes before its job, and so does the guide, whose expressions were made on the model
  // that the job deletes.
  init.reset();
  debug_log_stop("LEU");
  guide.reset();
  sub.reset();
  return r;
}

TIVAK_TWO_HANDLE_COPIES(LEU)

}  // namespace property

// --- the refinement loop ----------------------------------------------------------------

bool concretise(const property::EEU& eeu, const Job& job, const CellSet& variables,
                CellSet& working, std::list<std::string>& trace) {
  // working is both input and output: it seeds the first candidate and ends as the variable set of
  // the last model examined, which EEU::eval then compares between partitions.
  const bool verbose = job.verbose;
  CTS& model = *job.model();
  if (verbose) {
    std::cout << "--------------------------------------------------------------------------------"
              << std::endl;
    std::cout << "start concretise with variables: " << keys_text(variables) << std::endl;
  }
  std::unique_ptr<PResult> r;
  std::list<std::string> t;
  std::list<std::list<std::string>> traces;
  std::set<VSitem, cmpvs> candidates{VSitem{working, {}}};
  uint32_t i = 0;
  for (;;) {
    // Taken by value because the erase destroys the element. The set cannot be empty here: an
    // empty set counts as settled, and a round that is not included has just inserted a candidate.
    const VSitem c = *candidates.begin();
    candidates.erase(candidates.begin());
    t = c.trace;
    if (verbose) std::cout << "concretise with variables: " << keys_text(c.variables) << std::endl;
    bool refinable = true;
    bool included = true;

    // Refilled from the candidate's variables together with the transitions relevant to them; the
    // reduced model is built from both.
    working.clear();
    std::vector<Transition*> relevant;
    model.relevant_transitions(c.variables, working, relevant);
    auto* reduced = new CTS(model, working, relevant);
    SExpression x = eeu.left().abstract_copy(*reduced, working);
    SExpression y = eeu.right().abstract_copy(*reduced, working);
    auto* search = new property::CostEU_EEU(x, y, eeu.start_state(), -1);
    auto sub = std::make_unique<PropertyJob>(job, reduced, search);
    sub->counter_cost = true;
    sub->ntraces = 1;
    CTS* analysed = analysed_cts;
    std::unique_ptr<PState> init(sub->initial_state());
    analysed_cts = analysed;
    if (verbose) {
      std::cout << "=> Verify " << search->to_string() << std::endl;
      std::cout << init->to_string() << std::endl;
    }

    // The previous trace, replayed on the larger reduced model.
    bool replayed = false;
    PWNode* last = nullptr;
    if (r != nullptr && !r->is_false()) {
      // The steps come from names, since the model behind the previous result went away with its
      // job. A step that cannot be fired gives null and ends the replay.
      const std::vector<Transition*> steps = reduced->adapt_trace(as_vector(t));
      last = init->copy(nullptr);
      replayed = true;
      for (const Transition* step : steps) {
        PWNode* next = last->fire(*step, SExpression());
        // Done with it: it goes with its last child.
        last->set_expanding(false);
        last->release();
        last = next;
        if (last == nullptr) {
          replayed = false;
          break;
        }
      }
      if (!replayed) {
        // Transitions of the earlier traces are marked in the new reduced model before it is
        // searched. The marks disappear with that model.
        for (const auto& names : traces) {
          for (Transition* m : reduced->adapt_trace(as_vector(names))) m->set_guide_mark(1);
        }
        for (Transition* m : reduced->adapt_trace(as_vector(t))) m->set_guide_mark(1);
      }
    }
    r.reset();

    if (replayed) {
      if (verbose) std::cout << "reused the previous trace" << std::endl;
      // The trace still runs with more variables kept, so its final cost serves as the answer and
      // no search is made.
      r = std::make_unique<CostResult>(last->cost(), false);
      last->release();
    } else {
      // The current model goes back to what it was: the job's model, or
      // the model of the search that evaluates this one as its guide.
      CTS* current = current_cts;
      current_cts = reduced;
      r.reset(search->eval(*init));
      current_cts = current;
      if (verbose) {
        std::cout << "raw result: " << r->to_string() << std::endl;
        std::cout << r->witness_to_string() << std::endl;
      }
      if (!r->is_false()) {
        t = r->first_trace_names();
        traces.clear();
        for (const Trace& tr : r->traces()) {
          if (!refinable) break;
          CellSet cells;
          collect_trace_reads(tr, cells, model);
          traces.push_back(trace_names(tr));
          CellSet added;
          // Both inputs must be sorted, which the sets ensure. With working {0,4} and a trace
          // reading {4,8}, added is {8} and the next candidate is {0,4,8}. If nothing is added,
          // the trace depends on kept variables alone and refinement stops.
          std::set_difference(cells.begin(), cells.end(), working.begin(), working.end(),
                              std::inserter(added, added.end()));
          if (added.empty()) {
            refinable = false;
          } else {
            CellSet grown = working;
            grown.insert(added.begin(), added.end());
            candidates.insert(VSitem{grown, traces.back()});
          }
        }
      } else {
        CellSet all;
        for (const Variable& v : reduced->variables()) {
          // Offsets are taken from the full model, found by id, because candidate sets use its
          // keys. Each reduced variable must therefore exist there.
          const Variable* full = model.find_by_id(v.id());
          // A negative answer counts only if the candidate named each variable of the reduced
          // model. For a candidate {0} whose model also has a variable at 4, included turns false
          // and {0,4} is tried next.
          if (included) included = c.variables.count(full->flag_offset()) != 0;
          all.insert(full->flag_offset());
        }
        if (!included) {
          if (verbose) std::cout << "false but not included" << std::endl;
          candidates.insert(VSitem{all, {}});
        }
      }
    }
    if (verbose) {
      std::cout << r->to_string() << std::endl;
      std::cout << r->witness_to_string() << std::endl;
    }

    // The state is destroyed before the job; r survives both, and the next round asks it just
    // whether it was false.
    init.reset();
    ++i;
    sub.reset();
    // With a refine_bound of 30, the 31st candidate settles the loop. Even then, a negative answer
    // that is not included forces one more round.
    const bool settled = i > job.refine_bound || !refinable || r->is_false() || candidates.empty();
    if (settled && included) break;
  }
  const bool answer = !r->is_false();
  r.reset();
  // Written on success only; after a negative answer the caller's trace is as it was passed in.
  if (answer) trace = t;
  return answer;
}

}  // namespace tivak
