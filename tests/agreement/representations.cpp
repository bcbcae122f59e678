/*
 * Supplies what is needed to put one model through several state-space representations and compare
 * the answers. Each table entry names a representation, the option that selects it and the rewrite
 * the model text needs first. The helpers turn an entry into a run: one rewrites the model line by
 * line, one joins options, and two decide from the entry's flags whether a convergence option or a
 * formula applies. Timed traces take a separate path: they are grouped by time scale and fed back
 * as simulate jobs. Nothing here keeps state between calls; counters belong to the caller.
 */
#include "agreement/representations.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "agreement/runner.hpp"

namespace agreement {

namespace lists {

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
// One timed model reaches all these engines through its rewrite: speed_one leads to the polyhedral
// entries, free_parameter to the parametric and pdbm ones. Entries flagged polyhedral are left out
// of passed=eq and passed=hash by runs_under.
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
// These models have parameters already, so no entry needs free_parameter; only the polyhedral ones
// are rewritten.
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
// The flags do not simply follow the options: "polyhedral cost zones" passes "zones" yet has its
// zones flag unset, and the helpers below read the flag, not the option.
const std::vector<Representation> timed_costs = {
    {"split cost classes", "", Rewrite::none, false, false},
    {"cost_mode=optim", "cost_mode=optim", Rewrite::none, false, false},
    {"cost_mode=poly", "cost_mode=poly", Rewrite::none, false, false},
    {"cost_mode=global", "cost_mode=global", Rewrite::none, false, false},
    {"backward zones", "zones", Rewrite::none, true, false},
    {"polyhedral cost classes", "", Rewrite::speed_one, false, false},
    // Its least costs come from the forward search, as the classes' do.
    {"polyhedral cost zones", "zones", Rewrite::speed_one, false, true},
    {"parametric cost classes", "", Rewrite::free_parameter, false, false},
    {"parametric cost zones", "zones", Rewrite::free_parameter, false, true},
};
const std::vector<Representation> stopwatch_costs = {
    {"polyhedral cost classes", "", Rewrite::none, false, false},
    {"polyhedral cost zones", "zones", Rewrite::none, false, true},
    {"parametric polyhedral cost classes", "", Rewrite::free_parameter, false, false},
    {"parametric polyhedral cost zones", "zones", Rewrite::free_parameter, false, true},
};

// A game on a timed model with costs is played on backward cost zones
// whatever the options; with "zones", mincost is the backward search.
const std::vector<Representation> timed_cost_games = {
    {"games, split cost classes", "", Rewrite::none, false, false},
    {"games, backward zones", "zones", Rewrite::none, true, false},
    {"games, polyhedral cost zones", "zones", Rewrite::speed_one, true, true, true},
};

// The same without the stopwatch rewrite: polyhedral cost zones need not
// end where the environment can loop for ever.
const std::vector<Representation> clock_cost_games = {
    {"games, split cost classes", "", Rewrite::none, false, false},
    {"games, backward zones", "zones", Rewrite::none, true, false},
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

}  // namespace lists

// The empty first entry stands for passing no option, and join_options drops it. runs_under
// compares against these exact spellings, so a change here must be made there too.
const char* const convergences[5] = {"", "passed=eq", "passed=hash", "passed=rinc", "passed=off"};
const char* const orders[2] = {"", "exploration=bf"};

// Used as both bounds of the added transition, which makes its interval a single parametric point.
const char* const unused_parameter = "unused_delay";

// Works on text, so it depends on layout: declarations must start in the first column with exactly
// the spacing matched below. Lines that match nothing are copied unchanged.
std::string rewrite(const std::string& model, Rewrite how) {
  if (how == Rewrite::none) return model;
  std::istringstream in(model);
  std::string line, out;
  bool added = false;
  while (std::getline(in, line)) {
    if (how == Rewrite::speed_one) {
      if (line.rfind("initially { ", 0) == 0) {
        // Position 12 is just past "initially { ", so the variable is declared ahead of the
        // model's own.
        line.insert(12, "int one = 1; ");
      } else if (line.rfind("transition [", 0) == 0) {
        // This case must be tested before the plain "transition " one, which would match too and
        // add a second bracket. "transition [priority = 2] a" becomes "transition [speed = one,
        // priority = 2] a".
        line.insert(12, "speed = one, ");
      } else if (line.rfind("transition ", 0) == 0) {
        line.insert(11, "[speed = one] ");
      }
    } else if (!added && line.rfind("cost_rate", 0) == 0) {
      // The guard is false, so the transition never fires and only brings the parameter into the
      // model. It goes in once, ahead of the first cost_rate line.
      out += std::string("transition unused [") + unused_parameter + ", " + unused_parameter +
             "] when (false) { }\n";
      added = true;
    }
    out += line + "\n";
  }
  // Without a cost_rate line the transition has not been added yet, so it goes at the end.
  if (how == Rewrite::free_parameter && !added)
    out += std::string("transition unused [") + unused_parameter + ", " + unused_parameter +
           "] when (false) { }\n";
  return out;
}

// Empty parts leave no stray comma: "zones", "" and "exploration=bf" give "zones, exploration=bf".
// All parts empty give an empty string.
std::string join_options(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) {
    if (*p == '\0') continue;
    if (!s.empty()) s += ", ";
    s += p;
  }
  return s;
}

// Expects a single convergence option, not a joined list, since it compares whole strings. With
// passed=off, only acyclic models are accepted.
bool runs_under(const Representation& rep, const std::string& convergence, bool acyclic,
                bool game) {
  if (rep.games_only && !game) return false;
  if (!acyclic && convergence == "passed=off") return false;
  return !(rep.polyhedral && (convergence == "passed=eq" || convergence == "passed=hash"));
}

// Makes one run per distinct time scale, because all jobs of a run share the declarations scaled
// for it. The three counters are added to, never reset, so a caller can carry them across calls,
// and file keeps the run names distinct.
std::vector<std::string> replay_traces(const std::string& dir, const std::string& declarations,
                                       const std::set<std::string>& traces, unsigned& file,
                                       unsigned& runs, unsigned& replayed,
                                       const std::string& options) {
  std::map<long, std::vector<std::string>> by_scale;
  for (const std::string& t : traces) {
    long scale = 1;
    // This call sets scale, so it has to finish before scale is used as the key. Delays in halves
    // give scale 2, and the trace joins the others of scale 2.
    const std::string seq = firing_sequence(t, scale);
    by_scale[scale].push_back(seq);
  }
  std::vector<std::string> failures;
  for (const auto& [scale, seqs] : by_scale) {
    std::string model = scaled_declarations(declarations, scale);
    const std::string job = options.empty() ? "simulate " : "simulate [" + options + "] ";
    for (const std::string& s : seqs) model += job + s + "\n";
    const Run run = run_tivak(dir, "replay" + std::to_string(file++), model);
    ++runs;
    replayed += static_cast<unsigned>(seqs.size());
    // A run passes on exit status 0 with nothing on the error output. The message carries the
    // whole model so that the failure can be reproduced.
    if (run.status != 0 || !run.err.empty())
      failures.push_back("replay, time scaled by " + std::to_string(scale) + ": exit status " +
                         std::to_string(run.status) + "\n" + model + run.err);
  }
  return failures;
}

// Can return true only for AF or EG with a "[" or "@" bound, on an entry whose zones flag is unset
// and which is not one of the two plain ones, matched by exact name.
bool refuses_held_at_instant(const std::string& model, const Representation& rep,
                             const std::string& formula) {
  const bool bounded = formula.rfind("AF [", 0) == 0 || formula.rfind("EG [", 0) == 0 ||
                       formula.rfind("AF @", 0) == 0 || formula.rfind("EG @", 0) == 0;
  const std::string name = rep.name;
  const bool plain_classes = name == "state classes" || name == "discrete states";
  if (!bounded || rep.zones || plain_classes) return false;
  // The priority of each transition of the model, 0 when it has none.
  std::vector<long> values;
  std::istringstream lines(model);
  std::string line;
  while (std::getline(lines, line)) {
    // A transition that is never enabled holds nothing back.
    if (line.rfind("transition ", 0) != 0 || line.find("when (false)") != std::string::npos)
      continue;
    long v = 0;
    const size_t at = line.find("priority = ");
    if (at != std::string::npos) {
      // The number starts 11 characters on, the length of "priority = ".
      const char* start = line.c_str() + at + 11;
      char* end = nullptr;
      v = std::strtol(start, &end, 10);
      // Anything but a plain integer closed by "]" or "," cannot be compared here, so it counts as
      // a refusal: "priority = 1 + k]" stops at the space and returns true.
      if (end == start || (*end != ']' && *end != ',')) return true;
    }
    values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  for (size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] > values.front()) return true;
  return false;
}

}  // namespace agreement
