/*
 * Checks the noise mip chain twice over: as bytes computed on the CPU, and as the texture those
 * bytes end up in. The CPU tests share one copy of the levels, computed on first use, and pick
 * bytes out of it with a small index helper. They cover sizes, repeatability, byte mapping,
 * tiling, spread and downsampling. The last test needs a GPU context: it creates the texture,
 * samples two texels per level in a compute shader, and compares the values read back with the
 * same CPU bytes.
 */
#include "render/noise_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

using Levels = std::vector<std::vector<std::uint8_t>>;

// The function-local static is filled by the first test that asks and reused afterwards, so the
// chain is not recomputed for every test.
const Levels& levels() {
  static const Levels computed = noise_levels();
  return computed;
}

// Texels are stored row by row with four bytes each, so in a level of size 2 the texel (1, 1),
// channel 2, is byte (1 * 2 + 1) * 4 + 2 = 14. Nothing checks the range; callers keep x and y
// below size.
std::uint8_t texel(const std::vector<std::uint8_t>& level, std::uint32_t size, std::uint32_t x,
                   std::uint32_t y, std::uint32_t channel) {
  return level[(std::size_t{y} * size + x) * 4 + channel];
}

TEST(NoiseTexture, LevelsHaveTheirSizesDownToOneTexel) {
  ASSERT_EQ(levels().size(), kNoiseLevels);
  for (std::uint32_t n = 0; n < kNoiseLevels; ++n) {
    std::uint32_t s = kNoiseSize >> n;
    EXPECT_EQ(levels()[n].size(), std::size_t{s} * s * 4) << "level " << n;
  }
  // 256 >> 8 is 1, so the last level is a single texel of four bytes.
  EXPECT_EQ(levels()[8].size(), 4u);
}

// Compares a fresh computation with the shared one, both made in this process.
TEST(NoiseTexture, IsTheSameOnEveryRun) { EXPECT_EQ(noise_levels(), levels()); }

TEST(NoiseTexture, ByteMappingStretchesAndClips) {
  EXPECT_EQ(noise_byte(0.5f), 127);  // trunc(127.5)
  // The stretch about 0.5 overshoots at both ends: 0 maps to -0.5 * 2.1 + 0.5 = -0.55 and 1 to
  // 1.55, and both are clipped before scaling.
  EXPECT_EQ(noise_byte(0.0f), 0);
  EXPECT_EQ(noise_byte(1.0f), 255);
  EXPECT_EQ(noise_byte(0.6f), 181);  // (0.1 * 2.1 + 0.5) * 255 = 181.05
}

// Tiling: the step from the last column to the first (and the last row to the first) is no
// larger than the steps between neighbours inside the texture.
TEST(NoiseTexture, LevelZeroTilesWithoutASeam) {
  const std::vector<std::uint8_t>& l0 = levels()[0];
  for (std::uint32_t ch = 0; ch < 4; ++ch) {
    int inner = 0;
    for (std::uint32_t y = 0; y < kNoiseSize; ++y) {
      for (std::uint32_t x = 0; x + 1 < kNoiseSize; ++x) {
        // The bytes promote to int before the subtraction, so a falling step gives a negative
        // number for abs, not a wrapped one.
        inner = std::max(inner, std::abs(texel(l0, kNoiseSize, x + 1, y, ch) -
                                         texel(l0, kNoiseSize, x, y, ch)));
        // The same loops with the coordinates swapped measure the vertical steps.
        inner = std::max(inner, std::abs(texel(l0, kNoiseSize, y, x + 1, ch) -
                                         texel(l0, kNoiseSize, y, x, ch)));
      }
    }
    // A flat channel would have no steps at all and pass the seam checks below without proving
    // anything.
    ASSERT_GT(inner, 0) << "channel " << ch;
    for (std::uint32_t i = 0; i < kNoiseSize; ++i) {
      EXPECT_LE(std::abs(texel(l0, kNoiseSize, 0, i, ch) - texel(l0, kNoiseSize, 255, i, ch)), inner)
          << "row " << i << " channel " << ch;
      EXPECT_LE(std::abs(texel(l0, kNoiseSize, i, 0, ch) - texel(l0, kNoiseSize, i, 255, ch)), inner)
          << "column " << i << " channel " << ch;
    }
  }
}

TEST(NoiseTexture, ChannelsAreIndependentFieldsSpreadOverTheByteRange) {
  const std::vector<std::uint8_t>& l0 = levels()[0];
  int differing = 0;
  int low = 0, high = 0;
  for (std::size_t i = 0; i < l0.size(); i += 4) {
    // Counts texels whose first two channels differ. Independent fields still agree now and then,
    // so the bound asks for 60000 of the 65536 texels, not all of them.
    differing += l0[i] != l0[i + 1];
    low += l0[i] < 64;
    high += l0[i] > 192;
  }
  EXPECT_GT(differing, 60000);
  EXPECT_GT(low, 1000);
  EXPECT_GT(high, 1000);
}

TEST(NoiseTexture, EachLevelRoundsTheAverageOfTheBlockAbove) {
  const std::vector<std::uint8_t>& l7 = levels()[7];  // 2 x 2
  const std::vector<std::uint8_t>& l8 = levels()[8];
  for (std::uint32_t ch = 0; ch < 4; ++ch) {
    // The four texels of the 2 x 2 level start at bytes 0, 4, 8 and 12. Adding 2 before the shift
    // rounds halves up: a sum of 42 (average 10.5) gives 44 >> 2 = 11, while 41 gives 10.
    int sum = l7[ch] + l7[4 + ch] + l7[8 + ch] + l7[12 + ch];
    EXPECT_EQ(l8[ch], (sum + 2) >> 2);
  }
}

// The uploaded levels read back through a shader: every level, a few texels each.
TEST(NoiseTexture, TheTextureHoldsEveryLevel) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  gpu::Device& device = context->device();
  auto texture = make_noise_texture(device, context->queue());
  ASSERT_TRUE(texture.has_value()) << texture.error().message();
  EXPECT_EQ(texture->mip_level_count(), 9u);
  EXPECT_EQ(texture->reported_format(), gpu::TextureFormat::Rgba8Unorm);
  auto view = texture->create_view("noise");
  ASSERT_TRUE(view.has_value()) << view.error().message();

  // Each invocation handles the level given by its x index and writes two vec4s. Level 3 has size
  // 32, so it reads (0, 0) into out[6] and (31, 15) into out[7]. The second texel has unequal
  // coordinates on all but the smallest level, which would expose swapped axes.
  constexpr const char* kShader = R"(
@group(0) @binding(0) var noise: texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> out: array<vec4<f32>>;
@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
  let level = id.x;
  let size = 256u >> level;
  let corner = size - 1u;
  out[level * 2u] = textureLoad(noise, vec2<u32>(0u, 0u), level);
  out[level * 2u + 1u] = textureLoad(noise, vec2<u32>(corner, corner / 2u), level);
}
)";
  auto module = device.create_shader_module("noise probe", kShader);
  ASSERT_TRUE(module.has_value()) << module.error().message();
  const gpu::BindGroupLayoutEntry entries[] = {
      {0, gpu::ShaderStage::Compute, gpu::TextureBindingLayout{}},
      {1, gpu::ShaderStage::Compute, gpu::BufferBindingLayout{gpu::BufferBindingType::Storage}},
  };
  auto layout = device.create_bind_group_layout("noise probe", entries);
  ASSERT_TRUE(layout.has_value()) << layout.error().message();
  const gpu::BindGroupLayout* groups[] = {&*layout};
  auto pipeline_layout = device.create_pipeline_layout("noise probe", groups);
  ASSERT_TRUE(pipeline_layout.has_value());
  auto pipeline = device.create_compute_pipeline(
      "noise probe", gpu::ComputePipelineDesc{&*pipeline_layout, &*module, "main"});
  ASSERT_TRUE(pipeline.has_value()) << pipeline.error().message();
  // Nine levels, two texels each, 16 bytes per vec4: 288 bytes.
  auto out = device.create_buffer(
      "noise probe", gpu::BufferDesc{9 * 2 * 16, gpu::BufferUsage::Storage | gpu::BufferUsage::CopySrc});
  ASSERT_TRUE(out.has_value());
  const gpu::BindGroupEntry bindings[] = {{0, &*view}, {1, gpu::BufferBinding{&*out}}};
  auto group = device.create_bind_group("noise probe", *layout, bindings);
  ASSERT_TRUE(group.has_value()) << group.error().message();
  gpu::CommandEncoder encoder = device.create_command_encoder("noise probe");
  {
    // The enclosing block ends the pass's lifetime before the encoder is finished.
    gpu::ComputePass pass = encoder.begin_compute_pass("noise probe");
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.dispatch(9);
  }
  auto commands = encoder.finish("noise probe");
  ASSERT_TRUE(commands.has_value()) << commands.error().message();
  ASSERT_TRUE(context->queue().submit(std::move(*commands)).has_value());
  auto bytes = gpu::read_buffer(device, *out, 0, out->size());
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  std::vector<float> got(bytes->size() / 4);
  std::memcpy(got.data(), bytes->data(), bytes->size());
  for (std::uint32_t level = 0; level < 9; ++level) {
    std::uint32_t size = kNoiseSize >> level;
    std::uint32_t corner = size - 1;
    for (std::uint32_t ch = 0; ch < 4; ++ch) {
      // Each level takes eight floats, the corner texel in the second four. Unorm sampling yields
      // byte / 255, so scaling by 255 restores the byte up to float rounding, far below a step of
      // one.
      EXPECT_NEAR(got[level * 8 + ch] * 255.0f, texel(levels()[level], size, 0, 0, ch), 0.01f);
      EXPECT_NEAR(got[level * 8 + 4 + ch] * 255.0f,
                  texel(levels()[level], size, corner, corner / 2, ch), 0.01f);
    }
  }
}

}  // namespace
}  // namespace grazeling_render
