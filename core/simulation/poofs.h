#pragma once
// The puffs that departing sheep leave behind as they rise into the clouds.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// A poof where `sheep` stands; none when that lies behind the camera.
void make_poof(Simulation& meadow, const Sheep& sheep);

// The poof phase of a step: each poof drifts left and rises, and is gone after 2.35 s.
void step_poofs(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
