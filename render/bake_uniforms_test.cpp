/*
 * Checks the computed records on the processor, with no GPU involved. Most tests build a preset
 * and a look for a full HD plate, call bake_uniforms and compare fields with values worked out
 * independently from the formulas. Exact comparison is used where a value is copied or must come
 * out as a precise constant, and a tolerance where rounding may differ between the two
 * computations.
 */
#include "render/bake_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/terrain.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;
using grazeling_core::Vec3;

// Width, height, passes and seed. The 64 passes give the lens test its full cycle, and the seed 7
// turns up again in misc.x.
constexpr PlateSpec kFullHd{1920, 1080, 64, 7};

// The look is built from the same plate's aspect ratio as the record, since projection and shadow
// windows depend on it.
BakeUniforms uniforms_for(std::string_view id, bool jittered = true, std::uint32_t pass = 0,
                          PlateSpec plate_spec = kFullHd) {
  const scene::ScenePreset preset = scene::scene_preset(id);
  const scene::SceneLook look = scene::scene_look(plate_aspect(plate_spec), preset);
  return bake_uniforms(plate_spec, preset, look, jittered, pass);
}

// The matrix is stored by columns, so row i gathers component i of each column. The point counts
// as having w = 1, which adds the fourth column as the translation.
Vec4 apply(const Mat4& m, Vec3 p) {
  auto row = [&](int i) {
    auto c = [&](int j) {
      const Vec4& col = m.cols[j];
      return i == 0 ? col.x : i == 1 ? col.y : i == 2 ? col.z : col.w;
    };
    return c(0) * p.x + c(1) * p.y + c(2) * p.z + c(3);
  };
  return {row(0), row(1), row(2), row(3)};
}

TEST(BakeUniforms, SixtyFourPassesVisitEveryLensSampleOnceInAScatteredOrder) {
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kFullHd), preset);
  // Holds exact float pairs, so a sample visited twice would leave fewer than 64 entries.
  std::set<std::pair<float, float>> offsets;
  std::vector<float> radii;
  for (std::uint32_t pass = 0; pass < 64; ++pass) {
    const BakeUniforms u = bake_uniforms(kFullHd, preset, look, true, pass);
    offsets.insert({u.lens.x, u.lens.y});
    radii.push_back(std::hypot(u.lens.x, u.lens.y));
    EXPECT_EQ(u.ground.z, static_cast<float>(pass));
    // Clip space is 2 wide, so a pixel spans 2 / 1920 and half a pixel 1 / 1920.
    EXPECT_LE(std::fabs(u.jitter.x), 1.0f / 1920.0f);
    EXPECT_LE(std::fabs(u.jitter.y), 1.0f / 1080.0f);
  }
  EXPECT_EQ(offsets.size(), 64u);
  // The sample of pass k sits at radius aperture · √((o + 0.5) / 64) with o = 37 k mod 64.
  const std::uint32_t expected_order[] = {0, 37, 10, 47, 20};
  // Traced for k = 2: 37 * 2 = 74, and 74 mod 64 = 10. For k = 4, 148 mod 64 = 20. Comparing radii
  // is enough here, because the radius grows with o and so tells the samples apart.
  for (std::uint32_t k = 0; k < 5; ++k) {
    const float o = static_cast<float>(expected_order[k]);
    EXPECT_NEAR(radii[k], look.aperture * std::sqrt((o + 0.5f) / 64.0f), 1e-7f) << "pass " << k;
  }
}

TEST(BakeUniforms, PassZeroHasNoJitterAndItsLensSampleOnTheXAxis) {
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kFullHd), preset);
  const BakeUniforms u = bake_uniforms(kFullHd, preset, look, true, 0);
  // Exact zero is expected: both sequences start at 0.5, and 2 * 0.5 - 1 has no rounding error.
  // The lens angle is 0 too, so its sine is exactly 0.
  EXPECT_EQ(u.jitter.x, 0.0f);
  EXPECT_EQ(u.jitter.y, 0.0f);
  EXPECT_FLOAT_EQ(u.lens.x, look.aperture * std::sqrt(0.5f / 64.0f));
  EXPECT_EQ(u.lens.y, 0.0f);
  EXPECT_EQ(u.jitter.z, 1920.0f);
  EXPECT_EQ(u.jitter.w, 1080.0f);
  EXPECT_EQ(u.lens.z, look.focus_distance);
  EXPECT_FLOAT_EQ(u.lens.w, 0.5f * 1920.0f * look.aperture / look.tan_half_fov_x);

  // A nonzero pass is given on purpose, to show that without jitter it leaves no trace, not even
  // in the pass index.
  const BakeUniforms still = bake_uniforms(kFullHd, preset, look, false, 9);
  EXPECT_EQ(still.lens.x, 0.0f);
  EXPECT_EQ(still.lens.y, 0.0f);
  EXPECT_EQ(still.jitter.x, 0.0f);
  EXPECT_EQ(still.jitter.y, 0.0f);
  EXPECT_EQ(still.ground.z, 0.0f);
}

TEST(BakeUniforms, LowSunSnowAndDuskFlagsFollowTheSceneId) {
  struct Case {
    const char* id;
    float w0, h0, live_style_w, hill_map_w, night_w;
  };
  // The snow scenes also count as low sun, and "snow-dusk" sets all three flags, so the flags are
  // shown to be independent of one another.
  const Case cases[] = {
      {"golden", 0.0125f, 0.245f, 1.0f, 0.0f, 0.0f},
      {"meadow-dusk", 0.0125f, 0.245f, 1.0f, 0.0f, 1.0f},
      {"day", 0.0065f, 0.3f, 0.0f, 0.0f, 0.0f},
      {"first-snow", 0.0125f, 0.245f, 1.0f, 1.0f, 0.0f},
      {"snow-dusk", 0.0125f, 0.245f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const BakeUniforms u = uniforms_for(c.id);
    EXPECT_EQ(u.blade.x, c.w0);
    EXPECT_EQ(u.blade.y, c.h0);
    EXPECT_EQ(u.liveStyle.w, c.live_style_w);
    EXPECT_EQ(u.hillMap.w, c.hill_map_w);
    EXPECT_EQ(u.night.w, c.night_w);
    // These hold for both blade widths: the first distance is clamped to 8 and 20, and the greater
    // blur of 3.2 pixels lies nearer to the eye than that of 1.9.
    EXPECT_GE(u.dist.x, 8.0f);
    EXPECT_LE(u.dist.x, 20.0f);
    EXPECT_LT(u.live.x, u.live.y);
    EXPECT_EQ(u.live.z, 14.0f);
    EXPECT_EQ(u.live.w, 38.0f);
  }
}

TEST(BakeUniforms, GridFollowsTheAspectRatio) {
  // 1920 / 1080 / 1.54 is about 1.1544; times 1024 that is 1182.1 and times 520 it is 600.3, both
  // cut to whole numbers.
  const BakeGrid grid = bake_grid(kFullHd);
  EXPECT_EQ(grid.blade_columns, 1182u);
  EXPECT_EQ(grid.flower_columns, 600u);
  EXPECT_EQ(grid.total_blades(), 1182u * 1150u);
  const BakeUniforms u = uniforms_for("golden");
  EXPECT_EQ(u.grid.x, 1182.0f);
  EXPECT_EQ(u.grid.y, 1150.0f);
  EXPECT_EQ(u.grid.z, 600.0f);
  EXPECT_EQ(u.grid.w, 540.0f);
  EXPECT_EQ(u.misc.x, 7.0f);
  // A tall plate keeps at least 0.6 of the reference fan; a zero size counts as 1.
  EXPECT_EQ(bake_grid({100, 1000, 1, 0}).blade_columns, static_cast<std::uint32_t>(1024 * 0.6f));
  // The pass count and seed are the same on both sides, and neither enters the grid.
  EXPECT_EQ(bake_grid({0, 0, 0, 0}), bake_grid({1, 1, 0, 0}));
}

TEST(BakeUniforms, EachCascadeMapsItsCentreToTheMiddleOfItsMap) {
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kFullHd), preset);
  const BakeUniforms u = bake_uniforms(kFullHd, preset, look, true, 3);
  const float fl = std::hypot(look.forward.x, look.forward.z);
  // Repeats the distances of the cascade table in bake_uniforms.cpp; a change there has to be made
  // here too.
  const float distances[] = {9.0f, 38.0f, 100.0f};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    const float x = look.eye.x + look.forward.x / fl * distances[c];
    const float z = look.eye.z + look.forward.z / fl * distances[c];
    // The centre lies on the terrain, so the height must come from the same terrain function or y
    // and z would be off.
    const Vec4 m = apply(u.shadowMat[c], grazeling_core::terrain::point_on_terrain(x, z));
    EXPECT_NEAR(m.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m.z, 0.5f, 1e-5f);
    // Exact, since the bottom row is 0, 0, 0, 1 whatever the point.
    EXPECT_EQ(m.w, 1.0f);
    // A point towards the sun lies nearer in the map.
    const Vec3 towards = grazeling_core::terrain::point_on_terrain(x, z) + preset.sun_dir;
    // One unit towards the sun lowers z by 1 / (2 * zc). For the first cascade zc is 16 * 1.154 =
    // 18.5, so z falls to about 0.473.
    EXPECT_LT(apply(u.shadowMat[c], towards).z, 0.5f);
  }
}

TEST(BakeUniforms, AMoonDirectionChangesOnlyMoonDir) {
  scene::ScenePreset preset = scene::scene_preset("meadow-dusk");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kFullHd), preset);
  const BakeUniforms without = bake_uniforms(kFullHd, preset, look, true, 5);
  // This preset has no moon direction of its own, so the sun's is expected.
  EXPECT_EQ(without.moonDir, (Vec4{preset.sun_dir.x, preset.sun_dir.y, preset.sun_dir.z, 0.0f}));
  preset.moon_dir = Vec3{0.0f, 0.6f, -0.8f};
  BakeUniforms with = bake_uniforms(kFullHd, preset, look, true, 5);
  EXPECT_EQ(with.moonDir, (Vec4{0.0f, 0.6f, -0.8f, 0.0f}));
  // Once the one differing field is evened out, the byte comparison covers the whole record,
  // including fields added later.
  with.moonDir = without.moonDir;
  EXPECT_EQ(std::memcmp(&with, &without, sizeof(BakeUniforms)), 0);
}

TEST(BakeUniforms, ShadowPassAndResolveRecords) {
  EXPECT_EQ(shadow_pass(2).info, (Vec4{2.0f, 0.0f, 0.0f, 0.0f}));
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(kFullHd), preset);
  const BakeUniforms u = bake_uniforms(kFullHd, preset, look, true, 0);
  const ResolveUniforms r = resolve_uniforms(kFullHd, preset, look);
  EXPECT_EQ(r.params, preset.grade);
  EXPECT_EQ(r.size, (Vec4{1920.0f, 1080.0f, 1.0f / 1920.0f, 1.0f / 1080.0f}));
  EXPECT_EQ(r.cam.x, look.eye.x);
  EXPECT_EQ(r.cam.y, look.eye.z);
  EXPECT_NEAR(std::hypot(r.cam.z, r.cam.w), 1.0f, 1e-6f);
  // Both come from the same helper with the same inputs, so they must be equal to the last bit.
  EXPECT_EQ(r.dof.x, u.lens.w);
  EXPECT_EQ(r.dof.y, 1.0f / look.focus_distance);
  // 2.4 / √64 = 0.3. The last check passes 0 passes, which count as 1 and leave 2.4 undivided.
  EXPECT_FLOAT_EQ(r.dof.z, 0.3f);
  EXPECT_EQ(r.dof.w, 0.0f);
  EXPECT_EQ(r.farApertureScale, u.sunDir.w);
  EXPECT_EQ(resolve_uniforms({16, 16, 0, 7}, preset, look).dof.z, 2.4f);
}

}  // namespace
}  // namespace grazeling_render
