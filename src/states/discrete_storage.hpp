#pragma once
// The storages of discrete states, which the other representations extend:
// - VSStateEqStorage keeps a copy of the state's discrete key;
// - VSStateMergeStorage adds nothing, ever (discrete states never merge);
// - VSStateRIncStorage holds a node and includes nothing;
// - VSStateCostStorage holds a node and its cost: a node of greater or equal
//   cost is contained, a node of smaller or equal cost contains it.

#include <cstdint>
#include <memory>

#include "numeric/avalue.hpp"
#include "states/storage.hpp"

namespace tivak {

class VSState;

class VSStateEqStorage : public EqStorage {
 public:
  explicit VSStateEqStorage(const VSState& state);
  // Key order (unsigned bytes).
  bool less(const EqStorage& other) const override;
  // The node's key bytes equal the stored key.
  bool equals(const PWNode& node) const override;
  std::unique_ptr<uint8_t[]> key() const override;

 protected:
  uint32_t key_length_;
  std::unique_ptr<uint8_t[]> key_;
};

class VSStateMergeStorage : public MergeStorage {
 public:
  VSStateMergeStorage() = default;
  bool addr(PWNode&, const PResult*) override { return false; }
  bool covers(const PWNode&) const override { return true; }
  uint32_t size() const override { return 1; }
};

class VSStateRIncStorage : public RIncStorage {
 public:
  explicit VSStateRIncStorage(VSState& state);
  bool contains(const PWNode&) const override { return false; }
  bool is_contained_in(const PWNode&) const override { return false; }
};

class VSStateCostStorage : public RIncStorage {
 public:
  explicit VSStateCostStorage(VSState& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  Avalue cost_;
};

}  // namespace tivak
