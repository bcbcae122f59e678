#pragma once
// The representations of the agreement suite: how each one is reached (job
// options and a rewrite of the model that changes nothing of its
// behaviour), which of them apply to each kind of model, which convergence
// methods and orders a check runs under, and the replay of printed traces
// in simulate jobs.

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace agreement {

// How a representation rewrites the model.
enum class Rewrite { none, speed_one, free_parameter };

struct Representation {
  const char* name;
  const char* options;  // job options, may be empty
  Rewrite rewrite;
  bool zones;  // reads priorities as clock zones do
  // Polyhedral states serve "passed=eq" and "passed=hash" with the merge
  // list of the default method (VSSPoly::init_passed, which no polyhedral
  // class overrides): those runs would repeat the default's.
  bool polyhedral;
  // Only the games ("control") run on it.
  bool games_only = false;
};

namespace lists {
// Described where they are defined.
extern const std::vector<Representation> untimed;
extern const std::vector<Representation> untimed_costs;
extern const std::vector<Representation> timed;
extern const std::vector<Representation> parametric;
extern const std::vector<Representation> stopwatch;
extern const std::vector<Representation> timed_costs;
extern const std::vector<Representation> stopwatch_costs;
extern const std::vector<Representation> timed_cost_games;
extern const std::vector<Representation> clock_cost_games;
extern const std::vector<Representation> timed_games;
}  // namespace lists

// The convergence methods (default merge first) and the exploration orders
// (default first).
extern const char* const convergences[5];
extern const char* const orders[2];

// The parameter and the transition of the free-parameter rewrite.
extern const char* const unused_parameter;

// The model rewritten for a representation: every transition gets the speed
// of a variable that holds 1, or the model gets a transition that is never
// enabled with the free parameter `unused_parameter` in its interval. Both
// keep the behaviour of a timed model; an untimed one (every interval
// [0, inf)) would become timed, where letting time pass for ever counts.
std::string rewrite(const std::string& model, Rewrite how);

// The non-empty parts, separated by ", ".
std::string join_options(std::initializer_list<const char*> parts);

// Whether the program refuses the bounded inevitability `formula` (AF or
// EG with an interval) of `model` under `rep`: polyhedral and parametric
// classes (every class but the state classes of a timed model) cannot follow a priority chain through
// firings at one instant, three transitions a, u, b with priority(a) <
// priority(u) <= priority(b) (or a priority that is not a number), among
// the transitions whose guard is not false.
bool refuses_held_at_instant(const std::string& model, const Representation& rep,
                             const std::string& formula);

// Whether a check runs under `rep` with the convergence method `convergence`:
// "passed=off" ends only on an acyclic state graph, polyhedral states serve
// "passed=eq" and "passed=hash" with the default method, and a
// representation of games runs games only.
bool runs_under(const Representation& rep, const std::string& convergence, bool acyclic,
                bool game);

// Fires every printed trace (a firing sequence or a schedule) in simulate
// jobs on `declarations`, time scaled to make its dates integers, one file
// per scale in `dir` (named from `file`, which counts up), each job with
// `options` (none when empty). One message per run that did not end
// cleanly; `runs` and `replayed` count up.
std::vector<std::string> replay_traces(const std::string& dir, const std::string& declarations,
                                       const std::set<std::string>& traces, unsigned& file,
                                       unsigned& runs, unsigned& replayed,
                                       const std::string& options = "");

}  // namespace agreement
