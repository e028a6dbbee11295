#pragma once
// What one meadow writes into the shared flock of its room (its shared sheep's states and
// its gestures) and what it takes from it (the shared sheep and their paths).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/simulation/pulse.h"
#include "core/simulation/simulation.h"
#include "core/vec.h"

namespace grazeling_core::simulation::shared {

// Records the state (0..4, or 5 for none) of the shared sheep at `index` and whether it
// has gone back to the clouds. Nothing without a flock link or for a sheep without a slot.
void share_sheep_state(Simulation& meadow, std::size_t index, std::uint8_t state, bool gone);

// A gesture of this meadow as a pulse to the room, stamped with the meadow's wall clock
// (not the shared time). Nothing without a flock link.
void send_pulse(Simulation& meadow, PulseKind kind, std::uint64_t key, std::int64_t detail,
                std::optional<Cast> cast);

// Builds the shared sheep from the slots and the placed sheep this view shows: new ones
// appear (dropping in when `entrance`), gone ones leave, changed states show. The caller
// holds the flock's lock.
void sync_flock_sheep(Simulation& meadow, const Flock& flock, bool entrance);

// A point of a path every peer computes alike.
struct PathSample {
  GroundPoint pos;
  Vec2 dir;  // the current leg, not normalised
  bool moving = false;
};

// Where the shared sheep of `item` walks at shared time `t` in state `state`.
PathSample flock_path_at(const FlockSlot& item, double t, std::uint8_t state);

// How long the drop of a rebuilt sheep with `quirk` lasts from its entrance time.
inline double drop_in_duration(float quirk) { return 0.73 + 0.23 * static_cast<double>(quirk); }

// No press, pick, hold, pull or hover; no tufts or poofs.
void reset_interaction(Simulation& meadow);

// The member's home spot for the presence code and period, computed once per change.
GroundPoint cached_home_spot(Simulation& meadow, std::string_view name, std::uint8_t presence,
                             std::int64_t period);

// The seed of stream `index` of a layout rooted at `root`: FNV-1a 64 of the index's
// decimal digits from `root`, then the splitmix64 increment and finaliser.
std::uint64_t stream_seed(std::uint64_t root, std::uint64_t index);

// The root of the room's layout streams for the flock's seed and clear stamp.
std::uint64_t layout_root(std::uint64_t seed, std::uint64_t clear_stamp);

}  // namespace grazeling_core::simulation::shared
