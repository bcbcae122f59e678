#pragma once
// Passed lists: what one search remembers of the states it has met, and
// the verdict on every new node (PassedList::put):
//   0 new: the node must be explored (it is now stored);
//   1 covered by a stored state;
//   2 covered, and an ancestor below the node's path root equals it (only
//     with ancestor checks: a state met again on its own path).
// With ancestor checks, a covered node that an ancestor strictly includes
// gets 0 (it is explored again, and not stored): inclusion in an ancestor
// is no cycle, as the class may shrink to nothing on the way round. No
// search asks for ancestor checks any more: the liveness searches keep
// their own path (properties/search_support.hpp) and ask `covers`.
//
// - PassedVEq: equality storages grouped by discrete key.
// - PassedVOff: stores nothing, every node is new.
// - PassedVMerge / PassedVHMerge: one merge storage per discrete key; a
//   node is covered when merging adds nothing. VHMerge addresses 2^20
//   buckets by Fibonacci hashing of the key hash and keeps each
//   bucket's keys in insertion order.
// - PassedRInc: per discrete key, a list of inclusion storages of live
//   nodes; a new node that includes stored ones supersedes them, and their
//   nodes, when still waiting, are unqueued and released.
// - PassedByTag: one list of the representation's kind per tag (depth,
//   last fired transition) of the nodes, for formulas that read the path.
//
// Ownership: a list owns its keys (copied into its arena on insertion) and
// its storages, and frees them all when destroyed; it never owns nodes.
// Merge lists place the storages of representations that allow it in
// their arena (PWNode::merge_storage_in): no heap block per stored state.
// put reads the node's hash and key bytes in place: nothing is allocated
// when the node's key is already known. Each list keeps its own key
// length (nested searches on reduced models use other lengths at the same
// time).

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numeric/utils.hpp"
#include "states/key_table.hpp"
#include "states/presult.hpp"
#include "states/pwnode.hpp"
#include "states/storage.hpp"

namespace tivak {

class WaitingList;

// Byte order of discrete keys of one length (compare_bytes says less).
struct LtBytes {
  uint32_t length;
  bool operator()(const uint8_t* a, const uint8_t* b) const {
    return compare_bytes(a, b, length) == 2;
  }
};

// Order of equality storages (EqStorage::less).
struct LtEq {
  bool operator()(const EqStorage* a, const EqStorage* b) const { return a->less(*b); }
};

class PassedList {
 public:
  explicit PassedList(bool check_ancestors) : check_ancestors_(check_ancestors) {}
  PassedList(const PassedList&) = delete;
  PassedList& operator=(const PassedList&) = delete;

  // The verdict on the node (see above). The node is not taken over.
  virtual int put(PWNode* node) = 0;
  // Whether a stored state covers the node, as put would answer 1 (or 2)
  // for it; nothing is stored and neither the list nor the node changes.
  // The liveness searches ask it of a node before they explore it and put
  // the node only once its exploration is finished.
  virtual bool covers(const PWNode& node) const = 0;
  // Stores a copy of the restriction, or conjoins the stored one with it.
  virtual void add_restriction(const PResult& result);
  // Statistics lines on the standard output (nothing by default).
  virtual void print_statistics() const;
  virtual ~PassedList();

  bool check_ancestors() const { return check_ancestors_; }
  const PResult* restriction() const { return restriction_.get(); }

 protected:
  bool check_ancestors_;
  std::unique_ptr<PResult> restriction_;
};

class PassedVEq : public PassedList {
 public:
  explicit PassedVEq(bool check_ancestors);
  ~PassedVEq() override;
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;

 private:
  // The bytes the node is looked up by: its key, followed by its eq_hash
  // (written in probe_) unless the states are their keys.
  const uint8_t* probe(const PWNode& node) const;

  // Key (and eq_hash) -> first of the equality storages with them (chained).
  KeyTable<EqStorage*> table_;
  // Empty while the states are their keys.
  mutable std::vector<uint8_t> probe_;
};

class PassedVOff : public PassedList {
 public:
  PassedVOff() : PassedList(false) {}
  int put(PWNode*) override { return 0; }
  bool covers(const PWNode&) const override { return false; }
};

class PassedVMerge : public PassedList {
 public:
  PassedVMerge(uint32_t key_length, bool check_ancestors);
  ~PassedVMerge() override;
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;
  void print_statistics() const override;
  // put with the given restriction in place of the list's.
  virtual int put_restricted(PWNode* node, const PResult* restriction);

  uint32_t key_count() const { return table_.size(); }
  // Members of all storages together, and of the largest one.
  void member_counts(uint64_t& total, uint32_t& largest) const;

 private:
  KeyTable<MergeStorage*> table_;
  // The storages, when their representation places them here.
  ByteArena arena_;
  bool in_arena_ = false;
  uint64_t puts_ = 0;
  uint64_t inclusions_ = 0;
};

class PassedVHMerge : public PassedList {
 public:
  static constexpr uint32_t bucket_bits = 20;
  static constexpr uint32_t bucket_count = uint32_t(1) << bucket_bits;

  PassedVHMerge(uint32_t key_length, bool check_ancestors);
  ~PassedVHMerge() override;
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;
  virtual int put_restricted(PWNode* node, const PResult* restriction);

  // The bucket of a key hash (key_hash): top 20 bits of hash * 0x9e3779b97f4a7c15.
  static uint32_t bucket_of(uint64_t hash) {
    return uint32_t((hash * fibonacci_multiplier) >> (64 - bucket_bits));
  }
  // Number of keys filed in a bucket (for tests and statistics).
  uint32_t bucket_size(uint32_t bucket) const;
  // The storage filed under the i-th key of a bucket, in insertion order.
  const MergeStorage* bucket_storage(uint32_t bucket, uint32_t i) const;

 private:
  struct Entry {
    uint64_t hash;
    const uint8_t* key;  // in the arena
    MergeStorage* storage;
  };

  uint32_t key_length_;
  // The keys, and the storages when their representation places them here.
  ByteArena arena_;
  bool in_arena_ = false;
  // head_[bucket]: 1 + index of the bucket's first entry, 0 when empty;
  // next_[e]: 1 + index of the entry after e in its bucket, 0 at the end.
  std::unique_ptr<uint32_t[], void (*)(void*)> head_;
  ChunkedEntries<uint32_t> next_;
  ChunkedEntries<Entry> entries_;
  uint64_t puts_ = 0;
  uint64_t inclusions_ = 0;
};

class PassedRInc : public PassedList {
 public:
  PassedRInc(bool check_ancestors, WaitingList& waiting, uint32_t key_length);
  ~PassedRInc() override;
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;
  void print_statistics() const override;

  uint32_t key_count() const { return table_.size(); }
  // Number of storages filed under the node's key.
  uint32_t storages_for(const PWNode& node) const;

 private:
  struct Chain {
    RIncStorage* head;
    RIncStorage* tail;
  };

  KeyTable<Chain> table_;
  WaitingList* waiting_;
  uint64_t puts_ = 0;
};

// One list of the representation's kind per tag of the nodes, for the
// searches whose formulas read the node's path as well as its state (a step
// limit reads the depth, a transition name the last fired transition): a
// stored node covers a new one only when it has the same tag, so that a
// state met first with more steps used, or by another transition, never
// hides the same state met with fewer steps or by the transition a formula
// asks for. The lists are made on first use by the factory and get the
// restrictions added so far. The nodes of one search have one
// representation, so the lists answer as one list of that kind would on
// the product of the states with their tags.
class PassedByTag : public PassedList {
 public:
  using Factory = std::function<PassedList*()>;
  // What the tag of a node is made of.
  struct Tagging {
    bool depth = false;  // PWNode::depth
    bool fired = false;  // the transition that reached the node
  };
  PassedByTag(Factory factory, Tagging tagging);
  ~PassedByTag() override;
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;
  void add_restriction(const PResult& result) override;
  // The statistics of each list, in order of first use.
  void print_statistics() const override;

  uint64_t tag(const PWNode& node) const;
  uint32_t list_count() const { return uint32_t(lists_.size()); }

 private:
  PassedList& list_for(const PWNode& node);

  Factory factory_;
  Tagging tagging_;
  std::vector<std::pair<uint64_t, std::unique_ptr<PassedList>>> lists_;
  // Tag -> index in lists_.
  std::unordered_map<uint64_t, uint32_t> index_;
};

}  // namespace tivak
