#pragma once
// What a free sheep does by itself: flee a fast pointer, step aside from the desktop
// cursor, idle, look, walk, face a guest, and keep apart from other sheep and from the
// guests' footprints.
#include <cstddef>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The free behaviour of the sheep at `index`, after its body was animated.
void free_behaviour(Simulation& meadow, std::size_t index, float dt);

// An angle difference brought into (-pi, pi] by whole turns.
float wrap_turn(float delta);

}  // namespace grazeling_core::simulation
