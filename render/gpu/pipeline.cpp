/*
 * Turns the program's own descriptions of bindings and pipelines into Dawn's C structs and creates
 * the objects from them. The five create methods follow one path: fill a descriptor on the stack,
 * call Dawn inside the device state's capture, wrap the raw handle together with the shared device
 * state, then return the error or the wrapper. The descriptors hold plain pointers into local
 * vectors and structs, so those locals have to stay in place until the create call has returned.
 */
#include "render/gpu/pipeline.h"

#include "render/gpu/dawn_enums.h"
#include "render/gpu/device.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

// Joins several lambdas into one callable whose call operators overload each other, so std::visit
// picks the lambda that takes the alternative held. An alternative without a matching lambda does
// not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

WGPUBlendComponent to_dawn(const BlendComponent& c) {
  return WGPUBlendComponent{dawn::to_dawn(c.operation), dawn::to_dawn(c.src),
                            dawn::to_dawn(c.dst)};
}

}  // namespace

std::expected<BindGroupLayout, GpuError> Device::create_bind_group_layout(
    std::string_view label, std::span<const BindGroupLayoutEntry> entries) {
  detail::DeviceState& d = *state_;
  std::vector<WGPUBindGroupLayoutEntry> raw_entries;
  for (const BindGroupLayoutEntry& e : entries) {
    WGPUBindGroupLayoutEntry raw = WGPU_BIND_GROUP_LAYOUT_ENTRY_INIT;
    raw.binding = e.binding;
    raw.visibility = bits(e.visibility);
    // Just one of the buffer, sampler and texture members is filled in, by the kind held; the
    // others keep the initializer's values, which is how Dawn tells what sort of binding this is.
    std::visit(Overloaded{
                   [&](const BufferBindingLayout& b) {
                     raw.buffer.type = dawn::to_dawn(b.type);
                     raw.buffer.hasDynamicOffset = b.dynamic_offset ? 1u : 0u;
                     raw.buffer.minBindingSize = b.min_binding_size;
                   },
                   [&](const SamplerBindingLayout& s) { raw.sampler.type = dawn::to_dawn(s.type); },
                   [&](const TextureBindingLayout& t) {
                     raw.texture.sampleType = dawn::to_dawn(t.sample_type);
                     raw.texture.viewDimension = dawn::to_dawn(t.dimension);
                     raw.texture.multisampled = t.multisampled ? 1u : 0u;
                   },
               },
               e.kind);
    raw_entries.push_back(raw);
  }
  WGPUBindGroupLayoutDescriptor desc = WGPU_BIND_GROUP_LAYOUT_DESCRIPTOR_INIT;
  desc.label = dawn::view(label);
  desc.entryCount = raw_entries.size();
  desc.entries = raw_entries.data();
  WGPUBindGroupLayout layout = nullptr;
  auto error = d.capture([&] { layout = d.p().DeviceCreateBindGroupLayout(d.device, &desc); });
  // The handle is wrapped before the error is checked because Dawn can hand back an object even
  // for a failed call; the wrapper then holds it on both return paths.
  BindGroupLayout out(state_, layout);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<BindGroup, GpuError> Device::create_bind_group(
    std::string_view label, const BindGroupLayout& layout,
    std::span<const BindGroupEntry> entries) {
  detail::DeviceState& d = *state_;
  std::vector<WGPUBindGroupEntry> raw_entries;
  for (const BindGroupEntry& e : entries) {
    WGPUBindGroupEntry raw = WGPU_BIND_GROUP_ENTRY_INIT;
    raw.binding = e.binding;
    // The entry carries borrowed pointers that are dereferenced here without a check, so the
    // buffer, sampler or view has to be set and alive.
    std::visit(Overloaded{
                   [&](const BufferBinding& b) {
                     raw.buffer = b.buffer->raw();
                     raw.offset = b.offset;
                     raw.size = b.size;
                   },
                   [&](const Sampler* s) { raw.sampler = s->raw(); },
                   [&](const TextureView* v) { raw.textureView = v->raw(); },
               },
               e.resource);
    raw_entries.push_back(raw);
  }
  WGPUBindGroupDescriptor desc = WGPU_BIND_GROUP_DESCRIPTOR_INIT;
  desc.label = dawn::view(label);
  desc.layout = layout.raw();
  desc.entryCount = raw_entries.size();
  desc.entries = raw_entries.data();
  WGPUBindGroup group = nullptr;
  auto error = d.capture([&] { group = d.p().DeviceCreateBindGroup(d.device, &desc); });
  BindGroup out(state_, group);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<PipelineLayout, GpuError> Device::create_pipeline_layout(
    std::string_view label, std::span<const BindGroupLayout* const> groups) {
  detail::DeviceState& d = *state_;
  std::vector<WGPUBindGroupLayout> raw_groups;
  // The position in the span becomes the group number in the shader: groups[0] serves @group(0),
  // groups[1] serves @group(1).
  for (const BindGroupLayout* g : groups) raw_groups.push_back(g->raw());
  WGPUPipelineLayoutDescriptor desc = WGPU_PIPELINE_LAYOUT_DESCRIPTOR_INIT;
  desc.label = dawn::view(label);
  desc.bindGroupLayoutCount = raw_groups.size();
  desc.bindGroupLayouts = raw_groups.data();
  WGPUPipelineLayout layout = nullptr;
  auto error = d.capture([&] { layout = d.p().DeviceCreatePipelineLayout(d.device, &desc); });
  PipelineLayout out(state_, layout);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<RenderPipeline, GpuError> Device::create_render_pipeline(
    std::string_view label, const RenderPipelineDesc& desc) {
  detail::DeviceState& d = *state_;
  // Sized up front because the color targets keep pointers to its elements; growing it inside the
  // loop could move them and leave earlier targets pointing at freed memory.
  std::vector<WGPUBlendState> blends(desc.targets.size());
  std::vector<WGPUColorTargetState> targets;
  for (std::size_t i = 0; i < desc.targets.size(); ++i) {
    const ColorTarget& t = desc.targets[i];
    WGPUColorTargetState raw = WGPU_COLOR_TARGET_STATE_INIT;
    raw.format = dawn::to_dawn(t.format);
    raw.writeMask = t.write_mask;
    // Without a blend state the pointer stays null and the shader's output replaces the stored
    // color.
    if (t.blend) {
      blends[i] = WGPUBlendState{to_dawn(t.blend->color), to_dawn(t.blend->alpha)};
      raw.blend = &blends[i];
    }
    targets.push_back(raw);
  }
  WGPURenderPipelineDescriptor raw = WGPU_RENDER_PIPELINE_DESCRIPTOR_INIT;
  raw.label = dawn::view(label);
  raw.layout = desc.layout != nullptr ? desc.layout->raw() : nullptr;
  raw.vertex.module = desc.module->raw();
  raw.vertex.entryPoint = dawn::view(desc.vertex_entry);
  raw.primitive.topology = dawn::to_dawn(desc.topology);
  raw.primitive.cullMode = dawn::to_dawn(desc.cull);
  // Counter-clockwise triangles count as front faces in every pipeline made here, so the cull mode
  // is judged against that winding.
  raw.primitive.frontFace = WGPUFrontFace_CCW;
  raw.multisample.count = desc.sample_count;
  // Declared outside the branch since the descriptor keeps its address until the create call; with
  // no depth state the pointer stays null and the pipeline has no depth attachment.
  WGPUDepthStencilState depth = WGPU_DEPTH_STENCIL_STATE_INIT;
  if (desc.depth) {
    depth.format = dawn::to_dawn(desc.depth->format);
    depth.depthWriteEnabled =
        desc.depth->depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
    depth.depthCompare = dawn::to_dawn(desc.depth->compare);
    depth.depthBias = desc.depth->depth_bias;
    depth.depthBiasSlopeScale = desc.depth->depth_bias_slope_scale;
    depth.depthBiasClamp = desc.depth->depth_bias_clamp;
    raw.depthStencil = &depth;
  }
  WGPUFragmentState fragment = WGPU_FRAGMENT_STATE_INIT;
  // An empty entry name leaves the fragment stage out, as for a depth-only pass, and the color
  // targets gathered above then go unused.
  if (!desc.fragment_entry.empty()) {
    fragment.module = (desc.fragment_module != nullptr ? desc.fragment_module : desc.module)->raw();
    fragment.entryPoint = dawn::view(desc.fragment_entry);
    fragment.targetCount = targets.size();
    fragment.targets = targets.data();
    raw.fragment = &fragment;
  }
  WGPURenderPipeline pipeline = nullptr;
  auto error = d.capture([&] { pipeline = d.p().DeviceCreateRenderPipeline(d.device, &raw); });
  RenderPipeline out(state_, pipeline);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<ComputePipeline, GpuError> Device::create_compute_pipeline(
    std::string_view label, const ComputePipelineDesc& desc) {
  detail::DeviceState& d = *state_;
  WGPUComputePipelineDescriptor raw = WGPU_COMPUTE_PIPELINE_DESCRIPTOR_INIT;
  raw.label = dawn::view(label);
  raw.layout = desc.layout != nullptr ? desc.layout->raw() : nullptr;
  // The module is dereferenced unchecked and has to be set.
  raw.compute.module = desc.module->raw();
  raw.compute.entryPoint = dawn::view(desc.entry);
  WGPUComputePipeline pipeline = nullptr;
  auto error = d.capture([&] { pipeline = d.p().DeviceCreateComputePipeline(d.device, &raw); });
  ComputePipeline out(state_, pipeline);
  if (error) return std::unexpected(*error);
  return out;
}

}  // namespace grazeling_render::gpu
