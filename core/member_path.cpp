/*
 * Decides whether a ground point can be seen from the member view cameras. The looks are built
 * once, one per preset at a 4:3 aspect, and shared from then on. A test puts (x, z) on the
 * terrain, projects it into the picture, then casts that picture point back to the ground: a point
 * behind a rise comes back somewhere else and fails.
 */
#include "core/member_path.h"

#include "core/terrain.h"

namespace grazeling_core::member_path {
namespace {

constexpr float kReferenceAspect = 4.0f / 3.0f;

MemberViews build_member_views() {
  MemberViews views;
  for (const scene::ScenePreset& preset : scene::member_view_presets()) {
    views.looks.push_back(scene::scene_look(kReferenceAspect, preset));
  }
  // The first strict maximum of the horizontal field.
  const scene::SceneLook* widest = nullptr;
  for (const scene::SceneLook& look : views.looks) {
    if (widest == nullptr || look.tan_half_fov_x > widest->tan_half_fov_x) widest = &look;
  }
  if (widest != nullptr) views.widest = *widest;
  return views;
}

}  // namespace

const MemberViews& member_views() {
  static const MemberViews views = build_member_views();
  return views;
}

bool seen_in_look(const scene::SceneLook& look, float x, float z) {
  const Vec3 p = terrain::point_on_terrain(x, z);
  const Vec3 d = p - look.eye;
  const float depth = dot(d, look.forward);
  // Comes before the divisions by depth. This and the negated checks below also turn a NaN away.
  if (!(depth > look.near)) return false;
  const float u = 0.5f + 0.5f * dot(d, look.right) / (look.tan_half_fov_x * depth);
  if (!(0.08f < u && u < 0.92f)) return false;
  const float v = 0.5f - 0.5f * dot(d, look.up) / (look.tan_half_fov_y * depth);
  if (!(v < 0.93f)) return false;
  const std::optional<Vec3> hit = scene::screen_to_ground(look, u, v);
  if (!hit) return false;
  if (!(11.5f < depth && depth < 60.0f)) return false;
  return length(*hit - p) < 1.5f;
}

bool seen_in_member_views(float x, float z) {
  // A point has to pass in each look; one failure settles it.
  for (const scene::SceneLook& look : member_views().looks) {
    if (!seen_in_look(look, x, z)) return false;
  }
  return true;
}

}  // namespace grazeling_core::member_path
