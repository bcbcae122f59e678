/*
 * Keeps a cost dimension in state classes that also take part in a backward computation of winning
 * sets. Going forward, successor restricts, renumbers and minimizes the polyhedron. Going
 * backward, goal nodes seed their winning polyhedron from their own class, pred carries a target
 * back across a transition, and winning_result reads the least cost from what a node has gathered.
 * All these polyhedra share the layout with the cost last.
 */
#include "cost/cvszpoly.hpp"

#include <memory>

#include "cost/cvscpoly.hpp"
#include "cost/dresult.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"

namespace tivak {

namespace {

LinearExpression cost_variable(const VSSPoly& s) {
  return LinearExpression(Var(int(s.nparams() + s.enabled_count())));
}

// Returns a reference into the node, so init_winning changes the stored set itself. The cast is
// unchecked: the node's winning set must be a Polyhedron.
Polyhedron& winning_poly(GraphNode& node) { return *static_cast<Polyhedron*>(node.winning().get()); }

}  // namespace

CVSZPoly::CVSZPoly(const JobSettings& job) : VSZPoly(job), cost_(0) {}

CVSZPoly::CVSZPoly(CVSZPoly& parent, uint32_t position)
    : VSZPoly(parent, position), cost_(parent.cost_) {}

CVSZPoly::CVSZPoly(const CVSZPoly& source) : VSZPoly(source), cost_(source.cost_) {}

CVSZPoly::CVSZPoly(const CVSZPoly& source, const Instruction& instruction)
    : VSZPoly(source, instruction), cost_(source.cost_) {}

CVSZPoly::~CVSZPoly() = default;

CVSZPoly* CVSZPoly::init(const JobSettings& job) {
  auto* s = new CVSZPoly(job);
  // Here the cost dimension is in place before init_poly runs, the reverse of the order in
  // CVSCPoly::init.
  s->poly_.add_space_dimensions_and_embed(1);
  s->poly_.add_constraint(cost_variable(*s), 0);
  s->init_poly();
  return s;
}

void CVSZPoly::renumber(const CVSZPoly& parent, uint32_t f) {
  const size_t P = nparams_;
  unsigned* map = map_buffer(2 * P + enabled_count() + parent.enabled_count() + 2);
  unsigned* parent_map = map + P + enabled_count() + 1;
  // The final 1 in both calls counts the cost as an extra dimension, so it is carried over with
  // the others.
  successor_maps(parent, f, map, parent_map, 1);
  apply_maps(parent, f, map, parent_map, 1);
}

VSState* CVSZPoly::successor(uint32_t position) {
  auto* c = new CVSZPoly(*this, position);
  c->constrain_firing(*this, position);
  c->renumber(*this, position);
  c->cost_ = c->poly_.minimize(cost_variable(*c));
  return c;
}

PWNode* CVSZPoly::copy(const Instruction* instruction) const {
  if (instruction == nullptr) return new CVSZPoly(*this);
  auto* c = new CVSZPoly(*this, *instruction);
  // The count is the source's, not the copy's, which marks that nothing was fired.
  c->renumber(*this, enabled_count());
  return c;
}

void CVSZPoly::init_winning(GraphNode& node, bool goal) const {
  if (!goal) return;
  Polyhedron& w = winning_poly(node);
  w.merge_assign(poly_);
  w.add_constraint(cost_variable(*this), 0);
}

PResult* CVSZPoly::winning_result(GraphNode& node, PResult* previous) const {
  auto* result = static_cast<DResult*>(previous != nullptr ? previous : new CostResult());
  // Works on a copy, because the constraints below would otherwise shrink the node's winning set.
  Polyhedron w(winning_poly(node));
  const uint32_t n = enabled_count();
  // Keeps only points whose delays are all at most 0. If the set requires some delay to be at
  // least 2, it becomes empty and the previous result is returned unchanged.
  for (uint32_t k = 0; k < n; ++k) w.add_constraint(LinearExpression(Var(int(nparams_ + k))), 3);
  // No winning start: no cost to report (the infimum over nothing would
  // read as minus infinity and beat every later one).
  if (w.is_empty()) return result;
  const CostResult v(w.minimize(cost_variable(*this)));
  result->update(v, false);
  return result;
}

Polyhedron CVSZPoly::pred(const VSZPoly& successor, const Polyhedron& target,
                          const Transition* t) const {
  return compute_pred(successor, target, t, 1);
}

bool CVSZPoly::tells_run_cost() const { return !job().control; }

std::string CVSZPoly::to_string() const {
  return VSState::to_string() + "\n" + poly_.to_string_labels(cost_labels(*this), nparams_);
}

}  // namespace tivak
