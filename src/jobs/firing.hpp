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
// Prints on the standard error stream the error prefix, the firing's
// transition name and " is not firable", then " after " and `fired` when
// that is not empty.
void report_not_firable(const Firing& firing, const std::string& fired);
// Releases the chain of states fired one after another from `initial`
// (each keeping its predecessor alive) that ends at `last`; `initial`
// itself stays the caller's. Nothing happens when `last` is `initial`.
void release_chain(PWNode* initial, PWNode* last);
// Deletes every date node of the sequence and empties it.
void release_sequence(FiringSequence& sequence);

}  // namespace tivak
