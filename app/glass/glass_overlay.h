#pragma once
// Draws the interface's glass elements over a finished frame, one quad each, with the scene
// behind them taken from backdrop sets.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "app/glass/quad.h"
#include "app/glass/text_layer.h"
#include "render/gpu/gpu.h"

namespace grazeling::glass {

// The "glass" WGSL module's text, built into the program.
std::string_view glass_shader_source();

struct GlassElement {
  std::optional<std::size_t> backdrop;  // index of its backdrop set
  float alpha = 1.0f;
  GlassShape shape;
};

class BackdropSet;

class GlassOverlay {
 public:
  // The module, pipeline, layouts, sampler, uniform buffer and "glass nothing" for targets of
  // one format.
  static std::expected<GlassOverlay, gpu::GpuError> create(gpu::Device& device,
                                                           gpu::TextureFormat target_format);

  gpu::TextureFormat target_format() const { return target_format_; }
  // True when the target does not encode sRGB itself, so the shader does.
  bool encode_srgb() const { return encode_srgb_; }

  // The down-sampling pipeline for textures of a format, made on first use.
  std::expected<const gpu::RenderPipeline*, gpu::GpuError> down_pipeline(
      gpu::Device& device, gpu::TextureFormat format);

  // Encodes the render pass "glass" over `target` (cleared to transparent first when `clear`)
  // with the first 16 elements; nothing at all when none of them draws and `clear` is false.
  // Elements that are empty or off the target are skipped.
  void draw(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
            const gpu::TextureView& target, std::uint32_t target_width,
            std::uint32_t target_height, float pixels_per_dip,
            std::span<const BackdropSet> backdrops, std::span<const GlassElement> elements,
            bool clear);

  const gpu::BindGroupLayout& bind_group_layout() const { return group_layout_; }
  const gpu::Sampler& sampler() const { return sampler_; }
  const gpu::TextureView& nothing() const { return nothing_view_; }

 private:
  GlassOverlay() = default;

  gpu::TextureFormat target_format_ = gpu::TextureFormat::Bgra8Unorm;
  bool encode_srgb_ = false;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout group_layout_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::RenderPipeline pipeline_;
  gpu::Sampler sampler_;
  gpu::Buffer uniforms_;
  gpu::Texture nothing_;
  gpu::TextureView nothing_view_;
  std::map<gpu::TextureFormat, gpu::RenderPipeline> down_pipelines_;
};

// A part of a source texture, in its texels; it may reach beyond the texture.
struct Region {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};
// The part of a region inside a texture of width × height, or nothing.
std::optional<Region> clip_region(const Region& region, std::uint32_t width, std::uint32_t height);
// Sizes of the copies: the full one in steps of 128, the small one an eighth and a texel more.
std::uint32_t backdrop_full_size(std::uint32_t size);
std::uint32_t backdrop_small_size(std::uint32_t full_size);

// The scene behind some glass: a copy of part of a frame and a softened copy at an eighth.
class BackdropSet {
 public:
  // Makes the copies when they are missing, of another format or too small.
  std::expected<void, gpu::GpuError> ensure(gpu::Device& device, gpu::TextureFormat format,
                                            std::uint32_t width, std::uint32_t height);
  // Copies `region` of the source's first level; its top-left corner lies at target pixel
  // `offset`, and `scale` source texels make one target pixel. False (and the set invalid)
  // when no part of the region is inside the source or the copies cannot be made.
  bool capture_copy(gpu::Device& device, gpu::CommandEncoder& encoder, const gpu::Texture& source,
                    const Region& region, float offset_x, float offset_y, float scale);
  // Renders the small copy from the full one (only while valid).
  void soften(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
              GlassOverlay& overlay);

  BackdropView view() const;
  bool valid() const { return valid_; }
  std::optional<gpu::TextureFormat> format() const { return format_; }
  const gpu::Texture& full() const { return full_; }
  const gpu::Texture& small() const { return small_; }
  const gpu::TextureView& full_view() const { return full_view_; }
  const gpu::TextureView& small_view() const { return small_view_; }

 private:
  gpu::Buffer uniforms_;
  gpu::Texture full_;
  gpu::TextureView full_view_;
  gpu::Texture small_;
  gpu::TextureView small_view_;
  std::optional<gpu::TextureFormat> format_;
  float origin_x_ = 0, origin_y_ = 0;
  float texels_per_pixel_ = 1;
  std::uint32_t valid_full_[2] = {0, 0};
  std::uint32_t valid_small_[2] = {0, 0};
  bool valid_ = false;
};

}  // namespace grazeling::glass
