#pragma once
// The parametric result (PRPoly) lives with PResult and PBool in
// states/presult.hpp, since the parametric states build it themselves; this
// header stays for the users of the properties layer.

#include "states/presult.hpp"
