#include "jobs/initial_state.hpp"

#include <cassert>

#include "cost/bcvzone.hpp"
#include "cost/bvzone.hpp"
#include "cost/cvsclass.hpp"
#include "cost/cvsclass_g.hpp"
#include "cost/cvsclass_sp.hpp"
#include "cost/cvscpoly.hpp"
#include "cost/cvszpoly.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "jobs/job.hpp"
#include "model/cts.hpp"
#include "parametric/vpsclass.hpp"
#include "states/vlsclass.hpp"
#include "states/vsclass.hpp"
#include "states/vscpar.hpp"
#include "states/vscpoly.hpp"
#include "states/vsstate.hpp"
#include "states/vszpar.hpp"
#include "states/vszpoly.hpp"
#include "states/vzone.hpp"

namespace tivak {

namespace {

using S = const JobSettings&;
using N = uint32_t;

// Parametric DBMs serve mode 3 when split, or when neither integer
// parameters nor integer hulls are asked for; otherwise mode 3 falls back
// to the polyhedral parametric class.
bool pdbm_usable(S j) { return j.pdbm && (j.split || (!j.integer_params && !j.ihc)); }

// The factory of each class, one line each.
using Factory = PState* (*)(S);
PState* vsstate_init(S job) { return VSState::init(job); }
PState* vsclass_init(S job) { return VSClass::init(job); }
PState* vzone_init(S job) { return VZone::init(job); }
PState* vscpoly_init(S job) { return VSCPoly::init(job); }
PState* vszpoly_init(S job) { return VSZPoly::init(job); }
PState* vscpar_init(S job) { return VSCPar::init(job); }
PState* vszpar_init(S job) { return VSZPar::init(job); }
PState* cvsclasssp_init(S job) { return CVSClassSp::init(job); }
PState* bvzone_init(S job) { return BVZone::init(job); }
PState* vpsclass_interval_init(S job) { return VPSClass<PInterval>::init(job); }
PState* vpsclass_poly_init(S job) { return VPSClass<Polyhedron>::init(job); }
PState* cvsclass_init(S job) { return CVSClass::init(job); }
PState* cvsclassg_init(S job) { return CVSClassG::init(job); }
PState* cvscpoly_init(S job) { return CVSCPoly::init(job); }
PState* cvszpoly_init(S job) { return CVSZPoly::init(job); }
PState* cvscpar_init(S job) { return CVSCPar::init(job); }
PState* vlsclass_interval_init(S job) { return VLSClass<PInterval>::init(job); }
PState* vlsclass_poly_init(S job) { return VLSClass<Polyhedron>::init(job); }
PState* bcvzone_init(S job) { return BCVZone::init(job); }

// Some transition of the model (not an observer of the property) has a
// priority.
bool has_priorities(const CTS* model) { return model != nullptr && model->has_priorities(); }

// Priced games of the timed mode run on clock zones, which read priorities
// by their own rule: with priorities the state classes the job asks for
// would read them otherwise.
const char* const priced_game_priorities =
    "priced games run on clock zones, which read priorities by their own rule (a transition "
    "fires only while those of higher priority are below their lower ends): check with the "
    "option zones";

// Games over timing parameters run on parametric clock zones, likewise.
const char* const parametric_game_priorities =
    "games over timing parameters run on parametric clock zones, which read priorities by their "
    "own rule (a transition fires only while those of higher priority are below their lower "
    "ends): check with the option zones";

// Parametric clock zones carry no cost.
const char* const parametric_zone_costs =
    "Costs on parametric clock zones are not available: check without the option zones";

const std::vector<InitialStateRow> table = {
    {0, [](S, N) { return true; }, "VSState", vsstate_init},

    {1, [](S j, N) { return j.control && j.has_cost && !j.zones && has_priorities(j.cts); },
     "refused", nullptr, priced_game_priorities},
    {1, [](S j, N) { return j.control && j.has_cost; }, "BCVZone", bcvzone_init},
    {1, [](S j, N) { return j.control && j.zones; }, "VZone", vzone_init},
    {1, [](S j, N) { return j.control; }, "VSClass", vsclass_init},
    {1, [](S j, N) { return j.has_cost && j.zones; }, "BVZone", bvzone_init},
    {1, [](S j, N) { return j.has_cost && j.cost_mode == 0; }, "CVSCPoly", cvscpoly_init},
    {1, [](S j, N) { return j.has_cost && j.cost_mode == 1; }, "CVSClass", cvsclass_init},
    {1, [](S j, N) { return j.has_cost && j.cost_mode == 2; }, "CVSClassG", cvsclassg_init},
    {1, [](S j, N) { return j.has_cost && j.cost_mode == 3; }, "CVSClassSp", cvsclasssp_init},
    {1, [](S j, N) { return j.zones; }, "VZone", vzone_init},
    {1, [](S, N) { return true; }, "VSClass", vsclass_init},

    {2, [](S j, N) { return j.zones && j.has_cost && (j.control || j.cost_question); },
     "CVSZPoly", cvszpoly_init},
    {2, [](S j, N) { return j.zones; }, "VSZPoly", vszpoly_init},
    {2, [](S j, N) { return j.has_cost && j.control; }, "refused", nullptr,
     "No optimal control with state classes for now."},
    {2, [](S j, N) { return j.has_cost; }, "CVSCPoly", cvscpoly_init},
    {2, [](S, N) { return true; }, "VSCPoly", vscpoly_init},

    {3, [](S j, N) { return j.zones && j.has_cost && j.cost_question && !j.control; }, "refused",
     nullptr, parametric_zone_costs},
    {3, [](S j, N) { return j.control && !j.zones && has_priorities(j.cts); }, "refused",
     nullptr, parametric_game_priorities},
    {3, [](S j, N) { return j.zones || j.control; }, "VSZPar", vszpar_init},
    {3, [](S j, N) { return j.has_cost; }, "CVSCPar", cvscpar_init},
    {3, [](S j, N n) { return pdbm_usable(j) && n <= 1 && j.split; }, "VLSClass<PInterval>",
     vlsclass_interval_init},
    {3, [](S j, N n) { return pdbm_usable(j) && n <= 1; }, "VPSClass<PInterval>",
     vpsclass_interval_init},
    {3, [](S j, N n) { return pdbm_usable(j) && n >= 2 && j.split; }, "VLSClass<Polyhedron>",
     vlsclass_poly_init},
    {3, [](S j, N n) { return pdbm_usable(j) && n >= 2; }, "VPSClass<Polyhedron>",
     vpsclass_poly_init},
    {3, [](S, N) { return true; }, "VSCPar", vscpar_init},

    {4, [](S j, N) { return j.zones && j.has_cost && j.cost_question && !j.control; }, "refused",
     nullptr, parametric_zone_costs},
    {4, [](S j, N) { return j.zones; }, "VSZPar", vszpar_init},
    {4, [](S j, N) { return j.has_cost && j.control; }, "VSZPar", vszpar_init},
    {4, [](S j, N) { return j.has_cost; }, "CVSCPar", cvscpar_init},
    {4, [](S, N) { return true; }, "VSCPar", vscpar_init},
};

}  // namespace

const std::vector<InitialStateRow>& initial_state_table() { return table; }

const InitialStateRow& choose_initial_state(const JobSettings& job, uint32_t nparams) {
  for (const InitialStateRow& row : table)
    if (row.mode == job.mode && row.condition(job, nparams)) return row;
  assert(false && "every computation mode ends with a row that always holds");
  fatal("Unknown computation mode: " + std::to_string(job.mode));
}

bool builds_clock_zones(const InitialStateRow& row) {
  const Factory f = row.factory;
  return f == vzone_init || f == bvzone_init || f == bcvzone_init || f == vszpoly_init ||
         f == cvszpoly_init || f == vszpar_init;
}

PState* Job::initial_state() const { return initial_state(*this); }

PState* Job::initial_state(const JobSettings& settings) const {
  const InitialStateRow& row = choose_initial_state(settings, model_->nparams());
  if (row.factory == nullptr) fatal_at_job(row.refusal);
  // No search has started: an interrupt leaves nothing to print.
  InterruptIsFatal computing("computing the initial state");
  PState* state = row.factory(settings);
  assert(state != nullptr);
  // The valuations that leave a firing interval empty are dropped: when
  // none is left, every answer would be false for want of valuations
  // (both EF p and AG not p), as with a constraint that holds for none.
  if (settings.mode >= 3 && state->rc().is_false()) {
    state->release();
    fatal_at_job(
        "no valuation of the parameters meets the parameter constraint with every firing "
        "interval non-empty");
  }
  return state;
}

}  // namespace tivak
