#pragma once
// Clouds: their shape, their drift and the regrowth of plucked puffs.
#include <cstddef>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// One cloud from the meadow's generator and id counter, at pixel x. Peers that share a
// flock build their clouds from the same generator state and address puffs by index,
// so the draw positions and the puff order are binding.
Cloud make_cloud(Simulation& meadow, float x, float scale);

// How far a cloud's puffs reach to the right of its origin, and to its left, in cloud
// units.
float right_extent(const Cloud& cloud);
float left_extent(const Cloud& cloud);

// The index of the cloud with `id` in the meadow's list; the list's size when none has it.
std::size_t cloud_index(const Simulation& meadow, std::uint64_t id);

// Shrinks puff `index` and shakes the cloud; nothing when the index is out of range.
void pluck_puff(Cloud& cloud, std::size_t index);

// The cloud phase of a step: drift (or the shared loop), hover glow, ripening, the
// puffs' springs and, without a flock link, the rebuilding of clouds that left on the
// left. `dt` is the step's capped time.
void step_clouds(Simulation& meadow, float dt);

}  // namespace grazeling_core::simulation
