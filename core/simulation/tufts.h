#pragma once
// Pieces of cloud on their way between cloud, pointer and ground.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The tuft phase of a step, where tufts are to move, land falling ones as sheep and drop
// the finished ones. Only wired into the step so far: it does nothing yet.
void step_tufts(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
