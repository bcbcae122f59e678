// The choice of the initial state's representation, row by row, and the
// refusals of rows that cannot serve.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/console.hpp"
#include "jobs/initial_state.hpp"
#include "jobs/simulation_job.hpp"
#include "model/cts.hpp"

namespace tivak {
namespace {

// Checks the table that maps job settings and the number of parameters to a representation of the
// initial state. The first two tests turn rows of plain values into settings and compare the kind
// of the chosen row. The third walks the table itself, so that each mode ends in a fallback. The
// last builds real jobs and expects the process to exit with the text of the refusing row.
struct Case {
  uint8_t mode;
  bool zones, has_cost, control;
  int32_t cost_mode;
  bool pdbm, split, integer_params, ihc;
  uint32_t nparams;
  const char* kind;
};

// The cost question is not part of Case and keeps its default here. The number of parameters is
// not a setting either and is passed separately to the choice.
JobSettings settings_of(const Case& c) {
  JobSettings s;
  s.mode = c.mode;
  s.zones = c.zones;
  s.has_cost = c.has_cost;
  s.control = c.control;
  s.cost_mode = c.cost_mode;
  s.pdbm = c.pdbm;
  s.split = c.split;
  s.integer_params = c.integer_params;
  s.ihc = c.ihc;
  return s;
}

// In mode 1 the cost method counts only with costs and without zones or control: 0 to 3 then give
// CVSCPoly, CVSClass, CVSClassG and CVSClassSp. Control with costs gives BCVZone even without the
// zones option. In mode 3 with pdbm, and without zones, costs or control, split chooses VLSClass
// over VPSClass and the number of parameters chooses the bounds: 0 or 1 gives PInterval, 2 or more
// gives Polyhedron.
TEST(InitialStateTest, RowChoice) {
  // mode, zones, cost, control, cost_mode, pdbm, split, ip, ihc, nparams
  const Case cases[] = {
      // No timing: discrete states whatever the options.
      {0, false, false, false, 3, false, false, false, false, 0, "VSState"},
      {0, true, true, true, 0, true, true, true, true, 3, "VSState"},
      // Time.
      {1, false, false, false, 3, false, false, false, false, 0, "VSClass"},
      {1, true, false, false, 3, false, false, false, false, 0, "VZone"},
      {1, false, true, true, 3, false, false, false, false, 0, "BCVZone"},
      {1, true, true, true, 2, false, false, false, false, 0, "BCVZone"},
      {1, true, false, true, 3, false, false, false, false, 0, "VZone"},
      {1, false, false, true, 3, false, false, false, false, 0, "VSClass"},
      // Costs with zones: backward zones, the cost method ignored.
      {1, true, true, false, 2, false, false, false, false, 0, "BVZone"},
      {1, false, true, false, 0, false, false, false, false, 0, "CVSCPoly"},
      {1, false, true, false, 1, false, false, false, false, 0, "CVSClass"},
      {1, false, true, false, 2, false, false, false, false, 0, "CVSClassG"},
      {1, false, true, false, 3, false, false, false, false, 0, "CVSClassSp"},
      // Parametric settings mean nothing in mode 1.
      {1, false, false, false, 3, true, true, false, false, 2, "VSClass"},
      // Stopwatches.
      {2, true, true, true, 3, false, false, false, false, 0, "CVSZPoly"},
      {2, true, true, false, 3, false, false, false, false, 0, "VSZPoly"},
      {2, true, false, true, 3, false, false, false, false, 0, "VSZPoly"},
      {2, false, true, true, 3, false, false, false, false, 0, "refused"},
      {2, false, true, false, 1, false, false, false, false, 0, "CVSCPoly"},
      {2, false, false, true, 3, false, false, false, false, 0, "VSCPoly"},
      {2, false, false, false, 3, false, false, false, false, 0, "VSCPoly"},
      // Time with parameters.
      {3, true, false, false, 3, true, true, false, false, 1, "VSZPar"},
      {3, false, false, true, 3, false, false, false, false, 1, "VSZPar"},
      {3, false, true, false, 3, true, false, false, false, 1, "CVSCPar"},
      {3, false, false, false, 3, true, false, false, false, 1, "VPSClass<PInterval>"},
      {3, false, false, false, 3, true, false, false, false, 0, "VPSClass<PInterval>"},
      {3, false, false, false, 3, true, true, false, false, 1, "VLSClass<PInterval>"},
      {3, false, false, false, 3, true, false, false, false, 2, "VPSClass<Polyhedron>"},
      {3, false, false, false, 3, true, true, false, false, 2, "VLSClass<Polyhedron>"},
      {3, false, false, false, 3, true, true, false, false, 5, "VLSClass<Polyhedron>"},
      // Integer parameters or integer hulls without split: back to polyhedra.
      {3, false, false, false, 3, true, false, true, false, 1, "VSCPar"},
      {3, false, false, false, 3, true, false, false, true, 2, "VSCPar"},
      {3, false, false, false, 3, true, true, true, false, 1, "VLSClass<PInterval>"},
      {3, false, false, false, 3, true, true, true, true, 2, "VLSClass<Polyhedron>"},
      {3, false, false, false, 3, false, true, false, false, 1, "VSCPar"},
      {3, false, false, false, 3, false, false, false, false, 2, "VSCPar"},
      // Hybrid with parameters.
      {4, true, false, false, 3, false, false, false, false, 1, "VSZPar"},
      {4, false, true, true, 3, false, false, false, false, 1, "VSZPar"},
      {4, false, true, false, 3, false, false, false, false, 1, "CVSCPar"},
      {4, false, false, true, 3, false, false, false, false, 1, "VSCPar"},
      {4, false, false, false, 3, true, true, false, false, 1, "VSCPar"},
  };
  for (const Case& c : cases) {
    const InitialStateRow& row = choose_initial_state(settings_of(c), c.nparams);
    // The mode is compared as well because kinds such as VSCPoly, CVSCPar and the refusals are not
    // enough to tell which mode's row was taken.
    EXPECT_EQ(row.mode, c.mode);
    EXPECT_STREQ(row.kind, c.kind)
        << "mode " << int(c.mode) << " zones " << c.zones << " cost " << c.has_cost << " control "
        << c.control << " cost_mode " << c.cost_mode << " pdbm " << c.pdbm << " split " << c.split
        << " ip " << c.integer_params << " ihc " << c.ihc << " nparams " << c.nparams;
  }
}

// A property that reads costs on a model with costs needs states that
// carry them: cost zones as polyhedra on stopwatch models; parametric zones
// refuse. Other properties keep the plain zones.
TEST(InitialStateTest, CostQuestionsGetStatesThatCarryCosts) {
  struct CostCase {
    uint8_t mode;
    bool zones, control, cost_question;
    const char* kind;
  };
  // The pairs differ in one setting. In mode 2 with zones, the cost question turns VSZPoly into
  // CVSZPoly, with control or without. In modes 3 and 4 with zones it turns VSZPar into a refusal,
  // while without zones CVSCPar carries the costs.
  const CostCase cases[] = {
      {1, true, false, true, "BVZone"},    {1, false, false, true, "CVSClassSp"},
      {2, true, false, true, "CVSZPoly"},  {2, true, false, false, "VSZPoly"},
      {2, true, true, true, "CVSZPoly"},   {2, false, false, true, "CVSCPoly"},
      {3, true, false, true, "refused"},   {3, true, false, false, "VSZPar"},
      {3, false, false, true, "CVSCPar"},  {4, true, false, true, "refused"},
      {4, true, false, false, "VSZPar"},   {4, false, false, true, "CVSCPar"},
  };
  for (const CostCase& c : cases) {
    JobSettings s;
    s.mode = c.mode;
    s.zones = c.zones;
    s.has_cost = true;
    s.control = c.control;
    s.cost_question = c.cost_question;
    // The parameter count is fixed at 1, so that modes 3 and 4 have a parameter to work with.
    EXPECT_STREQ(choose_initial_state(s, 1).kind, c.kind)
        << "mode " << int(c.mode) << " zones " << c.zones << " control " << c.control
        << " cost question " << c.cost_question;
  }
}

// Default settings with no parameters are the weakest input, so a last row that holds for them
// acts as the fallback of its mode. Adding a conditional row after it would break this test.
TEST(InitialStateTest, EveryModeEndsWithARowThatAlwaysHolds) {
  const JobSettings none;
  std::set<int> modes;
  const auto& table = initial_state_table();
  for (size_t i = 0; i < table.size(); ++i) {
    // A row ends its mode when the next row has another mode or there is none; the size test comes
    // first so that the row past the end is not read. This relies on the rows of a mode standing
    // together: in a split group, the last row of each part would have to hold too.
    const bool last_of_mode = i + 1 == table.size() || table[i + 1].mode != table[i].mode;
    if (!last_of_mode) continue;
    modes.insert(table[i].mode);
    EXPECT_TRUE(table[i].condition(none, 0)) << "mode " << int(table[i].mode);
  }
  // Catches a mode with no rows at all, which the loop above would pass over silently.
  EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3, 4}));
  // A row without factory always says why; a row with one has no text.
  for (const InitialStateRow& row : table) {
    // The refusal text is what the user sees when a row cannot build a state, so an empty one
    // would end the process without a reason.
    if (row.factory == nullptr) {
      EXPECT_STRNE(row.refusal, "") << row.kind;
    } else {
      EXPECT_STREQ(row.refusal, "") << row.kind;
    }
  }
}

// Rows that cannot serve end the process with their text.
TEST(InitialStateDeathTest, Refusals) {
  // The patterns below are anchored at both ends, so colour codes around the text would make them
  // fail.
  use_colors = false;
  struct Refusal {
    uint8_t mode;
    OptionsMap options;
    bool has_cost, control, cost_question;
    const char* message;
  };
  // The first case has no zones option, so mode 2 with costs and control ends in the state class
  // refusal. The second asks a cost question on parametric zones. The brackets and full stops are
  // escaped because the texts are matched as regular expressions.
  const Refusal cases[] = {
      {2, {}, true, true, false,
       "^\\[error\\] No optimal control with state classes for now\\.\n$"},
      {3, {{"zones", ""}}, true, false, true,
       "^\\[error\\] Costs on parametric clock zones are not available: check without the option "
       "zones\n$"},
  };
  for (const Refusal& c : cases) {
    // Zones reach the job through its options, while the other settings are written directly
    // afterwards. They have to be in place before initial_state is called, as the row is chosen
    // from them.
    SimulationJob job(0, FiringSequence{}, new CTS(0, "coin"), c.options);
    job.mode = c.mode;
    job.has_cost = c.has_cost;
    job.control = c.control;
    job.cost_question = c.cost_question;
    // The call runs in a child process, so its exit does not end the loop. Both the exit code 1
    // and the complete error output have to match.
    EXPECT_EXIT(job.initial_state(), testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace tivak
