// The graph-node stores declared in states/graph_node.hpp.

#include <algorithm>
#include <cassert>

#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/pwnode.hpp"
#include "states/storage.hpp"
#include "states/strategy_map.hpp"

namespace tivak {

namespace {

bool listed(const std::vector<const Transition*>& list, const Transition* t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

// No edge of r, nor of a node adjacent to r, leads to one of `gone`; and
// every edge of r is recorded on both sides. Debug builds check it after a
// replacement.
[[maybe_unused]] bool no_edge_into(const GraphNode& r, const std::vector<GraphNode*>& gone) {
  auto is_gone = [&](const GraphNode* n) {
    return std::find(gone.begin(), gone.end(), n) != gone.end();
  };
  auto has_succ = [](const GraphNode& from, const GraphNode* to, const Transition* t) {
    for (const SuccInfo& e : from.successors())
      if (e.node == to && e.transition == t) return true;
    return false;
  };
  auto has_pred = [](const GraphNode& of, const GraphNode* from, const Transition* t) {
    for (const PredInfo& e : of.predecessors())
      if (e.node == from && e.transition == t) return true;
    return false;
  };
  for (const PredInfo& in : r.predecessors()) {
    if (is_gone(in.node) || !has_succ(*in.node, &r, in.transition)) return false;
    for (const SuccInfo& e : in.node->successors())
      if (is_gone(e.node)) return false;
  }
  for (const SuccInfo& e : r.successors()) {
    if (is_gone(e.node) || !has_pred(*e.node, &r, e.transition)) return false;
    for (const PredInfo& in : e.node->predecessors())
      if (is_gone(in.node)) return false;
  }
  return true;
}

}  // namespace

// --- PassedGN ------------------------------------------------------------------

GraphNode* PassedGN::adopt(PWNode* s, bool goal) {
  s->set_pinned(true);
  return new GraphNode(s, goal);
}

void PassedGN::retire(GraphNode* node) {
  PWNode* state = node->state();
  delete node;
  state->set_pinned(false);
  // Freed now, or by the release of its last live successor state.
  state->release();
}

GraphNode* PassedGN::link(GraphNode* r, PWNode* s, GraphNode** p, bool goal, bool with_region) {
  if (p != nullptr && *p != nullptr) {
    const Transition* t = s->transition();
    r->add_pred(*p, t);
    (*p)->add_succ(r, t, with_region ? s : nullptr);
  }
  if (goal) s->refresh_succ_infos(*r);
  return r;
}

// --- PassedGNEq ------------------------------------------------------------------

PassedGNEq::PassedGNEq(int region_kind, uint32_t key_length, WaitingGN& forward,
                       WaitingGN& backward)
    : PassedGN(region_kind, forward, backward),
      table_(key_length),
      states_(key_length + uint32_t(sizeof(uint64_t))),
      probe_(states_.key_length()) {}

PassedGNEq::~PassedGNEq() {
  for (auto& group : groups_)
    for (Entry& e : group) delete e.storage;
}

uint32_t PassedGNEq::group_of(const PWNode& s, bool& created) {
  assert(s.key_size() == table_.key_length());
  const uint64_t h = key_hash(s.key_bytes(), table_.key_length());
  const uint32_t e = table_.find(h, s.key_bytes());
  created = e == KeyTable<uint32_t>::npos;
  if (!created) return table_[e].value;
  table_.insert(h, s.key_bytes(), uint32_t(groups_.size()));
  groups_.emplace_back();
  return uint32_t(groups_.size() - 1);
}

GraphNode* PassedGNEq::put(PWNode* s, GraphNode** p, bool goal) {
  bool created = false;
  if (s->key_is_whole_state()) {
    // A state that is its key needs no storage: finding the key is enough.
    const uint32_t g = group_of(*s, created);
    if (!created) return link(groups_[g].front().node, s, p, goal, false);
    GraphNode* r = adopt(s, goal);
    groups_[g].push_back(Entry{nullptr, r, none});
    return link(r, s, p, goal, false);
  }
  s->eq_probe(probe_.data());
  const uint64_t h = key_hash(probe_.data(), states_.key_length());
  const uint32_t f = states_.find(h, probe_.data());
  if (f != KeyTable<Last>::npos) {
    // Known key and hash: compare along its chain, else chain the new one.
    Last& last = states_[f].value;
    std::vector<Entry>& group = groups_[last.group];
    for (uint32_t k = last.position; k != none; k = group[k].next)
      if (group[k].storage->equals(*s)) return link(group[k].node, s, p, goal, false);
    GraphNode* r = adopt(s, goal);
    group.push_back(Entry{s->eq_storage(), r, last.position});
    last.position = uint32_t(group.size() - 1);
    return link(r, s, p, goal, false);
  }
  GraphNode* r = adopt(s, goal);
  const uint32_t g = group_of(*s, created);
  groups_[g].push_back(Entry{s->eq_storage(), r, none});
  states_.insert(h, probe_.data(), Last{g, uint32_t(groups_[g].size() - 1)});
  return link(r, s, p, goal, false);
}

StrategyMap* PassedGNEq::strategy(bool moves_only) {
  auto* map = new StrategyMap(region_kind_);
  for (const auto& group : groups_)
    for (const Entry& e : group)
      if (!moves_only || !e.node->strategies().empty())
        map->add(e.node->state()->key_bytes(), table_.key_length(), e.node->strategies());
  map->finish();
  return map;
}

// --- PassedGNInc -----------------------------------------------------------------

PassedGNInc::PassedGNInc(int region_kind, uint32_t key_length, WaitingGN& forward,
                         WaitingGN& backward)
    : PassedGN(region_kind, forward, backward), table_(key_length) {}

std::vector<GraphNode*>& PassedGNInc::list_of(const PWNode& s, bool& created) {
  assert(s.key_size() == table_.key_length());
  const uint64_t h = key_hash(s.key_bytes(), table_.key_length());
  const uint32_t e = table_.find(h, s.key_bytes());
  created = e == KeyTable<uint32_t>::npos;
  if (!created) return lists_[table_[e].value];
  table_.insert(h, s.key_bytes(), uint32_t(lists_.size()));
  lists_.emplace_back();
  return lists_.back();
}

std::shared_ptr<void> PassedGNInc::join(GraphNode* n, PWNode* s, GraphNode** p) {
  std::shared_ptr<void> pending;
  if (p != nullptr && *p != nullptr) {
    std::vector<SuccInfo>& succs = (*p)->successors();
    const Transition* t = s->transition();
    auto erased = [&](SuccInfo& e) {
      if (e.node != n || e.transition != t) return false;
      pending = std::move(e.pending_costs);
      return true;
    };
    succs.erase(std::remove_if(succs.begin(), succs.end(), erased), succs.end());
  }
  n->raise_depth(uint32_t(s->depth()));
  return pending;
}

void PassedGNInc::carry(GraphNode* from, GraphNode* to, const Transition* t, const PWNode* s,
                        const std::shared_ptr<void>& pending) {
  if (!pending) return;
  for (SuccInfo& e : from->successors()) {
    if (e.node == to && e.transition == t) {
      s->carry_pending(e, pending);
      return;
    }
  }
}

GraphNode* PassedGNInc::put(PWNode* s, GraphNode** p, bool goal) {
  debug_log_start("put");
  bool created = false;
  std::vector<GraphNode*>& list = list_of(*s, created);
  if (created) {
    GraphNode* r = adopt(s, goal);
    if (root_ == nullptr) root_ = r;
    list.push_back(r);
    debug_log_stop("put");
    return link(r, s, p, goal, true);
  }
  // One walk: stop at the first node that covers s; take out of the list
  // the nodes that s covers and that may be replaced.
  GraphNode* covering = nullptr;
  std::vector<GraphNode*> replaced;
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    GraphNode* n = list[i];
    if (covering == nullptr) {
      if (n->state()->contains(*s)) {
        covering = n;
      } else if (n != root_ && !n->predecessors().empty() && s->contains(*n->state())) {
        replaced.push_back(n);
        continue;
      }
    }
    list[kept++] = n;
  }
  list.resize(kept);
  if (covering != nullptr) {
    debug_log_start("inc");
    // The edge comes back with s's region, and with what waited on it.
    const std::shared_ptr<void> pending = join(covering, s, p);
    debug_log_stop("inc");
    debug_log_stop("put");
    link(covering, s, p, goal, true);
    if (p != nullptr) carry(*p, covering, s->transition(), s, pending);
    return covering;
  }
  GraphNode* r = adopt(s, goal);
  list.push_back(r);
  // What waited on the caller's edges into the replaced nodes goes to the
  // caller's edge to r, which the common end makes.
  std::vector<std::shared_ptr<void>> pending;
  if (replaced.empty()) {
    debug_log_count("new");
  } else {
    debug_log_start("rinc");
    bool forward_added = false;
    bool backward_added = false;
    for (GraphNode* t : replaced) replace(t, r, s, p, goal, forward_added, backward_added, pending);
    debug_log_stop("rinc");
  }
  debug_log_stop("put");
  link(r, s, p, goal, true);
  if (p != nullptr)
    for (const std::shared_ptr<void>& x : pending) carry(*p, r, s->transition(), s, x);
  // The replaced nodes go only now that no step of this put reads them.
  assert(no_edge_into(*r, replaced));
  // r holds the winning parts of the nodes it replaced, and so the entries
  // that win there, with their stamps (their order among r's entries is
  // settled when the strategy map is made).
  for (GraphNode* t : replaced) {
    std::vector<LocalStrategy>& moved = t->strategies();
    r->strategies().insert(r->strategies().end(), moved.begin(), moved.end());
    moved.clear();
    retire(t);
  }
  return r;
}

void PassedGNInc::replace(GraphNode* t, GraphNode* r, PWNode* s, GraphNode** p, bool goal,
                          bool& forward_added, bool& backward_added,
                          std::vector<std::shared_ptr<void>>& pending) {
  r->raise_depth(t->depth());
  // A goal's own part holds everything a goal reaches, unless the cost may
  // fall later: a goal explored on carries what lies beyond it too.
  if (!goal || s->job().falling_costs) s->merge_winning(*r, *t);
  const Transition* fired = s->transition();
  GraphNode* holder = p != nullptr ? *p : nullptr;

  // Incoming edges: each predecessor's entries to t (or to r already) now
  // lead to r, one entry per transition.
  // The caller's edge by s's transition is made again, on both sides, by
  // the common end of put from the caller's final node: recording it here
  // would leave r a predecessor entry for a holder that is itself replaced
  // later in this put, with no successor entry to redirect it.
  const std::vector<PredInfo> preds = t->predecessors();
  for (const PredInfo& in : preds) {
    if (in.node == t) {
      r->add_pred(r, in.transition);
      continue;
    }
    GraphNode* q = in.node;
    if (q != holder || in.transition != fired) r->add_pred(q, in.transition);
    std::vector<const Transition*> seen;
    std::vector<SuccInfo>& succs = q->successors();
    size_t kept = 0;
    for (size_t i = 0; i < succs.size(); ++i) {
      SuccInfo& e = succs[i];
      if (e.node == r || e.node == t) {
        // The caller's edge by s's transition comes back at the end of put.
        if (q == holder && e.transition == fired) {
          if (e.pending_costs) pending.push_back(std::move(e.pending_costs));
          continue;
        }
        if (listed(seen, e.transition)) {
          carry(q, r, e.transition, s, e.pending_costs);
          continue;
        }
        e.node = r;
        seen.push_back(e.transition);
      }
      if (kept != i) succs[kept] = std::move(e);
      ++kept;
    }
    succs.erase(succs.begin() + long(kept), succs.end());
  }

  // Outgoing edges: copied onto r with their regions; each successor's
  // entries from t now come from r, one per transition. The caches are not
  // carried over.
  const std::vector<SuccInfo> succs = t->successors();
  for (const SuccInfo& e : succs) {
    const bool loop = e.node == t;
    GraphNode* target = loop ? r : e.node;
    if (SuccInfo* c = r->add_succ(target, e.transition, nullptr)) {
      c->reached = e.reached;
      c->pending_costs = e.pending_costs;
    } else {
      carry(r, target, e.transition, s, e.pending_costs);
    }
    if (loop) continue;
    std::vector<const Transition*> seen;
    std::vector<PredInfo>& in = e.node->predecessors();
    size_t kept = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      PredInfo& x = in[i];
      if (x.node == r || x.node == t) {
        if (listed(seen, x.transition)) continue;
        x.node = r;
        seen.push_back(x.transition);
      }
      in[kept++] = x;
    }
    in.resize(kept);
  }

  if (forward_->remove(t) && !forward_added) {
    forward_->add(r);
    forward_added = true;
  }
  if (backward_->remove(t) && !backward_added) {
    backward_->add(r);
    backward_added = true;
  }
  if (p != nullptr && *p == t) *p = r;
}

StrategyMap* PassedGNInc::strategy(bool moves_only) {
  auto* map = new StrategyMap(region_kind_);
  for (const auto& list : lists_)
    for (GraphNode* n : list)
      if (!moves_only || !n->strategies().empty())
        map->add(n->state()->key_bytes(), table_.key_length(), n->strategies());
  map->finish();
  return map;
}

// --- PassedGNEqNC ----------------------------------------------------------------

PassedGNEqNC::PassedGNEqNC(int region_kind, uint32_t key_length, WaitingGN& forward,
                           WaitingGN& backward)
    : PassedGNInc(region_kind, key_length, forward, backward) {}

GraphNode* PassedGNEqNC::put(PWNode* s, GraphNode** p, bool goal) {
  debug_log_start("put");
  bool created = false;
  std::vector<GraphNode*>& list = list_of(*s, created);
  for (GraphNode* n : list) {
    if (n->state()->contains(*s) && s->contains(*n->state())) {
      debug_log_start("inc");
      join(n, s, p);
      debug_log_stop("inc");
      debug_log_stop("put");
      return link(n, s, p, goal, true);
    }
  }
  GraphNode* r = adopt(s, goal);
  list.push_back(r);
  debug_log_count("new");
  debug_log_stop("put");
  return link(r, s, p, goal, true);
}

}  // namespace tivak
