#pragma once
// Schedules: a concrete firing date for every firing of a replayed
// sequence. On a model of speeds 1 without costs or parameters, the dates
// solve a difference system on the coarsest grid that has a solution
// (jobs/schedule_grid.hpp). Otherwise they are read backwards from the last
// state of a replay on parametric state classes (VSCPar), one firing at a
// time, each date chosen inside the interval still allowed and fixed before
// the previous firing is read; a date or bound that leaves the classes'
// 32-bit fractions stops that reading (the trace is then printed without
// dates).
//
// Dates are exact rationals (mpq_class, always reduced with a positive
// denominator): the products of the date rules cannot overflow. A date is
// the delay since the previous firing listed, or with "absolute" the time
// since the start. Utility transitions are folded into the next firing.
//
// A replay on global-time cost classes (CVSClassG) gives instead the dates
// at which the replayed trace costs least, read at once from its last
// class as a point of its dates (strict bounds honoured, so the schedule
// fires); where strict bounds keep the least cost from being reached, the
// point costs less than that infimum plus 1, which meets every integer
// cost bound the infimum meets. Utility firings are folded as above.

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numeric/avalue.hpp"

namespace tivak {

class CVSClassG;
class Transition;
class VSCPar;

struct DatedFiring {
  const Transition* transition;
  mpq_class date;
};

using Schedule = std::vector<DatedFiring>;

// How the reading of a schedule ended.
enum class ScheduleStatus {
  done,
  interrupted,  // the interrupt flag was seen (polled before each firing
                // read; an interval bound cut short counts too)
  unfit,        // a bound or a date left the 32-bit fractions of the classes
};

// The schedule of the replay that ends in `last` (each replayed class linked
// to its predecessor) into `schedule`, read class by class. `last` is left
// as it is. Unless done, the schedule is meaningless.
ScheduleStatus compute_schedule(const VSCPar& last, bool absolute, Schedule& schedule);

// A cost-optimal schedule, its cost (firing costs included) and the least
// cost of the replayed sequence (an infimum with epsilon +1 when no
// schedule reaches it).
struct CostSchedule {
  Schedule schedule;
  mpq_class cost;
  Avalue least;
};

// The cost-optimal schedule of the replay of `trace` that ends in `last`:
// the delays between the dates of the point of least cost (with
// `absolute`, the dates), utility firings folded.
CostSchedule compute_cost_schedule(const CVSClassG& last,
                                   const std::vector<const Transition*>& trace, bool absolute);

// The range of a delay: from lo (strict or not) to hi (strict or not) when
// bounded; lo and hi reduced, 0 <= lo.
struct DateRange {
  mpq_class lo;
  bool lo_strict;
  bool bounded;
  mpq_class hi;
  bool hi_strict;
};

// The date rule for a delay in `r` with `earlier` firings before it still
// to be dated, on the grid of the multiples of 1 / `grid` (which first takes
// the denominators of r's ends, and is refined in place when needed): a
// closed lower bound itself; with no upper end the smallest integer above
// lo; for the first firing (earlier == 0, read last, so that its date
// shares nothing) the simplest fraction (least denominator) of the range.
// Else the date keeps to its share of the range, its first
// 1 / (earlier + 1), closed, which leaves the rest to the firings before
// where they share the room: the smallest integer above lo when it lies
// there; else the simplest fraction of the whole range when it lies there
// or when `narrows` says that fixing it narrows nothing before; else the
// simplest fraction of the share when it is on the grid; else the first
// point of the grid above lo, the grid halved until the share holds one.
mpq_class choose_date(const DateRange& r, uint64_t earlier, mpz_class& grid,
                      const std::function<bool(const mpq_class&)>& narrows);

// Drops the utility firings, adding their delays to the next firing kept;
// with `absolute` every kept date becomes the sum of all delays so far.
void fold_schedule(Schedule& schedule, bool absolute);

// "the result is obtained in the initial state." when empty; else the
// firings separated by ", ", each as name "@" numerator and, unless the
// denominator is 1, "/" denominator.
std::string schedule_to_string(const Schedule& schedule);

}  // namespace tivak
