/*
 * Holds the plain descriptions a caller fills in and the handle types for the objects made from
 * them. Layout entries say what kind of resource sits at a binding number, and bind group entries
 * supply the resources under the same numbers. The descriptions point at their buffers, modules
 * and layouts without owning them, so those objects must outlive the create call.
 */
#pragma once
// Bind groups, their layouts and the render and compute pipelines.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/gpu/handle.h"
#include "render/gpu/resources.h"
#include "render/gpu/types.h"

namespace grazeling_render::gpu {

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool dynamic_offset = false;
  // Zero sets no minimum here; WebGPU then checks the bound size against the shader at draw or
  // dispatch.
  std::uint64_t min_binding_size = 0;
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};
struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  TextureViewDimension dimension = TextureViewDimension::D2;
  bool multisampled = false;
};

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  ShaderStage visibility = ShaderStage::None;
  // A default entry holds a uniform buffer binding, the first alternative.
  std::variant<BufferBindingLayout, SamplerBindingLayout, TextureBindingLayout> kind;
};

class BindGroupLayout : public DeviceObject<WGPUBindGroupLayoutImpl> {
 public:
  using DeviceObject::DeviceObject;
};

struct BufferBinding {
  const Buffer* buffer = nullptr;
  std::uint64_t offset = 0;
  // By default the binding runs from the offset to the end of the buffer.
  std::uint64_t size = kWholeSize;
};

struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<BufferBinding, const Sampler*, const TextureView*> resource;
};

class BindGroup : public DeviceObject<WGPUBindGroupImpl> {
 public:
  using DeviceObject::DeviceObject;
};

class PipelineLayout : public DeviceObject<WGPUPipelineLayoutImpl> {
 public:
  using DeviceObject::DeviceObject;
};

// The defaults compute source × 1 + destination × 0, so a source of 0.25 over 0.5 stores 0.25, the
// same as no blending.
struct BlendComponent {
  BlendOperation operation = BlendOperation::Add;
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
};
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};
struct ColorTarget {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  // Bits add up: 0xF writes all four channels, 7 leaves alpha untouched.
  std::uint32_t write_mask = 0xF;  // red 1, green 2, blue 4, alpha 8
};
struct DepthState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write = true;
  CompareFunction compare = CompareFunction::Less;
  std::int32_t depth_bias = 0;
  float depth_bias_slope_scale = 0.0f;
  float depth_bias_clamp = 0.0f;
};

struct RenderPipelineDesc {
  const PipelineLayout* layout = nullptr;  // required
  const ShaderModule* module = nullptr;    // the vertex stage's module
  std::string vertex_entry;
  const ShaderModule* fragment_module = nullptr;  // `module` when null
  std::string fragment_entry;                      // no fragment stage when empty
  std::vector<ColorTarget> targets;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  CullMode cull = CullMode::None;
  // Empty means no depth test and no depth attachment.
  std::optional<DepthState> depth;
  std::uint32_t sample_count = 1;
};

class RenderPipeline : public DeviceObject<WGPURenderPipelineImpl> {
 public:
  using DeviceObject::DeviceObject;
};

struct ComputePipelineDesc {
  const PipelineLayout* layout = nullptr;  // required
  const ShaderModule* module = nullptr;
  std::string entry;
};

class ComputePipeline : public DeviceObject<WGPUComputePipelineImpl> {
 public:
  using DeviceObject::DeviceObject;
};

}  // namespace grazeling_render::gpu
