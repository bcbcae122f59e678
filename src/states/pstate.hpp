#pragma once
// PState: a symbolic state as the properties see it: a search node
// (PWNode, first base) with a text (Printable, second base), the queries
// that compiled state predicates ask (StateQueries), a cached reachability
// condition, and the operations the property classes ask of a state.
//
// The cached condition is owned by the state and computed at most once per
// node (get_rc); copies start without it. Results returned by the
// operations marked "new" are owned by the caller.
//
// analysed_cts: the model of the initial symbolic state built last (set by
// the representations' initial constructors, read by result printers for
// parameter names). Not owned.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/state_queries.hpp"
#include "driver/printable.hpp"
#include "language/rvalue.hpp"
#include "states/presult.hpp"
#include "states/pwnode.hpp"

namespace tivak {

class CTS;

extern CTS* analysed_cts;

// The time bound b of a bounded inevitability (AF or EG with an interval)
// as the model instrumented for it holds it (property::TAU). The observer,
// enabled from the start and never firable, has b as its upper end (open
// when `open`), so no run passes b. The reference, never firable and
// enabled from the start too, has the point interval [b, b] (it is the
// observer when b is closed): in a firing domain its firing time is the
// time left to b, exactly.
//
// For firing domains (`domains`) the model was instrumented further: no
// transition that may fire has an infinite upper end (a finite one beyond
// b, which never binds, stands for it), and carriers[t] names, by
// transition index, a transition whose firing time in a class reaches t's
// upper end in every concrete state of the class: t itself, or, where t's
// open upper end is not reached and the bound needs it (an open lower end
// or an open b), a never-firable shadow with the point interval [u, u] for
// t's upper end u, enabled and restarted with t.
struct RunBound {
  uint32_t observer = 0;
  uint32_t reference = 0;
  bool open = false;
  bool domains = false;
  std::vector<uint32_t> carriers;
  // By transition index: the finite upper end given to a transition without
  // one counts work at speed at most 1 (its speed is computed in the state),
  // so a state where it runs faster cannot be answered.
  std::vector<bool> speed_one_cap;
  // The property's line, for a refusal.
  int line = 0;
};

class PState : public PWNode, public Printable, public StateQueries {
 public:
  explicit PState(const JobSettings& job) : PWNode(job) {}
  // Successor of `parent` by `fired` (see PWNode); no cached condition.
  PState(PState& parent, const Transition* fired) : PWNode(parent, fired) {}
  // Copy of the node part (see PWNode); no cached condition.
  PState(const PState& source) : PWNode(source), Printable(source), StateQueries(source) {}
  PState& operator=(const PState&) = delete;
  ~PState() override;

  // --- state operations, in table order ------------------------------------
  // No transition other than utility transitions is enabled.
  bool deadlock() const override = 0;
  // No enabled transition carries control bit 0 or bit 1.
  bool no_control_enabled() const override = 0;
  // Every counted variable is bounded by k.
  bool bounded(int64_t k) const override = 0;
  // depth <= k, or depth < k when strict (a strict 0 holds for no node).
  bool depth_within(int64_t k, bool strict) const override;
  // New result: the cost so far is within the bound: at most the bound, or
  // strictly below it when flag.
  virtual PResult* cost_limit(const SExpression& bound, bool flag) const = 0;
  // The fired transition has that index; false for a root.
  bool last_fired_is(uint32_t index) const override;
  // Value of an expression on the discrete part.
  virtual RValue evaluate(const SExpression& expression) const = 0;
  // Names of the enabled (or only the firable) transitions.
  virtual std::string transition_names(bool firable_only) const = 0;
  // Time can pass for ever in this state.
  virtual bool time_divergent() const = 0;
  // New result for a truth value.
  virtual PResult* init_result(bool value) const = 0;
  // New copy of the reachability condition, computing it on first use.
  virtual PResult* get_rc();
  // The reachability condition itself, computed on first use: owned by
  // the state, valid while it lives and is not restricted.
  const PResult& rc() {
    if (!rc_computed_) {
      compute_rc();
      rc_computed_ = true;
    }
    return *rc_;
  }
  // New result: the condition under which the transition of that index
  // may fire.
  virtual PResult* fire_constraint(uint32_t index) = 0;
  // New result: the condition under which the enabled transition at that
  // position may fire, allow condition ignored.
  virtual PResult* firability_noallow(uint32_t position) = 0;
  // get_rc when flag, else init_result(false).
  virtual PResult* rc_or_false(bool flag) = 0;
  // New cost result holding the cost so far.
  virtual PResult* cost_result() const = 0;
  // New cost result with no value yet.
  virtual PResult* init_cost_result() const = 0;
  // Computes the reachability condition, stores it in the cache (which owns
  // it) and returns it.
  virtual PResult& compute_rc() = 0;
  // Lower and upper bound of the transition's clock or firing time.
  virtual void min_clockval(const Transition& transition, int32_t& numerator,
                            int32_t& denominator, bool& strict, bool& infinite,
                            bool& absent) const = 0;
  virtual void max_clockval(const Transition& transition, int32_t& numerator,
                            int32_t& denominator, bool& strict, bool& infinite,
                            bool& absent) const = 0;
  // Largest value of the counted variables.
  virtual int32_t max_count() const = 0;
  // New result: the condition (a truth value without parameters) under
  // which some concrete state of this node stops at the bound: no
  // transition that may fire here (enabled, its allow condition true, its
  // interval holding a date and, with stopwatches, running) reaches its
  // lower end before time reaches b, so time stops at b (or short of an
  // open b) without a firing. Monotone: a node included in another asks
  // no more than it. States without time: false.
  virtual PResult* stops_at_bound(const RunBound& bound);

 protected:
  // Drops the cached condition: the next get_rc computes it again (a
  // restriction changed what it would be).
  void drop_rc() {
    rc_.reset();
    rc_computed_ = false;
  }

  // The cached condition; compute_rc fills it.
  std::unique_ptr<PResult> rc_;

 private:
  bool rc_computed_ = false;
};

}  // namespace tivak
