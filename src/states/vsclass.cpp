#include "states/vsclass.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <iostream>
#include <typeinfo>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/utils.hpp"
#include "states/graph_node.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"

namespace tivak {

// --- shared helpers -----------------------------------------------------------------

namespace clock_domain {

namespace {

// Gives access to the DBM constructor that leaves the matrix unwritten.
class UninitialisedDBM : public DBM {
 public:
  explicit UninitialisedDBM(unsigned n) : DBM(n, false, nullptr) {}
};

}  // namespace

DBM uninitialised(unsigned n) { return DBM(UninitialisedDBM(n)); }

DBM successor_domain(uint8_t* block, unsigned n) {
  if (block == nullptr) return uninitialised(n);
  return DBM::in_block(reinterpret_cast<time_bound*>(block), n);
}

DBM& scratch(unsigned n, unsigned slot) {
  static std::vector<std::unique_ptr<DBM>> pools[2];
  std::vector<std::unique_ptr<DBM>>& pool = pools[slot];
  if (pool.size() <= n) pool.resize(n + 1);
  if (!pool[n]) pool[n] = std::make_unique<DBM>(n);
  return *pool[n];
}

int32_t* int_buffer(size_t n) {
  static std::vector<int32_t> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

time_bound deadline(const TimeInterval& interval, uint8_t* memory, uint8_t* constants) {
  if (interval.is_empty(memory, constants)) return time_bound::infinity;
  return interval.upper_bound(memory, constants);
}

namespace {

int discrete_order(const VSState& a, const VSState& b) {
  return compare_bytes(a.key_bytes(), b.key_bytes(), a.state_size());
}

}  // namespace

bool key_less(const VSState& a, const DBM& da, const VSState& b, const DBM& db) {
  const int c = discrete_order(a, b);
  if (c != 0) return c == 2;
  return a.job().convergence == 0 && da.compare_bytes(db) == 2;
}

bool equals(const VSState& a, const DBM& da, const VSState& b, const DBM& db) {
  return discrete_order(a, b) == 0 && da.compare_bytes(db) == 0;
}

bool contains(const VSState& a, const DBM& da, const VSState& b, const DBM& db) {
  if (discrete_order(a, b) != 0) return false;
  const DBMRelation r = da.relation(db);
  return r == DBM_EQUAL || r == DBM_INCLUDES;
}

int compare(const VSState& a, const DBM& da, const VSState& b, const DBM& db) {
  if (discrete_order(a, b) != 0) return 2;
  switch (da.relation(db)) {
    case DBM_EQUAL:
      return 0;
    case DBM_INCLUDED:
      return 1;
    default:
      return 2;
  }
}

std::unique_ptr<uint8_t[]> full_key(const VSState& s, const DBM& d, uint32_t& length) {
  const uint32_t k = s.key_size();
  const uint32_t dim = d.dimension();
  length = k + uint32_t(sizeof(time_bound)) * dim * dim;
  std::unique_ptr<uint8_t[]> key(new uint8_t[length]);
  if (k > 0) std::memcpy(key.get(), s.key_bytes(), k);
  d.copy_matrix_to(key.get() + k);
  return key;
}

uint64_t matrix_hash(const DBM& d) {
  const uint32_t dim = d.dimension();
  return key_hash(reinterpret_cast<const uint8_t*>(d.data()), uint32_t(sizeof(time_bound)) * dim * dim);
}

bool set_firing_date(const VSState& s, DBM& d, uint32_t position, const SExpression& date,
                     int32_t denominator) {
  bool result = true;
  if (!date.is_null()) {
    const int64_t v = date.evaluate(s.bytes(), s.constant_memory()).to_integer();
    // Values beyond the bound range end the process in the bound constructor.
    const int value = int(std::max<int64_t>(std::min<int64_t>(v, INT32_MAX), -INT32_MAX));
    d.constrain(position + 1, 0, time_bound(value, true));
    d.constrain(0, position + 1, time_bound(-value, true));
    result = !d.is_empty();
  }
  if (denominator != 1) {
    std::cerr << warning_prefix(use_colors)
              << "set_firing_date: denominator different from 1 ignored (normal state classes)"
              << std::endl;
  }
  return result;
}

namespace {

// Position of the transition (by pointer) among the enabled ones, or the
// enabled count.
uint32_t position_of(const VSState& s, const Transition& transition) {
  const uint32_t n = s.enabled_count();
  for (uint32_t i = 0; i < n; ++i)
    if (s.enabled_transition(i) == &transition) return i;
  return n;
}

}  // namespace

void min_clockval(const VSState& s, const DBM& d, const Transition& transition,
                  int32_t& numerator, int32_t& denominator, bool& strict, bool& infinite,
                  bool& absent) {
  const uint32_t i = position_of(s, transition);
  denominator = 1;
  infinite = false;
  if (i == s.enabled_count()) {
    numerator = 0;
    strict = false;
    absent = true;
    return;
  }
  const time_bound b = d(0, i + 1);
  numerator = -b.value();
  strict = b.is_strict();
  absent = false;
}

void max_clockval(const VSState& s, const DBM& d, const Transition& transition,
                  int32_t& numerator, int32_t& denominator, bool& strict, bool& infinite,
                  bool& absent) {
  const uint32_t i = position_of(s, transition);
  denominator = 1;
  if (i == s.enabled_count()) {
    numerator = 0;
    strict = true;
    infinite = true;
    absent = true;
    return;
  }
  const time_bound b = d(i + 1, 0);
  numerator = b.value();
  strict = b.is_strict();
  infinite = b == time_bound::infinity;
  absent = false;
}

std::string to_string(const VSState& s, const DBM& d) {
  std::vector<std::string> names;
  const uint32_t n = s.enabled_count();
  names.reserve(n + 1);
  names.emplace_back("0");
  for (uint32_t i = 0; i < n; ++i) names.push_back(s.enabled_transition(i)->name());
  return s.VSState::to_string() + "\n" + d.to_string_labels(names);
}

DBMUnion& winning(const GraphNode& node) {
  return *static_cast<DBMUnion*>(const_cast<GraphNode&>(node).winning().get());
}

PassedGN* passed_gn(const VSState& s, WaitingGN& forward, WaitingGN& backward,
                    PassedGNInc::DomainOf domain) {
  if (s.job().convergence == 0) return new PassedGNEq(1, s.state_size(), forward, backward);
  return new PassedGNInc(1, s.state_size(), forward, backward, domain);
}

}  // namespace clock_domain

// --- construction -------------------------------------------------------------------

VSClass::VSClass(const JobSettings& job)
    : VSState(job), domain_(clock_domain::uninitialised(enabled_count() + 1)) {
  const uint32_t n = enabled_count();
  const unsigned N = n + 1;
  time_bound* d = &domain_(0, 0);
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  d[0] = time_bound::le_zero;
  for (unsigned i = 1; i <= n; ++i) {
    const TimeInterval& interval = enabled_transition(i - 1)->interval();
    d[i * N] = clock_domain::deadline(interval, memory, constants);
    d[i] = interval.lower_bound(memory, constants);
  }
  // x_j - x_i <= up_j + lo_i, filled row by row: a column walk over a
  // matrix of thousands of clocks misses the cache at every entry.
  for (unsigned j = 1; j <= n; ++j) {
    time_bound* row = d + size_t(j) * N;
    const time_bound up = row[0];
    for (unsigned i = 1; i <= n; ++i) row[i] = up + d[i];
    row[j] = time_bound::le_zero;
  }
  if (!job.no_abstract) domain_.abstract_time();
}

VSClass::VSClass(VSClass& parent, uint32_t position, uint32_t part)
    : VSState(parent, parent.enabled_transition(position)),
      domain_(clock_domain::successor_domain(
          compact_with(clock_domain::matrix_bytes(enabled_count() + 1)), enabled_count() + 1)) {
  build_successor_domain(parent, position, part);
}

VSClass::VSClass(VSClass& parent, uint32_t position, uint8_t* block, size_t discrete,
                 uint32_t part)
    : VSState(parent, parent.enabled_transition(position), block),
      domain_(DBM::in_block(reinterpret_cast<time_bound*>(block + discrete), enabled_count() + 1)) {
  build_successor_domain(parent, position, part);
}

namespace {

// Whether the state held transition t at the current instant
// (JobSettings::held_cells).
bool held(const JobSettings& job, const uint8_t* bytes, uint32_t t) {
  const size_t w = t / 32;
  if (w >= job.held_cells.size()) return false;
  uint32_t word;
  std::memcpy(&word, bytes + job.held_cells[w].first, sizeof word);
  return ((word >> (t % 32)) & 1u) != 0;
}

}  // namespace

void VSClass::build_successor_domain(VSClass& parent, uint32_t position, uint32_t part) {
  const uint32_t n = parent.enabled_count();
  const unsigned N = n + 1;
  const uint32_t m = enabled_count();
  const unsigned M = m + 1;
  const unsigned f = position + 1;
  const time_bound* pd = parent.domain_.data();
  time_bound* d = &domain_(0, 0);

  // map[i]: the parent variable of child variable i, or N when newly enabled.
  int32_t* map = clock_domain::int_buffer(M + N);
  map[0] = 0;
  map_enabled_to_parent(parent, position, map, 1);
  // strict[k]: the parent's variable k has priority over the fired one, so
  // it fires strictly after it (decided on the parent's memory).
  int32_t* strict = map + M;
  const Transition* fired = parent.enabled_transition(position);
  uint8_t* pmemory = parent.bytes();
  uint8_t* constants = constant_memory();
  bool any_persistent = false;
  for (unsigned i = 1; i <= m; ++i) any_persistent |= unsigned(map[i]) != N;
  if (any_persistent) {
    for (unsigned k = 1; k <= n; ++k)
      strict[k] = k != f && parent.enabled_transition(k - 1)->has_priority_over(*fired, pmemory,
                                                                                constants);
  }

  // Smallest bound on x_k - x_q over the parent's variables k, for each
  // parent variable q. The diagonal term (k = q) is x_f - x_q <= 0, strict
  // when q itself has priority over the fired transition: q fires strictly
  // later. With many persistent variables the parent's matrix is read row
  // by row into one minimum per column (a column walk over thousands of
  // clocks misses the cache at every entry); with few, column by column.
  unsigned persistent = 0;
  for (unsigned i = 1; i <= m; ++i) persistent += unsigned(map[i]) != N;
  static std::vector<time_bound> column_low;
  const bool by_rows = persistent > 0 && size_t(persistent) * 8 >= n;
  if (by_rows) {
    column_low.assign(N, time_bound::le_zero);
    time_bound* low = column_low.data();
    for (unsigned k = 1; k <= n; ++k) {
      const time_bound* prow = pd + size_t(k) * N;
      if (strict[k]) {
        for (unsigned q = 1; q <= n; ++q) {
          const time_bound v = prow[q].to_strict();
          if (v < low[q]) low[q] = v;
        }
      } else {
        for (unsigned q = 1; q <= n; ++q)
          if (prow[q] < low[q]) low[q] = prow[q];
      }
    }
  }

  uint8_t* memory = bytes();
  d[0] = time_bound::le_zero;
  for (unsigned i = 1; i <= m; ++i) {
    const unsigned q = unsigned(map[i]);
    if (q == N) {
      const TimeInterval& interval = enabled_transition(i - 1)->interval();
      d[size_t(i) * M] = clock_domain::deadline(interval, memory, constants);
      d[i] = interval.lower_bound(memory, constants);
    } else {
      d[size_t(i) * M] = pd[size_t(q) * N + f];
      if (by_rows) {
        d[i] = column_low[q];
      } else {
        time_bound lo = time_bound::le_zero;
        for (unsigned k = 1; k <= n; ++k) {
          time_bound v = pd[size_t(k) * N + q];
          if (strict[k]) v = v.to_strict();
          if (v < lo) lo = v;
        }
        d[i] = lo;
      }
    }
  }
  // x_k - x_l <= up_k + lo_l, tightened by the parent's bound when both
  // persist; row by row, for the cache's sake.
  for (unsigned k = 1; k <= m; ++k) {
    time_bound* row = d + size_t(k) * M;
    const unsigned qk = unsigned(map[k]);
    const time_bound up = row[0];
    if (qk == N) {
      for (unsigned l = 1; l <= m; ++l) row[l] = up + d[l];
    } else {
      const time_bound* prow = pd + size_t(qk) * N;
      for (unsigned l = 1; l <= m; ++l) {
        time_bound a = up + d[l];
        const unsigned ql = unsigned(map[l]);
        if (ql != N && prow[ql] < a) a = prow[ql];
        row[l] = a;
      }
    }
    row[k] = time_bound::le_zero;
  }
  if (!job().no_abstract) domain_.abstract_time();

  const std::vector<std::pair<uint64_t, uint64_t>>& cells = job().held_cells;
  if (cells.empty()) return;
  static std::vector<uint32_t> words;
  words.assign(cells.size(), 0);
  for (unsigned i = 1; i <= m; ++i) {
    const unsigned q = unsigned(map[i]);
    if (q == N) continue;
    const uint32_t id = enabled_transition(i - 1)->id();
    if (strict[q] || (part == 1 && held(job(), pmemory, id))) words[id / 32] |= 1u << (id % 32);
  }
  for (size_t w = 0; w < cells.size(); ++w) {
    std::memcpy(memory + cells[w].first, &words[w], sizeof words[w]);
    memory[cells[w].second] = 1;
  }
  rehash();
}

VSClass::VSClass(const VSClass& source, const Instruction& instruction)
    : VSState(source, instruction), domain_(source.domain_) {
  const uint32_t n = source.enabled_count();
  const unsigned N = n + 1;
  const uint32_t m = enabled_count();
  const unsigned M = m + 1;

  // Which of the source's variables were newly enabled when it was made.
  const VSState* grand = static_cast<const VSState*>(source.parent());
  int32_t* source_map = clock_domain::int_buffer(N + M);
  if (grand != nullptr) {
    const uint32_t gn = grand->enabled_count();
    uint32_t gp = 0;
    while (gp < gn && grand->enabled_transition(gp) != source.transition()) ++gp;
    source_map[0] = 0;
    source.map_enabled_to_parent(*grand, gp, source_map, 1);
    for (unsigned i = 1; i <= n; ++i) source_map[i] = unsigned(source_map[i]) == gn + 1;
  }
  int32_t* map = source_map + N;
  map[0] = 0;
  map_enabled_to_parent(source, n, map, 1);
  domain_.remap(map, M);

  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  for (unsigned i = 1; i <= m; ++i) {
    const unsigned q = unsigned(map[i]);
    if (!(q == N || grand == nullptr || source_map[q] != 0)) continue;
    const TimeInterval& interval = enabled_transition(i - 1)->interval();
    domain_(i, 0) = clock_domain::deadline(interval, memory, constants);
    domain_(0, i) = interval.lower_bound(memory, constants);
    domain_(i, i) = time_bound::le_zero;
    for (unsigned j = 1; j <= m; ++j) {
      if (j == i) continue;
      domain_(i, j) = domain_(i, 0) + domain_(0, j);
      domain_(j, i) = domain_(j, 0) + domain_(0, i);
    }
  }
  if (!job().no_abstract) domain_.abstract_time();
}

VSClass::VSClass(const VSClass& source) : VSState(source), domain_(source.domain_) {}

VSClass::~VSClass() = default;

VSClass* VSClass::init(const JobSettings& job) { return new VSClass(job); }

// --- order and comparison --------------------------------------------------------

bool VSClass::key_less(const PWNode& other) const {
  const auto& o = static_cast<const VSClass&>(other);
  return clock_domain::key_less(*this, domain_, o, o.domain_);
}

bool VSClass::equals(const PWNode& other) const {
  const auto& o = static_cast<const VSClass&>(other);
  return clock_domain::equals(*this, domain_, o, o.domain_);
}

int VSClass::compare(const PWNode& other) const {
  const auto& o = static_cast<const VSClass&>(other);
  return clock_domain::compare(*this, domain_, o, o.domain_);
}

bool VSClass::contains(const PWNode& other) const {
  const auto& o = static_cast<const VSClass&>(other);
  return clock_domain::contains(*this, domain_, o, o.domain_);
}

// --- convergence -------------------------------------------------------------------

PassedList* VSClass::init_passed(WaitingList& waiting, uint32_t key_length,
                                 bool check_ancestors) const {
  const int32_t method = job().convergence;
  if (method == 4) return new PassedVOff();
  if (method == 5 || job().has_cost) return new PassedRInc(check_ancestors, waiting, key_length);
  if (method == 0) return new PassedVEq(check_ancestors);
  if (method == 3) return new PassedVHMerge(key_length, check_ancestors);
  return new PassedVMerge(key_length, check_ancestors);
}

RIncStorage* VSClass::rinc_storage() { return new VSClassRIncStorage(*this); }

MergeStorage* VSClass::merge_storage() const { return VSClassMergeStorage::make(*this); }

MergeStorage* VSClass::merge_storage_in(ByteArena& arena) const {
  return VSClassMergeStorage::make_in(*this, arena);
}

EqStorage* VSClass::eq_storage() const { return new VSClassEqStorage(*this); }

uint64_t VSClass::eq_hash() const { return clock_domain::matrix_hash(domain_); }

std::unique_ptr<uint8_t[]> VSClass::full_key(uint32_t& length) const {
  return clock_domain::full_key(*this, domain_, length);
}

uint32_t VSClass::full_key_size() const {
  const uint32_t dim = domain_.dimension();
  return key_size() + uint32_t(sizeof(time_bound)) * dim * dim;
}

PWNode* VSClass::copy(const Instruction* instruction) const {
  if (instruction != nullptr) return new VSClass(*this, *instruction);
  return new VSClass(*this);
}

// --- controller synthesis -----------------------------------------------------------

namespace {


uint32_t position_of(const VSState& s, const Transition* t) {
  const uint32_t n = s.enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (s.enabled_transition(k) == t) return k;
  return n;
}

}  // namespace

// Newly enabled firing times are chosen on entering the successor: some
// choice of the controller's such that every choice of the environment's
// lands in T. Then back to this class's variables, measured from the
// firing of the transition at `position`, which fires first.
DBMUnion VSClass::predecessor_zones(const VSClass& successor, const DBM* reached,
                                    const DBMUnion& target, uint32_t position) const {
  const uint32_t n = enabled_count();
  const uint32_t m = successor.enabled_count();
  const DBMUnion domain(reached != nullptr ? *reached : successor.domain_);
  DBMUnion x(target);
  if (reached != nullptr) x.intersect(domain);

  std::vector<int32_t> parent_of(m + 1);
  parent_of[0] = 0;
  successor.map_enabled_to_parent(*this, position, parent_of.data(), 1);
  refuse_seen_environment_date(successor, *this, position);
  // The environment's variables go first, the controller's then lose the
  // indices of those before them.
  std::vector<unsigned> env, ctl;
  unsigned removed_first = 0;
  for (uint32_t i = 1; i <= m; ++i) {
    if (uint32_t(parent_of[i]) != n + 1) continue;
    if (!successor.enabled_transition(i - 1)->controllable()) {
      env.push_back(i);
      ++removed_first;
    } else {
      ctl.push_back(i - removed_first);
    }
  }
  DBMUnion r = DBMUnion::remove_clocks(DBMUnion::universal_projection(x, env, domain), ctl);

  // Persistent transitions of the successor, in its order, are R's
  // variables; the others of this class have no image.
  std::vector<int> map(n + 1, int(r.dimension()));
  map[0] = 0;
  unsigned fresh_before = 0;
  for (uint32_t i = 1; i <= m; ++i) {
    if (uint32_t(parent_of[i]) == n + 1) {
      ++fresh_before;
    } else {
      map[size_t(parent_of[i])] = int(i - fresh_before);
    }
  }
  r.remap(map.data(), n + 1);
  r.rebase(position + 1);
  r.intersect(DBMUnion(domain_));
  for (uint32_t j = 1; j <= n; ++j) r.constrain(position + 1, j, time_bound::le_zero);
  return r;
}

bool VSClass::update_reach(GraphNode& node) const {
  const uint32_t n = enabled_count();
  DBMUnion won_c(n + 1), won_u(n + 1);
  // The unsafe parts are united and then taken away: intersecting the
  // safe parts instead multiplies their pieces edge after edge (over a
  // thousand zones where the answers held a few hundred).
  DBMUnion unsafe_c(n + 1), unsafe_u(n + 1);
  for (SuccInfo& e : node.successors()) {
    const auto& s = *static_cast<const VSClass*>(e.node->state());
    const uint32_t p = position_of(*this, e.transition);
    const DBM* reached = static_cast<const DBM*>(e.reached.get());
    if (!e.up_to_date) {
      // Each edge's predecessors may take long (many successors over many
      // firing times): an interrupt leaves the node as it was.
      if (interrupt_requested()) return false;
      refuse_unbounded_date_on_cycle(node, e);
      const DBMUnion& target = clock_domain::winning(*e.node);
      auto good = std::make_shared<DBMUnion>(predecessor_zones(s, reached, target, p));
      // The firing is unsafe where it may come first and no choice of the
      // controller's new firing times wins against every choice of the
      // environment's.
      auto unsafe = std::make_shared<DBMUnion>(
          predecessor_zones(s, reached, DBMUnion(reached != nullptr ? *reached : s.domain_), p));
      unsafe->subtract(*good);
      e.cache_a = good;
      e.cache_b = unsafe;
      e.up_to_date = true;
    }
    const auto& good = *static_cast<const DBMUnion*>(e.cache_a.get());
    const auto& unsafe = *static_cast<const DBMUnion*>(e.cache_b.get());
    if (e.transition->controllable()) {
      won_c.add_union(good);
      unsafe_c.add_union(unsafe);
    } else {
      won_u.add_union(good);
      unsafe_u.add_union(unsafe);
    }
  }
  // A controllable move into a winning successor, or an uncontrollable one
  // where no controllable move is unsafe; never an unsafe uncontrollable
  // move. Where every enabled transition is the environment's and none has
  // a deadline, it need not move at all: its firing times are then no
  // choice it is held to.
  if (environment_may_idle()) won_u.clear();
  won_u.subtract(unsafe_c);
  won_c.add_union(won_u);
  won_c.subtract(unsafe_u);
  DBMUnion& winning = clock_domain::winning(node);
  if (winning.contains(won_c)) return false;
  if (job().no_trace) {
    winning = won_c;
    return true;
  }
  // The moves of this update cover only what it adds to the winning part
  // (the earlier entries cover the rest: there a move into the winning
  // parts as they are now may lead back to where it started).
  DBMUnion added(won_c);
  added.subtract(winning);
  winning = won_c;
  const uint64_t stamp = next_strategy_stamp();

  const DBMUnion whole(domain_);
  if (node.predecessors().empty()) {
    LocalStrategy start;
    start.form = 2;
    start.stamp = stamp;
    std::vector<unsigned> env;
    for (uint32_t k = 0; k < n; ++k) {
      const Transition* t = enabled_transition(k);
      if (!t->controllable()) {
        env.push_back(k + 1);
      } else {
        start.clock_labels.push_back(t);
        start.initialised.push_back(t);
      }
    }
    start.set_region_pointer(new DBMUnion(DBMUnion::universal_projection(winning, env, whole)));
    add_local_strategy(1, node.strategies(), start);
  } else {
    std::vector<int32_t> parent_of(n + 1);
    for (const PredInfo& in : node.predecessors()) {
      const auto& q = *static_cast<const VSState*>(in.node->state());
      const uint32_t qn = q.enabled_count();
      map_enabled_to_parent(q, position_of(q, in.transition), parent_of.data(), 1);
      LocalStrategy arrival;
      arrival.form = 2;
      arrival.stamp = stamp;
      arrival.transition = in.transition;
      std::vector<unsigned> env;
      for (uint32_t k = 1; k <= n; ++k) {
        const Transition* t = enabled_transition(k - 1);
        const bool fresh = uint32_t(parent_of[k]) == qn + 1;
        if (fresh && !t->controllable()) {
          env.push_back(k);
        } else {
          arrival.clock_labels.push_back(t);
          if (fresh) arrival.initialised.push_back(t);
        }
      }
      arrival.set_region_pointer(
          new DBMUnion(DBMUnion::universal_projection(winning, env, whole)));
      add_local_strategy(1, node.strategies(), arrival);
    }
  }
  for (const SuccInfo& e : node.successors()) {
    if (!e.transition->controllable()) continue;
    LocalStrategy move;
    move.form = 1;
    move.stamp = stamp;
    move.transition = e.transition;
    for (uint32_t k = 0; k < n; ++k) move.clock_labels.push_back(enabled_transition(k));
    auto* region = new DBMUnion(*static_cast<const DBMUnion*>(e.cache_a.get()));
    region->subtract(unsafe_u);
    region->intersect(added);
    move.set_region_pointer(region);
    add_local_strategy(1, node.strategies(), move);
  }
  return true;
}

bool VSClass::environment_may_idle() const {
  const uint32_t n = enabled_count();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  for (uint32_t k = 0; k < n; ++k) {
    const Transition* t = enabled_transition(k);
    if (t->controllable() ||
        clock_domain::deadline(t->interval(), memory, constants) != time_bound::infinity)
      return false;
  }
  return true;
}

bool VSClass::update_safety(GraphNode&) const { refuse_timed_safety(); }

void VSClass::init_winning(GraphNode& node, bool goal) const {
  if (goal) clock_domain::winning(node).append(domain_);
}

void VSClass::init_gn(GraphNode& node) const {
  node.winning() = std::make_shared<DBMUnion>(domain_.dimension());
}

void VSClass::merge_winning(GraphNode& node, GraphNode& other) const {
  clock_domain::winning(node).add_union(clock_domain::winning(other));
}

SuccInfo* VSClass::add_succ_info(GraphNode& node, const Transition* transition,
                                 PWNode* successor_state, GraphNode* successor) const {
  SuccInfo* entry = PWNode::add_succ_info(node, transition, successor_state, successor);
  // Only the games read the region: the other graph searches keep none,
  // so that their edges cost no allocation.
  if (entry != nullptr && successor_state != nullptr && job().control)
    entry->reached = std::make_shared<DBM>(static_cast<const VSClass*>(successor_state)->domain_);
  return entry;
}

PResult* VSClass::winning_result(GraphNode& node, PResult* previous) const {
  delete previous;
  std::vector<unsigned> uncontrollable;
  const uint32_t n = enabled_count();
  for (uint32_t k = 0; k < n; ++k)
    if (!enabled_transition(k)->controllable()) uncontrollable.push_back(k + 1);
  const DBMUnion wins = DBMUnion::universal_projection(clock_domain::winning(node),
                                                       uncontrollable, DBMUnion(domain_));
  return init_result(!wins.is_empty());
}

bool VSClass::is_winning(const GraphNode& node) const {
  return !clock_domain::winning(node).is_empty();
}

PassedGN* VSClass::init_passed_gn(WaitingGN& forward, WaitingGN& backward) const {
  // Classes that compare more than the domain (costs) walk by contains.
  if (typeid(*this) != typeid(VSClass)) return clock_domain::passed_gn(*this, forward, backward);
  return clock_domain::passed_gn(*this, forward, backward, [](const PWNode& n) -> const DBM& {
    return static_cast<const VSClass&>(n).domain();
  });
}

// --- firing-time bounds and text -----------------------------------------------------

void VSClass::min_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  clock_domain::min_clockval(*this, domain_, transition, numerator, denominator, strict, infinite,
                             absent);
}

void VSClass::max_clockval(const Transition& transition, int32_t& numerator,
                           int32_t& denominator, bool& strict, bool& infinite,
                           bool& absent) const {
  clock_domain::max_clockval(*this, domain_, transition, numerator, denominator, strict, infinite,
                             absent);
}

std::string VSClass::to_string() const { return clock_domain::to_string(*this, domain_); }

PResult* VSClass::stops_at_bound(const RunBound& bound) {
  assert(bound.domains && "a class needs the model instrumented for firing domains");
  const uint32_t n = enabled_count();
  const unsigned N = n + 1;
  const unsigned r = enabled_position(bound.reference) + 1;
  assert(r <= n && "the reference is enabled from the start");
  const time_bound* d = domain_.data();
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  // At the bound itself (theta_r = 0) a state also stops where the only
  // transitions whose box reaches 0 cannot fire at once anywhere in the
  // class: their firing time is above 0 throughout, as for a transition of
  // higher priority than the one fired last, which fires strictly after
  // it. Those states are looked for in a copy of the domain. (An open
  // bound is never reached: such a transition fires before it.)
  DBM& at_bound = clock_domain::scratch(N);
  at_bound = domain_;
  at_bound.constrain(r, 0, bound.open ? time_bound(0, false) : time_bound::le_zero);
  bool every = true;
  for (uint32_t k = 0; k < n; ++k) {
    const Transition* t = enabled_transition(k);
    const TimeInterval& interval = t->interval();
    if (interval.is_empty(memory, constants) || !allows(k)) continue;
    const time_bound up = interval.upper_bound(memory, constants);
    if (up == time_bound::infinity) refuse_unbounded_at_bound(bound, *t);
    const time_bound lo = interval.lower_bound(memory, constants);
    // theta_c - theta_r > w (>= with an open end): theta_r - theta_c < -w.
    const int w = up.value() + lo.value();
    const bool strict = !lo.is_strict() && !bound.open;
    const unsigned c = enabled_position(bound.carriers[t->id()]) + 1;
    const time_bound corner(-w, !strict);
    if (d[c * N + r] + corner < time_bound::le_zero) every = false;
    const bool never_at_once = d[k + 1] < time_bound::le_zero || held(job(), memory, t->id());
    if (!never_at_once && !at_bound.is_empty()) at_bound.constrain(r, c, corner);
  }
  return init_result(every || !at_bound.is_empty());
}

// --- firing ----------------------------------------------------------------------------

bool VSClass::firable_noallow(uint32_t position) { return firable_in(domain_, position); }

bool VSClass::firable_in(const DBM& domain, uint32_t position) {
  const uint32_t n = enabled_count();
  const unsigned N = n + 1;
  const unsigned c = position + 1;
  const time_bound* d = domain.data();
  const Transition* t = enabled_transition(position);
  if (t->interval().is_empty(bytes(), constant_memory())) return false;
  for (unsigned i = 1; i <= n; ++i) {
    if (i == c) continue;
    const time_bound v = d[i * N + c];
    if (v.is_negative()) return false;
    if (v.is_nonpositive() &&
        enabled_transition(i - 1)->has_priority_over(*t, bytes(), constant_memory()))
      return false;
  }
  return true;
}

// A state of the class stops when a transition h held back by its allow
// condition reaches its deadline before every allowed transition reaches
// its lower bound. Its firing times then hold a point where each allowed
// one comes strictly after h: without such a point nothing stops; where
// every point has them all after h, every state stops. Otherwise the class
// does not tell which states it has.
int VSClass::held_back_stop() {
  const uint32_t n = enabled_count();
  const unsigned N = n + 1;
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  int answer = 0;
  for (uint32_t h = 0; h < n; ++h) {
    const Transition* t = enabled_transition(h);
    if (t->utility() || allows(h) || t->interval().upper_infinite()) continue;
    DBM& s = clock_domain::scratch(N);
    s = domain_;
    bool every = true;
    for (uint32_t j = 0; j < n; ++j) {
      if (j == h || !allows(j) || enabled_transition(j)->interval().is_empty(memory, constants))
        continue;
      every = every && domain_.data()[(h + 1) * N + j + 1].is_negative();
      if (!s.is_empty()) s.constrain(h + 1, j + 1, time_bound(0, false));
    }
    if (every) return 1;
    if (!s.is_empty()) answer = 2;
  }
  return answer;
}

VSState* VSClass::successor(uint32_t position) { return successor_of_part(position, 0); }

VSState* VSClass::successor_of_part(uint32_t position, uint32_t part) {
  const size_t discrete = prepare_successor(*this, enabled_transition(position));
  if (discrete == 0) return new VSClass(*this, position, part);
  const size_t matrix = clock_domain::matrix_bytes(prepared_enabled_count() + 1);
  uint8_t* block = nullptr;
  void* node = allocate_node(sizeof(VSClass), discrete + matrix, block);
  return new (node) VSClass(*this, position, block, discrete, part);
}

DBM& VSClass::part_domain(uint32_t position, uint32_t part) const {
  DBM& d = clock_domain::scratch(enabled_count() + 1);
  d = domain_;
  if (part == 1) d.constrain(position + 1, 0, time_bound::le_zero);
  else d.constrain(0, position + 1, time_bound(0, false));
  return d;
}

uint32_t VSClass::delay_parts(uint32_t position) {
  // The cost classes build their own successors.
  if (typeid(*this) != typeid(VSClass)) return 0;
  const Transition* fired = enabled_transition(position);
  uint8_t* memory = bytes();
  uint8_t* constants = constant_memory();
  bool kept = false;
  for (uint32_t k = 0; k < enabled_count() && !kept; ++k) {
    const Transition* t = enabled_transition(k);
    kept = k != position && held(job(), memory, t->id()) &&
           !t->has_priority_over(*fired, memory, constants);
  }
  if (!kept) return 0;
  uint32_t parts = 0;
  for (uint32_t part = 1; part <= 2; ++part) {
    const DBM& d = part_domain(position, part);
    if (!d.is_empty() && firable_in(d, position)) parts |= part;
  }
  return parts;
}

VSState* VSClass::successor_part(uint32_t position, uint32_t part) {
  // The successor is built from this class narrowed to the part, which it
  // is again afterwards.
  DBM& whole = clock_domain::scratch(enabled_count() + 1, 1);
  whole = domain_;
  domain_ = part_domain(position, part);
  VSState* s = successor_of_part(position, part);
  domain_ = whole;
  return s;
}

bool VSClass::set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) {
  return clock_domain::set_firing_date(*this, domain_, position, date, denominator);
}

}  // namespace tivak
