#include "states/vsstate.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/expression.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "numeric/utils.hpp"
#include "states/cost_result_maker.hpp"
#include "states/guide.hpp"
#include "states/discrete_storage.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

namespace {

constexpr uint64_t hash_seed = 125;

// Offset of the enabled array in a state's block: the discrete bytes,
// rounded up to pointer alignment.
size_t enabled_offset(size_t memory_size) {
  constexpr size_t a = alignof(const Transition*);
  return (memory_size + a - 1) / a * a;
}

size_t memory_size_of(const CTS* m) {
  return m == nullptr ? 0 : size_t(m->variables().memory_size());
}

// The enabled list of a full recomputation, reused from state to state.
std::vector<const Transition*>& scratch_enabled() {
  static std::vector<const Transition*> list;
  return list;
}

// The block a successor was built in before it moved to its exact block
// (compact_with), kept for the next successor: `size` usable bytes.
struct SpareBlock {
  std::unique_ptr<uint8_t[]> block;
  size_t size = 0;
};
SpareBlock& spare_block() {
  static SpareBlock spare;
  return spare;
}

// Working memory for intermediate blocks (map_enabled_to_parent).
std::vector<uint8_t>& scratch_memory() {
  static std::vector<uint8_t> memory;
  return memory;
}

// The discrete part of the next successor, built before its node
// (VSState::prepare_successor): its memory (the scratch part included),
// hash and enabled list.
struct PreparedSuccessor {
  std::vector<uint8_t> bytes;
  std::vector<const Transition*> enabled;
  uint32_t count = 0;
  uint64_t hash = 0;
};
PreparedSuccessor& prepared() {
  static PreparedSuccessor p;
  return p;
}

// The bit sets of successor_enabled, all zero between calls: one bit per
// transition index, and a summary bit per word of them that may be
// non-zero, so that reading the set out costs its members and one summary
// word per 4096 transitions of the span, not a word per 64.
struct EnabledBits {
  std::vector<uint64_t> words;
  std::vector<uint64_t> summary;
};
EnabledBits& enabled_bits() {
  static EnabledBits bits;
  return bits;
}

// The enabled transitions of one state ordered by their place in the
// guard tables' member array (`positions`, sorted), and those outside it
// (`loose`, by index). A run of the member array then meets the list in
// one stretch of `positions`, found by two binary searches: a successor
// whose firing disables a long run of the parent's transitions skips them
// without reading them. Built for the parent being expanded, at its first
// successor that needs it; `state` is the state it orders (null: none),
// forgotten when that state's list changes or the state goes.
struct MemberOrder {
  const VSState* state = nullptr;
  std::vector<uint32_t> positions;
  std::vector<uint32_t> loose;
  // Working list of successor_enabled: the stretches of `positions` that
  // one firing's disabled runs cover.
  std::vector<std::pair<uint32_t, uint32_t>> cuts;
};
MemberOrder& member_order() {
  static MemberOrder order;
  return order;
}

// The priority values of one state's enabled transitions, evaluated once
// for all its firability tests: `top_all` is the highest among those that
// take part in priorities (no observer), `top_own` the same without the
// utility transitions; a transition without priority counts 0. Another
// transition has priority over t exactly when the highest value there is
// above t's. `state` as for MemberOrder.
struct PrioritySummary {
  const VSState* state = nullptr;
  std::vector<int64_t> value;
  int64_t top_all = 0;
  int64_t top_own = 0;
};
PrioritySummary& priority_summary() {
  static PrioritySummary summary;
  return summary;
}

// What the guards evaluated while a successor is prepared ask: what the
// successor answers while its constructor builds the enabled list (no
// transition enabled yet; its depth and fired transition are set).
class PreparedQueries final : public StateQueries {
 public:
  PreparedQueries(const CTS& model, uint8_t* bytes, const PWNode& parent, const Transition& fired)
      : model_(model),
        bytes_(bytes),
        depth_(parent.depth() + (fired.utility() ? 0 : 1)),
        fired_(fired) {}
  uint8_t* state_memory() const override { return bytes_; }
  uint8_t* constant_memory() const override { return model_.constant_image(); }
  bool deadlock() const override { return true; }
  bool no_control_enabled() const override { return true; }
  bool bounded(int64_t k) const override { return model_.variables().bounded(k, bytes_); }
  bool depth_within(int64_t k, bool strict) const override {
    return strict ? depth_ < k : depth_ <= k;
  }
  bool last_fired_is(uint32_t t) const override { return fired_.id() == t; }

 private:
  const CTS& model_;
  uint8_t* bytes_;
  int64_t depth_;
  const Transition& fired_;
};

// An unknown guard value: the run ends naming the transition and the
// unknown variables its guard reads.
[[noreturn, gnu::cold]] void unknown_guard(const Transition& t, const StateQueries& queries) {
  CellSet cells;
  t.guard().reads(cells);
  const std::string names =
      analysed_cts == nullptr || queries.state_memory() == nullptr
          ? std::string()
          : analysed_cts->variables().unknown_among(cells, queries.state_memory());
  fatal_line(t.guard().line(),
             "Cannot convert unknown value to integer. (the guard of transition " + t.name() +
                 (names.empty() ? "" : " reads unknown " + names) + ")");
}

// The interpreter's answer for t's guard in `queries`: an unknown value
// counts as true with unknown=explore, else is fatal.
inline bool interpreted_guard(const Transition& t, const StateQueries& queries,
                              bool explore_unknown) {
  code_site = t.site();
  const RValue v = t.guard().evaluate_in_state(queries);
  code_site = nullptr;
  if (v.is_unknown()) {
    if (explore_unknown) return true;
    unknown_guard(t, queries);
  }
  return v.to_integer() != 0;
}

// The guard of t on `bytes`: the flat table's answer, else the
// interpreter's.
inline bool guard_in(const FlatGuards& flat, const Transition& t, const uint8_t* bytes,
                     const StateQueries& queries, bool explore_unknown) {
  const int d = flat.decide(t.id(), bytes);
  if (d != FlatGuards::kUndecided) return d == FlatGuards::kTrue;
  return interpreted_guard(t, queries, explore_unknown);
}

// The same for the transition of index k of `all`, read only when the flat
// table leaves the answer to the interpreter.
inline bool guard_of(const FlatGuards& flat, uint32_t k, const Transition* const* all,
                     const uint8_t* bytes, const StateQueries& queries, bool explore_unknown) {
  const int d = flat.decide(k, bytes);
  if (d != FlatGuards::kUndecided) return d == FlatGuards::kTrue;
  return interpreted_guard(*all[k], queries, explore_unknown);
}

}  // namespace

void release_successor_scratch() {
  std::vector<const Transition*>().swap(scratch_enabled());
  spare_block() = SpareBlock();
  std::vector<uint8_t>().swap(scratch_memory());
  prepared() = PreparedSuccessor();
  enabled_bits() = EnabledBits();
  member_order() = MemberOrder();
  priority_summary() = PrioritySummary();
}

// --- construction -------------------------------------------------------------

VSState* VSState::init(const JobSettings& job) { return new VSState(job); }

VSState::VSState(const JobSettings& job) : PState(job) {
  analysed_cts = job.cts;
  allocate(0);  // zeroed bytes, no enabled transition yet
  const CTS* m = model();
  if (m == nullptr) return;
  // A run-time error of the initial values names them.
  const RunSite site{m->initialisation().line(), "the initial values"};
  const RunSite* const outer = code_site;
  code_site = &site;
  m->initialisation().execute(bytes_, m->constant_image());
  code_site = outer;
  set_hash(hash_bytes(hash_seed, bytes_, state_size()));
  compute_enabled();
}

VSState::VSState(VSState& parent, const Transition* fired)
    : PState(parent, fired),
      cost_(parent.cost_),
      heuristic_(parent.heuristic_),
      heuristic_flag_(parent.heuristic_flag_),
      size_digest_(parent.size_digest_) {
  const CTS* m = model();
  if (m == nullptr) {
    allocate(0);
    return;
  }
  allocate(successor_capacity(*m, parent.enabled_count_, fired->id()), parent.bytes_, true);
  uint8_t* constants = m->constant_image();
  m->run_action(*fired, bytes_);
  set_hash(hash_bytes(hash_seed, bytes_, state_size()));
  compute_successor_enabled(parent, *fired);
  // The cost is that of the valuation before the firing; a job that reads
  // no cost neither computes nor checks it.
  if (job().has_cost)
    add_path_cost(*fired, fired->firing_cost(parent.bytes_, constants, job().nonneg_costs));
  compute_heuristic();
}

VSState::VSState(VSState& parent, const Transition* fired, uint8_t* block)
    : PState(parent, fired),
      cost_(parent.cost_),
      heuristic_(parent.heuristic_),
      heuristic_flag_(parent.heuristic_flag_),
      size_digest_(parent.size_digest_),
      bytes_(block),
      owns_bytes_(false) {
  const CTS* m = model();
  const PreparedSuccessor& p = prepared();
  const size_t msize = memory_size_of(m);
  if (msize > 0) std::memcpy(block, p.bytes.data(), msize);
  enabled_ = reinterpret_cast<const Transition**>(block + enabled_offset(msize));
  if (p.count > 0) std::memcpy(enabled_, p.enabled.data(), size_t(p.count) * sizeof(const Transition*));
  enabled_count_ = p.count;
  enabled_capacity_ = p.count;
  set_hash(p.hash);
  // The cost is that of the valuation before the firing (when read).
  if (job().has_cost)
    add_path_cost(*fired,
                  fired->firing_cost(parent.bytes_, m->constant_image(), job().nonneg_costs));
  compute_heuristic();
}

void VSState::add_path_cost(const Transition& fired, int32_t cost) {
  if (__builtin_add_overflow(cost_, cost, &cost_))
    fatal_line(fired.cost().line(), "the cost of a path overflows 32 bits when transition " +
                                        fired.name() + " fires");
}

size_t VSState::prepare_successor(VSState& parent, const Transition* fired) {
  const CTS* m = parent.model();
  if (m == nullptr) return 0;
  const size_t msize = memory_size_of(m);
  if (msize > interrupt_slice) return 0;
  PreparedSuccessor& p = prepared();
  if (p.bytes.size() < msize + 1) p.bytes.resize(msize + 1);
  uint8_t* bytes = p.bytes.data();
  const uint32_t ssize = parent.state_size();
  if (ssize > 0) std::memcpy(bytes, parent.bytes_, ssize);
  if (msize > ssize) std::memset(bytes + ssize, 0, msize - ssize);
  m->run_action(*fired, bytes);
  p.hash = hash_bytes(hash_seed, bytes, ssize);
  const uint32_t capacity = successor_capacity(*m, parent.enabled_count_, fired->id());
  if (p.enabled.size() < capacity) p.enabled.resize(capacity);
  const PreparedQueries queries(*m, bytes, parent, *fired);
  p.count = successor_enabled(parent, *fired, bytes, queries, p.enabled.data());
  const size_t used = enabled_offset(msize) + size_t(p.count) * sizeof(const Transition*);
  return (used + 7) / 8 * 8;
}

uint32_t VSState::prepared_enabled_count() { return prepared().count; }

void* VSState::allocate_node(size_t node_size, size_t block_size, uint8_t*& block) {
  constexpr size_t a = alignof(std::max_align_t);
  const size_t head = (node_size + a - 1) / a * a;
  auto* p = static_cast<uint8_t*>(::operator new(head + block_size));
  block = p + head;
  return p;
}

VSState::VSState(const VSState& source, const Instruction& instruction)
    : PState(source),
      cost_(source.cost_),
      heuristic_(source.heuristic_),
      heuristic_flag_(source.heuristic_flag_),
      size_digest_(source.size_digest_) {
  // The source's count is a good guess; compute_enabled grows the block
  // when more transitions are enabled.
  allocate(source.enabled_count_, source.bytes_);
  const CTS* m = model();
  if (m == nullptr) return;
  SExpression run(const_cast<Instruction*>(&instruction));
  run.execute(bytes_, m->constant_image());
  set_hash(hash_bytes(hash_seed, bytes_, state_size()));
  compute_enabled();
}

VSState::VSState(const VSState& source)
    : PState(source),
      cost_(source.cost_),
      heuristic_(source.heuristic_),
      heuristic_flag_(source.heuristic_flag_),
      size_digest_(source.size_digest_) {
  const uint32_t n = source.enabled_count_;
  allocate(n, source.bytes_);
  if (n > 0) std::memcpy(enabled_, source.enabled_, size_t(n) * sizeof(const Transition*));
  enabled_count_ = n;
}

VSState::~VSState() {
  forget_orders();
  if (owns_bytes_) delete[] bytes_;
}

void VSState::allocate(uint32_t capacity, const uint8_t* state, bool spare) {
  forget_orders();
  const size_t msize = memory_size_of(model());
  const uint32_t ssize = state_size();
  if (state == nullptr) state = bytes_;
  const size_t size = enabled_offset(msize) + size_t(capacity) * sizeof(const Transition*);
  std::unique_ptr<uint8_t[]> block;
  SpareBlock& s = spare_block();
  if (spare && s.block && s.size >= size) {
    block = std::move(s.block);
    s.size = 0;
  } else {
    block.reset(new uint8_t[size]);
  }
  const size_t copied = state != nullptr ? ssize : 0;
  // Huge memories (a large array) are copied and zeroed in polled slices.
  // Stopped by an interrupt, the bytes are left half made: the search that
  // built this state discards it.
  if (copied <= interrupt_slice) {
    if (copied > 0) std::memcpy(block.get(), state, copied);
  } else {
    move_polling(block.get(), state, copied);
  }
  if (msize - copied <= interrupt_slice) {
    if (msize > copied) std::memset(block.get() + copied, 0, msize - copied);
  } else {
    fill_polling(block.get() + copied, 0, msize - copied);
  }
  auto* enabled = reinterpret_cast<const Transition**>(block.get() + enabled_offset(msize));
  const uint32_t kept = std::min(enabled_count_, capacity);
  if (kept > 0) std::memcpy(enabled, enabled_, size_t(kept) * sizeof(const Transition*));
  if (owns_bytes_) delete[] bytes_;
  bytes_ = block.release();
  owns_bytes_ = true;
  enabled_ = enabled;
  enabled_count_ = kept;
  enabled_capacity_ = capacity;
}

uint8_t* VSState::compact_with(size_t trailing) {
  const size_t msize = memory_size_of(model());
  // Huge memories are not copied a second time (that copy would have to
  // poll); their representation keeps its own block.
  if (msize > interrupt_slice) return nullptr;
  forget_orders();
  const size_t offset = enabled_offset(msize);
  const size_t used = offset + size_t(enabled_count_) * sizeof(const Transition*);
  const size_t at = (used + 7) / 8 * 8;
  std::unique_ptr<uint8_t[]> block(new uint8_t[at + trailing]);
  std::memcpy(block.get(), bytes_, used);
  // The building block serves the next successor.
  const size_t built = offset + size_t(enabled_capacity_) * sizeof(const Transition*);
  SpareBlock& s = spare_block();
  if (owns_bytes_ && built > s.size) {
    s.block.reset(bytes_);
    s.size = built;
  } else if (owns_bytes_) {
    delete[] bytes_;
  }
  bytes_ = block.release();
  owns_bytes_ = true;
  enabled_ = reinterpret_cast<const Transition**>(bytes_ + offset);
  enabled_capacity_ = enabled_count_;
  return bytes_ + at;
}

uint32_t VSState::successor_capacity(const CTS& model, uint32_t parent_count, uint32_t k) {
  const size_t bound =
      size_t(parent_count) + model.reevaluate_after(k).size() + model.enabled_after(k).size();
  return uint32_t(std::min<size_t>(bound, model.ntrans()));
}

const CTS* VSState::model() const { return job().cts; }

uint32_t VSState::state_size() const {
  const CTS* m = model();
  return m == nullptr ? 0 : uint32_t(m->variables().state_size());
}

uint8_t* VSState::constant_memory() const {
  const CTS* m = model();
  return m == nullptr ? nullptr : m->constant_image();
}

// --- enabled transitions -----------------------------------------------------------

bool VSState::guard_holds(const Transition& t) const {
  // A comparison chain over known cells is read from the model's flat
  // table; anything else runs the guard's code.
  return guard_in(model()->flat_guards(), t, bytes_, *this, job().explore_unknown);
}

void VSState::compute_enabled() {
  forget_orders();
  const CTS* m = model();
  if (m == nullptr) {
    enabled_count_ = 0;
    return;
  }
  std::vector<const Transition*>& list = scratch_enabled();
  list.clear();
  for (auto t = m->transitions_begin(); t != m->transitions_end(); ++t) {
    if (guard_holds(*t)) list.push_back(&*t);
  }
  const uint32_t n = uint32_t(list.size());
  if (n > enabled_capacity_) allocate(n);
  if (n > 0) std::memcpy(enabled_, list.data(), size_t(n) * sizeof(const Transition*));
  enabled_count_ = n;
}

void VSState::compute_successor_enabled(const VSState& parent, const Transition& fired) {
  forget_orders();
  const CTS* m = model();
  if (m == nullptr) {
    enabled_count_ = 0;
    return;
  }
  const uint32_t capacity = successor_capacity(*m, parent.enabled_count_, fired.id());
  if (capacity > enabled_capacity_) allocate(capacity);
  // enabled_count_ stays 0 while the list is built (guards that ask the
  // state see no enabled transition yet).
  enabled_count_ = 0;
  const uint32_t n = successor_enabled(parent, fired, bytes_, *this, enabled_);
  assert(n <= enabled_capacity_);
  enabled_count_ = n;
}

namespace {

// Guard evaluations between two polls of the interrupt while an enabled
// list is built: well under a millisecond of work.
constexpr uint32_t recheck_slice = 4096;

// The disabled runs of one firing would take this many clearings through
// the parent's list before the parent's member order pays.
constexpr size_t long_disabled = 256;

}  // namespace

void VSState::order_by_member(const uint32_t* position) const {
  MemberOrder& order = member_order();
  if (order.state == this) return;
  order.state = this;
  order.positions.clear();
  order.loose.clear();
  for (uint32_t i = 0; i < enabled_count_; ++i) {
    const uint32_t t = enabled_[i]->id();
    if (position[t] == GuardTables::no_position) {
      order.loose.push_back(t);
    } else {
      order.positions.push_back(position[t]);
    }
  }
  std::sort(order.positions.begin(), order.positions.end());
}

void VSState::forget_orders() const {
  if (member_order().state == this) member_order().state = nullptr;
  if (priority_summary().state == this) priority_summary().state = nullptr;
}

uint32_t VSState::successor_enabled(const VSState& parent, const Transition& fired,
                                    const uint8_t* bytes, const StateQueries& queries,
                                    const Transition** out) {
  const CTS* m = parent.model();
  const uint32_t k = fired.id();
  const TableEntry recheck = m->reevaluate_after(k);
  const TableEntry disabled = m->disabled_after(k);
  const TableEntry enabled = m->enabled_after(k);
  const uint32_t ntrans = m->ntrans();
  const Transition* const* all = m->transition_array();
  const FlatGuards& flat = m->flat_guards();
  const bool explore_unknown = parent.job().explore_unknown;

  // The three entries are disjoint: the successor enables the parent's
  // transitions less the disabled ones, the enabled ones, and the
  // rechecked ones whose guard holds. A bit set over transition indices
  // takes them in without a merge; the words between the lowest and the
  // highest index entered are read out in order (through their summary
  // bits) and cleared again. The listed indices are sorted, so their ends
  // bound them; the runs of the member array are not, and their members
  // are bounded one by one.
  EnabledBits& scratch = enabled_bits();
  const uint32_t words = (ntrans + 63) / 64;
  if (scratch.words.size() < words) {
    scratch.words.resize(words, 0);
    scratch.summary.resize((words + 63) / 64, 0);
  }
  uint64_t* bits = scratch.words.data();
  uint64_t* summary = scratch.summary.data();
  uint32_t low = words;
  uint32_t high = 0;
  auto spans = [&](uint32_t first, uint32_t last) {
    low = std::min(low, first >> 6);
    high = std::max(high, last >> 6);
  };
  auto clear = [&](uint32_t u) { bits[u >> 6] &= ~(uint64_t(1) << (u & 63)); };
  auto set = [&](uint32_t u) {
    bits[u >> 6] |= uint64_t(1) << (u & 63);
    summary[u >> 12] |= uint64_t(1) << ((u >> 6) & 63);
  };
  // Every word from index `first` to index `last` summarised at once: for
  // bits set densely there (the parent's list, the rechecked guards) this
  // costs less than a summary bit per entry.
  auto summarise = [&](uint32_t first, uint32_t last) {
    const uint32_t w0 = first >> 6;
    const uint32_t w1 = last >> 6;
    for (uint32_t g = w0 >> 6; g <= (w1 >> 6); ++g) {
      const uint32_t from = g == (w0 >> 6) ? (w0 & 63) : 0;
      const uint32_t to = g == (w1 >> 6) ? (w1 & 63) : 63;
      summary[g] |= (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from);
    }
  };
  const Transition* const* pe = parent.enabled_;
  const uint32_t pn = parent.enabled_count_;
  const uint32_t* members = disabled.members;
  const uint32_t* position = m->member_positions();

  // The parent's transitions but those of the disabled runs. Where the runs
  // would take much of the parent's list, its member order cuts them out:
  // the cost is then what stays, not what goes.
  size_t through_list = 0;
  for (const MemberRun* r = disabled.runs_first; r != disabled.runs_last; ++r)
    through_list += std::min<size_t>(r->size(), pn);
  if (through_list >= long_disabled) {
    parent.order_by_member(position);
    MemberOrder& order = member_order();
    const uint32_t* sorted = order.positions.data();
    const uint32_t ns = uint32_t(order.positions.size());
    // The stretches of the sorted positions that the runs cover (the runs
    // of one entry are disjoint), in increasing order.
    std::vector<std::pair<uint32_t, uint32_t>>& cuts = order.cuts;
    cuts.clear();
    for (const MemberRun* r = disabled.runs_first; r != disabled.runs_last; ++r) {
      const uint32_t a = uint32_t(std::lower_bound(sorted, sorted + ns, r->first) - sorted);
      const uint32_t b = uint32_t(std::lower_bound(sorted + a, sorted + ns, r->last) - sorted);
      if (a < b) cuts.emplace_back(a, b);
    }
    std::sort(cuts.begin(), cuts.end());
    uint32_t first = ntrans;
    uint32_t last = 0;
    auto keep = [&](uint32_t u) {
      set(u);
      first = std::min(first, u);
      last = std::max(last, u);
    };
    uint32_t p = 0;
    for (const auto& cut : cuts) {
      for (; p < cut.first; ++p) keep(members[sorted[p]]);
      p = std::max(p, cut.second);
    }
    for (; p < ns; ++p) keep(members[sorted[p]]);
    for (uint32_t u : order.loose) keep(u);
    if (first <= last) spans(first, last);
  } else {
    for (uint32_t i = 0; i < pn; ++i) {
      const uint32_t u = pe[i]->id();
      bits[u >> 6] |= uint64_t(1) << (u & 63);
    }
    if (pn > 0) {
      spans(pe[0]->id(), pe[pn - 1]->id());
      summarise(pe[0]->id(), pe[pn - 1]->id());
    }
    // A disabled run longer than the parent's list is applied through the
    // list: only the parent's transitions are set yet.
    for (const MemberRun* r = disabled.runs_first; r != disabled.runs_last; ++r) {
      if (r->size() <= pn) {
        for (uint32_t q = r->first; q < r->last; ++q) clear(members[q]);
      } else {
        for (uint32_t i = 0; i < pn; ++i) {
          const uint32_t t = pe[i]->id();
          if (position[t] - r->first < r->size()) clear(t);
        }
      }
    }
  }
  for (uint32_t d : disabled.listed) clear(d);

  for (uint32_t e : enabled.listed) set(e);
  if (!enabled.listed.empty()) spans(*enabled.listed.begin(), *(enabled.listed.end() - 1));
  uint32_t run_low = ntrans;
  uint32_t run_high = 0;
  for (const MemberRun* r = enabled.runs_first; r != enabled.runs_last; ++r) {
    for (uint32_t q = r->first; q < r->last; ++q) {
      const uint32_t u = enabled.members[q];
      set(u);
      run_low = std::min(run_low, u);
      run_high = std::max(run_high, u);
    }
  }
  if (run_low <= run_high) spans(run_low, run_high);

  // The rechecked guards are evaluated, the interrupt polled between
  // slices of them. Stopped, the set is only cleared out and the list left
  // empty (work_cut_short: the successor is given up), so that nothing
  // reads the parts of transitions whose guards may not hold. The words of
  // the rechecked guards are summarised once, as a span.
  uint32_t evaluated = 0;
  bool stopped = false;
  auto recheck_one = [&](uint32_t u) {
    if (guard_of(flat, u, all, bytes, queries, explore_unknown)) {
      bits[u >> 6] |= uint64_t(1) << (u & 63);
    } else {
      clear(u);
    }
  };
  // Counts `count` evaluations more; polls once a slice is done.
  auto slice_done = [&](uint32_t count) {
    evaluated += count;
    if (evaluated < recheck_slice) return;
    evaluated = 0;
    stopped = interrupt_requested();
  };
  uint32_t check_low = ntrans;
  uint32_t check_high = 0;
  if (!recheck.listed.empty()) {
    const uint32_t* first = recheck.listed.begin();
    const uint32_t* last = recheck.listed.end();
    for (const uint32_t* r = first; r < last && !stopped;) {
      const uint32_t count = uint32_t(std::min<size_t>(recheck_slice, size_t(last - r)));
      for (const uint32_t* stop = r + count; r < stop; ++r) recheck_one(*r);
      slice_done(count);
    }
    check_low = *first;
    check_high = *(last - 1);
  }
  for (const MemberRun* r = recheck.runs_first; r != recheck.runs_last && !stopped; ++r) {
    for (uint32_t q = r->first; q < r->last && !stopped;) {
      const uint32_t count = std::min(recheck_slice, r->last - q);
      for (const uint32_t stop = q + count; q < stop; ++q) {
        const uint32_t u = recheck.members[q];
        recheck_one(u);
        check_low = std::min(check_low, u);
        check_high = std::max(check_high, u);
      }
      slice_done(count);
    }
  }
  if (check_low <= check_high) {
    spans(check_low, check_high);
    summarise(check_low, check_high);
  }
  uint32_t n = 0;
  if (low <= high) {
    const uint32_t summary_high = std::min(high, words - 1) >> 6;
    for (uint32_t g = low >> 6; g <= summary_high; ++g) {
      uint64_t marked = summary[g];
      summary[g] = 0;
      while (marked != 0) {
        const uint32_t w = g * 64 + uint32_t(__builtin_ctzll(marked));
        marked &= marked - 1;
        uint64_t x = bits[w];
        bits[w] = 0;
        while (x != 0) {
          out[n++] = all[w * 64 + uint32_t(__builtin_ctzll(x))];
          x &= x - 1;
        }
      }
    }
  }
  return stopped ? 0 : n;
}

void VSState::map_enabled_to_parent(const VSState& parent, uint32_t fired_position,
                                    int32_t* output, int32_t offset) const {
  const CTS* m = model();
  const uint32_t pn = parent.enabled_count_;
  const Transition* fired = nullptr;
  uint8_t* intermediate = nullptr;
  if (fired_position < pn) {
    fired = parent.enabled_[fired_position];
    if (!fired->intermediate().is_nop() && m != nullptr) {
      std::vector<uint8_t>& memory = scratch_memory();
      const size_t msize = memory_size_of(m);
      memory.assign(msize, 0);
      const uint32_t ssize = state_size();
      if (ssize > 0) std::memcpy(memory.data(), parent.bytes_, ssize);
      code_site = fired->site();
      fired->intermediate().execute(memory.data(), m->constant_image());
      code_site = nullptr;
      intermediate = memory.data();
    }
  }
  uint8_t* constants = constant_memory();
  const Transition* const* pe = parent.enabled_;
  auto below = [](const Transition* t, uint32_t id) { return t->id() < id; };
  uint32_t i = 0;
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    const Transition* u = enabled_[j];
    const uint32_t id = u->id();
    if (i < pn && pe[i]->id() < id) {
      // Galloping from the last place found: a successor enabling few of
      // its parent's transitions reads a few of them, not the whole list.
      uint32_t step = 1;
      while (i + step < pn && pe[i + step]->id() < id) {
        i += step;
        step *= 2;
      }
      const uint32_t end = std::min(i + step, pn);
      i = uint32_t(std::lower_bound(pe + i + 1, pe + end, id, below) - pe);
    }
    bool fresh = i == pn || pe[i]->id() > id || u == fired;
    if (!fresh && intermediate != nullptr) {
      const RValue v = u->guard().evaluate(intermediate, constants);
      fresh = v.is_unknown() || v.to_integer() == 0;
    }
    output[int64_t(j) + offset] = int32_t(fresh ? pn : i) + offset;
  }
}

uint32_t VSState::enabled_position(uint32_t transition_index) const {
  const Transition* const* first = enabled_;
  const Transition* const* last = enabled_ + enabled_count_;
  const Transition* const* p = std::lower_bound(
      first, last, transition_index,
      [](const Transition* t, uint32_t index) { return t->id() < index; });
  if (p != last && (*p)->id() == transition_index) return uint32_t(p - first);
  return enabled_count_;
}

void VSState::compute_heuristic() {
  const CTS* m = model();
  if (m == nullptr) return;
  const SExpression& h = m->cost_heuristic();
  if (!h.is_null()) {
    heuristic_ = Avalue(int32_value(h.evaluate(bytes_, m->constant_image()).to_integer(), h.line(),
                                    "the cost heuristic", nullptr, INT32_MIN));
  } else if (job().guide_heuristic && job().guide != nullptr) {
    // Otherwise the heuristic stays as copied from the parent.
    job().guide->guide_heuristic(job(), heuristic_, heuristic_flag_);
  }
}

// --- successors ---------------------------------------------------------------------

PWNiterator* VSState::successors() { return new VSSiterator(this); }

bool VSState::firable(uint32_t position) {
  if (!allows(position)) return false;
  // A model without timing blocks a transition while one of higher
  // priority is enabled, whatever dates the job's time would allow.
  if (job().untimed_priorities && !enabled_[position]->utility() &&
      higher_priority_enabled(position, true))
    return false;
  return firable_noallow(position);
}

namespace {

// Below this many enabled transitions the priority test compares pairs
// directly; from it on, each state's priority values are evaluated once.
constexpr uint32_t few_enabled = 8;

}  // namespace

bool VSState::higher_priority_enabled(uint32_t position, bool own_only) {
  const CTS* m = model();
  if (m != nullptr && !m->any_priority()) return false;
  const Transition* t = enabled_[position];
  uint8_t* constants = constant_memory();
  if (enabled_count_ < few_enabled) {
    for (uint32_t j = 0; j < enabled_count_; ++j) {
      if (j == position) continue;
      const Transition* u = enabled_[j];
      if (own_only && u->utility()) continue;
      // Without priorities on either side neither has priority.
      if (u->priority().is_null() && t->priority().is_null()) continue;
      if (u->has_priority_over(*t, bytes_, constants)) return true;
    }
    return false;
  }
  // An observer takes no part in priorities; otherwise some transition has
  // priority over t exactly when the highest value among those that count
  // is above t's (the one reaching it is then another).
  if (t->observer()) return false;
  summarise_priorities();
  const PrioritySummary& summary = priority_summary();
  return (own_only ? summary.top_own : summary.top_all) > summary.value[position];
}

void VSState::summarise_priorities() const {
  PrioritySummary& summary = priority_summary();
  if (summary.state == this) return;
  summary.state = this;
  summary.value.assign(enabled_count_, 0);
  summary.top_all = 0;
  summary.top_own = 0;
  uint8_t* constants = constant_memory();
  bool any_all = false;
  bool any_own = false;
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    const Transition* u = enabled_[j];
    if (u->observer()) continue;
    const int64_t v = u->priority_value(bytes_, constants);
    summary.value[j] = v;
    if (!any_all || v > summary.top_all) summary.top_all = v;
    any_all = true;
    if (u->utility()) continue;
    if (!any_own || v > summary.top_own) summary.top_own = v;
    any_own = true;
  }
  // With nothing that counts, nothing is above any value.
  if (!any_all) summary.top_all = INT64_MIN;
  if (!any_own) summary.top_own = INT64_MIN;
}

bool VSState::allows(uint32_t position) {
  const Transition* t = enabled_[position];
  const CTS* m = model();
  const int flat = m != nullptr ? m->flat_allows().decide(t->id(), bytes_)
                                : FlatGuards::kUndecided;
  if (flat == FlatGuards::kFalse) return false;
  if (flat == FlatGuards::kUndecided) {
    code_site = t->site();
    const bool allowed = t->allow().evaluate_in_state(*this).to_integer() != 0;
    code_site = nullptr;
    if (!allowed) return false;
  }
  return true;
}

bool VSState::firable_noallow(uint32_t position) {
  return !higher_priority_enabled(position, false);
}

uint32_t VSState::delay_parts(uint32_t) { return 0; }

VSState* VSState::successor_part(uint32_t position, uint32_t) { return successor(position); }

void VSState::rehash() { set_hash(hash_bytes(hash_seed, bytes_, state_size())); }

VSState* VSState::successor(uint32_t position) {
  const Transition* fired = enabled_[position];
  const size_t discrete = prepare_successor(*this, fired);
  if (discrete == 0) return new VSState(*this, fired);
  uint8_t* block = nullptr;
  void* node = allocate_node(sizeof(VSState), discrete, block);
  return new (node) VSState(*this, fired, block);
}

bool VSState::set_firing_date(uint32_t, const SExpression&, int32_t) { return true; }

void VSState::set_fired_delay(const SExpression&, int32_t) {}

bool VSState::set_transition_date(const Transition& transition, const SExpression& date,
                                  int32_t denominator) {
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if (enabled_[j] == &transition) return set_firing_date(j, date, denominator);
  }
  assert(false && "set_transition_date of a transition that is not enabled");
  return false;
}

void VSState::update_size_digest() { size_digest_ = SizeDigest(); }

PWNode* VSState::fire(const Transition& transition, const SExpression& date,
                      int32_t denominator) {
  uint32_t pos = 0;
  while (pos < enabled_count_ && enabled_[pos] != &transition) ++pos;
  if (pos == enabled_count_) return nullptr;
  if (!set_firing_date(pos, date, denominator)) return nullptr;
  if (!firable(pos)) return nullptr;
  VSState* s = successor(pos);
  s->set_fired_delay(date, denominator);
  return s;
}

PWNode* VSState::successor_named(const Transition& transition) {
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if (enabled_[j]->name() == transition.name()) {
      return firable(j) ? successor(j) : nullptr;
    }
  }
  return nullptr;
}

PWNode* VSState::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new VSState(*this, *instruction);
  return new VSState(*this);
}

// --- keys and stores ---------------------------------------------------------------

bool VSState::key_less(const PWNode& other) const {
  return compare_bytes(bytes_, other.key_bytes(), state_size()) == 2;
}

bool VSState::equals(const PWNode& other) const {
  const uint32_t n = state_size();
  return n == 0 || std::memcmp(bytes_, other.key_bytes(), n) == 0;
}

int VSState::compare(const PWNode& other) const { return equals(other) ? 0 : 2; }

bool VSState::contains(const PWNode& other) const { return equals(other); }

bool VSState::empty() const { return false; }

PassedList* VSState::init_passed(WaitingList& waiting, uint32_t key_length,
                                 bool check_ancestors) const {
  if (job().convergence == 4) return new PassedVOff();
  if (job().has_cost) return new PassedRInc(check_ancestors, waiting, key_length);
  return new PassedVEq(check_ancestors);
}

WaitingList* VSState::init_waiting() const {
  if (job().has_cost) return new CostPriorityQueue(job());
  return new SimpleWaitingList(job());
}

RIncStorage* VSState::rinc_storage() {
  if (!job().has_cost) fatal_at_job("Inclusion convergence not available with untimed CTSs");
  return new VSStateCostStorage(*this);
}

MergeStorage* VSState::merge_storage() const {
  fatal_at_job("Merge convergence not available with untimed CTSs");
}

EqStorage* VSState::eq_storage() const { return new VSStateEqStorage(*this); }

std::unique_ptr<uint8_t[]> VSState::key() const {
  const uint32_t n = state_size();
  std::unique_ptr<uint8_t[]> k(new uint8_t[n]);
  if (n > 0) std::memcpy(k.get(), bytes_, n);
  return k;
}

std::unique_ptr<uint8_t[]> VSState::full_key(uint32_t& length) const {
  length = key_size();
  return key();
}

std::unique_ptr<uint8_t[]> VSState::abstract_key(const std::vector<bool>&,
                                                 const std::vector<bool>&,
                                                 const std::vector<int32_t>&,
                                                 const std::vector<int32_t>&,
                                                 uint32_t& length) const {
  return full_key(length);
}

uint32_t VSState::full_key_size() const { return key_size(); }

uint32_t VSState::key_size() const { return state_size(); }

bool VSState::restriction(const PResult&) { return false; }

// --- costs --------------------------------------------------------------------------

Avalue VSState::cost() const {
  return job().counter_cost ? Avalue(counter()) : Avalue(cost_);
}

Avalue VSState::heuristic() const { return heuristic_; }

bool VSState::cost_less(const PWNode& other) const {
  const Avalue ha = heuristic();
  const Avalue hb = other.heuristic();
  const Avalue fa = cost() + ha;
  const Avalue fb = other.cost() + hb;
  if (fa != fb) return fa < fb;
  if (ha < hb) return true;
  if (!job().counter_cost || counter() != other.counter()) return false;
  const int32_t ma = transition() == nullptr ? 0 : transition()->guide_mark();
  const int32_t mb = other.transition() == nullptr ? 0 : other.transition()->guide_mark();
  return ma > mb;
}

PResult* VSState::cost_limit(const SExpression& bound, bool flag) const {
  const int32_t n = int32_value(bound.evaluate(bytes_, constant_memory()).to_integer(),
                                bound.line(), "the cost limit", nullptr, INT32_MIN);
  // A strict limit means below the bound: at most the bound minus an
  // infinitesimal.
  return init_result(cost() <= Avalue(n, flag ? -1 : 0));
}

PResult* VSState::cost_result() const { return cost_result_maker().make(cost()); }

PResult* VSState::init_cost_result() const { return cost_result_maker().make_undefined(); }

// --- controller synthesis ----------------------------------------------------------

// The winning part of a discrete node is one truth value.
namespace {
bool& flag(const GraphNode& node) {
  return *static_cast<bool*>(const_cast<GraphNode&>(node).winning().get());
}

// Control flag bits of a transition: 1 controllable, 2 letter f, 4 letter d.
constexpr int32_t controllable_bit = 1;
constexpr int32_t f_bit = 2;
constexpr int32_t d_bit = 4;

// The node becomes winning (it was not): one strategy entry.
bool became_winning(GraphNode& node, bool before, bool now, bool may_wait,
                    const Transition* action) {
  flag(node) = now;
  if (before || !now) return false;
  LocalStrategy entry;
  entry.set_may_wait(may_wait);
  entry.transition = action;
  node.strategies().push_back(entry);
  return true;
}
}  // namespace

// The controller wins by a controllable move into a winning node while no
// uncontrollable move without letter d escapes (A and N), or by letting the
// environment move when one of its letter-f moves wins and all its moves
// win (B and U). It must move at once when an uncontrollable letter-d move
// could leave the winning nodes.
bool VSState::update_reach(GraphNode& node) const {
  bool a = false, b = false, u = true, n = true, l = false;
  const Transition* action = nullptr;
  for (const SuccInfo& e : node.successors()) {
    const bool w = flag(*e.node);
    const int32_t c = e.transition->control();
    if ((c & controllable_bit) != 0) {
      if (w) {
        a = true;
        action = e.transition;
      }
      continue;
    }
    if (w && (c & f_bit) != 0) b = true;
    if (!w) {
      u = false;
      if ((c & d_bit) == 0) n = false;
      if ((c & d_bit) != 0) l = true;
    }
  }
  const bool before = flag(node);
  const bool now = (a && n) || (b && u);
  return became_winning(node, before, now, !l, a ? action : nullptr);
}

// The environment forces the bad nodes when every controllable move leads
// to them and it has a winning move of its own (or no letter-f move of
// its leaves them), or when one of its moves without letter d does.
bool VSState::update_safety(GraphNode& node) const {
  bool c_all = true, m = false, f = true, k = false;
  const Transition* by_k = nullptr;
  const Transition* first_winning = nullptr;
  for (const SuccInfo& e : node.successors()) {
    const bool w = flag(*e.node);
    const int32_t c = e.transition->control();
    if ((c & controllable_bit) != 0) {
      if (!w) c_all = false;
      continue;
    }
    if (w) {
      m = true;
      if (first_winning == nullptr) first_winning = e.transition;
      if ((c & d_bit) == 0) {
        k = true;
        by_k = e.transition;
      }
    } else if ((c & f_bit) != 0) {
      f = false;
    }
  }
  const bool before = flag(node);
  const bool now = (c_all && (m || f)) || k;
  return became_winning(node, before, now, true, k ? by_k : first_winning);
}

void refuse_timed_safety() { fatal_at_job("Safety control not implemented for timed systems."); }

void refuse_fast_at_bound(const RunBound& bound, const Transition& t, int32_t speed) {
  fatal_line(bound.line, "the speed of " + t.name() + " (without upper end) is " +
                             std::to_string(speed) +
                             " in a state, above 1: AF and EG with an interval are not available "
                             "on state classes here: check with the option zones");
}

void refuse_unbounded_at_bound(const RunBound& bound, const Transition& t) {
  fatal_line(bound.line, "the time bound and the lower end of " + t.name() +
                             " are too large for state classes: check with the option zones");
}

namespace {

// The interval holds a single date, its bounds read on the state's
// memories; a bound with a parameter leaves a choice.
bool single_date(const TimeInterval& interval, const VSState& s) {
  if (interval.upper_infinite() || interval.lower().has_unbound_parameter() ||
      interval.upper().has_unbound_parameter())
    return false;
  uint8_t* memory = s.bytes();
  uint8_t* constants = s.constant_memory();
  return interval.lower_bound(memory, constants) + interval.upper_bound(memory, constants) ==
         time_bound::le_zero;
}

}  // namespace

void refuse_seen_environment_date(const VSState& successor, const VSState& parent,
                                  uint32_t fired_position) {
  const uint32_t m = successor.enabled_count();
  const int32_t fresh = int32_t(parent.enabled_count());
  std::vector<int32_t> parent_of(m);
  successor.map_enabled_to_parent(parent, fired_position, parent_of.data(), 0);
  bool chooses = false;
  const Transition* seen = nullptr;
  for (uint32_t j = 0; j < m; ++j) {
    const Transition* t = successor.enabled_transition(j);
    if (parent_of[j] == fresh)
      chooses = chooses || t->controllable();
    else if (!t->controllable() && seen == nullptr && !single_date(t->interval(), successor))
      seen = t;
  }
  if (chooses && seen != nullptr)
    fatal_at_job("Control on state classes would let the controller choose a firing time "
                 "knowing the date chosen for the uncontrollable transition " +
                 seen->name() + "; check with zones.");
}

namespace {

// The position of t among the enabled transitions of s (its count if none).
uint32_t enabled_position(const VSState& s, const Transition* t) {
  const uint32_t n = s.enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (s.enabled_transition(k) == t) return k;
  return n;
}

// The edge keeps t enabled: t is enabled in the edge's source and target,
// is not the fired transition, and is not newly enabled by the firing.
bool keeps_enabled(const GraphNode& from, const SuccInfo& edge, const Transition* t) {
  const auto& source = *static_cast<const VSState*>(from.state());
  const auto& target = *static_cast<const VSState*>(edge.node->state());
  const uint32_t n = source.enabled_count();
  const uint32_t fired = enabled_position(source, edge.transition);
  const uint32_t j = enabled_position(target, t);
  if (t == edge.transition || fired == n || j == target.enabled_count() ||
      enabled_position(source, t) == n)
    return false;
  std::vector<int32_t> parent_of(target.enabled_count());
  target.map_enabled_to_parent(source, fired, parent_of.data(), 0);
  return parent_of[j] != int32_t(n);
}

}  // namespace

void refuse_unbounded_date_on_cycle(const GraphNode& node, const SuccInfo& edge) {
  const auto& source = *static_cast<const VSState*>(node.state());
  for (uint32_t k = 0; k < source.enabled_count(); ++k) {
    const Transition* t = source.enabled_transition(k);
    if (!t->interval().upper_infinite() || !keeps_enabled(node, edge, t)) continue;
    // Back to the node along edges that all keep t enabled?
    std::vector<const GraphNode*> todo{edge.node};
    std::vector<const GraphNode*> seen{edge.node};
    while (!todo.empty()) {
      const GraphNode* g = todo.back();
      todo.pop_back();
      if (g == &node)
        fatal_at_job("Control on state classes cannot settle the firing time of the transition " +
                     t->name() +
                     ", which has no upper bound and stays enabled along a cycle; check "
                     "with zones.");
      for (const SuccInfo& e : const_cast<GraphNode*>(g)->successors()) {
        if (std::find(seen.begin(), seen.end(), e.node) != seen.end() || !keeps_enabled(*g, e, t))
          continue;
        seen.push_back(e.node);
        todo.push_back(e.node);
      }
    }
  }
}

void VSState::init_winning(GraphNode& node, bool goal) const { flag(node) = goal; }

void VSState::init_gn(GraphNode& node) const { node.winning() = std::make_shared<bool>(false); }

void VSState::merge_winning(GraphNode& node, GraphNode& other) const {
  flag(node) = flag(node) || flag(other);
}

PResult* VSState::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  return init_result(flag(node));
}

bool VSState::is_winning(const GraphNode& node) const { return flag(node); }

PassedGN* VSState::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  return new PassedGNEq(0, state_size(), forward, backward);
}

// --- state queries -----------------------------------------------------------------

bool VSState::deadlock() const {
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if (!enabled_[j]->utility()) return false;
  }
  return true;
}

bool VSState::no_control_enabled() const {
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if ((enabled_[j]->control() & 3) != 0) return false;
  }
  return true;
}

bool VSState::bounded(int64_t k) const {
  const CTS* m = model();
  return m == nullptr || m->variables().bounded(k, bytes_);
}

RValue VSState::evaluate(const SExpression& expression) const {
  return expression.evaluate(bytes_, constant_memory());
}

std::string VSState::transition_names(bool firable_only) const {
  std::string s;
  auto* self = const_cast<VSState*>(this);  // firability asks the table
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if (firable_only && !self->firable(j)) continue;
    if (!s.empty()) s += ", ";
    s += enabled_[j]->name();
  }
  return s.empty() ? "None" : s;
}

bool VSState::time_divergent() const {
  if (job().mode == 0) return false;
  // A suspended transition (speed 0) holds no deadline.
  for (uint32_t j = 0; j < enabled_count_; ++j) {
    if (!enabled_[j]->interval().upper_infinite() &&
        enabled_[j]->speed_value(bytes_, constant_memory()) != 0)
      return false;
  }
  return true;
}

int VSState::held_back_stop() { return 2; }

PResult* VSState::init_result(bool value) const { return new PBool(value); }

PResult* VSState::fire_constraint(uint32_t index) {
  const uint32_t pos = enabled_position(index);
  if (pos == enabled_count_) return new PBool(false);
  return firability_noallow(pos);
}

PResult* VSState::firability_noallow(uint32_t position) {
  return new PBool(firable_noallow(position));
}

PResult* VSState::rc_or_false(bool flag) { return flag ? get_rc() : init_result(false); }

PResult& VSState::compute_rc() {
  rc_.reset(new PBool(true));
  return *rc_;
}

bool VSState::is_enabled(const Transition& transition) const {
  return std::find(enabled_, enabled_ + enabled_count_, &transition) != enabled_ + enabled_count_;
}

void VSState::min_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  numerator = 0;
  denominator = 1;
  strict = false;
  infinite = false;
  absent = !is_enabled(transition);
}

void VSState::max_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  numerator = 0;
  denominator = 1;
  strict = true;
  infinite = true;
  absent = !is_enabled(transition);
}

int32_t VSState::max_count() const {
  const CTS* m = model();
  return m == nullptr ? 0 : m->variables().max_value(bytes_);
}

bool VSState::tells_run_cost() const { return true; }

std::string VSState::to_string() const {
  const CTS* m = model();
  std::string s = m == nullptr ? "" : m->variables().state_to_string(bytes_);
  if ((job().has_cost || job().hpa) && tells_run_cost()) {
    s += "\ncost: " + cost().to_string();
    if (heuristic_ != Avalue(0)) s += " (+ " + heuristic_.to_string() + ")";
  }
  return s;
}

// --- successor iterator --------------------------------------------------------------

namespace {

// Firability tests between two polls of the interrupt: a timed test reads
// a column of the domain, which over ten thousand clocks takes milliseconds.
constexpr uint32_t firability_slice = 16;

}  // namespace

// Entries of positions_: the position times 4, plus the part to build (0
// the whole successor, else a part of delay_parts).
VSSiterator::VSSiterator(VSState* state) : PWNiterator(state) {
  const uint32_t count = state->enabled_count();
  positions_.reserve(count);
  const bool parts = !state->job().held_cells.empty();
  for (uint32_t i = 0; i < count; ++i) {
    // A timed firability test reads the domain: thousands of them take
    // long. Stopped, the expansion has no successor (work_cut_short).
    if (i % firability_slice == firability_slice - 1 && interrupt_requested()) {
      positions_.clear();
      return;
    }
    if (!state->firable(i)) continue;
    const uint32_t p = parts ? state->delay_parts(i) : 0;
    if (p == 0) positions_.push_back(4 * i);
    for (uint32_t part = 1; part <= 2; ++part)
      if ((p & part) != 0) positions_.push_back(4 * i + part);
  }
  if (state->job().rs) {
    const uint32_t n = uint32_t(positions_.size());
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t k = j + uint32_t(std::rand()) % (n - j);
      std::swap(positions_[j], positions_[k]);
    }
  }
}

VSSiterator::~VSSiterator() { state_->set_expanding(false); }

PWNode* VSSiterator::next() {
  // Once an interrupt has cut work short (in the firability tests or in a
  // successor's construction) the expansion ends, and a successor built
  // meanwhile is given up rather than trusted. The interrupt is polled
  // before each successor: one state may have many thousands.
  if (next_index_ < positions_.size() && !work_cut_short && !interrupt_requested()) {
    const uint32_t entry = positions_[next_index_++];
    VSState* state = static_cast<VSState*>(state_);
    PWNode* s = (entry & 3) == 0 ? state->successor(entry / 4)
                                 : state->successor_part(entry / 4, entry & 3);
    if (!work_cut_short) return s;
    s->release();
  }
  next_index_ = positions_.size();
  state_->set_expanding(false);
  return nullptr;
}

}  // namespace tivak
