#pragma once
// What one meadow writes into the shared flock of its room: its shared sheep's states and
// its gestures.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/simulation/pulse.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation::shared {

// Records the state (0..4, or 5 for none) of the shared sheep at `index` and whether it
// has gone back to the clouds. Nothing without a flock link or for a sheep without a slot.
void share_sheep_state(Simulation& meadow, std::size_t index, std::uint8_t state, bool gone);

// A gesture of this meadow as a pulse to the room, stamped with the meadow's wall clock
// (not the shared time). Nothing without a flock link.
void send_pulse(Simulation& meadow, PulseKind kind, std::uint64_t key, std::int64_t detail,
                std::optional<Cast> cast);

}  // namespace grazeling_core::simulation::shared
