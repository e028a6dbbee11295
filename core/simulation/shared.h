#pragma once
// What one meadow writes into the shared flock of its room.
#include <cstddef>
#include <cstdint>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation::shared {

// Records the state (0..4, or 5 for none) of the shared sheep at `index` and whether it
// has gone back to the clouds. Nothing without a flock link or for a sheep without a slot.
void share_sheep_state(Simulation& meadow, std::size_t index, std::uint8_t state, bool gone);

}  // namespace grazeling_core::simulation::shared
