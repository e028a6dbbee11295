#pragma once
// A device and its queue. Both may be used from several threads at once: every call into
// Dawn is serialised by the instance's lock (see state.h).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu/commands.h"
#include "render/gpu/error.h"
#include "render/gpu/pipeline.h"
#include "render/gpu/resources.h"
#include "render/gpu/types.h"

namespace grazeling_render::gpu {

struct TextureWrite {
  const Texture* texture = nullptr;
  std::uint32_t mip_level = 0;
  Origin3D origin;
  std::uint32_t bytes_per_row = 0;
  std::uint32_t rows_per_image = 0;  // the write's height when 0
};

class Queue {
 public:
  explicit Queue(std::shared_ptr<detail::DeviceState> device) : device_(std::move(device)) {}

  void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data);
  void write_texture(const TextureWrite& destination, std::span<const std::byte> data,
                     Extent3D size);
  // Submits in order; a validation error of the submission comes back as an error value.
  std::expected<void, GpuError> submit(std::vector<CommandBuffer> buffers);
  std::expected<void, GpuError> submit(CommandBuffer buffer);
  // Blocks until all work submitted so far has finished on the GPU.
  std::expected<void, GpuError> wait_idle();

 private:
  std::shared_ptr<detail::DeviceState> device_;
};

struct DeviceLimits {
  std::uint32_t max_texture_dimension_1d = 0;
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint32_t max_texture_dimension_3d = 0;
  std::uint32_t min_uniform_buffer_offset_alignment = 0;
  std::uint32_t min_storage_buffer_offset_alignment = 0;
  std::uint64_t max_storage_buffer_binding_size = 0;
  std::uint64_t max_buffer_size = 0;
};

class Device {
 public:
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  Device(Device&&) noexcept = default;
  Device& operator=(Device&&) noexcept = default;
  ~Device() = default;

  Queue& queue() { return queue_; }
  const std::string& label() const { return label_; }
  DeviceLimits limits() const;
  bool has_feature(Feature feature) const;
  bool is_lost() const;

  // Errors that no call captured, and the loss of the device, go to these handlers (on
  // whichever thread processes Dawn's events); without one they are logged as warnings.
  // Replaces an earlier handler.
  void set_error_handler(std::function<void(const GpuError&)> handler);
  void set_lost_handler(std::function<void(const GpuError&)> handler);
  // Delivers finished callbacks (buffer mappings, work done) without blocking.
  void poll();

  std::expected<Buffer, GpuError> create_buffer(std::string_view label, const BufferDesc& desc);
  // A buffer holding `contents` (its size rounded up to a multiple of 4).
  std::expected<Buffer, GpuError> create_buffer_with_data(std::string_view label,
                                                          BufferUsage usage,
                                                          std::span<const std::byte> contents);
  std::expected<Texture, GpuError> create_texture(std::string_view label, const TextureDesc& desc);
  std::expected<Sampler, GpuError> create_sampler(std::string_view label, const SamplerDesc& desc);
  // Compiles WGSL; a module that does not compile is an error carrying the compiler's messages.
  std::expected<ShaderModule, GpuError> create_shader_module(std::string_view label,
                                                             std::string_view wgsl);
  std::expected<BindGroupLayout, GpuError> create_bind_group_layout(
      std::string_view label, std::span<const BindGroupLayoutEntry> entries);
  std::expected<BindGroup, GpuError> create_bind_group(std::string_view label,
                                                       const BindGroupLayout& layout,
                                                       std::span<const BindGroupEntry> entries);
  std::expected<PipelineLayout, GpuError> create_pipeline_layout(
      std::string_view label, std::span<const BindGroupLayout* const> groups);
  std::expected<RenderPipeline, GpuError> create_render_pipeline(std::string_view label,
                                                                 const RenderPipelineDesc& desc);
  std::expected<ComputePipeline, GpuError> create_compute_pipeline(
      std::string_view label, const ComputePipelineDesc& desc);
  CommandEncoder create_command_encoder(std::string_view label);

  const std::shared_ptr<detail::DeviceState>& state() const { return state_; }

 private:
  friend class Adapter;
  Device(std::shared_ptr<detail::DeviceState> state, std::string label)
      : state_(state), queue_(state), label_(std::move(label)) {}

  std::shared_ptr<detail::DeviceState> state_;
  Queue queue_;
  std::string label_;
};

}  // namespace grazeling_render::gpu
