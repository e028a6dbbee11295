#include "render/mip_chain.h"

#include "render/shader_modules.h"

namespace grazeling_render {
namespace {
constexpr std::string_view kLabel = "bake.mips";
constexpr std::uint32_t kSamplerBinding = 6;
constexpr std::uint32_t kSourceBinding = 10;
}  // namespace

std::expected<MipChain, gpu::GpuError> MipChain::create(GpuContext& context) {
  auto module = make_shader_module(context, "bake", kBakeModules);
  if (!module) return std::unexpected(module.error());
  return create(context.device(), *module);
}

std::expected<MipChain, gpu::GpuError> MipChain::create(gpu::Device& device,
                                                        const gpu::ShaderModule& bake_module) {
  MipChain chain;
  const gpu::BindGroupLayoutEntry entries[] = {
      {kSamplerBinding, gpu::ShaderStage::Fragment,
       gpu::SamplerBindingLayout{gpu::SamplerBindingType::Filtering}},
      {kSourceBinding, gpu::ShaderStage::Fragment,
       gpu::TextureBindingLayout{gpu::TextureSampleType::Float, gpu::TextureViewDimension::D2}},
  };
  auto layout = device.create_bind_group_layout(kLabel, entries);
  if (!layout) return std::unexpected(layout.error());
  chain.group_layout_ = std::move(*layout);

  gpu::SamplerDesc sampler;
  sampler.mag_filter = gpu::FilterMode::Linear;
  sampler.min_filter = gpu::FilterMode::Linear;
  sampler.mipmap_filter = gpu::FilterMode::Nearest;
  sampler.lod_min_clamp = 0.0f;
  sampler.lod_max_clamp = 32.0f;
  auto made_sampler = device.create_sampler(kLabel, sampler);
  if (!made_sampler) return std::unexpected(made_sampler.error());
  chain.sampler_ = std::move(*made_sampler);

  const gpu::BindGroupLayout* groups[] = {&chain.group_layout_};
  auto pipeline_layout = device.create_pipeline_layout(kLabel, groups);
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  chain.pipeline_layout_ = std::move(*pipeline_layout);

  gpu::RenderPipelineDesc desc;
  desc.layout = &chain.pipeline_layout_;
  desc.module = &bake_module;
  desc.vertex_entry = "quadVS";
  desc.fragment_entry = "downsampleFS";
  desc.targets = {gpu::ColorTarget{gpu::TextureFormat::Rgba16Float}};
  desc.topology = gpu::PrimitiveTopology::TriangleList;
  auto pipeline = device.create_render_pipeline(kLabel, desc);
  if (!pipeline) return std::unexpected(pipeline.error());
  chain.pipeline_ = std::move(*pipeline);
  return chain;
}

std::expected<void, gpu::GpuError> MipChain::generate(gpu::Device& device,
                                                      gpu::CommandEncoder& encoder,
                                                      const gpu::Texture& texture,
                                                      std::uint32_t from,
                                                      std::uint32_t count) const {
  for (std::uint32_t level = from; level + 1 < count; ++level) {
    gpu::TextureViewDesc above;
    above.base_mip_level = level;
    above.mip_level_count = 1;
    gpu::TextureViewDesc below = above;
    below.base_mip_level = level + 1;
    auto source = texture.create_view(kLabel, above);
    if (!source) return std::unexpected(source.error());
    auto target = texture.create_view(kLabel, below);
    if (!target) return std::unexpected(target.error());
    const gpu::BindGroupEntry entries[] = {
        {kSamplerBinding, &sampler_},
        {kSourceBinding, &*source},
    };
    auto group = device.create_bind_group(kLabel, group_layout_, entries);
    if (!group) return std::unexpected(group.error());
    gpu::RenderPass pass = encoder.begin_render_pass(
        kLabel, gpu::RenderPassDesc{{gpu::ColorAttachment{&*target, nullptr, gpu::LoadOp::Clear,
                                                          gpu::StoreOp::Store, {0, 0, 0, 0}}}});
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, *group);
    pass.draw(3);
    pass.end();
  }
  return {};
}

std::expected<void, gpu::GpuError> generate_field_mips(const MipChain& chain, gpu::Device& device,
                                                       gpu::CommandEncoder& encoder,
                                                       const gpu::Texture& field) {
  return chain.generate(device, encoder, field, 0, field.mip_level_count());
}

}  // namespace grazeling_render
