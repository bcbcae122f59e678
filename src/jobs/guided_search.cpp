#include "jobs/guided_search.hpp"

#include <cassert>
#include <climits>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "jobs/property_job.hpp"
#include "language/lexpression.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "properties/search_support.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/vsstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace property {

using namespace search;

GuidedStats guided_stats;

namespace {

// The job a state was built under: every state of a run is built from a
// job's settings block, which is the job's own base.
const Job& job_of(const PState& s) { return static_cast<const Job&>(s.job()); }

// A concrete firing the guide does not have: the guide keeps every run of
// the job's model, so only a search from a state off the guide's start
// meets one.
[[noreturn]] void missing_edge(const Transition& t) {
  fatal("Guided search: the guide graph has no edge by " + t.name());
}

SExpression literal(int32_t value, int line) {
  return SExpression(new lexpression::Litteral(RValue(value, true), line));
}

// The guide's model (see guided_search.hpp): parameters replaced by their
// bounds, priorities dropped unless `keep_priorities`, and every transition
// whose speed is not 1 free to fire at any date ([0, inf[, the interval of
// a transition written without one) at speed 1.
std::unique_ptr<CTS> guide_model(const CTS& source, bool keep_priorities) {
  std::unique_ptr<CTS> model = CTS::abstract_parameters(source);
  for (auto t = model->transitions_begin(); t != model->transitions_end(); ++t) {
    if (!keep_priorities) t->priority().clear();
    if (t->speed().equals_constant(1)) continue;
    const int line = t->speed().line();
    t->speed().clear();
    t->speed() = literal(1, line);
    t->set_interval(std::make_unique<TimeInterval>(literal(0, line), literal(INT32_MAX, line),
                                                   false, true, true));
  }
  model->analyse();
  return model;
}

}  // namespace


// --- the guide graph -------------------------------------------------------------

bool HPNode::key_less(const HPNode& other) const { return state->key_less(*other.state); }

HPNode* HPNode::succ_by(uint32_t index) const {
  for (const auto& e : succs) {
    if (e.first == index) return e.second;
  }
  return nullptr;
}

Guide::Guide(const TemporalProperty& property, PState& start) {
  const Job& job = job_of(start);
  std::unique_ptr<CTS> abstract = guide_model(*job.model(), job.hpa_sc);
  CTS* model = abstract.get();
  Property* own = property.copy(*model);
  job_ = std::make_unique<PropertyJob>(job, abstract.release(), own);
  if (job.hpa_sc) {
    // State classes whatever the job's representation: they read the
    // priorities by the class rule.
    job_->mode = 1;
    job_->convergence = 0;
    job_->zones = false;
    job_->no_abstract = true;
  } else {
    job_->mode = 0;
  }
  const auto& guide_property = static_cast<const TemporalProperty&>(*own);
  const SExpression& x = guide_property.left();
  const SExpression& y = guide_property.right();

  // Building the nested initial state sets analysed_cts to the guide's
  // model; the results of this search name the job's parameters.
  CTS* analysed = analysed_cts;
  initial_.reset(job_->initial_state());
  analysed_cts = analysed;
  ++guided_stats.guides_built;

  // Forward pass, breadth first: one node per key; goal nodes and nodes
  // where X fails are not expanded. The formulas are read on the edge that
  // makes a node, and on every later edge into it when they read the path.
  const PassedByTag::Tagging reads = path_reads({&x, &y});
  const bool every_edge = reads.depth || reads.fired;
  std::set<HPNode*, LtHPN> known;
  std::deque<HPNode*> work;
  std::vector<HPNode*> goals;
  auto classify = [&](HPNode* k, PState& arrival) {
    if (holds(y, arrival)) {
      if (!k->goal) goals.push_back(k);
      k->goal = true;
    } else if (!k->explored && holds(x, arrival)) {
      k->explored = true;
      work.push_back(k);
    }
  };
  nodes_.push_back(std::make_unique<HPNode>(as_state(initial_->copy(nullptr))));
  known.insert(root());
  root()->explored = true;
  work.push_back(root());
  // An interrupt leaves nodes unexplored (still queued, or cut short while
  // their successors were made).
  while (!work.empty() && !interrupted.load(std::memory_order_relaxed)) {
    HPNode* h = work.front();
    work.pop_front();
    std::unique_ptr<PWNiterator> it(h->state->successors());
    while (PWNode* sn = it->next()) {
      PState* t = as_state(sn);
      auto node = std::make_unique<HPNode>(t);
      auto [pos, inserted] = known.insert(node.get());
      HPNode* k = *pos;
      k->preds.push_back(h);
      h->succs.emplace_back(t->transition()->id(), k);
      if (inserted) nodes_.push_back(std::move(node));
      if (inserted || every_edge) classify(k, *t);
      if (!inserted) t->release();
    }
  }
  complete_ = work.empty() && !work_cut_short;

  // Backward pass: shortest edge counts to a goal node.
  for (HPNode* g : goals) {
    g->to_goal = true;
    work.push_back(g);
  }
  while (!work.empty()) {
    HPNode* h = work.front();
    work.pop_front();
    for (HPNode* p : h->preds) {
      if (p->to_goal) continue;
      p->to_goal = true;
      p->dist = h->dist + 1;
      work.push_back(p);
    }
  }
  guided_stats.guide_nodes = nodes_.size();
}

HPNode* Guide::node_of(const PState& s) const {
  std::vector<const Transition*> path;
  for (const PWNode* a = &s; a != nullptr && a->transition() != nullptr; a = a->parent())
    path.push_back(a->transition());
  HPNode* g = root();
  for (auto t = path.rbegin(); t != path.rend(); ++t) {
    g = g->succ_by((*t)->id());
    if (g == nullptr) missing_edge(**t);
  }
  return g;
}

Guide::~Guide() {
  // A node's state is a successor of an earlier node's state: children go
  // first, so no parent is freed while a child still counts on it.
  while (!nodes_.empty()) {
    delete nodes_.back()->state;
    nodes_.pop_back();
  }
  initial_.reset();
  job_.reset();
}

// --- HPEU --------------------------------------------------------------------------

HPEU::HPEU(SExpression left, SExpression right, int line) : TemporalProperty(left, right, line) {}

std::string HPEU::to_string() const {
  return "E (" + left_.to_string() + " U " + right_.to_string() +
         ") (hyperrectangle parameter abstraction guided)";
}

PResult* HPEU::eval(PState& s0) const {
  debug_log_start("HPEU");
  const JobSettings& job = s0.job();
  const bool restrict_plain = job.restrict && !job.restrict_new;
  const bool restrict_new = job.restrict && job.restrict_new;
  guided_stats.visited = 0;

  const bool at_goal = holds(right_, s0);
  const bool stop_at_start = at_goal || !holds(left_, s0);
  // A formula cut short at the start by an interrupt: nothing is found.
  PResult* result = s0.init_result(at_goal && !work_cut_short);
  if (work_cut_short) result->set_status(1);
  if (stop_at_start || work_cut_short) {
    debug_log_stop("HPEU");
    return result;
  }

  Guide guide(*this, s0);
  if (!guide.complete()) {
    result->set_status(1);
    debug_log_stop("HPEU");
    return result;
  }

  auto waiting = std::make_unique<CostPriorityQueue>(job);
  std::unique_ptr<PassedList> passed(
      make_passed(s0, *waiting, key_length(job), path_reads({&left_, &right_})));
  std::unique_ptr<PResult> c0(s0.get_rc());
  PState* root = as_state(s0.copy(nullptr));
  // The guide node of each queued node. A node leaves the queue only when
  // taken (or by a restriction, which releases it): an address met again
  // is a new node, whose entry is written before it is queued.
  std::unordered_map<const PWNode*, const HPNode*> place;
  place[root] = guide.node_of(s0);
  static_cast<VSState*>(root)->set_heuristic(Avalue(int(place[root]->dist)));
  passed->put(root);
  waiting->put(root);

  while (PWNode* n = waiting->get()) {
    if (interrupted || result->equals(*c0)) {
      n->release();
      break;
    }
    const auto at = place.find(n);
    assert(at != place.end());
    const HPNode* g = at->second;
    place.erase(at);
    PState* ns = as_state(n);
    std::unique_ptr<PResult> nrc;
    if (restrict_new) nrc.reset(ns->get_rc());
    ++guided_stats.visited;
    if (restrict_new && result->includes(*nrc)) {
      n->release();
      continue;
    }

    std::unique_ptr<PWNiterator> it(n->successors());
    bool stop = false;
    while (!stop) {
      PWNode* sn = it->next();
      if (sn == nullptr) break;
      PState* s = as_state(sn);
      std::unique_ptr<PResult> c(s->get_rc());
      if (result->includes(*c)) {
        s->release();
        continue;
      }
      const int k = passed->put(s);
      const bool goal = holds(right_, *s);
      const bool through = !goal && k == 0 && holds(left_, *s);
      if (work_cut_short) {
        // A formula of s was cut short by an interrupt: s tells nothing,
        // and the search stops at the next node.
        s->release();
        break;
      }
      if (goal) {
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
        if (result->equals(*c0)) {
          record_and_release(*result, job.utility, s);
        } else {
          s->release();
        }
      } else if (through) {
        static_cast<VSState*>(s)->add_cost(1);
        const HPNode* h = g->succ_by(s->transition()->id());
        if (h == nullptr) missing_edge(*s->transition());
        if (h->to_goal) {
          static_cast<VSState*>(s)->set_heuristic(Avalue(int(h->dist)));
          place[s] = h;
          waiting->put(s);
        } else {
          s->release();
        }
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }

  if (interrupted) result->set_status(1);
  drain(*waiting);
  waiting.reset();
  c0.reset();
  passed.reset();
  debug_log_stop("HPEU");
  return result;
}

TIVAK_TWO_HANDLE_COPIES(HPEU)

}  // namespace property
}  // namespace tivak
