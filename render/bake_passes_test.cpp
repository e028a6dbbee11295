// The bake passes on a tiny plate, read back from the software adapter.
#include "render/bake_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/terrain.h"
#include "render/bake_test_gpu.h"
#include "render/bake_uniforms.h"
#include "render/shader_modules.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;
using namespace test_support;

// The passes are made on this module, and both are handed to the tests as const, so no test can
// change what the next one uses.
struct Shared {
  gpu::ShaderModule module;
  BakePasses passes;
};

// The module and the pipelines are made once for the whole program.
const Shared* shared(GpuContext& context) {
  // The lambda runs on the first call. If a step fails the optional stays empty, and later calls
  // return null without trying again, so each later test stops in SetUp. The heap object is left
  // alive to avoid releasing GPU objects during static destruction.
  static std::optional<Shared>* made = [&] {
    auto* out = new std::optional<Shared>;
    auto module = make_shader_module(context, "bake", kBakeModules);
    EXPECT_TRUE(module.has_value()) << module.error().message();
    if (!module) return out;
    auto passes = BakePasses::create(context.device(), *module);
    EXPECT_TRUE(passes.has_value()) << passes.error().message();
    if (passes) out->emplace(Shared{std::move(*module), std::move(*passes)});
    return out;
  }();
  // The first star reaches the optional, the second the Shared inside it.
  return made->has_value() ? &**made : nullptr;
}

// A 32 × 16 plate of one pass, with small shadow maps and light map: the passes only sample
// them by texture coordinates, so their size does not matter here.
struct TinyPlate {
  // A light map 128 rows high is exactly two bands of 64, which the constructor's band loop relies
  // on.
  static constexpr std::uint32_t kW = 32, kH = 16, kShadow = 128, kLightW = 64, kLightH = 128;
  PlateSpec plate_spec{kW, kH, 1, 7};
  scene::ScenePreset preset = scene::scene_preset("golden");
  scene::SceneLook look = scene::scene_look(plate_aspect(plate_spec), preset);
  // Kept after the edit, so that a test computing expected values on the processor reads the same
  // numbers as the shader.
  BakeUniforms u;
  gpu::Buffer uniforms;
  std::array<gpu::Texture, 3> shadow;
  std::array<gpu::TextureView, 3> shadow_views;
  gpu::Texture light;
  gpu::TextureView light_view;
  gpu::BindGroup u_group;
  gpu::BindGroup scene_group;

  TinyPlate(GpuContext& context, const BakePasses& passes,
            std::function<void(BakeUniforms&)> edit = {}) {
    u = bake_uniforms(plate_spec, preset, look, true, 0);
    // The edit has to come before the upload, as the buffer is filled from u on the next line.
    if (edit) edit(u);
    uniforms = uniform_buffer(context, u);
    for (int c = 0; c < 3; ++c) {
      shadow[c] = make_target(context, kShadow, kShadow, gpu::TextureFormat::Depth16Unorm);
      shadow_views[c] = view_of(shadow[c]);
    }
    light = make_target(context, kLightW, kLightH, gpu::TextureFormat::Rg16Float);
    light_view = view_of(light);
    u_group = *passes.u_group(context.device(), uniforms);
    scene_group = *passes.scene_group(context.device(), uniforms,
                                      {&shadow_views[0], &shadow_views[1], &shadow_views[2]},
                                      light_view);
    // Cleared shadow maps (nothing casts) and a drawn light map.
    auto cascade = uniform_buffer(context, shadow_pass(0));
    auto cascade_group = *passes.shadow_pass_group(context.device(), cascade);
    submit(context, [&](gpu::CommandEncoder& e) {
      // The range [0, 0) holds no blade, but a slice from blade 0 still clears its map. As nothing
      // is drawn, the group of cascade 0 can serve all three maps.
      for (const auto& v : shadow_views) passes.encode_shadow_slice(e, v, u_group, cascade_group, 0, 0);
      // Band 0 goes first because it clears the map; drawn second, it would wipe the rows of band
      // 1.
      for (std::uint32_t band = 0; band < 2; ++band) {
        passes.encode_light_map_band(e, light_view, kLightW, kLightH, u_group, band);
      }
    });
  }
};

// Colour and aux hold four floats a pixel, depth holds one, so pixel i is at i * 4 in the first
// two and at i in the last.
struct SceneImages {
  std::vector<float> color, aux, depth;
};

// Draws the slices in the order given into fresh targets and reads them back. A slice with first =
// 0 should lead the list, since it clears the targets. The depth is of use only if no slice
// reaches its total, because the last slice drops it.
SceneImages draw_scene(GpuContext& context, const BakePasses& passes, const TinyPlate& plate,
                       const std::vector<SceneSlice>& slices) {
  gpu::Texture color = make_target(context, TinyPlate::kW, TinyPlate::kH, gpu::TextureFormat::Rgba16Float);
  gpu::Texture aux = make_target(context, TinyPlate::kW, TinyPlate::kH, gpu::TextureFormat::Rgba16Float);
  gpu::Texture depth = make_target(context, TinyPlate::kW, TinyPlate::kH, gpu::TextureFormat::Depth32Float);
  gpu::TextureView cv = view_of(color), av = view_of(aux), dv = view_of(depth);
  for (const SceneSlice& slice : slices) {
    // One submission per slice, as the baker cuts them.
    submit(context, [&](gpu::CommandEncoder& e) {
      passes.encode_scene_slice(e, SceneTargets{&cv, &av, &dv}, plate.scene_group, slice);
    });
  }
  return {read_halves(context, color), read_halves(context, aux),
          read_floats(context, depth, gpu::TextureAspect::DepthOnly)};
}

class BakePassesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so passes() and context() can
  // dereference their pointers without a check.
  void SetUp() override {
    context_ = test_support::test_context();
    ASSERT_NE(context_, nullptr);
    shared_ = shared(*context_);
    ASSERT_NE(shared_, nullptr);
  }
  const BakePasses& passes() const { return shared_->passes; }
  GpuContext& context() { return *context_; }

  GpuContext* context_ = nullptr;
  const Shared* shared_ = nullptr;
};

float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The light map's texel at uv over a height field, as the fragment stage computes it.
template <class Height>
std::pair<float, float> hill_light(const BakeUniforms& u, float ux, float uy, Height height) {
  // Dividing by the horizontal length removes the camera's pitch; a camera looking straight up or
  // down would divide by zero.
  const float fl = std::hypot(u.camFwd.x, u.camFwd.z);
  const float fx = u.camFwd.x / fl, fz = u.camFwd.z / fl;
  const float rx = -fz, rz = fx;
  // ux = 0.5 gives angle 0, straight ahead; 0 and 1 give minus and plus hillMap.x.
  const float angle = (2.0f * ux - 1.0f) * u.hillMap.x;
  // The distance grows by a constant ratio: uy = 0 gives hillMap.y, 1 gives hillMap.z and 0.5
  // their geometric mean, so near ground gets more rows than far ground.
  const float r = u.hillMap.y * std::pow(u.hillMap.z / u.hillMap.y, uy);
  const float px = u.camPos.x + (fx * std::cos(angle) + rx * std::sin(angle)) * r;
  const float pz = u.camPos.z + (fz * std::cos(angle) + rz * std::sin(angle)) * r;
  const float h0 = height(px, pz);
  // The march towards the sun starts 3 units out and lengthens by 10.5 % a step, so 60 steps reach
  // about 1,085 units, with the finest sampling near the start.
  float vis = 1.0f, t = 3.0f;
  for (int i = 0; i < 60; ++i) {
    const float qx = px + u.sunDir.x * t, qy = h0 + 0.5f + u.sunDir.y * t, qz = pz + u.sunDir.z * t;
    const float clear = qy - height(qx, qz);
    // A ray that just grazes the ground gives 0.5, and half a ramp width above or below gives 1 or
    // 0. The ramp widens with distance, which softens far shadows: at t = 100 it is 5.1 wide, so
    // 2.55 of clearance is fully lit. The lowest value along the ray counts.
    vis = std::min(vis, saturate(0.5f + clear / (0.045f * t + 0.6f)));
    t *= 1.105f;
  }
  float open = 0.0f;
  // Eight directions an eighth of a turn apart, all turned by 0.3 radians off the axes.
  for (int i = 0; i < 8; ++i) {
    const float a = 0.7853982f * static_cast<float>(i) + 0.3f;
    const float dx = std::cos(a), dz = std::sin(a);
    const float s1 = (height(px + 18.0f * dx, pz + 18.0f * dz) - h0) / 18.0f;
    const float s2 = (height(px + 70.0f * dx, pz + 70.0f * dz) - h0) / 70.0f;
    // The steeper of the near and far slopes closes the direction. A slope of 0.2 leaves 1 - 0.52
    // = 0.48, about 0.385 or more leaves nothing, and ground that falls away counts as fully open.
    open += 1.0f - saturate(2.6f * std::max(s1, s2));
  }
  return {vis, open / 8.0f};
}

TEST_F(BakePassesTest, LightMapBandsMatchTheirProcessorTwin) {
  const TinyPlate plate(context(), passes());
  const std::vector<float> texels = read_halves(context(), plate.light);
  ASSERT_EQ(texels.size(), std::size_t{TinyPlate::kLightW} * TinyPlate::kLightH * 2);
  const auto flat = [](float, float) { return 0.0f; };
  const auto terrain = [](float x, float z) { return grazeling_core::terrain::terrain_height(x, z); };
  int shaded = 0;
  // The strides test 15 × 5 = 75 texels instead of all 8,192. Rows 1 to 55 lie in band 0 and rows
  // 64 to 127 in band 1, so both bands are checked.
  for (std::uint32_t y = 1; y < TinyPlate::kLightH; y += 9) {
    for (std::uint32_t x = 3; x < TinyPlate::kLightW; x += 13) {
      SCOPED_TRACE(::testing::Message() << "texel " << x << ", " << y);
      // The half moves the coordinate to the texel's centre, where the fragment stage is
      // evaluated; without it the two sides would compare different points.
      const float ux = (static_cast<float>(x) + 0.5f) / TinyPlate::kLightW;
      const float uy = (static_cast<float>(y) + 0.5f) / TinyPlate::kLightH;
      const auto [vis, open] = hill_light(plate.u, ux, uy, terrain);
      // Two floats a texel: x = 3, y = 1 starts at (64 + 3) * 2 = 134.
      const float* got = &texels[(std::size_t{y} * TinyPlate::kLightW + x) * 2];
      EXPECT_NEAR(got[0], vis, 0.01f);
      EXPECT_NEAR(got[1], open, 0.01f);
      // Counts texels that are visibly shaded. If all were near 1, a shader that wrote plain white
      // would pass the comparisons above.
      shaded += vis < 0.9f || open < 0.9f;
      // A check on the processor code itself: over level ground no slope closes the sky and
      // nothing blocks the sun, so both values have to be exactly 1.
      EXPECT_EQ(hill_light(plate.u, ux, uy, flat), std::make_pair(1.0f, 1.0f));
    }
  }
  EXPECT_GT(shaded, 0) << "the hills should shade some of the sampled texels";
}

TEST_F(BakePassesTest, ALightMapBandCoversOnlyItsRows) {
  const TinyPlate plate(context(), passes());
  gpu::Texture map = make_target(context(), 16, 100, gpu::TextureFormat::Rg16Float);
  gpu::TextureView view = view_of(map);
  submit(context(), [&](gpu::CommandEncoder& e) {
    passes().encode_light_map_band(e, view, 16, 100, plate.u_group, 0);
  });
  const std::vector<float> first = read_halves(context(), map);
  // Row 64 onwards keeps the clear value; band 1 then fills the 36 rows left.
  for (std::size_t i = 64 * 16 * 2; i < first.size(); ++i) ASSERT_EQ(first[i], 0.0f) << i;
  submit(context(), [&](gpu::CommandEncoder& e) {
    passes().encode_light_map_band(e, view, 16, 100, plate.u_group, 1);
    // Band 2 would begin at row 128, past the map's 100 rows, so it has to leave the map as it is.
    passes().encode_light_map_band(e, view, 16, 100, plate.u_group, 2);
  });
  const std::vector<float> all = read_halves(context(), map);
  // Band 1 has to load what band 0 drew; a second clear would show up here.
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + 64 * 16 * 2, first.begin()));
  // Tests the openness, the second float of each texel, because the sun's visibility may rightly
  // be 0 in a shadow.
  for (std::size_t i = 64 * 16 * 2; i < all.size(); i += 2) ASSERT_GT(all[i + 1], 0.0f) << i;
}

TEST_F(BakePassesTest, ShadowSlicesEqualOneDraw) {
  const TinyPlate plate(context(), passes());
  auto cascade = uniform_buffer(context(), shadow_pass(0));
  auto cascade_group = *passes().shadow_pass_group(context().device(), cascade);
  // Blades are numbered row by row, so this takes the first four rows.
  const std::uint32_t blades = 4 * bake_grid(plate.plate_spec).blade_columns;
  // Each call draws into a map of its own, so the two results share no state.
  auto draw = [&](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& slices) {
    gpu::Texture map = make_target(context(), 128, 128, gpu::TextureFormat::Depth16Unorm);
    gpu::TextureView view = view_of(map);
    for (auto [first, end] : slices) {
      // A submission per slice means the depth has to be stored at the end of one and loaded by
      // the next, as in the real bake.
      submit(context(), [&](gpu::CommandEncoder& e) {
        passes().encode_shadow_slice(e, view, plate.u_group, cascade_group, first, end);
      });
    }
    return read_bytes(context(), map, 0, gpu::TextureAspect::DepthOnly);
  };
  const std::vector<std::byte> whole = draw({{0, blades}});
  // The ranges are half-open and meet at 1000 and 2500, so each blade is drawn once, and only the
  // first range clears.
  const std::vector<std::byte> cut = draw({{0, 1000}, {1000, 2500}, {2500, blades}});
  ASSERT_EQ(whole.size(), 128u * 128u * 2u);
  EXPECT_EQ(whole, cut);
  std::size_t cast = 0;
  for (std::size_t i = 0; i < whole.size(); i += 2) {
    // A texel takes two bytes, and 0xFFFF is depth 1, the clear value; any other value means a
    // blade was drawn there. Without this count two empty maps would compare as equal.
    cast += whole[i] != std::byte{0xFF} || whole[i + 1] != std::byte{0xFF};
  }
  EXPECT_GT(cast, 0u) << "the near blades should cast into cascade 0";
}

TEST_F(BakePassesTest, SceneSlicesEqualOneDraw) {
  const TinyPlate plate(context(), passes());
  // Rows 160 to 163 of the fan stand about 25 m ahead, inside the picture.
  const std::uint32_t columns = bake_grid(plate.plate_spec).blade_columns;
  // The end is exclusive, so three rows are drawn, and the cut falls 1500 blades into them.
  const std::uint32_t first = 160 * columns, end = 163 * columns, middle = first + 1500;
  // A total past the last blade drawn keeps the depth stored and the flowers out.
  const SceneImages whole =
      draw_scene(context(), passes(), plate, {{0, 0, end + 1, 0}, {first, end, end + 1, 0}});
  // The leading empty slice clears the targets and draws sky and ground. It is needed because the
  // blade slices start far past 0 and so do neither.
  const SceneImages cut = draw_scene(
      context(), passes(), plate,
      {{0, 0, end + 1, 0}, {first, middle, end + 1, 0}, {middle, end, end + 1, 0}});
  EXPECT_EQ(whole.color, cut.color);
  EXPECT_EQ(whole.aux, cut.aux);
  EXPECT_EQ(whole.depth, cut.depth);
  // The end, 0, stays below the total, 1, so this is sky and ground alone with the depth kept.
  const SceneImages bare = draw_scene(context(), passes(), plate, {{0, 0, 1, 0}});
  // The comparison above cannot rule out infinities, which compare equal to each other.
  EXPECT_TRUE(std::all_of(whole.color.begin(), whole.color.end(), [](float v) { return std::isfinite(v); }));
  EXPECT_NE(whole.color, bare.color) << "the blades should show";
  EXPECT_NE(whole.aux, bare.aux);
}

TEST_F(BakePassesTest, SkyKeepsDepthOneAndAuxZeroWhileTheGroundMarksItsMask) {
  const TinyPlate plate(context(), passes());
  const SceneImages bare = draw_scene(context(), passes(), plate, {{0, 0, 1, 0}});
  std::size_t sky = 0, ground = 0;
  for (std::size_t i = 0; i < bare.depth.size(); ++i) {
    const float* aux = &bare.aux[i * 4];
    const float* color = &bare.color[i * 4];
    SCOPED_TRACE(i);
    EXPECT_EQ(color[3], 0.0f);
    // Depth 1 is the clear value, so it tells the sky's pixels from those the ground covered.
    if (bare.depth[i] == 1.0f) {
      ++sky;
      EXPECT_EQ(aux[0], 0.0f);
      EXPECT_EQ(aux[1], 0.0f);
      EXPECT_EQ(aux[2], 0.0f);
      EXPECT_EQ(aux[3], 0.0f);
    } else {
      ++ground;
      EXPECT_LT(bare.depth[i], 1.0f);
      EXPECT_EQ(aux[2], 0.0f);
      // The fourth aux channel is the mask that separates ground from sky, where it stays 0.
      EXPECT_EQ(aux[3], 1.0f);
      // Ahead of this camera means a smaller z than the eye's.
      EXPECT_LT(aux[1], plate.look.eye.z) << "the ground seen lies ahead of the camera";
    }
    EXPECT_GT(color[0] + color[1] + color[2], 0.0f);
  }
  // Both counts have to be above zero, or one branch of the loop would have checked nothing.
  EXPECT_GT(sky, 0u);
  EXPECT_GT(ground, 0u);
}

TEST_F(BakePassesTest, NoFlowerAmountDrawsNoFlower) {
  auto last_slice = [&](float amount, std::uint32_t flowers) {
    // misc.w is set before the upload, and each call builds its own plate, so the amounts do not
    // mix.
    const TinyPlate plate(context(), passes(), [&](BakeUniforms& u) { u.misc.w = amount; });
    // With first, end and total all 0 the slice is both first and last: it clears, draws sky and
    // ground, then the flowers, and no blade. The depth is dropped, so only the colour is
    // returned.
    return draw_scene(context(), passes(), plate, {{0, 0, 0, flowers}}).color;
  };
  const std::uint32_t flowers =
      static_cast<std::uint32_t>(bake_grid({TinyPlate::kW, TinyPlate::kH, 1, 7}).flowers());
  EXPECT_EQ(last_slice(0.0f, flowers), last_slice(0.0f, 0));
  // The counterpart of the line above: it proves that these instances fall inside the picture,
  // without which equal images at amount 0 would mean little.
  EXPECT_NE(last_slice(1.0f, flowers), last_slice(1.0f, 0)) << "a full amount should show flowers";
}

TEST_F(BakePassesTest, AccumulationKeepsTheMeanOfThePasses) {
  constexpr std::uint32_t kW = 8, kH = 4;
  std::vector<float> first(kW * kH * 4), second(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // The round trip through half precision leaves values that the texture can hold exactly, which
    // allows the strict equality after pass 0.
    first[i] = half_to_float(float_to_half(0.37f * static_cast<float>(i % 13) + 0.011f * i));
    second[i] = half_to_float(float_to_half(2.5f - 0.21f * static_cast<float>(i % 7)));
  }
  gpu::Texture source = make_target(context(), kW, kH, gpu::TextureFormat::Rgba16Float);
  gpu::Texture target = make_target(context(), kW, kH, gpu::TextureFormat::Rgba16Float);
  gpu::Texture half_target = make_target(context(), kW / 2, kH / 2, gpu::TextureFormat::Rgba16Float);
  gpu::TextureView source_view = view_of(source), target_view = view_of(target),
                   half_view = view_of(half_target);
  auto group = *passes().accum_group(context().device(), "bake.accumColor", source_view);
  // Overwrites the same source texture for each pass, so the one bind group stays valid. The write
  // comes before the submission that samples it.
  auto pass = [&](std::uint32_t k, const std::vector<float>& values) {
    write_halves(context(), source, values, 4);
    submit(context(), [&](gpu::CommandEncoder& e) {
      passes().accumulate(e, k, target_view, group);
      passes().accumulate(e, k, half_view, group);
    });
  };
  pass(0, first);
  // Weight 1 at equal size is a plain copy, so no tolerance is allowed.
  EXPECT_EQ(read_halves(context(), target), first);
  // The half-size target averages the 2 × 2 texels under each of its texels.
  const std::vector<float> halved = read_halves(context(), half_target);
  for (std::uint32_t y = 0; y < kH / 2; ++y) {
    for (std::uint32_t x = 0; x < kW / 2; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        auto at = [&](std::uint32_t sx, std::uint32_t sy) { return first[(sy * kW + sx) * 4 + c]; };
        const float mean = 0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                    at(2 * x + 1, 2 * y + 1));
        // The slack covers filtering and rounding to half precision; the constant part keeps the
        // bound usable where the mean is close to 0.
        EXPECT_NEAR(halved[(y * (kW / 2) + x) * 4 + c], mean, std::fabs(mean) / 512.0f + 1e-3f);
      }
    }
  }
  // With k = 1 the weight is 1/2. The first float goes from 0 to 0.5 * 0 + 0.5 * 2.5 = 1.25.
  pass(1, second);
  const std::vector<float> mean = read_halves(context(), target);
  for (std::size_t i = 0; i < mean.size(); ++i) {
    const float expected = 0.5f * (first[i] + second[i]);
    // Half floats carry 10 fraction bits, so value / 1024 is about one step between neighbours.
    EXPECT_NEAR(mean[i], expected, std::fabs(expected) / 1024.0f + 1e-4f) << i;
  }
}

TEST_F(BakePassesTest, ResolveClampsCoverAndFillsOnlyItsBand) {
  // 20 rows in bands of 16 make the second band a short one: rows 16 to min(20, 32) = 20, the end
  // excluded.
  constexpr std::uint32_t kW = 8, kH = 20, kRows = 16;
  const PlateSpec plate_spec{kW, kH, 1, 7};
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(plate_spec), preset);
  gpu::Texture accum = make_target(context(), kW, kH, gpu::TextureFormat::Rgba16Float);
  gpu::Texture aux = make_target(context(), kW / 2, kH / 2, gpu::TextureFormat::Rgba16Float);
  gpu::Texture plate = make_target(context(), kW, kH, gpu::TextureFormat::Bgra8UnormSrgb);
  std::vector<float> light(kW * kH * 4);
  for (std::size_t i = 0; i < light.size(); i += 4) {
    // The fourth channel alternates between 5 and 3 from pixel to pixel. Both exceed 1, so each
    // has to end as a full alpha of 255.
    light[i] = 0.3f, light[i + 1] = 0.4f, light[i + 2] = 0.2f, light[i + 3] = (i / 4) % 2 ? 3.0f : 5.0f;
  }
  write_halves(context(), accum, light, 4);
  const ResolveUniforms record = resolve_uniforms(plate_spec, preset, look);
  gpu::Buffer resolve = uniform_buffer(context(), record, kResolveUniformsBufferBytes);
  gpu::TextureView accum_view = view_of(accum), aux_view = view_of(aux), plate_view = view_of(plate);
  auto group = *passes().resolve_group(context().device(), accum_view, aux_view, resolve);
  submit(context(), [&](gpu::CommandEncoder& e) {
    passes().encode_resolve_band(e, plate_view, group, 0, kRows, kW, kH);
  });
  const std::vector<std::byte> band0 = read_bytes(context(), plate);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      // Alpha is the fourth byte of a pixel and is stored without the sRGB curve, so it can be
      // compared directly.
      const std::byte alpha = band0[(y * kW + x) * 4 + 3];
      // Rows 16 to 19 still show the clear value, which proves that band 0 stopped at its edge.
      EXPECT_EQ(alpha, y < kRows ? std::byte{255} : std::byte{0}) << x << ", " << y;
    }
  }
  submit(context(), [&](gpu::CommandEncoder& e) {
    passes().encode_resolve_band(e, plate_view, group, 1, kRows, kW, kH);
  });
  const std::vector<std::byte> both = read_bytes(context(), plate);
  // The first 16 * 8 * 4 = 512 bytes are unchanged, so band 1 neither cleared nor redrew the rows
  // of band 0.
  EXPECT_TRUE(std::equal(both.begin(), both.begin() + kRows * kW * 4, band0.begin()));
  for (std::size_t i = 3; i < both.size(); i += 4) EXPECT_EQ(both[i], std::byte{255}) << i;
}

}  // namespace
}  // namespace grazeling_render
