// Agreement table: each model is checked under every representation that
// applies to it, every convergence method and both exploration orders, and
// every run must give the answer written in the table (a verdict, a
// parameter constraint compared as a point set, or an optimum); every trace
// a run prints must then fire in a simulate job: with its dates when it is
// printed as a schedule (the default method and order), else as a sequence
// of firings. Every firing sequence is also retimed, and every schedule,
// printed for a trace or by a retime job, fires in a simulate job with its
// fractional dates; a cost-optimal schedule (a timed model with costs)
// then reaches the cost the answer tells: the least cost, within 1 above an
// infimum that no run reaches, or within the property's cost limit.
//
// Costs that the states of a representation do not carry are refused with
// an "[error] " line that says to check without "zones" (see refused).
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

#include "agreement/representations.hpp"
#include "agreement/runner.hpp"

namespace {

using agreement::Answer;
using agreement::Representation;
using agreement::Rewrite;
using agreement::convergences;
using agreement::join_options;
using agreement::orders;
using agreement::rewrite;
using agreement::unused_parameter;
using namespace agreement::lists;

struct Query {
  const char* formula;
  const char* expected;        // answer text, lines separated by "\n"
  const char* zones_expected;  // the zone representations' answer, when it differs
  // A liveness check meeting a class where an allow condition holds a
  // transition back at its deadline in some states only: every kind of
  // class refuses it (zones tell the states apart).
  bool held_back = false;
};

struct Row {
  const char* name;
  const char* model;  // declarations only; the runner appends the checks
  const std::vector<Representation>* representations;
  std::vector<std::string> parameters;  // free parameters of the model, in any order
  bool acyclic;                         // "passed=off" ends
  bool costs;                           // traces replay without dates
  std::vector<Query> queries;
  bool options_after = false;  // checks written "check F with [options]"
  const char* options = "";    // options of every job on the model
};

// Models that several rows check (other properties, other options).
// work fires twice, 2 to 3 units apart; watch fires once in ]4, 5];
// late follows watch by 1 unless work has fired twice.
const char* const timed_model =
    "initially { int x = 0; int done = 0; }\n"
    "transition work [2, 3] when (x < 2) { x++; }\n"
    "transition watch (4, 5] when (done == 0) { done = 1; }\n"
    "transition late [1, 1] when (done == 1 and x < 2) { x = 9; }\n";
// Time costs 2 per unit at x == 0, 1 at x == 1 and nothing at x == 2. a
// at 1 costs 2 + 3, b at 2 costs 4 + 1; c fires strictly after 1 unit
// at rate 1, so x == 2 costs just above 6.
const char* const timed_costs_model =
    "initially { int x = 0; }\n"
    "transition [cost = 3] a [1, 4] when (x == 0) { x = 1; }\n"
    "transition [cost = 1] b [2, 2] when (x == 0) { x = 1; }\n"
    "transition c (1, 3] when (x == 1) { x = 2; }\n"
    "cost_rate 2 - x\n";
// x walks 1, 2, 0 on t5's firings (each after a positive delay) and t3's;
// the cost rate is x. t1 puts y back to 2 while x >= 1; t2 walks y 2, 1, 0.
const char* const open_costs_model =
    "initially { int x = 1; int y = 2; }\n"
    "transition t1 [1, 1] when (x >= 1) { y = 2; }\n"
    "transition t2 [2, 4] when (true) { y = (y + 2) % 3; }\n"
    "transition [cost = 2] t3 (2, 4) when (true) { x = (x + 1) % 3; }\n"
    "transition t5 (0, inf) when (true) { x = (x + 1) % 3; }\n"
    "cost_rate 0 + 1 * x\n";
// hi has priority over lo with overlapping intervals: a class lets lo
// fire before the time chosen for hi, a zone only while hi is below its
// lower end (0). hi2/lo2 overlap at 2, where hi2 may not be passed by
// lo2 in a class; hi3 must fire by 1, before lo3 can; hi4 and lo4 tie.
const char* const priorities_model =
    "initially { int s = 0; int n = 0; }\n"
    "transition [priority = 1] hi [0, 4] when (s == 0) { s = 1; }\n"
    "transition lo [1, 3] when (s == 0) { s = 2; }\n"
    "transition [priority = 1] hi2 [2, 3] when (s == 1 and n == 0) { n = 1; }\n"
    "transition lo2 [1, 2] when (s == 1 and n == 0) { n = 2; }\n"
    "transition [priority = 1] hi3 [0, 1] when (s == 2 and n == 0) { n = 3; }\n"
    "transition lo3 [1, 2] when (s == 2 and n == 0) { n = 4; }\n"
    "transition [priority = 1] hi4 [1, 1] when (s == 1 and n == 2) { n = 5; }\n"
    "transition lo4 [1, 1] when (s == 1 and n == 2) { n = 6; }\n";
// a fires at p unless the deadline at 5 comes first.
const char* const one_parameter_model =
    "initially { int x = 0; }\n"
    "transition a [p, p] when (x == 0) { x = 1; }\n"
    "transition deadline [5, 5] when (x == 0) { x = 2; }\n";

// One model in two transition orders (rows "optimisation, ... written
// first"), with the queries both must answer alike.
const char* const order_model_t1_first =
    "initially { int x = 1; int y = 1; }\n"
    "transition t1 [0, 1] when (x >= 1) { y = 2; }\n"
    "transition t0 [2, 5] when (true) { y = 1; x = (x + 1) % 2; }\n"
    "transition t2 [3, 3] when (y == 2) { }\n"
    "transition t5 [3, inf) when (x != 1) { x = (x + 1) % 2; }\n";
const char* const order_model_t0_first =
    "initially { int x = 1; int y = 1; }\n"
    "transition t0 [2, 5] when (true) { y = 1; x = (x + 1) % 2; }\n"
    "transition t1 [0, 1] when (x >= 1) { y = 2; }\n"
    "transition t2 [3, 3] when (y == 2) { }\n"
    "transition t5 [3, inf) when (x != 1) { x = (x + 1) % 2; }\n";
const std::vector<Query> order_queries = {
    {"minc t2", "0", nullptr},
    {"minc t2 when (x == 1)", "0", nullptr},
    {"maxc t2", "3", nullptr},
    {"maxc t0 when (y == 2)", "5", nullptr},
    {"minc t5", "3", "0"},
    {"maxc t5", "inf", "5"},
    {"minv y when (x == 0)", "1", nullptr},
    {"maxv x + y", "3", nullptr},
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

    {"timed",
     timed_model,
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

    {"timed with priorities",
     priorities_model,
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

    // urgent, enabled by first, has priority over slow and is due by 1
    // unit after first: slow, due from 1 on, fires after first only when
    // first came strictly after 0 (slow then disables urgent). Zones never
    // let slow pass urgent, which is at its lower end at once.
    {"timed priority, higher transition disabled",
     "initially { int a = 0; int b = 0; }\n"
     "transition [priority = -1] first when (a == 0) { a = 1; }\n"
     "transition [priority = 1] urgent [0, 1] when (a == 1 and b == 0) { b = 3; }\n"
     "transition slow [1, 3] when (b == 0) { b = a + 1; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF (b == 2)", "true", "false"},
         {"AG (b != 2)", "false", "true"},
         {"EF (b == 3)", "true", nullptr},
     }},

    // The guided searches answer as the plain ones, though the untimed rule
    // of priorities would keep lo, lo2 and lo3 from ever firing.
    {"guided, with priorities",
     priorities_model,
     &timed,
     {},
     true,
     false,
     {
         {"EF (s == 2) with [hpa]", "true", "false"},
         {"EF (n == 2) with [hpa]", "true", nullptr},
         {"EF (n == 3) with [hpa]", "true", "false"},
         {"EF (n == 4) with [hpa]", "false", nullptr},
         {"EF (s == 2) with [hpa = sc]", "true", "false"},
         {"EF (n == 2) with [hpa = sc]", "true", nullptr},
         {"EF (n == 3) with [hpa = sc]", "true", "false"},
         {"EF (n == 6) with [hpa = sc]", "false", nullptr},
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

    {"one free parameter",
     one_parameter_model,
     &parametric,
     {"p"},
     true,
     false,
     {
         {"EF (x == 1)", "p in [0, 5]", nullptr},
         {"AG (x != 1)", "p in ]5, inf[", nullptr},
         {"EF (x == 2)", "p in [5, inf[", nullptr},
     }},

    // hi has priority over lo: when lo fires at 1, hi stays enabled and
    // fires strictly later under classes, so dl, due at p, comes first
    // unless p > 1; zones never let lo fire (hi is at its lower end).
    {"parametric priority, persisting transition",
     "initially { int l = 0; int h = 0; int d = 0; }\n"
     "transition [priority = -1] lo [1, 1] when (l == 0 and h == 0) { l = 1; }\n"
     "transition hi [1, 2] when (h == 0) { h = 1; }\n"
     "transition [priority = -2] dl [p, p] when (d == 0) { d = 1; }\n",
     &parametric,
     {"p"},
     true,
     false,
     {
         {"EF (l == 1 and h == 1 and d == 0)", "p in ]1, inf[", "false"},
         {"EF (l == 1 and d == 0)", "p in [1, inf[", "false"},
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

    {"timed costs",
     timed_costs_model,
     &timed_costs,
     {},
     true,
     true,
     {
         // A goal at the start costs 0, backwards too.
         {"mincost (x == 0)", "0", nullptr},
         {"mincost (x == 1)", "5", nullptr},
         {"mincost (x == 2)", "6+", nullptr},
         {"mincost (x == 5)", "undefined", nullptr},
         {"EF (x == 2 and cost < 7)", "true", nullptr},
         {"EF (x == 2 and cost <= 6)", "false", nullptr},
         {"maxv x while (cost <= 6)", "1", nullptr},
         {"maxv x while (cost < 7)", "2", nullptr},
     }},

    // Open bounds on the way to a least cost. y == 0 needs two firings of
    // t2, the second at 4 or later; t3 (cost 2) must fire before 4, so every
    // run pays it once; t5 brings x to 0 (rate 0) twice after it, each time
    // after some positive delay at a positive rate: the least cost is 2,
    // only approached. Clock zones once read the open bounds as closed.
    {"open bounds costs",
     open_costs_model,
     &timed_costs,
     {},
     false,
     true,
     {
         {"mincost (y == 0)", "2+", nullptr},
         {"EF (y == 0 and cost < 3)", "true", nullptr},
         {"EF (y == 0 and cost <= 2)", "false", nullptr},
     }},

    // t0 must fire by 1 (and after 0), t3 at 2 whatever t0 does: time costs
    // 1, so every run to x == 1 costs 2 exactly, although t0's bound is open.
    {"reached past an open bound",
     "initially { int x = 0; }\n"
     "transition t0 (0, 1] when (true) { x = 0; }\n"
     "transition t3 [2, 2] when (true) { x = 1; }\n"
     "cost_rate 1\n",
     &timed_costs,
     {},
     false,
     true,
     {
         {"mincost (x == 1)", "2", nullptr},
         {"EF (x == 1 and cost <= 2)", "true", nullptr},
         {"EF (x == 1 and cost < 2)", "false", nullptr},
     }},
    // A rebate under neg_costs: a then b costs 5 - 3 = 2, c costs 3, and
    // the state after a costs 5. No cost limit prunes a state that a later
    // negative cost may bring back within it.
    {"untimed negative costs",
     "initially { int at = 0; }\n"
     "transition [cost = 5] a when (at == 0) { at = 1; }\n"
     "transition [cost = -3] b when (at == 1) { at = 2; }\n"
     "transition [cost = 3] c when (at == 0) { at = 2; }\n",
     &untimed_costs,
     {},
     true,
     true,
     {
         {"mincost (at == 2)", "2", nullptr},
         {"EF (at == 2 and cost <= 2)", "true", nullptr},
         {"EF (at == 2 and cost < 2)", "false", nullptr},
         {"maxv at while (cost <= 2)", "2", nullptr},
         {"minv at when (at > 0) while (cost <= 2)", "2", nullptr},
     },
     false,
     "neg_costs"},

    // The rebate with time: c is due at 1, so a fires at 1 (cost 1 + 5)
    // and b at once (-3): 3, against 1 + 3 through c; the state after a
    // costs 6.
    {"timed negative costs",
     "initially { int at = 0; }\n"
     "transition [cost = 5] a [1, 2] when (at == 0) { at = 1; }\n"
     "transition [cost = -3] b [0, 1] when (at == 1) { at = 2; }\n"
     "transition [cost = 3] c [1, 1] when (at == 0) { at = 2; }\n"
     "cost_rate 1\n",
     &timed_costs,
     {},
     true,
     true,
     {
         {"mincost (at == 2)", "3", nullptr},
         {"mincost (at == 1)", "6", nullptr},
         {"EF (at == 2 and cost <= 3)", "true", nullptr},
         {"EF (at == 2 and cost < 3)", "false", nullptr},
         {"maxv at while (cost <= 3)", "2", nullptr},
         {"minv at when (at > 0) while (cost <= 3)", "2", nullptr},
     },
     false,
     "neg_costs"},

    // A run goes on from a goal to a cheaper one under neg_costs: a at 1
    // reaches x == 1 at cost 3, b one unit later x == 2 at -1. The least
    // cost and the limits follow runs on from a goal where the left operand
    // holds (the start too: x != 1 holds there at 0), not from one where it
    // fails.
    {"negative cost past a goal",
     "initially { int x = 0; }\n"
     "transition [cost = 2] a [1, 1] when (x == 0) { x = 1; }\n"
     "transition [cost = -5] b [1, 1] when (x == 1) { x = 2; }\n"
     "transition c [1, 1] when (x == 2) { x = 3; }\n"
     "cost_rate 1\n",
     &timed_costs,
     {},
     true,
     true,
     {
         {"mincost (x >= 1)", "-1", nullptr},
         {"mincost (x == 0) U (x >= 1)", "3", nullptr},
         {"mincost (x != 1)", "-1", nullptr},
         {"EF (x != 1 and cost < 0)", "true", nullptr},
         {"EF (x >= 1 and cost <= -1)", "true", nullptr},
         {"EF (x >= 1 and cost < -1)", "false", nullptr},
         {"E (x == 0) U (x >= 1 and cost < 3)", "false", nullptr},
     },
     false,
     "neg_costs"},

    // c fires after a positive delay and stops the cost (rate y); b and d
    // are both due at 2 and b may fire first: just above 0. After c the
    // firing times of b and d are equal and below 2, where the split cost
    // classes once kept no piece.
    {"equal strict bounds",
     "initially { int x = 1; int y = 1; }\n"
     "transition b [2, 2] when (true) { x = 2; }\n"
     "transition c (0, 3] when (y == 1) { y = 0; }\n"
     "transition [cost = 2] d [2, 2] when (true) { }\n"
     "cost_rate y\n",
     &timed_costs,
     {},
     false,
     true,
     {
         {"mincost (x == 2)", "0+", nullptr},
         {"EF (x == 2 and cost < 1)", "true", nullptr},
         {"EF (x == 2 and cost <= 0)", "false", nullptr},
     }},

    // The timed costs model as a game whose transitions are all
    // controllable: the controller chooses the whole run, so the cost it
    // can guarantee is the least cost of a run.
    {"timed cost game",
     timed_costs_model,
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
         {"AF [0, 3] (x == 1)", "true", nullptr, true},
         {"AG [0, 3] (done == 0)", "true", nullptr},
         {"EF [4, 4] (done == 1)", "true", nullptr},
         {"EF [3, 3] (done == 1)", "false", nullptr},
     }},

    // lock is held back for good but keeps its deadline 3: with g after 2,
    // h cannot fire before 3 and the run stops with gd == 1.
    {"an allow condition that stops some runs",
     "initially { int gd = 0; }\n"
     "transition [allow = (gd == 9)] lock [3, 3] when (true) { }\n"
     "transition g [1, 3] when (gd == 0) { gd = 1; }\n"
     "transition h [1, 4] when (gd == 1) { gd = 2; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF (gd == 2)", "false", nullptr, true},
         {"EG (gd != 2)", "true", nullptr, true},
         {"(gd == 1) --> (gd == 2)", "false", nullptr, true},
         {"AF [0, 10] (gd == 2)", "false", nullptr, true},
         {"EF (gd == 2)", "true", nullptr},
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

    // Transition costs only: a reaches s == 2 at cost 5, b then c at cost
    // 1, both in the same zone (g's clock in [0, 1]); g costs 4 more. The
    // dearer way is stored first, within the limit 5, so a store that
    // ignored costs would lose the cheaper one. Clock zones answer cost
    // limits from the path costs.
    {"timed transition costs",
     "initially { int s = 0; }\n"
     "transition [cost = 5] a [0, 2] when (s == 0) { s = 2; }\n"
     "transition b [0, 0] when (s == 0) { s = 1; }\n"
     "transition [cost = 1] c [0, 2] when (s == 1) { s = 2; }\n"
     "transition [cost = 4] g [1, 1] when (s == 2) { s = 3; }\n",
     &timed_costs,
     {},
     true,
     true,
     {
         {"mincost (s == 3)", "5", nullptr},
         {"mincost (s == 2)", "1", nullptr},
         {"mincost (s == 4)", "undefined", nullptr},
         {"EF (s == 3 and cost <= 5)", "true", nullptr},
         {"EF (s == 3 and cost < 5)", "false", nullptr},
         {"EF (s == 2 and cost <= 1)", "true", nullptr},
     }},

    // a needs 4 units of work at speed 2 and fires at 2, b follows 1 to 3
    // units later; time costs 1 per unit: x == 1 costs 2 + 2, x == 3 at
    // least 4 + 1 + 1, although the transition costs alone are 3.
    {"stopwatch costs",
     "initially { int x = 0; int two = 2; }\n"
     "transition [speed = two, cost = 2] a [4, 4] when (x == 0) { x = 1; }\n"
     "transition [cost = 1] b [1, 3] when (x == 1) { x = 3; }\n"
     "cost_rate 1\n",
     &stopwatch_costs,
     {},
     true,
     true,
     {
         {"mincost (x == 0)", "0", nullptr},
         {"mincost (x == 1)", "4", nullptr},
         {"mincost (x == 3)", "6", nullptr},
         {"EF (x == 3 and cost <= 3)", "false", nullptr},
         {"EF (x == 3 and cost < 6)", "false", nullptr},
         {"EF (x == 3 and cost <= 6)", "true", nullptr},
     }},

    // a needs 4 units of work at speed 2: it fires at 2, before b at 5.
    // A class holds the firing delays (b's is 5 in the initial class), a
    // zone the clocks (b's runs up to 2 before a fires).
    {"stopwatch clocks",
     "initially { int x = 0; }\n"
     "transition [speed = 2] a [4, 4] when (x == 0) { x = 1; }\n"
     "transition b [5, 5] when (x == 0) { x = 2; }\n",
     &stopwatch,
     {},
     true,
     false,
     {
         {"maxc b", "5", "2"},
         {"minc b", "5", "0"},
         {"EF [2, 2] (x == 1)", "true", nullptr},
         {"EF (x == 2)", "false", nullptr},
         {"maxv x", "1", nullptr},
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

    // The optimisation queries of one model written in two orders (t1
    // before t0, then t0 first): every passed list, both exploration orders
    // and every representation give one answer. t1 fires at 0 and three
    // more times one unit apart, and t2 (enabled for 3, interval [3, 3])
    // then has 0 left: minc t2 is 0 in a class. t5 is enabled with t0 by
    // t0's firing: its delay is at least 3 on entry, its clock at most 5
    // (t0 fires by then and disables it).
    {"optimisation, t1 written first", order_model_t1_first, &timed, {}, false, false,
     order_queries},
    {"optimisation, t0 written first", order_model_t0_first, &timed, {}, false, false,
     order_queries},

    // hi has priority over lo, both enabled at 0: lo may fire in [1, 2), hi
    // in [2, 3], and lo's deadline at 3 binds. The clock of a timed
    // property takes no part in the priorities.
    {"timed windows with priorities",
     "initially { int s = 0; }\n"
     "transition [priority = 1] hi [2, 4] when (s == 0) { s = 1; }\n"
     "transition lo [1, 3] when (s == 0) { s = 2; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF [2, 2] (s == 0)", "true", nullptr},
         {"EF [3, 3] (s == 0)", "true", nullptr},
         {"EF @(3, 4] (s == 0)", "false", nullptr},
         {"EF @(1, 2) (s == 0)", "true", nullptr},
         {"EF [2, 2] (s == 1)", "true", nullptr},
         {"EF [0, 1] (s == 1)", "false", nullptr},
         {"EF [1, 1] (s == 2)", "true", nullptr},
         {"AF [0, 4] (s != 0)", "true", nullptr},
         {"AG [0, 1] (s == 0)", "false", nullptr},
     }},

    // t's priority is below that of transitions without one; it fires at
    // 3, then u 1 to 5 units later.
    {"timed windows with a negative priority",
     "initially { int x = 0; }\n"
     "transition [priority = -1] t [3, 3] when (x == 0) { x = 1; }\n"
     "transition u [1, 5] when (x == 1) { x = 2; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"EF [2, 10] (x == 1)", "true", nullptr},
         {"EF [0, 2] (x == 1)", "false", nullptr},
         {"EF [4, 4] (x == 2)", "true", nullptr},
         {"AF [0, 10] (x == 2)", "true", nullptr},
         {"AF [0, 3] (x == 2)", "false", nullptr},
         {"AG [0, 10] (x <= 2)", "true", nullptr},
     }},

    // AF and EG with an interval: a run that reaches the bound (or comes to
    // an open one) where nothing can fire stops there. request at 2 or 3
    // cannot be answered by 3, request at 3 not by 4; every answer comes by
    // 7. request can fire at 1, so the bound 1 makes it fire.
    {"bounded inevitability, an answer cut by the bound",
     "initially { int pending = 0; int served = 0; }\n"
     "transition request [1, 3] when (pending == 0 and served < 2) { pending = 1; }\n"
     "transition respond [2, 4] when (pending == 1) { pending = 0; served++; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AF [0, 3] (served != 0)", "false", nullptr},
         {"EG [0, 3] (served == 0)", "true", nullptr},
         {"AF [0, 4] (served != 0)", "false", nullptr},
         {"AF [0, 7] (served != 0)", "true", nullptr},
         {"AF @[0, 4) (served != 0)", "false", nullptr},
         {"AF @[0, 6) (served != 0)", "true", nullptr},
         {"AF [0, 1] (pending == 1)", "true", nullptr},
         {"AF @[0, 1) (pending == 1)", "false", nullptr},
     }},

    // t1 fired at 3 is enabled again and cannot fire before 4; after t1 at
    // 4, x == 0 comes from 5 to 8.
    {"bounded inevitability, a restarted transition",
     "initially { int x = 2; }\n"
     "transition t1 [1, 4] when (true) { x = (x + 2) % 3; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF [0, 3] (x == 0)", "false", nullptr},
         {"EG [0, 3] (x != 0)", "true", nullptr},
         {"AF [0, 4] (x == 0)", "false", nullptr},
         {"AF @[0, 5) (x == 0)", "false", nullptr},
         {"AF [0, 8] (x == 0)", "true", nullptr},
         {"AF @[0, 8) (x == 0)", "true", nullptr},
     }},

    // t1 and t2 may both fire at 3 and again at 6, keeping x in {0, 1}:
    // then both were just reset and nothing fires by 6. Classes and zones
    // holding that run also hold runs where t0 reaches x == 2, whatever the
    // passed list merges.
    {"bounded inevitability, passed lists",
     "initially { int x = 1; }\n"
     "transition t0 when (x < 1) { x = (x + 2) % 3; }\n"
     "transition t1 [3, 6] when (x < 2) { x = (x + 2) % 3; }\n"
     "transition t2 [3, 3] when (x >= 0) { x = 1; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF [0, 6] (x == 2)", "false", nullptr},
         {"EG [0, 6] (x != 2)", "true", nullptr},
         {"AF [0, 3] (x == 2)", "false", nullptr},
     }},

    // t fires strictly between 2 and 4 units after r, which fires by 3;
    // tq fires at 4. After r at 3 nothing may fire at 5, nor before 5.
    {"bounded inevitability, open bounds",
     "initially { int x = 0; int done = 0; int q = 0; }\n"
     "transition r [0, 3] when (x == 0) { x = 1; }\n"
     "transition t (2, 4) when (x == 1) { done = 1; x = 2; }\n"
     "transition tq [4, 4] when (q == 0) { q = 1; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AF [0, 5] (done == 1)", "false", nullptr},
         {"AF @[0, 5) (done == 1)", "false", nullptr},
         {"EG @[0, 5) (done == 0)", "true", nullptr},
         {"AF [0, 6] (done == 1)", "true", nullptr},
         {"AF @[0, 6) (done == 1)", "true", nullptr},
     }},

    // hi has priority over lo: a class lets lo fire up to 3, a zone only
    // while hi is below 2; late follows lo by 3.
    {"bounded inevitability, priorities",
     "initially { int s = 0; }\n"
     "transition [priority = 1] hi [2, 4] when (s == 0) { s = 1; }\n"
     "transition lo [1, 3] when (s == 0) { s = 2; }\n"
     "transition late [3, 3] when (s == 2) { s = 3; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AF [0, 3] (s == 1 or s == 3)", "false", nullptr},
         {"AF [0, 5] (s == 1 or s == 3)", "false", "true"},
         {"AF @[0, 5) (s == 1 or s == 3)", "false", "true"},
         {"EG [0, 5] (s != 1 and s != 3)", "true", "false"},
         {"AF [0, 6] (s == 1 or s == 3)", "true", nullptr},
     }},

    // A class fires t0 at the bound 2 while t1, of higher priority, must
    // fire strictly later: that run stops at 2 with x == 1, where t0 fired
    // earlier lets t1 fire by 2. A zone lets t0 fire only before 2.
    {"bounded inevitability, a firing at the bound below a priority",
     "initially { int x = 1; int y = 1; }\n"
     "transition t0 [0, 5] when (y == 1) { y = 0; }\n"
     "transition [priority = 1] t1 [2, 3] when (true) { x = 3; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF [0, 2] (x == 3)", "false", "true"},
         {"EG [0, 2] (x != 3)", "true", "false"},
         {"AF [0, 3] (x == 3)", "true", nullptr},
     }},

    // t1 at 2, t2 at 3, t1 at 4 and at 6, below t0's priority each time:
    // at 6 t0 must fire strictly later, and the others are 1 and 2 units
    // away, so the run stops with x == 1. The class of that stop lies
    // inside one where t0 may fire at once: it is not covered by it.
    {"bounded inevitability, a stop inside a class that goes on",
     "initially { int x = 1; }\n"
     "transition [priority = 2] t0 [0, inf) when (x != 0) { x = 0; }\n"
     "transition [priority = 1] t1 [2, inf) when (x != 0) { x = 1; }\n"
     "transition t2 [3, 3] when (x == 1) { x = 2; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF [0, 6] (x == 0)", "false", "true"},
         {"EG [0, 6] (x != 0)", "true", "false"},
     }},

    // a needs 4 to 6 units of work at speed 2: it fires at 2 or 3. c needs
    // 2 to 3 units, but stop suspends it 3 units after a, until go 3 units
    // later: after a at 3, c fires at 9. From r at 1, t needs strictly 2 to
    // 6 units at speed 2: it fires strictly between 2 and 4.
    {"bounded inevitability, stopwatches",
     "initially { int x = 0; int two = 2; int s = 1; int y = 0; }\n"
     "transition [speed = two] a [4, 6] when (x == 0) { x = 1; }\n"
     "transition [speed = s] c [2, 3] when (x == 1) { x = 2; }\n"
     "transition stop [3, 3] when (s == 1 and x == 1) { s = 0; }\n"
     "transition go [3, 3] when (s == 0) { s = 1; }\n"
     "transition r [1, 1] when (y == 0) { y = 1; }\n"
     "transition [speed = two] t (2, 6) when (y == 1) { y = 2; }\n",
     &stopwatch,
     {},
     false,
     false,
     {
         {"AF [0, 2] (x == 1)", "true", nullptr},
         {"AF @[0, 2) (x == 1)", "false", nullptr},
         {"AF [0, 8] (x == 2)", "false", nullptr},
         {"EG [0, 8] (x != 2)", "true", nullptr},
         {"AF [0, 9] (x == 2)", "true", nullptr},
         {"AF [0, 2] (y == 2)", "false", nullptr},
         {"AF [0, 3] (y == 2)", "true", nullptr},
         {"AF @[0, 3) (y == 2)", "true", nullptr},
     }},

    // t0 needs 1 unit of work at speed 2 and has no upper end: it may fire
    // from 1/2 on, or never when t2 fires first at 2 and disables it.
    {"bounded inevitability, a stopwatch without upper end",
     "initially { int x = 0; int y = 0; }\n"
     "transition [speed = 2] t0 [1, inf) when (x == 0) { y = 1; }\n"
     "transition t2 [2, 2] when (x == 0) { x = 2; }\n",
     &stopwatch,
     {},
     false,
     false,
     {
         {"EG [0, 2] (y == 0)", "true", nullptr},
         {"AF [0, 2] (y == 1)", "false", nullptr},
         {"EG [0, 3] (y == 0)", "true", nullptr},
         {"AF [0, 1] (y == 1 or x == 2)", "true", nullptr},
     }},

    // The valuations are p in [0, 2]. t2 runs at speed 2: it must fire by
    // (p + 1) / 2, before t0 may, at p + 1 (parametric DBMs do not apply).
    {"a stopwatch deadline over a parameter",
     "initially { int x = 0; int y = 0; }\n"
     "transition t0 [p + 1, 3] when (y == 0) { y = 1; }\n"
     "transition [speed = 2] t2 [1, p + 1] when (y == 0) { x = 1; }\n",
     &parametric,
     {"p"},
     false,
     false,
     {
         {"EF (y == 1 and x == 0)", "false", nullptr},
         {"AG (x == 1 or y == 0)", "p in [0, 2]", nullptr},
     }},

    // The valuations are p in ]1, 5]: [1, p) holds no date at p = 1, where
    // a is enabled but never fires.
    {"an open interval empty at equal bounds",
     "parameters p >= 0 and p <= 5\n"
     "initially { int x = 0; }\n"
     "transition a [1, p) when (x == 0) { x = 1; }\n"
     "transition b [2, 2] when (x == 0) { x = 2; }\n",
     &parametric,
     {"p"},
     false,
     false,
     {
         {"AF (x == 2)", "false", nullptr},
         {"EF (x == 1)", "p in ]1, 5]", nullptr},
         {"AG (x != 2)", "p in ]1, 2]", nullptr},
     }},

    // a fires at 1 or 2, then b from p units on (no deadline) or c strictly
    // between q and 4 units later: after a at 2, nothing fires by 4 when
    // p > 2 and q >= 2, nor by 3 when p > 1 and q >= 1. The bound p cuts
    // the run before a when p < 1.
    {"bounded inevitability, free parameters",
     "parameters q <= 3\n"
     "initially { int x = 0; }\n"
     "transition a [1, 2] when (x == 0) { x = 1; }\n"
     "transition b [p, inf) when (x == 1) { x = 2; }\n"
     "transition c (q, 4) when (x == 1) { x = 3; }\n",
     &parametric,
     {"p", "q"},
     true,
     false,
     {
         {"AF [0, 4] (x >= 2)", "p in [0, 2]\nq in [0, 3]\nor\nq in [0, 2[", nullptr},
         {"AF @[0, 4) (x >= 2)", "p in [0, 2[\nq in [0, 3]\nor\nq in [0, 2[", nullptr},
         {"EG [0, 3] (x < 2)", "p in ]1, inf[\nq in [1, 3]", nullptr},
         {"AF [0, p] (x >= 1)", "p in [1, inf[\nq in [0, 3]", nullptr},
     }},

    // t0 fires at p, then t1 twice, each within 3 units. With p = 2 the
    // first t1 may wait until 5, the open end of the window: it must fire
    // before 5 all the same, and so must the second, so y reaches 2 before 5
    // for every p (and before 6: the deadline p + 3 meets that end at
    // p = 3). The split pieces meet the open end where p = 2.
    {"bounded inevitability, open end at a parametric deadline",
     "parameters p >= 0 and p <= 4\n"
     "initially { int x = 0; int y = 0; }\n"
     "transition t0 [p, p] when (x == 0) { x = 1; }\n"
     "transition t1 [0, 3] when (x >= 1 and y < 2) { y++; }\n",
     &parametric,
     {"p"},
     true,
     false,
     {
         {"EG @[0, 5) (y != 2)", "false", nullptr},
         {"AF @[0, 5) (y == 2)", "p in [0, 4]", nullptr},
         {"EG @[0, 6) (y != 2)", "false", nullptr},
     }},

    // The same over two parameters: t1 waits 2q units first. y reaches 2
    // before 5 on every run when q = 0, or when the second t1 may fire
    // from at most p + 3q + 3 < 5 on.
    {"bounded inevitability, open end, two parameters",
     "parameters p >= 0 and p <= 4 and q >= 0 and q <= 3\n"
     "initially { int x = 0; int y = 0; }\n"
     "transition t0 [p + q, p + q] when (x == 0) { x = 1; }\n"
     "transition t1 [2 * q, 3] when (x >= 1) { if (y < 2) { y++; } }\n",
     &parametric,
     {"p", "q"},
     false,
     false,
     {
         {"AF @[1, 5) (y == 2)",
          "p in [0, 4]\nq in [0, 0]\nor\np in [0, 2[\nq in [0, 2/3[\np + 3*q < 2", nullptr},
     }},

    // Step limits on a chain: the states before the goal are within the
    // limit, so AG #<= k (p) looks at the states up to k + 1 firings away.
    {"step limits on a chain",
     "initially { int x = 0; }\n"
     "transition a [1, 1] when (x < 5) { x++; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AG #<= 1 (x <= 2)", "true", nullptr},
         {"AG #<= 1 (x <= 1)", "false", nullptr},
         {"AG #< 2 (x <= 2)", "true", nullptr},
         {"AG [0, 10] #<= 1 (x <= 2)", "true", nullptr},
         {"EF #<= 1 (x == 3)", "false", nullptr},
         {"EF #<= 2 (x == 3)", "true", nullptr},
     }},

    // The rows below write every option after the property: each one acts
    // as written before it.
    {"timed, options after",
     timed_model,
     &timed,
     {},
     true,
     false,
     {
         {"EF (x == 2 and done == 0)", "true", nullptr},
         {"EF (x == 9)", "true", nullptr},
         {"AG (x != 9)", "false", nullptr},
         {"AF (done == 1)", "true", nullptr},
         {"E (done == 0) U (x == 2)", "true", nullptr},
         {"EF [4, 5] (x == 1)", "true", nullptr},
     },
     true},

    {"timed costs, options after",
     timed_costs_model,
     &timed_costs,
     {},
     true,
     true,
     {
         {"mincost (x == 0)", "0", nullptr},
         {"mincost (x == 1)", "5", nullptr},
         {"mincost (x == 2)", "6+", nullptr},
         {"mincost (x == 5)", "undefined", nullptr},
     },
     true},

    {"one free parameter, options after",
     one_parameter_model,
     &parametric,
     {"p"},
     true,
     false,
     {
         {"EF (x == 1)", "p in [0, 5]", nullptr},
         {"AG (x != 1)", "p in ]5, inf[", nullptr},
     },
     true},

    // Liveness and step limits (AF, EG, A U, leads-to, "#"), which detect
    // cycles by a node equal to one on its own path; every passed list,
    // every order (the cycle search is depth-first in both).

    // b is due by 3; the self-loop c takes 1 to 2 units a firing, so it
    // fires at most three times: every run reaches x == 1. Each class after
    // c lies inside the one before: an inclusion in an ancestor, no cycle.
    {"liveness, shrinking self-loop",
     "initially { int x = 0; }\n"
     "transition b [0, 3] when (x == 0) { x = 1; }\n"
     "transition c [1, 2] when (x == 0) { }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AF (x == 1)", "true", nullptr},
         {"EG (x == 0)", "false", nullptr},
         {"(x == 0) --> (x == 1)", "true", nullptr},
         {"A (x == 0 or x == 1) U (x == 1)", "true", nullptr},
         {"A (x != 0) U (x == 1)", "false", nullptr},
         {"AF #<= 3 (x == 1)", "true", nullptr},
         {"AF #<= 2 (x == 1)", "false", nullptr},
         {"EF #<= 0 (x == 1)", "true", nullptr},
     }},

    // The self-loop a, 1 to 2 units a firing, runs for ever; c moves x to 1
    // by date 1, at the latest as the second firing.
    {"liveness, endless self-loop",
     "initially { int x = 0; }\n"
     "transition a [1, 2] when (true) { }\n"
     "transition c [0, 1] when (x == 0) { x = 1; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF (x == 5)", "false", nullptr},
         {"EG (x != 5)", "true", nullptr},
         {"(x == 1) --> (x == 5)", "false", nullptr},
         {"(x == 0) --> (x == 1)", "true", nullptr},
         {"A (x <= 1) U (x == 5)", "false", nullptr},
         {"A (x == 0) U (x == 1)", "true", nullptr},
         {"AF #<= 1 (x == 1)", "true", nullptr},
         {"AF #<= 0 (x == 1)", "false", nullptr},
         {"(x == 0) --> #<= 2 (x == 1)", "true", nullptr},
     }},

    // t1 and t2 lead to x == 1 and x == 2, which t3 and t4 link in a cycle;
    // t5 reaches x == 3. Breadth-first, each state of the cycle is met again
    // off its own path first.
    {"liveness, cycle through two branches",
     "initially { int x = 0; }\n"
     "transition t1 [1, 1] when (x == 0) { x = 1; }\n"
     "transition t2 [1, 1] when (x == 0) { x = 2; }\n"
     "transition t5 [1, 1] when (x == 0) { x = 3; }\n"
     "transition t3 [1, 1] when (x == 1) { x = 2; }\n"
     "transition t4 [1, 1] when (x == 2) { x = 1; }\n",
     &timed,
     {},
     false,
     false,
     {
         {"AF (x == 3)", "false", nullptr},
         {"EG (x != 3)", "true", nullptr},
         {"(x == 0) --> (x == 3)", "false", nullptr},
         {"(x == 1) --> (x == 3)", "false", nullptr},
         {"A (x <= 2) U (x == 3)", "false", nullptr},
         {"E (x != 1) U (x == 3)", "true", nullptr},
     }},

    // d fires every p units for ever and a (from 3 on, no deadline) need not
    // fire; after three d the classes of every p are the same.
    {"liveness, parametric self-loop",
     "parameters p >= 1 and p <= 2\n"
     "initially { int x = 0; }\n"
     "transition a [3, inf) when (x == 0) { x = 1; }\n"
     "transition d [p, p] when (x == 0) { }\n",
     &parametric,
     {"p"},
     false,
     false,
     {
         {"AF (x == 1)", "false", nullptr},
         {"EG (x == 0)", "p in [1, 2]", nullptr},
         {"(x == 0) --> (x == 1)", "false", nullptr},
         {"A (x == 0) U (x == 1)", "false", nullptr},
         {"E (x == 0) U (x == 1)", "p in [1, 2]", nullptr},
     }},

    // b fires every 1 to p units for ever; f (no deadline) need not fire.
    {"liveness, parametric window",
     "parameters p >= 1 and p <= 2\n"
     "initially { int x = 0; }\n"
     "transition b [1, p] when (true) { }\n"
     "transition f [0, inf) when (true) { x = (x + 1) % 3; }\n",
     &parametric,
     {"p"},
     false,
     false,
     {
         {"EG (x < 1)", "p in [1, 2]", nullptr},
         {"AF (x >= 1)", "false", nullptr},
         {"(x == 1) --> (x == 2)", "false", nullptr},
         {"EF #<= 1 (x == 2)", "p in [1, 2]", nullptr},
         {"EF #<= 0 (x == 2)", "false", nullptr},
     }},

    // Only c, d, d, d reaches y == 3 in four firings; depth-first, the
    // class of c, d, d is met first beyond the limit.
    {"step limits",
     "initially { int x = 0; int y = 0; }\n"
     "transition c [0, 1] when (true) { x = (x + 1) % 2; }\n"
     "transition d [0, 1] when (true) { y = (y + x) % 4; }\n"
     "transition e [1, 2] when (true) { }\n",
     &timed,
     {},
     false,
     false,
     {
         {"EF #<= 3 (y == 3)", "true", nullptr},
         {"EF #<= 2 (y == 3)", "false", nullptr},
         {"E (x == 1 or y == 0) U #<= 3 (y == 3)", "true", nullptr},
         {"AF #<= 3 (y == 3)", "false", nullptr},
         {"(x == 1) --> #<= 2 (y == 1)", "false", nullptr},
     }},

    // x == 1 is one firing away through tshallow, two through tdeep; the
    // goal x == 4 two more. The state met first after one firing must not
    // cover it met after two.
    {"step limits, inevitability",
     "initially { int x = 0; }\n"
     "transition tdeep [1, 1] when (x == 0) { x = 2; }\n"
     "transition tshallow [1, 1] when (x == 0) { x = 1; }\n"
     "transition back [1, 1] when (x == 2) { x = 1; }\n"
     "transition up [1, 1] when (x == 1) { x = 3; }\n"
     "transition goal [1, 1] when (x == 3) { x = 4; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"AF #<= 2 (x == 4)", "false", nullptr},
         {"AF #<= 3 (x == 4)", "true", nullptr},
         {"EF #<= 2 (x == 4)", "true", nullptr},
         {"EF #<= 1 (x == 4)", "false", nullptr},
     }},

    // The first operand names a transition: the state reached by b must
    // not cover the same state reached by a.
    {"last fired transition",
     "initially { int x = 0; }\n"
     "transition b [0, 1] when (x == 0) { x = 1; }\n"
     "transition a [0, 1] when (x == 0) { x = 1; }\n"
     "transition c [0, 1] when (x == 1) { x = 2; }\n",
     &timed,
     {},
     true,
     false,
     {
         {"E (a or x == 0) U (x == 2)", "true", nullptr},
         {"E (b or x == 0) U (x == 2)", "true", nullptr},
         {"E (x == 0) U (x == 2)", "false", nullptr},
         {"AF (c or x == 1)", "true", nullptr},
         {"AG (not c or x == 2)", "true", nullptr},
     }},

    // The endless self-loop with costs: the liveness searches run on the
    // states without costs whatever the cost method.
    {"liveness with costs",
     "initially { int x = 0; }\n"
     "transition [cost = 1] a [1, 2] when (true) { }\n"
     "transition [cost = 2] c [0, 1] when (x == 0) { x = 1; }\n"
     "cost_rate 1\n",
     &timed_costs,
     {},
     false,
     true,
     {
         {"AF (x == 5)", "false", nullptr},
         {"EG (x != 5)", "true", nullptr},
         {"(x == 1) --> (x == 5)", "false", nullptr},
         {"(x == 0) --> (x == 1)", "true", nullptr},
         {"A (x == 0) U (x == 1)", "true", nullptr},
         {"AF #<= 1 (x == 1)", "true", nullptr},
     }},

    // d, never allowed, is due at 0: time never passes, so c (after a
    // strictly positive delay) never fires; a fires at 0 only.
    {"blocked deadline",
     "initially { int x = 0; }\n"
     "transition a [0, 2] when (x == 0) { }\n"
     "transition c (0, inf) when (x == 0) { x = 1; }\n"
     "transition [allow = (x == 5)] d [0, 0] when (true) { }\n",
     &timed,
     {},
     false,
     false,
     {
         {"EF (x == 1)", "false", nullptr},
         {"AG (x == 0)", "true", nullptr},
         {"EF #<= 5 (x == 0)", "true", nullptr},
         {"EF #<= 5 (x == 1)", "false", nullptr},
     }},
};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Parametric zones carry no cost: every cost question of a parametric
// zone is refused. Backward zones (clock zones of a timed model with costs)
// carry the transition costs of their path, which decide a cost limit on a
// model without cost rate; with a cost rate the backward search answers
// the limits of EF and E ( ) U ( ), and the while part of minv and maxv is
// refused.
bool refused_held_back(const Row&, const Representation& rep, const Query& q) {
  return q.held_back && !rep.zones;
}

// Games over timing parameters run on parametric zones, which read
// priorities by their own rule: without the option zones a model with
// priorities is refused.
bool refused_parametric_game(const Row& row, const Representation& rep, const Query& q) {
  return rep.rewrite == Rewrite::free_parameter && !has(rep.options, "zones") &&
         std::string(q.formula).rfind("control", 0) == 0 && has(row.model, "priority");
}

// Bounded inevitability under a priority chain on polyhedral and parametric
// classes (agreement::refuses_held_at_instant).
bool refused_held_at_instant(const Row& row, const Representation& rep, const Query& q) {
  return agreement::refuses_held_at_instant(agreement::rewrite(row.model, rep.rewrite), rep,
                                            q.formula);
}

// The part of the refusal's message that says what to do.
const char* refusal_hint(const Row& row, const Representation& rep, const Query& q) {
  if (refused_held_back(row, rep, q)) return "allow condition reaches its deadline";
  if (refused_held_at_instant(row, rep, q)) return "cannot follow this model's priorities";
  if (refused_parametric_game(row, rep, q)) return "check with the option zones";
  return "check without the option zones";
}

bool refused(const Row& row, const Representation& rep, const Query& q) {
  if (refused_held_back(row, rep, q) || refused_parametric_game(row, rep, q) ||
      refused_held_at_instant(row, rep, q))
    return true;
  if (!row.costs || !has(rep.options, "zones")) return false;
  const bool limit = has(q.formula, "cost <");
  if (!limit && std::string(q.formula).rfind("mincost", 0) != 0) return false;
  if (rep.rewrite == Rewrite::free_parameter) return true;
  const bool stopwatch = rep.rewrite == Rewrite::speed_one || has(row.model, "speed");
  const bool optimum = std::string(q.formula).rfind("min", 0) == 0 ||
                       std::string(q.formula).rfind("max", 0) == 0;
  return limit && optimum && !stopwatch && has(row.model, "cost_rate");
}

// The costs a schedule of a check must reach, when its schedule is
// cost-optimal: a least cost "v" is reached, an infimum "v+" is passed by
// less than 1, a cost limit is met.
struct CostRange {
  bool has_low = false, low_strict = false, has_high = false, high_strict = false;
  agreement::Fraction low, high;
  std::string text;
};

bool cost_range(const Query& q, const std::vector<std::string>& result, CostRange& r) {
  const std::string f = q.formula;
  if (f.rfind("mincost", 0) == 0) {
    if (result.size() != 1) return false;
    std::string v = result.front();
    const bool approached = !v.empty() && v.back() == '+';
    if (approached) v.pop_back();
    if (!agreement::read_fraction(v, r.low)) return false;
    r.has_low = r.has_high = true;
    r.high = r.low;
    r.low_strict = r.high_strict = approached;
    if (approached) r.high.num += r.high.den;
    r.text = "least cost " + result.front();
    return true;
  }
  const size_t at = f.find("cost <");
  if (at == std::string::npos) return false;
  const bool strict = f.compare(at, 7, "cost <=") != 0;
  const size_t from = at + (strict ? 6 : 7);
  if (!agreement::read_fraction(f.substr(from, f.find(')', at) - from), r.high)) return false;
  r.has_high = true;
  r.high_strict = strict;
  r.text = f.substr(at, f.find(')', at) - at);
  return true;
}

bool within(const CostRange& r, const agreement::Fraction& c) {
  using agreement::less;
  using agreement::same;
  if (r.has_low && (less(c, r.low) || (r.low_strict && same(c, r.low)))) return false;
  if (r.has_high && (less(r.high, c) || (r.high_strict && same(c, r.high)))) return false;
  return true;
}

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

    // The environment keeps x from 0 for ever (t0 switches z off just
    // before t2 could bring x to 0, t1 and t2 take x to 1 and back to 2)
    // and the controller's t3 changes nothing: lost, although a run reaches
    // x == 0 at cost 1. A zone that replaced smaller ones was once updated
    // from their edges before its own successors were put, and won.
    {"priced game the environment keeps from the goal",
     "initially { int x = 2; int z = 1; }\n"
     "transition [control = u] t0 [2, 2] when (x != 1) { z = (z + 1) % 2; }\n"
     "transition [control = u] t1 [3, 4] when (x >= 1) { x = (x + 2) % 3; }\n"
     "transition [control = u] t2 [1, 2] when (z == 1) { x = (x + 1) % 3; }\n"
     "transition t3 [1, 3] when (true) { }\n"
     "cost_rate 1\n",
     &clock_cost_games,
     {},
     false,
     true,
     {
         {"control (x == 0)", "undefined", nullptr},
         {"mincost (x == 0)", "1", nullptr},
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
  // Traces to replay, per rewrite of the model; the cost ranges that the
  // cost-optimal schedules among them must reach.
  std::map<Rewrite, std::set<std::string>> traces;
  std::map<Rewrite, std::map<std::string, std::vector<CostRange>>> ranges;

  unsigned file = 0;
  for (const Representation& rep : *row.representations) {
    // One file per representation: each check of the table under every
    // convergence method and exploration order.
    std::string model = rewrite(row.model, rep.rewrite);
    struct Job {
      const Query* query;
      std::string options;
      bool schedule;
    };
    std::vector<Job> jobs;
    std::vector<const Query*> refusals;
    for (const Query& q : row.queries) {
      if (refused(row, rep, q)) {
        refusals.push_back(&q);
        continue;
      }
      for (const char* c : convergences) {
        if (!agreement::runs_under(rep, c, row.acyclic,
                                   std::string(q.formula).rfind("control", 0) == 0))
          continue;
        for (const char* o : orders) {
          // Schedules cost a replay in parametric or cost classes: the
          // default method and order print the trace as one, the others
          // print the firing sequence.
          const bool schedule = *c == '\0' && *o == '\0';
          std::string options =
              join_options({rep.options, row.options, c, o, schedule ? "timed_trace" : ""});
          const std::string listed = options.empty() ? "" : "[" + options + "]";
          if (!row.options_after)
            model += "check " + (listed.empty() ? "" : listed + " ") + q.formula + "\n";
          else
            model += "check " + std::string(q.formula) + (listed.empty() ? "" : " with " + listed) +
                     "\n";
          jobs.push_back({&q, options, schedule});
        }
      }
    }
    // A refused check ends its run: one run each.
    for (const Query* q : refusals) {
      const std::string options = join_options({rep.options, row.options});
      const std::string text = rewrite(row.model, rep.rewrite) + "check " +
                               (options.empty() ? "" : "[" + options + "] ") + q->formula + "\n";
      const agreement::Run run =
          agreement::run_tivak(dir, "refused" + std::to_string(file++), text);
      ++runs;
      ++checks;
      const std::string where = std::string(rep.name) + ", check " + q->formula;
      EXPECT_EQ(run.status, 1) << where << ": refused\n" << run.out;
      EXPECT_EQ(run.err.rfind("[error] ", 0), 0u) << where << ": " << run.err;
      EXPECT_TRUE(has(run.err, refusal_hint(row, rep, *q))) << where << ": " << run.err;
    }
    if (jobs.empty()) continue;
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

    // The schedules of a timed model with costs are cost-optimal.
    const bool cost_optimal = row.costs && rep.rewrite == Rewrite::none && !has(row.model, "speed");
    std::vector<std::string> names = row.parameters;
    if (rep.rewrite == Rewrite::free_parameter) names.push_back(unused_parameter);
    for (size_t k = 0; k < jobs.size(); ++k) {
      const Query& q = *jobs[k].query;
      const Answer& a = answers[k];
      const char* expected = rep.zones && q.zones_expected ? q.zones_expected : q.expected;
      const std::string where = std::string(rep.name) + ", check [" + jobs[k].options + "] " +
                                q.formula;
      ++checks;
      // Optima (least costs, extrema of values and clocks) compare as
      // text; a game on a model with costs answers with a cost too.
      const std::string f = q.formula;
      const bool mincost = f.rfind("min", 0) == 0 || f.rfind("max", 0) == 0 ||
                           (row.costs && f.rfind("control", 0) == 0);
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
      if (a.trace.empty()) continue;
      traces[rep.rewrite].insert(a.trace);
      CostRange r;
      if (cost_optimal && jobs[k].schedule && cost_range(q, a.result, r)) {
        r.text = where + ": " + r.text;
        ranges[rep.rewrite][a.trace].push_back(r);
      }
    }
  }

  // Every trace fires in a simulate job on the model it came from, time
  // scaled to make its dates integers; one file per rewrite and scale.
  for (const auto& [how, set] : traces) {
    for (const std::string& failure :
         agreement::replay_traces(dir, rewrite(row.model, how), set, file, runs, replayed,
                                  row.options))
      ADD_FAILURE() << failure;
  }

  // Every firing sequence is retimed; every schedule, of a trace or of a
  // retime job, fires with its fractional dates, at the cost it must reach.
  const std::string listed = *row.options == '\0' ? "" : "[" + std::string(row.options) + "] ";
  for (const auto& [how, set] : traces) {
    const std::string declarations = rewrite(row.model, how);
    std::set<std::string> sequences;
    for (const std::string& t : set) sequences.insert(agreement::rational_sequence(t, true));
    std::string model = declarations;
    for (const std::string& s : sequences) model += "retime " + listed + s + "\n";
    const agreement::Run retimed =
        agreement::run_tivak(dir, "retime" + std::to_string(file++), model);
    ++runs;
    EXPECT_EQ(retimed.status, 0) << "retime:\n" << model << retimed.err;
    EXPECT_EQ(retimed.err, "") << "retime:\n" << model;
    const std::vector<agreement::Retimed> found = agreement::retimed_schedules(retimed.out);
    EXPECT_EQ(found.size(), sequences.size()) << "retime:\n" << retimed.out;

    std::vector<std::string> schedules;
    std::vector<std::vector<CostRange>> needs;
    for (const std::string& t : set) {
      if (!has(t, "@")) continue;
      schedules.push_back(t);
      needs.push_back(ranges[how][t]);
    }
    for (const agreement::Retimed& r : found) {
      if (r.schedule == "the result is obtained in the initial state.") continue;
      schedules.push_back(r.schedule);
      needs.emplace_back();
      CostRange claimed;
      if (agreement::read_fraction(r.claimed_cost, claimed.low)) {
        // The cost an approached optimum's schedule says it has.
        claimed.has_low = claimed.has_high = true;
        claimed.high = claimed.low;
        claimed.text = "retime of " + r.schedule + ": claimed cost " + r.claimed_cost;
        needs.back().push_back(claimed);
      }
    }
    if (schedules.empty()) continue;
    model = declarations;
    for (const std::string& s : schedules)
      model += "simulate " + listed + agreement::rational_sequence(s, false) + "\n";
    const agreement::Run run = agreement::run_tivak(dir, "replay" + std::to_string(file++), model);
    ++runs;
    replayed += static_cast<unsigned>(schedules.size());
    EXPECT_EQ(run.status, 0) << "replay:\n" << model << run.err;
    EXPECT_EQ(run.err, "") << "replay:\n" << model;
    const std::vector<std::string> costs = agreement::simulated_costs(run.out);
    ASSERT_EQ(costs.size(), schedules.size()) << run.out;
    for (size_t k = 0; k < schedules.size(); ++k) {
      for (const CostRange& r : needs[k]) {
        agreement::Fraction c;
        ++checks;
        EXPECT_TRUE(agreement::read_fraction(costs[k], c) && within(r, c))
            << r.text << ": the schedule " << schedules[k] << " costs " << costs[k];
      }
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
