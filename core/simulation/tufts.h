#pragma once
// Pieces of cloud on their way between cloud, pointer and ground.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The tuft phase of a step: moves every tuft, lands falling ones as sheep and drops the
// finished ones.
void step_tufts(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
