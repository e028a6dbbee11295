// The WGSL "common" module against its C++ twins in grazeling_core::terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/terrain.h"
#include "render/shader_modules.h"
#include "render/test_compute.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace terrain = grazeling_core::terrain;

// Both probes read points and integers per invocation and write two vec4 results each.
std::string probe_shader(std::string_view body) {
  // Wraps a body that finds its index in k and writes out[2k] and out[2k + 1]. Work is dispatched
  // in groups of 64, so the length guard ends the invocations past the last point.
  return std::string(R"(
@group(0) @binding(0) var<storage, read> points: array<vec4<f32>>;
@group(0) @binding(1) var<storage, read> ints: array<vec4<u32>>;
@group(0) @binding(2) var<storage, read_write> out: array<vec4<f32>>;

@compute @workgroup_size(64)
fn probe(@builtin(global_invocation_id) id: vec3<u32>) {
  let k = id.x;
  if (k >= arrayLength(&points)) {
    return;
  }
)") + std::string(body) + "}\n";
}

// A reproducible stream of test inputs (a 64-bit LCG, top 32 bits).
class TestRandom {
 public:
  explicit TestRandom(std::uint64_t seed) : state_(seed) {}
  // The multiplication wraps modulo 2^64 by the rules of unsigned arithmetic. The upper half is
  // returned because the low bits of such a generator repeat after short periods.
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  // Keeps 24 random bits, which a float holds exactly, and divides by 2^24 for a fraction from 0
  // up to but not including 1.
  float uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f;
  }

 private:
  std::uint64_t state_;
};

// The order here fixes the meaning of g[0] to g[7] in the test below. The last value is the raw
// hash carried bit for bit through the float buffer, since a conversion to float would round it.
constexpr const char* kProbeBody = R"(
  let p = points[k].xy;
  let n = ints[k];
  out[2u * k] = vec4<f32>(terrainH(p), meadowH(p), farTerrain(p), fbm(p * 0.0031 + 3.7, 3));
  out[2u * k + 1u] = vec4<f32>(vnoise(p * 0.37), hash2i(bitcast<vec2<i32>>(n.yz)),
                               u2f(hashU(n.x)), bitcast<f32>(hashU(n.x)));
)";

struct Sample {
  float x, z;
  std::uint32_t u;
  std::int32_t i, j;
};

// A few thousand ground points: the meadow, the far hills and beyond where they sink away,
// plus the named points of the terrain and lattice coordinates around zero and the extremes.
std::vector<Sample> samples() {
  // The integers include both ends of the 32-bit signed range, where lattice arithmetic has to
  // wrap alike on both sides.
  std::vector<Sample> out = {
      {0.0f, 0.0f, 0u, 0, 0},         {44.0f, -70.0f, 1u, -1, 1},
      {150.0f, 0.0f, 0xFFFFFFFFu, 2147483647, -2147483647 - 1},
      {-16.0f, -34.0f, 0x80000000u, 12345, -6789},
      {0.0f, -2700.0f, 7u, 3, 4},     {2000.0f, -2000.0f, 0x7feb352du, -5, 5},
  };
  TestRandom random(0x5eed);
  auto next = [&] { return random.next(); };
  auto uniform = [&](float lo, float hi) { return random.uniform(lo, hi); };
  while (out.size() < 4096) {
    // Cycles through three radii by index, so each gets about a third of the points; the first
    // random one, index 6, uses 150.
    float radius_limit = out.size() % 3 == 0 ? 150.0f : out.size() % 3 == 1 ? 700.0f : 3200.0f;
    Sample s;
    s.x = uniform(-radius_limit, radius_limit);
    // z leans to the negative side: for radius 3200 it runs from -3200 to 640.
    s.z = uniform(-radius_limit, radius_limit * 0.2f);
    s.u = next();
    s.i = static_cast<std::int32_t>(next());
    // An arithmetic shift by 0 to 30 bits spreads the values from the full range down to a few
    // units around zero, keeping the sign. The left operand of a shift is evaluated first, so the
    // two draws keep their order and the stream stays reproducible.
    s.j = static_cast<std::int32_t>(next()) >> (next() % 31);
    out.push_back(s);
  }
  return out;
}

TEST(CommonModule, TerrainNoiseAndHashesEqualTheirCppTwins) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  std::vector<Sample> all = samples();
  std::vector<float> points;
  std::vector<std::uint32_t> ints;
  for (const Sample& s : all) {
    // Padded to four floats because the shader reads an array of vec4.
    points.insert(points.end(), {s.x, s.z, 0.0f, 0.0f});
    // The casts keep the bit patterns, which the shader turns back into signed integers with
    // bitcast.
    ints.insert(ints.end(), {s.u, static_cast<std::uint32_t>(s.i), static_cast<std::uint32_t>(s.j), 0u});
  }
  const std::string_view modules[] = {"types", "common"};
  std::string wgsl = shader_text(modules) + probe_shader(kProbeBody);
  auto bytes = test_support::run_compute(
      *context, wgsl, "probe",
      {{0, gpu::BufferBindingType::ReadOnlyStorage, test_support::as_bytes_of(points)},
       {1, gpu::BufferBindingType::ReadOnlyStorage, test_support::as_bytes_of(ints)},
       {2, gpu::BufferBindingType::Storage, std::vector<std::byte>(all.size() * 32)}},
      static_cast<std::uint32_t>((all.size() + 63) / 64), 2);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  std::vector<float> got = test_support::values_of<float>(*bytes);
  ASSERT_EQ(got.size(), all.size() * 8);

  // Heights reach a few hundred metres and sum many terms; the GPU's sin, cos and exp differ
  // from the CPU's in the last places, so heights agree to a tenth of a millimetre.
  auto height_tolerance = [](float h) { return 1e-4f + 2e-6f * std::fabs(h); };
  // Counts points with a far height other than zero. The check after the loop demands more than
  // 2000, so the comparison cannot pass merely by matching zeros.
  int checked_far = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Sample& s = all[k];
    const float* g = &got[k * 8];
    SCOPED_TRACE(::testing::Message() << "point " << k << " (" << s.x << ", " << s.z << ")");
    float h = terrain::terrain_height(s.x, s.z);
    EXPECT_NEAR(g[0], h, height_tolerance(h));
    EXPECT_NEAR(g[1], terrain::meadow_height(s.x, s.z), height_tolerance(h));
    float far = terrain::far_height(s.x, s.z);
    EXPECT_NEAR(g[2], far, height_tolerance(far));
    checked_far += far != 0.0f;
    EXPECT_NEAR(g[3], terrain::value_fbm({s.x * 0.0031f + 3.7f, s.z * 0.0031f + 3.7f}, 3), 1e-6f);
    EXPECT_NEAR(g[4], terrain::value_noise({s.x * 0.37f, s.z * 0.37f}), 1e-6f);
    // Hashes are integer arithmetic, which is exact on both sides, so these values must be equal
    // without a tolerance.
    EXPECT_EQ(g[5], terrain::lattice(s.i, s.j));
    EXPECT_EQ(g[6], terrain::unit(terrain::hash_u(s.u)));
    std::uint32_t gpu_hash;
    // Copies the bits back out; as a float the hash could be a NaN, which never compares equal.
    std::memcpy(&gpu_hash, &g[7], 4);
    EXPECT_EQ(gpu_hash, terrain::hash_u(s.u));
    // Stops at the first bad point rather than reporting thousands. The count of far points is
    // then cut short and may fail as well.
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(checked_far, 2000);
}

// The normal fills g[0] to g[2] and the hash g[3]; noise, snow cover and grass field follow in
// g[4] to g[6], and g[7] is padding.
constexpr const char* kProbeMoreBody = R"(
  let q = points[k];
  let n = ints[k];
  out[2u * k] = vec4<f32>(meadowN(q.xy), hash3i(bitcast<vec3<i32>>(n.xyz)));
  out[2u * k + 1u] = vec4<f32>(vnoise3(q.xyz), firstSnowCover(q.xy, q.w), grassField(q.xy), 0.0);
)";

// Needs e0 and e1 to differ, as it divides by their distance.
float smoothstep(float e0, float e1, float v) {
  float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Hashes z first and folds y and then x into the result, so swapping coordinates changes the
// value. The products wrap modulo 2^32, as u32 does in WGSL.
float hash3i(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  using terrain::hash_u;
  return terrain::unit(hash_u((x * 0x9E3779B1u) ^ hash_u((y * 0x85EBCA77u) ^ hash_u(z + 0x7F4A7C15u))));
}

float vnoise3(float px, float py, float pz) {
  float fx = std::floor(px), fy = std::floor(py), fz = std::floor(pz);
  // Goes through a signed integer because casting a negative float straight to unsigned is
  // undefined. A coordinate of -0.5 gives cell 0xFFFFFFFF, and adding 1 wraps to cell 0, its true
  // neighbour.
  auto ix = static_cast<std::uint32_t>(static_cast<std::int32_t>(fx));
  auto iy = static_cast<std::uint32_t>(static_cast<std::int32_t>(fy));
  auto iz = static_cast<std::uint32_t>(static_cast<std::int32_t>(fz));
  // Eases the fraction so that the slope is zero at the lattice points: 0.25 becomes 0.0625 * 2.5
  // = 0.15625.
  float wx = (px - fx) * (px - fx) * (3 - 2 * (px - fx));
  float wy = (py - fy) * (py - fy) * (3 - 2 * (py - fy));
  float wz = (pz - fz) * (pz - fz) * (3 - 2 * (pz - fz));
  auto mix = [](float a, float b, float t) { return a * (1 - t) + b * t; };
  // Blends the two corners along x for one of the cell's four edges; the return blends those along
  // y and then z.
  auto row = [&](std::uint32_t dy, std::uint32_t dz) {
    return mix(hash3i(ix, iy + dy, iz + dz), hash3i(ix + 1, iy + dy, iz + dz), wx);
  };
  return mix(mix(row(0, 0), row(1, 0), wy), mix(row(0, 1), row(1, 1), wy), wz);
}

// hash3i, vnoise3, meadowN, firstSnowCover and grassField against their formulas, evaluated
// on the CPU from the terrain's own hash, noise and heights.
TEST(CommonModule, NormalSnowCoverGrassFieldAndThreeDimensionalNoiseFollowTheirFormulas) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  std::vector<float> points;
  std::vector<std::uint32_t> ints;
  TestRandom random(0xfeed);
  auto next = [&] { return random.next(); };
  auto uniform = [&](float lo, float hi) { return random.uniform(lo, hi); };
  // A multiple of 64, so the dispatch of kCount / 64 groups covers all points without rounding up.
  constexpr std::size_t kCount = 2048;
  for (std::size_t k = 0; k < kCount; ++k) {
    // The fourth value is the snow amount passed to firstSnowCover, hence its range of 0 to 1.
    // Braced lists are evaluated from left to right, which keeps the random stream in a fixed
    // order.
    points.insert(points.end(), {uniform(-120, 120), uniform(-140, 10), uniform(-50, 50), uniform(0, 1)});
    ints.insert(ints.end(), {next(), next(), next(), 0u});
  }
  const std::string_view modules[] = {"types", "common"};
  auto bytes = test_support::run_compute(
      *context, shader_text(modules) + probe_shader(kProbeMoreBody), "probe",
      {{0, gpu::BufferBindingType::ReadOnlyStorage, test_support::as_bytes_of(points)},
       {1, gpu::BufferBindingType::ReadOnlyStorage, test_support::as_bytes_of(ints)},
       {2, gpu::BufferBindingType::Storage, std::vector<std::byte>(kCount * 32)}},
      kCount / 64, 2);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  std::vector<float> got = test_support::values_of<float>(*bytes);
  for (std::size_t k = 0; k < kCount; ++k) {
    const float* q = &points[k * 4];
    const std::uint32_t* n = &ints[k * 4];
    const float* g = &got[k * 8];
    SCOPED_TRACE(::testing::Message() << "point " << k);
    float x = q[0], z = q[1];
    // Height differences over 0.7 units, 0.35 to each side, so 0.7 is the matching upward
    // component of the normal before scaling. Level ground gives (0, 1, 0).
    float dx = terrain::meadow_height(x + 0.35f, z) - terrain::meadow_height(x - 0.35f, z);
    float dz = terrain::meadow_height(x, z + 0.35f) - terrain::meadow_height(x, z - 0.35f);
    float len = std::sqrt(dx * dx + 0.7f * 0.7f + dz * dz);
    EXPECT_NEAR(g[0], -dx / len, 1e-4f);
    EXPECT_NEAR(g[1], 0.7f / len, 1e-4f);
    EXPECT_NEAR(g[2], -dz / len, 1e-4f);
    EXPECT_EQ(g[3], hash3i(n[0], n[1], n[2]));
    EXPECT_NEAR(g[4], vnoise3(q[0], q[1], q[2]), 1e-5f);
    float drift = terrain::value_fbm({x * 0.35f + 7.17f, z * 0.63f + 7.17f}, 3);
    float ripples = terrain::value_noise({x * 2.2f - 4.1f, z * 4.3f - 4.1f});
    // The weights add up to 1. A sum up to 0.45 gives full cover, one from 0.625 gives none, and
    // 0.5375, halfway, gives 0.5.
    EXPECT_NEAR(g[5], 1.0f - smoothstep(0.45f, 0.625f, 0.52f * q[3] + 0.30f * drift + 0.18f * ripples),
                1e-4f);
    // Three octaves at different scales, again with weights adding up to 1; the added offsets keep
    // their lattices from lining up at the origin.
    float field = 0.55f * terrain::value_noise({x * 0.85f, z * 0.85f}) +
                  0.30f * terrain::value_noise({x * 0.21f + 40.0f, z * 0.21f + 40.0f}) +
                  0.15f * terrain::value_noise({x * 2.9f + 11.0f, z * 2.9f + 11.0f});
    EXPECT_NEAR(g[6], field, 1e-5f);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace grazeling_render
