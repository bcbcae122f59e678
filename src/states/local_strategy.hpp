#pragma once
// LocalStrategy: one strategy entry of a graph node in controller
// synthesis: in a region, fire a transition (or wait), with the clocks or
// firing times it prescribes.
//
// The region is one machine word: for graph nodes of clock or polyhedral
// states a pointer to a union of zones or to a polyhedron (by the store's
// region kind); for graph nodes of discrete states its first byte is a
// Boolean, true when the controller may wait before firing. The entry does
// not own what the word points to: copies share it, and destroying an
// entry frees only its two lists (the store's clear operation releases
// regions by kind).

#include <cstdint>
#include <vector>

namespace tivak {

class Transition;

struct LocalStrategy {
  LocalStrategy() = default;
  LocalStrategy(const LocalStrategy&) = default;
  LocalStrategy& operator=(const LocalStrategy&) = default;
  ~LocalStrategy() = default;

  void* region_pointer() const { return reinterpret_cast<void*>(region); }
  void set_region_pointer(void* p) { region = reinterpret_cast<std::uintptr_t>(p); }
  // The Boolean in the word's first byte (discrete states).
  bool may_wait() const { return (region & 0xff) != 0; }
  void set_may_wait(bool wait) { region = (region & ~std::uintptr_t(0xff)) | (wait ? 1u : 0u); }

  std::uintptr_t region = 0;
  // The transitions naming variables 1, 2, ... of the region.
  std::vector<const Transition*> clock_labels;
  // The transitions whose firing times or clocks the entry prescribes.
  std::vector<const Transition*> initialised;
  // The transition to fire; null: wait.
  const Transition* transition = nullptr;
  // Wording of the printed entry; which entries are compared on insertion.
  int32_t form = 0;
  // The winning-part update that recorded the entry (next_strategy_stamp):
  // an entry covers only the states that update made winning, so that its
  // action leads into states winning under entries of smaller stamps.
  // Where entries overlap, the smallest stamp is the one kept.
  uint64_t stamp = 0;
};

}  // namespace tivak
