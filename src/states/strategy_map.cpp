// Strategy lists of graph nodes (add_local_strategy and its two siblings,
// declared in states/graph_node.hpp) and the strategy map of a graph.

#include "states/strategy_map.hpp"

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

// The entry's region loses what comparable entries already cover; the
// list takes the entry over when something remains, otherwise its region
// is freed. Only kinds 1 and 5 keep entries.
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
      Polyhedron outside(poly_of(f));
      outside.complement();
      poly_of(e).intersection_assign(outside);
      poly_of(e).reduce(true);
      empty = poly_of(e).is_empty();
    } else {
      zones_of(e).intersect(DBMUnion::complement(zones_of(f)));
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

void merge_local_strategies(int region_kind, std::vector<LocalStrategy>& list,
                            const std::vector<LocalStrategy>& other) {
  for (const LocalStrategy& e : other) add_local_strategy(region_kind, list, copy_region(region_kind, e));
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
    merge_local_strategies(region_kind_, target, list);
  } else if (made.second) {
    // Entries without region are never compared: the first node of the
    // key gives its list as it is, later ones add nothing.
    target = list;
  }
}

}  // namespace tivak
