#pragma once
// Helpers of the agreement suite: running the tivak binary on a generated
// model, cutting its output into one answer per check, reading a printed
// parameter constraint back as a polyhedron, and preparing the simulate jobs
// that replay a printed trace.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "numeric/polyhedron.hpp"

namespace agreement {

// What one run of the binary left.
struct Run {
  std::string out, err;
  int status = 0;     // 124 when the run was killed at its time limit
  double seconds = 0;  // wall-clock time of the run
};

// Writes `model` to `dir`/`file` and runs the binary on it with -m, killed
// after `limit` seconds (two minutes by default).
Run run_tivak(const std::string& dir, const std::string& file, const std::string& model,
              unsigned limit = 120);

// A fresh directory under the temporary folder, removed by remove_dir.
std::string make_temp_dir();
void remove_dir(const std::string& dir);

// The stand-in of a representation or method that is not built yet: its
// run ends on the standard error stream with "[error] ... not available yet".
bool not_available_yet(const Run& run);

// The answer of one check: its result lines (verdict, constraint, or
// optimum, with any approximation note; warnings and the note on integer
// solutions left out) and its trace line
// without "Trace: " (empty for "No trace.", for a result obtained in the
// initial state and for a game's strategy, which takes the trace's place;
// warnings on the lines before the trace line are skipped).
struct Answer {
  std::vector<std::string> result;
  std::string trace;
};

// The answers of the checks of one run, in file order; false with `why` set
// when the output does not have that shape.
bool split_answers(const std::string& out, std::vector<Answer>& answers, std::string& why);

// Reads a printed parameter constraint ("true", "false", lines "p in [a, b[",
// linear constraints such as "-a + b >= 0", disjuncts separated by "or")
// over the named parameters, every one of them non-negative. False with
// `why` set when a line cannot be read.
bool read_constraint(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                     tivak::Polyhedron& result, std::string& why);

// Both inclusions through the complement.
bool same_set(const tivak::Polyhedron& a, const tivak::Polyhedron& b);

// The lines of a text, without their ends.
std::vector<std::string> lines_of(const std::string& text);
bool starts_with(const std::string& s, const char* prefix);

// The model's declarations: every line before the first analysis.
std::string declarations(const std::string& model);

// A printed trace ("a, b" or the schedule "a@1, b@3/2") as the firing
// sequence of a simulate or retime job with the dates as printed (a
// fraction is a quotient date, "a" @ 3/2); a date that is not a number is
// left out, and so are all of them with `undated`.
std::string rational_sequence(const std::string& trace, bool undated);

// Whether the discrete states reachable from `init` by firing transitions
// 0 ... count - 1 in any order form a graph without cycle (a self-loop is
// one): the models of a random test on which "passed=off" ends. `fire`(t,
// s, next) puts in next the state after t fires in s and says whether t is
// enabled in s.
using FireDiscrete =
    std::function<bool(size_t t, const std::vector<int>& s, std::vector<int>& next)>;
bool discrete_acyclic(const std::vector<int>& init, size_t count, const FireDiscrete& fire);

// The transition names of a printed trace ("a, b" or "a@1, b@3/2").
std::vector<std::string> trace_names(const std::string& trace);

// A rational "n" or "n/d" (d > 0), read from a printed value.
struct Fraction {
  long num = 0, den = 1;
};
bool read_fraction(const std::string& text, Fraction& f);
// a < b, and a == b.
bool less(const Fraction& a, const Fraction& b);
bool same(const Fraction& a, const Fraction& b);

// The cost each simulate job of a run printed (the "cost: " line of the
// state reached), one entry per "[info] Firing " header in file order; ""
// where the job printed none.
std::vector<std::string> simulated_costs(const std::string& out);

// What a retime job printed: its schedule and, when the least cost is only
// approached, the cost the schedule claims ("" otherwise).
struct Retimed {
  std::string schedule, claimed_cost;
};
// One entry per "[info] Retiming " header in file order.
std::vector<Retimed> retimed_schedules(const std::string& out);

// A printed trace ("a, b" or the schedule "a@1, b@3/2") as the firing
// sequence of a simulate job on the model with time scaled by `scale`, the
// least common multiple of the dates' denominators: "a @ 2, b @ 3". A date
// that is not a number (a parametric one) is left out: that firing is then
// replayed without a date.
std::string firing_sequence(const std::string& trace, long& scale);

// The declarations with every integer of the firing intervals and of the
// parameter constraint multiplied by `scale`; the cost rate and transition
// costs are kept (they change no firing).
std::string scaled_declarations(const std::string& model, long scale);

}  // namespace agreement
