/*
 * Turns a plate size, a scene preset and a camera look into the records the bake's shaders read.
 * Sizes first go through raised_spec, so the later divisions by width and height never meet a
 * zero. bake_uniforms then derives the lens sample, pixel jitter, grid, fade distances and three
 * shadow matrices for one pass, while resolve_uniforms fills the record for the resolve. Both take
 * the blur scale and the far aperture scale from the same helpers, which keeps the two records in
 * agreement. The functions keep no state, so a pass can be computed in any order.
 */
#include "render/bake_uniforms.h"

#include <algorithm>
#include <cmath>

#include "core/terrain.h"

namespace grazeling_render {
namespace {

using grazeling_core::Vec3;
using grazeling_core::scene::ScenePreset;
using grazeling_core::scene::SceneLook;

// Truncation towards zero, saturating at 0 and at the largest 32-bit value (NaN gives 0).
std::uint32_t saturating_u32(float v) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also returns
  // here. Both checks must precede the cast, which is undefined for a value out of range.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

Vec4 v4(Vec3 v, float w) { return {v.x, v.y, v.z, w}; }

// Caps the effective aperture at 0.017: an aperture of 0.034 gives 0.5, and one of 0.017 or less
// gives 1.
float far_aperture_scale(const SceneLook& look) { return std::min(0.017f / look.aperture, 1.0f); }

// Blur radius in pixels per unit of |1 / depth - 1 / focus|.
float blur_scale(const PlateSpec& raised, const SceneLook& look) {
  // Width 1920, aperture 0.02 and tangent 0.6 give 32. With the focus at 5, a point at depth 2.5
  // then blurs by 32 * (0.4 - 0.2) = 6.4 pixels.
  return 0.5f * static_cast<float>(raised.width) * look.aperture / look.tan_half_fov_x;
}

struct Cascade {
  float distance;
  float across;
  float depth;
};
// Distance of the centre ahead of the eye, then half extents across and along the sun's direction.
// The windows overlap: on level ground the first reaches 9 + 13 = 22 and the second starts at 38 -
// 34 = 4.
constexpr Cascade kCascades[3] = {{9.0f, 13.0f, 16.0f}, {38.0f, 34.0f, 38.0f}, {100.0f, 85.0f, 85.0f}};

// x = R·(P − C) / E, y = U·(P − C) / (E k'), z = 0.5 − L·(P − C) / (2 Z), w = 1, column-major.
Mat4 cascade_matrix(const SceneLook& look, Vec3 sun, float aspect, const Cascade& cascade) {
  // Divides the axes below, so the sun must not stand straight overhead. `sun` must also have unit
  // length, or `up` would not.
  const float len_h = std::sqrt(sun.x * sun.x + sun.z * sun.z);
  const Vec3 right{sun.z / len_h, 0.0f, -sun.x / len_h};
  const Vec3 up{-sun.x * sun.y / len_h, len_h, -sun.y * sun.z / len_h};
  // Level ground seen along the sun's direction is foreshortened by |sun.y|, so the map's y axis
  // covers less height. The 0.18 leaves a margin: at sun.y = 0.5, ground at distance E lands at
  // 0.5 / 0.68, about 0.74.
  const float k = std::fabs(sun.y) + 0.18f;
  // Plates wider than 1.54 enlarge the window in proportion; narrower ones keep the table's
  // extents.
  const float m = std::max(aspect / 1.54f, 1.0f);
  const float f_len = std::sqrt(look.forward.x * look.forward.x + look.forward.z * look.forward.z);
  const float fx = look.forward.x / f_len;
  const float fz = look.forward.z / f_len;
  // The view direction is flattened to the horizontal first, so looking up or down doesn't move
  // the centre.
  const float cx = look.eye.x + fx * cascade.distance;
  const float cz = look.eye.z + fz * cascade.distance;
  const Vec3 centre{cx, grazeling_core::terrain::terrain_height(cx, cz), cz};
  const float e = cascade.across * m;
  const float zc = cascade.depth * m;
  const Vec3 row_x = right * (1.0f / e);
  const Vec3 row_y = up * (1.0f / (e * k));
  const Vec3 row_z = sun * (-1.0f / (2.0f * zc));
  Mat4 out;
  out.cols[0] = {row_x.x, row_y.x, row_z.x, 0.0f};
  out.cols[1] = {row_x.y, row_y.y, row_z.y, 0.0f};
  out.cols[2] = {row_x.z, row_y.z, row_z.z, 0.0f};
  // The translation takes the centre to (0, 0, 0.5). Moving zc towards the sun brings z to 0,
  // moving zc away brings it to 1.
  out.cols[3] = {-dot(row_x, centre), -dot(row_y, centre), 0.5f - dot(row_z, centre), 1.0f};
  return out;
}

}  // namespace

PlateSpec raised_spec(PlateSpec plate_spec) {
  plate_spec.width = std::max(plate_spec.width, 1u);
  plate_spec.height = std::max(plate_spec.height, 1u);
  return plate_spec;
}

float plate_aspect(const PlateSpec& plate_spec) {
  const PlateSpec raised = raised_spec(plate_spec);
  return static_cast<float>(raised.width) / static_cast<float>(raised.height);
}

BakeGrid bake_grid(const PlateSpec& plate_spec) {
  // 1920 x 1080 gives k = 1.154, hence 1182 and 600 columns. The floor of 0.6 holds for tall
  // plates, giving 614 and 312.
  const float k = std::max(plate_aspect(plate_spec) / 1.54f, 0.6f);
  return {saturating_u32(1024.0f * k), saturating_u32(520.0f * k)};
}

bool is_snow_scene(const ScenePreset& preset) {
  // Matches the ids exactly, so a new snow scene has to be listed here to get its flag in
  // hillMap.w.
  return preset.id == "first-snow" || preset.id == "snow-dusk";
}

BakeUniforms bake_uniforms(const PlateSpec& plate_spec, const ScenePreset& preset, const SceneLook& look,
                           bool jittered, std::uint32_t pass) {
  const PlateSpec raised = raised_spec(plate_spec);
  const float w = static_cast<float>(raised.width);
  const float h = static_cast<float>(raised.height);
  const BakeGrid grid = bake_grid(raised);
  const float tan_x = look.tan_half_fov_x;

  float lens_x = 0.0f, lens_y = 0.0f, jitter_x = 0.0f, jitter_y = 0.0f, pass_index = 0.0f;
  if (jittered) {
    // Guards the modulo against a pass count of zero. The product below is 64 bits wide so that a
    // large pass can't overflow it.
    const std::uint32_t p = std::max(raised.passes, 1u);
    // 37 is coprime with 64: 64 passes visit every sample of the Vogel disc once, scattered.
    const std::uint32_t o = static_cast<std::uint32_t>((std::uint64_t{37} * pass) % p);
    // The square root spreads the samples evenly over the disc's area; without it they would crowd
    // at the centre. The radius stays below the aperture, as o is at most p - 1.
    const float r = std::sqrt((static_cast<float>(o) + 0.5f) / static_cast<float>(p));
    const float theta = static_cast<float>(o) * 2.39996314f;
    lens_x = look.aperture * r * std::cos(theta);
    lens_y = look.aperture * r * std::sin(theta);
    // The R2 sequence, up to half a pixel each way in clip units.
    const float pf = static_cast<float>(pass);
    // modf needs somewhere to put the whole part; the fraction alone is used. Pass 0 gives 0.5 on
    // both axes, which becomes a jitter of exactly zero.
    float unused;
    const float fa = std::modf(0.5f + 0.5698403f * pf, &unused);
    const float fb = std::modf(0.5f + 0.7548777f * pf, &unused);
    jitter_x = (2.0f * fb - 1.0f) / w;
    jitter_y = (2.0f * fa - 1.0f) / h;
    pass_index = pf;
  }
  const float d = blur_scale(raised, look);
  const bool low_sun = grazeling_core::scene::is_low_sun(preset);
  const bool snow = is_snow_scene(preset);
  const float pix = 2.0f * tan_x / w;
  const float w0 = low_sun ? 0.0125f : 0.0065f;
  const float h0 = low_sun ? 0.245f : 0.3f;
  // The distance at which a blade of width w0 covers 1.3 pixels, kept between 8 and 20.
  const float d0 = std::clamp(w0 / (1.3f * pix), 8.0f, 20.0f);
  const float wedge = std::atan(tan_x) * 1.06f + 0.035f;
  // With focus 5 and d = 32, the live fade below runs from 0.7 + 1 / (0.2 + 0.1) = 4.03 to 0.7 + 1
  // / (0.2 + 0.059) = 4.56.
  const float focus = look.focus_distance;

  BakeUniforms u{};
  u.view = look.view;
  u.proj = look.proj;
  u.camPos = v4(look.eye, 1.0f);
  u.camFwd = v4(look.forward, 0.0f);
  u.camRight = v4(look.right, 0.0f);
  u.camUp = v4(look.up, 0.0f);
  u.sunDir = v4(preset.sun_dir, far_aperture_scale(look));
  u.sunColor = v4(preset.sun_color, 1.0f);
  u.skyZenith = v4(preset.sky_zenith, preset.sky_ambient);
  u.skyHorizon = v4(preset.sky_horizon, 1.0f);
  u.groundBounce = v4(preset.ground_bounce, 1.0f);
  u.fog = v4(preset.fog_color, preset.fog_density);
  u.fogWarm = v4(preset.fog_warm, preset.fog_warm_amount);
  u.grassRoot = v4(preset.grass_root, 1.0f);
  u.grassTip = v4(preset.grass_tip, 1.0f);
  u.grassDry = v4(preset.grass_dry, 1.0f);
  u.hillGrass = v4(preset.hill_grass, 1.0f);
  u.hillDry = v4(preset.hill_dry, 1.0f);
  u.lens = {lens_x, lens_y, focus, d};
  u.jitter = {jitter_x, jitter_y, w, h};
  u.frustum = {tan_x, look.tan_half_fov_y, look.near, look.far};
  u.dist = {d0, 150.0f, wedge, 1.6f};
  u.blade = {w0, h0, pix, 1.3f};
  u.grid = {static_cast<float>(grid.blade_columns), static_cast<float>(BakeGrid::kBladeRows),
            static_cast<float>(grid.flower_columns), static_cast<float>(BakeGrid::kFlowerRows)};
  u.misc = {static_cast<float>(raised.seed), 0.7f, 0.35f, preset.flower_amount};
  u.ground = {240.0f, 640.0f, pass_index, 460.0f};
  u.hillMap = {wedge + 0.1f, 60.0f, 2900.0f, snow ? 1.0f : 0.0f};
  for (int c = 0; c < 3; ++c) {
    u.shadowMat[c] = cascade_matrix(look, preset.sun_dir, look.aspect, kCascades[c]);
  }
  u.shadowSplit = {19.0f, 64.0f, 1.0f / 4096.0f, 0.0f};
  u.shadowBias = {0.00055f, 0.00055f, 0.00055f, 0.0f};
  // The fan radii nearer than the focus at which the lens blur is 3.2 and 1.9 pixels (plus the
  // apex offset): live blades fade in between them, stay to 14 m and fade out by 38 m.
  u.live = {0.7f + 1.0f / (1.0f / focus + 3.2f / d), 0.7f + 1.0f / (1.0f / focus + 1.9f / d),
            14.0f, 38.0f};
  u.liveStyle = low_sun ? Vec4{0.43f, 2.45f, 6.0f, 1.0f} : Vec4{0.45f, 2.4f, 5.6f, 0.0f};
  u.night = v4(preset.night_color, grazeling_core::scene::is_dusk(preset) ? 1.0f : 0.0f);
  // A preset without a moon direction falls back to the sun's.
  u.moonDir = v4(preset.moon_dir.value_or(preset.sun_dir), 0.0f);
  return u;
}

ShadowPass shadow_pass(std::uint32_t cascade) {
  return {{static_cast<float>(cascade), 0.0f, 0.0f, 0.0f}};
}

ResolveUniforms resolve_uniforms(const PlateSpec& plate_spec, const ScenePreset& preset,
                                 const SceneLook& look) {
  const PlateSpec raised = raised_spec(plate_spec);
  const float w = static_cast<float>(raised.width);
  const float h = static_cast<float>(raised.height);
  const float f_len = std::sqrt(look.forward.x * look.forward.x + look.forward.z * look.forward.z);
  ResolveUniforms r{};
  r.params = preset.grade;
  r.size = {w, h, 1.0f / w, 1.0f / h};
  r.cam = {look.eye.x, look.eye.z, look.forward.x / f_len, look.forward.z / f_len};
  // Grain is added for one kind of non-pasture scene and is zero otherwise.
  const float grain = preset.non_pasture == 2 ? 0.022f : 0.0f;
  r.dof = {blur_scale(raised, look), 1.0f / look.focus_distance,
           2.4f / std::sqrt(static_cast<float>(std::max(raised.passes, 1u))), grain};
  r.farApertureScale = far_aperture_scale(look);
  return r;
}

}  // namespace grazeling_render
