#pragma once
// The local press on a member's sheep, sent to the other meadows as play events.
#include <optional>

#include "core/simulation/simulation.h"
#include "core/vec.h"

namespace grazeling_core::simulation {

// Updates the press in progress with the pointer (absent: it rests) and sends a "move"
// at most every 0.05 s while it moves and every 0.19 s while it rests; `release` ends the
// press with a "tap" (short, no stroke) or a "rub". Nothing without a press.
void end_hold(Simulation& meadow, std::optional<Vec2> pointer, bool release);

}  // namespace grazeling_core::simulation
