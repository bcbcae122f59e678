#pragma once
// Passed lists: what one search remembers of the states it has met, and
// the verdict on every new node (PassedList::put):
//   0 new: the node must be explored (it is now stored);
//   1 covered by a stored state;
//   2 covered, and the covering state lies on the node's own path (only
//     with ancestor checks);
//   4 new, and the node includes a stored state on its own path (only
//     PassedRInc with ancestor checks).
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
#include <memory>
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

 private:
  // Key -> first of the equality storages of that key (chained).
  KeyTable<EqStorage*> table_;
};

class PassedVOff : public PassedList {
 public:
  PassedVOff() : PassedList(false) {}
  int put(PWNode*) override { return 0; }
};

class PassedVMerge : public PassedList {
 public:
  PassedVMerge(uint32_t key_length, bool check_ancestors);
  ~PassedVMerge() override;
  int put(PWNode* node) override;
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

}  // namespace tivak
