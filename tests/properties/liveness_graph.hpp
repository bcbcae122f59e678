#pragma once
// A symbolic state over an explicit graph, for testing the liveness
// searches without a real representation. A LiveGraph lists numbered
// vertices; each has its successors (transition name, target vertex) and a
// flag saying whether time can pass for ever there. A LiveState is a node
// standing on one vertex: its discrete key is the memory image of a
// one-variable model (int32 `s`) holding the vertex number, so compiled
// formulas over `s` evaluate in it. Equal keys mean equal states, so every
// passed list sees a repeated vertex as covered.
//
// Results are PBool (reachability condition true). fire_constraint answers
// from the graph's set of firable indices, stops_at_bound from the vertex's
// flag. Live instances are counted, so
// tests can check that a search freed every node it made.
//
// Ownership: a LiveGraph owns its model and transitions; states refer to
// their graph, which must outlive them.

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
#include "numeric/utils.hpp"
#include "properties/result.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/storage.hpp"
#include "states/waiting_list.hpp"

namespace tivak_liveness_test {

using namespace tivak;

struct Vertex {
  std::vector<std::pair<std::string, int>> edges;  // transition name, target
  bool divergent = false;
  bool stops = false;  // a state of it stops at the bound of a bounded AF
};

class LiveGraph {
 public:
  explicit LiveGraph(std::vector<Vertex> vertices) : vertices_(std::move(vertices)) {
    current_cts = &model_;
    model_.declare("s", type_table.int32_type(), false, false, nullptr, false, true);
    s_ = model_.last_declared();
    for (const Vertex& v : vertices_) {
      for (const auto& e : v.edges) {
        if (transitions_.count(e.first) == 0) {
          transitions_[e.first] = std::make_unique<Transition>(
              uint32_t(transitions_.size()), e.first, SExpression(), SExpression(), nullptr,
              SExpression(), SExpression(), SExpression(), SExpression(), false, 1,
              SExpression());
        }
      }
    }
    job.cts = &model_;
  }
  ~LiveGraph() { current_cts = nullptr; }
  LiveGraph(const LiveGraph&) = delete;
  LiveGraph& operator=(const LiveGraph&) = delete;

  CTS& model() { return model_; }
  const Vertex& vertex(int i) const { return vertices_[size_t(i)]; }
  // The memory image with s = value (known).
  std::vector<uint8_t> image(int32_t value) const {
    std::vector<uint8_t> m(model_.variables().memory_size(), 0);
    std::memcpy(m.data() + s_->offset(), &value, sizeof value);
    std::memset(m.data() + s_->flag_offset(), 1, s_->flag_size());
    return m;
  }
  const Transition* transition(const std::string& name) const {
    return transitions_.at(name).get();
  }

  // s == value.
  LConstraint* at(int32_t value) const {
    return new lconstraint::Eq(new lexpression::RLValue(new lexpression::LValue(s_, 1), 1),
                               new lexpression::Litteral(RValue(value, true), 1), 1);
  }
  // s is one of the values (false for none).
  Property* among(const std::vector<int32_t>& values) const {
    if (values.empty()) return new lconstraint::False(1);
    Property* p = at(values[0]);
    for (size_t i = 1; i < values.size(); ++i) p = new property::Or(p, at(values[i]), 1);
    return p;
  }

  JobSettings job;
  // fire_constraint answers true for these indices and logs its questions.
  std::set<uint32_t> firable_index;
  std::vector<uint32_t> asked_firability;

 private:
  CTS model_{0, "coin"};
  const Variable* s_ = nullptr;
  std::vector<Vertex> vertices_;
  std::map<std::string, std::unique_ptr<Transition>> transitions_;
};

// Discrete storages: states of equal keys are equal.
class LiveEqStorage : public EqStorage {
 public:
  explicit LiveEqStorage(std::vector<uint8_t> key) : key_(std::move(key)) {}
  bool less(const EqStorage& o) const override {
    return key_ < static_cast<const LiveEqStorage&>(o).key_;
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

// A state of the same key adds nothing.
class LiveMergeStorage : public MergeStorage {
 public:
  bool addr(PWNode&, const PResult*) override { return false; }
  bool covers(const PWNode&) const override { return true; }
  uint32_t size() const override { return 1; }
};

// Inclusion storage of a graph state: a node of the same key is both
// included and including.
class LiveRIncStorage : public RIncStorage {
 public:
  explicit LiveRIncStorage(PWNode* s) : RIncStorage(s) {}
  bool contains(const PWNode&) const override { return true; }
  bool is_contained_in(const PWNode&) const override { return true; }
};

class LiveState;

// Successors in edge order; ends the state's expansion when exhausted or
// destroyed.
class LiveIterator : public PWNiterator {
 public:
  explicit LiveIterator(LiveState* state);
  ~LiveIterator() override { state_->set_expanding(false); }
  PWNode* next() override;

 private:
  size_t i_ = 0;
};

class LiveState : public PState {
 public:
  // The initial state, on vertex 0.
  LiveState(const JobSettings& job, LiveGraph& graph, int vertex = 0)
      : PState(job), graph_(&graph), vertex_(vertex), key_(graph.image(vertex)) {
    setup();
  }
  LiveState(LiveState& parent, const Transition* fired, int vertex)
      : PState(parent, fired), graph_(parent.graph_), vertex_(vertex),
        key_(graph_->image(vertex)) {
    setup();
  }
  LiveState(const LiveState& o)
      : PState(o), graph_(o.graph_), vertex_(o.vertex_), key_(o.key_), enabled_(o.enabled_),
        targets_(o.targets_) {
    ++live();
  }
  ~LiveState() override { --live(); }

  static int& live() {
    static int count = 0;
    return count;
  }
  // Number of restrictions applied to any graph state.
  static int& restrictions() {
    static int count = 0;
    return count;
  }

  int vertex() const { return vertex_; }

  // --- PWNode ---------------------------------------------------------------
  bool key_less(const PWNode& o) const override { return key_ < as(o).key_; }
  bool equals(const PWNode& o) const override { return key_ == as(o).key_; }
  int compare(const PWNode& o) const override { return equals(o) ? 0 : 2; }
  bool contains(const PWNode& o) const override { return equals(o); }
  bool empty() const override { return false; }
  PWNiterator* successors() override { return new LiveIterator(this); }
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
  RIncStorage* rinc_storage() override { return new LiveRIncStorage(this); }
  MergeStorage* merge_storage() const override { return new LiveMergeStorage(); }
  EqStorage* eq_storage() const override { return new LiveEqStorage(key_); }
  std::unique_ptr<uint8_t[]> key() const override {
    std::unique_ptr<uint8_t[]> k(new uint8_t[key_.size()]);
    std::memcpy(k.get(), key_.data(), key_.size());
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
  uint32_t key_size() const override { return uint32_t(key_.size()); }
  PWNode* copy(const Instruction*) const override { return new LiveState(*this); }
  bool restriction(const PResult&) override {
    ++restrictions();
    return false;
  }
  PWNode* fire(const Transition&, const SExpression&, int32_t) override { unused("fire"); }
  PWNode* successor_named(const Transition&) override { unused("successor_named"); }
  Avalue cost() const override { return Avalue(0); }
  Avalue heuristic() const override { return Avalue(0); }
  bool cost_less(const PWNode&) const override { return false; }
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
  const uint8_t* key_bytes() const override { return key_.data(); }

  // --- StateQueries / PState ------------------------------------------------
  uint8_t* state_memory() const override { return const_cast<uint8_t*>(key_.data()); }
  uint8_t* constant_memory() const override { return nullptr; }
  bool deadlock() const override { return enabled_.empty(); }
  bool no_control_enabled() const override { return true; }
  bool bounded(int64_t) const override { return true; }
  PResult* cost_limit(const SExpression&, bool) const override { unused("cost_limit"); }
  RValue evaluate(const SExpression&) const override { unused("evaluate"); }
  std::string transition_names(bool) const override { unused("transition_names"); }
  bool time_divergent() const override { return graph_->vertex(vertex_).divergent; }
  PResult* stops_at_bound(const RunBound&) override {
    return new PBool(graph_->vertex(vertex_).stops);
  }
  PResult* init_result(bool value) const override { return new PBool(value); }
  // Whether the transition of that index may fire: the graph's answer.
  PResult* fire_constraint(uint32_t index) override {
    graph_->asked_firability.push_back(index);
    return new PBool(graph_->firable_index.count(index) != 0);
  }
  PResult* firability_noallow(uint32_t) override { unused("firability_noallow"); }
  PResult* rc_or_false(bool flag) override { return flag ? get_rc() : init_result(false); }
  PResult* cost_result() const override { unused("cost_result"); }
  PResult* init_cost_result() const override { unused("init_cost_result"); }
  PResult& compute_rc() override {
    rc_.reset(init_result(true));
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
  int32_t max_count() const override { return 0; }

  std::string to_string() const override { return "s=" + std::to_string(vertex_); }

  // The successor by the edge at that position.
  LiveState* successor(size_t pos) { return new LiveState(*this, enabled_[pos], targets_[pos]); }
  size_t edge_count() const { return enabled_.size(); }

 private:
  static const LiveState& as(const PWNode& n) { return static_cast<const LiveState&>(n); }
  void setup() {
    ++live();
    set_hash(hash_bytes(125, key_.data(), uint32_t(key_.size())));
    for (const auto& e : graph_->vertex(vertex_).edges) {
      enabled_.push_back(graph_->transition(e.first));
      targets_.push_back(e.second);
    }
  }
  [[noreturn]] static void unused(const char* what) {
    fatal(std::string("live state: ") + what + " not used in tests");
  }

  LiveGraph* graph_;
  int vertex_;
  std::vector<uint8_t> key_;
  std::vector<const Transition*> enabled_;
  std::vector<int> targets_;
};

inline LiveIterator::LiveIterator(LiveState* state) : PWNiterator(state) {}

inline PWNode* LiveIterator::next() {
  auto* s = static_cast<LiveState*>(state_);
  if (i_ >= s->edge_count()) {
    state_->set_expanding(false);
    return nullptr;
  }
  return s->successor(i_++);
}

}  // namespace tivak_liveness_test
