// Agreement table: each model is checked under every representation that
// applies to it, every convergence method and both exploration orders, and
// every run must give the answer written in the table (a verdict, a
// parameter constraint compared as a point set, or an optimum); every trace
// a run prints must then fire in a simulate job: with its dates when it is
// printed as a schedule (the default method and order of a model without
// costs), else as a sequence of firings.
//
// Representations are reached through job options and through two rewrites
// of the model that change nothing of its behaviour: every transition gets
// the speed of a variable that holds 1 (a stopwatch model, hence polyhedral
// classes), or the model gets a transition that is never enabled with a free
// parameter in its interval (a parametric model, hence parametric classes
// and parametric DBMs). A representation that is not built yet ends its run
// with "[error] ... not available yet"; its runs are skipped and counted.
//
// Priorities are read differently by state classes and clock zones: a
// check may give the answer of the zone representations separately.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agreement/runner.hpp"

namespace {

using agreement::Answer;


// How a representation rewrites the model.
enum class Rewrite { none, speed_one, free_parameter };

struct Representation {
  const char* name;
  const char* options;  // job options, may be empty
  Rewrite rewrite;
  bool zones;  // reads priorities as clock zones do
  // Polyhedral states serve "passed=eq" and "passed=hash" with the merge
  // list of the default method: those runs would repeat the default's.
  bool polyhedral;
  // Only the games ("control") run on it.
  bool games_only = false;
};

// The representations of each kind of model.
const std::vector<Representation> untimed = {
    {"discrete states", "", Rewrite::none, false, false},
};
const std::vector<Representation> untimed_costs = {
    {"discrete states", "", Rewrite::none, false, false},
    {"discrete states, cost_mode=optim", "cost_mode=optim", Rewrite::none, false, false},
    {"discrete states, cost_mode=poly", "cost_mode=poly", Rewrite::none, false, false},
    {"discrete states, cost_mode=global", "cost_mode=global", Rewrite::none, false, false},
};
const std::vector<Representation> timed = {
    {"state classes", "", Rewrite::none, false, false},
    {"zones", "zones", Rewrite::none, true, false},
    {"polyhedral classes", "", Rewrite::speed_one, false, true},
    {"polyhedral zones", "zones", Rewrite::speed_one, true, true},
    {"parametric classes", "", Rewrite::free_parameter, false, true},
    {"parametric zones", "zones", Rewrite::free_parameter, true, true},
    {"pdbm", "pdbm", Rewrite::free_parameter, false, false},
    {"pdbm=split", "pdbm=split", Rewrite::free_parameter, false, false},
};
const std::vector<Representation> parametric = {
    {"parametric classes", "", Rewrite::none, false, true},
    {"parametric zones", "zones", Rewrite::none, true, true},
    {"pdbm", "pdbm", Rewrite::none, false, false},
    {"pdbm=split", "pdbm=split", Rewrite::none, false, false},
    {"parametric polyhedral classes", "", Rewrite::speed_one, false, true},
    {"parametric polyhedral zones", "zones", Rewrite::speed_one, true, true},
};
const std::vector<Representation> stopwatch = {
    {"polyhedral classes", "", Rewrite::none, false, true},
    {"polyhedral zones", "zones", Rewrite::none, true, true},
    {"parametric polyhedral classes", "", Rewrite::free_parameter, false, true},
    {"parametric polyhedral zones", "zones", Rewrite::free_parameter, true, true},
};
const std::vector<Representation> timed_costs = {
    {"split cost classes", "", Rewrite::none, false, false},
    {"cost_mode=optim", "cost_mode=optim", Rewrite::none, false, false},
    {"cost_mode=poly", "cost_mode=poly", Rewrite::none, false, false},
    {"cost_mode=global", "cost_mode=global", Rewrite::none, false, false},
    {"backward zones", "zones", Rewrite::none, true, false},
    {"polyhedral cost classes", "", Rewrite::speed_one, false, false},
    {"parametric cost classes", "", Rewrite::free_parameter, false, false},
};

// A game on a timed model with costs is played on backward cost zones
// whatever the options; with "zones", mincost is the backward search.
const std::vector<Representation> timed_cost_games = {
    {"games, split cost classes", "", Rewrite::none, false, false},
    {"games, backward zones", "zones", Rewrite::none, true, false},
    {"games, polyhedral cost zones", "zones", Rewrite::speed_one, true, true, true},
};

// A game on a parametric model is played on parametric zones whatever the
// options, so the parametric representations read priorities as zones.
const std::vector<Representation> timed_games = {
    {"state classes", "", Rewrite::none, false, false},
    {"zones", "zones", Rewrite::none, true, false},
    {"polyhedral classes", "", Rewrite::speed_one, false, true},
    {"polyhedral zones", "zones", Rewrite::speed_one, true, true},
    {"games, parametric classes", "", Rewrite::free_parameter, true, true},
    {"parametric zones", "zones", Rewrite::free_parameter, true, true},
};

const char* const convergences[] = {"", "passed=eq", "passed=hash", "passed=rinc", "passed=off"};
const char* const orders[] = {"", "exploration=bf"};

// The parameter and the transition of the free-parameter rewrite.
const char* const unused_parameter = "unused_delay";

struct Query {
  const char* formula;
  const char* expected;        // answer text, lines separated by "\n"
  const char* zones_expected;  // the zone representations' answer, when it differs
};

struct Row {
  const char* name;
  const char* model;  // declarations only; the runner appends the checks
  const std::vector<Representation>* representations;
  std::vector<std::string> parameters;  // free parameters of the model, in any order
  bool acyclic;                         // "passed=off" ends
  bool costs;                           // traces replay without dates
  std::vector<Query> queries;
};

const Row rows[] = {
    {"untimed",
     "initially { int x = 0; int y = 0; }\n"
     "transition inc when (x < 3) { x++; }\n"
     "transition dbl when (y == 0 and x >= 1) { y = 2 * x; }\n"
     "transition stop when (y == 4) { y = 5; }\n",
     &untimed,
     {},
     true,
     false,
     {
         {"EF (y == 4)", "true", nullptr},
         {"EF (y == 3)", "false", nullptr},
         {"AG (y != 6)", "false", nullptr},
         {"AF (x == 3)", "true", nullptr},
         {"EF (deadlock and y == 0)", "false", nullptr},
         {"(y == 2) --> (x == 3)", "true", nullptr},
         {"EG (x < 3)", "false", nullptr},
         {"E (y == 0) U (x == 3)", "true", nullptr},
         {"A (y != 5) U (x == 3)", "false", nullptr},
     }},

    {"untimed costs",
     "initially { int x = 0; }\n"
     "transition [cost = 2] a when (x < 3) { x++; }\n"
     "transition [cost = 5] jump when (x == 0) { x = 3; }\n",
     &untimed_costs,
     {},
     true,
     true,
     {
         {"mincost (x == 3)", "5", nullptr},
         {"mincost (x == 2)", "4", nullptr},
         {"mincost (x == 4)", "undefined", nullptr},
         {"EF (x == 3 and cost <= 4)", "false", nullptr},
         {"EF (x == 3 and cost <= 5)", "true", nullptr},
     }},

    // work fires twice, 2 to 3 units apart; watch fires once in ]4, 5];
    // late follows watch by 1 unless work has fired twice.
    {"timed",
     "initially { int x = 0; int done = 0; }\n"
     "transition work [2, 3] when (x < 2) { x++; }\n"
     "transition watch (4, 5] when (done == 0) { done = 1; }\n"
     "transition late [1, 1] when (done == 1 and x < 2) { x = 9; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (x == 2 and done == 0)", "true", nullptr},
         {"EF (x == 9)", "true", nullptr},
         {"EF (x == 0 and done == 1)", "false", nullptr},
         {"AG (x != 9 or done == 1)", "true", nullptr},
         {"AG (x != 9)", "false", nullptr},
         {"AF (done == 1)", "true", nullptr},
         {"(x == 1) --> (x == 2 or x == 9)", "true", nullptr},
         {"EG (x < 2)", "false", nullptr},
         {"E (done == 0) U (x == 2)", "true", nullptr},
         {"A (x != 9) U (done == 1)", "true", nullptr},
     }},

    // hi has priority over lo with overlapping intervals: a class lets lo
    // fire before the time chosen for hi, a zone only while hi is below its
    // lower end (0). hi2/lo2 overlap at 2, where hi2 may not be passed by
    // lo2 in a class; hi3 must fire by 1, before lo3 can; hi4 and lo4 tie.
    {"timed with priorities",
     "initially { int s = 0; int n = 0; }\n"
     "transition [priority = 1] hi [0, 4] when (s == 0) { s = 1; }\n"
     "transition lo [1, 3] when (s == 0) { s = 2; }\n"
     "transition [priority = 1] hi2 [2, 3] when (s == 1 and n == 0) { n = 1; }\n"
     "transition lo2 [1, 2] when (s == 1 and n == 0) { n = 2; }\n"
     "transition [priority = 1] hi3 [0, 1] when (s == 2 and n == 0) { n = 3; }\n"
     "transition lo3 [1, 2] when (s == 2 and n == 0) { n = 4; }\n"
     "transition [priority = 1] hi4 [1, 1] when (s == 1 and n == 2) { n = 5; }\n"
     "transition lo4 [1, 1] when (s == 1 and n == 2) { n = 6; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (s == 2)", "true", "false"},
         {"AG (s != 2)", "false", "true"},
         {"EF (n == 1)", "true", nullptr},
         {"EF (n == 2)", "true", nullptr},
         {"EF (n == 3)", "true", "false"},
         {"EF (n == 4)", "false", nullptr},
         {"EF (n == 5)", "true", nullptr},
         {"EF (n == 6)", "false", nullptr},
     }},

    // The constraint fixes p to 2: a timed model. a fires three times, 2 to
    // 3 units apart, against a deadline at 7.
    {"fixed parameters",
     "parameters p >= 2 and p <= 2\n"
     "initially { int x = 0; }\n"
     "transition a [p, p + 1] when (x < 3) { x++; }\n"
     "transition deadline [7, 7] when (x < 3) { x = 9; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (x == 3)", "true", nullptr},
         {"EF (x == 9)", "true", nullptr},
         {"AG (x != 9)", "false", nullptr},
         {"EF (x == 9 and a)", "false", nullptr},
         {"AF (x == 3 or x == 9)", "true", nullptr},
     }},

    // A process in [a, b] races a watchdog at 4.
    {"free parameters",
     "initially { int x = 0; }\n"
     "transition work [a, b] when (x == 0) { x = 1; }\n"
     "transition watchdog [4, 4] when (x == 0) { x = 2; }\n",
     &parametric,
     {"a", "b"},
     true,
     false,
     {
         {"AG (x != 2)", "a in [0, 4[\nb in [0, 4[\n-a + b >= 0", nullptr},
         {"EF (x == 1)", "a in [0, 4]\nb in [0, inf[\n-a + b >= 0", nullptr},
         {"EF (x == 2)", "a in [0, inf[\nb in [4, inf[\n-a + b >= 0", nullptr},
         {"EF (x == 3)", "false", nullptr},
     }},

    // a fires at p unless the deadline at 5 comes first.
    {"one free parameter",
     "initially { int x = 0; }\n"
     "transition a [p, p] when (x == 0) { x = 1; }\n"
     "transition deadline [5, 5] when (x == 0) { x = 2; }\n",
     &parametric,
     {"p"},
     true,
     false,
     {
         {"EF (x == 1)", "p in [0, 5]", nullptr},
         {"AG (x != 1)", "p in ]5, inf[", nullptr},
         {"EF (x == 2)", "p in [5, inf[", nullptr},
     }},

    // a needs 4 units of work at speed 2 (it fires at 2, before b at 3);
    // s is suspended and never fires.
    {"stopwatch",
     "initially { int x = 0; }\n"
     "transition [speed = 2] a [4, 4] when (x == 0) { x = 1; }\n"
     "transition b [3, 3] when (x == 0) { x = 2; }\n"
     "transition [speed = 0] s [1, 1] when (x == 1) { x = 3; }\n"
     "transition u [1, 2] when (x == 1) { x = 4; }\n",
     &stopwatch,
     {},
     true,
     false,
     {
         {"EF (x == 1)", "true", nullptr},
         {"EF (x == 2)", "false", nullptr},
         {"EF (x == 3)", "false", nullptr},
         {"EF (x == 4)", "true", nullptr},
         {"AG (x != 3)", "true", nullptr},
     }},

    // Time costs 2 per unit at x == 0, 1 at x == 1 and nothing at x == 2. a
    // at 1 costs 2 + 3, b at 2 costs 4 + 1; c fires strictly after 1 unit
    // at rate 1, so x == 2 costs just above 6.
    {"timed costs",
     "initially { int x = 0; }\n"
     "transition [cost = 3] a [1, 4] when (x == 0) { x = 1; }\n"
     "transition [cost = 1] b [2, 2] when (x == 0) { x = 1; }\n"
     "transition c (1, 3] when (x == 1) { x = 2; }\n"
     "cost_rate 2 - x\n",
     &timed_costs,
     {},
     true,
     true,
     {
         // The backward search answers a goal at the start with "true".
         {"mincost (x == 0)", "0", "true"},
         {"mincost (x == 1)", "5", nullptr},
         {"mincost (x == 2)", "6+", nullptr},
         {"mincost (x == 5)", "undefined", nullptr},
         {"EF (x == 2 and cost < 7)", "true", nullptr},
         {"EF (x == 2 and cost <= 6)", "false", nullptr},
     }},

    // The timed costs model as a game whose transitions are all
    // controllable: the controller chooses the whole run, so the cost it
    // can guarantee is the least cost of a run.
    {"timed cost game",
     "initially { int x = 0; }\n"
     "transition [cost = 3] a [1, 4] when (x == 0) { x = 1; }\n"
     "transition [cost = 1] b [2, 2] when (x == 0) { x = 1; }\n"
     "transition c (1, 3] when (x == 1) { x = 2; }\n"
     "cost_rate 2 - x\n",
     &timed_cost_games,
     {},
     true,
     true,
     {
         {"control (x == 1)", "5", nullptr},
         {"mincost (x == 1)", "5", nullptr},
         {"control (x == 2)", "6+", nullptr},
         {"mincost (x == 2)", "6+", nullptr},
         {"control (x == 5)", "undefined", nullptr},
         {"mincost (x == 5)", "undefined", nullptr},
     }},

    // go may fire only once open has fired at 2, by its deadline at 3; t
    // fires at 1 and makes u newly enabled through its intermediate block,
    // so u fires at 4.
    {"timed parts",
     "initially { int x = 0; int ok = 0; int busy = 0; int n = 0; int done = 0; }\n"
     "transition [allow = (ok == 1)] go [0, 3] when (x == 0) { x = 1; }\n"
     "transition open [2, 2] when (ok == 0) { ok = 1; }\n"
     "transition [intermediate { busy = 1; }] t [1, 1] when (n == 0) { n = 1; }\n"
     "transition u [3, 3] when (busy == 0 and done == 0) { done = 1; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (x == 1)", "true", nullptr},
         {"EF [4, 4] (x == 0)", "false", nullptr},
         {"EF [2, 3] (x == 1)", "true", nullptr},
         {"EF [0, 1] (x == 1)", "false", nullptr},
         {"AG [0, 1] (x == 0)", "true", nullptr},
         {"AF [0, 3] (x == 1)", "true", nullptr},
         {"AG [0, 3] (done == 0)", "true", nullptr},
         {"EF [4, 4] (done == 1)", "true", nullptr},
         {"EF [3, 3] (done == 1)", "false", nullptr},
     }},

    // a fires strictly between 1 and 2, so b never can; then c in ]0, 1]
    // and d at 1 tie at 1. Schedules have fractional dates.
    {"open bounds",
     "initially { int x = 0; }\n"
     "transition a (1, 2) when (x == 0) { x = 1; }\n"
     "transition b [2, 2] when (x == 0) { x = 2; }\n"
     "transition c (0, 1] when (x == 1) { x = 3; }\n"
     "transition d [1, 1] when (x == 1) { x = 4; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (x == 2)", "false", nullptr},
         {"EF (x == 3)", "true", nullptr},
         {"EF (x == 4)", "true", nullptr},
         {"EF [3, 3] (x == 4)", "true", nullptr},
         {"EF [0, 2] (x == 4)", "false", nullptr},
         {"EF [0, 2] (x == 3)", "true", nullptr},
         {"AG [0, 1] (x == 0)", "true", nullptr},
     }},

    // A traffic light cycles green [3, 5], amber 1, red [2, 4]; up to two
    // cars arrive on green, one every 1 to 2 units, and leave on amber
    // within a unit each, unless red comes first (amber ends at 1 exactly).
    {"cyclic timed",
     "initially { int light = 0; int cars = 0; }\n"
     "transition go [3, 5] when (light == 0) { light = 1; }\n"
     "transition amber [1, 1] when (light == 1) { light = 2; }\n"
     "transition stop [2, 4] when (light == 2) { light = 0; }\n"
     "transition car [1, 2] when (light == 0 and cars < 2) { cars++; }\n"
     "transition leave [0, 1] when (light == 1 and cars > 0) { cars--; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"EF (cars == 2)", "true", nullptr},
         {"EF (cars == 2 and light == 2)", "true", nullptr},
         {"AG (cars <= 2)", "true", nullptr},
         {"AG (light != 1 or cars < 2)", "false", nullptr},
         {"(light == 1) --> (light == 0)", "true", nullptr},
         {"AF (light == 2)", "true", nullptr},
         {"EG (light != 2)", "false", nullptr},
     }},
};

// Games counting the deadlines. s == 0: trap must fire by 3, but go is
// due by 2, so the environment need not move; go at 0 comes before trap
// can. s == 2: late must fire at 2, before fix's deadline, so waiting
// forces it; fix at 1 comes before it. s == 1 (out of the controller's
// reach): open must fire before 2, so before shut's deadline at 2.
const Row game_rows[] = {
    {"timed game",
     "initially { int s = 0; }\n"
     "transition [control = u] trap [1, 3] when (s == 0) { s = 1; }\n"
     "transition go [0, 2] when (s == 0) { s = 2; }\n"
     "transition [control = u] late [2, 2] when (s == 2) { s = 3; }\n"
     "transition fix [1, 3] when (s == 2) { s = 4; }\n"
     "transition [control = u] open [1, 2) when (s == 1) { s = 5; }\n"
     "transition shut [0, 2] when (s == 1) { s = 6; }\n",
     &timed_games,
     {},
     true,
     false,
     {
         {"control (s == 2)", "true", nullptr},
         {"control (s == 1)", "false", nullptr},
         {"control (s == 3)", "true", nullptr},
         {"control (s == 4)", "true", nullptr},
         {"control (s == 5)", "false", nullptr},
         {"control (s == 1 or s == 2)", "true", nullptr},
     }},

    // s == 0: open must fire before 2 and shut may wait until 2, so waiting
    // forces open. s == 2: tie and stay are due together at 2, and either
    // may fire then: tie cannot be forced, stay is the controller's.
    {"timed game with open deadlines",
     "initially { int s = 0; }\n"
     "transition [control = u] open [1, 2) when (s == 0) { s = 1; }\n"
     "transition shut [0, 2] when (s == 0) { s = 2; }\n"
     "transition [control = u] tie [1, 2] when (s == 2) { s = 3; }\n"
     "transition stay [0, 2] when (s == 2) { s = 4; }\n",
     &timed_games,
     {},
     true,
     false,
     {
         {"control (s == 1)", "true", nullptr},
         {"control (s == 3)", "false", nullptr},
         {"control (s == 4)", "true", nullptr},
         {"control (s == 3 or s == 4)", "true", nullptr},
     }},

    // hi has priority over lo: a class lets lo fire before hi's chosen
    // time, a zone never (hi can fire from 0 on).
    {"timed game with priorities",
     "initially { int s = 0; }\n"
     "transition [priority = 1] hi [0, 4] when (s == 0) { s = 1; }\n"
     "transition lo [1, 3] when (s == 0) { s = 2; }\n",
     &timed_games,
     {},
     true,
     false,
     {
         {"control (s == 2)", "true", "false"},
         {"control (s == 1)", "true", nullptr},
     }},

    // cheap costs 1 at 2, dear 5 at any time; spoil from 1 on leads to a
    // fix for 9: the controller fires dear before 1.
    {"priced game with a threat on the way",
     "initially { int s = 0; }\n"
     "transition [cost = 1] cheap [2, 2] when (s == 0) { s = 2; }\n"
     "transition [cost = 5] dear [0, 5] when (s == 0) { s = 2; }\n"
     "transition [control = u] spoil [1, 5] when (s == 0) { s = 1; }\n"
     "transition [cost = 9] fix [0, 0] when (s == 1) { s = 2; }\n",
     &timed_cost_games,
     {},
     true,
     true,
     {
         {"control (s == 2)", "5", nullptr},
         {"mincost (s == 2)", "1", nullptr},
         {"control (s == 1)", "undefined", nullptr},
     }},

    // Time costs 1; trap must fire by 3, fast costs 7 and may wait until 5:
    // waiting for trap costs 3, fast at 0 costs 7.
    {"priced game with a forced environment",
     "initially { int s = 0; }\n"
     "transition [cost = 7] fast [0, 5] when (s == 0) { s = 2; }\n"
     "transition [control = u] trap [1, 3] when (s == 0) { s = 1; }\n"
     "cost_rate 1\n",
     &timed_cost_games,
     {},
     true,
     true,
     {
         {"control (s == 1)", "3", nullptr},
         {"mincost (s == 1)", "1", nullptr},
         {"control (s == 1 or s == 2)", "3", nullptr},
         {"control (s == 2)", "7", nullptr},
     }},
};

std::string rewrite(const std::string& model, Rewrite how) {
  if (how == Rewrite::none) return model;
  std::istringstream in(model);
  std::string line, out;
  bool added = false;
  while (std::getline(in, line)) {
    if (how == Rewrite::speed_one) {
      if (line.rfind("initially { ", 0) == 0) {
        line.insert(12, "int one = 1; ");
      } else if (line.rfind("transition [", 0) == 0) {
        line.insert(12, "speed = one, ");
      } else if (line.rfind("transition ", 0) == 0) {
        line.insert(11, "[speed = one] ");
      }
    } else if (!added && line.rfind("cost_rate", 0) == 0) {
      out += std::string("transition unused [") + unused_parameter + ", " + unused_parameter +
             "] when (false) { }\n";
      added = true;
    }
    out += line + "\n";
  }
  if (how == Rewrite::free_parameter && !added)
    out += std::string("transition unused [") + unused_parameter + ", " + unused_parameter +
           "] when (false) { }\n";
  return out;
}

std::string join_options(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) {
    if (*p == '\0') continue;
    if (!s.empty()) s += ", ";
    s += p;
  }
  return s;
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : " / ") + l;
  return s;
}

std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

class Agreement : public testing::TestWithParam<const Row*> {};

TEST_P(Agreement, EveryRepresentationGivesTheTableAnswer) {
  const Row& row = *GetParam();
  const std::string dir = agreement::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  unsigned runs = 0, checks = 0, skipped_runs = 0, replayed = 0;
  std::vector<std::string> skipped;
  // Traces to replay, per rewrite of the model.
  std::map<Rewrite, std::set<std::string>> traces;

  unsigned file = 0;
  for (const Representation& rep : *row.representations) {
    // One file per representation: each check of the table under every
    // convergence method and exploration order.
    std::string model = rewrite(row.model, rep.rewrite);
    struct Job {
      const Query* query;
      std::string options;
    };
    std::vector<Job> jobs;
    for (const Query& q : row.queries)
      for (const char* c : convergences) {
        if (rep.games_only && std::string(q.formula).rfind("control", 0) != 0) continue;
        if (!row.acyclic && std::string(c) == "passed=off") continue;
        if (rep.polyhedral && (std::string(c) == "passed=eq" || std::string(c) == "passed=hash"))
          continue;
        for (const char* o : orders) {
          // Schedules cost a replay in parametric classes: the default
          // method and order print the trace as one, the others print the
          // firing sequence.
          const bool schedule = !row.costs && *c == '\0' && *o == '\0';
          std::string options = join_options({rep.options, c, o, schedule ? "timed_trace" : ""});
          model += "check " + (options.empty() ? "" : "[" + options + "] ") + q.formula + "\n";
          jobs.push_back({&q, options});
        }
      }
    const agreement::Run run = agreement::run_tivak(dir, "check" + std::to_string(file++), model);
    ++runs;
    if (agreement::not_available_yet(run)) {
      ++skipped_runs;
      skipped.push_back(std::string(rep.name) + " (" + run.err.substr(8, run.err.find('\n') - 8) +
                        ")");
      continue;
    }
    EXPECT_EQ(run.status, 0) << rep.name << ": exit status\n" << run.err;
    EXPECT_EQ(run.err, "") << rep.name;
    std::vector<Answer> answers;
    std::string why;
    ASSERT_TRUE(agreement::split_answers(run.out, answers, why)) << rep.name << ": " << why;
    ASSERT_EQ(answers.size(), jobs.size()) << rep.name << ": one answer per check\n" << run.out;

    std::vector<std::string> names = row.parameters;
    if (rep.rewrite == Rewrite::free_parameter) names.push_back(unused_parameter);
    for (size_t k = 0; k < jobs.size(); ++k) {
      const Query& q = *jobs[k].query;
      const Answer& a = answers[k];
      const char* expected = rep.zones && q.zones_expected ? q.zones_expected : q.expected;
      const std::string where = std::string(rep.name) + ", check [" + jobs[k].options + "] " +
                                q.formula;
      ++checks;
      // A game on a model with costs answers with a cost too.
      const bool mincost = std::string(q.formula).rfind("mincost", 0) == 0 ||
                           (row.costs && std::string(q.formula).rfind("control", 0) == 0);
      if (mincost && rep.rewrite == Rewrite::free_parameter && a.result.size() > 1) {
        // A parametric cost result: the cost, then where it is reached,
        // which the unused parameter cannot restrict. An infimum that no
        // run reaches ("6+") is printed with the empty constraint, so its
        // constraint is not compared.
        EXPECT_EQ(a.result.front(), expected) << where;
        const std::vector<std::string> rest(a.result.begin() + 1, a.result.end());
        tivak::Polyhedron all(0, true), got(0, true);
        ASSERT_TRUE(agreement::read_constraint({"true"}, names, all, why)) << why;
        if (!agreement::read_constraint(rest, names, got, why)) {
          ADD_FAILURE() << where << ": " << why;
          continue;
        }
        if (a.result.front().back() != '+') {
          EXPECT_TRUE(agreement::same_set(all, got)) << where << ": " << lines_text(a.result);
        }
      } else if (mincost) {
        EXPECT_EQ(lines_text(a.result), expected) << where;
      } else {
        tivak::Polyhedron want(0, true), got(0, true);
        ASSERT_TRUE(agreement::read_constraint(split_lines(expected), names, want, why))
            << "table: " << where << ": " << why;
        if (!agreement::read_constraint(a.result, names, got, why)) {
          ADD_FAILURE() << where << ": " << why;
          continue;
        }
        EXPECT_TRUE(agreement::same_set(want, got))
            << where << ": expected " << lines_text(split_lines(expected)) << ", got "
            << lines_text(a.result);
      }
      if (!a.trace.empty()) traces[rep.rewrite].insert(a.trace);
    }
  }

  // Every trace fires in a simulate job on the model it came from, time
  // scaled to make its dates integers; one file per rewrite and scale.
  for (const auto& [how, set] : traces) {
    std::map<long, std::vector<std::string>> by_scale;
    for (const std::string& t : set) {
      long scale = 1;
      const std::string seq = agreement::firing_sequence(t, scale);
      by_scale[scale].push_back(seq);
    }
    for (const auto& [scale, seqs] : by_scale) {
      std::string model = agreement::scaled_declarations(rewrite(row.model, how), scale);
      for (const std::string& s : seqs) model += "simulate " + s + "\n";
      const agreement::Run run = agreement::run_tivak(dir, "replay" + std::to_string(file++), model);
      ++runs;
      replayed += static_cast<unsigned>(seqs.size());
      EXPECT_EQ(run.status, 0) << "replay, time scaled by " << scale << ":\n" << model << run.err;
      EXPECT_EQ(run.err, "") << "replay, time scaled by " << scale << ":\n" << model;
    }
  }

  std::cout << row.name << ": " << checks << " checks agree over " << runs << " runs, " << replayed
            << " traces replayed; " << skipped_runs << " representations not available yet"
            << (skipped.empty() ? "" : ":") << "\n";
  for (const std::string& s : skipped) std::cout << "  skipped " << s << "\n";
  if (!HasFailure() && !std::getenv("AGREEMENT_KEEP")) agreement::remove_dir(dir);
  else std::cout << "  files kept in " << dir << "\n";
}

std::string row_name(const testing::TestParamInfo<const Row*>& info) {
  std::string name = info.param->name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<const Row*> all_rows() {
  std::vector<const Row*> v;
  for (const Row& r : rows) v.push_back(&r);
  for (const Row& r : game_rows) v.push_back(&r);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Table, Agreement, testing::ValuesIn(all_rows()), row_name);

}  // namespace
