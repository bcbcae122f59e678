/*
 * Gathers the accepted checks of one representation into a single model text, runs it once, and
 * pairs answers with checks by position. A run that fails or cannot be read leaves a message and
 * none of its answers, and the loop moves on to the next representation. Replay comes second: it
 * takes the Checks filled here and must get the same declarations, because it rewrites them again
 * to rebuild the model each trace came from.
 */
#include "agreement/every_representation.hpp"

namespace agreement {

Checks check_everywhere(const std::string& dir, const std::string& declarations,
                        const std::vector<std::string>& formulas,
                        const std::vector<Representation>& representations, bool acyclic) {
  Checks checks;
  for (const Representation& rep : representations) {
    const std::string rewritten = rewrite(declarations, rep.rewrite);
    std::string model = rewritten;
    auto check_line = [](const std::string& options, const std::string& formula) {
      return "check " + (options.empty() ? "" : "[" + options + "] ") + formula + "\n";
    };
    std::vector<Checked> jobs;
    for (size_t f = 0; f < formulas.size(); ++f) {
      // A refused check ends its run: one run of its own.
      if (refuses_held_at_instant(rewritten, rep, formulas[f])) {
        const Run refusal = run_tivak(dir, "refused" + std::to_string(checks.file++),
                                      rewritten + check_line(rep.options, formulas[f]));
        ++checks.runs;
        if (refusal.status != 1 ||
            refusal.err.find("cannot follow this model's priorities") == std::string::npos)
          checks.failures.push_back(std::string(rep.name) + ": not refused: " + formulas[f] +
                                    "\n" + refusal.out + refusal.err);
        continue;
      }
      for (const char* c : convergences) {
        if (!runs_under(rep, c, acyclic, false)) continue;
        for (const char* o : orders) {
          const bool schedule = *c == '\0' && *o == '\0';
          const std::string options =
              join_options({rep.options, c, o, schedule ? "timed_trace" : ""});
          model += check_line(options, formulas[f]);
          // Pushed in step with the check line above, so jobs[k] belongs to the k-th answer. The
          // index f is stored because refused formulas leave gaps: if formula 0 is refused,
          // jobs[0] holds f = 1. The pointer refers to the caller's vector, which must outlive the
          // returned Checks.
          jobs.push_back({&rep, f, options, {}});
        }
      }
    }
    // Empty when each formula was refused or no method applies; the model then has no check to
    // run.
    if (jobs.empty()) continue;
    const Run run = run_tivak(dir, "check" + std::to_string(checks.file++), model);
    ++checks.runs;
    if (not_available_yet(run)) continue;
    if (run.status != 0 || !run.err.empty()) {
      checks.failures.push_back(std::string(rep.name) + ": exit status " +
                                std::to_string(run.status) + "\n" + run.err);
      continue;
    }
    std::vector<Answer> answers;
    std::string why;
    // The equal count is what makes indexing answers by job valid below.
    if (!split_answers(run.out, answers, why) || answers.size() != jobs.size()) {
      checks.failures.push_back(std::string(rep.name) + ": unreadable output (" + why + ")\n" +
                                run.out);
      continue;
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
      jobs[k].answer = answers[k];
      // Representations sharing a rewrite share one set, so identical traces are replayed once.
      if (!answers[k].trace.empty()) checks.traces[rep.rewrite].insert(answers[k].trace);
      checks.answers.push_back(jobs[k]);
    }
  }
  return checks;
}

std::vector<std::string> replay_all(const std::string& dir, const std::string& declarations,
                                    Checks& checks) {
  std::vector<std::string> failures;
  unsigned replayed = 0;
  for (const auto& [how, set] : checks.traces) {
    // Passing checks.file continues the numbering after the files already written.
    for (const std::string& f : replay_traces(dir, rewrite(declarations, how), set, checks.file,
                                              checks.runs, replayed))
      failures.push_back(f);
  }
  return failures;
}

}  // namespace agreement
