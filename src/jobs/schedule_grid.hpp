#pragma once
// Schedules on a grid: on a model whose transitions all run at speed 1,
// without costs or timing parameters, the firing dates 0 = d_0 <= d_1 <=
// ... <= d_n of a replayed sequence obey difference constraints, which the
// firing rule of state classes gives firing by firing (e_k is the date of
// the firing that last enabled t_k, newly enabled ones included; an
// interval's bounds are read where its transition was enabled, a negative
// lower end as a closed 0):
//   - each date is no earlier than the one before (equal dates are
//     simultaneous firings);
//   - the fired transition's date lies in its interval from its e;
//   - every other enabled transition t_k with an upper end U_k (its
//     interval not empty) keeps d_i <= e_k + U_k, strictly when that end is
//     open or when t_k has priority over the fired transition (which fires
//     strictly before the time chosen for t_k, at most its upper end);
//   - a transition that fires after firings it had priority over, while it
//     stayed enabled, fires strictly after the last of them (that chosen
//     time is its own date);
//   - a date written in the sequence fixes its delay.
// Allow conditions and the priorities of untimed models only decide which
// firings the replay could do, not when.
//
// Scaled by N, strict bounds made integer (c - 1 below an integer c), the
// dates on the grid of the multiples of 1 / N form an integer difference
// system, decided by one pass of closure: each firing adds its date to the
// closed matrix of the dates the later firings still read (the enabling
// dates of the enabled transitions, the last dates of the firings they had
// priority over, the previous date), which it closes through the new date
// only, and drops the dates no later firing reads. The grid is the least N
// from 1 to grid_tries whose system has a solution; else the grid whose
// step divides every bound's denominator and 1 / (n + 1), on which every
// feasible system has one. Within it the delays are read from the last
// firing back, each the point of its range (given the delays after it)
// with the least denominator, the earliest of those: the range of one
// difference of a difference system, with the later dates tied to it, is
// read off the two rows and columns that each firing's closure keeps.
//
// Time and memory: one pass per grid tried, each O(n * k^2) for at most k
// dates read at once; two recorded entries per date read, per firing.
// Bounds are 128-bit integers; a grid so fine that the sums could leave
// them is refused (too_fine), as is one beyond 62 bits.

#include <gmpxx.h>

#include <cstdint>

#include "jobs/firing.hpp"
#include "jobs/schedule.hpp"

namespace tivak {

class VSCPar;

enum class GridOutcome {
  scheduled,       // the delays are in the schedule
  not_applicable,  // a speed other than 1, or a bound or date that is not a constant
  infeasible,      // no grid tried has a solution: the constraints miss a rule of the classes
  too_fine,        // the grid that always fits leaves the bound range
  interrupted,     // the interrupt flag was seen; the schedule means nothing
};

// The grids 1 / N tried in turn, N = 1 ... grid_tries, before the one that
// always fits.
constexpr int64_t grid_tries = 64;

// The schedule of the replay ending in `last` (each class linked to the one
// it was fired from, on a model of speeds 1 without costs or parameters):
// `schedule` gets every firing with its delay since the previous one
// (utility firings included, not folded) and `grid` the N chosen. The dates
// written in `sequence`, when given, are the replay's (sequence[i] fired
// from the i-th class); without it no date is fixed. The interrupt flag is
// polled at every firing.
GridOutcome grid_schedule(const VSCPar& last, const FiringSequence* sequence, Schedule& schedule,
                          mpz_class& grid);

}  // namespace tivak
