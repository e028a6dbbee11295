#pragma once
// Filling mip levels by rendering each from the level above (the GPU API has no operation for
// it): used for the bake's aux texture, the field texture and the field after a cache load.
#include <cstdint>
#include <expected>

#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling_render {

class MipChain {
 public:
  // Builds the "bake" shader module and the chain's objects, all labelled "bake.mips".
  static std::expected<MipChain, gpu::GpuError> create(GpuContext& context);
  // The same on a "bake" shader module that the caller already has.
  static std::expected<MipChain, gpu::GpuError> create(gpu::Device& device,
                                                       const gpu::ShaderModule& bake_module);

  // Encodes, for each level L from `from` to count - 2, a render of level L + 1 from level L
  // of an rgba16float texture. Nothing when from + 1 >= count.
  std::expected<void, gpu::GpuError> generate(gpu::Device& device, gpu::CommandEncoder& encoder,
                                              const gpu::Texture& texture, std::uint32_t from,
                                              std::uint32_t count) const;

 private:
  MipChain() = default;
  gpu::BindGroupLayout group_layout_;
  gpu::Sampler sampler_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::RenderPipeline pipeline_;
};

// All levels of a plate's field texture from its level 0.
std::expected<void, gpu::GpuError> generate_field_mips(const MipChain& chain, gpu::Device& device,
                                                       gpu::CommandEncoder& encoder,
                                                       const gpu::Texture& field);

}  // namespace grazeling_render
