/*
 * Declares the descriptions a caller fills in and the move-only objects that record from them.
 * Descriptions point at views, textures and buffers without owning them, so those objects must
 * outlive the call that reads the description. A pass comes from an encoder and must end before
 * the encoder records anything else or finishes.
 */
#pragma once
// Recording GPU work: command encoders, render and compute passes, copies.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "render/gpu/error.h"
#include "render/gpu/handle.h"
#include "render/gpu/pipeline.h"
#include "render/gpu/resources.h"

namespace grazeling_render::gpu {

// One color target of a pass; its place in RenderPassDesc::colors is the location the fragment
// shader writes to.
struct ColorAttachment {
  const TextureView* view = nullptr;
  // Receives the single-sample result of a multisampled view, or null for no resolve.
  const TextureView* resolve_target = nullptr;
  LoadOp load = LoadOp::Clear;
  StoreOp store = StoreOp::Store;
  // Has an effect only when load is Clear.
  Color clear;
};
struct DepthAttachment {
  const TextureView* view = nullptr;
  LoadOp load = LoadOp::Clear;
  StoreOp store = StoreOp::Store;
  // 1.0 is the far end of the depth range, so with a Less comparison any nearer fragment passes
  // after the clear.
  float clear_depth = 1.0f;
};
// An empty depth gives a pass with no depth attachment; colors may be empty for a depth-only pass.
struct RenderPassDesc {
  std::vector<ColorAttachment> colors;
  std::optional<DepthAttachment> depth;
};

// A render pass being recorded. `end` closes it; dropping an open pass ends it first.
class RenderPass : public DeviceObject<WGPURenderPassEncoderImpl> {
 public:
  RenderPass() = default;
  using DeviceObject::DeviceObject;
  // Construction has no earlier pass to end, so the default will do, unlike in the assignment. It
  // has to be declared because the destructor suppresses the implicit one.
  RenderPass(RenderPass&&) noexcept = default;
  RenderPass& operator=(RenderPass&&) noexcept;
  ~RenderPass();

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void set_viewport(float x, float y, float width, float height, float min_depth = 0.0f,
                    float max_depth = 1.0f);
  void set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  // The constant of the Constant and OneMinusConstant blend factors.
  void set_blend_constant(const Color& color);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1,
            std::uint32_t first_vertex = 0, std::uint32_t first_instance = 0);
  void end();

 private:
  // Kept apart from the handle, which outlives end().
  bool ended_ = false;
};

// A compute pass being recorded, with the same closing rules as RenderPass.
class ComputePass : public DeviceObject<WGPUComputePassEncoderImpl> {
 public:
  ComputePass() = default;
  using DeviceObject::DeviceObject;
  ComputePass(ComputePass&&) noexcept = default;
  ComputePass& operator=(ComputePass&&) noexcept;
  ~ComputePass();

  void set_pipeline(const ComputePipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void dispatch(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
  void end();

 private:
  bool ended_ = false;
};

// The finished recording that CommandEncoder::finish returns.
class CommandBuffer : public DeviceObject<WGPUCommandBufferImpl> {
 public:
  using DeviceObject::DeviceObject;
};

// One side of a texture copy: where it starts. The extent is passed separately and shared by both
// sides.
struct TextureCopy {
  const Texture* texture = nullptr;
  std::uint32_t mip_level = 0;
  Origin3D origin;
  TextureAspect aspect = TextureAspect::All;
};
struct BufferCopy {
  const Buffer* buffer = nullptr;
  std::uint64_t offset = 0;
  // For example, a row of 100 four-byte texels holds 400 bytes and needs padding to reach the next
  // multiple.
  std::uint32_t bytes_per_row = 0;   // a multiple of kCopyRowAlignment
  std::uint32_t rows_per_image = 0;  // the copy's height when 0
};

// Only one pass may be open on an encoder at a time, and copies and clears are recorded between
// passes.
class CommandEncoder : public DeviceObject<WGPUCommandEncoderImpl> {
 public:
  using DeviceObject::DeviceObject;

  RenderPass begin_render_pass(std::string_view label, const RenderPassDesc& desc);
  ComputePass begin_compute_pass(std::string_view label);
  void copy_texture_to_buffer(const TextureCopy& source, const BufferCopy& destination,
                              Extent3D size);
  void copy_buffer_to_texture(const BufferCopy& source, const TextureCopy& destination,
                              Extent3D size);
  void copy_texture_to_texture(const TextureCopy& source, const TextureCopy& destination,
                               Extent3D size);
  void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset,
                             const Buffer& destination, std::uint64_t destination_offset,
                             std::uint64_t size);
  void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0,
                    std::uint64_t size = kWholeSize);
  // Ends recording; any error recorded in the encoder comes back here.
  std::expected<CommandBuffer, GpuError> finish(std::string_view label);
};

}  // namespace grazeling_render::gpu
