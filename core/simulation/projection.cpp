/*
 * Projects a world point through the camera's axes; a point on the forward axis lands at (0.5,
 * 0.5).
 */
#include "core/simulation/projection.h"

namespace grazeling_core::simulation {

std::optional<Projection> project(const scene::SceneLook& look, float width, Vec3 p) {
  const Vec3 d = p - look.eye;
  const float depth = dot(d, look.forward);
  // Written as a negation so that a NaN depth is rejected too.
  if (!(depth > look.near)) return std::nullopt;
  Projection out;
  out.u = dot(d, look.right) / (depth * look.tan_half_fov_x) * 0.5f + 0.5f;
  out.v = 0.5f - dot(d, look.up) / (depth * look.tan_half_fov_y) * 0.5f;
  out.depth = depth;
  out.unit_pixels = width / (2.0f * depth * look.tan_half_fov_x);
  return out;
}

}  // namespace grazeling_core::simulation
