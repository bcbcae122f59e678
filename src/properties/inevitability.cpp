// Inevitability (A (phi U psi)) and leads-to (phi --> psi) searches.

#include "driver/console.hpp"
#include "properties/temporal.hpp"

namespace tivak {
namespace property {

PResult* AU::eval(PState&) const { fatal("inevitability search not available yet"); }
PResult* LT::eval(PState&) const { fatal("leads-to search not available yet"); }

}  // namespace property
}  // namespace tivak
