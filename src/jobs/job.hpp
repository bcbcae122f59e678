#pragma once
// Job: one analysis requested by the input file ("check", "simulate",
// "retime", "graph"), the abstract base of the four job classes.
//
// A job owns its model (deleted with the job) and carries the settings block
// that the state factory, the symbolic states, the searches and the results
// read while it runs. Settings are filled in this order: the defaults of
// JobSettings, the options written with the job in the file (applied by the
// Job constructor), the rules of the job class's constructor, and last the
// command-line options, applied by the job loop just before the job runs.
// Applying options only ever switches settings on or changes them to a
// listed value: nothing can switch a present option off again.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "driver/printable.hpp"
#include "jobs/firing.hpp"
#include "states/job_settings.hpp"

namespace tivak {

class CTS;
class PState;
class Transition;
class VSState;

// Options of one job: key to text value. A key written without a value maps
// to the empty text; a number is held as its decimal text.
using OptionsMap = std::map<std::string, std::string>;


// How an option reads its value.
enum class OptionKind : uint8_t {
  Flag,    // any value, or none, has the effect; listed values add a variant
  Choice,  // only the listed values have an effect; any other does nothing
  Number,  // the value is read as an unsigned decimal number
};

// One row of the options table.
struct JobOption {
  const char* name;
  OptionKind kind;
  const char* values;         // listed values, separated by '|' ("" if none)
  const char* default_value;  // text of the affected setting's default
  const char* summary;        // what the option does
  // Applies the option with the given value (empty when written without one).
  void (*apply)(JobSettings& settings, const std::string& value);
};

// Every job option, in the order set_options applies them. A later row
// therefore wins over an earlier one on a shared field ("eq" over "passed",
// "bnc" over "bn" for the coefficient bound).
const std::vector<JobOption>& job_option_table();

// Whether the table has a row of that name.
bool is_job_option(const std::string& name);

// The warning for a value written with a known option that has no effect
// of its own: a Choice value or a Flag value outside the listed ones (a
// Flag then takes effect without it), or a Number option's value that is
// not an unsigned 32-bit number. Empty when the value counts, when there
// is no value, and for names outside the table.
std::string ignored_option_value(const std::string& name, const std::string& value);

// Applies, in table order, each option of the table present in the map.
// Keys that are not in the table are ignored here (the grammar warns about
// them where they are written). A Number
// option whose value is not an unsigned 32-bit decimal number (no value,
// a name, or too large) keeps the field's previous value.
void apply_options(JobSettings& settings, const OptionsMap& options);

class Job : public Printable, public JobSettings {
 public:
  // The job written in the file: defaults, takes ownership of the model,
  // has_cost from the model, then the file's options.
  Job(uint32_t id, CTS* model, const OptionsMap& options);
  // Settings copy for nested jobs: every setting and the id of the other job,
  // with the given model (owned by the copy).
  Job(const Job& other, CTS* model);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() override;  // deletes the model

  // The job's description for its header line; empty when quiet for the
  // simulation, retiming and graph jobs.
  std::string to_string() const override = 0;
  // Performs the job.
  virtual void run() = 0;
  // Whether the job's own expressions (property, firing dates) mention a
  // parameter without a fixed value.
  virtual bool uses_parameters() const = 0;
  // Whether the job's own expressions need time.
  virtual bool needs_time() const = 0;

  // Applies an options map over the current settings (see apply_options).
  void set_options(const OptionsMap& options);
  // mode := the model's computation mode, raised to 1 when the job needs
  // time, and to a parametric mode when the job uses parameters.
  void compute_mode();
  bool is_parametric() const { return mode == 3 || mode == 4; }
  // Settings summary (verbose) and termination warnings (unless quiet or
  // no_warnings), on the standard output.
  void print_settings() const;
  // New initial symbolic state of the job, of the representation chosen by
  // the settings (see jobs/initial_state.hpp); owned by the caller, who
  // deletes it. Ends the process when that representation cannot serve,
  // and with "[error] Interrupted while computing the initial state" when
  // an interrupt reaches a poll while the state is built.
  PState* initial_state() const;
  // The same over `settings` (this job's, or a copy the caller keeps alive
  // as long as the states).
  PState* initial_state(const JobSettings& settings) const;
  // The run driver: clears the interrupt flag and the cut-short mark
  // (clear_interrupt), blank line before every job but the first, header
  // unless quiet, settings summary, then run().
  void execute();

  // New initial class of a replay that a schedule is read from (retiming,
  // timed traces), over `settings` (this job's, or a copy the caller keeps
  // alive as long as the replay): with costs in mode 1 a global-time cost
  // class (CVSClassG), whose schedule is cost-optimal; otherwise a
  // parametric state class (VSCPar), whatever the mode. Owned by the caller.
  VSState* replay_state(const JobSettings& settings) const;
  // Prints `lead`, then the schedule of the replay ending in `last`, which
  // fired `trace` (with the dates of `sequence` when given), in colour 36,
  // on one line; with costs outside mode 1 after the warning, on a line of
  // its own, that it may not be optimal. `cut`: the last class was cut
  // beyond what its firings give. Where the dates do not fit the classes,
  // a warning and the trace without dates instead. False, with nothing
  // printed, when an interrupt stopped the schedule's computation.
  bool print_schedule(const VSState& last, const std::vector<const Transition*>& trace,
                      const std::string& lead, const FiringSequence* sequence = nullptr,
                      bool cut = false) const;

  uint32_t id() const { return id_; }
  CTS* model() const { return model_.get(); }
  // Where the job was written ("the check EF (x == 1)" at its line): what
  // an error without a line of its own names while the job runs (job_site).
  void set_site(RunSite site) { site_ = std::move(site); }

 protected:
  uint32_t id_;
  std::unique_ptr<CTS> model_;
  RunSite site_;
};

}  // namespace tivak
