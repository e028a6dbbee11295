#pragma once
// Read-only questions about what the user sees of a meadow: what lies under a screen
// point, the screen box of a sheep or cloud, whether a ground spot is a usable visible
// goal for a sheep, and whether anything still moves.
#include <cstdint>
#include <optional>

#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// Pixels of the viewport, origin top left.
struct Box {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  friend bool operator==(const Box&, const Box&) = default;
};

// The sheep under (x, y), nearest first; else the first ripe cloud whose puffs cover it.
Hover pick_at(const Simulation& meadow, float x, float y);

// The box of the cloud or sheep with `id`; absent for nothing, an unknown id, or a sheep
// behind the camera. A sheep's box holds its pick ellipse.
std::optional<Box> cloud_bounds(const Simulation& meadow, HoverKind kind, std::uint64_t id);

// Whether a sheep may walk to ground point (x, z): in view, not behind a hill, and in the
// depth band 11..64. A sheep standing outside the band may still move by up to 0.3
// farther out than it stands, never nearer than 6 nor farther than 70.
bool is_spot_visible(const Simulation& meadow, float x, float z, std::optional<GroundPoint> from);

// False only once the meadow has settled; the owners then drop to the ambient frame rate.
bool is_busy(const Simulation& meadow);

// |second sway| + first sway + blend + third pose: the play pose's distance from rest.
float pose_sum(const Sheep& sheep);

// A member's press, meeting, contentment or unsettled pose keeps the sheep in play.
bool is_in_play(const Sheep& sheep);

}  // namespace grazeling_core::simulation
