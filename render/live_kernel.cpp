/*
 * Sets up and records the compute pass that runs liveBladeKernel over a range of blade records.
 * create builds two bind group layouts and the pipeline on top of them; uniforms_group then makes
 * group 0 from the uniforms and shadow maps, and encode makes group 1 from the records and range.
 * Both groups use the stored layouts, which keeps them compatible with the pipeline. encode only
 * records commands: nothing runs until the caller finishes and submits the encoder.
 */
#include "render/live_kernel.h"

namespace grazeling_render {
namespace {
// The number of records that encode counts to one workgroup; it has to agree with the workgroup
// size declared in the shader.
constexpr std::uint32_t kWorkgroup = 64;
}  // namespace

std::expected<LiveKernel, gpu::GpuError> LiveKernel::create(gpu::Device& device,
                                                           const gpu::ShaderModule& live_module) {
  using gpu::ShaderStage;
  LiveKernel k;
  // Binding 4 is left out, which a layout permits. uniforms_group must fill exactly these numbers
  // with these kinds of resource.
  const gpu::BindGroupLayoutEntry entries0[] = {
      {0, ShaderStage::Compute, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform}},
      {1, ShaderStage::Compute, gpu::TextureBindingLayout{gpu::TextureSampleType::Depth}},
      {2, ShaderStage::Compute, gpu::TextureBindingLayout{gpu::TextureSampleType::Depth}},
      {3, ShaderStage::Compute, gpu::TextureBindingLayout{gpu::TextureSampleType::Depth}},
      {5, ShaderStage::Compute, gpu::SamplerBindingLayout{gpu::SamplerBindingType::Comparison}},
  };
  auto layout0 = device.create_bind_group_layout("bake.live0", entries0);
  if (!layout0) return std::unexpected(layout0.error());
  k.group0_layout_ = std::move(*layout0);
  // Binding 0 is writable storage, so the kernel can change records in place.
  const gpu::BindGroupLayoutEntry entries1[] = {
      {0, ShaderStage::Compute, gpu::BufferBindingLayout{gpu::BufferBindingType::Storage}},
      {1, ShaderStage::Compute, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform}},
  };
  auto layout1 = device.create_bind_group_layout("bake.live1", entries1);
  if (!layout1) return std::unexpected(layout1.error());
  k.group1_layout_ = std::move(*layout1);
  // The position in this array is the group number, so the order must match the set_bind_group
  // calls in encode.
  const gpu::BindGroupLayout* groups[] = {&k.group0_layout_, &k.group1_layout_};
  auto layout = device.create_pipeline_layout("bake.live", groups);
  if (!layout) return std::unexpected(layout.error());
  k.layout_ = std::move(*layout);
  auto pipeline = device.create_compute_pipeline(
      "liveBladeKernel", gpu::ComputePipelineDesc{&k.layout_, &live_module, "liveBladeKernel"});
  if (!pipeline) return std::unexpected(pipeline.error());
  k.pipeline_ = std::move(*pipeline);
  return k;
}

std::expected<gpu::BindGroup, gpu::GpuError> LiveKernel::uniforms_group(
    gpu::Device& device, const gpu::Buffer& uniforms,
    const std::array<const gpu::TextureView*, kShadowCascades>& shadow_maps,
    const gpu::Sampler& comparison) const {
  // Cascade i goes to binding i + 1, as binding 0 holds the uniforms.
  const gpu::BindGroupEntry entries[] = {
      {0, gpu::BufferBinding{&uniforms}}, {1, shadow_maps[0]}, {2, shadow_maps[1]},
      {3, shadow_maps[2]},                {5, &comparison},
  };
  return device.create_bind_group("bake.live0", group0_layout_, entries);
}

std::expected<void, gpu::GpuError> LiveKernel::encode(gpu::Device& device,
                                                      gpu::CommandEncoder& encoder,
                                                      const gpu::BindGroup& uniforms_group,
                                                      const gpu::Buffer& records,
                                                      const LiveRange& range) const {
  // A new buffer for each call, so that several ranges recorded in one encoder each keep their own
  // values. A single buffer rewritten through the queue would show the last range to all of them.
  auto buffer = device.create_buffer_with_data("bake.liveRange", gpu::BufferUsage::Uniform,
                                               std::as_bytes(std::span(&range, 1)));
  if (!buffer) return std::unexpected(buffer.error());
  const gpu::BindGroupEntry entries[] = {{0, gpu::BufferBinding{&records}},
                                         {1, gpu::BufferBinding{&*buffer}}};
  auto group = device.create_bind_group("bake.live1", group1_layout_, entries);
  if (!group) return std::unexpected(group.error());
  const auto count = static_cast<std::uint32_t>(range.info.y);
  // Begun only after every step that can fail, so an error returns without leaving a pass open on
  // the caller's encoder.
  gpu::ComputePass pass = encoder.begin_compute_pass("bake.live");
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, uniforms_group);
  pass.set_bind_group(1, *group);
  // Rounds up: 64 records take 1 workgroup, 65 take 2 and none take 0. The last workgroup can
  // therefore have invocations past the count.
  pass.dispatch((count + kWorkgroup - 1) / kWorkgroup);
  // The encoder takes no other commands until the pass has ended.
  pass.end();
  return {};
}

}  // namespace grazeling_render
