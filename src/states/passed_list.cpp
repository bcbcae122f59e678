/*
 * Decides whether a search node is new or already covered by states stored under the same key.
 * Each list hashes the node's key bytes, finds the entry, and lets the storages there compare,
 * merge or replace; put answers 0 when the node is to be explored, 1 when it is covered, and 2
 * when it also equals an ancestor on its path. The covers methods ask the same question without
 * storing anything. The lists differ in what hangs on a key: a chain of exact states, one merging
 * storage, or a chain from which included states are removed. The last class splits nodes by tag
 * over lists of its own.
 */
#include "states/passed_list.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "driver/console.hpp"
#include "model/transition.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

namespace {

// The verdict of a merge or inclusion list on a node that a stored state
// covers: 1, or with ancestor checks 2 when an ancestor below the path
// root equals it, 0 when one strictly includes it and none equals it.
int merge_covered(const PWNode* n, bool check_ancestors) {
  // A node that is its own path root has no ancestors to look at.
  if (n->path_root() == n || !check_ancestors) return 1;
  int c = 2;
  // The walk excludes the path root and stops at the first comparison giving 0. A result of 2
  // leaves c alone, so a weaker finding survives: comparisons 1, 2, 0 take c through 1, 1, 0 and
  // yield verdict 2, while 1, 2 alone yield 0.
  for (const PWNode* a = n->parent(); a != nullptr && a != n->path_root() && c != 0;
       a = a->parent()) {
    const int v = n->compare(*a);
    if (v != 2) c = v;
  }
  if (c == 0) return 2;
  if (c == 1) return 0;
  return 1;
}

// A merge storage started with the node: in the arena when its
// representation places one there (in_arena then becomes true), else on
// the heap. All nodes of one list are of one representation.
MergeStorage* new_merge_storage(const PWNode& n, ByteArena& arena, bool& in_arena) {
  if (MergeStorage* s = n.merge_storage_in(arena)) {
    in_arena = true;
    return s;
  }
  // One flag serves the whole list, so a heap storage after an arena one would later be destroyed
  // the wrong way.
  assert(!in_arena);
  return n.merge_storage();
}

// Destroys a storage that new_merge_storage made; the arena keeps the bytes
// of one it placed there.
void free_merge_storage(MergeStorage* s, bool in_arena) {
  if (in_arena) {
    s->~MergeStorage();
  } else {
    delete s;
  }
}

}  // namespace

// --- PassedList -----------------------------------------------------------

PassedList::~PassedList() = default;

void PassedList::add_restriction(const PResult& result) {
  if (restriction_ == nullptr) {
    // The list keeps its own clone, so later conjunctions do not alter the caller's result.
    restriction_.reset(result.clone());
  } else {
    restriction_->conjunct(result);
  }
}

void PassedList::print_statistics() const {}

// --- PassedVEq --------------------------------------------------------------

PassedVEq::PassedVEq(bool check_ancestors) : PassedList(check_ancestors), table_(0) {}

PassedVEq::~PassedVEq() {
  for (uint32_t e = 0; e < table_.size(); ++e) {
    for (EqStorage* s = table_[e].value; s != nullptr;) {
      // The link lives in the storage, so it is read before the delete.
      EqStorage* next = s->next_;
      delete s;
      s = next;
    }
  }
}

const uint8_t* PassedVEq::probe(const PWNode& n) const {
  // The buffer is empty when the key is the whole state; otherwise it is filled here and
  // overwritten by the next probe, so the returned pointer serves one lookup at a time.
  if (probe_.empty()) return n.key_bytes();
  n.eq_probe(probe_.data());
  return probe_.data();
}

int PassedVEq::put(PWNode* n) {
  // The key length is that of the first node filed; states that are their
  // key are looked up by it alone (one representation per search).
  if (table_.empty()) {
    const bool whole = n->key_is_whole_state();
    // A state that is more than its key gets 8 extra bytes in the probe: a key of 12 bytes is
    // looked up as 20. Probes can still agree for different states, which is why put and covers go
    // on to compare storages.
    table_.set_key_length(n->key_size() + (whole ? 0 : uint32_t(sizeof(uint64_t))));
    probe_.resize(whole ? 0 : table_.key_length());
  }
  assert(n->key_size() + (probe_.empty() ? 0 : sizeof(uint64_t)) == table_.key_length());
  const uint8_t* key = probe(*n);
  const uint64_t h = key_hash(key, table_.key_length());
  const uint32_t e = table_.find(h, key);
  if (e == KeyTable<EqStorage*>::npos) {
    // A state that is its key needs no storage: finding the key is enough.
    table_.insert(h, key, n->key_is_whole_state() ? nullptr : n->eq_storage());
    return 0;
  }
  EqStorage*& head = table_[e].value;
  // A null head marks a state that is wholly its key, so finding the entry already proves it
  // stored. Otherwise the chain is searched for an equal state.
  bool stored = head == nullptr;
  for (const EqStorage* s = head; s != nullptr && !stored; s = s->next_) stored = s->equals(*n);
  if (!stored) {
    EqStorage* s = n->eq_storage();
    // New states go to the front; for a test of equality the order of the chain does not matter.
    s->next_ = head;
    head = s;
    return 0;
  }
  if (!check_ancestors_ || n->path_root() == n) return 1;
  // Only states already stored get here, so the cost of walking the path is not paid for new ones.
  for (const PWNode* a = n->parent(); a != nullptr && a != n->path_root(); a = a->parent()) {
    if (a->equals(*n)) return 2;
  }
  return 1;
}

bool PassedVEq::covers(const PWNode& n) const {
  if (table_.empty()) return false;
  const uint8_t* key = probe(n);
  const uint64_t h = key_hash(key, table_.key_length());
  const uint32_t e = table_.find(h, key);
  if (e == KeyTable<EqStorage*>::npos) return false;
  const EqStorage* head = table_[e].value;
  // As in put, a null head means the key alone identifies the state.
  if (head == nullptr) return true;
  for (const EqStorage* s = head; s != nullptr; s = s->next_)
    if (s->equals(n)) return true;
  return false;
}

// --- PassedVMerge -------------------------------------------------------------

PassedVMerge::PassedVMerge(uint32_t key_length, bool check_ancestors)
    : PassedList(check_ancestors), table_(key_length) {}

PassedVMerge::~PassedVMerge() {
  // The table holds plain pointers, so the storages must be destroyed here, by the way in_arena_
  // says they were made.
  for (uint32_t e = 0; e < table_.size(); ++e) free_merge_storage(table_[e].value, in_arena_);
}

int PassedVMerge::put(PWNode* n) { return put_restricted(n, restriction_.get()); }

int PassedVMerge::put_restricted(PWNode* n, const PResult* r) {
  assert(n->key_size() == table_.key_length());
  ++puts_;
  bool added = true;
  const uint64_t h = key_hash(n->key_bytes(), table_.key_length());
  const uint32_t e = table_.find(h, n->key_bytes());
  if (e != KeyTable<MergeStorage*>::npos) {
    // The storage either takes the node in, possibly under the restriction r, or reports false
    // because it covers it already. Only the latter counts as an inclusion and leads to the
    // ancestor check.
    added = table_[e].value->addr(*n, r);
  } else {
    table_.insert(h, n->key_bytes(), new_merge_storage(*n, arena_, in_arena_));
  }
  if (added) return 0;
  ++inclusions_;
  return merge_covered(n, check_ancestors_);
}

bool PassedVMerge::covers(const PWNode& n) const {
  const uint32_t e = table_.find(key_hash(n.key_bytes(), table_.key_length()), n.key_bytes());
  // One storage holds everything filed under a key, so a single lookup settles the answer.
  return e != KeyTable<MergeStorage*>::npos && table_[e].value->covers(n);
}

void PassedVMerge::member_counts(uint64_t& total, uint32_t& largest) const {
  total = 0;
  largest = 0;
  for (uint32_t e = 0; e < table_.size(); ++e) {
    const uint32_t k = table_[e].value->size();
    total += k;
    largest = std::max(largest, k);
  }
}

void PassedVMerge::print_statistics() const {
  uint64_t members = 0;
  uint32_t largest = 0;
  member_counts(members, largest);
  // An empty list has no average and prints as NaN.
  const double average = table_.empty() ? std::numeric_limits<double>::quiet_NaN()
                                        : double(members) / double(table_.size());
  std::cout << "Number of nodes in passed list (markings): " << table_.size() << '\n'
            << "Number of generated symbolic states: " << puts_ << '\n'
            << "Number of inclusions: " << inclusions_ << '\n'
            << "Average length of collision lists: " << average << '\n';
}

// --- PassedVHMerge ------------------------------------------------------------

PassedVHMerge::PassedVHMerge(uint32_t key_length, bool check_ancestors)
    : PassedList(check_ancestors),
      key_length_(key_length),
      // Zeroed pages from the system: untouched buckets cost nothing.
      head_(static_cast<uint32_t*>(std::calloc(bucket_count, sizeof(uint32_t))), std::free) {
  // The deleter is std::free to match calloc, and a failed allocation must stop here because every
  // lookup reads head_ unchecked.
  if (head_ == nullptr) out_of_memory();
}

PassedVHMerge::~PassedVHMerge() {
  for (uint32_t e = 0; e < entries_.size(); ++e) free_merge_storage(entries_[e].storage, in_arena_);
}

int PassedVHMerge::put(PWNode* n) { return put_restricted(n, restriction_.get()); }

int PassedVHMerge::put_restricted(PWNode* n, const PResult* r) {
  assert(n->key_size() == key_length_);
  ++puts_;
  const uint8_t* key = n->key_bytes();
  const uint64_t h = key_hash(key, key_length_);
  const uint32_t bucket = bucket_of(h);
  // Chains hold entry numbers counted from 1, with 0 as the end, so the zeroed bucket array starts
  // out as empty chains. Entry i sits at entries_[i - 1] and its successor at next_[i - 1].
  uint32_t last = 0;
  uint32_t found = 0;
  for (uint32_t i = head_[bucket]; i != 0; i = next_[i - 1]) {
    const Entry& e = entries_[i - 1];
    // The full hash is compared first to spare most key comparisons within a bucket; memcmp is
    // skipped for keys of length 0.
    if (e.hash == h && (key_length_ == 0 || std::memcmp(e.key, key, key_length_) == 0)) {
      found = i;
      break;
    }
    last = i;
  }
  bool added = true;
  if (found != 0) {
    added = entries_[found - 1].storage->addr(*n, r);
  } else {
    // The entry points to its key, so the bytes are copied into the arena rather than left with
    // the node.
    const uint8_t* copy = arena_.copy(key, key_length_);
    entries_.push_back(Entry{h, copy, new_merge_storage(*n, arena_, in_arena_)});
    next_.push_back(0);
    // Taken after the push, the size is the new entry's number: the first entry gets 1. It is
    // linked behind the last one of its bucket, so chains keep insertion order and positions given
    // to bucket_storage stay valid.
    const uint32_t index = entries_.size();
    if (last != 0) {
      next_[last - 1] = index;
    } else {
      head_[bucket] = index;
    }
  }
  if (added) return 0;
  ++inclusions_;
  return merge_covered(n, check_ancestors_);
}

bool PassedVHMerge::covers(const PWNode& n) const {
  const uint8_t* key = n.key_bytes();
  const uint64_t h = key_hash(key, key_length_);
  for (uint32_t i = head_[bucket_of(h)]; i != 0; i = next_[i - 1]) {
    const Entry& e = entries_[i - 1];
    // A key has at most one entry, so its storage gives the final answer.
    if (e.hash == h && (key_length_ == 0 || std::memcmp(e.key, key, key_length_) == 0))
      return e.storage->covers(n);
  }
  return false;
}

uint32_t PassedVHMerge::bucket_size(uint32_t bucket) const {
  uint32_t k = 0;
  for (uint32_t i = head_[bucket]; i != 0; i = next_[i - 1]) ++k;
  return k;
}

// Counts i down along the chain, from 0 for the oldest entry; null when the bucket has i entries
// or fewer.
const MergeStorage* PassedVHMerge::bucket_storage(uint32_t bucket, uint32_t i) const {
  for (uint32_t e = head_[bucket]; e != 0; e = next_[e - 1]) {
    if (i-- == 0) return entries_[e - 1].storage;
  }
  return nullptr;
}

// --- PassedRInc ---------------------------------------------------------------

PassedRInc::PassedRInc(bool check_ancestors, WaitingList& waiting, uint32_t key_length)
    : PassedList(check_ancestors), table_(key_length), waiting_(&waiting) {}

PassedRInc::~PassedRInc() {
  for (uint32_t e = 0; e < table_.size(); ++e) {
    for (RIncStorage* s = table_[e].value.head; s != nullptr;) {
      // As with the exact states, the successor is read before its owner is deleted.
      RIncStorage* next = s->next_in_list_;
      delete s;
      s = next;
    }
  }
}

// Walks the key's chain once, dropping storages that n includes, until one is found that contains
// n. If none does, n is appended. With a chain A, B, C where n includes only B, the chain becomes
// A, C, n.
int PassedRInc::put(PWNode* n) {
  assert(n->key_size() == table_.key_length());
  ++puts_;
  const uint64_t h = key_hash(n->key_bytes(), table_.key_length());
  const uint32_t e = table_.find(h, n->key_bytes());
  if (e == KeyTable<Chain>::npos) {
    RIncStorage* s = n->rinc_storage();
    table_.insert(h, n->key_bytes(), Chain{s, s});
    return 0;
  }
  Chain& chain = table_[e].value;
  int result = 0;
  bool append = true;
  RIncStorage* prev = nullptr;
  RIncStorage* s = chain.head;
  while (s != nullptr) {
    // Saved now because s may be deleted before the loop advances.
    RIncStorage* next = s->next_in_list_;
    const RIncRelation v = s->relate(*n);
    if (v == RINC_CONTAINS) {
      // As the merge lists: only an ancestor equal to n closes a cycle; one
      // that strictly includes it has n explored again (the class may
      // shrink to nothing on the way round), and n is not stored.
      result = merge_covered(n, check_ancestors_);
      append = false;
      prev = s;
      break;
    } else if (v == RINC_CONTAINED) {
      // The node must be fetched while s exists, and taken off the waiting list before it is
      // released, or the search could still pick it up.
      PWNode* m = s->node();
      bool unqueued = false;
      if (m != nullptr) unqueued = waiting_->remove(m);
      if (prev != nullptr) {
        prev->next_in_list_ = next;
      } else {
        chain.head = next;
      }
      // When the last storage goes, prev becomes the tail; it is null if nothing is left, and the
      // append below then sets the head as well.
      if (chain.tail == s) chain.tail = prev;
      delete s;
      // A superseded node that was still waiting goes back to nobody: free it.
      if (unqueued) m->release();
    } else {
      // Unrelated storages stay and become the predecessor; a removed one never does, so prev
      // always points into the live chain.
      prev = s;
    }
    s = next;
  }
  if (append) {
    RIncStorage* t = n->rinc_storage();
    t->next_in_list_ = nullptr;
    if (chain.tail != nullptr) {
      chain.tail->next_in_list_ = t;
    } else {
      chain.head = t;
    }
    chain.tail = t;
  }
  return result;
}

bool PassedRInc::covers(const PWNode& n) const {
  const uint32_t e = table_.find(key_hash(n.key_bytes(), table_.key_length()), n.key_bytes());
  if (e == KeyTable<Chain>::npos) return false;
  for (const RIncStorage* s = table_[e].value.head; s != nullptr; s = s->next_in_list_)
    if (s->contains(n)) return true;
  return false;
}

// Counts the storages now chained under the node's key, whether or not they relate to the node
// itself.
uint32_t PassedRInc::storages_for(const PWNode& node) const {
  const uint32_t e = table_.find(key_hash(node.key_bytes(), table_.key_length()), node.key_bytes());
  if (e == KeyTable<Chain>::npos) return 0;
  uint32_t k = 0;
  for (const RIncStorage* s = table_[e].value.head; s != nullptr; s = s->next_in_list_) ++k;
  return k;
}

void PassedRInc::print_statistics() const {
  std::cout << "Number of nodes in passed list (markings): " << table_.size() << '\n'
            << "Number of generated symbolic states: " << puts_ << '\n';
}

// --- PassedByTag --------------------------------------------------------------

PassedByTag::PassedByTag(Factory factory, Tagging tagging)
    : PassedList(false), factory_(std::move(factory)), tagging_(tagging) {}

PassedByTag::~PassedByTag() = default;

// Depth fills the upper 32 bits and the fired transition the lower ones: depth 3 and id 4 give 3 *
// 2^32 + 5. Adding 1 keeps id 0 apart from a node without a transition. The halves stay separate
// as long as id + 1 fits in 32 bits.
uint64_t PassedByTag::tag(const PWNode& n) const {
  uint64_t t = 0;
  if (tagging_.depth) t = uint64_t(uint32_t(n.depth())) << 32;
  if (tagging_.fired && n.transition() != nullptr) t |= uint64_t(n.transition()->id()) + 1;
  return t;
}

PassedList& PassedByTag::list_for(const PWNode& n) {
  const uint64_t t = tag(n);
  const auto it = index_.find(t);
  if (it != index_.end()) return *lists_[it->second].second;
  std::unique_ptr<PassedList> list(factory_());
  // Lists are made on first use, so a new one must be given the restrictions gathered before it
  // existed.
  if (restriction_ != nullptr) list->add_restriction(*restriction_);
  // The index must be taken before the list is appended, since the size is then its position.
  index_.emplace(t, uint32_t(lists_.size()));
  lists_.emplace_back(t, std::move(list));
  return *lists_.back().second;
}

int PassedByTag::put(PWNode* n) { return list_for(*n).put(n); }

bool PassedByTag::covers(const PWNode& n) const {
  // Looks the tag up directly instead of through list_for, so a query creates no list; an unseen
  // tag covers nothing.
  const auto it = index_.find(tag(n));
  return it != index_.end() && lists_[it->second].second->covers(n);
}

void PassedByTag::add_restriction(const PResult& result) {
  // The base keeps the conjunction for lists still to be made, while existing lists receive just
  // the new result, having had the earlier ones.
  PassedList::add_restriction(result);
  for (auto& l : lists_) l.second->add_restriction(result);
}

void PassedByTag::print_statistics() const {
  for (const auto& l : lists_) l.second->print_statistics();
}

}  // namespace tivak
