#pragma once
// What the two halves of the frame builder share: the frame clock and its 2 pi, the clamped
// smoothstep, the shade of the cloud shadows on the ground, and the sheep and sprite half.
#include <algorithm>
#include <cmath>

#include "core/shader_types.h"
#include "core/simulation/random.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation::drawing {

// 2 pi as the phases of the frame clock wrap it, in double precision.
inline constexpr double kTwoPi = 6.283185307179586;

// x modulo period, in double precision so that a meadow that has run for days keeps exact
// phases.
inline double wrap(double x, double period) { return x - std::floor(x / period) * period; }

inline Vec4 with_w(Vec3 v, float w) { return {v.x, v.y, v.z, w}; }

inline float clamp01(float a) { return std::clamp(a, 0.0f, 1.0f); }

// smoothstep of a clamped to [0, 1] first.
inline float smooth01(float a) { return smoothstep(clamp01(a)); }

// Shared time with a flock link, so linked meadows sway alike; scene time otherwise.
inline double frame_clock(const Simulation& meadow) {
  return meadow.flock ? meadow.shared_time : meadow.scene_time;
}

inline bool is_snow_scene(const scene::ScenePreset& preset) {
  return preset.id == "first-snow" || preset.id == "snow-dusk";
}

// How much the frame's cloud shadows darken the ground at `p`, 0..1.
float cloud_shade(const shader_types::FrameUniforms& uniforms, GroundPoint p);

// The sheep instances, the sprites and the draw order; reads the finished uniforms.
void add_sheep_and_sprites(const Simulation& meadow, float k, shader_types::FrameData& frame);

}  // namespace grazeling_core::simulation::drawing
