#pragma once
// Members' sheep from frame to frame: following their members' rows home, and the
// animation of presses and meetings.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Only wired into the step so far: both passes below do nothing yet.

// Is to make each member's sheep follow its member's roster row.
void members_pass(Simulation& meadow, float dt);

// Is to turn presses, meetings and contentment into the sheep's play pose and movement.
void meeting_animation(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
