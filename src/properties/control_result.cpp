/*
 * Presents a synthesis verdict together with the strategy behind it. Both constructors settle the
 * orientation of the inner result once, so the algebra and the truth tests simply forward to it.
 * The strategy is held either as a finished map or as a store that strategies() turns into one on
 * first use. witness_to_string walks that map state by state, and the local helpers render each
 * entry according to the map's region kind, which must match the actual type of the stored
 * regions.
 */
#include "properties/control_result.hpp"

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "numeric/dbm_union.hpp"
#include "numeric/polyhedron.hpp"
#include "states/graph_node.hpp"
#include "states/strategy_map.hpp"

namespace tivak {

ControlResult::ControlResult(PResult* inner, bool controller, StrategyMap* strategies,
                             const CTS& model, bool cut_short)
    : inner_(inner),
      flag_(controller),
      cut_short_(cut_short),
      strategies_(strategies),
      region_kind_(strategies->region_kind()),
      model_(&model) {
  if (!flag_) inner_->negate();
}

// region_kind_ is read from store_, not from the parameter, which has been moved from by then.
// This relies on store_ being declared before region_kind_ in the class, since members are
// initialised in declaration order.
ControlResult::ControlResult(PResult* inner, bool controller, std::unique_ptr<PassedGN> store,
                             const CTS& model)
    : inner_(inner),
      flag_(controller),
      cut_short_(true),
      store_(std::move(store)),
      region_kind_(store_->region_kind()),
      model_(&model) {
  if (!flag_) inner_->negate();
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the complete types.
ControlResult::~ControlResult() = default;

const StrategyMap& ControlResult::strategies() const {
  // A non-null store_ means the map has not been collected yet. The map is taken before the store
  // is dropped, and later calls return the same map, so the reference stays valid as long as this
  // object lives.
  if (store_ != nullptr) {
    strategies_.reset(store_->strategy(true));
    store_.reset();
  }
  return *strategies_;
}

std::string ControlResult::to_string() const { return inner_->to_string(); }

ControlResult& ControlResult::conjunct(const PResult& other) {
  inner_->conjunct(other);
  return *this;
}

ControlResult& ControlResult::disjunct(const PResult& other) {
  inner_->disjunct(other);
  return *this;
}

// Only the verdict flips: flag_ and the strategy stay as they are.
ControlResult& ControlResult::negate() {
  inner_->negate();
  return *this;
}

ControlResult* ControlResult::clone() const {
  // The constructor complements an environment's verdict: hand it the
  // complement so that the clone keeps this one.
  PResult* inner = inner_->clone();
  if (!flag_) inner->negate();
  // The new map is empty but keeps the region kind, and the model pointer is shared, so the model
  // must outlive the clone too.
  return new ControlResult(inner, flag_, new StrategyMap(region_kind_), *model_, cut_short_);
}

Polyhedron ControlResult::constraint() const { return inner_->constraint(); }
bool ControlResult::is_false() const { return inner_->is_false(); }
bool ControlResult::is_true() const { return inner_->is_true(); }

bool ControlResult::equals(const PResult&) const {
  fatal("Cannot test ControlResults for equality");
}
bool ControlResult::includes(const PResult&) const {
  fatal("Cannot test ControlResults for inclusion");
}
bool ControlResult::intersects(const PResult&) const {
  fatal("Cannot test ControlResults for intersection");
}

namespace {

std::string names_of(const std::vector<const Transition*>& list) {
  std::string s;
  for (const Transition* t : list) {
    if (!s.empty()) s += ", ";
    s += t->name();
  }
  return s;
}

std::string region_text(int kind, const LocalStrategy& e, const CTS& model) {
  // Names are matched to dimensions by position. Index 0 is the reference "0", so clock labels a
  // and b give the list 0, a, b.
  if (kind == 1) {
    std::vector<std::string> names{"0"};
    for (const Transition* t : e.clock_labels) names.push_back(t->name());
    return static_cast<const DBMUnion*>(e.region_pointer())->to_string_labels(names);
  }
  // Here the order is non-constant parameters, then clocks, then cost: parameter p with clocks a
  // and b in a model with cost gives p, a, b, #cost.
  if (kind == 5) {
    std::vector<std::string> names;
    for (auto p = model.parameters_begin(); p != model.parameters_end(); ++p)
      if (!p->is_constant()) names.push_back(p->name());
    for (const Transition* t : e.clock_labels) names.push_back(t->name());
    if (model.has_cost()) names.push_back("#cost");
    return static_cast<const Polyhedron*>(e.region_pointer())
        ->to_string_labels(names, model.nparams());
  }
  return "";
}

std::string entry_text(int kind, const LocalStrategy& e, const CTS& model) {
  // Entries of this kind print no region, so region_text is not called for them.
  if (kind == 0) {
    if (e.transition == nullptr) return "  wait";
    return "  do " + e.transition->name() + (e.may_wait() ? "" : " immediately");
  }
  const std::string r = region_text(kind, e, model);
  const std::string action = e.transition == nullptr ? "wait" : "do " + e.transition->name();
  switch (e.form) {
    case 0:
      return "with: \n" + r + "\n   " + action + "\n\n";
    case 1:
      return "if initialisation results in: \n" + r + "\n   " +
             (e.transition == nullptr ? "wait" : "(wait if necessary and) do " + e.transition->name()) +
             "\n\n";
    default:
      // With nothing initialised there is nothing to report, and the entry adds no text under its
      // state.
      if (e.initialised.empty()) return "";
      return (e.transition != nullptr ? "arriving with " + e.transition->name() + ", initialize "
                                      : std::string("initialize ")) +
             names_of(e.initialised) + " such that:\n" + r + "\n";
  }
}

}  // namespace

std::string ControlResult::witness_to_string() const {
  const std::string side = flag_ ? "controller" : "environment";
  const StrategyMap& map = strategies();
  // Cut short, a state without entry tells only that nothing was found
  // there yet: it is left out.
  std::string listed;
  const int kind = map.region_kind();
  for (const auto& entry : map.entries()) {
    if (cut_short_ && entry.second.empty()) continue;
    listed += "when " + model_->variables().state_to_string(entry.first.data()) + "\n";
    // In a complete map, a state without entries means that waiting is the strategy there.
    if (entry.second.empty()) listed += "  wait";
    for (const LocalStrategy& e : entry.second) listed += entry_text(kind, e, *model_);
    listed += "\n";
  }
  std::string s;
  // Every state kept adds at least its "when" line, so this holds only if the map has no states or
  // all were skipped.
  if (listed.empty()) {
    s = "\nNo (partial) strategy for the " + side + ".\n";
  } else {
    // The controller's strategy is partial when it loses; the
    // environment's when it loses (the controller's verdict holds).
    const bool partial = flag_ ? inner_->is_false() : !inner_->is_false();
    s = std::string("\n") + (partial ? "Partial strategy " : "Strategy ") + "for the " + side +
        ":\n" + listed;
  }
  return colorize(use_colors, s, 36);
}

}  // namespace tivak
