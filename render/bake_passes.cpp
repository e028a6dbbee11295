/*
 * Creates the fixed GPU objects of the plate bake and records its passes. create makes the
 * layouts, samplers and pipelines, the group methods bind the caller's buffers and views to those
 * layouts, and the encoding methods record one slice, band or sample per call. The scene group
 * samples the light map and the shadow maps, so these must be finished before a scene slice is
 * drawn with them; accumulate then averages a source into a target, and the resolve passes turn
 * the average into the plate. Work is split over several calls by clearing a target in the first
 * and loading it in the later ones, so the first must be recorded first.
 */
#include "render/bake_passes.h"

#include <algorithm>
#include <vector>

namespace grazeling_render {
namespace {

using gpu::ShaderStage;

// Binding numbers, shared with the "bake" WGSL module.
constexpr std::uint32_t kUniformsBinding = 0;
// One binding per cascade. The scene layout and scene_group spell out the three indices, so
// another kShadowCascades means changing both and this list, where a missing number would become 0
// and collide with the uniforms.
constexpr std::uint32_t kShadowMapBindings[kShadowCascades] = {1, 2, 3};
constexpr std::uint32_t kLightMapBinding = 4;
constexpr std::uint32_t kCmpSamplerBinding = 5;
constexpr std::uint32_t kLinearSamplerBinding = 6;
constexpr std::uint32_t kNearestSamplerBinding = 7;
// Used by two layouts: the texture to be averaged in the accumulate pass, the finished average in
// the resolve pass.
constexpr std::uint32_t kSourceBinding = 10;
constexpr std::uint32_t kAuxBinding = 11;
constexpr std::uint32_t kResolveBinding = 12;

constexpr gpu::Color kClearBlack{0, 0, 0, 0};

// The stages are a parameter because uniforms are read in vertex and fragment shaders; textures
// and samplers below are bound for the fragment stage only.
gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, ShaderStage stages) {
  return {binding, stages, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform}};
}
gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding, gpu::TextureSampleType type) {
  return {binding, ShaderStage::Fragment,
          gpu::TextureBindingLayout{type, gpu::TextureViewDimension::D2}};
}
gpu::BindGroupLayoutEntry sampler_entry(std::uint32_t binding, gpu::SamplerBindingType type) {
  return {binding, ShaderStage::Fragment, gpu::SamplerBindingLayout{type}};
}

// One filter serves both magnifying and minifying, while mip levels are picked and not blended. A
// compare function makes a comparison sampler, which fits only a Comparison binding; nullopt makes
// an ordinary one.
gpu::SamplerDesc sampler_desc(gpu::FilterMode filter, std::optional<gpu::CompareFunction> compare) {
  gpu::SamplerDesc desc;
  desc.mag_filter = filter;
  desc.min_filter = filter;
  desc.mipmap_filter = gpu::FilterMode::Nearest;
  desc.lod_min_clamp = 0.0f;
  desc.lod_max_clamp = 32.0f;
  desc.compare = compare;
  return desc;
}

// Moves a made object into `slot`, or keeps the first error.
template <class T>
bool take(std::expected<T, gpu::GpuError> made, T& slot, std::optional<gpu::GpuError>& error) {
  // The argument was made before this call, so a device call after a failure still runs; its
  // result is dropped and the first error stays.
  if (error) return false;
  if (!made) {
    error = made.error();
    return false;
  }
  slot = std::move(*made);
  return true;
}

// Clearing affects the whole attachment, so it belongs to the first pass on a target alone; later
// passes load what is already drawn.
gpu::LoadOp load_unless(bool clear) { return clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load; }

}  // namespace

// Works in stages: bind group layouts, then pipeline layouts and samplers, then pipelines. It
// returns at the end of a stage that failed, because the next one points at the objects made
// before. Within a stage the first error wins, and an incomplete BakePasses is never returned.
std::expected<BakePasses, gpu::GpuError> BakePasses::create(gpu::Device& device,
                                                           const gpu::ShaderModule& bake_module) {
  BakePasses p;
  std::optional<gpu::GpuError> error;
  const ShaderStage vf = ShaderStage::Vertex | ShaderStage::Fragment;
  {
    const gpu::BindGroupLayoutEntry entries[] = {
        uniform_entry(kUniformsBinding, vf),
        texture_entry(kShadowMapBindings[0], gpu::TextureSampleType::Depth),
        texture_entry(kShadowMapBindings[1], gpu::TextureSampleType::Depth),
        texture_entry(kShadowMapBindings[2], gpu::TextureSampleType::Depth),
        texture_entry(kLightMapBinding, gpu::TextureSampleType::Float),
        sampler_entry(kCmpSamplerBinding, gpu::SamplerBindingType::Comparison),
        sampler_entry(kLinearSamplerBinding, gpu::SamplerBindingType::Filtering),
    };
    take(device.create_bind_group_layout("bake.scene", entries), p.scene_layout_, error);
  }
  {
    // The shadow and light map passes need a group with the uniforms alone: the full scene group
    // holds the very textures they render to, and a texture cannot be sampled and drawn to in one
    // pass.
    const gpu::BindGroupLayoutEntry entries[] = {uniform_entry(kUniformsBinding, vf)};
    take(device.create_bind_group_layout("bake.u", entries), p.u_layout_, error);
  }
  {
    // This 0 does not clash with kUniformsBinding, since the layout is used as group 1 of the
    // shadow pipeline.
    const gpu::BindGroupLayoutEntry entries[] = {uniform_entry(0, ShaderStage::Vertex)};
    take(device.create_bind_group_layout("bake.shadowPass", entries), p.shadow_pass_layout_, error);
  }
  {
    const gpu::BindGroupLayoutEntry entries[] = {
        sampler_entry(kLinearSamplerBinding, gpu::SamplerBindingType::Filtering),
        texture_entry(kSourceBinding, gpu::TextureSampleType::Float),
    };
    take(device.create_bind_group_layout("bake.accum", entries), p.accum_layout_, error);
  }
  {
    // The nearest sampler is declared Filtering too; such a binding accepts samplers that do not
    // filter.
    const gpu::BindGroupLayoutEntry entries[] = {
        sampler_entry(kLinearSamplerBinding, gpu::SamplerBindingType::Filtering),
        sampler_entry(kNearestSamplerBinding, gpu::SamplerBindingType::Filtering),
        texture_entry(kSourceBinding, gpu::TextureSampleType::Float),
        texture_entry(kAuxBinding, gpu::TextureSampleType::Float),
        uniform_entry(kResolveBinding, ShaderStage::Fragment),
    };
    take(device.create_bind_group_layout("bake.resolve", entries), p.resolve_layout_, error);
  }
  if (error) return std::unexpected(*error);

  // The place in the list is the group index, which the set_bind_group calls must match: the
  // shadow layout has the uniforms at 0 and the cascade at 1.
  auto pipeline_layout = [&](std::string_view label, std::initializer_list<const gpu::BindGroupLayout*> groups,
                             gpu::PipelineLayout& slot) {
    const std::vector<const gpu::BindGroupLayout*> list(groups);
    take(device.create_pipeline_layout(label, list), slot, error);
  };
  pipeline_layout("bake.scene", {&p.scene_layout_}, p.scene_pipeline_layout_);
  pipeline_layout("bake.u", {&p.u_layout_}, p.u_pipeline_layout_);
  pipeline_layout("bake.shadow", {&p.u_layout_, &p.shadow_pass_layout_}, p.shadow_pipeline_layout_);
  pipeline_layout("bake.accum", {&p.accum_layout_}, p.accum_pipeline_layout_);
  pipeline_layout("bake.resolve", {&p.resolve_layout_}, p.resolve_pipeline_layout_);

  // With Less, a lookup gives 1 where the reference depth is nearer than the stored one; the
  // linear filter blends these results, not the depths, which softens the shadow edge.
  take(device.create_sampler("bake.cmp",
                             sampler_desc(gpu::FilterMode::Linear, gpu::CompareFunction::Less)),
       p.cmp_sampler_, error);
  take(device.create_sampler("bake.linear", sampler_desc(gpu::FilterMode::Linear, std::nullopt)),
       p.linear_sampler_, error);
  take(device.create_sampler("bake.nearest", sampler_desc(gpu::FilterMode::Nearest, std::nullopt)),
       p.nearest_sampler_, error);
  if (error) return std::unexpected(*error);

  // Same order and number as the color attachments in encode_scene_slice: color first, then aux. A
  // pipeline whose targets differ from the pass cannot be used in it.
  const std::vector<gpu::ColorTarget> scene_targets = {
      gpu::ColorTarget{gpu::TextureFormat::Rgba16Float},
      gpu::ColorTarget{gpu::TextureFormat::Rgba16Float}};
  // All pipelines share the one shader module and differ in entry points, targets, topology and
  // depth state.
  auto pipeline = [&](std::string_view label, const gpu::PipelineLayout& layout,
                      std::string_view vertex, std::string_view fragment,
                      std::vector<gpu::ColorTarget> targets, gpu::PrimitiveTopology topology,
                      std::optional<gpu::DepthState> depth, gpu::RenderPipeline& slot) {
    gpu::RenderPipelineDesc desc;
    desc.layout = &layout;
    desc.module = &bake_module;
    desc.vertex_entry = std::string(vertex);
    desc.fragment_entry = std::string(fragment);
    desc.targets = std::move(targets);
    desc.topology = topology;
    desc.depth = depth;
    take(device.create_render_pipeline(label, desc), slot, error);
  };
  // The sky neither tests nor writes depth, but its pipeline must still name the format because
  // the pass has a depth attachment. Depth stays at the cleared 1.0, so whatever is drawn later
  // covers the sky.
  const gpu::DepthState sky_depth{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Always};
  const gpu::DepthState scene_depth{gpu::TextureFormat::Depth32Float, true, gpu::CompareFunction::Less};
  gpu::DepthState shadow_depth{gpu::TextureFormat::Depth16Unorm, true, gpu::CompareFunction::Less};
  // The bias comes from the slope alone and stops at the clamp: a depth slope of 0.001 gives
  // 0.0012, a slope of 0.01 would give 0.012 and is held at 0.002. Surfaces square to the light
  // are not shifted.
  shadow_depth.depth_bias = 0;
  shadow_depth.depth_bias_slope_scale = 1.2f;
  shadow_depth.depth_bias_clamp = 0.002f;
  const auto list = gpu::PrimitiveTopology::TriangleList;
  const auto strip = gpu::PrimitiveTopology::TriangleStrip;
  pipeline("skyVS", p.scene_pipeline_layout_, "skyVS", "skyFS", scene_targets, list, sky_depth, p.sky_);
  pipeline("groundVS", p.scene_pipeline_layout_, "groundVS", "groundFS", scene_targets, strip,
           scene_depth, p.ground_);
  pipeline("bladeVS", p.scene_pipeline_layout_, "bladeVS", "bladeFS", scene_targets, strip,
           scene_depth, p.blade_);
  pipeline("flowerVS", p.scene_pipeline_layout_, "flowerVS", "flowerFS", scene_targets, strip,
           scene_depth, p.flower_);
  // No fragment entry and no color targets: this pass writes depth only.
  pipeline("shadow", p.shadow_pipeline_layout_, "bladeShadowVS", "", {}, strip, shadow_depth, p.shadow_);
  pipeline("lightMap", p.u_pipeline_layout_, "quadVS", "hillLightFS",
           {gpu::ColorTarget{gpu::TextureFormat::Rg16Float}}, list, std::nullopt, p.light_map_);
  // The result is source * c + target * (1 - c), with c the blend constant that accumulate sets
  // for each sample. Alpha is mixed in the same way as color.
  const gpu::BlendComponent constant_mix{gpu::BlendOperation::Add, gpu::BlendFactor::Constant,
                                         gpu::BlendFactor::OneMinusConstant};
  pipeline("accumFS", p.accum_pipeline_layout_, "quadVS", "accumFS",
           {gpu::ColorTarget{gpu::TextureFormat::Rgba16Float, gpu::BlendState{constant_mix, constant_mix}}},
           list, std::nullopt, p.accum_);
  // The sRGB format encodes on writing, so the shader's output is taken as linear values; the
  // plate view must have this format.
  pipeline("resolve", p.resolve_pipeline_layout_, "quadVS", "resolveFS",
           {gpu::ColorTarget{gpu::TextureFormat::Bgra8UnormSrgb}}, list, std::nullopt, p.resolve_);
  if (error) return std::unexpected(*error);
  return p;
}

// The entries must cover the bindings of scene_layout_ exactly. Shadow maps are taken in cascade
// order, and the samplers are this object's own, so it has to outlive the recording that uses
// them.
std::expected<gpu::BindGroup, gpu::GpuError> BakePasses::scene_group(
    gpu::Device& device, const gpu::Buffer& uniforms,
    const std::array<const gpu::TextureView*, kShadowCascades>& shadow_maps,
    const gpu::TextureView& light_map) const {
  const gpu::BindGroupEntry entries[] = {
      {kUniformsBinding, gpu::BufferBinding{&uniforms}},
      {kShadowMapBindings[0], shadow_maps[0]},
      {kShadowMapBindings[1], shadow_maps[1]},
      {kShadowMapBindings[2], shadow_maps[2]},
      {kLightMapBinding, &light_map},
      {kCmpSamplerBinding, &cmp_sampler_},
      {kLinearSamplerBinding, &linear_sampler_},
  };
  return device.create_bind_group("bake.scene", scene_layout_, entries);
}

std::expected<gpu::BindGroup, gpu::GpuError> BakePasses::u_group(gpu::Device& device,
                                                                 const gpu::Buffer& uniforms) const {
  const gpu::BindGroupEntry entries[] = {{kUniformsBinding, gpu::BufferBinding{&uniforms}}};
  return device.create_bind_group("bake.u", u_layout_, entries);
}

// Meant for group 1 of the shadow pipeline, so that each cascade can bring its own buffer while
// group 0 stays the same.
std::expected<gpu::BindGroup, gpu::GpuError> BakePasses::shadow_pass_group(
    gpu::Device& device, const gpu::Buffer& shadow_pass) const {
  const gpu::BindGroupEntry entries[] = {{0, gpu::BufferBinding{&shadow_pass}}};
  return device.create_bind_group("bake.shadowPass", shadow_pass_layout_, entries);
}

std::expected<gpu::BindGroup, gpu::GpuError> BakePasses::accum_group(
    gpu::Device& device, std::string_view label, const gpu::TextureView& source) const {
  const gpu::BindGroupEntry entries[] = {
      {kLinearSamplerBinding, &linear_sampler_},
      {kSourceBinding, &source},
  };
  return device.create_bind_group(label, accum_layout_, entries);
}

std::expected<gpu::BindGroup, gpu::GpuError> BakePasses::resolve_group(
    gpu::Device& device, const gpu::TextureView& accum, const gpu::TextureView& aux_level0,
    const gpu::Buffer& resolve) const {
  const gpu::BindGroupEntry entries[] = {
      {kLinearSamplerBinding, &linear_sampler_},
      {kNearestSamplerBinding, &nearest_sampler_},
      {kSourceBinding, &accum},
      {kAuxBinding, &aux_level0},
      {kResolveBinding, gpu::BufferBinding{&resolve}},
  };
  return device.create_bind_group("bake.resolve", resolve_layout_, entries);
}

void BakePasses::encode_light_map_band(gpu::CommandEncoder& encoder,
                                       const gpu::TextureView& light_map, std::uint32_t width,
                                       std::uint32_t height, const gpu::BindGroup& u_group,
                                       std::uint32_t band) const {
  // A band that starts at or below the last row's end records nothing, so a caller may count past
  // the final band without harm.
  const std::uint32_t y0 = band * kLightMapBandRows;
  if (y0 >= height) return;
  // Band 0 clears the whole map, as the scissor does not limit a clear. Recorded after another
  // band, it would wipe that band's rows.
  gpu::RenderPass pass = encoder.begin_render_pass(
      "bake.lightMap", gpu::RenderPassDesc{{gpu::ColorAttachment{
                           &light_map, nullptr, load_unless(band == 0), gpu::StoreOp::Store,
                           gpu::Color{0, 0, 0, 1}}}});
  pass.set_scissor(0, y0, width, std::min(height - y0, kLightMapBandRows));
  pass.set_pipeline(light_map_);
  pass.set_bind_group(0, u_group);
  // One triangle from three vertices, cut to the band by the scissor; there is no vertex buffer.
  pass.draw(3);
  pass.end();
}

void BakePasses::encode_shadow_slice(gpu::CommandEncoder& encoder,
                                     const gpu::TextureView& shadow_map,
                                     const gpu::BindGroup& u_group,
                                     const gpu::BindGroup& cascade_group, std::uint32_t first,
                                     std::uint32_t end) const {
  gpu::RenderPassDesc desc;
  // 1.0 is the farthest depth, so with the Less test the first blade drawn over a texel is kept if
  // it lies nearer.
  desc.depth = gpu::DepthAttachment{&shadow_map, load_unless(first == 0), gpu::StoreOp::Store, 1.0f};
  gpu::RenderPass pass = encoder.begin_render_pass("bake.shadow", desc);
  pass.set_pipeline(shadow_);
  pass.set_bind_group(0, u_group);
  pass.set_bind_group(1, cascade_group);
  // Instances start at first, so a blade keeps its index however the range is cut. An empty range
  // skips the draw but still opens the pass, which lets a slice from 0 to 0 clear the map.
  if (end > first) pass.draw(kBladeVertices, end - first, 0, first);
  pass.end();
}

void BakePasses::encode_scene_slice(gpu::CommandEncoder& encoder, const SceneTargets& targets,
                                    const gpu::BindGroup& scene_group,
                                    const SceneSlice& slice) const {
  // With a total of 1000, slices 0 to 400, 400 to 800 and 800 to 1000 have the first clear and the
  // last finish. A total of 0 makes one slice both, so the sky, ground and flowers are still
  // drawn.
  const bool first = slice.first == 0;
  const bool last = slice.end >= slice.total;
  gpu::RenderPassDesc desc;
  desc.colors = {
      gpu::ColorAttachment{targets.color, nullptr, load_unless(first), gpu::StoreOp::Store, kClearBlack},
      gpu::ColorAttachment{targets.aux, nullptr, load_unless(first), gpu::StoreOp::Store, kClearBlack},
  };
  // Nothing reads the depth after the last slice of a pass.
  desc.depth = gpu::DepthAttachment{targets.depth, load_unless(first),
                                    last ? gpu::StoreOp::Discard : gpu::StoreOp::Store, 1.0f};
  gpu::RenderPass pass = encoder.begin_render_pass("bake.scene", desc);
  pass.set_bind_group(0, scene_group);
  // Drawn once, by the slice that cleared the targets. The sky has to come first: it ignores depth
  // and would cover anything already there.
  if (first) {
    pass.set_pipeline(sky_);
    pass.draw(3);
    pass.set_pipeline(ground_);
    pass.draw(kGroundVertices, kGroundInstances);
  }
  if (slice.end > slice.first) {
    pass.set_pipeline(blade_);
    // The instance offset carries on from the previous slice, so no blade is drawn twice or left
    // out as long as the slices adjoin.
    pass.draw(kBladeVertices, slice.end - slice.first, 0, slice.first);
  }
  // Flowers wait for the last slice and are tested against the depth of all blades, which is why
  // earlier slices store it.
  if (last && slice.flowers > 0) {
    pass.set_pipeline(flower_);
    pass.draw(kFlowerVertices, slice.flowers);
  }
  pass.end();
}

// Keeps a running mean in the target, so no sum has to be divided at the end. k must count up from
// 0 without gaps for each new average: the weight assumes that exactly k samples are already mixed
// in.
void BakePasses::accumulate(gpu::CommandEncoder& encoder, std::uint32_t k,
                            const gpu::TextureView& target, const gpu::BindGroup& group) const {
  gpu::RenderPass pass = encoder.begin_render_pass(
      "bake.accumulate", gpu::RenderPassDesc{{gpu::ColorAttachment{
                             &target, nullptr, load_unless(k == 0), gpu::StoreOp::Store, kClearBlack}}});
  // The weights run 1, 1/2, 1/3. Samples 3, 5 and 10 leave 3, then 4, then 4 * 2/3 + 10 * 1/3 = 6,
  // their mean.
  const double w = 1.0 / (static_cast<double>(k) + 1.0);
  pass.set_pipeline(accum_);
  // The weight is set while recording, so a single pipeline serves every k.
  pass.set_blend_constant(gpu::Color{w, w, w, w});
  pass.set_bind_group(0, group);
  pass.draw(3);
  pass.end();
}

void BakePasses::encode_resolve_band(gpu::CommandEncoder& encoder, const gpu::TextureView& plate,
                                     const gpu::BindGroup& resolve_group, std::uint32_t band,
                                     std::uint32_t band_rows, std::uint32_t width,
                                     std::uint32_t height) const {
  // Multiplied in 64 bits: band 65536 with 65536 rows is 2^32, which in 32 bits would wrap to row
  // 0 and draw the top again.
  const std::uint64_t y0 = std::uint64_t{band} * band_rows;
  if (y0 >= height) return;
  // Cannot lose bits, as y0 is below the 32-bit height here.
  const auto top = static_cast<std::uint32_t>(y0);
  gpu::RenderPass pass = encoder.begin_render_pass(
      "bake.resolve", gpu::RenderPassDesc{{gpu::ColorAttachment{
                          &plate, nullptr, load_unless(band == 0), gpu::StoreOp::Store, kClearBlack}}});
  // The last band is cut to the rows left: with height 1080 and 256 rows a band, band 4 starts at
  // 1024 and covers 56, and band 5 has already returned.
  pass.set_scissor(0, top, width, std::min(height - top, band_rows));
  pass.set_pipeline(resolve_);
  pass.set_bind_group(0, resolve_group);
  pass.draw(3);
  pass.end();
}

}  // namespace grazeling_render
