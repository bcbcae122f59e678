#include "jobs/property_job.hpp"

#include <cassert>
#include <iostream>
#include <memory>
#include <string>

#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "driver/timers.hpp"
#include "cost/cost_eu.hpp"
#include "cost/dproperty.hpp"
#include "graph/backward_mincost.hpp"
#include "graph/control_reach.hpp"
#include "jobs/firing.hpp"
#include "language/property.hpp"
#include "language/rvalue.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"
#include "properties/search_support.hpp"
#include "properties/temporal.hpp"
#include "states/presult.hpp"
#include "states/pstate.hpp"
#include "states/vscpoly.hpp"
#include "states/vsstate.hpp"

namespace tivak {

namespace {

// AF, A U, EG (the negation of an AF) and leads-to, timed forms included.
bool is_liveness(const Property& p) {
  const Property* q = &p;
  if (const auto* n = dynamic_cast<const property::Not*>(q)) q = n->operand();
  return dynamic_cast<const property::AU*>(q) != nullptr;
}

// The inevitability of an AF or an EG with an interval, or null.
property::TAU* bounded_inevitability(Property& p) {
  Property* q = &p;
  if (auto* n = dynamic_cast<property::Not*>(q)) q = n->operand();
  return dynamic_cast<property::TAU*>(q);
}

// The reachability of an EF, E U or AG with an interval, or null.
const property::TEU* windowed_reachability(const Property& p) {
  const Property* q = &p;
  if (const auto* n = dynamic_cast<const property::Not*>(q)) q = n->operand();
  return dynamic_cast<const property::TEU*>(q);
}

// A cost that may be below 0 in some state: present, and not a constant at
// least 0.
bool may_be_negative(const SExpression& cost, const CTS& model) {
  int64_t v = 0;
  return !cost.is_null() && !(cost.constant_value(model.constant_image(), v) && v >= 0);
}

// Some transition cost, or the cost rate of a timed job, may be below 0.
bool has_negative_cost(const CTS& model, bool timed) {
  if (timed && may_be_negative(model.cost_rate_expression(), model)) return true;
  for (auto t = model.transitions_begin(); t != model.transitions_end(); ++t)
    if (may_be_negative(t->cost(), model)) return true;
  return false;
}

}  // namespace

PropertyJob::PropertyJob(uint32_t id, Property* property, CTS* model, const OptionsMap& options)
    : Job(id, model, options), property_(property) {
  assert(property_);
  // A priced reachability game is played on backward cost zones with or
  // without `zones`, so its graph is extrapolated as the zones' is.
  const auto* game = dynamic_cast<const property::ControlReach*>(property_.get());
  const bool zone_graph = zones || (game != nullptr && game->kind() != 1 && has_cost);
  // Zone extrapolation needs a largest lower bound for every transition
  // without upper bound; with parameters it may not exist.
  if (zone_graph && !no_abstract) {
    for (auto t = model_->transitions_begin(); t != model_->transitions_end(); ++t) {
      if (!t->interval().upper_infinite() || t->lower_bound_max_present()) continue;
      if (property_->has_unbound_parameter() || model_->nparams() > 0) {
        warning("Clock zone extrapolation requires bounded parameters: it is now deactivated.");
        no_abstract = true;
      }
      break;
    }
  }
  if (!zone_graph) no_abstract = true;
  // Schedules fold the utility transitions into the next firing: the traces
  // must keep them.
  if (timed_trace) utility = true;
  if (property_->is_control() && !zone_graph) no_abstract = true;
  control = property_->is_control();
  // A safety game's answer does not depend on costs: "avoid" on a model
  // with costs is the same game on the states of the model without them,
  // with a truth value and the environment's strategy.
  if (game != nullptr && game->kind() == 1) has_cost = false;
  // A minimum-cost search over timing parameters answers with the
  // valuations of its optimum, which only the parametric cost classes give:
  // a model without costs takes them too, every cost being 0.
  if (property_->uses_cost() && !property_->is_quantitative() &&
      model_->computation_mode() >= 3)
    has_cost = true;
  // Nor does the answer of a search that reads no cost: it runs on the
  // states of the model without costs, which cover each other whatever the
  // cost of their runs (a cost carried in the states grows along every
  // cycle of the model, which never closes in the polyhedral and parametric
  // cost classes, and splits the split classes into ever more classes of
  // one state class). The cost is read by a cost limit or a least cost, the
  // backward least cost, a priced game and the order of a guided search.
  // The cost-optimal schedule of a timed trace reads it too, after the
  // search (inevitability, EG and leads-to print theirs without costs):
  // the job keeps its costs for the replay, and the search runs without.
  const bool reads_cost =
      property_->uses_cost() || (game != nullptr && game->kind() != 1) || hpa ||
      dynamic_cast<const property::BackwardMincost*>(property_.get()) != nullptr;
  const bool schedule_reads_cost = timed_trace && !is_liveness(*property_);
  if (has_cost && !reads_cost && !schedule_reads_cost) has_cost = false;
  search_without_costs_ = has_cost && !reads_cost;
  // The representation must then carry the costs (jobs/initial_state.hpp);
  // the backward search reads them without setting the rules below.
  cost_question = has_cost && (property_->uses_cost() ||
                               dynamic_cast<const property::BackwardMincost*>(property_.get()));
  // Clock zones of the timed mode stay extrapolated: the transition costs
  // of a path do not depend on the clocks, and the backward search carries
  // its costs soundly over extrapolated zones.
  if (has_cost && property_->uses_cost()) {
    if (!zones) no_abstract = true;
    exploration = 0;
    if (cost_mode != 3 && cost_mode != 0) {
      // Printed while the file is read: the line tells which check it is.
      warning("Line " + std::to_string(property_->line()) +
              ": Cannot use the current cost method for verification: falling back to split "
              "for timed, or poly for stopwatches");
      cost_mode = 3;
    }
  }
  // The property may add observer variables and transitions: analyse again
  // so that they are included. A bounded inevitability instruments the
  // model further for state classes.
  if (property::TAU* tau = bounded_inevitability(*property_)) tau->set_firing_domains(!zones);
  property_->add_observers(*model_);
  model_->analyse();
  compute_mode();
  falling_costs = has_cost && !nonneg_costs && has_negative_cost(*model_, mode != 0);
  // Outside the timed mode the backward search hands a least cost to the
  // forward one, which needs exact states as every other cost question
  // does (the backward zones of the timed mode are extrapolated soundly).
  if (cost_question && !control && mode != 1) no_abstract = true;
  // minc and maxc read a transition's clock exactly. Clock zones of the
  // timed mode extrapolate only the clocks of transitions without upper
  // end, each past its lower end; leaving the queried clock alone keeps
  // its values exact in every zone reached (the other clocks' bounds are
  // loosened only where no guard or deadline tells them apart), and the
  // zones finite when that transition has an upper end. Every other
  // representation computes its states exactly.
  if (property_->needs_exact_clocks()) {
    const auto* query = dynamic_cast<const DProperty*>(property_.get());
    const auto* clock =
        query != nullptr ? dynamic_cast<const SDPClock*>(query->query()) : nullptr;
    if (zones && mode == 1 && !has_cost && !no_abstract && clock != nullptr)
      exact_clock = static_cast<int32_t>(clock->transition()->id());
    else
      no_abstract = true;
  }
  // Bounded inevitability on state classes follows the transitions held at
  // an instant (VSClass::delay_parts).
  if (mode == 1 && follows_held_transitions()) {
    for (uint32_t w = 0;; ++w) {
      const Variable* v = model_->find(property::TAU::held_word_name(w));
      if (v == nullptr) break;
      held_cells.emplace_back(v->offset(), v->flag_offset());
    }
  }
  if ((ihc || mode == 3) && restrict) {
    restrict_stored = false;
    restrict_new = true;
  }
}

PropertyJob::PropertyJob(const Job& other, CTS* model, Property* property)
    : Job(other, model), property_(property) {
  assert(property_);
}

// The property goes first: it may refer to the model.
PropertyJob::~PropertyJob() { property_.reset(); }

std::string PropertyJob::to_string() const { return "Checking " + property_->to_string(); }

void PropertyJob::run() {
  if (has_cost && nonneg_costs) refuse_negative_costs();
  // Refused when the job runs, after the jobs before it. The backward
  // search over timing parameters would run on parametric zones, which hold
  // no cost, and hand over to a forward search without a parametric result.
  if (model_->computation_mode() >= 3 &&
      dynamic_cast<const property::BackwardMincost*>(property_.get()) != nullptr)
    fatal_line(property_->line(),
               "mincost with zones over timing parameters is not available: check without the "
               "option zones");
  // Priced games are played on backward cost zones, which hold no timing
  // parameter: over parameters the game would run on parametric zones,
  // which hold no cost.
  if (has_cost && model_->computation_mode() >= 3 && property_->is_control())
    fatal_line(property_->line(), "priced games with timing parameters not available yet");
  // Polyhedral and parametric classes do not tell the transitions held at
  // an instant by the priorities from those that chose a later date.
  if (mode != 1 && follows_held_transitions())
    fatal_line(property_->line(),
               "AF and EG with an interval on polyhedral or parametric classes cannot follow "
               "this model's priorities through firings at one instant: check with the option "
               "zones");
  const std::string timer = "__check_prop_" + std::to_string(id_);
  log_start(log_items, timer);
  // The searches explore from copies: the initial state stays the job's.
  // An interrupted search leaves its stores to be released once the answer
  // is out (release_deferred).
  // The settings of a search without costs live as long as its states.
  std::unique_ptr<JobSettings> plain;
  if (search_without_costs_) {
    plain = std::make_unique<JobSettings>(*this);
    plain->has_cost = false;
    plain->falling_costs = false;
  }
  std::unique_ptr<PState> state(plain != nullptr ? initial_state(*plain) : initial_state());
  property::search::deferred_release_root = state.get();
  std::unique_ptr<PResult> result;
  if (goal_out_of_reach(*state)) {
    const auto* backward = dynamic_cast<const property::BackwardMincost*>(property_.get());
    if (backward != nullptr && property::BackwardMincost::searches_backward(*state)) {
      result.reset(backward->out_of_reach(*state));
    } else {
      result.reset(state->init_cost_result());
      result->set_status(2);
    }
  } else {
    result.reset(property_->check(*state));
  }
  property::search::deferred_release_root = nullptr;
  // A state formula is evaluated without a search, which would have seen
  // the interrupt: one cut short has no value.
  if (work_cut_short && property_->is_simple()) {
    result->set_status(3);
    result->set_unknown(true);
  }
  log_stop(log_items, timer);
  if (timed_trace) {
    result->set_traces_enabled(false);
    std::cout << *result << std::endl;
    print_timed_trace(*result);
  } else {
    std::cout << *result << std::endl;
    if (!no_trace) std::cout << std::endl << result->witness_to_string() << std::endl;
  }
  property::search::release_deferred();
  result.reset();
  assert(state->reference_count() == 0 && "the search left a live successor");
  state.reset();
  if (verbose) {
    info(log_time(log_items, timer));
    info(log_memory(log_items, timer));
  }
  log_clear(log_items);
}

bool PropertyJob::goal_out_of_reach(const PState& initial) const {
  // The forward least-cost search and the backward one, without parameters
  // (whose answer tells the valuations of the least cost). The backward
  // search on backward zones builds the graph of the zones forwards before
  // it carries any cost back: on a six-transition model with open bounds,
  // no answer within two minutes, where clock zones without costs take
  // 22 s (the union of each marking's zones grows) and state classes 0.1 s.
  const auto* least = dynamic_cast<const property::TemporalProperty*>(property_.get());
  const bool forward = dynamic_cast<const property::CostEU*>(property_.get()) != nullptr;
  const bool backward = dynamic_cast<const property::BackwardMincost*>(property_.get()) != nullptr;
  const bool backward_zones = backward && property::BackwardMincost::searches_backward(initial);
  // Without a passed list a search of the states without costs may never
  // end on a cycle, where the least-cost search ends at its first goal.
  if (least == nullptr || !(forward || backward) || !has_cost || mode == 0 || mode > 2 ||
      control || convergence == 4)
    return false;
  // The backward search refuses formulas that read the path.
  const PassedByTag::Tagging reads =
      property::search::path_reads({&least->left(), &least->right()});
  if (backward_zones && (reads.depth || reads.fired)) return false;
  JobSettings plain(*this);
  plain.has_cost = false;
  plain.cost_question = false;
  plain.falling_costs = false;
  // State classes and clock zones reach the same discrete states of a
  // timed model, but for priorities, which zones read by their own rule:
  // the zones stay with priorities, the classes answer otherwise.
  if (backward_zones) plain.zones = model_->has_priorities();
  // Any order answers; depth-first takes fewer states than the
  // breadth-first order of the least cost (0.1 s against 0.6 s on a
  // six-transition model with open bounds).
  plain.exploration = 1;
  std::unique_ptr<PState> s0(initial_state(plain));
  const property::EU reach(least->left().copy(*model_), least->right().copy(*model_),
                           property_->line());
  const std::unique_ptr<PResult> r(reach.check(*s0));
  // Stopped by an interrupt, the search proves nothing: the least-cost
  // search that follows stops at once and says so.
  return r->is_false() && !interrupted && !work_cut_short;
}

// The states evaluate each cost where a firing computes it and refuse a
// negative one there; a search bounded by a cost limit or by the least cost
// found may never fire it. A constant negative cost is refused before the
// search, at the analysis that lacks "neg_costs".
void PropertyJob::refuse_negative_costs() const {
  int64_t v = 0;
  for (auto t = model_->transitions_begin(); t != model_->transitions_end(); ++t) {
    if (t->cost().constant_value(model_->constant_image(), v) && v < 0)
      fatal_line(property_->line(), "with the current options, the cost of " + t->name() +
                                        " cannot be negative (" + std::to_string(v) + ")");
  }
  // Without time the cost rate counts for nothing.
  if (mode != 0 && model_->cost_rate_expression().constant_value(model_->constant_image(), v) &&
      v < 0)
    fatal_line(property_->line(), "with the current options, the local time cost cannot be "
                                  "negative (" + std::to_string(v) + ")");
}

void PropertyJob::print_timed_trace(const PResult& result) const {
  std::cout << std::endl;
  if (result.traces().empty()) {
    std::cout << colorize(use_colors, "No trace.", 36) << std::endl;
    return;
  }
  // The replay reads exact firing dates: it runs without the abstraction
  // step that parametric classes take when "no_abstract" is off, as it is
  // with zones, for their extrapolation (the step frees every delay along
  // the diagonal, and the dates read back would not fire).
  JobSettings exact(*this);
  exact.no_abstract = true;
  const auto& trace = result.traces().front();
  FiringSequence sequence;
  sequence.reserve(trace.size());
  for (const Transition* t : trace) sequence.push_back(Firing{t, SExpression()});
  // A search stopped by an interrupt, or an interrupt during the replay or
  // the schedule, leaves the trace without dates.
  static const char* const window_unread =
      "the schedule of this trace is not computed for the time window: the trace follows "
      "without dates";
  static const char* const held_unread =
      "the schedule of this trace is not computed: its run may stop at the bound where "
      "transitions of higher priority are held at that instant, which the schedule does not "
      "read back: the trace follows without dates";
  bool scheduled = false;
  if (!interrupted) {
    const property::TAU* inevitability = bounded_inevitability(*property_);
    const RunBound* bound = inevitability != nullptr ? inevitability->run_bound() : nullptr;
    // Clock zones decide the bound on clocks, which the replayed classes
    // do not carry: the stop at the bound cannot be read back.
    if (bound != nullptr && !bound->domains) {
      print_trace_without_dates(trace, window_unread);
      return;
    }
    // The replay keeps every class alive until the schedule is printed.
    std::unique_ptr<VSState> initial(replay_state(exact));
    const Replay replay = fire_sequence(*initial, sequence);
    if (!replay.interrupted && replay.fired < trace.size())
      fatal("timed trace: impossible successor in replaying trace: " +
            trace[replay.fired]->name());
    bool witnessed = true;
    if (!replay.interrupted) {
      // The dates must witness the window, not only fire the trace.
      auto& last = static_cast<VSState&>(*replay.last);
      std::vector<const Transition*> dated(trace);
      VSState* end = &last;
      if (const property::TEU* w = windowed_reachability(*property_)) {
        // The goal holds at a date within the window: the replay fires the
        // window's observer last, which fires first exactly there (the
        // schedule drops it, a utility firing).
        const uint32_t pos = last.enabled_position(uint32_t(w->observer()));
        witnessed = pos < last.enabled_count() && last.firable_noallow(pos);
        if (witnessed) {
          end = last.successor(pos);
          dated.push_back(last.enabled_transition(pos));
        }
      } else if (bound != nullptr) {
        // A liveness check reads no cost: the replay is in parametric
        // classes. A run that stops at the bound does so at the dates
        // chosen; one that ends otherwise (a deadlock, a cycle) is not cut.
        // A stop that only the transitions held at the bound's instant make
        // (held_cells) is not read back: the replayed classes do not keep
        // which ones are held.
        if (!static_cast<VSCPoly&>(last).restrict_to_stop(*bound) && !held_cells.empty())
          witnessed = false;
      }
      scheduled = witnessed && print_schedule(*end, dated, colorize(use_colors, "Trace: ", 36),
                                              nullptr, bound != nullptr);
      if (end != &last) end->release();
    }
    release_chain(initial.get(), replay.last);
    if (!witnessed) {
      print_trace_without_dates(trace, windowed_reachability(*property_) != nullptr
                                           ? window_unread
                                           : held_unread);
      return;
    }
  }
  if (scheduled) return;
  print_trace_without_dates(trace,
                            "Interrupted: the schedule is not computed, the trace follows "
                            "without dates");
}

bool PropertyJob::follows_held_transitions() const {
  const property::TAU* tau = bounded_inevitability(*property_);
  return tau != nullptr && tau->run_bound() != nullptr && !untimed_priorities &&
         model_->find(property::TAU::held_word_name(0)) != nullptr;
}

void PropertyJob::print_trace_without_dates(const std::vector<const Transition*>& trace,
                                            const std::string& why) const {
  warning(why);
  std::string names;
  for (const Transition* t : trace) {
    if (t->utility()) continue;
    names += (names.empty() ? "" : ", ") + t->name();
  }
  if (names.empty()) names = "the result is obtained in the initial state.";
  std::cout << colorize(use_colors, "Trace: " + names, 36) << std::endl;
}

bool PropertyJob::uses_parameters() const { return property_->has_unbound_parameter(); }

bool PropertyJob::needs_time() const { return property_->is_timed(); }

}  // namespace tivak
