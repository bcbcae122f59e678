#include "jobs/schedule.hpp"

#include <cassert>
#include <functional>
#include <iostream>
#include <memory>

#include "cost/cvsclass_g.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "jobs/job.hpp"
#include "jobs/schedule_grid.hpp"
#include "language/lexpression.hpp"
#include "model/transition.hpp"
#include "states/vscpar.hpp"

namespace tivak {

namespace {

// The simplest fraction (least denominator, and then least numerator) of the
// interval from lo to hi, each end open or closed, hi absent when the
// interval has no upper end; 0 <= lo and the interval is not empty. The
// smallest integer inside when there is one; otherwise both ends lie in
// (n, n + 1] for n = floor(lo), and the answer is n + 1 / y for the simplest
// y between 1 / (hi - n) and 1 / (lo - n), the continued fraction's step.
mpq_class simplest_between(mpq_class lo, bool lo_open, bool bounded, mpq_class hi,
                           bool hi_open) {
  std::vector<mpz_class> parts;  // the continued fraction's terms
  for (;;) {
    mpz_class n;
    mpz_fdiv_q(n.get_mpz_t(), lo.get_num_mpz_t(), lo.get_den_mpz_t());
    const mpz_class z = (lo_open || lo != n) ? mpz_class(n + 1) : n;
    if (!bounded || z < hi || (z == hi && !hi_open)) {
      parts.push_back(z);
      break;
    }
    parts.push_back(n);
    const mpq_class below = lo - n, above = hi - n;
    // y lies between 1 / above and 1 / below (no upper end when below is 0).
    bounded = below != 0;
    if (bounded) hi = 1 / below;
    lo = 1 / above;
    std::swap(lo_open, hi_open);
  }
  // Fold the continued fraction back from its last term.
  mpq_class value(parts.back());
  for (size_t k = parts.size() - 1; k-- > 0;) value = parts[k] + 1 / value;
  value.canonicalize();
  return value;
}

}  // namespace

mpq_class choose_date(const DateRange& r, uint64_t earlier, mpz_class& grid,
                      const std::function<bool(const mpq_class&)>& narrows) {
  mpz_lcm(grid.get_mpz_t(), grid.get_mpz_t(), r.lo.get_den_mpz_t());
  if (r.bounded) mpz_lcm(grid.get_mpz_t(), grid.get_mpz_t(), r.hi.get_den_mpz_t());
  if (!r.lo_strict) return r.lo;
  mpz_class n;
  mpz_fdiv_q(n.get_mpz_t(), r.lo.get_num_mpz_t(), r.lo.get_den_mpz_t());
  const mpq_class next(n + 1);  // the smallest integer above lo
  if (!r.bounded) return next;
  // The first firing's date is read last: it shares nothing.
  const mpq_class whole = simplest_between(r.lo, true, true, r.hi, r.hi_strict);
  if (earlier == 0) return whole;
  // The share of the range: its first 1 / (earlier + 1), closed.
  const mpq_class top = r.lo + (r.hi - r.lo) / mpz_class(mpz_class(earlier) + 1);
  if (next <= top) return next;
  // The simplest date of the whole range where it lies in the share or
  // takes nothing from the firings before.
  if (whole <= top || !narrows(whole)) return whole;
  const mpq_class simplest = simplest_between(r.lo, true, true, top, false);
  if (mpz_divisible_p(grid.get_mpz_t(), simplest.get_den_mpz_t())) return simplest;
  // Else the first point of the grid above lo, refining the grid until the
  // share holds one.
  for (;;) {
    mpz_class j;
    const mpq_class scaled = r.lo * grid;
    mpz_fdiv_q(j.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    mpq_class g(j + 1, grid);
    g.canonicalize();
    if (g <= top) return g;
    grid *= 2;
  }
}

namespace {

bool fits_date(const mpq_class& date) {
  return date.get_num().fits_sint_p() && date.get_den().fits_sint_p();
}

// Fixes the transition's delay in `state` to `date`, as the 32-bit
// fraction the classes take; false when it does not fit.
bool fix_date(VSCPar& state, const Transition& t, const mpq_class& date) {
  if (!fits_date(date)) return false;
  SExpression value(new lexpression::Litteral(RValue(int32_t(date.get_num().get_si()), true), -1));
  state.set_transition_date(t, value, int32_t(date.get_den().get_si()));
  value.clear();
  return true;
}

}  // namespace

ScheduleStatus compute_schedule(const VSCPar& last, bool absolute, Schedule& schedule) {
  Schedule backward;
  uint64_t earlier = 0;  // the firings before the one read next
  for (const PWNode* p = last.parent(); p != nullptr; p = p->parent()) ++earlier;
  // Every date chosen inside an open bound is a multiple of 1 / grid: the
  // classes then add and compare dates of one denominator, where dates of
  // many different denominators would give their sums the product.
  mpz_class grid(earlier + 1);
  std::unique_ptr<VSCPar> current(static_cast<VSCPar*>(last.copy(nullptr)));
  while (current->parent() != nullptr) {
    --earlier;
    if (interrupted.load(std::memory_order_relaxed)) return ScheduleStatus::interrupted;
    const Transition& t = *current->transition();
    std::unique_ptr<VSCPar> p(current->restricted_parent());
    VSCPar::DelayBounds b;
    if (!p->firing_date_bounds(t, b)) return ScheduleStatus::unfit;
    DateRange range{mpq_class(b.lo_num, b.lo_den), b.lo_strict, b.hi_bounded,
                    mpq_class(b.hi_num, b.hi_den), b.hi_strict};
    range.lo.canonicalize();
    range.hi.canonicalize();
    mpq_class date = choose_date(range, earlier, grid, [&](const mpq_class& d) {
      return !fits_date(d) ||
             p->date_cuts_others(t, int32_t(d.get_num().get_si()), int32_t(d.get_den().get_si()));
    });
    if (!fix_date(*p, t, date)) return ScheduleStatus::unfit;
    backward.push_back(DatedFiring{&t, std::move(date)});
    // The copy of the predecessor goes before the class it was read from.
    current = std::move(p);
  }
  if (work_cut_short) return ScheduleStatus::interrupted;
  // Read backwards: the first firing is the last one read.
  schedule.assign(backward.rbegin(), backward.rend());
  fold_schedule(schedule, absolute);
  return ScheduleStatus::done;
}

namespace {

mpq_class rational(const Avalue& v) {
  assert(!v.is_infinite() && !v.has_epsilon());
  mpq_class q(v.numerator(), v.denominator());
  q.canonicalize();
  return q;
}

}  // namespace

CostSchedule compute_cost_schedule(const CVSClassG& last,
                                   const std::vector<const Transition*>& trace, bool absolute) {
  std::vector<Avalue> dates;
  const Avalue rate_cost = last.min_cost_point(dates);
  assert(dates.size() == trace.size() + 1);
  if (rate_cost.is_infinite())
    fatal_at_job(
        "retiming: the cost of this sequence is unbounded below, no schedule is cost-optimal");
  CostSchedule result{{}, rational(rate_cost) + last.integer_cost(), last.cost()};
  result.schedule.reserve(trace.size());
  for (size_t k = 0; k < trace.size(); ++k)
    result.schedule.push_back(DatedFiring{trace[k], rational(dates[k + 1]) - rational(dates[k])});
  fold_schedule(result.schedule, absolute);
  return result;
}

void fold_schedule(Schedule& schedule, bool absolute) {
  mpq_class sum(0);
  size_t kept = 0;
  for (DatedFiring& f : schedule) {
    if (f.transition->utility()) {
      sum += f.date;
      continue;
    }
    if (absolute || sum != 0) {
      f.date += sum;
      sum = absolute ? f.date : mpq_class(0);
    }
    if (&schedule[kept] != &f) schedule[kept] = std::move(f);
    ++kept;
  }
  schedule.resize(kept);
}

std::string schedule_to_string(const Schedule& schedule) {
  if (schedule.empty()) return "the result is obtained in the initial state.";
  std::string text;
  for (const DatedFiring& f : schedule) {
    if (!text.empty()) text += ", ";
    text += f.transition->name() + "@" + f.date.get_num().get_str();
    if (f.date.get_den() != 1) text += "/" + f.date.get_den().get_str();
  }
  return text;
}

VSState* Job::replay_state(const JobSettings& settings) const {
  if (has_cost && mode == 1) return CVSClassG::init(settings);
  return VSCPar::init(settings);
}

bool Job::print_schedule(const VSState& last, const std::vector<const Transition*>& trace,
                         const std::string& lead, const FiringSequence* sequence,
                         bool cut) const {
  if (has_cost && mode == 1) {
    const CostSchedule s =
        compute_cost_schedule(static_cast<const CVSClassG&>(last), trace, absolute);
    std::cout << lead << colorize(use_colors, schedule_to_string(s.schedule), 36) << std::endl;
    if (s.least.has_epsilon()) {
      const Avalue least(s.least.numerator(), 0, 0, s.least.denominator());
      warning("the least cost " + least.to_string() +
              " is only approached: the given schedule costs " + s.cost.get_str() + ".");
    }
    return true;
  }
  const auto& end = static_cast<const VSCPar&>(last);
  Schedule schedule;
  // Without stopwatches, costs or parameters the dates solve a difference
  // system; a class cut beyond its firings (a run's stop at a bound) has
  // constraints the system does not carry.
  if (!has_cost && mode <= 1 && !cut) {
    mpz_class grid;
    const GridOutcome got = grid_schedule(end, sequence, schedule, grid);
    if (got == GridOutcome::interrupted) return false;
    // The system misses no rule of the classes: every firable sequence has
    // a grid.
    assert(got != GridOutcome::infeasible);
    if (got == GridOutcome::scheduled) {
      fold_schedule(schedule, absolute);
      std::cout << lead << colorize(use_colors, schedule_to_string(schedule), 36) << std::endl;
      return true;
    }
    schedule.clear();
  }
  const ScheduleStatus status = compute_schedule(end, absolute, schedule);
  if (status == ScheduleStatus::interrupted) return false;
  if (status == ScheduleStatus::unfit) {
    warning(
        "the dates of this schedule do not fit the 32-bit fractions of the classes: the trace "
        "follows without dates");
    std::string names;
    for (const Transition* t : trace) {
      if (t->utility()) continue;
      names += (names.empty() ? "" : ", ") + t->name();
    }
    if (names.empty()) names = "the result is obtained in the initial state.";
    std::cout << lead << colorize(use_colors, names, 36) << std::endl;
    return true;
  }
  // The warning has a line of its own, before the schedule's.
  if (has_cost) warning("the given schedule might not be optimal for stopwatches or parameters.");
  std::cout << lead << colorize(use_colors, schedule_to_string(schedule), 36) << std::endl;
  return true;
}

}  // namespace tivak
