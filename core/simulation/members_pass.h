#pragma once
// Members' sheep from frame to frame: following their members' rows home, and the
// animation of presses and meetings.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Each member's sheep follows its member's roster row: mood, sleep, and the walk to the
// home spot of the current period. After a gap of more than 3 s of shared time every
// settled member's sheep is put at its spot at once.
void members_pass(Simulation& meadow, float dt);

// Presses, meetings and contentment become the sheep's play pose, heading, position,
// grazing and walking; stale presses end, greetings flash once, finished meetings end.
void meeting_animation(Simulation& meadow, float dt);

// The wave of a meeting at scene time `now`: a slow sway for held meetings and greetings,
// a visit's quicker wave that speeds up with the visited sheep's tap count.
float meeting_wave(const Meeting& meeting, int taps, double now);

}  // namespace grazeling_core::simulation
