#pragma once
// The bake's bind group layouts, pipeline layouts, samplers and render pipelines, with one
// function per slice of work. Each function records into the caller's encoder, so that the
// baker can cut the bake into steps, submit each and time it.
#include <array>
#include <cstdint>
#include <expected>

#include "render/gpu/gpu.h"

namespace grazeling_render {

// The terrain light map: 2048 × 1024 rg16float, drawn in 16 bands of 64 rows.
inline constexpr std::uint32_t kLightMapWidth = 2048;
inline constexpr std::uint32_t kLightMapHeight = 1024;
inline constexpr std::uint32_t kLightMapBandRows = 64;
inline constexpr std::uint32_t kLightMapBands = kLightMapHeight / kLightMapBandRows;
// Each shadow cascade: 4096 × 4096 depth16unorm.
inline constexpr std::uint32_t kShadowMapSize = 4096;
inline constexpr std::uint32_t kShadowCascades = 3;
inline constexpr std::uint32_t kBladeVertices = 9;
inline constexpr std::uint32_t kGroundVertices = 1282;
inline constexpr std::uint32_t kGroundInstances = 700;
inline constexpr std::uint32_t kFlowerVertices = 4;

// The targets of one lens pass: "bake.passColor", "bake.passAux" (both rgba16float) and
// "bake.depth" (depth32float), all the plate's size.
struct SceneTargets {
  const gpu::TextureView* color = nullptr;
  const gpu::TextureView* aux = nullptr;
  const gpu::TextureView* depth = nullptr;
};

// Blades [first, end) of a pass of `total` blades. The first slice clears the targets and
// draws the sky and the ground; the last (end >= total) draws the flowers, and drops the depth.
struct SceneSlice {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint32_t total = 0;
  std::uint32_t flowers = 0;  // flower instances: flower columns × 540
};

class BakePasses {
 public:
  // Everything is made on the "bake" shader module (the bake module list).
  static std::expected<BakePasses, gpu::GpuError> create(gpu::Device& device,
                                                         const gpu::ShaderModule& bake_module);

  // "bake.scene": the uniforms, the three shadow maps, the light map and the two samplers.
  std::expected<gpu::BindGroup, gpu::GpuError> scene_group(
      gpu::Device& device, const gpu::Buffer& uniforms,
      const std::array<const gpu::TextureView*, kShadowCascades>& shadow_maps,
      const gpu::TextureView& light_map) const;
  // "bake.u": the uniforms alone.
  std::expected<gpu::BindGroup, gpu::GpuError> u_group(gpu::Device& device,
                                                       const gpu::Buffer& uniforms) const;
  // "bake.shadowPass": one cascade's ShadowPass buffer.
  std::expected<gpu::BindGroup, gpu::GpuError> shadow_pass_group(gpu::Device& device,
                                                                 const gpu::Buffer& shadow_pass) const;
  // The accumulation's source: "bake.accumColor" or "bake.accumAux".
  std::expected<gpu::BindGroup, gpu::GpuError> accum_group(gpu::Device& device,
                                                           std::string_view label,
                                                           const gpu::TextureView& source) const;
  // "bake.resolve": the accumulated colour, level 0 of the aux and the ResolveUniforms buffer.
  std::expected<gpu::BindGroup, gpu::GpuError> resolve_group(gpu::Device& device,
                                                             const gpu::TextureView& accum,
                                                             const gpu::TextureView& aux_level0,
                                                             const gpu::Buffer& resolve) const;

  // Band `band` of a light map `width` × `height` (64 rows each); the first band clears it.
  void encode_light_map_band(gpu::CommandEncoder& encoder, const gpu::TextureView& light_map,
                             std::uint32_t width, std::uint32_t height,
                             const gpu::BindGroup& u_group, std::uint32_t band) const;
  // Blades [first, end) into one cascade's shadow map; the slice from blade 0 clears it.
  void encode_shadow_slice(gpu::CommandEncoder& encoder, const gpu::TextureView& shadow_map,
                           const gpu::BindGroup& u_group, const gpu::BindGroup& cascade_group,
                           std::uint32_t first, std::uint32_t end) const;
  void encode_scene_slice(gpu::CommandEncoder& encoder, const SceneTargets& targets,
                          const gpu::BindGroup& scene_group, const SceneSlice& slice) const;
  // Blends the group's source into `target` with weight 1 / (k + 1): after pass k the target
  // holds the mean of passes 0 to k. Pass 0 clears the target first.
  void accumulate(gpu::CommandEncoder& encoder, std::uint32_t k, const gpu::TextureView& target,
                  const gpu::BindGroup& group) const;
  // Rows [band · band_rows, min(H, (band + 1) · band_rows)) of the plate; band 0 clears it.
  void encode_resolve_band(gpu::CommandEncoder& encoder, const gpu::TextureView& plate,
                           const gpu::BindGroup& resolve_group, std::uint32_t band,
                           std::uint32_t band_rows, std::uint32_t width,
                           std::uint32_t height) const;

  // "bake.cmp", which the live-blade kernel samples the shadow maps with too.
  const gpu::Sampler& comparison_sampler() const { return cmp_sampler_; }

 private:
  BakePasses() = default;

  gpu::BindGroupLayout scene_layout_;
  gpu::BindGroupLayout u_layout_;
  gpu::BindGroupLayout shadow_pass_layout_;
  gpu::BindGroupLayout accum_layout_;
  gpu::BindGroupLayout resolve_layout_;
  gpu::PipelineLayout scene_pipeline_layout_;
  gpu::PipelineLayout u_pipeline_layout_;
  gpu::PipelineLayout shadow_pipeline_layout_;
  gpu::PipelineLayout accum_pipeline_layout_;
  gpu::PipelineLayout resolve_pipeline_layout_;
  gpu::Sampler cmp_sampler_;
  gpu::Sampler linear_sampler_;
  gpu::Sampler nearest_sampler_;
  gpu::RenderPipeline sky_;
  gpu::RenderPipeline ground_;
  gpu::RenderPipeline blade_;
  gpu::RenderPipeline flower_;
  gpu::RenderPipeline shadow_;
  gpu::RenderPipeline light_map_;
  gpu::RenderPipeline accum_;
  gpu::RenderPipeline resolve_;
};

}  // namespace grazeling_render
