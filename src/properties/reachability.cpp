// Forward reachability (E (phi U psi)) and invariance (AG phi) searches.

#include "driver/console.hpp"
#include "properties/temporal.hpp"

namespace tivak {
namespace property {

PResult* AG::eval(PState&) const { fatal("invariance search not available yet"); }
PResult* EU::eval(PState&) const { fatal("reachability search not available yet"); }

}  // namespace property
}  // namespace tivak
