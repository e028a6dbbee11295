#pragma once
// One frame of a meadow. The owners call step once per drawn frame, before the frame is
// built; it is the only place where time passes in a meadow.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The longest frame a step advances by, seconds.
inline constexpr float kMaxStepS = 0.05f;

// Advances the meadow by `dt` seconds of the caller's clock, capped at kMaxStepS.
void step(Simulation& meadow, float dt);

// The step's time base: at most kMaxStepS; a dt that is not a number counts as kMaxStepS
// and a negative one as 0, so that no phase ever sees time run backwards.
float step_time(float dt);

// Follows the pointer onto the ground and smooths its speed (0..1, 1 = 9 units per second).
void update_pointer_speed(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
