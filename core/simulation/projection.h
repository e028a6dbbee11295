#pragma once
// Where a world point appears in a meadow's view.
#include <optional>

#include "core/scene.h"
#include "core/terrain.h"
#include "core/vec.h"

namespace grazeling_core::simulation {

using terrain::march_to_ground;

struct Projection {
  float u = 0.0f;      // fraction of the width
  float v = 0.0f;      // fraction of the height, downwards
  float depth = 0.0f;  // along the camera's forward axis
  float unit_pixels = 0.0f;  // pixels of one world unit at that depth
};

// Absent when the point is not in front of the near plane.
std::optional<Projection> project(const scene::SceneLook& look, float width, Vec3 p);

}  // namespace grazeling_core::simulation
