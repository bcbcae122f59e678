#pragma once
// The settings block of a job: computation mode, exploration order,
// convergence method and the switches that the state factory, the symbolic
// states, the stores, the searches and the results read while a job runs.
// It lives in this layer so that the stores read it without depending on
// the job classes, which derive from it.

#include <cstdint>
#include <utility>
#include <vector>

namespace tivak {

class CTS;
class Guide;

// The settings block. A plain record: every field is read directly by the
// state factory, the states, the searches and the results.
struct JobSettings {
  // The job's model, owned by the job; the states read their variables,
  // transitions and constants through it.
  CTS* cts = nullptr;
  // Computation mode: 0 discrete only, 1 time, 2 hybrid (stopwatches),
  // 3 time with parameters, 4 hybrid with parameters.
  uint8_t mode = 0;
  // The model has priorities and its own transitions no timing (every
  // interval [0, inf[, every speed 1): states with time (a timed property,
  // a dated firing, the replay of a schedule) keep the untimed rule, under
  // which a transition cannot fire while one of higher priority is enabled.
  bool untimed_priorities = false;
  // Waiting-list order: 1 depth-first (last in, first out), 0 breadth-first.
  int32_t exploration = 1;
  // Depth-first was asked but the search runs breadth-first (speeds other
  // than 1): the settings summary says so.
  bool speeds_breadth_first = false;
  // Passed list: 0 equality, 1 inclusion, 2 merge on common markings,
  // 3 merge with hash table, 4 off, 5 inclusion plus reverse inclusion.
  int32_t convergence = 2;
  bool rs = false;               // shuffle the successors of discrete states
  bool poly_reduction = true;    // merge storages unite polyhedra with reduction
  bool no_abstract = false;      // no zone extrapolation nor class abstraction
  // Bounded AF and EG on state classes under a priority chain: the
  // (value, known flag) offsets of the 32-bit words that hold, bit t % 32
  // of word t / 32, whether transition t is held at the current instant
  // (one of lower priority fired at it while t stayed enabled, so t fires
  // strictly later). Empty otherwise.
  std::vector<std::pair<uint64_t, uint64_t>> held_cells;
  // Id of the transition whose clock extrapolated clock zones leave exact
  // (the clock of minc and maxc), or -1.
  int32_t exact_clock = -1;
  bool zones = false;            // clock zones instead of state classes
  bool no_warnings = false;      // no termination warnings in the summary
  bool verbose = false;          // settings summary, time and memory report
  bool quiet = false;            // no header, warnings, simulation details
  bool simplify = false;         // simplify parametric results in context
  bool utility = false;          // traces keep utility transitions
  bool integer_params = false;   // integer-valued parameters
  bool ihc = false;              // convergence through integer hulls
  bool bn = false;               // bound parametric constraint coefficients
  bool bnc = false;              // bound coefficients of convergence copies
  uint32_t coeff_bound = 1;      // the bound of bn and bnc
  bool restrict = false;         // restrict exploration by the constraint so far
  bool restrict_stored = false;  // first variant of that restriction
  bool restrict_new = false;     // second variant ("new")
  bool pdbm = false;             // parametric DBMs in mode 3
  bool split = false;            // split parametric DBMs
  bool no_trace = false;         // do not print the explanation
  bool absolute = false;         // schedules give absolute dates
  bool timed_trace = false;      // replay the trace and print a schedule
  uint32_t ntraces = 1;          // traces a search records
  bool nonneg_costs = true;      // negative costs and rates are fatal
  // "neg_costs" on a model with a transition cost or a cost rate that is not
  // a constant at least 0: the cost of a run may fall later, so neither a
  // cost limit nor the least cost found so far bounds the states to explore.
  bool falling_costs = false;
  // Cost method: 0 polyhedral cost classes, 1 ad hoc cost expressions,
  // 2 one big absolute-time matrix, 3 simple (split) cost classes.
  int32_t cost_mode = 3;
  bool has_cost = false;         // the model has a non-zero cost
  bool control = false;          // the property asks for controller synthesis
  bool cost_question = false;    // the property reads costs (cost limit, least cost)
  bool hpa = false;              // reachability guided by an abstraction graph
  bool hpa_sc = false;           // the guide graph uses state classes
  bool explore_unknown = false;  // an unknown guard counts as enabled
  bool nodes_inside = true;      // graph output puts state texts in the nodes
  bool counter_cost = false;     // a node's cost is its counter (guided searches)
  // The guide whose evaluation gives successors their heuristic, when
  // guide_heuristic is set (not owned; a nested job starts without one).
  const Guide* guide = nullptr;
  bool guide_heuristic = false;
  // Candidates a lazy search refines before it accepts its last answer; no
  // option sets it.
  uint32_t refine_bound = 4294967295u;

  // Integer hulls of the classes and zones ("ip", "ihc") keep the runs of
  // every integer valuation only where time runs at speed 1: a stopwatch
  // reaches its firing point at fractional dates (work 1 at speed 2 by
  // 1/2). With stopwatches the polyhedra stay exact, and the answer is
  // still read as its integer solutions.
  bool integer_hulls() const { return integer_params && mode != 2 && mode != 4; }
  bool integer_hull_convergence() const { return ihc && mode != 2 && mode != 4; }
};

}  // namespace tivak
