#pragma once
// The sheep of a meadow, one frame further: their bodies, lifting into the clouds, and
// the behaviour of the sheep that no shared path drives; then the departures.
#include <cstddef>
#include <vector>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Every sheep in list order. Returns the indices of the sheep that rose away, in order;
// no sheep is added or removed here.
std::vector<std::size_t> step_sheep(Simulation& meadow, float dt);

// A poof for every departed sheep, a look from its idle neighbours, then the removal of
// them all in one pass (the others keep their order). Indices are those step_sheep gave.
void depart_sheep(Simulation& meadow, const std::vector<std::size_t>& departed);

// The sheep's sleepiness, 0..1.
inline float sleepiness(const Sheep& sheep) { return sheep.mood_look.sleepiness; }

}  // namespace grazeling_core::simulation
