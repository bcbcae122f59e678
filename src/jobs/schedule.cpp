#include "jobs/schedule.hpp"

#include <cassert>
#include <iostream>
#include <memory>

#include "cost/cvsclass_g.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "jobs/job.hpp"
#include "language/lexpression.hpp"
#include "model/transition.hpp"
#include "states/vscpar.hpp"

namespace tivak {

mpq_class choose_date(int32_t lo_num, int32_t lo_den, bool lo_strict, bool bounded,
                      int32_t hi_num, int32_t hi_den, bool hi_strict) {
  // mpz products: no 32-bit overflow; mpq_class reduces and keeps the
  // denominator positive.
  const mpz_class ln(lo_num), ld(lo_den), hn(hi_num), hd(hi_den);
  mpq_class date;
  if (!lo_strict) {
    date = mpq_class(ln, ld);
  } else {
    const mpz_class above = (ln + 1) * hd;
    const mpz_class top = hn * ld;
    if (!bounded || above < top || (above == top && !hi_strict)) {
      date = mpq_class(ln + 1, ld);
    } else {
      date = mpq_class(ln * hd + hn * ld, 2 * ld * hd);
    }
  }
  date.canonicalize();
  return date;
}

namespace {

// Fixes the transition's delay in `state` to `date`, as the 32-bit
// fraction the classes take.
void fix_date(VSCPar& state, const Transition& t, const mpq_class& date) {
  if (!date.get_num().fits_sint_p() || !date.get_den().fits_sint_p())
    fatal_at_job("retiming: the date " + date.get_str() + " of " + t.name() +
                 " does not fit in 32 bits");
  SExpression value(new lexpression::Litteral(RValue(int32_t(date.get_num().get_si()), true), -1));
  state.set_transition_date(t, value, int32_t(date.get_den().get_si()));
  value.clear();
}

}  // namespace

bool compute_schedule(const VSCPar& last, bool absolute, Schedule& schedule) {
  Schedule backward;
  std::unique_ptr<VSCPar> current(static_cast<VSCPar*>(last.copy(nullptr)));
  while (current->parent() != nullptr) {
    if (interrupted.load(std::memory_order_relaxed)) return false;
    const Transition& t = *current->transition();
    std::unique_ptr<VSCPar> p(current->restricted_parent());
    bool lo_strict = false, lo_bounded = false, hi_strict = false, hi_bounded = false;
    int32_t lo_den = 1, hi_den = 1;
    const int32_t lo_num = p->min_firing_date(t, lo_strict, lo_bounded, lo_den);
    const int32_t hi_num = p->max_firing_date(t, hi_strict, hi_bounded, hi_den);
    mpq_class date = choose_date(lo_num, lo_den, lo_strict, hi_bounded, hi_num, hi_den, hi_strict);
    fix_date(*p, t, date);
    backward.push_back(DatedFiring{&t, std::move(date)});
    // The copy of the predecessor goes before the class it was read from.
    current = std::move(p);
  }
  if (work_cut_short) return false;
  // Read backwards: the first firing is the last one read.
  schedule.assign(backward.rbegin(), backward.rend());
  fold_schedule(schedule, absolute);
  return true;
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
                         const std::string& lead) const {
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
  Schedule schedule;
  if (!compute_schedule(static_cast<const VSCPar&>(last), absolute, schedule)) return false;
  // The warning has a line of its own, before the schedule's.
  if (has_cost) warning("the given schedule might not be optimal for stopwatches or parameters.");
  std::cout << lead << colorize(use_colors, schedule_to_string(schedule), 36) << std::endl;
  return true;
}

}  // namespace tivak
