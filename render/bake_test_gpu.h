/*
 * Wraps the GPU calls that a test needs in small helpers. Those that return a value report a
 * failure through gtest and hand back an empty object or vector, so the calling test runs on. A
 * test makes a target, fills it with write_halves or draws into it through submit, then reads it
 * back as bytes or floats. No state is kept between calls: device and queue come from the context
 * passed in.
 */
#pragma once
// For the bake's GPU tests: small targets that can be read back, uploads and one-shot submits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "render/gpu_context.h"
#include "render/half.h"

namespace grazeling_render::test_support {

inline gpu::Texture make_target(GpuContext& context, std::uint32_t w, std::uint32_t h,
                                gpu::TextureFormat format, std::uint32_t levels = 1) {
  // One set of usages for all targets: they can be drawn to, sampled, read back (CopySrc) and
  // filled by write_halves (CopyDst).
  gpu::TextureDesc desc{{w, h, 1}, format,
                        gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment |
                            gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst};
  desc.mip_level_count = levels;
  auto texture = context.device().create_texture("bake test", desc);
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The message, and with
  // it error(), is evaluated on failure only.
  EXPECT_TRUE(texture.has_value()) << texture.error().message();
  return texture ? std::move(*texture) : gpu::Texture{};
}

inline gpu::TextureView view_of(const gpu::Texture& texture, std::uint32_t level = 0,
                                std::uint32_t levels = gpu::kAllLevels) {
  // A render attachment takes a single level, so pass levels = 1 when the texture has more.
  gpu::TextureViewDesc desc;
  desc.base_mip_level = level;
  desc.mip_level_count = levels;
  auto view = texture.create_view("bake test", desc);
  EXPECT_TRUE(view.has_value()) << view.error().message();
  return view ? std::move(*view) : gpu::TextureView{};
}

template <class T>
gpu::Buffer uniform_buffer(GpuContext& context, const T& record, std::size_t size = sizeof(T)) {
  // The vector starts zeroed, so a 16-byte record with size 256 is followed by 240 zero bytes. A
  // size below sizeof(T) is raised to it.
  std::vector<std::byte> bytes(std::max(size, sizeof(T)));
  std::memcpy(bytes.data(), &record, sizeof(T));
  auto buffer = context.device().create_buffer_with_data(
      "bake test", gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, bytes);
  EXPECT_TRUE(buffer.has_value()) << buffer.error().message();
  return buffer ? std::move(*buffer) : gpu::Buffer{};
}

// Records with `record`, then submits and waits.
inline void submit(GpuContext& context, const std::function<void(gpu::CommandEncoder&)>& record) {
  gpu::CommandEncoder encoder = context.device().create_command_encoder("bake test");
  record(encoder);
  auto commands = encoder.finish("bake test");
  // A failed ASSERT leaves this function, not the test that called it.
  ASSERT_TRUE(commands.has_value()) << commands.error().message();
  ASSERT_TRUE(context.queue().submit(std::move(*commands)).has_value());
  ASSERT_TRUE(context.queue().wait_idle().has_value());
}

inline std::vector<std::byte> read_bytes(GpuContext& context, const gpu::Texture& texture,
                                         std::uint32_t level = 0,
                                         gpu::TextureAspect aspect = gpu::TextureAspect::All) {
  auto bytes = gpu::read_texture(context.device(), texture, level, aspect);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  return bytes ? std::move(*bytes) : std::vector<std::byte>{};
}

// The texels of a half-float texture level as floats, channel after channel.
inline std::vector<float> read_halves(GpuContext& context, const gpu::Texture& texture,
                                      std::uint32_t level = 0) {
  const std::vector<std::byte> bytes = read_bytes(context, texture, level);
  std::vector<float> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Copied through memcpy because the byte buffer can't be read as 16-bit values directly.
    std::uint16_t h;
    std::memcpy(&h, bytes.data() + 2 * i, 2);
    out[i] = half_to_float(h);
  }
  return out;
}

inline std::vector<float> read_floats(GpuContext& context, const gpu::Texture& texture,
                                      gpu::TextureAspect aspect = gpu::TextureAspect::All) {
  const std::vector<std::byte> bytes = read_bytes(context, texture, 0, aspect);
  std::vector<float> out(bytes.size() / 4);
  // An empty vector's data() may be null, which memcpy doesn't accept even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// Level 0 of a half-float texture from floats, channel after channel.
inline void write_halves(GpuContext& context, const gpu::Texture& texture,
                         std::span<const float> values, std::uint32_t channels) {
  // `values` must hold width * height * channels floats, and `channels` must match the format: the
  // row pitch below is computed from it, 32 bytes for 4 texels of 4 channels.
  std::vector<std::uint16_t> halves;
  for (float v : values) halves.push_back(float_to_half(v));
  context.queue().write_texture(
      gpu::TextureWrite{&texture, 0, {}, texture.width() * channels * 2, texture.height()},
      std::as_bytes(std::span(halves)), gpu::Extent3D{texture.width(), texture.height(), 1});
}

}  // namespace grazeling_render::test_support
