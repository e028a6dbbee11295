// The live-blade kernel and the record packings of "blade_pack", read back from the GPU.
#include "render/live_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "render/bake_test_gpu.h"
#include "render/bake_uniforms.h"
#include "render/baked_plate.h"
#include "render/half.h"
#include "render/shader_modules.h"
#include "render/test_compute.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;
using namespace test_support;

std::uint32_t pack_halves(float a, float b) {
  return std::uint32_t{float_to_half(a)} | (std::uint32_t{float_to_half(b)} << 16);
}
std::uint32_t pack_signed(const float (&v)[4]) {
  std::uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float q = std::nearbyint(std::clamp(v[i], -1.0f, 1.0f) * 127.0f) + 128.0f;
    out |= static_cast<std::uint32_t>(q) << (8 * i);
  }
  return out;
}
std::uint32_t pack_colour(const float (&c)[3], std::uint32_t top) {
  std::uint32_t out = (top & 3u) << 30;
  for (int i = 0; i < 3; ++i) {
    out |= static_cast<std::uint32_t>(std::floor(std::sqrt(std::clamp(c[i], 0.0f, 1.0f)) * 1023.0f + 0.5f))
           << (10 * i);
  }
  return out;
}
std::uint32_t stiffness(float rd) {
  return static_cast<std::uint32_t>(std::floor(std::clamp(rd, 0.0f, 1.0f) * 63.0f + 0.5f));
}
// As the live-grass pass reassembles it from the top bits of the three colours.
float stiffness_factor(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2) {
  const std::uint32_t st = (c0 >> 30) | ((c1 >> 30) << 2) | ((c2 >> 30) << 4);
  return 0.65f + 0.70f * static_cast<float>(st) / 63.0f;
}

TEST(LivePacking, EqualsItsProcessorTwins) {
  GpuContext* context = test_context();
  ASSERT_NE(context, nullptr);
  const std::vector<std::array<float, 4>> inputs = {
      {0.0f, 0.0f, 0.0f, 0.0f},       {0.5f, -0.5f, 1.0f, 1.0f},     {-1.0f, 2.0f, -3.0f, 0.25f},
      {0.245f, 0.0183f, 0.7f, 0.5f},  {1e-5f, 70000.0f, 0.04f, 0.99f}, {0.25f, -0.75f, 0.001f, -0.2f},
      {0.123456f, 0.98765f, 0.5f, 0.008f},
  };
  std::vector<float> flat;
  for (const auto& q : inputs) flat.insert(flat.end(), q.begin(), q.end());
  const std::string_view modules[] = {"types", "common", "blade_pack"};
  const std::string wgsl = shader_text(modules) + R"(
@group(0) @binding(0) var<storage, read> inputs: array<vec4<f32>>;
@group(0) @binding(1) var<storage, read_write> out: array<vec4<u32>>;
@compute @workgroup_size(64)
fn probe(@builtin(global_invocation_id) id: vec3<u32>) {
  let k = id.x;
  if (k >= arrayLength(&inputs)) {
    return;
  }
  let q = inputs[k];
  let st = livePackStiffness(q.w);
  out[k] = vec4<u32>(livePackHalves(q.x, q.y), livePackSigned(q), livePackColour(q.xyz, st & 3u), st);
}
)";
  auto bytes = run_compute(*context, wgsl, "probe",
                           {{0, gpu::BufferBindingType::ReadOnlyStorage, as_bytes_of(flat)},
                            {1, gpu::BufferBindingType::Storage, std::vector<std::byte>(inputs.size() * 16)}},
                           1, 1);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const std::vector<std::uint32_t> got = values_of<std::uint32_t>(*bytes);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& q = inputs[k];
    const float v[4] = {q[0], q[1], q[2], q[3]};
    const float c[3] = {q[0], q[1], q[2]};
    EXPECT_EQ(got[4 * k], pack_halves(q[0], q[1]));
    EXPECT_EQ(got[4 * k + 1], pack_signed(v));
    EXPECT_EQ(got[4 * k + 3], stiffness(q[3]));
    EXPECT_EQ(got[4 * k + 2], pack_colour(c, stiffness(q[3]) & 3u));
  }
  // Ties of the signed bytes go to even: 63.5 → 64, -63.5 → -64.
  EXPECT_EQ(got[5] & 0xFFu, 192u);
  EXPECT_EQ((got[5] >> 8) & 0xFFu, 64u);
  // Stiffness 63 (rd = 1) reads 1.35 in the live-grass pass, 0 (rd = 0) reads 0.65.
  EXPECT_EQ(got[7], 63u);
  EXPECT_FLOAT_EQ(stiffness_factor(3u << 30, 3u << 30, 3u << 30), 1.35f);
  EXPECT_FLOAT_EQ(stiffness_factor(0, 0, 0), 0.65f);
}

// The kernel over a small plate's uniforms, with shadow maps that hold no caster.
class LiveKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = test_context();
    ASSERT_NE(context_, nullptr);
    auto module = make_shader_module(*context_, "live_bake", kLiveBakeModules);
    ASSERT_TRUE(module.has_value()) << module.error().message();
    module_ = std::move(*module);
    auto kernel = LiveKernel::create(context_->device(), module_);
    ASSERT_TRUE(kernel.has_value()) << kernel.error().message();
    kernel_.emplace(std::move(*kernel));
    gpu::SamplerDesc cmp;
    cmp.mag_filter = cmp.min_filter = gpu::FilterMode::Linear;
    cmp.compare = gpu::CompareFunction::Less;
    sampler_ = *context_->device().create_sampler("live test", cmp);
    for (int c = 0; c < 3; ++c) {
      shadow_[c] = make_target(*context_, 16, 16, gpu::TextureFormat::Depth16Unorm);
      views_[c] = view_of(shadow_[c]);
    }
    submit(*context_, [&](gpu::CommandEncoder& e) {
      for (const auto& v : views_) {
        gpu::RenderPassDesc desc;
        desc.depth = gpu::DepthAttachment{&v, gpu::LoadOp::Clear, gpu::StoreOp::Store, 1.0f};
        e.begin_render_pass("live test", desc).end();
      }
    });
    u_ = bake_uniforms(spec_, preset_, scene::scene_look(plate_aspect(spec_), preset_), true, 0);
  }

  // `count` records for the blades from `first` on, written from slot `slot` into a buffer of
  // `slots` records that starts filled with 0xAB bytes.
  std::vector<LiveBlade> run(std::uint32_t first, std::uint32_t count, std::uint32_t slot,
                             std::uint32_t slots) {
    gpu::Buffer uniforms = uniform_buffer(*context_, u_);
    auto group = kernel_->uniforms_group(context_->device(), uniforms,
                                         {&views_[0], &views_[1], &views_[2]}, sampler_);
    EXPECT_TRUE(group.has_value());
    auto records = context_->device().create_buffer_with_data(
        "live test", gpu::BufferUsage::Storage | gpu::BufferUsage::CopySrc,
        std::vector<std::byte>(std::size_t{slots} * kLiveBladeBytes, std::byte{0xAB}));
    EXPECT_TRUE(records.has_value());
    const LiveRange range{{static_cast<float>(first), static_cast<float>(count), u_.grid.x,
                           static_cast<float>(slot)},
                          preset_.grade};
    submit(*context_, [&](gpu::CommandEncoder& e) {
      EXPECT_TRUE(kernel_->encode(context_->device(), e, *group, *records, range).has_value());
    });
    auto bytes = gpu::read_buffer(context_->device(), *records, 0, records->size());
    EXPECT_TRUE(bytes.has_value());
    std::vector<LiveBlade> out(slots);
    if (bytes) std::memcpy(out.data(), bytes->data(), bytes->size());
    return out;
  }

  GpuContext* context_ = nullptr;
  gpu::ShaderModule module_;
  std::optional<LiveKernel> kernel_;
  gpu::Sampler sampler_;
  std::array<gpu::Texture, 3> shadow_;
  std::array<gpu::TextureView, 3> views_;
  PlateSpec spec_{32, 16, 1, 7};
  scene::ScenePreset preset_ = scene::scene_preset("golden");
  BakeUniforms u_;
};

bool untouched(const LiveBlade& b) {
  const std::array<std::byte, kLiveBladeBytes> sentinel = [] {
    std::array<std::byte, kLiveBladeBytes> bytes;
    bytes.fill(std::byte{0xAB});
    return bytes;
  }();
  return std::memcmp(&b, sentinel.data(), kLiveBladeBytes) == 0;
}

TEST_F(LiveKernelTest, RecordsLandAtTheirSlotAndIdleInvocationsWriteNothing) {
  const std::uint32_t first = 40 * static_cast<std::uint32_t>(u_.grid.x);
  const std::vector<LiveBlade> shifted = run(first, 70, 5, 80);
  for (std::uint32_t i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(untouched(shifted[i]), i < 5 || i >= 75);
  }
  const std::vector<LiveBlade> plain = run(first, 70, 0, 70);
  for (std::uint32_t g = 0; g < 70; ++g) {
    EXPECT_EQ(std::memcmp(&plain[g], &shifted[5 + g], kLiveBladeBytes), 0) << g;
    EXPECT_GT(plain[g].radius, 1.6f);
    EXPECT_TRUE(std::isfinite(plain[g].rootY));
  }
}

TEST_F(LiveKernelTest, DeadBladesStayInThePlateAndLiveOnesCarryTheirShape) {
  // The fan's apex 5 m behind the camera puts the first rows behind it; a live zone over the
  // whole fan makes every living blade a candidate.
  u_.misc.y = 5.0f;
  u_.live = {0.0f, 0.001f, 1000.0f, 1001.0f};
  const std::uint32_t count = 30 * static_cast<std::uint32_t>(u_.grid.x);
  const std::vector<LiveBlade> records = run(0, count, 0, count);
  const float fl = std::hypot(u_.camFwd.x, u_.camFwd.z);
  const float fx = u_.camFwd.x / fl, fz = u_.camFwd.z / fl;
  std::size_t dead = 0, live = 0;
  for (const LiveBlade& b : records) {
    const float ahead = (b.rootX - u_.camPos.x) * fx + (b.rootZ - u_.camPos.z) * fz;
    if (ahead < 0.3f) {
      ++dead;
      EXPECT_EQ(b.size, 0u);
      EXPECT_EQ(b.lean, 0u);
      EXPECT_EQ(b.turn, 0u);
      EXPECT_EQ(b.colour0 | b.colour1 | b.colour2, 0u);
    }
    if ((b.size & 0xFFFFu) == 0) continue;
    ++live;
    EXPECT_GT(half_to_float(static_cast<std::uint16_t>(b.size)), 0.0f);
    EXPECT_GT(half_to_float(static_cast<std::uint16_t>(b.size >> 16)), 0.0f);
    auto byte = [&](int i) { return (static_cast<float>((b.turn >> (8 * i)) & 0xFFu) - 128.0f) / 127.0f; };
    EXPECT_NEAR(byte(0) * byte(0) + byte(1) * byte(1), 1.0f, 0.03f);
    EXPECT_NEAR(byte(2) * byte(2) + byte(3) * byte(3), 1.0f, 0.03f);
  }
  EXPECT_GT(dead, 0u);
  EXPECT_GT(live, 0u);
}

}  // namespace
}  // namespace grazeling_render
