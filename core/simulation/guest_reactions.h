#pragma once
// How the sheep and clouds of a meadow react to what the desktop guests report.
#include "core/guests.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// One guest event, in the order the guests raised them: sheep under a landing guest step
// aside and nearby ones look, one or two walk up beside a guest that came to rest, a
// press makes the sheep near it look, a sweep shakes clouds and startles sheep, and an
// icon dropped on a cloud makes it wobble.
void react_to_guest(Simulation& meadow, const guests::GuestEvent& event);

}  // namespace grazeling_core::simulation
