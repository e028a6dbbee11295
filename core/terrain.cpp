/*
 * Computes the ground height as a sum of smooth bumps, ripples and value noise, and finds where a
 * ray meets that ground. Integer hashes give lattice values, value_noise blends four of them, and
 * value_fbm sums octaves for the far hills. terrain_height joins the main hill, the far hills and
 * the remaining meadow terms, in that order, and march_to_ground samples it along the ray. Nothing
 * is stored between calls, but the order of the float operations is part of the result, because
 * another implementation has to agree with it.
 */
#include "core/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/stable_math.h"

namespace grazeling_core::terrain {
namespace {

// WGSL's i32(f32): saturating, and NaN gives 0.
std::int32_t to_i32_saturating(float v) {
  if (std::isnan(v)) return 0;
  // 2^31 is exact as a float while the largest int32 is not, so the bound is tested with >=.
  // Casting a value outside the range would be undefined in C++.
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::uint32_t hash_u(std::uint32_t v) {
  std::uint32_t x = v;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float unit(std::uint32_t x) { return static_cast<float>(x >> 8) / 16777216.0f; }

// Hashing j before it is combined with i treats the two axes differently, so (i, j) and (j, i) do
// not mirror each other. The unsigned casts make negative indices and overflow wrap.
float lattice(std::int32_t i, std::int32_t j) {
  const std::uint32_t hi = static_cast<std::uint32_t>(i) * 0x9e3779b1u;
  const std::uint32_t hj = hash_u(static_cast<std::uint32_t>(j) + 0x7f4a7c15u);
  return unit(hash_u(hi ^ hj));
}

float value_noise(Vec2 p) {
  const float fx = std::floor(p.x);
  const float fy = std::floor(p.y);
  const std::int32_t ix = to_i32_saturating(fx);
  const std::int32_t iy = to_i32_saturating(fy);
  // Far out, where floats hold only whole numbers, the fraction is 0 and the result is just corner
  // a. A NaN coordinate gets index 0, but its fraction, and so the result, stays NaN.
  const float rx = p.x - fx;
  const float ry = p.y - fy;
  const float wx = rx * rx * (3.0f - 2.0f * rx);
  const float wy = ry * ry * (3.0f - 2.0f * ry);
  // i + 1 wraps like the GPU's i32 addition.
  const auto next = [](std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
  };
  const float a = lattice(ix, iy);
  const float b = lattice(next(ix), iy);
  const float c = lattice(ix, next(iy));
  const float d = lattice(next(ix), next(iy));
  const float mix_ab = a + (b - a) * wx;
  const float mix_cd = c + (d - c) * wx;
  return mix_cd * wy + (1.0f - wy) * mix_ab;
}

namespace {

float smoothstep(float edge0, float edge1, float v) {
  const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// A Gaussian bump: one spread away from the centre along an axis the exponent is -0.5, so a height
// of 40 has dropped to about 24.3.
struct Hill {
  float height;
  Vec2 centre;  // (x, fz)
  Vec2 spread;
};

constexpr Hill kHills[] = {
    {40.0f, {-150.0f, 420.0f}, {210.0f, 70.0f}},     // near ridge across the valley
    {104.0f, {-300.0f, 900.0f}, {170.0f, 150.0f}},   // big hill, left
    {150.0f, {120.0f, 1150.0f}, {230.0f, 190.0f}},   // bigger hill, right of centre
    {92.0f, {520.0f, 1000.0f}, {260.0f, 200.0f}},    // its shoulder, far right
    {150.0f, {-200.0f, 2050.0f}, {1100.0f, 300.0f}}, // the last range
};

Vec2 scaled_offset(Vec2 q, float scale, float offset) {
  return {q.x * scale + offset, q.y * scale + offset};
}

// Strict, so a point exactly on the surface counts as ground, and so does a comparison with NaN.
bool above_ground(Vec3 p) { return p.y > terrain_height(p.x, p.z); }

Vec3 along(Vec3 origin, Vec3 direction, float t) {
  return {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
}

}  // namespace

// Dividing by the summed weights keeps the range the same for any octave count: three octaves
// weigh 0.5 + 0.25 + 0.125 = 0.875. octaves must be at least 1, or this is 0 / 0.
float value_fbm(Vec2 p, int octaves) {
  float s = 0.0f;
  float amplitude = 0.5f;
  float total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    s += amplitude * value_noise(p);
    total += amplitude;
    p = {p.x * 2.03f + 17.1f, p.y * 2.03f + 9.3f};
    amplitude *= 0.5f;
  }
  return s / total;
}

float far_height(float x, float z) {
  const float fz = -z;
  const float r = std::sqrt(x * x + z * z);
  const float m = smoothstep(150.0f, 340.0f, r);
  // Within 150 of the origin this returns an exact 0 and skips the costly part; written as a
  // negation, it also catches NaN.
  if (!(m > 0.0f)) return 0.0f;

  float h = -16.0f;
  const Vec2 q{x, fz};
  for (const Hill& hill : kHills) {
    const float dx = (q.x - hill.centre.x) / hill.spread.x;
    const float dz = (q.y - hill.centre.y) / hill.spread.y;
    h += hill.height * stable_math::exp(-0.5f * (dx * dx + dz * dz));
  }

  // Each layer samples a differently rotated copy of the plane, so the noise grids do not line up
  // with one another.
  const Vec2 q1{0.8253f * x - 0.5646f * fz, 0.5646f * x + 0.8253f * fz};
  const Vec2 q2{-0.3233f * x - 0.9463f * fz, 0.9463f * x - 0.3233f * fz};
  const Vec2 q3{-0.9875f * x + 0.1577f * fz, -0.1577f * x - 0.9875f * fz};
  h += 40.0f * (value_fbm(scaled_offset(q1, 0.0031f, 3.7f), 3) - 0.5f);
  h += 14.0f * (value_fbm(scaled_offset(q2, 0.0105f, 21.3f), 3) - 0.5f);
  h += 3.2f * (value_fbm(scaled_offset(q3, 0.037f, 8.1f), 2) - 0.5f);
  // Folding the noise around 0.5 makes creases: a value of 0.5 gives -8, and values near 0 or 1
  // approach 38.
  h += 46.0f * std::fabs(2.0f * value_fbm(scaled_offset(q3, 0.0046f, 40.0f), 3) - 1.0f) - 8.0f;

  const float sink = smoothstep(2200.0f, 2700.0f, r);
  h = h + (-40.0f - h) * sink;
  return h * m;
}

namespace {

float main_hill(float x, float fz) {
  const float dx = x - 44.0f;
  const float dz = fz - 70.0f;
  // At 27 units from the top the exponent is -729 / 1458 = -0.5, leaving about 5.16 of the 8.5.
  return 8.5f * stable_math::exp(-(dx * dx + dz * dz) / 1458.0f);
}

// The meadow's terms after the main hill, added in order onto `h`.
float add_meadow_rest(float h, float x, float fz) {
  {
    const float dx = x + 16.0f;
    const float dz = fz - 34.0f;
    h += 1.9f * stable_math::exp(-(dx * dx + dz * dz) / 242.0f);
  }
  {
    const float dx = x - 3.0f;
    const float dz = fz - 9.0f;
    h += -0.6f * stable_math::exp(-(dx * dx + dz * dz) / 72.0f);
  }
  // Lowers the ground ahead and to the left: the full 5.5 where fz >= 85 and x <= -50, nothing
  // where fz <= 22 or x >= 14.
  h += -5.5f * smoothstep(22.0f, 85.0f, fz) * (1.0f - smoothstep(-50.0f, 14.0f, x));
  h += 0.75f * stable_math::sin(0.11f * x + 0.5f) * stable_math::cos(0.09f * fz + 1.1f);
  h += 0.42f * stable_math::sin(0.23f * x - 0.17f * fz);
  h += 0.22f * stable_math::sin(0.37f * x + 0.31f * fz + 2.0f);
  return h;
}

}  // namespace

float meadow_height(float x, float z) {
  const float fz = -z;
  return add_meadow_rest(main_hill(x, fz), x, fz);
}

float terrain_height(float x, float z) {
  const float fz = -z;
  float h = main_hill(x, fz);
  // Added between the main hill and the rest, since another order could round differently. Where
  // far_height is 0 the sum equals meadow_height exactly.
  h += far_height(x, z);
  return add_meadow_rest(h, x, fz);
}

Vec3 point_on_terrain(float x, float z) { return {x, terrain_height(x, z), z}; }

std::optional<float> march_to_ground(Vec3 origin, Vec3 direction, float limit) {
  float previous = 0.3f;
  // This answer comes before the limit is looked at, so it can be 0.3 even for a smaller limit.
  if (!above_ground(along(origin, direction, previous))) return previous;
  float step = 0.25f;
  float t = previous;
  for (;;) {
    // previous is always a sample above ground. The samples run 0.3, 0.55, 0.815 and so on, with
    // the step capped at 1.5 until t passes 125.
    t = previous + step;
    if (!(t < limit)) return std::nullopt;
    step = std::min(step * 1.06f, std::max(0.012f * t, 1.5f));
    if (!above_ground(along(origin, direction, t))) break;
    previous = t;
  }
  float low = previous;
  float high = t;
  for (int i = 0; i < 18; ++i) {
    const float mid = (low + high) * 0.5f;
    if (above_ground(along(origin, direction, mid))) {
      low = mid;
    } else {
      high = mid;
    }
  }
  // high has never tested above ground, so the returned point is on or under the surface. t is a
  // true distance only for a unit-length direction.
  return high;
}

}  // namespace grazeling_core::terrain
