#pragma once
// In a meadow linked to a shared flock, the flock's sheep and the members' sheep walk
// paths that every peer computes alike from the shared clock.
#include <cstddef>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Moves the sheep at `index` along its path (a slot's walk, or a member's walk from the
// previous period's home spot to the current one), catching up after play moved it away,
// and drops a rebuilt sheep into place at its entrance time.
void follow_shared_path(Simulation& meadow, std::size_t index, float dt);

}  // namespace grazeling_core::simulation
