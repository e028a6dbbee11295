#pragma once
// Scenes: the light and palette of the meadow, and the fixed camera through which a
// scene is seen and baked for a given aspect ratio.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/vec.h"

// <windows.h> defines `near` and `far` as empty macros; they are field names here.
#pragma push_macro("near")
#pragma push_macro("far")
#undef near
#undef far

namespace grazeling_core::scene {

// One scene's light and palette. Colours are linear rgb; directions are unit vectors
// in world space (x right, y up, the camera looking along -z).
struct ScenePreset {
  std::string_view id;     // "day", "golden", "meadow-dusk", "first-snow", "snow-dusk"
  std::string_view title;  // short title carried with the preset; not the display name
  std::optional<Vec3> moon_dir;  // the bake falls back to sun_dir when absent
  Vec3 sun_dir;
  Vec3 sun_color;
  Vec3 sky_zenith;
  float sky_ambient = 0.0f;
  Vec3 sky_horizon;
  Vec3 ground_bounce;
  Vec3 fog_color;
  float fog_density = 0.0f;
  Vec3 fog_warm;
  float fog_warm_amount = 0.0f;
  Vec3 grass_root;
  Vec3 grass_tip;
  Vec3 grass_dry;
  Vec3 hill_grass;
  Vec3 hill_dry;
  float flower_amount = 0.0f;
  Vec4 grade;  // exposure, saturation, contrast, vignette
  Vec3 light_warm;
  Vec3 light_cool;
  Vec3 bounce;
  Vec3 shadow_tint;
  float shadow_strength = 0.0f;
  Vec3 night_color;
  // Any value but 0 counts as set; the bake adds film grain when it is 2.
  std::uint8_t non_pasture = 0;
  friend bool operator==(const ScenePreset&, const ScenePreset&) = default;
};

// The fixed camera of a scene for one aspect ratio. Matrices are column-major.
struct SceneLook {
  Mat4 view;  // world to camera
  Mat4 proj;  // right-handed perspective, depth 0 at near and 1 at far
  Vec3 eye;
  Vec3 forward;
  Vec3 right;
  Vec3 up;
  float tan_half_fov_y = 0.0f;
  float tan_half_fov_x = 0.0f;
  float aspect = 0.0f;
  float near = 0.0f;
  float far = 0.0f;
  float focus_distance = 0.0f;
  float aperture = 0.0f;
  friend bool operator==(const SceneLook&, const SceneLook&) = default;
};

inline constexpr float kGroundRayLimit = 160.0f;

// The preset whose id equals `id` exactly; any other text gives the golden preset.
ScenePreset scene_preset(std::string_view id);

// The four scenes offered to the user: golden, first-snow, meadow-dusk, snow-dusk.
std::vector<ScenePreset> scene_presets();

// The presets of the member view table: golden, then day.
std::vector<ScenePreset> member_view_presets();

// The low, warm camera: "golden", "first-snow", "snow-dusk" and every id of at least
// five characters ending in "-dusk".
bool is_low_sun(const ScenePreset& preset);
bool is_dusk(const ScenePreset& preset);

// Only the preset's id matters, through is_low_sun.
SceneLook scene_look(float aspect, const ScenePreset& preset);

// The ground point seen at (u, v), fractions of the viewport with v downwards; absent
// when the view ray meets no ground within 160 units. All three coordinates come from
// the ray, so y may lie a hair below the terrain.
std::optional<Vec3> screen_to_ground(const SceneLook& look, float u, float v);

// The unit ray direction through the screen position (u, v).
Vec3 view_ray(const SceneLook& look, float u, float v);

}  // namespace grazeling_core::scene

#pragma pop_macro("far")
#pragma pop_macro("near")
