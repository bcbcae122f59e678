// Strategy lists of graph nodes (add_local_strategy and its siblings,
// declared in states/graph_node.hpp) and the strategy map of a graph.

#include "states/strategy_map.hpp"

#include <algorithm>
#include <memory>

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

// The smallest DBM holding every member of the union (null for none).
std::unique_ptr<DBM> hull_of(const DBMUnion& u) {
  std::unique_ptr<DBM> h;
  for (const auto& m : u) {
    if (!h)
      h = std::make_unique<DBM>(*m);
    else
      h->hull_assign(*m);
  }
  return h;
}

// add_local_strategy of a union region over a list whose entries come
// with the hulls of the regions they take from a new entry (`hulls`, kept
// in step with `list`): an entry whose hull misses the new one's hull
// meets none of its zones, and the subtraction, which would leave the
// region as it is, is not made. The same entries, regions and order as
// add_local_strategy.
void add_zone_strategy(std::vector<LocalStrategy>& list, std::vector<std::unique_ptr<DBM>>& hulls,
                       const LocalStrategy& entry) {
  LocalStrategy e(entry);
  const std::unique_ptr<DBM> own = hull_of(zones_of(e));
  bool empty = own == nullptr;
  for (size_t k = 0; k < list.size() && !empty; ++k) {
    const LocalStrategy& f = list[k];
    if (!comparable(f, e)) continue;
    if (interrupt_requested()) break;
    if (hulls[k] == nullptr || own->surely_disjoint(*hulls[k])) continue;
    if (read_by_kept_values(f))
      zones_of(e).subtract(taken_zones(f));
    else
      zones_of(e).subtract(zones_of(f));
    empty = zones_of(e).is_empty();
  }
  if (empty || zones_of(e).is_empty()) {
    free_region(1, e);
    return;
  }
  list.push_back(e);
  hulls.push_back(read_by_kept_values(e) ? hull_of(taken_zones(e)) : hull_of(zones_of(e)));
}

}  // namespace

void StrategyMap::finish() {
  if (region_kind_ != 1 && region_kind_ != 5) return;
  std::vector<size_t> order;
  std::vector<LocalStrategy> kept;
  std::vector<std::unique_ptr<DBM>> hulls;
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
