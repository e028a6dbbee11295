/*
 * Draws one full-screen triangle offscreen, copies the texture back to the CPU and compares the
 * bytes with values worked out here. The helper `render` takes the whole path from shader module
 * to readback, and its callers vary the format, size and fragment entry. A step that fails is
 * recorded as a test failure, and callers check the byte count before they index into the result.
 * The half-float conversions that the gradient check relies on get a test of their own, which
 * needs no GPU.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/gpu/gpu_test_device.h"
#include "render/half.h"

namespace grazeling_render::gpu {
namespace {

// The bit tricks turn vertex indices 0, 1 and 2 into p = (0,0), (2,0) and (0,2), so the clip
// positions are (-1,-1), (3,-1) and (-1,3): one triangle that covers the whole target without a
// vertex buffer. In `gradient`, the position arrives at pixel centres (x + 0.5), and floor brings
// it back to the whole pixel index.
constexpr const char* kShader = R"(
@vertex fn fullScreen(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let p = vec2f(f32((i << 1u) & 2u), f32(i & 2u));
  return vec4f(p * 2.0 - 1.0, 0.0, 1.0);
}
@fragment fn gradient(@builtin(position) pos: vec4f) -> @location(0) vec4f {
  return vec4f(floor(pos.x) / 8.0, floor(pos.y) / 8.0, 0.5, 1.0);
}
@fragment fn constant() -> @location(0) vec4f {
  return vec4f(0.2, 0.5, 0.8, 1.0);
}
)";

// Draws one full-screen triangle with `entry` into a fresh texture and reads it back.
std::vector<std::byte> render(Device& device, TextureFormat format, std::uint32_t width,
                              std::uint32_t height, const char* entry) {
  auto module = device.create_shader_module("render test", kShader);
  EXPECT_TRUE(module.has_value()) << module.error().message();
  auto layout = device.create_pipeline_layout("render test", {});
  EXPECT_TRUE(layout.has_value()) << layout.error().message();
  RenderPipelineDesc desc;
  desc.layout = &*layout;
  desc.module = &*module;
  desc.vertex_entry = "fullScreen";
  desc.fragment_entry = entry;
  desc.targets = {ColorTarget{format}};
  auto pipeline = device.create_render_pipeline("render test", desc);
  EXPECT_TRUE(pipeline.has_value()) << pipeline.error().message();
  auto target = device.create_texture(
      "render target", TextureDesc{{width, height, 1}, format,
                                   TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  EXPECT_TRUE(target.has_value()) << target.error().message();
  auto view = target->create_view("render target");
  EXPECT_TRUE(view.has_value()) << view.error().message();
  // An empty result makes the caller's size assertion fail before any pixel is read.
  if (!pipeline || !view) return {};

  CommandEncoder encoder = device.create_command_encoder("render test");
  // The clear colour has alpha 0 while both fragment entries write alpha 1, so a pixel the
  // triangle missed would show up in the comparison.
  RenderPass pass = encoder.begin_render_pass(
      "render test", RenderPassDesc{{ColorAttachment{&*view, nullptr, LoadOp::Clear,
                                                     StoreOp::Store, Color{0, 0, 0, 0}}}});
  pass.set_pipeline(*pipeline);
  pass.draw(3);
  pass.end();
  auto commands = encoder.finish("render test");
  EXPECT_TRUE(commands.has_value()) << commands.error().message();
  auto submitted = device.queue().submit(std::move(*commands));
  EXPECT_TRUE(submitted.has_value()) << submitted.error().message();
  auto bytes = read_texture(device, *target);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  return bytes ? *bytes : std::vector<std::byte>{};
}

// The sRGB transfer curve, scaled to a byte and rounded to nearest. For 0.5 the power branch gives
// about 0.7354, times 255 is 187.5, hence 188.
int srgb_byte(float linear) {
  float encoded = linear <= 0.0031308f ? 12.92f * linear
                                       : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(encoded * 255.0f));
}

TEST(GpuRender, GradientIntoRgba16FloatReadsBackExactly) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  constexpr std::uint32_t kW = 8, kH = 6;
  std::vector<std::byte> bytes = render(gpu->device, TextureFormat::Rgba16Float, kW, kH, "gradient");
  // 8 * 6 pixels of four 16-bit channels make 384 bytes, with no padding left between rows; the
  // offset computed below depends on that.
  ASSERT_EQ(bytes.size(), kW * kH * 8u);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint16_t h[4];
      std::memcpy(h, bytes.data() + (y * kW + x) * 8, 8);
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      // Exact comparison is possible because multiples of 1/8 below 1 have an exact half-float
      // form, so nothing is rounded on the way.
      EXPECT_EQ(half_to_float(h[0]), x / 8.0f);
      EXPECT_EQ(half_to_float(h[1]), y / 8.0f);
      EXPECT_EQ(half_to_float(h[2]), 0.5f);
      EXPECT_EQ(half_to_float(h[3]), 1.0f);
    }
  }
}

TEST(GpuRender, ConstantIntoBgra8UnormSrgbIsEncodedAndStoredBlueFirst) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  // An odd width makes the copy's rows padded to 256 bytes.
  constexpr std::uint32_t kW = 5, kH = 3;
  std::vector<std::byte> bytes =
      render(gpu->device, TextureFormat::Bgra8UnormSrgb, kW, kH, "constant");
  ASSERT_EQ(bytes.size(), kW * kH * 4u);
  // Memory order is blue, green, red, alpha, so the shader's (0.2, 0.5, 0.8) is expected as 231,
  // 188, 124. Alpha is not sRGB-encoded and stays 255.
  const int expected[4] = {srgb_byte(0.8f), srgb_byte(0.5f), srgb_byte(0.2f), 255};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // One step of tolerance leaves room for a GPU that rounds the encoding differently.
    EXPECT_NEAR(static_cast<int>(bytes[i]), expected[i % 4], 1) << "byte " << i;
  }
}

TEST(GpuRender, HalfFloatsConvertBothWays) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  // Includes both ends of the finite range: 65504 is the largest half, and 0x0001 is the smallest
  // subnormal, 2^-24.
  const Case cases[] = {{0.0f, 0x0000}, {1.0f, 0x3C00},     {-2.0f, 0xC000},
                        {0.5f, 0x3800}, {65504.0f, 0x7BFF}, {5.9604645e-8f, 0x0001}};
  for (const Case& c : cases) {
    EXPECT_EQ(float_to_half(c.value), c.bits) << c.value;
    EXPECT_EQ(half_to_float(c.bits), c.value) << c.bits;
  }
  // Values too large for a half become infinity, not the largest finite number.
  EXPECT_EQ(float_to_half(1e6f), 0x7C00);
  // Halves just above 1 are 1/1024 apart, so 1/4096 is a quarter of a step and rounds down to 1.0.
  EXPECT_EQ(float_to_half(1.0f + 1.0f / 4096), 0x3C00);  // ties to even
}

}  // namespace
}  // namespace grazeling_render::gpu
