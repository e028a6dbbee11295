#pragma once
// The meadow's pointer entry points, in pixels of its viewport (origin top left): pressing
// a sheep, pulling a tuft out of a ripe cloud and letting it fall, and holding a member's
// sheep. At most one gesture is in progress: a pull, a press on a sheep, or a hold.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/simulation/simulation.h"
#include "core/vec.h"

namespace grazeling_core::simulation {

// The pointer moved over the view, or left it (absent). The hover follows it between
// gestures.
void set_pointer(Simulation& meadow, std::optional<Vec2> p);

// The button went down; true when a gesture was taken or a member's sheep was pressed.
bool pointer_down(Simulation& meadow, float x, float y);

// The button went up: a tap makes the pressed sheep hop, a torn tuft released over the
// ground falls, the hold on a member's sheep ends.
void pointer_up(Simulation& meadow, float x, float y);

// The owner lost the pointer mid-gesture: a hold ends with "cancel", a pull returns.
void pointer_cancel(Simulation& meadow);

// The pointer moved while a hold on a member's sheep lasts.
void pointer_drag(Simulation& meadow, float x, float y);

// Tears the tugged tuft at `tuft` off the cloud at `cloud` once (x, y) lies too far from
// its anchor. Both indices are valid.
void update_pull(Simulation& meadow, std::size_t tuft, std::size_t cloud, float x, float y);

// The desktop guests of a meadow without a flock link; nothing while linked.
void add_guests(Simulation& meadow, const std::vector<Vec2>& points);
void guest_at_point(Simulation& meadow, float x, float y);
void drop_guest(Simulation& meadow, std::optional<Vec2> point);

}  // namespace grazeling_core::simulation
