/*
 * Holds the scene palettes as constant tables and derives the camera of a scene from its id and an
 * aspect ratio. A preset is looked up by id, scene_look picks one of two camera settings for it
 * and builds the basis and matrices, and view_ray and screen_to_ground use that look to go from a
 * screen position to a direction or a ground point. There is no shared state, so the same input
 * gives the same look. The matrices, the basis and the half-angle tangents describe one camera and
 * have to change together.
 */
#include "core/scene.h"

#include "core/terrain.h"

#pragma push_macro("near")
#pragma push_macro("far")
#undef near
#undef far

namespace grazeling_core::scene {
namespace {

// Values are the shortest decimal forms of the 32-bit floats the scenes were tuned
// with (2.5110002 is the float just above 2.511).
ScenePreset day_preset() {
  // The designated initialisers must stay in the declaration order of ScenePreset, here and in the
  // other presets. The sun stands about 28 degrees high, ahead and to the left: x is negative, and
  // the camera looks along -z.
  return {
      .id = "day",
      .title = "晴日",
      .moon_dir = std::nullopt,
      .sun_dir = {-0.7398403f, 0.4650425f, -0.4861808f},
      .sun_color = {2.7f, 2.5110002f, 2.16f},
      .sky_zenith = {0.1f, 0.27f, 0.7f},
      .sky_ambient = 1.0f,
      .sky_horizon = {0.46f, 0.66f, 0.92f},
      .ground_bounce = {0.09f, 0.15f, 0.05f},
      .fog_color = {0.56f, 0.71f, 0.9f},
      .fog_density = 0.0005f,
      .fog_warm = {0.8f, 0.84f, 0.9f},
      .fog_warm_amount = 0.5f,
      .grass_root = {0.006f, 0.03f, 0.008f},
      .grass_tip = {0.075f, 0.235f, 0.036f},
      .grass_dry = {0.36f, 0.38f, 0.09f},
      .hill_grass = {0.05f, 0.14f, 0.03f},
      .hill_dry = {0.15f, 0.16f, 0.06f},
      .flower_amount = 0.3f,
      .grade = {0.86f, 1.04f, 1.06f, 0.18f},
      .light_warm = {1.0f, 0.975f, 0.92f},
      .light_cool = {0.5f, 0.57f, 0.72f},
      .bounce = {0.36f, 0.5f, 0.26f},
      .shadow_tint = {0.56f, 0.64f, 0.74f},
      .shadow_strength = 0.55f,
      .night_color = {0.0f, 0.0f, 0.0f},
      .non_pasture = 0,
  };
}

ScenePreset golden_preset() {
  // The sun is lower than by day, about 17 degrees up, and to the right.
  return {
      .id = "golden",
      .title = "向晚",
      .moon_dir = std::nullopt,
      .sun_dir = {0.74088955f, 0.30036065f, -0.6007213f},
      .sun_color = {2.95f, 2.2714999f, 1.6225001f},
      .sky_zenith = {0.135f, 0.246f, 0.425f},
      .sky_ambient = 2.65f,
      .sky_horizon = {0.46f, 0.56f, 0.76f},
      .ground_bounce = {0.15f, 0.16f, 0.095f},
      .fog_color = {0.21f, 0.225f, 0.34f},
      .fog_density = 0.00036f,
      .fog_warm = {0.86f, 0.7f, 0.58f},
      .fog_warm_amount = 0.42f,
      .grass_root = {0.032f, 0.054f, 0.017f},
      .grass_tip = {0.103f, 0.196f, 0.026f},
      .grass_dry = {0.29f, 0.285f, 0.115f},
      .hill_grass = {0.04f, 0.071f, 0.025f},
      .hill_dry = {0.11f, 0.1f, 0.05f},
      .flower_amount = 0.165f,
      .grade = {0.9f, 0.96f, 0.952f, 0.18f},
      .light_warm = {0.99f, 0.89f, 0.78f},
      .light_cool = {0.22f, 0.202f, 0.26f},
      .bounce = {0.19f, 0.15f, 0.092f},
      .shadow_tint = {0.53f, 0.54f, 0.74f},
      .shadow_strength = 0.48f,
      .night_color = {0.0f, 0.0f, 0.0f},
      .non_pasture = 0,
  };
}

ScenePreset meadow_dusk_preset() {
  // Grass colours and flower amount equal those of the golden preset; the sun is down to about 10
  // degrees, and sky, fog, hills and light differ.
  return {
      .id = "meadow-dusk",
      .title = "向晚",
      .moon_dir = std::nullopt,
      .sun_dir = {0.77968824f, 0.17992806f, -0.59976023f},
      .sun_color = {3.85f, 1.9634999f, 0.80849993f},
      .sky_zenith = {0.112f, 0.166f, 0.345f},
      .sky_ambient = 1.85f,
      .sky_horizon = {0.29f, 0.2f, 0.32f},
      .ground_bounce = {0.11f, 0.115f, 0.068f},
      .fog_color = {0.114f, 0.125f, 0.268f},
      .fog_density = 0.00075f,
      .fog_warm = {0.31f, 0.148f, 0.22f},
      .fog_warm_amount = 0.5f,
      .grass_root = {0.032f, 0.054f, 0.017f},
      .grass_tip = {0.103f, 0.196f, 0.026f},
      .grass_dry = {0.29f, 0.285f, 0.115f},
      .hill_grass = {0.023f, 0.031f, 0.062f},
      .hill_dry = {0.046f, 0.04f, 0.069f},
      .flower_amount = 0.165f,
      .grade = {0.9f, 0.985f, 0.975f, 0.085f},
      .light_warm = {1.0f, 0.588f, 0.335f},
      .light_cool = {0.219f, 0.166f, 0.238f},
      .bounce = {0.14f, 0.107f, 0.083f},
      .shadow_tint = {0.44f, 0.54f, 0.8f},
      .shadow_strength = 0.49f,
      .night_color = {0.0f, 0.0f, 0.0f},
      .non_pasture = 0,
  };
}

ScenePreset first_snow_preset() {
  // Sun direction and grade equal the golden preset's, so a change to that light direction usually
  // concerns both.
  return {
      .id = "first-snow",
      .title = "Grazeling Snow",
      .moon_dir = std::nullopt,
      .sun_dir = {0.74088955f, 0.30036065f, -0.6007213f},
      .sun_color = {2.3f, 1.5203f, 1.035f},
      .sky_zenith = {0.126f, 0.16f, 0.268f},
      .sky_ambient = 2.25f,
      .sky_horizon = {0.44f, 0.43f, 0.58f},
      .ground_bounce = {0.3f, 0.29f, 0.35f},
      .fog_color = {0.235f, 0.25f, 0.38f},
      .fog_density = 0.00056f,
      .fog_warm = {1.04f, 0.62f, 0.45f},
      .fog_warm_amount = 0.57f,
      .grass_root = {0.045f, 0.053f, 0.036f},
      .grass_tip = {0.202f, 0.225f, 0.117f},
      .grass_dry = {0.362f, 0.286f, 0.152f},
      .hill_grass = {0.061f, 0.073f, 0.089f},
      .hill_dry = {0.12f, 0.116f, 0.12f},
      .flower_amount = 0.006f,
      .grade = {0.9f, 0.96f, 0.952f, 0.18f},
      .light_warm = {1.0f, 0.801f, 0.651f},
      .light_cool = {0.235f, 0.208f, 0.275f},
      .bounce = {0.3f, 0.24f, 0.241f},
      .shadow_tint = {0.54f, 0.61f, 0.84f},
      .shadow_strength = 0.28f,
      .night_color = {0.0f, 0.0f, 0.0f},
      .non_pasture = 0,
  };
}

ScenePreset snow_dusk_preset() {
  // Sky colours, fog, hills, grade, warm and cool light and shadow tint equal those of
  // meadow-dusk, and the grass and flower values those of first-snow. Its own are the sun colour,
  // ambient level, both bounce colours and shadow strength.
  return {
      .id = "snow-dusk",
      .title = "Grazeling Snow",
      .moon_dir = std::nullopt,
      .sun_dir = {0.77968824f, 0.17992806f, -0.59976023f},
      .sun_color = {2.0f, 1.02f, 0.42f},
      .sky_zenith = {0.112f, 0.166f, 0.345f},
      .sky_ambient = 1.55f,
      .sky_horizon = {0.29f, 0.2f, 0.32f},
      .ground_bounce = {0.22f, 0.17f, 0.27f},
      .fog_color = {0.114f, 0.125f, 0.268f},
      .fog_density = 0.00075f,
      .fog_warm = {0.31f, 0.148f, 0.22f},
      .fog_warm_amount = 0.5f,
      .grass_root = {0.045f, 0.053f, 0.036f},
      .grass_tip = {0.202f, 0.225f, 0.117f},
      .grass_dry = {0.362f, 0.286f, 0.152f},
      .hill_grass = {0.023f, 0.031f, 0.062f},
      .hill_dry = {0.046f, 0.04f, 0.069f},
      .flower_amount = 0.006f,
      .grade = {0.9f, 0.985f, 0.975f, 0.085f},
      .light_warm = {1.0f, 0.588f, 0.335f},
      .light_cool = {0.219f, 0.166f, 0.238f},
      .bounce = {0.284f, 0.188f, 0.236f},
      .shadow_tint = {0.44f, 0.54f, 0.8f},
      .shadow_strength = 0.25f,
      .night_color = {0.0f, 0.0f, 0.0f},
      .non_pasture = 0,
  };
}

// The hyphen is part of the match: "-dusk" alone counts, "dusk" does not.
bool ends_with_dusk(std::string_view id) { return id.ends_with("-dusk"); }

// The two camera settings.
struct Camera {
  float eye_height;  // above the terrain at the origin
  // Sine and cosine belong to one angle and must be changed together, or the basis vectors lose
  // their unit length.
  float pitch_sin;   // s': forward = (0, -s', -c)
  float pitch_cos;
  // Tangent of half the vertical field of view: 0.28674537 is 16 degrees, a view 32 degrees high,
  // and 0.30573067 is 17 degrees, a view 34 degrees high.
  float tan_half_fov_y;
  float focus_distance;
  float aperture;
};

// Pitched 2 degrees down.
constexpr Camera kOrdinaryCamera{0.92f, 0.0348995f, 0.99939084f, 0.28674537f, 12.0f, 0.012f};
// Pitched 0.8 degrees up, so s' is negative.
constexpr Camera kLowSunCamera{1.22f, -0.013962179f, 0.99990255f, 0.30573067f, 15.0f, 0.052f};

// The two depth constants below are computed from this pair by hand, so a new near or far distance
// needs new values there too.
constexpr float kNear = 0.1f;
constexpr float kFar = 4000.0f;
// far / (near - far) and near * far / (near - far), as 32-bit floats.
constexpr float kProjDepthScale = -1.00002503f;
// At the near plane, z = -0.1, the scale gives 0.1000025 and this offset brings it to 0. At z =
// -4000 the sum is 4000, which divided by w = 4000 gives 1.
constexpr float kProjDepthOffset = -0.100002505f;

}  // namespace

ScenePreset scene_preset(std::string_view id) {
  if (id == "day") return day_preset();
  if (id == "meadow-dusk") return meadow_dusk_preset();
  if (id == "first-snow") return first_snow_preset();
  if (id == "snow-dusk") return snow_dusk_preset();
  // Golden has no comparison of its own; it is also the answer for an id that is not known.
  return golden_preset();
}

std::vector<ScenePreset> scene_presets() {
  // Day is left out of this list but can still be had through scene_preset.
  return {golden_preset(), first_snow_preset(), meadow_dusk_preset(), snow_dusk_preset()};
}

std::vector<ScenePreset> member_view_presets() { return {golden_preset(), day_preset()}; }

bool is_low_sun(const ScenePreset& preset) {
  // Of the five presets only day fails this test and gets the ordinary camera.
  return preset.id == "golden" || preset.id == "first-snow" || ends_with_dusk(preset.id);
}

bool is_dusk(const ScenePreset& preset) { return ends_with_dusk(preset.id); }

// The aspect must be positive, as the projection divides by it.
SceneLook scene_look(float aspect, const ScenePreset& preset) {
  const Camera& cam = is_low_sun(preset) ? kLowSunCamera : kOrdinaryCamera;
  // The eye stands over the terrain at the origin, so a change of the ground height there moves
  // the camera of each scene.
  const float e = terrain::terrain_height(0.0f, 0.0f) + cam.eye_height;
  const float s = cam.pitch_sin;
  const float c = cam.pitch_cos;
  const float t = cam.tan_half_fov_y;

  SceneLook look;
  look.eye = {0.0f, e, 0.0f};
  look.right = {1.0f, 0.0f, 0.0f};
  look.forward = {0.0f, -s, -c};
  // Up is right cross forward. It is perpendicular to forward because their product is -s * c + c
  // * s = 0.
  look.up = {0.0f, c, -s};
  // Each Vec4 is a column, so the rows of the rotation are right, up and minus forward. The last
  // column moves the eye to the origin: for the point (0, e, 0) the second row gives c * e - c * e
  // = 0.
  look.view.cols = {Vec4{1.0f, 0.0f, 0.0f, 0.0f}, Vec4{0.0f, c, s, 0.0f},
                    Vec4{0.0f, -s, c, 0.0f}, Vec4{0.0f, -c * e, -s * e, 1.0f}};
  look.tan_half_fov_y = t;
  look.tan_half_fov_x = aspect * t;
  look.aspect = aspect;
  // The -1 in the third column puts -z, the distance ahead of the camera, into w for the
  // perspective divide.
  look.proj.cols = {Vec4{1.0f / (aspect * t), 0.0f, 0.0f, 0.0f}, Vec4{0.0f, 1.0f / t, 0.0f, 0.0f},
                    Vec4{0.0f, 0.0f, kProjDepthScale, -1.0f},
                    Vec4{0.0f, 0.0f, kProjDepthOffset, 0.0f}};
  look.near = kNear;
  look.far = kFar;
  look.focus_distance = cam.focus_distance;
  look.aperture = cam.aperture;
  return look;
}

Vec3 view_ray(const SceneLook& look, float u, float v) {
  // Maps u from 0..1 to -1..1 and scales it to the view's half-width at distance 1. The next line
  // does the same for v with the sign turned, as v grows downwards. The centre (0.5, 0.5) gives 0
  // for both and so exactly forward; values outside 0..1 are not clamped.
  const float nx = (2.0f * u - 1.0f) * look.tan_half_fov_x;
  const float ny = (1.0f - 2.0f * v) * look.tan_half_fov_y;
  const Vec3 d{look.forward.x + nx * look.right.x + ny * look.up.x,
               look.forward.y + nx * look.right.y + ny * look.up.y,
               look.forward.z + nx * look.right.z + ny * look.up.z};
  // Away from the centre d is longer than 1; with unit length, a ray parameter is a distance in
  // world units.
  return normalize(d);
}

std::optional<Vec3> screen_to_ground(const SceneLook& look, float u, float v) {
  const Vec3 d = view_ray(look, u, v);
  // Rays at or above the horizontal meet only rising ground. The low-sun camera looks slightly up,
  // so its rays turn downwards only from about v = 0.523, a little below the middle of the screen.
  const std::optional<float> t = terrain::march_to_ground(look.eye, d, kGroundRayLimit);
  if (!t) return std::nullopt;
  return Vec3{look.eye.x + d.x * *t, look.eye.y + d.y * *t, look.eye.z + d.z * *t};
}

}  // namespace grazeling_core::scene

#pragma pop_macro("far")
#pragma pop_macro("near")
