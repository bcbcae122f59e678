#pragma once
// A symbolic state over an explicit test graph, for checking formulas and
// searches without a real representation.
//
// The graph's vertices are the values of an int32 state variable x of a
// small model (a second state variable u is never known). A state's
// discrete part is a memory image of that model with x set to its vertex,
// so compiled formulas over x and u run on it as on a real state. Each
// vertex has outgoing edges (transition, target vertex), a cost, and, for
// "parametric" graphs, a reachability condition given as a set of eight
// valuations (MaskResult). Live states are counted so tests can check that
// a search frees every node it made.
//
// Ownership: a Graph owns its model and transitions; states refer to their
// graph, which must outlive them.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"
#include "properties/result.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/storage.hpp"
#include "states/waiting_list.hpp"

namespace tivak_search_test {

using namespace tivak;

// A parameter set over eight valuations, one bit each: the algebra is set
// algebra. Counts the calls of the two refinements.
class MaskResult : public PResult {
 public:
  explicit MaskResult(uint8_t bits) : bits_(bits) {}
  uint8_t bits() const { return bits_; }
  std::string to_string() const override { return "mask " + std::to_string(int(bits_)); }
  PResult& conjunct(const PResult& o) override {
    bits_ &= of(o);
    return *this;
  }
  PResult& disjunct(const PResult& o) override {
    bits_ |= of(o);
    return *this;
  }
  PResult& negate() override {
    bits_ = uint8_t(~bits_);
    return *this;
  }
  MaskResult* clone() const override { return new MaskResult(*this); }
  bool is_false() const override { return bits_ == 0; }
  bool is_true() const override { return bits_ == 0xFF; }
  bool equals(const PResult& o) const override { return bits_ == of(o); }
  bool includes(const PResult& o) const override { return (of(o) & ~bits_) == 0; }
  bool intersects(const PResult& o) const override { return (bits_ & of(o)) != 0; }
  void simplify_using_context(const PResult&) override { ++simplifications; }
  void integer_hull() override { ++hulls; }

  int simplifications = 0;
  int hulls = 0;

 private:
  static uint8_t of(const PResult& o) { return static_cast<const MaskResult&>(o).bits_; }
  uint8_t bits_;
};

class GraphState;

struct Edge {
  const Transition* transition;
  int32_t target;
};

class Graph {
 public:
  Graph() {
    current_cts = &model;
    const Type* i32 = type_table.int32_type();
    model.declare("x", i32, false, false, nullptr, false, true);
    x = model.last_declared();
    model.declare("u", i32, false, false, nullptr, false, true);
    u = model.last_declared();
    job.cts = &model;
  }
  ~Graph() { current_cts = nullptr; }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // A transition of the graph (ids from 0, in creation order).
  const Transition* transition(const std::string& name, bool utility = false) {
    transitions.push_back(std::make_unique<Transition>(
        uint32_t(transitions.size()), name, SExpression(), SExpression(), nullptr, SExpression(),
        SExpression(), SExpression(), SExpression(), utility, 1, SExpression()));
    return transitions.back().get();
  }
  // An edge from -> to by a new transition of that name.
  void edge(int32_t from, const std::string& name, int32_t to, bool utility = false) {
    edges[from].push_back({transition(name, utility), to});
  }

  // Formulas over the vertex (new nodes, owned by the caller).
  LExpression* x_value() const {
    return new lexpression::RLValue(new lexpression::LValue(x, 1), 1);
  }
  LExpression* u_value() const {
    return new lexpression::RLValue(new lexpression::LValue(u, 1), 1);
  }
  static LExpression* lit(int32_t v) { return new lexpression::Litteral(RValue(v, true), 1); }
  LExpression* x_is(int32_t v) const { return new lconstraint::Eq(x_value(), lit(v), 1); }
  // x is one of the vertices (false for none).
  Property* x_among(const std::vector<int32_t>& vs) const {
    if (vs.empty()) return new lconstraint::False(1);
    Property* p = x_is(vs[0]);
    for (size_t i = 1; i < vs.size(); ++i) p = new property::Or(p, x_is(vs[i]), 1);
    return p;
  }

  // The memory image of vertex v: x = v known, u unknown.
  std::vector<uint8_t> memory_of(int32_t v) const {
    std::vector<uint8_t> m(model.variables().memory_size(), 0);
    std::memcpy(m.data() + x->offset(), &v, sizeof v);
    std::memset(m.data() + x->flag_offset(), 1, x->flag_size());
    return m;
  }

  CTS model{0, "coin"};
  const Variable* x;
  const Variable* u;
  JobSettings job;
  std::vector<std::unique_ptr<Transition>> transitions;
  std::map<int32_t, std::vector<Edge>> edges;
  std::map<int32_t, int32_t> costs;
  // Parametric graphs: results are MaskResults, conditions from here
  // (missing vertices: every valuation).
  bool parametric = false;
  std::map<int32_t, uint8_t> conditions;
  bool no_control = true;
  bool empties_on_restrict = false;

  // What the states were asked.
  std::vector<int32_t> expanded;  // vertices in expansion order
  int evaluations = 0;            // PState::evaluate calls
  int deadlock_queries = 0;
  int restrictions = 0;
  std::vector<int64_t> bounded_queries;
  int live = 0;
  // Sets the interrupt flag once this many vertices were expanded (-1:
  // never), as a user's Ctrl-C during the search.
  int interrupt_after = -1;
};

// Discrete storages: states of equal keys are equal.
class GraphEqStorage : public EqStorage {
 public:
  explicit GraphEqStorage(std::vector<uint8_t> key) : key_(std::move(key)) {}
  bool less(const EqStorage& o) const override {
    return key_ < static_cast<const GraphEqStorage&>(o).key_;
  }
  bool equals(const PWNode&) const override { return true; }
  std::unique_ptr<uint8_t[]> key() const override {
    std::unique_ptr<uint8_t[]> k(new uint8_t[key_.size()]);
    std::memcpy(k.get(), key_.data(), key_.size());
    return k;
  }

 private:
  std::vector<uint8_t> key_;
};

class GraphMergeStorage : public MergeStorage {
 public:
  bool addr(PWNode&, const PResult*) override { return false; }
  bool covers(const PWNode&) const override { return true; }
  uint32_t size() const override { return 1; }
};

class GraphRIncStorage : public RIncStorage {
 public:
  explicit GraphRIncStorage(PWNode* node) : RIncStorage(node) {}
  bool contains(const PWNode&) const override { return true; }
  bool is_contained_in(const PWNode&) const override { return true; }
};

class GraphIterator : public PWNiterator {
 public:
  GraphIterator(PWNode* state, const std::vector<Edge>* edges)
      : PWNiterator(state), edges_(edges) {}
  ~GraphIterator() override { state_->set_expanding(false); }
  PWNode* next() override;

 private:
  const std::vector<Edge>* edges_;
  size_t i_ = 0;
};

class GraphState : public PState {
 public:
  // The initial state: vertex v.
  GraphState(Graph& g, int32_t v) : PState(g.job), g_(g), v_(v), memory_(g.memory_of(v)) {
    ++g_.live;
  }
  GraphState(GraphState& parent, const Transition* t, int32_t v)
      : PState(parent, t), g_(parent.g_), v_(v), memory_(g_.memory_of(v)) {
    ++g_.live;
  }
  GraphState(const GraphState& o) : PState(o), g_(o.g_), v_(o.v_), memory_(o.memory_) {
    ++g_.live;
  }
  ~GraphState() override { --g_.live; }

  int32_t vertex() const { return v_; }

  // --- PWNode ---------------------------------------------------------------
  bool key_less(const PWNode& o) const override { return v_ < as(o).v_; }
  bool equals(const PWNode& o) const override { return v_ == as(o).v_; }
  int compare(const PWNode& o) const override { return v_ == as(o).v_ ? 0 : 2; }
  bool contains(const PWNode& o) const override { return v_ == as(o).v_; }
  bool empty() const override { return false; }
  PWNiterator* successors() override {
    g_.expanded.push_back(v_);
    if (int(g_.expanded.size()) == g_.interrupt_after) interrupted = true;
    static const std::vector<Edge> none;
    auto e = g_.edges.find(v_);
    return new GraphIterator(this, e == g_.edges.end() ? &none : &e->second);
  }
  PassedList* init_passed(WaitingList& w, uint32_t length, bool check) const override {
    switch (job().convergence) {
      case 0: return new PassedVEq(check);
      case 3: return new PassedVHMerge(length, check);
      case 4: return new PassedVOff();
      case 5: return new PassedRInc(check, w, length);
      default: return new PassedVMerge(length, check);
    }
  }
  WaitingList* init_waiting() const override { return new SimpleWaitingList(job()); }
  RIncStorage* rinc_storage() override { return new GraphRIncStorage(this); }
  MergeStorage* merge_storage() const override { return new GraphMergeStorage(); }
  EqStorage* eq_storage() const override {
    return new GraphEqStorage(std::vector<uint8_t>(memory_.begin(), memory_.begin() + key_size()));
  }
  std::unique_ptr<uint8_t[]> key() const override {
    std::unique_ptr<uint8_t[]> k(new uint8_t[key_size()]);
    std::memcpy(k.get(), memory_.data(), key_size());
    return k;
  }
  std::unique_ptr<uint8_t[]> full_key(uint32_t& length) const override {
    length = key_size();
    return key();
  }
  std::unique_ptr<uint8_t[]> abstract_key(const std::vector<bool>&, const std::vector<bool>&,
                                          const std::vector<int32_t>&,
                                          const std::vector<int32_t>&,
                                          uint32_t& length) const override {
    return full_key(length);
  }
  uint32_t full_key_size() const override { return key_size(); }
  uint32_t key_size() const override {
    return uint32_t(g_.model.variables().state_size());
  }
  PWNode* copy(const Instruction*) const override { return new GraphState(*this); }
  bool restriction(const PResult&) override {
    ++g_.restrictions;
    return g_.empties_on_restrict;
  }
  PWNode* fire(const Transition&, const SExpression&, int32_t) override { unused("fire"); }
  PWNode* successor_named(const Transition&) override { unused("successor_named"); }
  Avalue cost() const override {
    auto c = g_.costs.find(v_);
    return Avalue(c == g_.costs.end() ? 0 : c->second);
  }
  Avalue heuristic() const override { return Avalue(0); }
  bool cost_less(const PWNode& o) const override { return cost() < o.cost(); }
  bool update_reach(GraphNode&) const override { unused("update_reach"); }
  bool update_safety(GraphNode&) const override { unused("update_safety"); }
  void init_winning(GraphNode&, bool) const override { unused("init_winning"); }
  void init_gn(GraphNode&) const override { unused("init_gn"); }
  void merge_winning(GraphNode&, GraphNode&) const override { unused("merge_winning"); }
  PResult* winning_result(GraphNode&, PResult*) const override { unused("winning_result"); }
  bool is_winning(const GraphNode&) const override { unused("is_winning"); }
  PassedGN* init_passed_gn(WaitingGN&, WaitingGN&) const override {
    unused("init_passed_gn");
  }
  const uint8_t* key_bytes() const override { return memory_.data(); }

  // --- StateQueries / PState ------------------------------------------------
  uint8_t* state_memory() const override { return const_cast<uint8_t*>(memory_.data()); }
  uint8_t* constant_memory() const override { return g_.model.constant_image(); }
  bool deadlock() const override {
    ++g_.deadlock_queries;
    auto e = g_.edges.find(v_);
    if (e == g_.edges.end()) return true;
    for (const Edge& edge : e->second) {
      if (!edge.transition->utility()) return false;
    }
    return true;
  }
  bool no_control_enabled() const override { return g_.no_control; }
  bool bounded(int64_t k) const override {
    g_.bounded_queries.push_back(k);
    return int64_t(v_) <= int64_t(k);
  }
  // The cost so far within the bound's value at this state.
  PResult* cost_limit(const SExpression& bound, bool strict) const override {
    const int64_t b = bound.evaluate_in_state(*this).to_integer();
    auto c = g_.costs.find(v_);
    const int64_t cost = c == g_.costs.end() ? 0 : c->second;
    return new PBool(strict ? cost < b : cost <= b);
  }
  RValue evaluate(const SExpression& e) const override {
    ++g_.evaluations;
    return e.evaluate_in_state(*this);
  }
  std::string transition_names(bool) const override { unused("transition_names"); }
  bool time_divergent() const override { return false; }
  PResult* init_result(bool value) const override {
    if (g_.parametric) return new MaskResult(value ? 0xFF : 0);
    return new PBool(value);
  }
  PResult* fire_constraint(uint32_t) override { unused("fire_constraint"); }
  PResult* firability_noallow(uint32_t) override { unused("firability_noallow"); }
  PResult* rc_or_false(bool flag) override { return flag ? get_rc() : init_result(false); }
  PResult* cost_result() const override { unused("cost_result"); }
  PResult* init_cost_result() const override { unused("init_cost_result"); }
  PResult& compute_rc() override {
    if (g_.parametric) {
      auto c = g_.conditions.find(v_);
      rc_.reset(new MaskResult(c == g_.conditions.end() ? 0xFF : c->second));
    } else {
      rc_.reset(new PBool(true));
    }
    return *rc_;
  }
  void min_clockval(const Transition&, int32_t&, int32_t&, bool&, bool&,
                    bool&) const override {
    unused("min_clockval");
  }
  void max_clockval(const Transition&, int32_t&, int32_t&, bool&, bool&,
                    bool&) const override {
    unused("max_clockval");
  }
  int32_t max_count() const override { return v_; }
  std::string to_string() const override { return "x=" + std::to_string(v_); }

 private:
  static const GraphState& as(const PWNode& n) { return static_cast<const GraphState&>(n); }
  [[noreturn]] static void unused(const char* what) {
    fatal(std::string("graph state: ") + what + " not used in tests");
  }

  Graph& g_;
  int32_t v_;
  std::vector<uint8_t> memory_;
};

inline PWNode* GraphIterator::next() {
  if (i_ >= edges_->size()) {
    state_->set_expanding(false);
    return nullptr;
  }
  const Edge& e = (*edges_)[i_++];
  return new GraphState(*static_cast<GraphState*>(state_), e.transition, e.target);
}

}  // namespace tivak_search_test
