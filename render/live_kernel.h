#pragma once
// The live-blade extraction kernel of the "live_bake" module with its two bind group layouts.
#include <array>
#include <cstdint>
#include <expected>

#include "render/bake_passes.h"
#include "render/gpu/gpu.h"
#include "render/shader_records.h"

namespace grazeling_render {

// A dispatch covers at most this many blades.
inline constexpr std::uint32_t kLiveChunkBlades = 262144;

class LiveKernel {
 public:
  // "bake.live0", "bake.live1", the pipeline layout "bake.live" and "liveBladeKernel".
  static std::expected<LiveKernel, gpu::GpuError> create(gpu::Device& device,
                                                         const gpu::ShaderModule& live_module);

  // "bake.live0": the uniforms, the three shadow maps and the comparison sampler.
  std::expected<gpu::BindGroup, gpu::GpuError> uniforms_group(
      gpu::Device& device, const gpu::Buffer& uniforms,
      const std::array<const gpu::TextureView*, kShadowCascades>& shadow_maps,
      const gpu::Sampler& comparison) const;

  // One compute pass "bake.live" writing `range.info.y` records into `records` from slot
  // `range.info.w`, for the blades from `range.info.x` on.
  std::expected<void, gpu::GpuError> encode(gpu::Device& device, gpu::CommandEncoder& encoder,
                                            const gpu::BindGroup& uniforms_group,
                                            const gpu::Buffer& records,
                                            const LiveRange& range) const;

 private:
  LiveKernel() = default;
  gpu::BindGroupLayout group0_layout_;
  gpu::BindGroupLayout group1_layout_;
  gpu::PipelineLayout layout_;
  gpu::ComputePipeline pipeline_;
};

}  // namespace grazeling_render
