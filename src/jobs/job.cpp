/*
 * Turns a job's options into settings, derives its computation mode and drives its run.
 * option_table serves three readers: the name lookup, the warning about values without effect, and
 * apply_options, which runs the matching functions on the settings. Constructing a job, nested
 * ones included, also points the process-wide cts at its model. The mode must be set before
 * print_settings, which execute calls just before the derived class's run. The numbers stored for
 * the convergence and cost method options index the text arrays that print_settings reads.
 */
#include "jobs/job.hpp"

#include <cassert>
#include <iostream>
#include <string>
#include <vector>

#include "bytecode/execution_stack.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "jobs/initial_state.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "states/pstate.hpp"
#include "states/vsstate.hpp"

namespace tivak {

namespace {

// Reads an unsigned 32-bit decimal number; false (field untouched) when the
// text is empty, not made of digits only, or too large.
bool read_number(const std::string& text, uint32_t& field) {
  // UINT32_MAX, 4294967295, has ten digits, so longer texts are refused before the loop. This
  // keeps v far below the 64-bit limit, and it also refuses padded numbers such as 00000000007,
  // which has eleven characters.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still be too large: 4294967296 gets through the loop and is refused here,
  // before the field is written.
  if (v > UINT32_MAX) return false;
  field = static_cast<uint32_t>(v);
  return true;
}

using S = JobSettings;
using V = const std::string&;

// Names need to be unique: apply_options would run both rows of a repeated name, while
// ignored_option_value would judge the value by the last one.
const std::vector<JobOption> option_table = {
    {"rs", OptionKind::Flag, "", "off", "visit the successors of discrete states in shuffled order",
     [](S& s, V) { s.rs = true; }},
    {"params", OptionKind::Choice, "integer", "real", "integer-valued parameters",
     [](S& s, V v) {
       if (v == "integer") s.integer_params = true;
     }},
    {"ip", OptionKind::Flag, "", "real", "integer-valued parameters",
     [](S& s, V) { s.integer_params = true; }},
    {"ihc", OptionKind::Flag, "", "off", "convergence of parametric classes through integer hulls",
     [](S& s, V) { s.ihc = true; }},
    {"exploration", OptionKind::Choice, "bf", "depth-first", "breadth-first exploration",
     [](S& s, V v) {
       if (v == "bf") s.exploration = 0;
     }},
    {"passed", OptionKind::Choice, "eq|off|hash|rinc", "merge on common markings",
     "convergence: equality, off, merge with hash table, inclusion plus reverse inclusion",
     [](S& s, V v) {
       // The numbers are positions in convergence_texts: hash is 3, off is 4. The default named in
       // this row, merging on common markings, is position 2 and has no value of its own here.
       if (v == "eq") s.convergence = 0;
       else if (v == "off") s.convergence = 4;
       else if (v == "hash") s.convergence = 3;
       else if (v == "rinc") s.convergence = 5;
     }},
    {"eq", OptionKind::Flag, "", "merge on common markings", "convergence by equality",
     [](S& s, V) { s.convergence = 0; }},
    {"poly_reduction", OptionKind::Choice, "off", "on", "merge storages take the plain union",
     [](S& s, V v) {
       if (v == "off") s.poly_reduction = false;
     }},
    {"nored", OptionKind::Flag, "", "on", "merge storages take the plain union",
     [](S& s, V) { s.poly_reduction = false; }},
    {"restrict", OptionKind::Flag, "new", "off",
     "restrict the exploration by the parameter constraint found so far (\"new\": second variant)",
     [](S& s, V v) {
       // Both forms set restrict. "new" trades restrict_stored for restrict_new, so
       // restrict_stored is set first and cleared again for the variant.
       s.restrict = true;
       s.restrict_stored = true;
       if (v == "new") {
         s.restrict_stored = false;
         s.restrict_new = true;
       }
     }},
    {"pdbm", OptionKind::Flag, "split", "off",
     "parametric DBMs for time with parameters (\"split\": split parametric DBMs)",
     [](S& s, V v) {
       // "split" adds to pdbm and does not replace it; print_settings, for one, tests pdbm first
       // and split after it.
       s.pdbm = true;
       if (v == "split") s.split = true;
     }},
    {"no_abstract", OptionKind::Flag, "", "off", "no abstraction of states",
     [](S& s, V) { s.no_abstract = true; }},
    {"zones", OptionKind::Flag, "", "off", "clock zones instead of state classes",
     [](S& s, V) { s.zones = true; }},
    {"quiet", OptionKind::Flag, "", "off", "no header, termination warnings or simulation details",
     [](S& s, V) { s.quiet = true; }},
    {"verbose", OptionKind::Flag, "", "off", "settings summary, time and memory report",
     [](S& s, V) { s.verbose = true; }},
    {"simplify", OptionKind::Flag, "", "off", "simplify parametric results in context",
     [](S& s, V) { s.simplify = true; }},
    {"utility", OptionKind::Flag, "", "off", "traces keep the utility transitions",
     [](S& s, V) { s.utility = true; }},
    {"bn", OptionKind::Number, "", "1",
     "bound the coefficients of parametric constraints by the value",
     [](S& s, V v) {
       // The flag is set even when the value cannot be read; the bound then keeps its earlier
       // value. The "bnc" row writes the same field, so bn 5 with bnc 9 leaves both flags on and a
       // bound of 9.
       s.bn = true;
       read_number(v, s.coeff_bound);
     }},
    {"bnc", OptionKind::Number, "", "1",
     "bound the coefficients of the polyhedra used for convergence by the value",
     [](S& s, V v) {
       s.bnc = true;
       read_number(v, s.coeff_bound);
     }},
    {"no_trace", OptionKind::Flag, "", "off", "do not print the trace or strategy",
     [](S& s, V) { s.no_trace = true; }},
    {"timed_trace", OptionKind::Flag, "", "off", "print the trace as a schedule of firing dates",
     [](S& s, V) { s.timed_trace = true; }},
    {"absolute", OptionKind::Flag, "", "off", "schedules give absolute dates instead of delays",
     [](S& s, V) { s.absolute = true; }},
    {"ntraces", OptionKind::Number, "", "1", "number of traces a search records",
     [](S& s, V v) { read_number(v, s.ntraces); }},
    {"neg_costs", OptionKind::Flag, "", "refused", "accept negative costs and cost rates",
     [](S& s, V) { s.nonneg_costs = false; }},
    {"cost_mode", OptionKind::Choice, "optim|poly|split|global", "split",
     "cost method: ad hoc cost expressions, polyhedral, simple (split), one absolute-time DBM",
     [](S& s, V v) {
       // The stored numbers index cost_method_texts and do not follow the order of the listed
       // values: global is stored as 2 and split as 3.
       if (v == "optim") s.cost_mode = 1;
       else if (v == "poly") s.cost_mode = 0;
       else if (v == "split") s.cost_mode = 3;
       else if (v == "global") s.cost_mode = 2;
     }},
    {"hpa", OptionKind::Flag, "sc", "off",
     "reachability guided by an abstraction graph (\"sc\": built with state classes)",
     [](S& s, V v) {
       s.hpa = true;
       if (v == "sc") s.hpa_sc = true;
     }},
    {"unknown", OptionKind::Choice, "explore", "disabled",
     "a guard of unknown value enables its transition",
     [](S& s, V v) {
       if (v == "explore") s.explore_unknown = true;
     }},
    {"nodes", OptionKind::Choice, "out", "inside", "graph output prints the states after the graph",
     [](S& s, V v) {
       if (v == "out") s.nodes_inside = false;
     }},
};

}  // namespace

const std::vector<JobOption>& job_option_table() { return option_table; }

bool is_job_option(const std::string& name) {
  for (const JobOption& option : option_table) {
    if (name == option.name) return true;
  }
  return false;
}

// Finds the row, then tests the value by the row's kind without touching any settings.
std::string ignored_option_value(const std::string& name, const std::string& value) {
  const JobOption* option = nullptr;
  for (const JobOption& o : option_table)
    if (name == o.name) option = &o;
  if (option == nullptr || value.empty()) return "";
  if (option->kind == OptionKind::Number) {
    uint32_t number = 0;
    // The Number rows of the table use the same reader, so the warning appears exactly when the
    // row would leave its field alone.
    if (read_number(value, number)) return "";
    return "Ignored value of option " + name + ": " + value + " (expected a number below 2^32)";
  }
  // The listed values, "a, b or c".
  std::vector<std::string> listed;
  const std::string values = option->values;
  // Splits at the bars. With no bar left, the piece runs to the end and start moves one past it,
  // which ends the loop. An empty text gives no piece, so listed stays empty.
  for (size_t start = 0; start < values.size();) {
    size_t bar = values.find('|', start);
    if (bar == std::string::npos) bar = values.size();
    listed.push_back(values.substr(start, bar - start));
    start = bar + 1;
  }
  for (const std::string& v : listed)
    if (v == value) return "";
  std::string expected;
  // Commas go between the pieces and "or" before the last: "eq|off|hash|rinc" becomes "eq, off,
  // hash or rinc", and a single piece stands alone.
  for (size_t i = 0; i < listed.size(); ++i)
    expected += (i == 0 ? "" : i + 1 == listed.size() ? " or " : ", ") + listed[i];
  std::string text = "Ignored value of option " + name + ": " + value + " (";
  // A Choice needs one of its values, whereas a Flag also works without one. For restrict with the
  // value old, the text ends in "expected new or no value".
  if (option->kind == OptionKind::Choice) return text + "expected " + expected + ")";
  if (listed.empty()) return text + "the option takes no value)";
  return text + "expected " + expected + " or no value)";
}

void apply_options(JobSettings& settings, const OptionsMap& options) {
  // The walk follows the table and not the map, whose keys are sorted alphabetically. Given "eq"
  // and "passed" with off, the map would visit eq first; the table applies passed (4), then eq
  // (0), and equality stands.
  for (const JobOption& option : option_table) {
    auto it = options.find(option.name);
    if (it != options.end()) option.apply(settings, it->second);
  }
}

// The options go last, over the values read from the model. The mode is not computed here, since
// compute_mode calls pure virtual methods that a derived class supplies and that this constructor
// cannot reach.
Job::Job(uint32_t id, CTS* model, const OptionsMap& options) : id_(id), model_(model) {
  assert(model_);
  cts = model;
  has_cost = model_->has_cost();
  // Read off the model as written, before a property instruments it (a
  // bound gives the transitions stand-in deadlines); every mode reads it,
  // the discrete one too, since a schedule replays in classes.
  untimed_priorities = model_->has_priorities() && model_->own_transitions_untimed();
  set_options(options);
}

// The copied settings bring along the other job's guide pointer, which is dropped; LEU::eval sets
// one on its nested job after construction. The site is not copied and starts default-constructed.
Job::Job(const Job& other, CTS* model)
    : Printable(other), JobSettings(other), id_(other.id_), model_(model) {
  cts = model;
  guide = nullptr;
}

// Defined here because the header merely declares CTS, and unique_ptr needs the complete type to
// delete the model.
Job::~Job() = default;

void Job::set_options(const OptionsMap& options) { apply_options(*this, options); }

// Starts afresh from the model's mode, so repeated calls do not add up. Parameters take a discrete
// model from 0 to 3 whether or not the job needs time; a hybrid one goes from 2 to 4, and 4 stays.
void Job::compute_mode() {
  mode = model_->computation_mode();
  if (needs_time() && mode == 0) mode = 1;
  if (uses_parameters() && mode != 4) mode = (mode == 2) ? 4 : 3;
}

namespace {

const char* const mode_names[] = {"discrete only", "time", "hybrid", "time with parameters",
                                  "hybrid with parameters"};

// Indexed by cost_mode, and read in mode 1 without zones; print_settings has fixed texts for the
// other cases.
const char* const cost_method_texts[] = {
    "cost state classes.", "cost state classes with ad hoc cost expressions.",
    "a big absolute time DBM.", "simple cost state classes."};

const char* const convergence_texts[] = {
    "equality.", "inclusion.", "merge on common markings.", "merge with hash table.",
    "off.", "inclusion plus reverse inclusion."};

}  // namespace

namespace {

// Without extrapolation the clock of a transition that sets no deadline
// (no upper end, or an interval without a date) grows without end while
// the transition stays enabled, and zones that differ only there never
// cover each other. Where every transition has a deadline, every clock
// stays below the largest upper end and the zones are finitely many.
// Bounds over timing parameters may leave an interval empty.
void warn_zones_without_extrapolation(const CTS& model) {
  for (auto t = model.transitions_begin(); t != model.transitions_end(); ++t) {
    const TimeInterval& interval = t->interval();
    if (!interval.upper_infinite()) {
      if (!interval.may_be_empty()) continue;
      // An interval that may be empty is evaluated when both its ends are constant, with the
      // model's constant image as memory. Otherwise its emptiness is not settled here and the
      // warning is given.
      const bool constant = interval.lower().is_constant_memory() &&
                            interval.upper().is_constant_memory();
      if (constant && !interval.is_empty(nullptr, model.constant_image())) continue;
    }
    warning("Clock zones without extrapolation: no (theoretical) termination guarantee");
    return;
  }
}

}  // namespace

// The summary depends on verbose and the warnings on quiet and no_warnings, so a job that is both
// verbose and quiet prints its settings but no warnings.
void Job::print_settings() const {
  assert(mode <= 4);
  if (verbose) {
    std::string line = std::string("Computation mode is ") + mode_names[mode];
    if (mode == 3 && pdbm) line += split ? " with split parametric DBMs" : " with parametric DBMs";
    info(line);
    if (is_parametric())
      info(std::string("Parameters are ") + (integer_params ? "integer-valued" : "real-valued"));
    for (auto p = model_->parameters_begin(); p != model_->parameters_end(); ++p) {
      int32_t value = 0;
      if (p->is_constant(value))
        info("Parameter " + p->name() + " must be equal to " + std::to_string(value));
    }
    if (has_cost) {
      std::string method;
      if (mode == 0) method = "untimed cost value.";
      else if (mode == 1 && zones) method = "the backward algorithm with zones.";
      else if (mode == 1) {
        assert(cost_mode >= 0 && cost_mode <= 3);
        method = cost_method_texts[cost_mode];
      } else method = "cost state classes.";
      info("Infimum cost computation uses " + method);
    } else {
      info(std::string("Computation method is ") + (zones ? "clock zones." : "state classes."));
    }
    assert(convergence >= 0 && convergence <= 5);
    // Cost zones and jobs with control report the reverse inclusion text whatever the convergence
    // option says.
    const char* convergence_text =
        ((has_cost && zones) || control) ? convergence_texts[5] : convergence_texts[convergence];
    info(std::string("Convergence method is ") + convergence_text);
    if (speeds_breadth_first)
      info("Exploration is breadth-first (transition speeds different from 1).");
  }
  if (no_warnings || quiet) return;
  if (mode == 2 || mode == 4)
    warning("Transition speeds different from 1: no (theoretical) termination guarantee");
  if (is_parametric()) {
    // At most one of these is printed. Real-valued parameters without ihc are warned about even
    // when bounded; with integer values or ihc, bounded parameters silence the warning. When both
    // are set and the parameters are unbounded, the integer text is chosen.
    if (!integer_params && !ihc)
      warning("Real-valued parameters: no (theoretical) termination guarantee");
    else if (!model_->params_bounded() && integer_params)
      warning("Integer-valued parameters but not bounded: no (theoretical) termination guarantee");
    else if (!model_->params_bounded())
      warning(
          "Convergence using integer hulls but parameters are not bounded: no (theoretical) "
          "termination guarantee");
  }
  // The table is asked which state would be built, because zones is just one of the settings that
  // take part in that choice.
  if (no_abstract && mode != 0 && builds_clock_zones(choose_initial_state(*this, model_->nparams())))
    warn_zones_without_extrapolation(*model_);
}

// The summary is printed before run, so the mode and the options must be final when this is
// called.
void Job::execute() {
  clear_interrupt();
  // Nothing that an earlier job or parse left in the process-wide scratch
  // reaches this one.
  execution_stack.clear();
  release_successor_scratch();
  analysed_cts = nullptr;
  if (id_ != 0) std::cout << std::endl;
  if (!quiet) std::cout << info_prefix(use_colors) << bold(use_colors, to_string()) << std::endl;
  print_settings();
  // job_site points into this job, so it is withdrawn once run returns and cannot outlive the job
  // through this path.
  job_site = &site_;
  run();
  job_site = nullptr;
}

}  // namespace tivak
