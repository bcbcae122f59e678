#pragma once
// The storages that passed lists keep: what a list remembers of a state it
// has met. Each representation derives its own.
//
// - EqStorage keeps one state for exact comparison (equality lists).
// - MergeStorage keeps, for one discrete key, a set of states merged into
//   one object (merge lists).
// - RIncStorage refers to one live node for inclusion tests in both
//   directions (reverse-inclusion lists). It does not own the node. While
//   both live, the node links to the storage; when the node is freed its
//   destructor clears the storage's node pointer, and when the storage is
//   destroyed first it unlinks itself from the node. A node may be held by
//   several such storages at once (one per list).
//
// Storages are owned by the passed list that filed them.

#include <cstdint>
#include <memory>

namespace tivak {

class PWNode;
class PResult;

class EqStorage {
 public:
  EqStorage() = default;
  EqStorage(const EqStorage&) = delete;
  EqStorage& operator=(const EqStorage&) = delete;
  // Strict order between stored states.
  virtual bool less(const EqStorage& other) const = 0;
  // The stored state equals the node's.
  virtual bool equals(const PWNode& node) const = 0;
  // New copy of the stored discrete key.
  virtual std::unique_ptr<uint8_t[]> key() const = 0;
  virtual ~EqStorage() = default;

 private:
  friend class PassedVEq;
  // Next storage of the same discrete key in the list that owns this one.
  EqStorage* next_ = nullptr;
};

class MergeStorage {
 public:
  MergeStorage() = default;
  MergeStorage(const MergeStorage&) = delete;
  MergeStorage& operator=(const MergeStorage&) = delete;
  // Merges the node's state into the stored set, under the restriction
  // when one is given; true when something was added.
  virtual bool addr(PWNode& node, const PResult* restriction) = 0;
  // The stored set already holds the node's state (addr without a
  // restriction would add nothing); neither the set nor the node changes.
  virtual bool covers(const PWNode& node) const = 0;
  // Number of members of the stored set.
  virtual uint32_t size() const = 0;
  virtual ~MergeStorage() = default;
};

// Both inclusion answers of a reverse-inclusion storage at once.
enum RIncRelation {
  RINC_NEITHER = 0,
  RINC_CONTAINS = 1,   // the stored state includes the node's (equal too)
  RINC_CONTAINED = 2,  // not that, but the stored state is included in the node's
};

class RIncStorage {
 public:
  // Holds `node` (may be null) and links itself to it.
  explicit RIncStorage(PWNode* node);
  RIncStorage(const RIncStorage&) = delete;
  RIncStorage& operator=(const RIncStorage&) = delete;
  // Unlinks itself from the node when the node is still alive.
  virtual ~RIncStorage();

  // The node held, or null once it has been freed.
  PWNode* node() const { return node_; }

  // The stored state includes the node's.
  virtual bool contains(const PWNode& node) const = 0;
  // The stored state is included in the node's.
  virtual bool is_contained_in(const PWNode& node) const = 0;
  // contains, else is_contained_in, as one answer; storages that can
  // decide both in one comparison override it (the default asks both).
  virtual RIncRelation relate(const PWNode& node) const;

 private:
  friend class PWNode;
  friend class PassedRInc;

  PWNode* node_;
  // Next storage in the node's list of storage links.
  RIncStorage* next_link_ = nullptr;
  // Next storage of the same discrete key in the list that owns this one.
  RIncStorage* next_in_list_ = nullptr;
};

}  // namespace tivak
