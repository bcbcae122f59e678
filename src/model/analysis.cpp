// Model analysis: parameter bounds and fixed parameters, refusal of timing
// constraints that read state variables, extrapolation data of intervals
// without upper bound, per-transition variable sets and the three tables
// that tell a successor which guards may have changed; the computation mode
// and the cone of influence of a set of variables. Every loop over the
// transitions polls the interrupt: the analysis runs while the model is
// read, where Ctrl-C ends the run.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "bytecode/opcodes.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/page_memory.hpp"
#include "language/instruction.hpp"
#include "model/cts.hpp"
#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"

namespace tivak {

namespace {

// Polls (backward jumps and calls) an action or guard may make in the
// analysis: a million, well under a second of work.
constexpr uint64_t analysis_step_budget = uint64_t{1} << 20;

struct Bounds {
  bool has_lower = false;
  bool has_upper = false;
  int lower = 1;
  int upper = 0;
  int lower_denominator = 1;
  int upper_denominator = 1;
};

// Bounds of dimension v of `poly` (consumed).
Bounds read_bounds(Polyhedron& poly, unsigned v) {
  Bounds b;
  bool lower_strict = false;
  bool upper_strict = false;
  poly.variable_bounds(v, lower_strict, b.has_lower, b.lower, upper_strict, b.has_upper, b.upper,
                       b.lower_denominator, b.upper_denominator);
  return b;
}

// The expression asks the symbolic state something other than its
// variables (which transition was fired, deadlock, depth, boundedness): its
// value may change with every firing, whatever the firing writes.
bool asks_the_state(const SExpression& e) {
  const std::vector<int64_t>& code = e.code();
  for (size_t pc = 0; pc < code.size(); pc += 1 + static_cast<size_t>(opcode_operands(code[pc]))) {
    switch (static_cast<Opcode>(code[pc])) {
      case Opcode::DEADLOCK:
      case Opcode::BOUNDED:
      case Opcode::STEPS:
      case Opcode::SCBAD:
      case Opcode::FIRED:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool meets(const CellSet& a, const CellSet& b) {
  for (uint64_t key : a) {
    if (b.count(key) != 0) return true;
  }
  return false;
}

using Span = std::pair<uint64_t, uint64_t>;  // (offset, length) in the variable memory

// Words put one by one and compared with `stored` (the inputs of the tables
// a model has) while they agree, keeping nothing; from the first difference
// on they are kept (after the prefix that agreed), to go with new tables.
// An analysis whose inputs did not change allocates no words.
class InputWords {
 public:
  explicit InputWords(const std::vector<int64_t>* stored) : stored_(stored) {}
  void put(int64_t w) {
    if (!keeping_) {
      if (stored_ != nullptr && at_ < stored_->size() && (*stored_)[at_] == w) {
        ++at_;
        return;
      }
      keep_prefix();
    }
    words_.push_back(w);
  }
  // Every word put equals the stored ones, and there are no others.
  bool same() const { return !keeping_ && stored_ != nullptr && at_ == stored_->size(); }
  // All the words put.
  std::vector<int64_t> take() {
    if (!keeping_) keep_prefix();
    return std::move(words_);
  }

 private:
  void keep_prefix() {
    keeping_ = true;
    if (stored_ != nullptr) {
      words_.reserve(stored_->size() + stored_->size() / 8);
      words_.assign(stored_->begin(), stored_->begin() + static_cast<std::ptrdiff_t>(at_));
    }
  }

  const std::vector<int64_t>* stored_;
  size_t at_ = 0;
  bool keeping_ = false;
  std::vector<int64_t> words_;
};

// Everything the tables are built from, as words: the variable layout, the
// constant image, and per transition its guard's code, its action's code
// when a guard reads what it writes (the construction runs no other
// action), the cells its guard and priority read, those its action writes
// and the byte spans its guard may write (through a call). The construction reads
// nothing else, so two models with the same words have the same tables. A
// constant image above a slice is left out of the words (`complete`
// false): its tables are built every time.
struct TableInputs {
  // The words are compared with `stored` (may be null) as they are put.
  TableInputs(const CTS& model, const std::vector<int64_t>* stored);

  // Byte spans of the variables that own `cells`; the whole memory when a
  // cell belongs to none. A cell's key lies after its variable's offset and
  // at most at its end (the key of a whole record or array is the offset
  // just past it).
  void spans_of(const CellSet& cells, std::vector<Span>& spans) const;

  InputWords words;
  bool complete = true;
  size_t memory_size = 1;
  std::vector<Span> owners;  // (offset, value and flag size), by offset
  // Transition u's guard writes guard_spans[guard_span_start[u] ..
  // guard_span_start[u + 1]).
  std::vector<Span> guard_spans;
  std::vector<uint32_t> guard_span_start;
};

TableInputs::TableInputs(const CTS& model, const std::vector<int64_t>* stored) : words(stored) {
  memory_size = std::max<uint64_t>(model.variables().memory_size(), 1);
  for (const Variable& v : model.variables())
    owners.emplace_back(v.offset(), v.value_size() + v.flag_size());
  std::sort(owners.begin(), owners.end());
  const uint32_t n = model.ntrans();
  const Transition* const* all = model.transition_array();
  words.put(n);
  words.put(static_cast<int64_t>(memory_size));
  words.put(static_cast<int64_t>(owners.size()));
  for (const Span& o : owners) {
    words.put(static_cast<int64_t>(o.first));
    words.put(static_cast<int64_t>(o.second));
  }
  const uint64_t image = model.constant_image() == nullptr ? 0 : model.constant_image_size();
  words.put(static_cast<int64_t>(image));
  if (image > interrupt_slice) {
    complete = false;
  } else {
    for (uint64_t at = 0; at < image; at += 8) {
      int64_t w = 0;
      std::memcpy(&w, model.constant_image() + at, std::min<uint64_t>(8, image - at));
      words.put(w);
    }
  }
  auto add = [&](const std::vector<int64_t>& code) {
    words.put(static_cast<int64_t>(code.size()));
    for (int64_t w : code) words.put(w);
  };
  auto add_cells = [&](const CellSet& cells) {
    words.put(static_cast<int64_t>(cells.runs().size()));
    for (const CellSet::Run& r : cells.runs()) {
      words.put(static_cast<int64_t>(r.first));
      words.put(static_cast<int64_t>(r.stride));
      words.put(static_cast<int64_t>(r.count));
    }
  };
  // Only the actions that run are compiled here: one that cannot be (it
  // names a parameter without value) is refused when it fires.
  CellSet read_cells;
  for (uint32_t u = 0; u < n; ++u) read_cells.insert(all[u]->guard_read_variables());
  guard_span_start.assign(1, 0);
  std::vector<Span> spans;
  for (uint32_t u = 0; u < n; ++u) {
    (void)interrupt_requested();
    const Transition& t = *all[u];
    add(t.guard().code());
    if (t.written_variables().meets(read_cells)) {
      add(t.action().code());
    } else {
      words.put(-1);
    }
    add_cells(t.guard_read_variables());
    add_cells(t.written_variables());
    CellSet written;
    t.guard().writes(written);
    spans_of(written, spans);
    words.put(static_cast<int64_t>(spans.size()));
    for (const Span& span : spans) {
      words.put(static_cast<int64_t>(span.first));
      words.put(static_cast<int64_t>(span.second));
    }
    guard_spans.insert(guard_spans.end(), spans.begin(), spans.end());
    guard_span_start.push_back(static_cast<uint32_t>(guard_spans.size()));
  }
}

void TableInputs::spans_of(const CellSet& cells, std::vector<Span>& spans) const {
  spans.clear();
  for (const CellSet::Run& r : cells.runs()) {
    // The owners from the first key's to the last key's, which follow each
    // other (a run crosses variables only where they touch).
    auto it = std::lower_bound(owners.begin(), owners.end(), std::make_pair(r.first, uint64_t{0}));
    if (it == owners.begin()) {
      spans.assign(1, {0, memory_size});
      return;
    }
    --it;
    for (uint64_t from = r.first;;) {
      const Span& owner = *it;
      const uint64_t end = owner.first + owner.second;
      if (from > end || end > memory_size) {
        spans.assign(1, {0, memory_size});
        return;
      }
      if (spans.empty() || spans.back() != owner) spans.push_back(owner);
      if (r.last() <= end) break;
      ++it;
      if (it == owners.end() || it->first != end) {
        spans.assign(1, {0, memory_size});
        return;
      }
      from = end + 1;
    }
  }
}

// The tables by their definition: after running only T's action on an
// all-unknown memory, a guard that is known tells whether U is certainly
// enabled or disabled; an unknown guard that reads something T writes, or
// asks the state, must be evaluated again; any other keeps its value. A
// run that does not surely follow the code (it spent its budget, met an
// error, or skipped a return under an unknown condition and went on)
// decides nothing: after such an action every cell it may write is
// unknown, and such a guard is evaluated again.
//
// A guard that reads none of the cells T writes sees the all-unknown
// memory, so its value after T is its value on that memory, the same for
// every T: each guard is evaluated once on it (its "lone" class). The
// guards of a lone class other than "nothing" (known, or asking the state)
// form the constant runs of the member array, and T's entries hold these
// runs less the guards T reaches. Guards that compare a cell with
// constants, first of all (`x == 3 and ...`: a flat form whose first
// comparison reads that cell), are grouped by that cell: after T writes
// it, its value decides the first comparison of the whole group at once,
// by two binary searches per comparison kind, and only the guards with
// more comparisons whose first one holds are evaluated one by one. Every
// other guard is reached by the transitions that write a cell it reads,
// through an index from pieces of the key line to runs of the member
// array where those guards stand side by side (a guard over an array at an
// index the state computes reads one run of cells, the whole array). T
// evaluates the guards it reaches one by one while they are few; past a
// bound per firing it takes them as runs to evaluate again, which the
// definition allows for any guard that reads what T writes (the states
// evaluate it), so that guards that are not a plain comparison, all read
// and written by every firing (x + 0 == k, x = k + 1), take a run per
// firing, not a list. Time: the runs of the guards' reads and writes, the
// pieces each write covers, at most about 250,000 evaluations, and a
// logarithm per group written.
std::shared_ptr<GuardTables> build_guard_tables(const CTS& model, const TableInputs& in) {
  auto tables = std::make_shared<GuardTables>();
  tables->shareable = in.complete;
  const uint32_t n = model.ntrans();
  const Transition* const* by_id = model.transition_array();
  const FlatGuards& flat = model.flat_guards();
  const size_t memory_size = in.memory_size;

  // Every guard is evaluated on the memory left by T's action alone: a
  // guard whose code writes (through a call) gets the bytes it may write
  // restored after it, and the bytes T may write are cleared after T's
  // entry, so the memory is all-unknown again without a pass over it.
  // Function parameters are left as the calls bound them: every run binds
  // them before reading them.
  const LargeBlock memory(memory_size);
  fill_polling(memory.get(), 0, memory_size);
  // Actions and guards run here on unknown memory, where a loop may never
  // end although no firing runs it (its guard never holds, or the state
  // settles what the loop reads): each run has a budget of polls, and one
  // that spends it has an unknown outcome. Sound either way: an unknown
  // guard that reads what T writes is evaluated again after T. An error
  // there (an index a firing never reaches) stops the run the same way.
  struct BudgetScope {
    BudgetScope() {
      execution_stack.set_step_budget(analysis_step_budget);
      execution_stack.set_errors_stop(true);
    }
    ~BudgetScope() {
      execution_stack.set_step_budget(0);
      execution_stack.set_errors_stop(false);
    }
  } budget_scope;
  // A run that skipped a return under an unknown condition went on where a
  // run on known values may have ended: what it computed after that point
  // is no value of the code.
  uint8_t& skipped_return_known = instruction::skipped_return_known();
  // Classes: 0 nothing, 1 evaluated again, 2 disabled, 3 enabled. A guard
  // that asks the state is unknown here (no state) and is evaluated again
  // after every firing, as the fired-transition test changes with the
  // transition fired.
  std::vector<bool> stateful(n);
  for (uint32_t u = 0; u < n; ++u) stateful[u] = asks_the_state(by_id[u]->guard());
  std::vector<uint8_t> saved;
  auto classify = [&](uint32_t u, bool reads_written) -> uint8_t {
    const Span* first = in.guard_spans.data() + in.guard_span_start[u];
    const Span* last = in.guard_spans.data() + in.guard_span_start[u + 1];
    saved.clear();
    for (const Span* s = first; s != last; ++s)
      saved.insert(saved.end(), memory.get() + s->first, memory.get() + s->first + s->second);
    code_site = by_id[u]->site();
    skipped_return_known = 1;
    const RValue v = by_id[u]->guard().evaluate(memory.get(), model.constant_image());
    code_site = nullptr;
    // A value that the run did not surely compute decides nothing.
    const bool partial = execution_stack.errored() || (skipped_return_known == 0 && v.known());
    size_t at = 0;
    for (const Span* s = first; s != last; ++s) {
      std::memcpy(memory.get() + s->first, saved.data() + at, s->second);
      at += s->second;
    }
    if (partial) return 1;
    if (!v.known()) return (stateful[u] || reads_written) ? 1 : 0;
    return v.bits() == 0 ? 2 : 3;
  };
  std::vector<uint8_t> lone(n);
  for (uint32_t u = 0; u < n; ++u) {
    (void)interrupt_requested();
    lone[u] = classify(u, false);
  }

  // Groups: the guards of lone class 0 whose flat form (which writes
  // nothing) starts with a comparison of a cell (known byte at `key`) with
  // a constant. Within a group, blocks by (more comparisons after the first
  // one, comparison), each sorted by constant.
  constexpr uint32_t none = UINT32_MAX;
  constexpr uint32_t kinds = 6;
  constexpr uint32_t blocks = 2 * kinds;
  struct Group {
    uint64_t key;
    uint32_t offset;
    uint8_t width;
  };
  std::vector<Group> groups;
  std::unordered_map<uint64_t, uint32_t> group_by_key;
  std::vector<uint32_t> group_of(n, none);
  std::vector<uint8_t> block_of(n);
  std::vector<int64_t> constant_of(n);
  for (uint32_t u = 0; u < n; ++u) {
    uint32_t count = 0;
    const FlatGuards::Atom* atoms = flat.atoms(u, count);
    if (count == 0 || lone[u] != 0 || stateful[u]) continue;
    const uint64_t key = uint64_t{atoms[0].offset} + atoms[0].width;
    if (!by_id[u]->guard_read_variables().contains(key)) continue;
    auto it = group_by_key.emplace(key, static_cast<uint32_t>(groups.size()));
    if (it.second) groups.push_back(Group{key, atoms[0].offset, atoms[0].width});
    const Group& g = groups[it.first->second];
    if (g.offset != atoms[0].offset || g.width != atoms[0].width) continue;
    group_of[u] = it.first->second;
    block_of[u] = static_cast<uint8_t>((count > 1 ? kinds : 0) + atoms[0].op);
    constant_of[u] = atoms[0].constant;
  }

  // The member array: the blocks of each group, then the other guards by
  // lone class, 0 to 3 (class_start[c] .. class_start[c + 1]). Within a
  // class the guards are ordered by the runs of cells they read, so that
  // the guards that read a cell mostly stand side by side: a firing that
  // writes it reaches them as a few runs.
  const uint32_t ngroups = static_cast<uint32_t>(groups.size());
  std::vector<uint32_t> block_start(size_t(ngroups) * blocks + 1, 0);
  for (uint32_t u = 0; u < n; ++u)
    if (group_of[u] != none) ++block_start[size_t(group_of[u]) * blocks + block_of[u] + 1];
  for (size_t b = 1; b < block_start.size(); ++b) block_start[b] += block_start[b - 1];
  std::vector<uint32_t>& members = tables->members;
  members.resize(block_start.back());
  {
    std::vector<uint32_t> fill(block_start.begin(), block_start.end() - 1);
    for (uint32_t u = 0; u < n; ++u)
      if (group_of[u] != none) members[fill[size_t(group_of[u]) * blocks + block_of[u]]++] = u;
  }
  for (size_t b = 0; b + 1 < block_start.size(); ++b) {
    (void)interrupt_requested();
    std::sort(members.begin() + block_start[b], members.begin() + block_start[b + 1],
              [&](uint32_t a, uint32_t c) {
                return constant_of[a] != constant_of[c] ? constant_of[a] < constant_of[c] : a < c;
              });
  }
  std::vector<int64_t> member_constant(members.size());
  for (size_t p = 0; p < members.size(); ++p) member_constant[p] = constant_of[members[p]];
  auto by_reads = [&](uint32_t a, uint32_t b) {
    const CellSet::Runs& x = by_id[a]->guard_read_variables().runs();
    const CellSet::Runs& y = by_id[b]->guard_read_variables().runs();
    return std::lexicographical_compare(
        x.begin(), x.end(), y.begin(), y.end(), [](const CellSet::Run& r, const CellSet::Run& s) {
          if (r.first != s.first) return r.first < s.first;
          if (r.stride != s.stride) return r.stride < s.stride;
          return r.count < s.count;
        });
  };
  uint32_t class_start[5];
  {
    std::vector<uint32_t> in_class;
    for (uint8_t c = 0; c <= 3; ++c) {
      (void)interrupt_requested();
      class_start[c] = static_cast<uint32_t>(members.size());
      in_class.clear();
      for (uint32_t u = 0; u < n; ++u)
        if (group_of[u] == none && lone[u] == c) in_class.push_back(u);
      std::stable_sort(in_class.begin(), in_class.end(), by_reads);
      members.insert(members.end(), in_class.begin(), in_class.end());
    }
    class_start[4] = static_cast<uint32_t>(members.size());
  }
  tables->position.assign(n, GuardTables::no_position);
  for (size_t p = 0; p < members.size(); ++p)
    tables->position[members[p]] = static_cast<uint32_t>(p);

  // Pieces: the line of keys cut at the first key of every run that a
  // guard reads or an action writes, just past its last key, and around
  // each group's cell; piece j starts at cuts[j]. A run covers a range of
  // pieces, and two cell sets share a key exactly when they cover a common
  // piece (runs are dense: two whose extents overlap share a key). An
  // array read at an index the state computes is one run, so the guards
  // that read it are indexed once per piece of the array, not per cell.
  std::vector<uint64_t> cuts;
  auto cut = [&](const CellSet& cells) {
    for (const CellSet::Run& r : cells.runs()) {
      cuts.push_back(r.first);
      cuts.push_back(r.last() + 1);
    }
  };
  for (uint32_t u = 0; u < n; ++u) {
    cut(by_id[u]->guard_read_variables());
    cut(by_id[u]->written_variables());
  }
  for (const Group& g : groups) {
    cuts.push_back(g.key);
    cuts.push_back(g.key + 1);
  }
  (void)interrupt_requested();
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const uint32_t npieces = static_cast<uint32_t>(cuts.size());
  auto piece_at = [&](uint64_t key) {
    return static_cast<uint32_t>(std::lower_bound(cuts.begin(), cuts.end(), key) - cuts.begin());
  };
  std::vector<uint32_t> piece_group(npieces, none);
  for (uint32_t g = 0; g < ngroups; ++g) piece_group[piece_at(groups[g].key)] = g;

  // Readers: per run of cells a guard reads, its pieces and its place in
  // the member array; the places of one range of pieces (and group) that
  // follow each other form one run of the member array. A grouped guard
  // is found so through the cells it reads besides its group's: one that a
  // whole group reads, as x in m == 1 && x == k, gives one run. Each reader
  // run is entered at every piece it covers.
  struct Reader {
    uint32_t first_piece;
    uint32_t last_piece;  // past the last
    uint32_t group;       // none outside the groups
    MemberRun places;
  };
  std::vector<Reader> readers;
  {
    std::vector<Reader> one;
    for (size_t p = 0; p < members.size(); ++p) {
      const uint32_t u = members[p];
      const uint32_t g = group_of[u];
      for (const CellSet::Run& r : by_id[u]->guard_read_variables().runs()) {
        if (g != none && r.count == 1 && r.first == groups[g].key) continue;
        const uint32_t place = static_cast<uint32_t>(p);
        one.push_back(Reader{piece_at(r.first), piece_at(r.last() + 1), g, {place, place + 1}});
      }
    }
    (void)interrupt_requested();
    std::sort(one.begin(), one.end(), [](const Reader& a, const Reader& b) {
      if (a.first_piece != b.first_piece) return a.first_piece < b.first_piece;
      if (a.last_piece != b.last_piece) return a.last_piece < b.last_piece;
      if (a.group != b.group) return a.group < b.group;
      return a.places.first < b.places.first;
    });
    for (const Reader& r : one) {
      if (!readers.empty()) {
        Reader& back = readers.back();
        if (back.first_piece == r.first_piece && back.last_piece == r.last_piece &&
            back.group == r.group && back.places.last == r.places.first) {
          back.places.last = r.places.last;
          continue;
        }
      }
      readers.push_back(r);
    }
  }
  std::vector<uint32_t> piece_reader_start(size_t(npieces) + 1, 0);
  for (const Reader& r : readers)
    for (uint32_t j = r.first_piece; j < r.last_piece; ++j) ++piece_reader_start[j + 1];
  for (size_t j = 1; j < piece_reader_start.size(); ++j)
    piece_reader_start[j] += piece_reader_start[j - 1];
  std::vector<uint32_t> piece_readers(piece_reader_start.back());
  {
    std::vector<uint32_t> fill(piece_reader_start.begin(), piece_reader_start.end() - 1);
    for (uint32_t i = 0; i < readers.size(); ++i) {
      (void)interrupt_requested();
      for (uint32_t j = readers[i].first_piece; j < readers[i].last_piece; ++j)
        piece_readers[fill[j]++] = i;
    }
  }

  // Whether comparison kind `op` holds for a constant below, equal to and
  // above the cell's value.
  static const bool holds_for[kinds][3] = {
      {false, true, false},  // ==
      {true, false, true},   // !=
      {false, true, true},   // cell <= constant
      {true, true, false},   // cell >= constant
      {false, false, true},  // cell < constant
      {true, false, false},  // cell > constant
  };
  static_assert(FlatGuards::EQ == 0 && FlatGuards::NEQ == 1 && FlatGuards::LEQ == 2 &&
                    FlatGuards::GEQ == 3 && FlatGuards::LT == 4 && FlatGuards::GT == 5,
                "holds_for follows the comparison order");

  // The guards a firing reaches are evaluated one by one (exact entries)
  // while they are few: at most `cheap` per firing, so that the whole
  // construction evaluates about 250,000 guards at most. Past that they
  // are evaluated again after the firing, as runs: the states then
  // evaluate them, which is always right, instead of the tables deciding
  // them.
  const size_t cheap = std::max<size_t>(64, (size_t{1} << 18) / std::max<uint32_t>(n, 1));

  for (GuardTables::Table& t : tables->tables) {
    t.listed_start.assign(1, 0);
    t.run_start.assign(1, 0);
  }
  std::vector<uint32_t> reader_mark(readers.size(), none);  // reader_mark[r] == k: met by k
  std::vector<uint32_t> group_mark(ngroups, none);          // written by k
  std::vector<std::pair<uint32_t, uint32_t>> written_pieces;
  std::vector<MemberRun> reached;
  std::vector<MemberRun> grouped_runs;
  std::vector<uint32_t> written_groups;
  std::vector<uint32_t> listed[4];
  std::vector<MemberRun> runs[4];
  std::vector<Span> action_spans;
  auto add_run = [&](uint8_t c, uint32_t first, uint32_t last) {
    if (first == last) return;
    if (!runs[c].empty() && runs[c].back().last == first) {
      runs[c].back().last = last;
    } else {
      runs[c].push_back(MemberRun{first, last});
    }
  };
  // Sorted by first place, overlapping or touching runs joined.
  auto join = [](std::vector<MemberRun>& v) {
    std::sort(v.begin(), v.end(),
              [](const MemberRun& a, const MemberRun& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (out > 0 && v[i].first <= v[out - 1].last) {
        v[out - 1].last = std::max(v[out - 1].last, v[i].last);
      } else {
        v[out++] = v[i];
      }
    }
    v.resize(out);
  };
  for (uint32_t k = 0; k < n; ++k) {
    (void)interrupt_requested();
    const Transition* t = by_id[k];
    written_pieces.clear();
    for (const CellSet::Run& r : t->written_variables().runs())
      written_pieces.emplace_back(piece_at(r.first), piece_at(r.last() + 1));
    written_groups.clear();
    for (const auto& range : written_pieces) {
      for (uint32_t j = range.first; j < range.second; ++j) {
        const uint32_t g = piece_group[j];
        if (g == none || group_mark[g] == k) continue;
        group_mark[g] = k;
        written_groups.push_back(g);
      }
    }
    // The guards outside the groups that read a cell k writes; a grouped
    // guard found through another cell has its group's cell unknown: its
    // first comparison is unknown, and so is the guard.
    reached.clear();
    grouped_runs.clear();
    for (const auto& range : written_pieces) {
      for (uint32_t j = range.first; j < range.second; ++j) {
        for (uint32_t e = piece_reader_start[j]; e < piece_reader_start[j + 1]; ++e) {
          const uint32_t i = piece_readers[e];
          if (reader_mark[i] == k) continue;
          reader_mark[i] = k;
          const Reader& r = readers[i];
          if (r.group == none) {
            reached.push_back(r.places);
          } else if (group_mark[r.group] != k) {
            grouped_runs.push_back(r.places);
          }
        }
      }
    }
    join(reached);
    size_t nreached = 0;
    for (const MemberRun& r : reached) nreached += r.size();
    const bool one_by_one = nreached <= cheap;
    in.spans_of(t->written_variables(), action_spans);
    // Every cell the action may write unknown again.
    auto forget_writes = [&] {
      for (const Span& span : action_spans) std::memset(memory.get() + span.first, 0, span.second);
    };
    // The action runs only when a guard that reads what it writes is
    // evaluated: the classes of the others do not depend on it.
    const bool runs_action = (one_by_one && nreached > 0) || !written_groups.empty();
    if (runs_action) {
      code_site = t->site();
      skipped_return_known = 1;
      t->action().execute(memory.get(), model.constant_image());
      code_site = nullptr;
      // Stopped midway, the action leaves some of its stores; past a
      // skipped return, stores a firing may not make: every cell it may
      // write is unknown instead.
      if (execution_stack.budget_spent() || execution_stack.errored() ||
          skipped_return_known == 0)
        forget_writes();
    }
    for (uint8_t c = 1; c <= 3; ++c) {
      listed[c].clear();
      runs[c].clear();
    }
    for (const MemberRun& r : reached) {
      if (one_by_one) {
        for (uint32_t p = r.first; p < r.last; ++p)
          listed[classify(members[p], true)].push_back(members[p]);
      } else {
        add_run(1, r.first, r.last);
      }
    }
    join(grouped_runs);
    for (const MemberRun& r : grouped_runs) add_run(1, r.first, r.last);
    for (uint32_t g : written_groups) {
      const Group& group = groups[g];
      const uint32_t* block = block_start.data() + size_t(g) * blocks;
      if (memory.get()[group.key] == 0) {
        add_run(1, block[0], block[blocks]);
        continue;
      }
      const int64_t v = load_cell(memory.get() + group.offset, group.width);
      for (uint32_t b = 0; b < blocks; ++b) {
        const int64_t* first = member_constant.data() + block[b];
        const int64_t* last = member_constant.data() + block[b + 1];
        if (first == last) continue;
        const int64_t* low = std::lower_bound(first, last, v);
        const int64_t* high = std::upper_bound(low, last, v);
        const int64_t* part[4] = {first, low, high, last};
        for (int i = 0; i < 3; ++i) {
          const uint32_t from = block[b] + static_cast<uint32_t>(part[i] - first);
          const uint32_t to = block[b] + static_cast<uint32_t>(part[i + 1] - first);
          if (!holds_for[b % kinds][i]) {
            add_run(2, from, to);
          } else if (b < kinds) {
            add_run(3, from, to);
          } else if (to - from <= cheap) {
            // The first comparison holds: the others decide.
            for (uint32_t p = from; p < to; ++p)
              listed[classify(members[p], true)].push_back(members[p]);
          } else {
            add_run(1, from, to);
          }
        }
      }
    }
    if (runs_action) forget_writes();
    // The guards of a constant class that k does not reach: the class's
    // places less the runs reached (sorted, apart).
    {
      size_t r = 0;
      for (uint8_t c = 1; c <= 3; ++c) {
        uint32_t from = class_start[c];
        const uint32_t to = class_start[c + 1];
        while (r < reached.size() && reached[r].last <= from) ++r;
        for (; r < reached.size() && reached[r].first < to; ++r) {
          add_run(c, from, std::max(from, reached[r].first));
          from = std::max(from, reached[r].last);
          if (reached[r].last > to) break;
        }
        add_run(c, std::min(from, to), to);
      }
    }
    for (uint8_t c = 1; c <= 3; ++c) {
      GuardTables::Table& out = tables->tables[c - 1];
      std::sort(listed[c].begin(), listed[c].end());
      out.listed.insert(out.listed.end(), listed[c].begin(), listed[c].end());
      out.listed_start.push_back(static_cast<uint32_t>(out.listed.size()));
      out.runs.insert(out.runs.end(), runs[c].begin(), runs[c].end());
      out.run_start.push_back(static_cast<uint32_t>(out.runs.size()));
    }
  }
  return tables;
}

}  // namespace

void CTS::analyse() {
  // 1. Fresh bound arrays.
  lower_present_.assign(nparams_, false);
  upper_present_.assign(nparams_, false);
  lower_bounds_.assign(nparams_, absent_bound);
  upper_bounds_.assign(nparams_, absent_bound);
  // Without a parameter constraint no parameter has a bound: the
  // parameters are bounded only when there is none to bound.
  params_bounded_ = nparams_ == 0;

  // 2. Bounds from the parameter constraint; parameters whose bounds are
  // one integer become constants. Every parameter's bounds are read from
  // the constraint with provisional dimensions equal to the positions of
  // the unfixed parameters in the list (a copy may hold its parameters in
  // another order, or fewer of them, than the poly indices it inherited);
  // the final indices are given after all bounds are known.
  if (!parameter_constraint_.is_null()) {
    params_bounded_ = true;
    const uint32_t total = nparams_ + nconstant_params_;
    std::vector<Parameter*> params;
    for (Parameter& p : parameters_) params.push_back(&p);
    uint32_t dims = 0;
    for (Parameter* p : params) {
      if (!p->is_constant()) p->set_poly_index(dims++);
    }
    std::vector<Bounds> bounds(params.size());
    // An overflow while the constraint is read names it, at its line.
    const RunSite constraint_site{parameter_constraint_.line(), "the parameter constraint"};
    code_site = &constraint_site;
    // A constraint that no valuation satisfies would make every answer
    // false for want of valuations: refused.
    std::unique_ptr<Polyhedron> constraint(
        parameter_constraint_.linear_constraint(nullptr, constant_image(), dims));
    if (constraint->is_empty()) {
      fatal_line(parameter_constraint_.line(),
                 "the parameter constraint holds for no valuation: " +
                     parameter_constraint_.to_string());
    }
    for (size_t i = 0; i < params.size(); ++i) {
      Parameter* p = params[i];
      Bounds& b = bounds[i];
      if (p->is_constant()) {
        b.has_lower = b.has_upper = true;
        b.lower = b.upper = p->value();
      } else {
        Polyhedron copy(*constraint);
        b = read_bounds(copy, p->poly_index());
      }
    }
    code_site = nullptr;
    uint32_t k = 0;
    for (size_t i = 0; i < params.size(); ++i) {
      Parameter* p = params[i];
      const Bounds& b = bounds[i];
      if (b.has_lower && b.has_upper && b.lower_denominator == 1 && b.upper_denominator == 1 &&
          b.lower == b.upper) {
        ++k;
        p->set_poly_index(total - k);
        p->make_constant(b.lower);
      } else {
        const uint32_t j = static_cast<uint32_t>(i) - k;
        p->set_poly_index(j);
        lower_present_[j] = b.has_lower;
        upper_present_[j] = b.has_upper;
        if (b.has_lower) lower_bounds_[j] = b.lower;
        if (b.has_upper) upper_bounds_[j] = b.upper;
      }
      params_bounded_ = params_bounded_ && b.has_lower && b.has_upper;
    }
    nparams_ = total - k;
    nconstant_params_ = k;
    lower_present_.resize(nparams_);
    upper_present_.resize(nparams_);
    lower_bounds_.resize(nparams_);
    upper_bounds_.resize(nparams_);
  } else {
    // Without a constraint the indices are given all the same: a copy holds
    // only the parameters it refers to, fewer than the indices it inherited
    // when a parameter of the source is referred to nowhere.
    const uint32_t total = nparams_ + nconstant_params_;
    uint32_t dims = 0;
    uint32_t k = 0;
    for (Parameter& p : parameters_) p.set_poly_index(p.is_constant() ? total - ++k : dims++);
  }

  // An interval over parameters that the constraint fixes is a constant one
  // now: refused when it holds no date, as when written with constants.
  for (const Transition& t : transitions_) {
    (void)interrupt_requested();
    const TimeInterval& i = t.interval();
    if (nconstant_params_ == 0 || i.upper_infinite() || i.lower().is_state_dependent() ||
        i.lower().has_unbound_parameter() || i.upper().is_state_dependent() ||
        i.upper().has_unbound_parameter())
      continue;
    if (i.is_empty(nullptr, constant_image()))
      fatal_line(i.lower().line(), "time interval " + i.to_string() + " of transition " +
                                       t.name() + " is empty with the parameter values fixed");
  }

  // 3. Timing constraints. Checked before the bounds are evaluated, which
  // could not read the state anyway.
  for (const Transition& t : transitions_) {
    (void)interrupt_requested();
    const TimeInterval& interval = t.interval();
    const bool upper = !interval.upper_infinite();
    if (!interval.lower().is_state_dependent() &&
        (!upper || !interval.upper().is_state_dependent())) {
      continue;
    }
    const bool lower_reads = !interval.lower().is_constant();
    if (lower_reads || (upper && !interval.upper().is_constant())) {
      const int line = lower_reads ? interval.lower().line() : interval.upper().line();
      // The observer of a property's time window has an internal name.
      const std::string where = t.utility() ? std::string("the time interval of the property")
                                            : "transition " + t.name();
      fatal_line(line, "Error in " + where + ": cannot use variables in timing constraints.");
    }
  }

  // 4. Largest lower bound of the intervals without upper bound. Bounds
  // read on an all-unknown state memory.
  // The memories here are zeroed in polled slices: a huge array makes them
  // gigabytes.
  const size_t memory_size = std::max<uint64_t>(variables().memory_size(), 1);
  const LargeBlock unknown_memory(memory_size);
  fill_polling(unknown_memory.get(), 0, memory_size);
  // Bounds over timing parameters are linear forms, which the states
  // compute without a site: computed once here under the transition's,
  // their errors (a division by 0) name it rather than the check.
  for (const Transition& t : transitions_) {
    if (nparams_ == 0) break;
    (void)interrupt_requested();
    code_site = t.site();
    const TimeInterval& i = t.interval();
    std::unique_ptr<LinearExpression>(i.lower().linear_expression(unknown_memory.get(),
                                                                  constant_image()));
    if (!i.upper_infinite())
      std::unique_ptr<LinearExpression>(i.upper().linear_expression(unknown_memory.get(),
                                                                    constant_image()));
    code_site = nullptr;
  }
  // The bounds of an integer lower bound are read once for all the
  // intervals that have it.
  std::unordered_map<int32_t, Bounds> integer_lower;
  for (Transition& t : transitions_) {
    (void)interrupt_requested();
    if (!t.interval().upper_infinite()) continue;
    code_site = t.site();
    std::unique_ptr<LinearExpression> lower(
        t.interval().lower().linear_expression(unknown_memory.get(), constant_image()));
    const Avalue c = lower->constant();
    const bool integer = lower->terms().empty() && lower->denominator() == 1 &&
                         !c.is_infinite() && !c.has_epsilon() && c.denominator() == 1;
    auto known = integer ? integer_lower.find(c.numerator()) : integer_lower.end();
    Bounds b;
    if (known != integer_lower.end()) {
      b = known->second;
    } else {
      Polyhedron poly(nparams_ + 1, true);
      poly.add_constraint(Var(static_cast<int>(nparams_)) - *lower, 2);
      for (uint32_t i = 0; i < nparams_; ++i) {
        if (lower_present_[i]) poly.add_constraint(Var(static_cast<int>(i)) - lower_bounds_[i], 0);
        if (upper_present_[i]) poly.add_constraint(Var(static_cast<int>(i)) - upper_bounds_[i], 3);
      }
      b = read_bounds(poly, nparams_);
      if (integer) integer_lower.emplace(c.numerator(), b);
    }
    code_site = nullptr;
    t.set_lower_bound_max(b.has_upper, b.upper);
  }

  // 5. Variable sets.
  any_priority_ = false;
  for (Transition& t : transitions_) {
    (void)interrupt_requested();
    any_priority_ = any_priority_ || !t.priority().is_null();
    t.read_variables().clear();
    t.written_variables().clear();
    t.guard_read_variables().clear();
    t.writes(t.written_variables());
    t.reads(t.read_variables());
    t.guard().reads(t.guard_read_variables());
    t.priority().reads(t.guard_read_variables());
    // Keys are known bytes inside the image: an unknown branch clears each
    // written one (step 6 and every firing).
    assert(t.written_variables().empty() ||
           t.written_variables().last_key() < variables().memory_size());
  }

  // 6. Tables (model/guard_tables.hpp), built only when what they are
  // built from changed: a copy, or a model analysed again unchanged, takes
  // the tables it has.
  TableInputs inputs(*this, guard_tables_ != nullptr && guard_tables_->shareable
                               ? &guard_tables_->inputs
                               : nullptr);
  if (!inputs.complete || !inputs.words.same()) {
    std::shared_ptr<GuardTables> tables = build_guard_tables(*this, inputs);
    tables->inputs = inputs.words.take();
    // Outside the reading an interrupt cuts the runs short and the search
    // discards what follows: such tables serve this model only. The flag
    // stays set until the next job starts.
    if (interrupted.load(std::memory_order_relaxed)) tables->shareable = false;
    guard_tables_ = std::move(tables);
  }
}

uint32_t CTS::computation_mode() const {
  uint32_t mode = 0;
  for (const Transition& t : transitions_) {
    const TimeInterval& interval = t.interval();
    if (mode == 0 && !interval.is_trivial()) mode = 1;
    // Speeds and parameters each add their part: a transition with both
    // (or one of each kind) makes the mode 4.
    if (!t.speed().equals_constant(1)) mode = mode == 3 || mode == 4 ? 4 : 2;
    if (interval.lower().has_unbound_parameter() ||
        (!interval.upper_infinite() && interval.upper().has_unbound_parameter())) {
      mode = mode == 2 || mode == 4 ? 4 : 3;
    }
  }
  return mode;
}

bool CTS::own_transitions_untimed() const {
  for (const Transition& t : transitions_)
    if (!t.utility() && (!t.interval().is_trivial() || !t.speed().equals_constant(1))) return false;
  return true;
}

bool CTS::has_priorities() const {
  for (const Transition& t : transitions_)
    if (!t.utility() && !t.priority().is_null()) return true;
  return false;
}

bool CTS::has_priority_chain() const {
  std::vector<int64_t> values;
  for (const Transition& t : transitions_) {
    int64_t v = 0;
    if (t.utility() || (t.guard().constant_value(constant_image(), v) && v == 0)) continue;
    v = 0;
    if (!t.priority().is_null() && !t.priority().constant_value(constant_image(), v)) return true;
    values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  // Some u above the least value with another transition at u's value or
  // above it.
  for (size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] > values.front()) return true;
  return false;
}

void CTS::relevant_transitions(const CellSet& variables, CellSet& extended,
                               std::vector<Transition*>& transitions) const {
  extended = variables;
  for (const Transition& t : transitions_) {
    CellSet written;
    t.writes(written);
    if (meets(written, variables)) {
      t.reads(extended);
      transitions.push_back(const_cast<Transition*>(&t));
    }
  }
}

}  // namespace tivak
