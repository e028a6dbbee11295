#pragma once
// The member view table: one camera of each setting at the reference aspect 4:3, so
// that members' home spots are chosen where every peer's scene can see them.
#include <vector>

#include "core/scene.h"

namespace grazeling_core::member_path {

struct MemberViews {
  scene::SceneLook widest;            // the look with the largest tan_half_fov_x
  std::vector<scene::SceneLook> looks;  // one per member view preset: golden, then day
};

// The process-wide table, built on the first call (thread-safe) and never changed.
const MemberViews& member_views();

// Whether the ground point at world (x, z) is seen well inside the picture, in front of
// the camera and not hidden by the terrain, in every look of the table.
bool seen_in_member_views(float x, float z);

// The visibility test for one look.
bool seen_in_look(const scene::SceneLook& look, float x, float z);

}  // namespace grazeling_core::member_path
