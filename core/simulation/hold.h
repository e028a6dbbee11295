#pragma once
// The local press on a member's sheep, sent to the other meadows as play events.
#include <optional>

#include "core/simulation/simulation.h"
#include "core/vec.h"

namespace grazeling_core::simulation {

// Is to update the press in progress with the pointer (absent: it rests), `release`
// ending it. Only wired into the step so far: it does nothing yet.
void end_hold(Simulation& meadow, std::optional<Vec2> pointer, bool release);

}  // namespace grazeling_core::simulation
