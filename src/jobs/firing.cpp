/*
 * Replays a given sequence of transition firings from a state, one successor at a time, and
 * reports where it stopped. Each firing's date is checked against the time bounds first, and a
 * quotient of constants is passed on as a reduced numerator and denominator. The states reached
 * stay linked through their parents, so the caller keeps only the last one and hands it to
 * release_chain with the initial state.
 */
#include "jobs/firing.hpp"

#include <cassert>
#include <climits>
#include <cstddef>
#include <iostream>
#include <numeric>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "language/lexpression.hpp"
#include "model/transition.hpp"
#include "numeric/time_bound.hpp"
#include "states/pstate.hpp"

namespace tivak {

std::string firing_to_string(const Firing& firing) {
  assert(firing.transition);
  std::string text = firing.transition->name();
  if (!firing.date.is_null()) text += " @ " + firing.date.to_string();
  return text;
}

std::string sequence_to_string(const FiringSequence& sequence) {
  std::string text;
  for (const Firing& f : sequence) {
    if (!text.empty()) text += ", ";
    text += firing_to_string(f);
  }
  return text;
}

// Writes the quotient in lowest terms with a positive denominator: 6 / -4 becomes -6 / 4, then -3
// / 2. A whole quotient such as 4 / 2 also returns true, with denominator 1. On false, num and den
// are left as they were.
bool quotient_date(const Firing& firing, const PState& state, int64_t& num, int64_t& den) {
  const auto* q = dynamic_cast<const lexpression::Division*>(firing.date.expression());
  if (q == nullptr || !q->left()->is_constant() || !q->right()->is_constant()) return false;
  // Handles over the operands, which stay the date's.
  num = state.evaluate(SExpression(const_cast<LExpression*>(q->left()))).to_integer();
  den = state.evaluate(SExpression(const_cast<LExpression*>(q->right()))).to_integer();
  if (den == 0) fatal_line(firing.date.line(), "Division by 0.");
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // The denominator is positive here, so the gcd is never 0; a numerator of 0 gives 0 / 1.
  const int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  return true;
}

bool sequence_has_fraction(const FiringSequence& sequence, const PState& state) {
  int64_t num = 0, den = 1;
  for (const Firing& f : sequence)
    if (quotient_date(f, state, num, den) && den != 1) return true;
  return false;
}

namespace {

// A date outside the time bounds ends the run at the date's line.
[[noreturn]] void refuse_date(const Firing& firing, int64_t date) {
  const int64_t limit = time_bound::max_finite_value;
  fatal_out_of_range(firing.date.line(), "the date of " + firing.transition->name(), date, -limit,
                     limit);
}

}  // namespace

PWNode* fire_firing(PState& state, const Firing& firing) {
  int64_t num = 0, den = 1;
  const int64_t limit = time_bound::max_finite_value;
  if (!quotient_date(firing, state, num, den)) {
    // A date computed in the state is refused here as a constant one is
    // when the model is read; a date over parameters is the state's.
    if (!firing.date.is_null() && !firing.date.has_unbound_parameter()) {
      const int64_t v = state.evaluate(firing.date).to_integer();
      if (v > limit || v < -limit) refuse_date(firing, v);
    }
    return state.fire(*firing.transition, firing.date);
  }
  if (den > INT32_MAX)
    fatal_line(firing.date.line(), "the date " + firing.date.to_string() + " of " +
                                       firing.transition->name() + " does not fit in 32 bits");
  // Compares products because integer division would drop the remainder: with denominator 2, a
  // numerator of 2 * limit + 1 divides to exactly limit and would pass. The denominator was
  // bounded just above, which keeps the product small.
  if (num > limit * den || num < -limit * den) refuse_date(firing, num / den);
  // Below the limit a fraction's numerator can still pass 32 bits (up to
  // the limit times the denominator): the states hold it in 32.
  if (num > INT32_MAX || num < -INT32_MAX)
    fatal_out_of_range(firing.date.line(),
                       "the numerator of the date " + firing.date.to_string() + " of " +
                           firing.transition->name(),
                       num, -INT32_MAX, INT32_MAX);
  SExpression numerator(new lexpression::Litteral(RValue(int32_t(num), true), firing.date.line()));
  PWNode* next = state.fire(*firing.transition, numerator, int32_t(den));
  numerator.clear();
  return next;
}

// The initial state must outlive the replay, since last starts out as that very state. When a
// firing fails, fired is its index in the sequence and last is the state before it.
Replay fire_sequence(PState& initial, const FiringSequence& sequence) {
  Replay r;
  r.last = &initial;
  for (const Firing& f : sequence) {
    if (interrupted.load(std::memory_order_relaxed)) {
      r.interrupted = true;
      return r;
    }
    auto* next = static_cast<PState*>(fire_firing(*r.last, f));
    // Tested before the null check, so that a firing cut short is not taken for one that cannot
    // fire. Its state is dropped uncounted, leaving last at the last complete state.
    if (work_cut_short) {
      if (next != nullptr) next->release();
      r.interrupted = true;
      return r;
    }
    if (next == nullptr) return r;
    r.last = next;
    ++r.fired;
  }
  return r;
}

bool replay_complete(const Replay& replay, const FiringSequence& sequence, const char* what) {
  if (!replay.interrupted && replay.fired == sequence.size()) return true;
  // The index is valid because both ways of getting here leave fired below the length. If the
  // second of three firings is refused, fired is 1: this names the second, and the message lists
  // the first as done.
  const std::string& name = sequence[replay.fired].transition->name();
  if (replay.interrupted) {
    warning("Interrupted at firing " + std::to_string(replay.fired + 1) + " of " +
            std::to_string(sequence.size()) + " (" + name + "): no " + what + " is printed");
    return false;
  }
  const FiringSequence done(sequence.begin(), sequence.begin() + std::ptrdiff_t(replay.fired));
  std::cout.flush();
  std::cerr << error_prefix(use_colors) << name << " is not firable";
  if (!done.empty()) std::cerr << " after " << sequence_to_string(done);
  std::cerr << std::endl;
  return false;
}

// Needs initial to be an ancestor of last, as the walk up the parents ends only there. After a
// single firing the loop has nothing to do.
void release_chain(PWNode* initial, PWNode* last) {
  if (last == initial) return;
  // Every state between them is done expanding; the initial one is not,
  // so the release stops below it.
  for (PWNode* s = last->parent(); s != initial; s = s->parent()) s->set_expanding(false);
  assert(initial->expanding());
  last->release();
}

bool sequence_has_unbound_parameter(const FiringSequence& sequence) {
  for (const Firing& f : sequence)
    if (f.date.has_unbound_parameter()) return true;
  return false;
}

bool sequence_has_date(const FiringSequence& sequence) {
  for (const Firing& f : sequence)
    if (!f.date.is_null()) return true;
  return false;
}

void release_sequence(FiringSequence& sequence) {
  for (Firing& f : sequence) f.date.clear();
  sequence.clear();
}

}  // namespace tivak
