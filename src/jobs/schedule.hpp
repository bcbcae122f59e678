#pragma once
// Schedules: a concrete firing date for every firing of a replayed
// sequence, read backwards from the last state of a replay on parametric
// state classes (VSCPar), one firing at a time, each date chosen inside the
// interval still allowed and fixed before the previous firing is read.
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

// The schedule of the replay that ends in `last` (each replayed class linked
// to its predecessor) into `schedule`. `last` is left as it is. A date that
// no longer fits the 32-bit fraction by which a class fixes a firing date
// is fatal. False when an interrupt stopped the reading (the flag is polled
// before each firing read; an interval bound cut short counts too): the
// schedule is then meaningless.
bool compute_schedule(const VSCPar& last, bool absolute, Schedule& schedule);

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

// The date rule for a delay whose lower bound is lo (strict or not) and
// whose upper bound, when bounded, is hi (strict or not): a closed lower
// bound itself; else the lower numerator plus one over the lower
// denominator when no upper bound or when that stays below the upper bound
// (or reaches a closed one); else the middle of the interval.
mpq_class choose_date(int32_t lo_num, int32_t lo_den, bool lo_strict, bool bounded,
                      int32_t hi_num, int32_t hi_den, bool hi_strict);

// Drops the utility firings, adding their delays to the next firing kept;
// with `absolute` every kept date becomes the sum of all delays so far.
void fold_schedule(Schedule& schedule, bool absolute);

// "the result is obtained in the initial state." when empty; else the
// firings separated by ", ", each as name "@" numerator and, unless the
// denominator is 1, "/" denominator.
std::string schedule_to_string(const Schedule& schedule);

}  // namespace tivak
