/*
 * Checks the arithmetic that cuts a bake into steps, then runs one tiny bake on the GPU and reads
 * the result back. The first tests call free functions on plain values: the budget feeds the
 * quota, and quota and band rows drive next_position from stage to stage. They pin exact numbers,
 * so a change of a constant or a rounding shows up here first. The last test drives a Baker
 * through the same stages, takes its textures with finish() and looks at the pixels, the field and
 * the live records.
 */
#include "render/baker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/bake_test_gpu.h"
#include "render/bake_uniforms.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

using namespace std::chrono_literals;
namespace scene = grazeling_core::scene;

// Text that is not wholly a number falls back to 60 ms, while a number that is merely too large is
// capped at an hour. The border is 64 bits: 18446744073709551615 still parses and is capped, one
// more does not parse and gives 60 ms.
TEST(BakeBudget, ReadsAnUnsignedNumberOfMillisecondsElseSixty) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::chrono::milliseconds budget;
  };
  const Case cases[] = {
      {"a plus sign", "+30", 30ms},
      {"plain digits", "45", 45ms},
      {"leading zeros", "0030", 30ms},
      {"zero is a budget", "0", 0ms},
      {"a minus sign", "-30", 60ms},
      {"unset", std::nullopt, 60ms},
      {"empty", "", 60ms},
      {"a plus alone", "+", 60ms},
      {"two plus signs", "++30", 60ms},
      {"a unit", "30ms", 60ms},
      {"a space", " 30", 60ms},
      {"past 64 bits", "18446744073709551616", 60ms},
      {"the longest", "3600000", kLongestBudget},
      {"longer", "3600001", kLongestBudget},
      {"the largest 64-bit number", "18446744073709551615", kLongestBudget},
  };
  for (const Case& c : cases) EXPECT_EQ(bake_budget(c.value), c.budget) << c.name;
}

TEST(BakeBudget, TheLongestBudgetStillAdaptsTheQuota) {
  // The cap matters for the arithmetic: an hour is 3.6e12 ns, so multiples of it still fit a
  // 64-bit count, which the uncapped number of milliseconds would not.
  const std::chrono::nanoseconds budget = bake_budget("18446744073709551615");
  // Far past the budget shrinks, far below it grows, as with any budget.
  EXPECT_LT(adapted_quota(4096, 1u << 16, 4096, budget * 2, budget), 4096u);
  // 1 ms is far below half an hour, so the quota doubles from 4096 to 8192.
  EXPECT_EQ(adapted_quota(4096, 1u << 16, 4096, 1ms, budget), 8192u);
}

TEST(BakeQuota, AdaptsToTheBudget) {
  constexpr auto T = std::chrono::nanoseconds(60ms);
  // Four budgets for one quota shrink it to a quarter: 100000 / 4 = 25000. In the next case the
  // factor 100 is cut to 8, which gives 12500.
  EXPECT_EQ(adapted_quota(100000, 2000000, 100000, 4 * T, T), 25000u);
  EXPECT_EQ(adapted_quota(100000, 2000000, 100000, 100 * T, T), 12500u) << "at most a factor 8";
  EXPECT_EQ(adapted_quota(100000, 2000000, 100000, T / 3, T), 200000u);
  EXPECT_EQ(adapted_quota(1500000, 2000000, 1500000, T / 3, T), 2000000u) << "never past all";
  EXPECT_EQ(adapted_quota(100000, 2000000, 100000, T, T), 100000u);
  EXPECT_EQ(adapted_quota(100000, 2000000, 100000, T * 3 / 2, T), 100000u) << "1.5 T is not over";
  // 40000 blades are less than the quota of 100000, so their time says nothing about a full step
  // and the quota stays, however slow the step was.
  EXPECT_EQ(adapted_quota(100000, 2000000, 40000, 100 * T, T), 100000u) << "a short last slice";
  EXPECT_EQ(adapted_quota(100000, 2000000, 0, 100 * T, T), 100000u);
  // The floor: 1024 blades below 262400, 1/256 of them above, never more than all.
  EXPECT_EQ(adapted_quota(2000, 100000, 2000, 100 * T, T), 1024u);
  // With 800 blades in all, the floor of 1024 gives way to the total, so the quota cannot shrink
  // here.
  EXPECT_EQ(adapted_quota(800, 800, 800, 100 * T, T), 800u);
  // A budget of 0 shrinks every timed full-quota step, down to the floor.
  std::uint32_t quota = 500000;
  // Two rounds reach the floor: 500000 / 8 = 62500, then 62500 / 8 = 7812, which is also 2000000 /
  // 256 rounded down. The other eight show that it stays there.
  for (int i = 0; i < 10; ++i) quota = adapted_quota(quota, 2000000, quota, 1ns, 0ns);
  EXPECT_EQ(quota, 7812u);
}

TEST(BakeBands, ResolveBandsCoverAboutAMillionPixels) {
  // 2^20 / 1920 is 546 rounded down. At width 100000 the quotient is 10 and the minimum of 16
  // applies; at width 16 it is 65536 and the height limits it.
  EXPECT_EQ(resolve_band_rows(1920, 1080), 546u);
  EXPECT_EQ(resolve_band_rows(100000, 1080), 16u);
  EXPECT_EQ(resolve_band_rows(16, 16), 16u);
  EXPECT_EQ(resolve_band_rows(16, 20), 20u);
  // Lower than 16 rows: one band of all of them.
  EXPECT_EQ(resolve_band_rows(1920, 10), 10u);
  // An empty plate still gets a band of one row, so a resolve that advances by bands cannot stand
  // still.
  EXPECT_EQ(resolve_band_rows(0, 0), 1u);
}

TEST(BakeProgress, RisesThroughTheStagesAndIsOneAtTheEnd) {
  for (std::uint32_t passes : {0u, 1u, 2u, 64u}) {
    SCOPED_TRACE(passes);
    const BakeShape shape{2500, passes, 16, 40};
    BakePosition at;
    float last = bake_progress(at, passes, shape.total, shape.band_rows, shape.height);
    EXPECT_EQ(last, 0.0f);
    while (at.stage != BakeStage::Mips) {
      at = next_position(at, 1000, shape);
      const float p = bake_progress(at, passes, shape.total, shape.band_rows, shape.height);
      // Equal values are allowed because the LiveBlades stage has no unit of its own and leaves
      // the progress where it was.
      EXPECT_GE(p, last);
      if (at.stage != BakeStage::Mips) {
        EXPECT_LT(p, 1.0f);
      }
      last = p;
    }
    // The mips have no unit either, so the progress is already 1 on entering Mips, before Done.
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(bake_progress({BakeStage::Done}, passes, shape.total, shape.band_rows, shape.height), 1.0f);
  }
  // Half the bands of the light map are a sixteenth of the first unit.
  EXPECT_FLOAT_EQ(bake_progress({BakeStage::LightMap, 8}, 1, 100, 16, 16), 0.5f / 6.0f);
  // Six units: light map, three cascades, one pass, resolve. The light map and cascade 0 are done
  // and cascade 1 is at blade 50 of 100, so 1 + 1 + 0.5 = 2.5.
  EXPECT_FLOAT_EQ(bake_progress({BakeStage::Shadows, 1, 50}, 1, 100, 16, 16), 2.5f / 6.0f);
  EXPECT_EQ(bake_progress({BakeStage::LightMap, 0}, 64, 0, 16, 16), 0.0f);
}

TEST(BakeLiveRows, CoverTheLiveZone) {
  const PlateSpec plate_spec{1920, 1080, 64, 7};
  const scene::ScenePreset preset = scene::scene_preset("golden");
  BakeUniforms u = bake_uniforms(plate_spec, preset, scene::scene_look(plate_aspect(plate_spec), preset), true, 0);
  const FanRows rows = live_fan_rows(u);
  EXPECT_LT(rows.first, rows.end);
  EXPECT_LE(rows.end, BakeGrid::kBladeRows);
  // A zero in live.w switches the zone off; the range must then be empty, wherever it starts.
  u.live.w = 0.0f;
  EXPECT_EQ(live_fan_rows(u).end, live_fan_rows(u).first);
}

TEST(BakeStages, WalkFromLightMapToDone) {
  // 2500 blades, quota 1000, two passes, a plate 40 rows high in bands of 16.
  const BakeShape shape{2500, 2, 16, 40};
  std::vector<BakePosition> walk;
  BakePosition at;
  // The limit of 100 ends the loop if a stage stops advancing, so that the size check fails
  // instead of the test hanging.
  while (at.stage != BakeStage::Done && walk.size() < 100) {
    walk.push_back(at);
    at = next_position(at, 1000, shape);
  }
  // 16 light-map bands, 3 cascades of 3 slices (from blades 0, 1000 and 2000), the live blades, 2
  // passes of 3 slices, 3 resolve bands (16 + 16 + 8 rows) and the mips: 36 positions, so Shadows
  // starts at 16, Scene at 26 and Resolve at 32.
  ASSERT_EQ(walk.size(), 16u + 3u * 3u + 1u + 2u * 3u + 3u + 1u);
  EXPECT_EQ(walk[16].stage, BakeStage::Shadows);
  EXPECT_EQ(walk[17].index, 1000u);
  EXPECT_EQ(walk[18].index, 2000u);
  // The last slice is cut to the total: 2000 + 1000 would pass the 2500 blades.
  EXPECT_EQ(slice_end(walk[18], 1000, shape), 2500u);
  EXPECT_EQ(walk[19].sub, 1u);
  EXPECT_EQ(walk[25].stage, BakeStage::LiveBlades);
  EXPECT_EQ(walk[26].stage, BakeStage::Scene);
  // Scene keeps its first blade in sub, where Shadows keeps the cascade and uses index for the
  // blade.
  EXPECT_EQ(walk[28].sub, 2000u);
  EXPECT_EQ(walk[29].pass, 1u);
  EXPECT_EQ(walk[29].sub, 0u);
  EXPECT_EQ(walk[32].stage, BakeStage::Resolve);
  EXPECT_EQ(walk[34].sub, 2u);
  EXPECT_EQ(walk[35].stage, BakeStage::Mips);
}

TEST(BakeStages, NoPassesRenderOnePass) {
  for (std::uint32_t passes : {0u, 1u}) {
    const BakeShape shape{100, passes, 16, 16};
    BakePosition at{BakeStage::Scene, 0, 0, 0};
    // The quota of 1000 covers all 100 blades, so one step ends the pass, and no second pass may
    // follow for 0 or for 1.
    at = next_position(at, 1000, shape);
    EXPECT_EQ(at.stage, BakeStage::Resolve) << passes;
  }
}

TEST(BakeTextures, TheAuxIsHalfThePlateAndTheFieldAnEighth) {
  EXPECT_EQ(plate_aux_size(16, 16), (FieldSize{8, 8, 3}));
  EXPECT_EQ(field_size(16, 16), (FieldSize{2, 2, 2}));
  EXPECT_EQ(plate_aux_size(1920, 1080), (FieldSize{960, 540, 3}));
  EXPECT_EQ(plate_aux_size(1, 1), (FieldSize{1, 1, 1}));
  // Level 2 of the aux is the field's level 0 in size.
  for (auto [w, h] : {std::pair{16u, 16u}, {1920u, 1080u}, {1367u, 769u}, {33u, 17u}}) {
    // Odd sizes test the rounding: 769 rows give 385 in the aux and 385 >> 2 = 96 in the field,
    // where rounding 769 / 8 up would give 97.
    const FieldSize aux = plate_aux_size(w, h);
    EXPECT_EQ(aux.width >> 2, field_size(w, h).width);
    EXPECT_EQ(aux.height >> 2, field_size(w, h).height);
  }
}

// A whole bake of a tiny plate, read back: the light map, the shadow maps and the extraction
// keep their full sizes, so this is the one end-to-end bake of the tests.
TEST(Baker, BakesASmallPlateFromLightMapToMips) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  std::shared_ptr<GpuContext> gpu(context, [](GpuContext*) {});
  const scene::ScenePreset preset = scene::scene_preset("golden");
  // A large budget keeps the steps few.
  auto made = Baker::create(gpu, PlateSpec{16, 32, 1, 7}, preset,
                            [](std::string_view) -> std::optional<std::string> { return "+100000"; });
  ASSERT_TRUE(made.has_value()) << made.error().message();
  Baker baker = std::move(*made);
  EXPECT_EQ(baker.budget(), 100000ms);
  EXPECT_EQ(baker.stage(), BakeStage::LightMap);
  EXPECT_EQ(baker.progress(), 0.0f);
  // The first quota is a quarter of the blades, rounded up.
  EXPECT_EQ(baker.quota(), (baker.total_blades() + 3) / 4);
  EXPECT_EQ(baker.band_rows(), 32u);

  float last = 0.0f;
  std::uint32_t steps = 0;
  while (baker.stage() != BakeStage::Done) {
    ASSERT_TRUE(baker.step().has_value());
    ++steps;
    EXPECT_GE(baker.progress(), last);
    last = baker.progress();
    ASSERT_LT(steps, 1000u);
  }
  EXPECT_EQ(baker.progress(), 1.0f);
  // Each step submits once, except the live-blade step when it leaves no live set: that one
  // submits nothing.
  EXPECT_EQ(baker.submissions(), steps - (baker.live() ? 0u : 1u));
  ASSERT_TRUE(baker.step().has_value()) << "Done does nothing";
  EXPECT_EQ(baker.stage(), BakeStage::Done);
  // Must be read before finish(), which consumes the baker.
  const bool had_live = baker.live().has_value();

  auto plate = std::move(baker).finish();
  ASSERT_TRUE(plate.has_value()) << plate.error();
  const std::vector<std::byte> pixels = test_support::read_bytes(*context, plate->plate);
  ASSERT_EQ(pixels.size(), 16u * 32u * 4u);
  EXPECT_FALSE(std::all_of(pixels.begin(), pixels.end(), [&](std::byte b) { return b == pixels[0]; }))
      << "the plate should not be uniform";
  const std::vector<float> field = test_support::read_halves(*context, plate->field);
  // The field of a 16 × 32 plate is 2 × 4 texels of four channels.
  ASSERT_EQ(field.size(), 2u * 4u * 4u);
  std::size_t sky = 0, ground = 0;
  for (std::size_t t = 0; t < 8; ++t) {
    const float* texel = &field[t * 4];
    // The fourth channel is the share of ground. A texel with none must hold no colour; one
    // between 0 and 1 mixes both and counts as neither sky nor ground.
    if (texel[3] == 0.0f) {
      ++sky;
      EXPECT_EQ(texel[0], 0.0f) << t;
      EXPECT_EQ(texel[1], 0.0f) << t;
      EXPECT_EQ(texel[2], 0.0f) << t;
    } else {
      ground += texel[3] == 1.0f;
    }
  }
  EXPECT_GT(sky, 0u) << "the top of the field sees only sky";
  EXPECT_GT(ground, 0u) << "the bottom of the field sees only meadow";
  EXPECT_EQ(plate->live.has_value(), had_live);
  if (plate->live) {
    EXPECT_GT(plate->live->count, 0u);
    for (std::uint32_t i = 0; i < plate->live->count; ++i) {
      LiveBlade blade;
      // Records lie as raw bytes, kLiveBladeBytes apart; copying one into a LiveBlade avoids
      // reading it through a cast pointer.
      std::memcpy(&blade, plate->live->records.data() + i * kLiveBladeBytes, kLiveBladeBytes);
      EXPECT_NE(blade.size & 0xFFFFu, 0u) << i;
    }
  }
}

}  // namespace
}  // namespace grazeling_render
