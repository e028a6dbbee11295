#pragma once
// The one height field of the meadow. The WGSL "common" module computes the same
// function (terrainH = meadowH + farTerrain) with the same constants in the same order;
// change both together, or sheep stop standing on the grass the GPU draws.
#include <cstdint>
#include <optional>

#include "core/vec.h"

namespace grazeling_core::terrain {

// Ground height at world (x, z); z points towards the viewer, so the meadow ahead of
// the camera has negative z. Pure, allocation-free, 32-bit arithmetic throughout.
float terrain_height(float x, float z);

// (x, terrain_height(x, z), z).
Vec3 point_on_terrain(float x, float z);

// The integer hash and lattice value noise under value_fbm, the twins of the WGSL hashU, u2f,
// hash2i and vnoise. All integer arithmetic wraps modulo 2^32.
std::uint32_t hash_u(std::uint32_t v);
// (x >> 8) / 2^24, in [0, 1).
float unit(std::uint32_t x);
// The value at lattice point (i, j).
float lattice(std::int32_t i, std::int32_t j);
// In [0, 1]; the lattice coordinate saturates to 32 bits and a NaN coordinate uses 0.
float value_noise(Vec2 p);

// The far hills' value-noise sum, in [0, 1); the CPU twin of the WGSL fbm.
float value_fbm(Vec2 p, int octaves);

// The two parts of terrain_height, exposed for the bake's uniforms and for tests.
float meadow_height(float x, float z);
float far_height(float x, float z);

// Distance along a ray to the first point that is not above the terrain: starts at
// 0.3 (answers 0.3 when that point is already under ground), marches with a step that
// grows from 0.25, gives up once the distance reaches `limit`, then bisects 18 times.
std::optional<float> march_to_ground(Vec3 origin, Vec3 direction, float limit);

}  // namespace grazeling_core::terrain
