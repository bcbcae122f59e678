/*
 * Gives the forward searches their shared bookkeeping: fatal reports, passed lists split by what
 * formulas read of a path, the path of a liveness search, and the release of stores. A liveness
 * search classifies each node taken, asks defer before expanding a fresh one, and calls restart
 * once the waiting list is empty. Both classify and restart retire nodes through finish_top, which
 * files them as finished or partial.
 */
#include "properties/search_support.hpp"

#include "bytecode/opcodes.hpp"
#include "states/key_table.hpp"
#include <vector>

namespace tivak {
namespace property {
namespace search {

void unknown_value(const char* what, const SExpression& e, const StateQueries& state) {
  const auto& node = static_cast<const PState&>(state);
  CellSet cells;
  e.reads(cells);
  const std::string names = node.job().cts->variables().unknown_among(cells, state.state_memory());
  fatal_line(e.line(), "Cannot convert unknown value to integer. (" + std::string(what) + " " +
                           e.to_string() + (names.empty() ? "" : " reads unknown " + names) + ")");
}

void unknown_formula(const SExpression& formula, const StateQueries& state) {
  unknown_value("the formula", formula, state);
}

PassedByTag::Tagging path_reads(std::initializer_list<const SExpression*> formulas) {
  PassedByTag::Tagging t;
  for (const SExpression* f : formulas) {
    if (f == nullptr || f->is_null()) continue;
    // Calls are inlined: one walk over the words, operands skipped.
    const std::vector<int64_t>& code = f->code();
    // Stepping over operands keeps one that happens to equal an opcode from being taken for it:
    // after an opcode with one operand at index 0, the next word tested is at 2.
    for (size_t i = 0; i < code.size(); i += 1 + size_t(opcode_operands(code[i]))) {
      if (code[i] == static_cast<int64_t>(Opcode::STEPS)) t.depth = true;
      if (code[i] == static_cast<int64_t>(Opcode::FIRED)) t.fired = true;
    }
  }
  return t;
}

void refuse_path_reads(const SExpression& left, const SExpression& right, int line,
                       const char* advice) {
  const PassedByTag::Tagging reads = path_reads({&left, &right});
  if (!reads.depth && !reads.fired) return;
  fatal_line(line, std::string("this check keeps one node per state, whatever path reached "
                               "it: its formulas cannot ") +
                       (reads.fired ? "name the transition fired last" : "count the steps") +
                       "; " + advice);
}

std::unique_ptr<PassedList> make_passed(PState& s0, WaitingList& waiting, uint32_t key_length,
                                        PassedByTag::Tagging reads) {
  if (!reads.depth && !reads.fired)
    return std::unique_ptr<PassedList>(s0.init_passed(waiting, key_length, false));
  // The function given to the list keeps these pointers, so s0 and waiting must outlive it.
  PState* s = &s0;
  WaitingList* w = &waiting;
  return std::make_unique<PassedByTag>(
      [s, w, key_length] { return s->init_passed(*w, key_length, false); }, reads);
}

// --- LivenessPath ---------------------------------------------------------------

namespace {

// The first bound of the path where the states may be infinitely many.
constexpr size_t first_bound = 4;

}  // namespace

// Modes from 2 up start with a bound of 4, which restart doubles to 8, then 16; lower modes get 0,
// no bound.
LivenessPath::LivenessPath(PState& s0, WaitingList& waiting, uint32_t key_length,
                           PassedByTag::Tagging reads)
    : s0_(s0),
      waiting_(waiting),
      reads_(reads),
      passed_(make_passed(s0, waiting, key_length, reads)),
      key_length_(key_length),
      bound_(s0.job().mode >= 2 ? first_bound : 0) {}

LivenessPath::~LivenessPath() { release_path(); }

uint64_t LivenessPath::hash_of(const PWNode& node) const {
  return key_hash(node.key_bytes(), key_length_);
}

// Retires the deepest node of the path. It stays pinned until a list has taken it, since it could
// otherwise be released before it is stored.
void LivenessPath::finish_top() {
  PWNode* m = path_.back();
  const bool partial = partial_.back() != 0;
  path_.pop_back();
  partial_.pop_back();
  // Partiality climbs one level per finished node, so defer need only mark the direct parent.
  if (partial && !partial_.empty()) partial_.back() = 1;
  const auto range = on_path_.equal_range(hash_of(*m));
  // Different nodes can share a hash, so the entry is found by pointer; erasing by key would drop
  // the others too.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == m) {
      on_path_.erase(it);
      break;
    }
  }
  if (!partial) {
    passed_->put(m);
  } else {
    // The path is already popped, so its size is the depth of m, with the root at 0.
    const size_t depth = path_.size();
    if (partial_at_.size() <= depth) partial_at_.resize(depth + 1);
    if (!partial_at_[depth]) {
      partial_at_[depth] = make_passed(s0_, waiting_, key_length_, reads_);
      partial_depths_.push_back(depth);
    }
    partial_at_[depth]->put(m);
  }
  m->set_pinned(false);
  m->release_if_unused();
}

LivenessPath::Verdict LivenessPath::classify(PWNode& node) {
  while (!path_.empty() && path_.back() != node.parent()) finish_top();
  if (passed_->covers(node)) return covered;
  const auto range = on_path_.equal_range(hash_of(node));
  for (auto it = range.first; it != range.second; ++it) {
    if (node.compare(*it->second) == 0) return cycle;
  }
  for (const size_t depth : partial_depths_) {
    // After the finishing above, the path's size is the depth of the new node. A partial node
    // stored at depth 2 may cover one at depth 3, but not one at depth 1, which has more levels
    // left before the bound.
    if (depth <= path_.size() && partial_at_[depth]->covers(node)) {
      // Covered by a node not explored to its end: so is the parent.
      if (!partial_.empty()) partial_.back() = 1;
      return covered;
    }
  }
  return fresh;
}

// With a bound of 4, nodes at depths 0 to 3 may be expanded and one at depth 4 is deferred.
bool LivenessPath::defer() {
  if (bound_ == 0 || path_.size() < bound_) return false;
  cut_ = true;
  if (!partial_.empty()) partial_.back() = 1;
  return true;
}

bool LivenessPath::restart() {
  while (!path_.empty()) finish_top();
  if (!cut_) return false;
  cut_ = false;
  // Partial nodes were explored only as far as the old bound, so keeping them could cut off levels
  // the next round must reach.
  partial_at_.clear();
  partial_depths_.clear();
  bound_ *= 2;
  return true;
}

void LivenessPath::expanded(PWNode& node) {
  node.set_pinned(true);
  path_.push_back(&node);
  partial_.push_back(0);
  on_path_.emplace(hash_of(node), &node);
}

// Stores nothing, as these nodes are unfinished. A second call finds the path empty, so the
// destructor may follow an explicit call.
void LivenessPath::release_path() {
  while (!path_.empty()) {
    PWNode* m = path_.back();
    path_.pop_back();
    m->set_pinned(false);
    m->release_if_unused();
  }
  partial_.clear();
  on_path_.clear();
}

const PState* deferred_release_root = nullptr;

namespace {

std::vector<std::unique_ptr<HeldStores>> handed_over;

}  // namespace

bool release_waits_for_answer(const PState& s0) {
  // The address is compared, so an equal copy of the root does not count.
  return &s0 == deferred_release_root && interrupted;
}

void release_after_answer(const PState& s0, std::unique_ptr<HeldStores> stores) {
  if (release_waits_for_answer(s0))
    handed_over.push_back(std::move(stores));
  else
    stores.reset();
}

void release_stores(const PState& s0, std::unique_ptr<WaitingList> waiting,
                    std::unique_ptr<PassedList> passed) {
  release_after_answer(s0, [waiting = std::move(waiting), passed = std::move(passed)]() mutable {
    // Draining comes first because it takes the queued nodes out of the waiting list, which must
    // still exist.
    drain(*waiting);
    waiting.reset();
    passed.reset();
  });
}

void release_deferred() {
  // Resetting one by one fixes the order, which vector::clear alone does not promise.
  for (std::unique_ptr<HeldStores>& stores : handed_over) stores.reset();
  handed_over.clear();
}

}  // namespace search
}  // namespace property
}  // namespace tivak
