#pragma once
// Members' sheep from frame to frame: following their members' rows home, and the
// animation of presses and meetings.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Each member's sheep follows its member's roster row.
void members_pass(Simulation& meadow, float dt);

// Presses, meetings and contentment become the sheep's play pose and movement.
void meeting_animation(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
