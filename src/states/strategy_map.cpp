// Strategy lists of graph nodes (add_local_strategy and its siblings,
// declared in states/graph_node.hpp) and the strategy map of a graph.

#include "states/strategy_map.hpp"

#include <algorithm>
#include <cassert>

#include "driver/interrupt.hpp"
#include "numeric/dbm_union.hpp"
#include "numeric/polyhedron.hpp"
#include "states/graph_node.hpp"

namespace tivak {

namespace {

DBMUnion& zones_of(const LocalStrategy& e) { return *static_cast<DBMUnion*>(e.region_pointer()); }
Polyhedron& poly_of(const LocalStrategy& e) {
  return *static_cast<Polyhedron*>(e.region_pointer());
}

// Entries of one form (and, for form 2, one action) over the same clocks
// are compared. Nodes of one discrete part share their clocks, but the
// clocks that an arrival initialises (form 2) depend on the node it comes
// from: regions over other clocks are of another dimension.
bool comparable(const LocalStrategy& listed, const LocalStrategy& entry) {
  return listed.form == entry.form && (entry.form != 2 || listed.transition == entry.transition) &&
         listed.clock_labels == entry.clock_labels;
}

}  // namespace

LocalStrategy copy_region(int region_kind, const LocalStrategy& entry) {
  LocalStrategy c(entry);
  if (region_kind == 1) c.set_region_pointer(new DBMUnion(zones_of(entry)));
  if (region_kind == 5) c.set_region_pointer(new Polyhedron(poly_of(entry)));
  return c;
}

void free_region(int region_kind, LocalStrategy& entry) {
  if (region_kind == 1) delete &zones_of(entry);
  if (region_kind == 5) delete &poly_of(entry);
  if (region_kind == 1 || region_kind == 5) entry.region = 0;
}

uint64_t next_strategy_stamp() {
  static uint64_t last = 0;
  return ++last;
}

namespace {

// An arrival by a transition (form 2) is read by the values it does not
// initialise: where a listed arrival offers a choice of the initialised
// clocks, a new one offers none, so that each arrival takes a choice of
// the earliest entry (the earliest winning part) that has one; a later
// choice could lead back to where the move came from. The start (no
// transition) is never entered again: any choice of it wins.
bool read_by_kept_values(const LocalStrategy& listed) {
  return listed.form == 2 && listed.transition != nullptr && !listed.initialised.empty();
}

// The region a listed entry takes from a new comparable one.
DBMUnion taken_zones(const LocalStrategy& listed) {
  DBMUnion r(zones_of(listed));
  if (read_by_kept_values(listed))
    for (const Transition* t : listed.initialised)
      for (size_t k = 0; k < listed.clock_labels.size(); ++k)
        if (listed.clock_labels[k] == t) r.unconstrain_clock(unsigned(k + 1));
  return r;
}

Polyhedron taken_poly(const LocalStrategy& listed, unsigned first_clock) {
  Polyhedron r(poly_of(listed));
  if (read_by_kept_values(listed))
    for (const Transition* t : listed.initialised)
      for (size_t k = 0; k < listed.clock_labels.size(); ++k)
        if (listed.clock_labels[k] == t) r.unconstrain(first_clock + unsigned(k));
  return r;
}

}  // namespace

// The entry's region loses what comparable entries already cover (an
// arrival: see taken_zones); the list takes the entry over when something
// remains, otherwise its region is freed. Only kinds 1 and 5 keep entries.
void add_local_strategy(int region_kind, std::vector<LocalStrategy>& list,
                        const LocalStrategy& entry) {
  if (region_kind != 1 && region_kind != 5) return;
  LocalStrategy e(entry);
  bool empty = false;
  for (const LocalStrategy& f : list) {
    if (!comparable(f, e)) continue;
    // Subtractions of polyhedra may take long: after an interrupt the
    // entry keeps the rest of its region (entries of one form may overlap).
    if (interrupt_requested()) break;
    if (region_kind == 5) {
      // An arrival's region holds the parameters, then its clocks.
      Polyhedron outside =
          read_by_kept_values(f) ? taken_poly(f, poly_of(f).space_dimension() -
                                                     unsigned(f.clock_labels.size()))
                                 : poly_of(f);
      outside.complement();
      poly_of(e).intersection_assign(outside);
      poly_of(e).reduce(true);
      empty = poly_of(e).is_empty();
    } else if (read_by_kept_values(f)) {
      zones_of(e).subtract(taken_zones(f));
      empty = zones_of(e).is_empty();
    } else {
      zones_of(e).subtract(zones_of(f));
      empty = zones_of(e).is_empty();
    }
    if (empty) break;
  }
  if (!empty) {
    empty = region_kind == 5 ? poly_of(e).is_empty() : zones_of(e).is_empty();
  }
  if (empty) {
    free_region(region_kind, e);
    return;
  }
  list.push_back(e);
}

void clear_local_strategies(GraphNode& node, int region_kind) {
  for (LocalStrategy& e : node.strategies()) free_region(region_kind, e);
  node.strategies().clear();
}

StrategyMap::~StrategyMap() {
  for (auto& entry : entries_)
    for (LocalStrategy& e : entry.second) free_region(region_kind_, e);
}

void StrategyMap::add(const uint8_t* key, uint32_t length, const std::vector<LocalStrategy>& list) {
  auto made = entries_.emplace(Key(key, key + length), std::vector<LocalStrategy>());
  std::vector<LocalStrategy>& target = made.first->second;
  if (region_kind_ == 1 || region_kind_ == 5) {
    // Kept as they are until finish: which entry keeps a shared region
    // depends on the stamps of all nodes of the key.
    for (const LocalStrategy& e : list) target.push_back(copy_region(region_kind_, e));
  } else if (made.second) {
    // Entries without region are never compared: the first node of the
    // key gives its list as it is, later ones add nothing.
    target = list;
  }
}

namespace {

// The kept entries of one key as the merge reads them: for each, the
// class of the entries it is compared with (form, action, clocks) and the
// hull of the zones it takes from a new entry, flat. Nearly every pair of
// entries of a key misses each other, and the walk over thousands of them
// reads these arrays only: the bounds of each clock first (two zones whose
// bounds of one clock miss each other are disjoint), then the hulls.
class KeptHulls {
 public:
  void clear() {
    classes_.clear();
    class_of_.clear();
    at_.clear();
    dim_.clear();
    bounds_.clear();
  }
  // The class of the entry, made when new.
  uint32_t class_of(const LocalStrategy& e) {
    for (size_t c = 0; c < classes_.size(); ++c)
      if (comparable(classes_[c], e)) return uint32_t(c);
    LocalStrategy model;
    model.form = e.form;
    model.transition = e.transition;
    model.clock_labels = e.clock_labels;
    classes_.push_back(std::move(model));
    return uint32_t(classes_.size() - 1);
  }
  // Appends the entry of class c whose zones taken from new entries are u.
  void add(uint32_t c, const DBMUnion& u) {
    class_of_.push_back(c);
    dim_.push_back(u.dimension());
    if (u.is_empty()) {
      at_.push_back(none);
      return;
    }
    at_.push_back(uint32_t(bounds_.size()));
    const unsigned n = u.dimension();
    const size_t box = bounds_.size();
    bounds_.resize(box + 2 * size_t(n - 1) + size_t(n) * n);
    write_hull(u, bounds_.data() + box);
  }
  // Entry k is of class c and its hull may meet the hull h (written by
  // write_hull, of dimension dim, that of the class).
  bool may_meet(size_t k, uint32_t c, const time_bound* h, [[maybe_unused]] unsigned dim) const {
    if (class_of_[k] != c || at_[k] == none) return false;
    const unsigned n = dim_[k];
    assert(n == dim && "one class, one dimension");
    const time_bound* g = bounds_.data() + at_[k];
    for (unsigned i = 0; i + 1 < n; ++i)
      if (time_bound::sum_negative(h[2 * i], g[2 * i + 1]) ||
          time_bound::sum_negative(h[2 * i + 1], g[2 * i]))
        return false;
    const time_bound* a = h + 2 * (n - 1);
    const time_bound* b = g + 2 * (n - 1);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        if (i != j && time_bound::sum_negative(a[i * n + j], b[j * n + i])) return false;
    return true;
  }
  // The box (entries (0, i) and (i, 0) of each clock i) and then the
  // matrix of the hull of u (not empty), at out.
  static void write_hull(const DBMUnion& u, time_bound* out) {
    const unsigned n = u.dimension();
    time_bound* m = out + 2 * (n - 1);
    bool first = true;
    for (const auto& d : u) {
      const time_bound* e = d->data();
      for (size_t t = 0; t < size_t(n) * n; ++t)
        if (first || e[t] > m[t]) m[t] = e[t];
      first = false;
    }
    for (unsigned i = 1; i < n; ++i) {
      out[2 * (i - 1)] = m[i];
      out[2 * (i - 1) + 1] = m[size_t(i) * n];
    }
  }

 private:
  static constexpr uint32_t none = UINT32_MAX;
  std::vector<LocalStrategy> classes_;
  std::vector<uint32_t> class_of_, at_;
  std::vector<unsigned> dim_;
  std::vector<time_bound> bounds_;
};

// add_local_strategy of a union region over a list whose entries are
// described, in step, by `kept`: an entry whose hull misses the new one's
// meets none of its zones, and the subtraction, which would leave the
// region as it is, is not made. The same entries, regions and order as
// add_local_strategy.
void add_zone_strategy(std::vector<LocalStrategy>& list, KeptHulls& kept,
                       const LocalStrategy& entry) {
  LocalStrategy e(entry);
  const uint32_t c = kept.class_of(e);
  bool empty = zones_of(e).is_empty();
  if (!empty) {
    const unsigned n = zones_of(e).dimension();
    std::vector<time_bound> own(2 * size_t(n - 1) + size_t(n) * n);
    KeptHulls::write_hull(zones_of(e), own.data());
    for (size_t k = 0; k < list.size() && !empty; ++k) {
      if (!kept.may_meet(k, c, own.data(), n)) continue;
      if (interrupt_requested()) break;
      const LocalStrategy& f = list[k];
      if (read_by_kept_values(f))
        zones_of(e).subtract(taken_zones(f));
      else
        zones_of(e).subtract(zones_of(f));
      empty = zones_of(e).is_empty();
    }
  }
  if (empty || zones_of(e).is_empty()) {
    free_region(1, e);
    return;
  }
  list.push_back(e);
  if (read_by_kept_values(e))
    kept.add(c, taken_zones(e));
  else
    kept.add(c, zones_of(e));
}

}  // namespace

void StrategyMap::finish() {
  if (region_kind_ != 1 && region_kind_ != 5) return;
  std::vector<size_t> order;
  std::vector<LocalStrategy> kept;
  KeptHulls hulls;
  for (auto& entry : entries_) {
    std::vector<LocalStrategy>& list = entry.second;
    // Entries are added by stamp, earliest first: where regions overlap the
    // earliest entry stays, whose action leads into states won earlier, so
    // that following the strategy makes progress. The survivors are then
    // listed in the order the nodes gave them. A key may gather thousands
    // of entries: unions compare their hulls first.
    order.resize(list.size());
    for (size_t k = 0; k < list.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return list[a].stamp < list[b].stamp; });
    kept.clear();
    hulls.clear();
    std::vector<size_t> position;
    for (size_t k : order) {
      const size_t before = kept.size();
      if (region_kind_ == 1)
        add_zone_strategy(kept, hulls, list[k]);
      else
        add_local_strategy(region_kind_, kept, list[k]);
      if (kept.size() > before) position.push_back(k);
    }
    std::vector<size_t> by_position(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) by_position[k] = k;
    std::sort(by_position.begin(), by_position.end(),
              [&](size_t a, size_t b) { return position[a] < position[b]; });
    list.clear();
    for (size_t k : by_position) list.push_back(kept[k]);
  }
}

}  // namespace tivak
