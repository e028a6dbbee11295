/*
 * Draws glass shapes as quads over a target and prepares the pictures of the scene behind them. In
 * a frame, capture_copy takes part of the source into a backdrop set, soften renders an
 * eighth-size copy from it, and draw binds both copies for the shader; they must be recorded in
 * that order. The overlay owns the pipelines, the layout and the sampler, and soften borrows them
 * for its own pass. Both kinds of pass share one bind group layout, so an absent texture is
 * replaced by a blank one.
 */
#include "app/glass/glass_overlay.h"

#include <algorithm>
#include <vector>

#include "core/embedded.h"
#include "render/fatal.h"

namespace grazeling::glass {

// Generated at build time from app/glass/*.wgsl.
std::span<const grazeling_core::EmbeddedFile> embedded_glass_modules();

namespace {

// One slot of kQuadStride bytes for each quad that a single draw can hold. The stride must be at
// least sizeof(Quad), or neighbouring slots would overlap.
constexpr std::uint64_t kUniformBytes = kQuadStride * kMaxQuads;

// Gives a view of the quad's own memory, not a copy, so the quad must outlive the use of the span.
std::span<const std::byte> bytes_of(const Quad& quad) {
  return std::as_bytes(std::span<const Quad, 1>(&quad, 1));
}

// Sets no vertex buffers: the vertex entry has to place the four corners of the strip itself. The
// glass pass blends over the target, while the down-sampling pass gives no blend, so its output
// replaces what was there.
std::expected<gpu::RenderPipeline, gpu::GpuError> make_pipeline(
    gpu::Device& device, const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
    std::string_view vertex, std::string_view fragment, gpu::TextureFormat format,
    std::optional<gpu::BlendState> blend) {
  gpu::RenderPipelineDesc desc;
  desc.layout = &layout;
  desc.module = &module;
  desc.vertex_entry = std::string(vertex);
  desc.fragment_entry = std::string(fragment);
  desc.targets = {gpu::ColorTarget{format, blend}};
  desc.topology = gpu::PrimitiveTopology::TriangleStrip;
  return device.create_render_pipeline("glass", desc);
}

// The uniform binding starts at 0: each draw places it with its dynamic offset.
std::expected<gpu::BindGroup, gpu::GpuError> make_group(
    gpu::Device& device, const GlassOverlay& overlay, const gpu::Buffer& uniforms,
    const gpu::TextureView* full, const gpu::TextureView* small, const gpu::TextureView* text) {
  // The layout declares all five slots, so none may be left out of the group. A null texture takes
  // the overlay's blank view instead, which lets one layout serve shapes with and without backdrop
  // or text.
  const gpu::TextureView& nothing = overlay.nothing();
  const gpu::BindGroupEntry entries[] = {
      {0, gpu::BufferBinding{&uniforms, 0, sizeof(Quad)}},
      {1, full != nullptr ? full : &nothing},
      {2, small != nullptr ? small : &nothing},
      {3, text != nullptr ? text : &nothing},
      {4, &overlay.sampler()},
  };
  return device.create_bind_group("glass", overlay.bind_group_layout(), entries);
}

// Finds the text layer of the shapes that carry one. Other shapes, such as drops and fades, give
// null, and so does a label whose layer was left empty. The layer stays owned by the caller and
// must live through the draw.
const TextLayer* layer_of(const GlassShape& shape) {
  if (const auto* label = std::get_if<GlassLabel>(&shape)) return label->text.layer;
  if (const auto* bar = std::get_if<GlassBar>(&shape)) return bar->text.layer;
  if (const auto* text = std::get_if<GlassText>(&shape)) return text->text.layer;
  return nullptr;
}

}  // namespace

// The dereference at the end relies on stop_program not returning when the module is absent.
std::string_view glass_shader_source() {
  const auto source = grazeling_core::find_embedded(embedded_glass_modules(), "glass.wgsl");
  if (!source) {
    grazeling_render::stop_program("grazeling::glass",
                                   "shader file glass.wgsl is not built into the program");
  }
  return *source;
}

// Builds the parts in the order they depend on each other: the pipeline needs the module and the
// pipeline layout, which needs the group layout. The first failure is returned as it came, and the
// parts made so far are released with the local overlay.
std::expected<GlassOverlay, gpu::GpuError> GlassOverlay::create(gpu::Device& device,
                                                                gpu::TextureFormat target_format) {
  GlassOverlay o;
  o.target_format_ = target_format;
  o.encode_srgb_ = !gpu::is_srgb(target_format);

  auto module = device.create_shader_module("glass", glass_shader_source());
  if (!module) return std::unexpected(module.error());
  o.module_ = std::move(*module);

  const gpu::TextureBindingLayout texture{gpu::TextureSampleType::Float};
  // These slots must agree with the entries in make_group and with the shader's bindings. The true
  // in the uniform entry asks for a dynamic offset, so each set_bind_group call has to pass one.
  const gpu::BindGroupLayoutEntry entries[] = {
      {0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
       gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(Quad)}},
      {1, gpu::ShaderStage::Fragment, texture},
      {2, gpu::ShaderStage::Fragment, texture},
      {3, gpu::ShaderStage::Fragment, texture},
      {4, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{gpu::SamplerBindingType::Filtering}},
  };
  auto group_layout = device.create_bind_group_layout("glass", entries);
  if (!group_layout) return std::unexpected(group_layout.error());
  o.group_layout_ = std::move(*group_layout);
  const gpu::BindGroupLayout* groups[] = {&o.group_layout_};
  auto pipeline_layout = device.create_pipeline_layout("glass", groups);
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  o.pipeline_layout_ = std::move(*pipeline_layout);

  // Premultiplied colour over what the target holds.
  const gpu::BlendComponent over{gpu::BlendOperation::Add, gpu::BlendFactor::One,
                                 gpu::BlendFactor::OneMinusSrcAlpha};
  auto pipeline = make_pipeline(device, o.pipeline_layout_, o.module_, "vs_main", "fs_main",
                                target_format, gpu::BlendState{over, over});
  if (!pipeline) return std::unexpected(pipeline.error());
  o.pipeline_ = std::move(*pipeline);

  gpu::SamplerDesc sampler;
  sampler.mag_filter = gpu::FilterMode::Linear;
  sampler.min_filter = gpu::FilterMode::Linear;
  auto made_sampler = device.create_sampler("glass", sampler);
  if (!made_sampler) return std::unexpected(made_sampler.error());
  o.sampler_ = std::move(*made_sampler);

  auto uniforms = device.create_buffer(
      "glass uniforms",
      gpu::BufferDesc{kUniformBytes, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  if (!uniforms) return std::unexpected(uniforms.error());
  o.uniforms_ = std::move(*uniforms);

  // Never written: it reads as transparent black wherever a texture is missing.
  auto nothing = device.create_texture(
      "glass nothing",
      gpu::TextureDesc{{1, 1, 1}, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::TextureBinding});
  if (!nothing) return std::unexpected(nothing.error());
  auto nothing_view = nothing->create_view("glass nothing");
  if (!nothing_view) return std::unexpected(nothing_view.error());
  o.nothing_ = std::move(*nothing);
  o.nothing_view_ = std::move(*nothing_view);
  return o;
}

// Looks the format up and builds the pipeline only on a miss; a failed build is not stored, so the
// next call tries again. Map nodes do not move when others are added, so a returned pointer stays
// good while the overlay keeps its map.
std::expected<const gpu::RenderPipeline*, gpu::GpuError> GlassOverlay::down_pipeline(
    gpu::Device& device, gpu::TextureFormat format) {
  if (auto found = down_pipelines_.find(format); found != down_pipelines_.end()) {
    return &found->second;
  }
  auto pipeline = make_pipeline(device, pipeline_layout_, module_, "vs_down", "fs_down", format,
                                std::nullopt);
  if (!pipeline) return std::unexpected(pipeline.error());
  return &down_pipelines_.emplace(format, std::move(*pipeline)).first->second;
}

// Works in three steps: turn elements into quads with bind groups, write the quads to the uniform
// buffer, then record one pass that draws them in element order, so later elements lie on top.
// Each call fills the uniform buffer from its start again.
void GlassOverlay::draw(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                        const gpu::TextureView& target, std::uint32_t target_width,
                        std::uint32_t target_height, float pixels_per_dip,
                        std::span<const BackdropSet> backdrops,
                        std::span<const GlassElement> elements, bool clear) {
  const QuadTarget quad_target{static_cast<float>(target_width),
                               static_cast<float>(target_height), pixels_per_dip, encode_srgb_};
  // Groups are made before the pass starts, so that it is known whether anything will draw, and
  // they stay alive until the pass has ended.
  struct Drawn {
    Quad quad;
    gpu::BindGroup group;
  };
  std::vector<Drawn> drawn;
  // The limit counts elements before any are skipped. With 20 elements of which 4 of the first 16
  // are empty, 12 are drawn and the last four are not looked at.
  for (const GlassElement& element : elements.first(std::min(elements.size(), kMaxQuads))) {
    // An index beyond the given sets is treated like no index: the element is drawn without a
    // backdrop.
    const BackdropSet* set = element.backdrop && *element.backdrop < backdrops.size()
                                 ? &backdrops[*element.backdrop]
                                 : nullptr;
    const BackdropView view = set != nullptr ? set->view() : BackdropView{};
    std::optional<Quad> quad = build_quad(element.shape, element.alpha, &view, quad_target);
    if (!quad) continue;
    // A set whose last capture failed may still hold textures from an earlier frame; checking
    // valid keeps that stale picture out of the group.
    const bool with_backdrop = set != nullptr && set->valid();
    const TextLayer* layer = layer_of(element.shape);
    auto group = make_group(device, *this, uniforms_, with_backdrop ? &set->full_view() : nullptr,
                            with_backdrop ? &set->small_view() : nullptr,
                            layer != nullptr ? &layer->view : nullptr);
    if (!group) continue;
    drawn.push_back({*quad, std::move(*group)});
  }
  // A requested clear still needs the pass, because the clearing happens when the pass loads its
  // target.
  if (drawn.empty() && !clear) return;
  // Slots follow the position in drawn, not in elements: if elements 0 and 2 survive, they take
  // slots 0 and 1. The draw loop below must use the same index for its offset.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    queue.write_buffer(uniforms_, kQuadStride * i, bytes_of(drawn[i].quad));
  }

  gpu::RenderPass pass = encoder.begin_render_pass(
      "glass", gpu::RenderPassDesc{{gpu::ColorAttachment{
                   &target, nullptr, clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load,
                   gpu::StoreOp::Store, gpu::Color{0, 0, 0, 0}}}});
  pass.set_pipeline(pipeline_);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // A quad with no part on the target is skipped here, since a scissor rectangle must lie inside
    // the target.
    const std::optional<Scissor> scissor =
        scissor_for(drawn[i].quad.rect, target_width, target_height);
    if (!scissor) continue;
    pass.set_scissor(scissor->x, scissor->y, scissor->width, scissor->height);
    // Every quad reads its own uniforms through the one binding, placed by the offset.
    const std::uint32_t offset[] = {static_cast<std::uint32_t>(kQuadStride * i)};
    pass.set_bind_group(0, drawn[i].group, offset);
    pass.draw(4);
  }
  pass.end();
}

// Intersects the region with the texture's rectangle. A region that only touches an edge has no
// area left and gives nothing, as does one of zero width or height.
std::optional<Region> clip_region(const Region& region, std::uint32_t width,
                                  std::uint32_t height) {
  // The sums are made in 64 bits because a signed position plus an unsigned width would wrap in
  // 32. For x = -40 and width 32 the right edge is -8, so nothing is left; wrapped, it would be
  // 4294967288 and be cut to the texture's full width.
  const std::int64_t x0 = std::max<std::int64_t>(region.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(region.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{region.x} + region.width, width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{region.y} + region.height, height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Region{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
}

// Rounds up, and takes 0 as 1, so a texture always has some size: 0 gives 128, 128 gives 128 and
// 130 gives 256. The coarse steps let a region grow a little without new textures.
std::uint32_t backdrop_full_size(std::uint32_t size) { return (std::max(size, 1u) + 127) / 128 * 128; }

// The extra texel keeps at least one column and row beyond the part that soften fills: 256 gives
// 33, of which at most 32 are used.
std::uint32_t backdrop_small_size(std::uint32_t full_size) { return (full_size + 7) / 8 + 1; }

// Makes new textures and views in locals and moves them in only after all four exist, so a failure
// leaves the earlier copies and their format in place.
std::expected<void, gpu::GpuError> BackdropSet::ensure(gpu::Device& device,
                                                       gpu::TextureFormat format,
                                                       std::uint32_t width, std::uint32_t height) {
  if (!uniforms_) {
    auto uniforms = device.create_buffer(
        "glass backdrop uniforms",
        gpu::BufferDesc{kQuadStride, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    if (!uniforms) return std::unexpected(uniforms.error());
    uniforms_ = std::move(*uniforms);
  }
  // Copies of the same format are never shrunk, so a region that changes size from frame to frame
  // settles on the largest one. An unset format compares unequal and leads to the first creation.
  if (full_ && format_ == format && full_.width() >= width && full_.height() >= height) return {};
  const std::uint32_t full_w = backdrop_full_size(width), full_h = backdrop_full_size(height);
  auto full = device.create_texture(
      "glass backdrop",
      gpu::TextureDesc{{full_w, full_h, 1}, format,
                       gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding |
                           gpu::TextureUsage::RenderAttachment});
  if (!full) return std::unexpected(full.error());
  auto full_view = full->create_view("glass backdrop");
  if (!full_view) return std::unexpected(full_view.error());
  // Copy-source as well, so that the softened picture can be read back and checked.
  auto small = device.create_texture(
      "glass backdrop, soft",
      gpu::TextureDesc{{backdrop_small_size(full_w), backdrop_small_size(full_h), 1}, format,
                       gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment |
                           gpu::TextureUsage::CopySrc});
  if (!small) return std::unexpected(small.error());
  auto small_view = small->create_view("glass backdrop, soft");
  if (!small_view) return std::unexpected(small_view.error());
  full_ = std::move(*full);
  full_view_ = std::move(*full_view);
  small_ = std::move(*small);
  small_view_ = std::move(*small_view);
  format_ = format;
  return {};
}

// Records the copy and then the numbers that tie its texels to target pixels. The small size is
// left as it was until soften runs, so a new capture needs soften before the set is drawn with.
// The scale is a divisor and must not be zero.
bool BackdropSet::capture_copy(gpu::Device& device, gpu::CommandEncoder& encoder,
                               const gpu::Texture& source, const Region& region, float offset_x,
                               float offset_y, float scale) {
  const std::optional<Region> clipped = clip_region(region, source.width(), source.height());
  // The copy takes the sRGB form of the source's format, so that sampling it yields linear colour,
  // while the texture copy itself carries the bytes over unchanged.
  if (!clipped || !ensure(device, gpu::srgb_form(source.format()), clipped->width,
                          clipped->height)) {
    valid_ = false;
    return false;
  }
  encoder.copy_texture_to_texture(
      gpu::TextureCopy{&source, 0,
                       {static_cast<std::uint32_t>(clipped->x), static_cast<std::uint32_t>(clipped->y), 0}},
      gpu::TextureCopy{&full_, 0, {0, 0, 0}}, {clipped->width, clipped->height, 1});
  // Cutting texels off the left or top moves the origin by as many target pixels. With region x =
  // -16, offset 100 and scale 2, 16 texels are cut and the origin becomes 108.
  origin_x_ = offset_x + static_cast<float>(clipped->x - region.x) / scale;
  origin_y_ = offset_y + static_cast<float>(clipped->y - region.y) / scale;
  texels_per_pixel_ = scale;
  valid_full_[0] = clipped->width;
  valid_full_[1] = clipped->height;
  valid_ = true;
  return true;
}

// Draws the used part of the full copy into the top-left part of the small one. It has to be
// recorded after capture_copy and before the pass that samples the result.
void BackdropSet::soften(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                         GlassOverlay& overlay) {
  if (!valid_) return;
  // Rounds up so that a partly filled block of eight still gets a texel: 64 gives 8, 40 gives 5
  // and 17 gives 3.
  valid_small_[0] = std::max((valid_full_[0] + 7) / 8, 1u);
  valid_small_[1] = std::max((valid_full_[1] + 7) / 8, 1u);
  auto pipeline = overlay.down_pipeline(device, *format_);
  if (!pipeline) return;
  Quad quad{};
  quad.backdrop = {0, 0, 1, 0.125f};
  quad.valid = {static_cast<float>(valid_full_[0]), static_cast<float>(valid_full_[1]),
                static_cast<float>(valid_small_[0]), static_cast<float>(valid_small_[1])};
  // The small texture is this pass's target and cannot be sampled in it as well, so its slot is
  // given the blank view.
  auto group = make_group(device, overlay, uniforms_, &full_view_, nullptr, nullptr);
  if (!group) return;
  queue.write_buffer(uniforms_, 0, bytes_of(quad));
  gpu::RenderPass pass = encoder.begin_render_pass(
      "glass backdrop, soft",
      gpu::RenderPassDesc{{gpu::ColorAttachment{&small_view_, nullptr, gpu::LoadOp::Clear,
                                                gpu::StoreOp::Store, gpu::Color{0, 0, 0, 1}}}});
  pass.set_pipeline(**pipeline);
  // Confines the output to the used corner; without it the picture would be stretched over the
  // whole small texture, and the sizes in valid_small_ would no longer describe it.
  pass.set_viewport(0, 0, static_cast<float>(valid_small_[0]), static_cast<float>(valid_small_[1]));
  // The layout's dynamic offset has to be given even when it is zero.
  const std::uint32_t offset[] = {0};
  pass.set_bind_group(0, *group, offset);
  pass.draw(4);
  pass.end();
}

// Returns the values by position, so their order must follow the fields of BackdropView. It is a
// snapshot and does not follow later captures.
BackdropView BackdropSet::view() const {
  return BackdropView{origin_x_,      origin_y_,      texels_per_pixel_, valid_full_[0],
                      valid_full_[1], valid_small_[0], valid_small_[1],  valid_};
}

}  // namespace grazeling::glass
