#pragma once
// The step's phase for a meadow linked to a shared flock: bringing the meadow in line
// with the flock and playing the pulses that peers sent.
#include <vector>

#include "core/simulation/flock.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Runs with the flock's lock held; the meadow's shared_time is already current. A new
// clear stamp lays the flock out again, a pause or reconnect resyncs its sheep, a merged
// change rebuilds the shared sheep; then the pulses not seen yet are played.
void flock_phase(Simulation& meadow, Flock& flock);

// The grazing spots every peer derives from the flock's seed and clear stamp; the count
// follows the viewport's aspect ratio, each slot's place does not.
std::vector<FlockSlot> slot_layout(const Flock& flock, float aspect);

}  // namespace grazeling_core::simulation
