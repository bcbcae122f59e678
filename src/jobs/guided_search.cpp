#include "jobs/guided_search.hpp"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <set>

#include "cost/dresult.hpp"
#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "jobs/property_job.hpp"
#include "model/cts.hpp"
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

// Ends the process with a message on the standard error stream, without
// the error prefix (a concrete path the guide does not know).
[[noreturn]] void missing_edge(const char* text, const Transition& t) {
  std::cerr << text << t.name() << std::endl;
  std::exit(1);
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
  std::unique_ptr<CTS> abstract = CTS::abstract_parameters(*job.model());
  CTS* model = abstract.get();
  Property* own = property.copy(*model);
  job_ = std::make_unique<PropertyJob>(job, abstract.release(), own);
  if (job.hpa_sc) {
    job_->mode = 1;
    job_->convergence = 0;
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
  // where X fails are not expanded.
  std::set<HPNode*, LtHPN> known;
  std::deque<HPNode*> work;
  std::vector<HPNode*> goals;
  nodes_.push_back(std::make_unique<HPNode>(as_state(initial_->copy(nullptr))));
  known.insert(root());
  work.push_back(root());
  while (!work.empty()) {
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
      if (!inserted) {
        t->release();
        continue;
      }
      nodes_.push_back(std::move(node));
      if (holds(y, *t)) {
        goals.push_back(k);
      } else if (holds(x, *t)) {
        work.push_back(k);
      }
    }
  }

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

  PResult* result = s0.init_result(holds(right_, s0));
  if (holds(right_, s0) || !holds(left_, s0)) {
    debug_log_stop("HPEU");
    return result;
  }

  Guide guide(*this, s0);

  auto waiting = std::make_unique<CostPriorityQueue>(job);
  std::unique_ptr<PassedList> passed(
      make_passed(s0, *waiting, key_length(job), path_reads({&left_, &right_})));
  std::unique_ptr<PResult> c0(s0.get_rc());
  PState* root = as_state(s0.copy(nullptr));
  static_cast<VSState*>(root)->set_heuristic(Avalue(int(guide.root()->dist)));
  passed->put(root);
  waiting->put(root);

  std::vector<const Transition*> path;
  while (PWNode* n = waiting->get()) {
    if (result->equals(*c0)) {
      n->release();
      break;
    }
    PState* ns = as_state(n);
    std::unique_ptr<PResult> nrc;
    if (restrict_new) nrc.reset(ns->get_rc());
    ++guided_stats.visited;
    if (restrict_new && result->includes(*nrc)) {
      n->release();
      continue;
    }

    // The guide node of n: its path from the root, edge by edge.
    path.clear();
    for (const PWNode* a = n; a != nullptr && a->transition() != nullptr; a = a->parent()) {
      path.push_back(a->transition());
    }
    HPNode* g = guide.root();
    for (auto t = path.rbegin(); t != path.rend(); ++t) {
      g = g->succ_by((*t)->id());
      if (g == nullptr) missing_edge("could not find succ by ", **t);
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
      if (holds(right_, *s)) {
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
      } else if (holds(left_, *s) && k == 0) {
        static_cast<VSState*>(s)->add_cost(1);
        const HPNode* h = g->succ_by(s->transition()->id());
        if (h == nullptr) missing_edge("nsucc: could not find successor by ", *s->transition());
        if (h->to_goal) {
          static_cast<VSState*>(s)->set_heuristic(Avalue(int(h->dist)));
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
