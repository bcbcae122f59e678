#pragma once
// StrategyMap: the local strategies of a game graph grouped by discrete
// state, in the byte order of the discrete keys (the order in which the
// strategy text lists the states).
//
// Ownership: the map owns its keys and the regions of every entry it holds
// (copies of the graph nodes' regions, made when the entries are merged
// in), so it outlives the graph it was collected from. Regions are freed
// by the map's region kind: a union of DBMs for kind 1, a polyhedron for
// kind 5; the entries of the other kinds hold no region object.

#include <cstdint>
#include <map>
#include <vector>

#include "states/local_strategy.hpp"

namespace tivak {

class StrategyMap {
 public:
  using Key = std::vector<uint8_t>;
  explicit StrategyMap(int region_kind) : region_kind_(region_kind) {}
  StrategyMap(const StrategyMap&) = delete;
  StrategyMap& operator=(const StrategyMap&) = delete;
  ~StrategyMap();

  // Copies of the entries of `list` go to the entry of the key (made empty
  // when absent); with regions, finish then merges them.
  void add(const uint8_t* key, uint32_t length, const std::vector<LocalStrategy>& list);
  // Once every node is added: each key's entries with regions are merged
  // by add_local_strategy in the order of their stamps, so that an entry
  // keeps only what no entry of a smaller stamp covers.
  void finish();

  int region_kind() const { return region_kind_; }
  bool empty() const { return entries_.empty(); }
  const std::map<Key, std::vector<LocalStrategy>>& entries() const { return entries_; }

 private:
  int region_kind_;
  std::map<Key, std::vector<LocalStrategy>> entries_;
};

// A new copy of the entry's region (kinds 1 and 5); the same word for the
// other kinds.
LocalStrategy copy_region(int region_kind, const LocalStrategy& entry);
// Frees the entry's region (kinds 1 and 5) and clears the word.
void free_region(int region_kind, LocalStrategy& entry);

}  // namespace tivak
