#pragma once
// In a meadow linked to a shared flock, the flock's sheep and the members' sheep walk
// paths that every peer computes alike from the shared clock.
#include <cstddef>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Is to move the sheep at `index` along its path and drop a rebuilt sheep into place.
// Only wired into the sheep phase so far: it does nothing yet.
void follow_shared_path(Simulation& meadow, std::size_t index, float dt);

}  // namespace grazeling_core::simulation
