#pragma once
// Checks of one model under every representation of a list, every
// convergence method that applies and both exploration orders, one run of
// the binary per representation. Shared by the suites that compare such
// answers with a reference (an oracle, or state classes).

#include <map>
#include <set>
#include <string>
#include <vector>

#include "agreement/representations.hpp"
#include "agreement/runner.hpp"

namespace agreement {

// One check's answer: the formula's index, the options it ran with.
struct Checked {
  const Representation* representation;
  size_t formula;
  std::string options;
  Answer answer;
};

// What check_everywhere leaves: the answers in order, the printed traces by
// rewrite (for replay_traces), one message per run that did not end cleanly
// or could not be read, and the counts of files written and runs made.
struct Checks {
  std::vector<Checked> answers;
  std::map<Rewrite, std::set<std::string>> traces;
  std::vector<std::string> failures;
  unsigned file = 0, runs = 0;
};

// Every formula checked on `declarations` (rewritten for each
// representation) in `dir`; the default method and order print their
// traces as schedules (timed_trace). A representation not built yet is
// skipped; a check it refuses (refuses_held_at_instant) runs alone, and a
// failure is counted unless it ends with that refusal.
Checks check_everywhere(const std::string& dir, const std::string& declarations,
                        const std::vector<std::string>& formulas,
                        const std::vector<Representation>& representations, bool acyclic);

// The traces replayed in simulate jobs (replay_traces); one message per
// replay that did not end cleanly.
std::vector<std::string> replay_all(const std::string& dir, const std::string& declarations,
                                    Checks& checks);

}  // namespace agreement
