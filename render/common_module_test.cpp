// The WGSL "common" module against its C++ twins in grazeling_core::terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/terrain.h"
#include "render/shader_modules.h"
#include "render/test_compute.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace terrain = grazeling_core::terrain;

constexpr const char* kProbe = R"(
@group(0) @binding(0) var<storage, read> points: array<vec4<f32>>;
@group(0) @binding(1) var<storage, read> ints: array<vec4<u32>>;
@group(0) @binding(2) var<storage, read_write> out: array<vec4<f32>>;

@compute @workgroup_size(64)
fn probe(@builtin(global_invocation_id) id: vec3<u32>) {
  let k = id.x;
  if (k >= arrayLength(&points)) {
    return;
  }
  let p = points[k].xy;
  let n = ints[k];
  out[2u * k] = vec4<f32>(terrainH(p), meadowH(p), farTerrain(p), fbm(p * 0.0031 + 3.7, 3));
  out[2u * k + 1u] = vec4<f32>(vnoise(p * 0.37), hash2i(bitcast<vec2<i32>>(n.yz)),
                               u2f(hashU(n.x)), bitcast<f32>(hashU(n.x)));
}
)";

struct Sample {
  float x, z;
  std::uint32_t u;
  std::int32_t i, j;
};

// A few thousand ground points: the meadow, the far hills and beyond where they sink away,
// plus the named points of the terrain and lattice coordinates around zero and the extremes.
std::vector<Sample> samples() {
  std::vector<Sample> out = {
      {0.0f, 0.0f, 0u, 0, 0},         {44.0f, -70.0f, 1u, -1, 1},
      {150.0f, 0.0f, 0xFFFFFFFFu, 2147483647, -2147483647 - 1},
      {-16.0f, -34.0f, 0x80000000u, 12345, -6789},
      {0.0f, -2700.0f, 7u, 3, 4},     {2000.0f, -2000.0f, 0x7feb352du, -5, 5},
  };
  std::uint64_t state = 0x5eed;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 32);
  };
  auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f;
  };
  while (out.size() < 4096) {
    float radius_limit = out.size() % 3 == 0 ? 150.0f : out.size() % 3 == 1 ? 700.0f : 3200.0f;
    Sample s;
    s.x = uniform(-radius_limit, radius_limit);
    s.z = uniform(-radius_limit, radius_limit * 0.2f);
    s.u = next();
    s.i = static_cast<std::int32_t>(next());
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
    points.insert(points.end(), {s.x, s.z, 0.0f, 0.0f});
    ints.insert(ints.end(), {s.u, static_cast<std::uint32_t>(s.i), static_cast<std::uint32_t>(s.j), 0u});
  }
  const std::string_view modules[] = {"types", "common"};
  std::string wgsl = shader_text(modules) + kProbe;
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
    EXPECT_EQ(g[5], terrain::lattice(s.i, s.j));
    EXPECT_EQ(g[6], terrain::unit(terrain::hash_u(s.u)));
    std::uint32_t gpu_hash;
    std::memcpy(&gpu_hash, &g[7], 4);
    EXPECT_EQ(gpu_hash, terrain::hash_u(s.u));
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(checked_far, 2000);
}

}  // namespace
}  // namespace grazeling_render
