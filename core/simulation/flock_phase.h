#pragma once
// The step's phase for a meadow linked to a shared flock: bringing the meadow in line
// with the flock and playing the pulses that peers sent.
#include "core/simulation/flock.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Runs with the flock's lock held; the meadow's shared_time is already current. Only
// wired into the step so far: it does nothing yet.
void flock_phase(Simulation& meadow, Flock& flock);

}  // namespace grazeling_core::simulation
