#include "jobs/job.hpp"

#include <cassert>
#include <iostream>

#include "driver/console.hpp"
#include "model/cts.hpp"

namespace tivak {

bool job_stand_in_ran = false;

namespace {

// Reads an unsigned 32-bit decimal number; false (field untouched) when the
// text is empty, not made of digits only, or too large.
bool read_number(const std::string& text, uint32_t& field) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  field = static_cast<uint32_t>(v);
  return true;
}

using S = JobSettings;
using V = const std::string&;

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

void apply_options(JobSettings& settings, const OptionsMap& options) {
  for (const JobOption& option : option_table) {
    auto it = options.find(option.name);
    if (it != options.end()) option.apply(settings, it->second);
  }
}

Job::Job(uint32_t id, CTS* model, const OptionsMap& options) : id_(id), model_(model) {
  assert(model_);
  cts = model;
  has_cost = model_->has_cost();
  set_options(options);
}

Job::Job(const Job& other, CTS* model)
    : Printable(other), JobSettings(other), id_(other.id_), model_(model) {
  cts = model;
}

Job::~Job() = default;

void Job::set_options(const OptionsMap& options) { apply_options(*this, options); }

void Job::compute_mode() {
  mode = model_->computation_mode();
  if (needs_time() && mode == 0) mode = 1;
  if (uses_parameters() && mode != 4) mode = (mode == 2) ? 4 : 3;
}

void Job::print_settings() const {
  // The summary and the termination warnings read the results of the model
  // analysis (computation mode, fixed parameters, parameter bounds), which
  // is not built yet: a verbose job says so instead of printing a summary.
  if (verbose) {
    std::cout.flush();
    std::cerr << error_prefix(use_colors) << "settings summary not available yet" << std::endl;
    job_stand_in_ran = true;
  }
}

void Job::execute() {
  interrupted.store(false);
  if (id_ != 0) std::cout << std::endl;
  if (!quiet) std::cout << info_prefix(use_colors) << bold(use_colors, to_string()) << std::endl;
  print_settings();
  run();
}

void Job::run_stand_in(const std::string& text) {
  std::cout.flush();
  std::cerr << error_prefix(use_colors) << text << std::endl;
  job_stand_in_ran = true;
}

}  // namespace tivak
