// Random schedules: long firing sequences under a deadline that stays
// enabled through them (the room the dates share) must all get a schedule,
// and every schedule must fire.
//
// Each seed makes a timed model of two or three transitions that count in x
// (open, closed or half-open small intervals, some with a lower end of 0,
// all but the first maybe guarded by the parity of x, some with a
// priority) and a transition
// "dl" with a deadline of 1 to 3 that stays enabled until it fires. Random
// sequences of 1 to 40 firings are simulated without dates; each one that
// fires is retimed, which must print a schedule without error, and timed
// traces of checks on the same model are printed too. Every schedule must
// fire in a simulate job with its dates (time scaled to make them integers),
// and lie on a grid 1/N with N at most the number of firings plus 1 (the
// grid on which every firable sequence of integer bounds has dates). Each
// model also gets a few sequences of 1 to 3 firings whose schedules must
// lie on the coarsest grid that fires them: every schedule of a coarser
// grid (all dates up to the deadline of dl) is simulated, and none may fire.
//
// A few seeds run in the suite; SCHEDULE_SEEDS=first:count runs a campaign,
// and with SCHEDULE_KEEP the files of a failing seed stay in the temporary
// folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agreement/representations.hpp"
#include "agreement/runner.hpp"
#include "campaign_seeds.hpp"

namespace {

using tivak::testing_support::campaign_seeds;

struct ScheduleModel {
  std::string text;
  std::vector<std::string> names;  // the transitions that count
  std::vector<unsigned> parity;    // the parity of x each one needs, 2 for any
  std::vector<std::string> sequences;
  unsigned deadline = 1;  // dl's: every firing of a sequence comes no later
};

// The sequences of at most this many firings get the brute-force grid test.
constexpr size_t short_sequence = 3;

unsigned pick(std::mt19937& rng, unsigned n) { return rng() % n; }

std::string random_interval(std::mt19937& rng) {
  const unsigned lower = pick(rng, 4) == 0 ? 1 : 0;
  const bool lower_open = pick(rng, 3) != 0;
  if (pick(rng, 5) == 0) return (lower_open ? "(" : "[") + std::to_string(lower) + ", inf)";
  const unsigned upper = lower + 1 + pick(rng, 3);
  const bool upper_open = pick(rng, 2) == 0;
  return (lower_open ? "(" : "[") + std::to_string(lower) + ", " + std::to_string(upper) +
         (upper_open ? ")" : "]");
}

ScheduleModel random_model(unsigned seed) {
  std::mt19937 rng(seed);
  ScheduleModel m;
  std::ostringstream t;
  t << "initially { int x = 0; }\n";
  const unsigned count = 2 + pick(rng, 2);
  for (unsigned k = 0; k < count; ++k) {
    const std::string name(1, char('a' + k));
    m.names.push_back(name);
    std::string guard = "x < 1000";
    // The first one fires at any count, so that every sequence goes on.
    const unsigned parity = k > 0 && pick(rng, 4) == 0 ? pick(rng, 2) : 2;
    if (parity < 2) guard += " and x % 2 == " + std::to_string(parity);
    m.parity.push_back(parity);
    const std::string priority =
        pick(rng, 4) == 0 ? "[priority = " + std::to_string(1 + pick(rng, 2)) + "] " : "";
    t << "transition " << priority << name << " " << random_interval(rng) << " when (" << guard
      << ") { x = x + 1; }\n";
  }
  const unsigned deadline = 1 + pick(rng, 3);
  m.deadline = deadline;
  const std::string dl_lower = pick(rng, 2) == 0 ? std::to_string(deadline) : "0";
  t << "transition dl [" << dl_lower << ", " << deadline << "] when (x < 1000) { x = 1000; }\n";
  m.text = t.str();
  for (unsigned s = 0; s < 12; ++s) {
    // Sequences whose guards hold: x counts the firings. The last ones are
    // short.
    const unsigned length = s < 8 ? 1 + pick(rng, 40) : 1 + pick(rng, unsigned(short_sequence));
    std::string seq;
    for (unsigned k = 0; k < length; ++k) {
      std::vector<unsigned> open;
      for (unsigned j = 0; j < count; ++j)
        if (m.parity[j] == 2 || m.parity[j] == k % 2) open.push_back(j);
      seq += (seq.empty() ? "" : ", ") + m.names[open[pick(rng, unsigned(open.size()))]];
    }
    m.sequences.push_back(seq);
  }
  return m;
}

// Whether each simulate job of the run reached a state: its block, after
// the "[info] Firing " header, prints the state's variables.
std::vector<bool> simulated(const std::string& out) {
  std::vector<bool> fired;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("[info] Firing ", 0) == 0) fired.push_back(false);
    else if (!fired.empty() && line.rfind("x=", 0) == 0) fired.back() = true;
  }
  return fired;
}

// The least N such that the printed schedule's delays are multiples of
// 1 / N: the grid it lies on.
long schedule_grid(const std::string& schedule) {
  long scale = 1;
  agreement::firing_sequence(schedule, scale);
  return scale;
}

// Every schedule of `names` on the grid 1 / n whose dates (from the start)
// stay within [0, last]: the simulate jobs of the model with time scaled by
// n, with integer delays.
std::string coarser_schedules(const std::vector<std::string>& names, long n, unsigned last,
                              size_t& count) {
  std::string jobs;
  const long top = long(last) * n;
  std::vector<long> dates(names.size(), 0);
  for (;;) {
    std::string seq;
    long before = 0;
    for (size_t k = 0; k < names.size(); ++k) {
      seq += (k == 0 ? "" : ", ") + names[k] + " @ " + std::to_string(dates[k] - before);
      before = dates[k];
    }
    jobs += "simulate " + seq + "\n";
    ++count;
    // The next non-decreasing tuple of dates.
    size_t k = names.size();
    while (k > 0 && dates[k - 1] == top) --k;
    if (k == 0) break;
    ++dates[k - 1];
    for (size_t j = k; j < names.size(); ++j) dates[j] = dates[k - 1];
  }
  return jobs;
}

// The short sequences' schedules lie on the coarsest grid that fires them:
// no schedule of a coarser grid fires.
std::vector<std::string> coarser_grids_fire(const ScheduleModel& m, const std::string& dir,
                                            const std::vector<std::string>& schedules,
                                            unsigned& file) {
  std::vector<std::string> found;
  std::map<long, std::string> jobs;  // by grid
  std::map<long, std::vector<std::string>> which;
  for (const std::string& s : schedules) {
    const std::vector<std::string> names = agreement::trace_names(s);
    if (names.size() > short_sequence) continue;
    const long grid = schedule_grid(s);
    for (long n = 1; n < grid; ++n) {
      size_t count = 0;
      jobs[n] += coarser_schedules(names, n, m.deadline, count);
      which[n].insert(which[n].end(), count, s);
    }
  }
  for (const auto& [n, text] : jobs) {
    const std::string model = agreement::scaled_declarations(m.text, n) + text;
    const agreement::Run run =
        agreement::run_tivak(dir, "coarser" + std::to_string(file++), model);
    const std::vector<bool> fired = simulated(run.out);
    if (run.status != 0 || fired.size() != which[n].size()) {
      found.push_back("coarser grid 1/" + std::to_string(n) + ": exit status " +
                      std::to_string(run.status) + ", " + std::to_string(fired.size()) +
                      " simulations for " + std::to_string(which[n].size()) + "\n" + run.err);
      continue;
    }
    for (size_t k = 0; k < fired.size(); ++k)
      if (fired[k])
        found.push_back("the schedule " + which[n][k] + " has a coarser grid 1/" +
                        std::to_string(n) + " that fires (time scaled by " + std::to_string(n) +
                        ": simulation " + std::to_string(k + 1) + ")");
  }
  return found;
}

std::vector<std::string> failures(const ScheduleModel& m, const std::string& dir,
                                  unsigned& scheduled) {
  std::vector<std::string> found;
  unsigned file = 0, runs = 0, replayed = 0;
  std::string model = m.text;
  for (const std::string& s : m.sequences) model += "simulate " + s + "\n";
  const agreement::Run sim = agreement::run_tivak(dir, "simulate" + std::to_string(file++), model);
  const std::vector<bool> fired = simulated(sim.out);
  if (sim.status != 0 || fired.size() != m.sequences.size())
    return {"simulate: exit status " + std::to_string(sim.status) + "\n" + sim.out + sim.err};

  std::vector<std::string> firable;
  for (size_t k = 0; k < fired.size(); ++k)
    if (fired[k]) firable.push_back(m.sequences[k]);
  std::set<std::string> schedules;
  if (!firable.empty()) {
    model = m.text;
    for (const std::string& s : firable) model += "retime " + s + "\n";
    const agreement::Run retimed =
        agreement::run_tivak(dir, "retime" + std::to_string(file++), model);
    if (retimed.status != 0 || !retimed.err.empty())
      found.push_back("retime of firable sequences: exit status " +
                      std::to_string(retimed.status) + "\n" + retimed.err);
    const std::vector<agreement::Retimed> got = agreement::retimed_schedules(retimed.out);
    if (got.size() != firable.size())
      found.push_back("retime: " + std::to_string(got.size()) + " schedules for " +
                      std::to_string(firable.size()) + " sequences\n" + retimed.out);
    for (const agreement::Retimed& r : got) {
      if (r.schedule.empty()) found.push_back("retime printed no schedule\n" + retimed.out);
      else schedules.insert(r.schedule);
    }
  }

  // Timed traces of checks, to the longest count a firable sequence reaches.
  model = m.text;
  for (int n : {3, 8, 20}) model += "check [timed_trace] EF (x == " + std::to_string(n) + ")\n";
  const agreement::Run checked = agreement::run_tivak(dir, "check" + std::to_string(file++), model);
  std::vector<agreement::Answer> answers;
  std::string why;
  if (checked.status != 0 || !checked.err.empty() ||
      !agreement::split_answers(checked.out, answers, why)) {
    found.push_back("timed traces: exit status " + std::to_string(checked.status) + " " + why +
                    "\n" + checked.out + checked.err);
  } else {
    for (const agreement::Answer& a : answers)
      if (!a.trace.empty()) schedules.insert(a.trace);
  }
  // Integer bounds: the grid of step 1 / (n + 1) fits any n firings.
  for (const std::string& sched : schedules) {
    const size_t n = agreement::trace_names(sched).size();
    if (schedule_grid(sched) > long(n) + 1)
      found.push_back("the schedule " + sched + " lies on a grid finer than 1/" +
                      std::to_string(n + 1));
  }
  const std::vector<std::string> listed(schedules.begin(), schedules.end());
  for (const std::string& f : coarser_grids_fire(m, dir, listed, file)) found.push_back(f);
  scheduled += unsigned(schedules.size());
  for (const std::string& f :
       agreement::replay_traces(dir, m.text, schedules, file, runs, replayed))
    found.push_back(f);
  return found;
}

class RandomSchedules : public testing::TestWithParam<unsigned> {};

TEST_P(RandomSchedules, EveryFirableSequenceGetsAScheduleThatFires) {
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const ScheduleModel m = random_model(GetParam());
  unsigned scheduled = 0;
  const std::vector<std::string> found = failures(m, dir, scheduled);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "seed " << GetParam() << ", model:\n" << m.text << all;
  if (std::getenv("SCHEDULE_SEEDS"))
    std::cout << "  seed " << GetParam() << ": " << scheduled << " schedules fired\n";
  if (found.empty() || !std::getenv("SCHEDULE_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

// SCHEDULE_SEEDS=first:count, else a few fixed seeds.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSchedules,
                         testing::ValuesIn(campaign_seeds("SCHEDULE_SEEDS", 6)));

}  // namespace
