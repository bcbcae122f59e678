/*
 * Keeps one polyhedron beside a discrete state and does the work that does not depend on what its
 * variables stand for. Comparisons and storages first match the discrete key, which fixes the
 * layout, and then test inclusion between convergence polyhedra. The firing tests reduce a virtual
 * firability result to a truth value or to its parameter projection. A derived constructor starts
 * from the parent's polyhedron in the parent's layout; fill_maps then relates the two layouts, and
 * is_fresh reads those maps to find the variables that need a new interval. Winning parts live in
 * the graph node and must be created by init_gn before the other winning operations.
 */
#include "states/vsspoly.hpp"

#include <cstring>

#include "driver/console.hpp"
#include "driver/timers.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/dbm.hpp"
#include "numeric/utils.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"

namespace tivak {

namespace {

uint32_t params_of(const JobSettings& job) { return job.cts == nullptr ? 0 : job.cts->nparams(); }

// Zero means byte-identical discrete parts. The length comes from the first state alone, so both
// keys must have that many bytes.
int discrete_order(const VSState& a, const PWNode& b) {
  return compare_bytes(a.key_bytes(), b.key_bytes(), a.state_size());
}

// The cast is unchecked: it relies on init_gn having stored a Polyhedron in the node, and before
// that there is nothing to dereference.
Polyhedron& winning(const GraphNode& node) {
  return *static_cast<Polyhedron*>(const_cast<GraphNode&>(node).winning().get());
}

const VSSPoly& as_poly(const PWNode& node) { return static_cast<const VSSPoly&>(node); }

}  // namespace

// --- construction -------------------------------------------------------------------

VSSPoly::VSSPoly(const JobSettings& job)
    : VSState(job), nparams_(params_of(job)), poly_(nparams_ + enabled_count(), true) {}

VSSPoly::VSSPoly(VSSPoly& parent, uint32_t position)
    : VSState(parent, parent.enabled_transition(position)),
      nparams_(parent.nparams_),
      poly_(parent.poly_) {}

VSSPoly::VSSPoly(const VSSPoly& source, const Instruction& instruction)
    : VSState(source, instruction), nparams_(source.nparams_), poly_(source.poly_) {}

VSSPoly::VSSPoly(const VSSPoly& source)
    : VSState(source), nparams_(source.nparams_), poly_(source.poly_) {}

VSSPoly::~VSSPoly() = default;

// --- comparison ------------------------------------------------------------------------

bool VSSPoly::key_less(const PWNode& other) const { return VSState::key_less(other); }

// The discrete test comes first and short-circuits, so the polyhedra are compared only when both
// have the same dimensions and variable order.
bool VSSPoly::equals(const PWNode& other) const {
  return VSState::equals(other) &&
         convergence_polyhedron().equals(as_poly(other).convergence_polyhedron());
}

int VSSPoly::compare(const PWNode& other) const {
  // The discrete parts alone: VSState::compare asks the virtual equals,
  // which would compare the polyhedra too and answer 2 for every node
  // strictly included in the other.
  if (discrete_order(*this, other) != 0) return 2;
  const Polyhedron& mine = convergence_polyhedron();
  const Polyhedron& theirs = as_poly(other).convergence_polyhedron();
  // The order of the two tests settles the answer. With x in [0,5] here and [0,3] in the other,
  // the first test fails and gives 2, although this state is the larger one; with the roles
  // swapped the first passes, the second fails, and the answer is 1.
  if (!theirs.contains(mine)) return 2;
  if (!mine.contains(theirs)) return 1;
  return 0;
}

bool VSSPoly::contains(const PWNode& other) const {
  return discrete_order(*this, other) == 0 &&
         convergence_polyhedron().contains(as_poly(other).convergence_polyhedron());
}

// --- passed lists and storages -------------------------------------------------------

PassedList* VSSPoly::init_passed(WaitingList& waiting, uint32_t key_length,
                                 bool check_ancestors) const {
  const int32_t method = job().convergence;
  if (method == 4) return new PassedVOff();
  if (method == 5) return new PassedRInc(check_ancestors, waiting, key_length);
  return new PassedVMerge(key_length, check_ancestors);
}

// The reverse-inclusion list compares convergence polyhedra, guided or not.
RIncStorage* VSSPoly::rinc_storage() { return new VSSPolyRIncStorage(*this); }

MergeStorage* VSSPoly::merge_storage() const { return new VSSPolyMergeStorage(*this); }

EqStorage* VSSPoly::eq_storage() const {
  fatal_at_job("Equality convergence not available with polyhedra");
}

std::unique_ptr<uint8_t[]> VSSPoly::abstract_key(const std::vector<bool>& has_lower,
                                                 const std::vector<bool>& has_upper,
                                                 const std::vector<int32_t>& lower,
                                                 const std::vector<int32_t>& upper,
                                                 uint32_t& length) const {
  // A vector<bool> packs its flags and offers no bool array to pass on, hence the copies. The
  // extra element keeps the arrays non-empty when there are no flags.
  const std::unique_ptr<bool[]> hl(new bool[has_lower.size() + 1]);
  const std::unique_ptr<bool[]> hu(new bool[has_upper.size() + 1]);
  for (size_t i = 0; i < has_lower.size(); ++i) hl[i] = has_lower[i];
  for (size_t i = 0; i < has_upper.size(); ++i) hu[i] = has_upper[i];
  const DBM d = poly_.abstract_parameters(nparams_, hl.get(), hu.get(), lower.data(), upper.data());
  const uint32_t k = key_size();
  const uint32_t dim = d.dimension();
  // The matrix is square, so a 12-byte key and a DBM of dimension 3 give 12 + 9 *
  // sizeof(time_bound) bytes. The caller needs this length because the returned array does not
  // carry it.
  length = k + uint32_t(sizeof(time_bound)) * dim * dim;
  std::unique_ptr<uint8_t[]> key(new uint8_t[length]);
  if (k > 0) std::memcpy(key.get(), key_bytes(), k);
  d.copy_matrix_to(key.get() + k);
  return key;
}

// Seeded with the state's own polyhedron, unlike the reverse-inclusion storage below, which copies
// the convergence polyhedron.
VSSPolyMergeStorage::VSSPolyMergeStorage(const VSSPoly& state) : poly_(state.polyhedron()) {}

bool VSSPolyMergeStorage::addr(PWNode& node, const PResult* restriction) {
  const VSSPoly& s = as_poly(node);
  const Polyhedron& c = s.convergence_polyhedron();
  // Testing the whole polyhedron first is enough to stop early: if it is covered, its cut by a
  // restriction is covered too.
  bool added = !poly_.contains(c);
  if (!added) return false;
  if (restriction != nullptr) {
    Polyhedron r = restriction->constraint();
    // The restriction may have fewer dimensions, for instance the parameters alone; the missing
    // ones are added unconstrained because an intersection needs equal dimensions. It must not
    // have more than the store, as the subtraction is unsigned.
    r.add_space_dimensions_and_embed(poly_.space_dimension() - r.space_dimension());
    r.intersection_assign(c);
    added = !poly_.contains(r);
    debug_log_count("addr");
  }
  // This runs even when the restricted part turned out to be covered: the store still grows by the
  // whole polyhedron while the result is false.
  if (node.job().poly_reduction) {
    poly_.merge_assign(s.polyhedron());
  } else {
    poly_.union_assign(s.polyhedron());
  }
  return added;
}

bool VSSPolyMergeStorage::covers(const PWNode& node) const {
  return poly_.contains(as_poly(node).convergence_polyhedron());
}

VSSPolyRIncStorage::VSSPolyRIncStorage(VSSPoly& state)
    : VSStateRIncStorage(state), poly_(state.convergence_polyhedron()) {}

bool VSSPolyRIncStorage::contains(const PWNode& node) const {
  return poly_.contains(as_poly(node).convergence_polyhedron());
}

bool VSSPolyRIncStorage::is_contained_in(const PWNode& node) const {
  return as_poly(node).convergence_polyhedron().contains(poly_);
}

VSSPolyCostStorage::VSSPolyCostStorage(VSSPoly& state)
    : VSSPolyRIncStorage(state), cost_(state.cost()) {}

// A stored cost of 3 covers an included node of cost 5 but not one of cost 2. Equal costs pass
// here and in the converse test, so equal polyhedra of equal cost cover each other.
bool VSSPolyCostStorage::contains(const PWNode& node) const {
  return VSSPolyRIncStorage::contains(node) && cost_ <= node.cost();
}

bool VSSPolyCostStorage::is_contained_in(const PWNode& node) const {
  return VSSPolyRIncStorage::is_contained_in(node) && cost_ >= node.cost();
}

// --- controller synthesis -------------------------------------------------------------

void VSSPoly::init_gn(GraphNode& node) const {
  // The false flag makes the polyhedron empty, so the node counts as not winning until a goal or a
  // merge adds something.
  node.winning() = std::make_shared<Polyhedron>(poly_.space_dimension(), false);
}

void VSSPoly::init_winning(GraphNode& node, bool goal) const {
  if (goal) winning(node).merge_assign(poly_);
}

void VSSPoly::merge_winning(GraphNode& node, GraphNode& other) const {
  winning(node).union_assign(winning(other));
}

bool VSSPoly::is_winning(const GraphNode& node) const { return !winning(node).is_empty(); }

PassedGN* VSSPoly::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  if (job().convergence == 0) return new PassedGNEqNC(5, state_size(), forward, backward);
  return new PassedGNInc(5, state_size(), forward, backward);
}

// --- firing ------------------------------------------------------------------------------

PResult* VSSPoly::fire_constraint(uint32_t index) {
  // enabled_position answers the enabled count for a transition that is not enabled; the test
  // before the && keeps that value from being used as a position.
  const uint32_t pos = enabled_position(index);
  return init_result(pos != enabled_count() && firable_noallow(pos));
}

bool VSSPoly::firable_noallow(uint32_t position) {
  const std::unique_ptr<PResult> r(firability_noallow(position));
  return !r->is_false();
}

bool VSSPoly::fix_variable(unsigned v, const LinearExpression& e, int32_t d) {
  // Multiplying by d keeps the coefficients integral: the date 3/2 becomes 2 * x_v - 3 = 0. The
  // constraint stays in the polyhedron even when the result is false. v is a full dimension index,
  // parameters included.
  poly_.add_constraint(d * LinearExpression(Var(int(v))) - e, 2);
  return !poly_.is_empty();
}

// --- text --------------------------------------------------------------------------------

std::string VSSPoly::to_string() const {
  const uint32_t n = enabled_count();
  std::vector<std::string> names(nparams_ + n);
  if (const CTS* m = model()) {
    // Fixed parameters have no dimension of their own, so they are skipped before their index is
    // used.
    for (auto p = m->parameters_begin(); p != m->parameters_end(); ++p) {
      if (!p->is_constant() && p->poly_index() < nparams_) names[p->poly_index()] = p->name();
    }
  }
  for (uint32_t k = 0; k < n; ++k) names[nparams_ + k] = enabled_transition(k)->name();
  return VSState::to_string() + "\n" + poly_.to_string_labels(names, nparams_);
}

// --- helpers -------------------------------------------------------------------------------

int32_t VSSPoly::speed(const Transition& transition, uint8_t* memory) const {
  return transition.speed_value(memory, constant_memory());
}

bool VSSPoly::interval_empty(const Transition& t, uint8_t* memory) const {
  const TimeInterval& interval = t.interval();
  if (interval.upper_infinite()) return false;
  // A bound with parameter terms cannot be decided here: [3,2] goes on to the interval's own test,
  // while [a,2] is reported as not empty because some value of a may fill it.
  if (nparams_ > 0 && !(linear_form(interval.lower(), memory).terms().empty() &&
                        linear_form(interval.upper(), memory).terms().empty()))
    return false;
  return interval.is_empty(memory, constant_memory());
}

// Each call returns the same storage, uncleared, and a larger request may move it. Two maps needed
// together must therefore be carved out of a single call.
unsigned* VSSPoly::map_buffer(size_t n) {
  static std::vector<unsigned> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

namespace {

// Position of the transition in the state's enabled list, or its count.
uint32_t position_in(const VSState& s, const Transition* t) {
  const uint32_t n = s.enabled_count();
  for (uint32_t i = 0; i < n; ++i)
    if (s.enabled_transition(i) == t) return i;
  return n;
}

// map_enabled_to_parent into unsigned entries from `offset` on.
void enabled_map(const VSState& child, const VSState& parent, uint32_t f, unsigned* out,
                 unsigned offset) {
  // The map is produced as signed entries, so it goes through a signed buffer. Entries below the
  // offset are not written to the output; the caller fills those for the parameters.
  const uint32_t n = child.enabled_count();
  static std::vector<int32_t> buffer;
  if (buffer.size() < n + offset) buffer.resize(n + offset);
  child.map_enabled_to_parent(parent, f, buffer.data(), int32_t(offset));
  for (uint32_t j = 0; j < n; ++j) out[offset + j] = unsigned(buffer[offset + j]);
}

}  // namespace

// Take P = 1, two transitions enabled in the parent and two here, and extra = 1. A transition kept
// from parent position 1 maps to 2. A new one first gets 3, but that is the parent's trailing
// dimension, so it is moved to 4, and the own trailing entry map[3] is set to 3.
void VSSPoly::fill_maps(const VSSPoly& parent, uint32_t f, unsigned* map, unsigned* parent_map,
                        unsigned extra) const {
  const unsigned P = nparams_;
  const unsigned M = parent.enabled_count();
  const unsigned N = enabled_count();
  for (unsigned i = 0; i < P; ++i) map[i] = parent_map[i] = i;
  const auto* grand = static_cast<const VSState*>(parent.parent());
  // In a copy, a variable carried over from the parent may itself have been fresh there. The
  // parent's map to its own parent records this for is_fresh; without a grandparent these entries
  // stay unset.
  if (f == M && grand != nullptr) {
    const unsigned G = grand->enabled_count();
    const uint32_t g = position_in(*grand, parent.transition());
    enabled_map(parent, *grand, g, parent_map, P);
    if (extra > 0) {
      for (unsigned j = 0; j < M; ++j)
        if (parent_map[P + j] == P + G) parent_map[P + j] += extra;
      parent_map[P + M] = P + G;
    }
  }
  enabled_map(*this, parent, f, map, P);
  if (extra > 0) {
    // Without this shift a fresh variable would share the index of the carried-over trailing
    // dimension.
    for (unsigned k = 0; k < N; ++k)
      if (map[P + k] == P + M) map[P + k] += extra;
    map[P + N] = P + M;
  }
}

// Needs the maps, f and extra exactly as given to fill_maps. The first test also guards the
// lookup, since a fresh index lies one past the end of parent_map, and the null test keeps unset
// entries from being read.
bool VSSPoly::is_fresh(const VSSPoly& parent, uint32_t f, const unsigned* map,
                       const unsigned* parent_map, unsigned k, unsigned extra) const {
  const unsigned P = nparams_;
  const unsigned M = parent.enabled_count();
  const unsigned r = map[P + k];
  if (r == P + M + extra) return true;
  if (f != M) return false;
  const auto* grand = static_cast<const VSState*>(parent.parent());
  return grand == nullptr || parent_map[r] == P + grand->enabled_count() + extra;
}

LinearExpression VSSPoly::linear_form(const SExpression& e, uint8_t* memory) const {
  const std::unique_ptr<LinearExpression> l(e.linear_expression(memory, constant_memory()));
  return *l;
}

// These are necessary conditions only. The polyhedron is not consulted, so a true answer does not
// prove that the transition can fire.
bool VSSPoly::may_fire(uint32_t position) {
  const Transition& t = *enabled_transition(position);
  return speed(t, bytes()) != 0 && !interval_empty(t, bytes()) && allows(position);
}

PResult* VSSPoly::nonempty_result(const Polyhedron& q) const {
  if (job().mode >= 3) return new PRPoly(parameter_projection(q));
  return init_result(!q.is_empty());
}

Polyhedron VSSPoly::parameter_projection(const Polyhedron& p) const {
  Polyhedron r(p);
  // Parameters occupy the lowest dimensions, so dropping the rest projects onto them: x >= 2 and x
  // <= a leave a >= 2.
  r.remove_higher_space_dimensions(nparams_);
  return r;
}

PResult& VSSPoly::parametric_rc() {
  // The reference returned stays valid only until the cached condition is replaced or dropped.
  rc_.reset(new PRPoly(parameter_projection(poly_)));
  return *rc_;
}

PResult* VSSPoly::parametric_fire_constraint(uint32_t index) {
  const uint32_t pos = enabled_position(index);
  if (pos == enabled_count()) return new PRPoly(nparams_, false);
  const std::unique_ptr<PResult> r(firability_noallow(pos));
  return new PRPoly(parameter_projection(r->constraint()));
}

void VSSPoly::add_parameter_domain(bool strict_when_open) {
  const JobSettings& j = job();
  const CTS* m = model();
  if (j.integer_params || j.ihc) {
    for (unsigned i = 0; i < nparams_; ++i) poly_.add_constraint(LinearExpression(Var(int(i))), 0);
  }
  // Bounds of all the model's transitions, enabled or not, are evaluated on this state's memory.
  uint8_t* memory = bytes();
  for (auto t = m->transitions_begin(); t != m->transitions_end(); ++t) {
    const TimeInterval& interval = t->interval();
    const LinearExpression lower = linear_form(interval.lower(), memory);
    poly_.add_constraint(lower, 0);
    // A constant empty interval such as [3,2] would add 3 - 2 <= 0, which is false and would empty
    // the whole domain because of one transition that cannot fire.
    if (interval.upper_infinite() || interval_empty(*t, memory)) continue;
    const LinearExpression upper = linear_form(interval.upper(), memory);
    const bool open = interval.left_open() || interval.right_open();
    // Code 4 is < 0 and 3 is <= 0. For [2,a] the domain keeps a = 2, where one date remains; for
    // [2,a[ that value leaves no date, so the strict form demands a > 2.
    poly_.add_constraint(lower - upper, strict_when_open && open ? 4 : 3);
  }
  if (!m->parameter_constraint().is_null()) {
    const std::unique_ptr<Polyhedron> c(
        m->parameter_constraint().linear_constraint(memory, constant_memory(), nparams_));
    // The constraint speaks of parameters only; the enabled transitions' dimensions are added free
    // so that the intersection has matching dimensions.
    c->add_space_dimensions_and_embed(poly_.space_dimension() - nparams_);
    poly_.intersection_assign(*c);
  }
}

bool VSSPoly::restrict_parameters(const PResult& r, bool& in_place) {
  // The cached condition is a projection of the polyhedron, so it must go before the polyhedron
  // can change; it is dropped even when only the test is made.
  drop_rc();
  Polyhedron R = r.constraint();
  R.add_space_dimensions_and_embed(poly_.space_dimension() - R.space_dimension());
  in_place = job().restrict && !job().restrict_new;
  if (in_place) {
    poly_.intersection_assign(R);
    return poly_.is_empty();
  }
  // The intersection is made in the local copy, so this path leaves the state's polyhedron
  // unchanged.
  R.intersection_assign(poly_);
  return R.is_empty();
}

}  // namespace tivak
