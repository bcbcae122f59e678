#pragma once
// Small pieces shared by the forward searches (reachability, invariance,
// inevitability, leads-to): formula tests at a node, the key length of the
// job's discrete states, the release of what a search leaves queued, and
// the final exactness status.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "states/job_settings.hpp"
#include "states/passed_list.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace property {
namespace search {

// Nodes expanded by the reachability searches since the counter was last
// cleared (benchmarks read it).
extern uint64_t visited_count;

// Ends the run on the unknown value of `e` at the node `state`, naming
// `what` ("the formula") and the unknown variables `e` reads.
[[noreturn]] void unknown_value(const char* what, const SExpression& e, const StateQueries& state);
[[noreturn]] void unknown_formula(const SExpression& formula, const StateQueries& state);

// A formula holds at a node when its value, as an integer, is not zero
// (an unknown value is fatal there).
inline bool holds(const SExpression& formula, PState& node) {
  return formula.holds_in_state(node, &unknown_formula);
}

// Whether a run of a least-cost search (or a cost limit's) may go on from
// the goal `node`: when the cost may fall later and the left operand holds
// there, a later goal may be cheaper.
inline bool goes_past_goal(const SExpression& left, PState& node) {
  return node.job().falling_costs && holds(left, node);
}

inline PState* as_state(PWNode* node) { return static_cast<PState*>(node); }

inline bool is_parametric(const JobSettings& job) { return job.mode == 3 || job.mode == 4; }

// Bytes of the discrete key the passed lists compare.
inline uint32_t key_length(const JobSettings& job) {
  return static_cast<uint32_t>(job.cts->variables().state_size());
}

// Releases every node still queued in the list.
inline void drain(WaitingList& waiting) {
  while (PWNode* n = waiting.get()) n->release();
}

// Records the trace to a witness and gives the node up (recording releases
// it itself when nothing holds it any more).
inline void record_and_release(PResult& result, bool include_utility, PWNode* node) {
  if (!result.add_trace(include_utility, node)) node->release();
}

// The status of a finished search: `interrupted_status` when the user
// interrupted it, else exact, refined in a parametric job by the integer
// settings (`ihc_status` with integer hulls).
inline void set_final_status(PResult& result, const JobSettings& job, int32_t interrupted_status,
                             int32_t ihc_status) {
  int32_t status = interrupted_status;
  if (!interrupted) {
    status = 2;
    if (is_parametric(job)) {
      if (job.integer_params) {
        status = 6;
      } else if (job.ihc) {
        status = ihc_status;
      }
    }
  }
  result.set_status(status);
}

// What the formulas of a search read of a node's path besides its state:
// its depth (a step limit, STEPS in the code) or the transition that
// reached it (a transition name, FIRED). Empty handles read nothing.
PassedByTag::Tagging path_reads(std::initializer_list<const SExpression*> formulas);

// The graphs of the games and of the backward searches keep one node per
// state, whichever path reached it: formulas that read the path are
// refused at the property's line, `advice` ending the message.
void refuse_path_reads(const SExpression& left, const SExpression& right, int line,
                       const char* advice);

// The passed list of a search from s0 (PWNode::init_passed, without
// ancestor checks); one list per tag when the formulas read the path, so
// that a stored node covers a new one only when their paths agree on what
// the formulas read.
std::unique_ptr<PassedList> make_passed(PState& s0, WaitingList& waiting, uint32_t key_length,
                                        PassedByTag::Tagging reads);

// The depth-first side of the liveness searches: the nodes being explored
// (the path from the search's root to the node taken, "on the stack") and
// the passed list of the nodes whose exploration is finished.
//
// A node taken is first classified: covered when a finished node covers it
// (its runs are those of that node, explored already), on a cycle when it
// equals a node of its own path (PWNode::compare 0), new otherwise. Only a
// node equal to one on its path closes a cycle: one included in an
// ancestor may shrink to nothing on the way round, and is explored. A node
// is stored once its exploration is finished: a state covered only by the
// union of a stored state and a node still on the path would otherwise be
// given up although its runs may loop through the part that lies on the
// path. Finishing is seen on the next take: the waiting list must be
// depth-first (last in, first out), so that the path is the parent chain
// of the node taken.
//
// Nodes on the path are pinned so that they outlive their children; the
// path releases them when they finish, or in release_path.
//
// Where the states may be infinitely many (stopwatches, timing
// parameters), a depth-first search can follow one infinite branch for
// ever while a counter-example or the covering states lie beside it, as
// the order the transitions are written in decides. There the path is
// bounded (iterative deepening): a node to expand at the bound is deferred,
// and the nodes above it are partial, never stored as finished (a partial
// node covers only nodes at its depth or deeper, until the restart). When the
// waiting list runs dry after a deferral, the search starts again from its
// root with twice the bound (restart); the finished nodes stored stay, and
// what was excluded stays excluded (every exclusion is a real run). Every
// order then meets each counter-example within the same bound, and a
// search whose nodes are finitely many ends once the bound passes its
// deepest path.
class LivenessPath {
 public:
  enum Verdict { covered, cycle, fresh };

  LivenessPath(PState& s0, WaitingList& waiting, uint32_t key_length,
               PassedByTag::Tagging reads);
  LivenessPath(const LivenessPath&) = delete;
  LivenessPath& operator=(const LivenessPath&) = delete;
  // Releases the path (release_path) if that was not done.
  ~LivenessPath();

  // The node taken from the waiting list: the path's nodes that are not
  // its ancestors are finished (stored, unpinned, released when unused);
  // then the verdict.
  Verdict classify(PWNode& node);
  // A new node whose successors were queued: it joins the path.
  void expanded(PWNode& node);
  // Asked of a new node about to be expanded: true when its path is at the
  // bound; the node is then deferred (the caller releases it) and the
  // nodes above it are partial.
  bool defer();
  // A new node that needs no exploration (psi holds): stored as finished.
  void finished(PWNode& node) { passed_->put(&node); }
  // Unpins and releases the nodes of the path, deepest first; call it once
  // the waiting list is drained.
  void release_path();
  // Called once the waiting list is empty: when a node was deferred, the
  // path is finished, the bound doubled, and true returned (the caller
  // queues its root again); false when the search is complete.
  bool restart();

 private:
  void finish_top();
  uint64_t hash_of(const PWNode& node) const;

  PState& s0_;
  WaitingList& waiting_;
  PassedByTag::Tagging reads_;
  std::unique_ptr<PassedList> passed_;
  // The partial nodes of the current bound by their depth: one covers a
  // node at its depth or below (it was explored at least as far), and they
  // are dropped at a restart.
  std::vector<std::unique_ptr<PassedList>> partial_at_;
  std::vector<size_t> partial_depths_;
  uint32_t key_length_;
  // The longest path explored; 0: unbounded.
  size_t bound_ = 0;
  bool cut_ = false;
  std::vector<PWNode*> path_;
  // Per node of the path: a node below it was deferred.
  std::vector<uint8_t> partial_;
  // The path's nodes by key hash.
  std::unordered_multimap<uint64_t, PWNode*> on_path_;
};

// --- release after the answer --------------------------------------------------
// An interrupted search of the job's own initial state (the state the
// property job checks) hands what it holds over instead of releasing it:
// the job prints the answer and the trace first and releases it afterwards,
// so that a search stopped on millions of states answers at once. A search
// that ran to its end releases its own at once, as do searches of any other
// state (nested jobs, auxiliary searches): a property made of several
// searches then holds the stores of one search at a time.

// The state whose interrupted searches hand their stores over; null: none.
extern const PState* deferred_release_root;

// What a search holds, released by the destructor.
class HeldStores {
 public:
  virtual ~HeldStores() = default;
};

// Destroys `stores` at once, or, for an interrupted search of
// deferred_release_root, when release_deferred runs.
void release_after_answer(const PState& s0, std::unique_ptr<HeldStores> stores);
// Whether release_after_answer keeps a search's stores of s0 until the
// answer is out: a result may then read them while it is printed.
bool release_waits_for_answer(const PState& s0);

// A release that runs `release` (a callable taking nothing).
template <class Release>
void release_after_answer(const PState& s0, Release release) {
  struct Calling : HeldStores {
    explicit Calling(Release r) : release(std::move(r)) {}
    ~Calling() override { release(); }
    Release release;
  };
  release_after_answer(s0, std::unique_ptr<HeldStores>(new Calling(std::move(release))));
}

// Releases the nodes still queued, then the waiting list, then the passed
// list (through release_after_answer).
void release_stores(const PState& s0, std::unique_ptr<WaitingList> waiting,
                    std::unique_ptr<PassedList> passed);

// Releases what was handed over, in the order it came.
void release_deferred();

}  // namespace search
}  // namespace property
}  // namespace tivak
