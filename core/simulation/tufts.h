#pragma once
// Pieces of cloud on their way between cloud, pointer and ground.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The tuft phase of a step: tugged tufts stretch towards the pointer and may tear off,
// carried ones follow it, returning ones fly back into their cloud, falling ones arc to
// the ground and land as sheep, landed ones fade; finished tufts are dropped.
void step_tufts(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
