#pragma once
// Firing: one step of a firing sequence of a simulation or retiming job, as
// written in the file: a transition of the job's model, optionally with a
// date (a numeric expression).
//
// The transition is not owned. The date is a compiled-expression handle,
// empty (is_null) when the firing has no date; handles do not own their node,
// so the holder of the sequence (the job) releases every date with
// release_sequence. Copying a Firing shares the date.

#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/sexpression.hpp"

namespace tivak {

class PState;
class PWNode;
class Transition;

struct Firing {
  const Transition* transition = nullptr;
  SExpression date;  // empty: no date
};

using FiringSequence = std::vector<Firing>;

// One firing: the transition's name followed, when dated, by " @ " and the
// date's text.
std::string firing_to_string(const Firing& firing);
// The firings separated by ", ", each as the transition's name followed, when
// dated, by " @ " and the date's text.
std::string sequence_to_string(const FiringSequence& sequence);
// Some date has a parameter without a fixed value.
bool sequence_has_unbound_parameter(const FiringSequence& sequence);
// Some firing carries a date.
bool sequence_has_date(const FiringSequence& sequence);
// A date written as a quotient n / d of two constant expressions ("3/2")
// stands for its exact rational value, as schedules print dates; any other
// date is an integer expression. For a quotient date: true, with its value
// num / den read on `state` (reduced, den > 0); a zero divisor is fatal
// ("Division by 0."). False for any other date, or none.
bool quotient_date(const Firing& firing, const PState& state, int64_t& num, int64_t& den);
// Some date of the sequence is a quotient whose value on `state` is not an
// integer: only polyhedral states can fix it.
bool sequence_has_fraction(const FiringSequence& sequence, const PState& state);
// The successor of `state` by the firing at its date (PWNode::fire): a
// quotient date at its exact value, as a numerator over its denominator;
// null when the firing cannot happen.
PWNode* fire_firing(PState& state, const Firing& firing);
// How a replay of a sequence (fire_sequence) ended.
struct Replay {
  PState* last = nullptr;    // the last state reached: the initial one when none fired
  size_t fired = 0;          // the firings done, from the first
  bool interrupted = false;  // stopped by an interrupt before or while firing fired + 1
};
// Fires the sequence from `initial`, one firing after another
// (fire_firing), each state keeping its predecessor alive (release_chain
// ends them). Stops at the first firing that cannot happen (then fired <
// sequence.size() and not interrupted), or at an interrupt: the flag is
// polled before each firing, and a firing that an interrupt cut short gives
// up the state it made, which means nothing.
Replay fire_sequence(PState& initial, const FiringSequence& sequence);
// True when the replay fired the whole sequence. Otherwise reports where
// it stopped, and returns false: after an interrupt with the warning
// "Interrupted at firing K of N (name): no " + `what` + " is printed";
// at a firing that cannot happen on the standard error stream, with the
// error prefix, that firing's transition name and " is not firable", then,
// when some firings were done, " after " and them (as sequence_to_string
// writes them).
bool replay_complete(const Replay& replay, const FiringSequence& sequence, const char* what);
// Releases the chain of states fired one after another from `initial`
// (each keeping its predecessor alive) that ends at `last`; `initial`
// itself stays the caller's. Nothing happens when `last` is `initial`.
void release_chain(PWNode* initial, PWNode* last);
// Deletes every date node of the sequence and empties it.
void release_sequence(FiringSequence& sequence);

}  // namespace tivak
