/*
 * Draws one frame of the meadow into a target view, recording its passes into the caller's command
 * encoder. Compositor::create builds the pipelines, samplers, textures and buffers once;
 * render_frame then readies bind groups, uploads the frame's data and records cloud picture, map,
 * band and frame passes in that order. Rows that hold live blades are drawn apart, at four samples
 * with depth, and resolved into a texture that the final pass lays between the scenes above and
 * below it. The passes share one frame data buffer, in which a dynamic offset picks a draw slot.
 * After submitting the encoder, the caller runs recycle_staging so that staging buffers can be
 * mapped again.
 */
#include "render/compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/log.h"
#include "render/compositor/collie_sheet.h"
#include "render/noise_texture.h"
#include "render/shader_modules.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;
using grazeling_core::Vec4;
constexpr std::string_view kTarget = "grazeling_render::compositor";
constexpr std::uint64_t kNoBladesBytes = 40;

// Bindings are visible to both stages, which WebGPU allows for storage buffers in the vertex stage
// only when they are read-only.
constexpr gpu::ShaderStage kDrawStages = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;

// A dynamic entry takes its offset at set_bind_group time, so one bind group can serve many draw
// slots. WebGPU checks min_size against the bound range.
gpu::BindGroupLayoutEntry buffer_entry(std::uint32_t binding, gpu::BufferBindingType type,
                                       std::uint64_t min_size, bool dynamic = false) {
  return {binding, kDrawStages, gpu::BufferBindingLayout{type, dynamic, min_size}};
}
gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding) {
  return {binding, kDrawStages, gpu::TextureBindingLayout{}};
}
gpu::BindGroupLayoutEntry sampler_entry(std::uint32_t binding) {
  return {binding, kDrawStages, gpu::SamplerBindingLayout{}};
}

// Source colour is already multiplied by its alpha: a source alpha of 0.25 adds the source as it
// is to 0.75 of the destination.
const gpu::BlendState kPremultipliedOver{
    {gpu::BlendOperation::Add, gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha},
    {gpu::BlendOperation::Add, gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha}};
// Same colour rule, but the destination alpha survives. Ground sprites are drawn before the live
// blades, whose blend reads that alpha, so the sprites must not change it.
const gpu::BlendState kOverAlphaKept{
    {gpu::BlendOperation::Add, gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha},
    {gpu::BlendOperation::Add, gpu::BlendFactor::Zero, gpu::BlendFactor::One}};
// Puts new colour underneath what is there, weighted by the destination alpha: at alpha 0.25 the
// result is 0.75 source plus 0.25 destination, and at alpha 1 the source vanishes. Alpha is left
// alone, so later blades meet the same coverage.
const gpu::BlendState kBehindPlate{
    {gpu::BlendOperation::Add, gpu::BlendFactor::OneMinusDstAlpha, gpu::BlendFactor::DstAlpha},
    {gpu::BlendOperation::Add, gpu::BlendFactor::Zero, gpu::BlendFactor::One}};

// What differs between pipelines; the layout, target format and sample count are passed separately
// to the make lambda in create. The specs are brace-initialised by position, so the field order
// matters.
struct PipelineSpec {
  const char* label;
  const char* vertex;
  const char* fragment;
  std::optional<gpu::BlendState> blend;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleStrip;
  // Empty means no depth state at all. A pipeline must match its pass in this, so those of the
  // band pass set it even where they ignore depth.
  std::optional<gpu::CompareFunction> depth;  // band pipelines only
  bool depth_write = false;
};

// Views at most count elements as bytes without copying, so the vector must stay unchanged until
// the write is done. The same caps limit the draw counts in render_frame, which keeps draws within
// the uploaded records.
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values, std::size_t count) {
  return std::as_bytes(std::span(values.data(), std::min(values.size(), count)));
}

// Takes the minimum in size_t before narrowing, so a huge size becomes the limit instead of
// wrapping.
std::uint32_t clamp_count(std::size_t n, std::uint32_t limit) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, limit));
}

}  // namespace

// Gathers the values that decide whether the press map must be redrawn: the breeze rectangle and,
// for each of the k presses, its three vectors. Two presses give 1 + 3 * 2 = 7 entries. A changed
// number of presses changes the length, so keys of different counts never compare equal.
void press_key(const st::FrameUniforms& u, std::vector<Vec4>& key) {
  key.clear();
  // Capped in float before the cast, so the copies below take no more than ORLUM_MAX_PRESSES
  // entries from each array.
  const auto k = static_cast<std::uint32_t>(std::min(u.pressCount.x, float{st::ORLUM_MAX_PRESSES}));
  key.push_back(u.breeze);
  key.insert(key.end(), u.press, u.press + k);
  key.insert(key.end(), u.pressLook, u.pressLook + k);
  key.insert(key.end(), u.pressLean, u.pressLean + k);
}

// Builds everything that does not depend on a plate or a frame size; the meadow, derived and band
// resources come later, in the prepare methods. Any error returns at once, and the half-built
// compositor is released with its unique_ptr.
std::expected<std::unique_ptr<Compositor>, gpu::GpuError> Compositor::create(
    std::shared_ptr<GpuContext> context, gpu::TextureFormat format,
    const CompositorOptions& options) {
  std::unique_ptr<Compositor> c(new Compositor());
  c->context_ = context;
  c->format_ = format;
  gpu::Device& device = context->device();

  const gpu::DeviceLimits limits = device.limits();
  // The device's alignments go into the layout because WebGPU rejects binding offsets, dynamic
  // ones included, that are not multiples of them.
  c->layout_ = frame_data_layout(limits.min_uniform_buffer_offset_alignment,
                                 limits.min_storage_buffer_offset_alignment);
  const FrameDataLayout& l = c->layout_;

  auto module = make_shader_module(*context, "frame", kFrameModules);
  if (!module) return std::unexpected(module.error());
  c->module_ = std::move(*module);

  using BT = gpu::BufferBindingType;
  // Binding 1 is the only dynamic one, so each set_bind_group call for group 0 passes exactly one
  // offset.
  const gpu::BindGroupLayoutEntry buffers[] = {
      buffer_entry(0, BT::Uniform, kFrameUniformBytes),
      buffer_entry(1, BT::Uniform, kDrawDataBytes, true),
      buffer_entry(2, BT::ReadOnlyStorage, kPuffBytes),
      buffer_entry(3, BT::ReadOnlyStorage, kCloudBytes),
      buffer_entry(4, BT::ReadOnlyStorage, kSheepBytes),
      buffer_entry(5, BT::ReadOnlyStorage, kSpriteBytes),
      buffer_entry(6, BT::ReadOnlyStorage, kBlitBytes)};
  const gpu::BindGroupLayoutEntry meadow[] = {
      texture_entry(0), texture_entry(1), texture_entry(2),
      buffer_entry(3, BT::ReadOnlyStorage, kLiveBladeBytes),
      sampler_entry(4), sampler_entry(5), sampler_entry(6), texture_entry(7)};
  // Views of textures that other passes render into: the breeze and press maps, the two picture
  // sheets and the resolved band.
  const gpu::BindGroupLayoutEntry derived[] = {texture_entry(0), texture_entry(1), texture_entry(2),
                                               texture_entry(3), texture_entry(4)};
  auto buffers_layout = device.create_bind_group_layout("frame.buffers", buffers);
  if (!buffers_layout) return std::unexpected(buffers_layout.error());
  c->buffers_layout_ = std::move(*buffers_layout);
  auto meadow_layout = device.create_bind_group_layout("frame.meadow", meadow);
  if (!meadow_layout) return std::unexpected(meadow_layout.error());
  c->meadow_layout_ = std::move(*meadow_layout);
  auto derived_layout = device.create_bind_group_layout("frame.derived", derived);
  if (!derived_layout) return std::unexpected(derived_layout.error());
  c->derived_layout_ = std::move(*derived_layout);
  const gpu::BindGroupLayout* scene_groups[] = {&c->buffers_layout_, &c->meadow_layout_,
                                                &c->derived_layout_};
  auto scene = device.create_pipeline_layout("frame.scene", scene_groups);
  if (!scene) return std::unexpected(scene.error());
  c->scene_layout_ = std::move(*scene);
  // The auxiliary pipelines stop at the first two groups. Their passes render into textures that
  // the derived group samples, and WebGPU forbids both uses of a texture within one pass.
  auto aux = device.create_pipeline_layout("frame.aux", std::span(scene_groups, 2));
  if (!aux) return std::unexpected(aux.error());
  c->aux_layout_ = std::move(*aux);

  auto make = [&](const PipelineSpec& s, const gpu::PipelineLayout& layout,
                  gpu::TextureFormat target, std::uint32_t samples)
      -> std::expected<gpu::RenderPipeline, gpu::GpuError> {
    gpu::RenderPipelineDesc desc;
    desc.layout = &layout;
    desc.module = &c->module_;
    desc.vertex_entry = s.vertex;
    desc.fragment_entry = s.fragment;
    desc.targets = {gpu::ColorTarget{target, s.blend}};
    desc.topology = s.topology;
    desc.sample_count = samples;
    if (s.depth) {
      desc.depth = gpu::DepthState{gpu::TextureFormat::Depth32Float, s.depth_write, *s.depth};
    }
    return device.create_render_pipeline(s.label, desc);
  };
  // Keeps the first error. Once it is set, the helper lambdas do nothing, so a run of calls needs
  // a single check at its end.
  std::optional<gpu::GpuError> failed;
  auto into = [&](gpu::RenderPipeline& out, const PipelineSpec& s, const gpu::PipelineLayout& layout,
                  gpu::TextureFormat target, std::uint32_t samples) {
    if (failed) return;
    auto p = make(s, layout, target, samples);
    if (!p) {
      failed = p.error();
      return;
    }
    out = std::move(*p);
  };

  using Topo = gpu::PrimitiveTopology;
  Pipelines& p = c->pipelines_;
  // The sky and grid plates have no blend and overwrite the target, alpha included; what follows
  // is blended over them.
  into(p.sky, {"plateSky", "plateSkyVS", "plateFS", std::nullopt}, c->scene_layout_, format, 1);
  into(p.grid, {"plateGrid", "plateGridVS", "plateFS", std::nullopt}, c->scene_layout_, format, 1);
  into(p.cloud, {"cloud", "cloudVS", "cloudFS", kPremultipliedOver}, c->scene_layout_, format, 1);
  into(p.cloud_blit, {"cloudBlit", "cloudBlitVS", "cloudBlitFS", kPremultipliedOver},
       c->scene_layout_, format, 1);
  into(p.sheep, {"sheep", "sheepVS", "sheepFS", kPremultipliedOver}, c->scene_layout_, format, 1);
  into(p.sprite, {"sprite", "spriteVS", "spriteFS", kOverAlphaKept}, c->scene_layout_, format, 1);
  into(p.band, {"band", "bandVS", "bandFS", std::nullopt, Topo::TriangleList}, c->scene_layout_,
       format, 1);
  if (failed) return std::unexpected(*failed);

  // A callback in the options decides alone when present. Otherwise the format must be renderable,
  // multisampled and resolvable, as the band pass needs all three.
  const bool capable = options.band_capable ? options.band_capable(format) : [&] {
    gpu::FormatCapabilities caps = gpu::format_capabilities(format);
    return caps.render_attachment && caps.multisample && caps.resolve;
  }();
  if (capable) {
    using CF = gpu::CompareFunction;
    // Filled locally and stored only when complete, so a present band_set_ means that each of its
    // pipelines exists.
    BandPipelines b;
    // Always without depth writes keeps plain painter's order for sky, grid, clouds and ground
    // sprites; they carry a depth state only because the band pass has a depth attachment.
    into(b.sky, {"plateSky.deep", "plateSkyVS", "plateFS", std::nullopt, Topo::TriangleStrip, CF::Always},
         c->scene_layout_, format, 4);
    into(b.grid, {"plateGrid.deep", "plateGridVS", "plateFS", std::nullopt, Topo::TriangleStrip, CF::Always},
         c->scene_layout_, format, 4);
    into(b.cloud, {"cloud.deep", "cloudVS", "cloudFS", kPremultipliedOver, Topo::TriangleStrip, CF::Always},
         c->scene_layout_, format, 4);
    into(b.cloud_blit, {"cloudBlit.deep", "cloudBlitVS", "cloudBlitFS", kPremultipliedOver,
                        Topo::TriangleStrip, CF::Always},
         c->scene_layout_, format, 4);
    // Sheep test against depth but do not write it, so nearer blades hide them while sheep among
    // themselves keep their draw order.
    into(b.sheep, {"sheep.deep", "sheepVS", "sheepDepthFS", kPremultipliedOver, Topo::TriangleStrip, CF::Less},
         c->scene_layout_, format, 4);
    into(b.sprite_ground, {"sprite.ground", "spriteVS", "spriteFS", kOverAlphaKept, Topo::TriangleStrip,
                           CF::Always},
         c->scene_layout_, format, 4);
    into(b.sprite_stack, {"sprite.stack", "spriteVS", "spriteFS", kOverAlphaKept, Topo::TriangleStrip,
                          CF::Less},
         c->scene_layout_, format, 4);
    // Blades are the only pipeline that writes depth. They must therefore be drawn before the
    // sheep and stacked sprites that are tested against them.
    into(b.blades, {"liveBlades", "liveBladeVS", "liveBladeFS", kBehindPlate, Topo::TriangleStrip,
                    CF::Less, true},
         c->scene_layout_, format, 4);
    if (failed) return std::unexpected(*failed);
    c->band_set_ = std::move(b);
  } else {
    // Not an error: without band_set_, render_frame treats the plate as having no live blades and
    // draws the whole frame in one scene.
    grazeling_core::log::warn(kTarget, "compositor: no 4x multisampling for {}",
                              gpu::webgpu_name(format));
  }

  into(c->picture_pipeline_, {"cloudPicture", "cloudPictureVS", "cloudPictureFS", std::nullopt},
       c->aux_layout_, gpu::TextureFormat::Bgra8UnormSrgb, 1);
  into(c->breeze_pipeline_, {"breeze", "breezeVS", "breezeFS", std::nullopt, Topo::TriangleList},
       c->aux_layout_, gpu::TextureFormat::Rgba16Float, 1);
  // Reuses the breeze vertex stage; only the fragment entry and the target differ.
  into(c->press_pipeline_, {"press", "breezeVS", "pressFS", std::nullopt, Topo::TriangleList},
       c->aux_layout_, gpu::TextureFormat::Rgba16Float, 1);
  if (failed) return std::unexpected(*failed);

  using AM = gpu::AddressMode;
  using FM = gpu::FilterMode;
  auto sampler = [&](const char* label, AM address, FM mip, float max_lod, gpu::Sampler& out) {
    if (failed) return;
    auto s = device.create_sampler(label, gpu::SamplerDesc{address, address, address, FM::Linear,
                                                           FM::Linear, mip, 0.0f, max_lod});
    if (!s) failed = s.error(); else out = std::move(*s);
  };
  // A maximum level of 0 holds this sampler to the base level. The 32 given to the other two lies
  // beyond any possible mip chain and so sets no real limit.
  sampler("linClamp", AM::ClampToEdge, FM::Nearest, 0.0f, c->lin_clamp_);
  sampler("triClamp", AM::ClampToEdge, FM::Linear, 32.0f, c->tri_clamp_);
  sampler("linRepeat", AM::Repeat, FM::Linear, 32.0f, c->lin_repeat_);
  // Texture and view are handed over together, only after both were created.
  auto texture = [&](const char* label, std::uint32_t size, gpu::TextureFormat f,
                     gpu::TextureUsage usage, gpu::Texture& out, gpu::TextureView& view) {
    if (failed) return;
    auto t = device.create_texture(label, gpu::TextureDesc{{size, size, 1}, f, usage});
    if (!t) { failed = t.error(); return; }
    auto v = t->create_view(label);
    if (!v) { failed = v.error(); return; }
    out = std::move(*t);
    view = std::move(*v);
  };
  using TU = gpu::TextureUsage;
  // Also copy sources: the maps can be read back.
  texture("breeze", 256, gpu::TextureFormat::Rgba16Float,
          TU::TextureBinding | TU::RenderAttachment | TU::CopySrc,
          c->breeze_, c->breeze_view_);
  texture("press", 512, gpu::TextureFormat::Rgba16Float,
          TU::TextureBinding | TU::RenderAttachment | TU::CopySrc,
          c->press_, c->press_view_);
  // Bound wherever a picture sheet or the band is absent, since a bind group needs a view at each
  // entry. Its usage allows no writes, so it reads as the zeroes WebGPU initialises textures with.
  texture("nothing", 1, gpu::TextureFormat::Rgba8Unorm, TU::TextureBinding, c->nothing_,
          c->nothing_view_);
  if (failed) return std::unexpected(*failed);
  auto noise = make_noise_texture(device, context->queue());
  if (!noise) return std::unexpected(noise.error());
  c->noise_ = std::move(*noise);
  auto noise_view = c->noise_.create_view("noise");
  if (!noise_view) return std::unexpected(noise_view.error());
  c->noise_view_ = std::move(*noise_view);

  // One buffer holds the uniforms, the draw slots and the record arrays, hence both Uniform and
  // Storage usage.
  auto frame_data = device.create_buffer(
      "frame data", gpu::BufferDesc{l.size, gpu::BufferUsage::Uniform | gpu::BufferUsage::Storage |
                                                gpu::BufferUsage::CopyDst});
  if (!frame_data) return std::unexpected(frame_data.error());
  c->frame_data_ = std::move(*frame_data);
  for (std::size_t i = 0; i < c->staging_.size(); ++i) {
    // Created already mapped, which is why the slot starts as Ready and the first uploads can
    // write to it directly. It has the same size as the frame data, as copies use equal offsets on
    // both sides.
    auto buffer = device.create_buffer(
        i == 0 ? "frame data staging 0" : "frame data staging",
        gpu::BufferDesc{l.size, gpu::BufferUsage::MapWrite | gpu::BufferUsage::CopySrc, true});
    if (!buffer) return std::unexpected(buffer.error());
    // The state is shared because a mapping callback may run after the compositor has gone.
    c->staging_[i] = StagingSlot{std::move(*buffer),
                                 std::make_shared<std::atomic<StagingState>>(StagingState::Ready)};
  }
  const gpu::Buffer* fd = &c->frame_data_;
  // Each array's size is the distance to the next array's offset, so this depends on the layout
  // order puffs, clouds, sheep, sprites, blits. Binding 1 spans one slot from offset 0, and the
  // dynamic offset moves it.
  const gpu::BindGroupEntry entries[] = {
      {0, gpu::BufferBinding{fd, 0, kFrameUniformBytes}},
      {1, gpu::BufferBinding{fd, 0, kDrawDataBytes}},
      {2, gpu::BufferBinding{fd, l.puffs, l.clouds - l.puffs}},
      {3, gpu::BufferBinding{fd, l.clouds, l.sheep - l.clouds}},
      {4, gpu::BufferBinding{fd, l.sheep, l.sprites - l.sheep}},
      {5, gpu::BufferBinding{fd, l.sprites, l.blits - l.sprites}},
      {6, gpu::BufferBinding{fd, l.blits, kMaxBlits * kBlitBytes}}};
  auto group = device.create_bind_group("frame.buffers", c->buffers_layout_, entries);
  if (!group) return std::unexpected(group.error());
  c->buffers_group_ = std::move(*group);

  // Only the address is kept, so the sheet must outlive the compositor.
  c->collie_ = &collie_sheet(*context);
  // One rectangle plus three vectors per press is the longest key, so building keys never
  // reallocates during a frame.
  c->press_key_.reserve(1 + 3 * st::ORLUM_MAX_PRESSES);
  c->new_press_key_.reserve(1 + 3 * st::ORLUM_MAX_PRESSES);
  c->blits_.reserve(kMaxBlits);
  c->runs_.reserve(kMaxBlits);
  c->draw_slots_.assign(kDrawSlots * l.slot_stride, std::byte{0});
  c->copies_.reserve(16);
  return c;
}

// Does not wait for pending mappings; their callbacks touch only the state they share ownership
// of.
Compositor::~Compositor() = default;

// Binds the plate's textures and blades as group 1, rebuilding the group only when one of the
// three raw handles in the key differs from the last call.
std::expected<void, gpu::GpuError> Compositor::prepare_meadow(const BakedPlate& plate) {
  const gpu::Buffer* blades = plate.live ? &plate.live->buffer : nullptr;
  MeadowKey key{plate.plate.raw(), plate.field.raw(), blades ? blades->raw() : nullptr};
  if (meadow_group_ && key == meadow_key_) return {};
  gpu::Device& device = context_->device();
  if (!blades) {
    // Made on first need and then kept, since plates without live blades still have to fill
    // binding 3.
    if (!no_blades_) {
      auto buffer = device.create_buffer("no live blades",
                                         gpu::BufferDesc{kNoBladesBytes, gpu::BufferUsage::Storage});
      if (!buffer) return std::unexpected(buffer.error());
      no_blades_ = std::move(*buffer);
    }
    blades = &no_blades_;
  }
  const gpu::BindGroupEntry entries[] = {
      {0, &noise_view_}, {1, &plate.plate_view}, {2, &plate.field_view},
      {3, gpu::BufferBinding{blades}}, {4, &lin_clamp_}, {5, &tri_clamp_}, {6, &lin_repeat_},
      {7, &collie_->view}};
  auto group = device.create_bind_group("frame.meadow", meadow_layout_, entries);
  if (!group) {
    // The old group belongs to another plate. Dropping it makes the next call build a new one,
    // even if the old key comes back.
    meadow_group_.reset();
    return std::unexpected(group.error());
  }
  meadow_group_ = std::move(*group);
  meadow_key_ = key;
  // A new plate: the next frame with presses redraws the press map.
  press_key_.clear();
  return {};
}

// Ensures band textures of exactly this size. False means band_ is empty; the caller then draws
// the frame without a band rather than failing it.
bool Compositor::prepare_band(std::uint32_t width, std::uint32_t height) {
  if (band_ && band_->width == width && band_->height == height) return true;
  // Released before the new set is made, so this object never holds two sets at once.
  band_.reset();
  gpu::Device& device = context_->device();
  BandTextures b;
  b.width = width;
  b.height = height;
  auto make = [&](const char* label, gpu::TextureFormat f, std::uint32_t samples,
                  gpu::TextureUsage usage, gpu::Texture& t, gpu::TextureView& v) {
    gpu::TextureDesc desc{{width, height, 1}, f, usage};
    desc.sample_count = samples;
    auto texture = device.create_texture(label, desc);
    if (!texture) {
      grazeling_core::log::error(kTarget, "compositor: {}", texture.error().message());
      return false;
    }
    auto view = texture->create_view(label);
    if (!view) {
      grazeling_core::log::error(kTarget, "compositor: {}", view.error().message());
      return false;
    }
    t = std::move(*texture);
    v = std::move(*view);
    return true;
  };
  using TU = gpu::TextureUsage;
  // Colour samples and depth share the sample count 4 of the band pipelines. Only the
  // single-sample resolve target can be sampled by the final pass. The first failure skips the
  // remaining textures.
  if (!make("band.samples", format_, 4, TU::RenderAttachment, b.samples, b.samples_view) ||
      !make("band.depth", gpu::TextureFormat::Depth32Float, 4, TU::RenderAttachment, b.depth,
            b.depth_view) ||
      !make("band", format_, 1, TU::TextureBinding | TU::RenderAttachment | TU::CopySrc, b.resolved,
            b.resolved_view)) {
    return false;
  }
  band_ = std::move(b);
  return true;
}

// Rebuilds group 2 when the picture generation or the band texture changed. It must run after
// schedule_pictures and prepare_band, which settle both.
std::expected<void, gpu::GpuError> Compositor::prepare_derived() {
  const void* band = band_ ? band_->resolved.raw() : nullptr;
  if (derived_group_ && derived_band_group_ && derived_generation_ == pictures_.generation &&
      derived_band_ == band) {
    return {};
  }
  derived_group_.reset();
  derived_band_group_.reset();
  gpu::Device& device = context_->device();
  auto sheet = [&](std::uint32_t i) -> const gpu::TextureView* {
    const PictureSheet& s = pictures_.sheets[i];
    return s.texture ? &s.view : &nothing_view_;
  };
  // The band pass resolves into the band texture, so its own group binds the empty view at entry 4
  // instead.
  const gpu::BindGroupEntry band_pass[] = {
      {0, &breeze_view_}, {1, &press_view_}, {2, sheet(0)}, {3, sheet(1)}, {4, &nothing_view_}};
  const gpu::BindGroupEntry frame_pass[] = {
      {0, &breeze_view_}, {1, &press_view_}, {2, sheet(0)}, {3, sheet(1)},
      {4, band_ ? &band_->resolved_view : &nothing_view_}};
  auto a = device.create_bind_group("frame.derived (band pass)", derived_layout_, band_pass);
  auto b = device.create_bind_group("frame.derived", derived_layout_, frame_pass);
  // Members are assigned only after both groups succeeded; otherwise both stay empty and the next
  // frame tries again.
  if (!a) return std::unexpected(a.error());
  if (!b) return std::unexpected(b.error());
  derived_band_group_ = std::move(*a);
  derived_group_ = std::move(*b);
  derived_generation_ = pictures_.generation;
  derived_band_ = band;
  return {};
}

// Logs only the first of a run of failed frames. A completed frame clears undrawn_, so a later
// failure is reported again.
std::expected<void, gpu::GpuError> Compositor::failed_frame(gpu::GpuError error) {
  if (!undrawn_) grazeling_core::log::error(kTarget, "compositor: {}", error.message());
  undrawn_ = true;
  return std::unexpected(std::move(error));
}

// Writes the frame's data through a mapped staging buffer if the next one is ready, or else
// through the queue. It must be called before any pass begins, because buffer copies cannot be
// recorded inside a pass.
void Compositor::upload(const st::FrameData& frame, const st::FrameUniforms& uniforms,
                        std::uint32_t slots_in_use, gpu::CommandEncoder& encoder,
                        gpu::Queue& queue) {
  copies_.clear();
  StagingSlot& slot = staging_[staging_counter_ % staging_.size()];
  // The counter advances only when the slot is used, so a slot still in flight is tried again next
  // frame while this frame goes through the queue.
  const bool staged = slot.state->load() == StagingState::Ready;
  UploadTarget target = QueueUpload{&queue, &frame_data_};
  if (staged) {
    staging_counter_ += 1;
    target = MappedUpload{slot.buffer.mapped_range(0, gpu::kWholeSize), &copies_};
  }
  const FrameDataLayout& l = layout_;
  write_range(target, 0, std::as_bytes(std::span(&uniforms, 1)));
  write_range(target, l.draws,
              std::span(draw_slots_.data(), std::size_t{slots_in_use} * l.slot_stride));
  // These caps match those of the counts in render_frame; records past them are neither uploaded
  // nor drawn.
  write_range(target, l.puffs, bytes_of(frame.puffs, kMaxPuffs));
  write_range(target, l.clouds, bytes_of(frame.clouds, kMaxClouds));
  write_range(target, l.sheep, bytes_of(frame.sheep, kMaxSheep));
  write_range(target, l.sprites, bytes_of(frame.sprites, kMaxSprites));
  write_range(target, l.blits, bytes_of(blits_, kMaxBlits));
  report_.staged = staged;
  if (!staged) return;
  // WebGPU refuses a submission that uses a mapped buffer, so the slot is unmapped before its
  // copies are recorded.
  slot.buffer.unmap();
  slot.state->store(StagingState::InFlight);
  // Copies just the ranges listed during the writes, each to the same offset in the frame data.
  for (const PendingCopy& copy : copies_) {
    encoder.copy_buffer_to_buffer(slot.buffer, copy.offset, frame_data_, copy.offset, copy.size);
  }
}

// Requests a new mapping for each slot used by a recorded frame. Call it after that encoder is
// submitted: a slot that is being mapped may not appear in a submission.
void Compositor::recycle_staging() {
  for (StagingSlot& slot : staging_) {
    if (slot.state->load() != StagingState::InFlight) continue;
    // Set before the request, so that a callback storing Ready cannot be overwritten by this
    // store.
    slot.state->store(StagingState::Mapping);
    std::shared_ptr<std::atomic<StagingState>> state = slot.state;
    slot.buffer.map_async(gpu::MapMode::Write, 0, gpu::kWholeSize,
                          [state](std::expected<void, gpu::GpuError> mapped) {
                            // A slot whose mapping failed stays out of use for good.
                            if (mapped) state->store(StagingState::Ready);
                          });
  }
}

// Binds the three scene groups, with the dynamic offset selecting the given draw slot.
void Compositor::bind_groups(gpu::RenderPass& pass, std::uint32_t slot,
                             const gpu::BindGroup& derived) {
  const std::uint32_t offset[] = {static_cast<std::uint32_t>(layout_.slot(slot))};
  pass.set_bind_group(0, buffers_group_, offset);
  pass.set_bind_group(1, meadow_group_);
  pass.set_bind_group(2, derived);
}

// Draws the scene back to front for frame rows r0 to r1. The rows only trim the sky and the grid;
// other items are issued whole, so the caller limits them by scissor or by the size of the target.
// Live blades appear only if runs are given and the set has a pipeline for them.
void Compositor::draw_scene(gpu::RenderPass& pass, const PipelineSet& set,
                            std::span<const st::DrawRun> order, const SceneCounts& n,
                            std::uint32_t r0, std::uint32_t r1,
                            std::optional<std::span<const LiveRun>> runs) {
  auto draw = [&](const gpu::RenderPipeline* pipeline, std::uint32_t vertices, std::uint64_t a,
                  std::uint64_t b) {
    // Ranges are half-open instance ranges, and an empty or reversed one draws nothing. Callers
    // rely on this after clamping an end below its start.
    if (pipeline == nullptr || b <= a) return;
    pass.set_pipeline(*pipeline);
    // The first instance is a, so the instance index equals the record's index in its array.
    pass.draw(vertices, static_cast<std::uint32_t>(b - a), 0, static_cast<std::uint32_t>(a));
  };
  const double h = std::max(n.frame_height, 1u);
  const double sky = n.sky_rows;
  // Converts a frame row to a field row: with 1080 frame rows and 270 field rows, row 540 becomes
  // 135. With 100 sky rows, a scene starting there skips the sky.
  const double f = r0 / h * n.field_rows;
  if (n.sky_rows > 0 && f < sky - 0.5) draw(set[PipelineSet::Sky], 4, 0, 1);

  // Grid strips are counted from the end of the sky. Continuing the example for rows 540 to 1080,
  // lo is 34 and hi is 171; one strip of margin and the clamp to count, 171, give strips 33 up to
  // 171.
  const double lo = std::floor(f - sky - 0.5);
  const double hi = std::ceil(r1 / h * n.field_rows - sky + 0.5);
  const double count = static_cast<double>(n.field_rows) - sky + 1.0;
  const double first = std::min(count, std::max(0.0, lo - 1.0));
  const double end = std::min(count, std::max(0.0, hi + 1.0));
  if (end > first) {
    draw(set[PipelineSet::Grid], 2 * n.field_width + 4, static_cast<std::uint64_t>(first),
         static_cast<std::uint64_t>(end));
  }

  // Swaps runs of clouds for blits of their pictures without changing the order, so runs_ must
  // ascend by cloud. With 10 clouds behind and a run of 4 from cloud 3, it draws clouds 0 to 2,
  // four blits, then clouds 7 to 9.
  std::uint64_t c = 0;
  for (const PictureRun& run : runs_) {
    if (c < run.first_cloud) draw(set[PipelineSet::Cloud], 4, c, run.first_cloud);
    draw(set[PipelineSet::CloudBlit], 4, run.first_blit, run.first_blit + run.count);
    c = run.first_cloud + run.count;
  }
  draw(set[PipelineSet::Cloud], 4, c, n.behind);

  draw(set[PipelineSet::GroundSprites], 4, 0, std::min(n.sprites, n.ground));

  if (runs && set[PipelineSet::LiveBlades] != nullptr) {
    // The same cap as where render_frame fills the run slots, so run i finds its own data in slot
    // kFirstRunSlot + i.
    const std::size_t k = std::min<std::size_t>(runs->size(), kMaxLiveRuns);
    for (std::size_t i = 0; i < k; ++i) {
      const LiveRun& run = (*runs)[i];
      if (run.count == 0) continue;
      const std::uint32_t offset[] = {
          static_cast<std::uint32_t>(layout_.slot(kFirstRunSlot + static_cast<std::uint32_t>(i)))};
      pass.set_bind_group(0, buffers_group_, offset);
      pass.set_pipeline(*set[PipelineSet::LiveBlades]);
      // A strip of two vertices per segment plus a last one: 3 segments take 7 vertices, which
      // make 5 triangles.
      pass.draw(2 * run.segments + 1, run.count, 0, run.first);
    }
    // Back to slot 0, or the sheep, sprites and clouds that follow would read the last run's slot.
    const std::uint32_t slot0[] = {static_cast<std::uint32_t>(layout_.slot(0))};
    pass.set_bind_group(0, buffers_group_, slot0);
  }

  // Without an order, sheep are drawn in array order and no stacked sprites appear. With one, its
  // runs interleave both kinds, and each end is clamped to the uploaded count.
  if (order.empty()) {
    draw(set[PipelineSet::Sheep], 4, 0, n.sheep);
  } else {
    for (const st::DrawRun& item : order) {
      if (item.kind == st::kDrawRunSprites) {
        draw(set[PipelineSet::StackedSprites], 4, item.start, std::min<std::uint64_t>(item.end, n.sprites));
      } else {
        draw(set[PipelineSet::Sheep], 4, item.start, std::min<std::uint64_t>(item.end, n.sheep));
      }
    }
  }
  // Clouds from index behind onward come last and so cover the sheep.
  draw(set[PipelineSet::Cloud], 4, n.behind, n.clouds);
}

// Records the frame but does not submit it. Resources are settled first, then the data is
// uploaded, then the passes are recorded; a failed bind group ends the frame early through
// failed_frame.
std::expected<void, gpu::GpuError> Compositor::render_frame(
    const st::FrameData& frame, const BakedPlate& plate, const gpu::TextureView& target,
    std::uint32_t width, std::uint32_t height, gpu::CommandEncoder& encoder, gpu::Queue& queue) {
  gpu::Device& device = context_->device();
  // Lets finished mappings run their callbacks, so a staging slot can become Ready before upload
  // looks for one.
  device.poll();
  frame_counter_ += 1;
  // A zero size is treated as one pixel, which keeps the row arithmetic and the texture sizes
  // valid.
  const std::uint32_t W = std::max(width, 1u);
  const std::uint32_t H = std::max(height, 1u);
  report_ = FrameReport{};

  if (auto prepared = prepare_meadow(plate); !prepared) return failed_frame(prepared.error());
  report_.blades_bytes = plate.live ? plate.live->buffer.size() : no_blades_.size();
  // Null unless the plate has blades, spare_live_blades is off and the band pipelines exist. The
  // later live steps test this pointer alone.
  const LiveBladeSet* live = plate.live && !spare_live_blades && band_set_ ? &*plate.live : nullptr;
  report_.live = live != nullptr;

  // A copy, because the frame is const and several fields are filled in here.
  st::FrameUniforms u = frame.uniforms;
  const float field_rows = static_cast<float>(plate.field.height());
  if (live) {
    const float z = u.time.z, w = u.time.w;
    u.live = live->live;
    u.liveLook = {live->centre.x, live->centre.y, frame.darkening.value_or(darkening_), 1.0f};
    u.flutter = {std::sin(3 * z), std::cos(3 * z), std::sin(4 * w), std::cos(4 * w)};
    u.sway = {std::sin(2 * z), std::cos(2 * z), 0.0f, 0.0f};
    // Must be set before press_key runs, as the rectangle is part of the key.
    u.breeze = live->breeze_rect;
  }
  // counts.y is a fraction of the field height: 0.37 of 270 rows is 99.9, cut to 99 whole rows.
  // The clamp also keeps the later cast to an unsigned integer in range.
  const float sky_rows = std::clamp(std::trunc(u.counts.y * field_rows), 0.0f, field_rows);
  u.counts.z = sky_rows;
  u.counts.w = field_rows;

  SceneCounts counts;
  counts.clouds = clamp_count(frame.clouds.size(), kMaxClouds);
  // Compared in 64 bits and held to the clamped cloud count, so the clouds behind and in front
  // always split one valid range.
  counts.behind = static_cast<std::uint32_t>(std::min<std::uint64_t>(counts.clouds, frame.behind));
  counts.sheep = clamp_count(frame.sheep.size(), kMaxSheep);
  counts.sprites = clamp_count(frame.sprites.size(), kMaxSprites);
  counts.ground = static_cast<std::uint32_t>(std::min<std::uint64_t>(frame.ground, kMaxSprites));
  counts.sky_rows = static_cast<std::uint32_t>(sky_rows);
  counts.field_rows = plate.field.height();
  counts.field_width = plate.field.width();
  counts.frame_height = H;

  // Fills the blits and runs that draw_scene uses and the picture draws recorded below, so it must
  // come before upload. A sheet that fails to draw costs a warning, not the frame.
  schedule_pictures(pictures_, blits_, runs_, frame, counts.behind,
                    [&](CloudPictures& pictures, std::uint32_t sheet, float t) {
                      auto drawn = draw_sheet(pictures, device, sheet, t, frame);
                      if (!drawn) {
                        grazeling_core::log::warn(kTarget, "compositor: cloud pictures: {}",
                                                  drawn.error().message());
                      }
                    });
  const std::size_t picture_draws = std::min<std::size_t>(pictures_.draws.size(), kMaxPictureDraws);
  report_.picture_draws = static_cast<std::uint32_t>(picture_draws);

  bool press_redraw = false;
  if (live && u.pressCount.x > 0.0f) {
    press_key(u, new_press_key_);
    // prepare_meadow empties press_key_ for a new plate. A built key holds at least the breeze
    // rectangle, so it never equals an empty one and a redraw follows.
    if (new_press_key_ != press_key_) {
      press_key_.swap(new_press_key_);
      press_redraw = true;
    }
  }

  std::optional<BandRows> rows;
  if (live) {
    // The fractions depend only on the blade set, so they are computed once per blade buffer and
    // turned into rows for the current height each frame.
    if (band_rows_for_ != live->buffer.raw()) {
      band_fractions_ = band_fractions(live->records, live->runs, live->view_proj);
      band_rows_for_ = live->buffer.raw();
    }
    rows = band_rows(band_fractions_, H);
  }
  if (rows && !prepare_band(W, rows->bottom - rows->top)) rows.reset();
  // Frees the band textures once no band is drawn; prepare_derived then notices the change and
  // binds the empty view.
  if (!rows) band_.reset();
  report_.band = rows;
  if (auto prepared = prepare_derived(); !prepared) return failed_frame(prepared.error());

  // The CPU copy of the draw slots.
  std::fill(draw_slots_.begin(), draw_slots_.end(), std::byte{0});
  auto slot = [&](std::uint32_t k) -> DrawData* {
    return reinterpret_cast<DrawData*>(draw_slots_.data() + std::size_t{k} * layout_.slot_stride);
  };
  // Slot 0 serves both the band and the frame pass, and carries the band's first row, or 0 without
  // a band.
  slot(0)->map.x = rows ? static_cast<float>(rows->top) : 0.0f;
  std::uint32_t in_use = 1;
  if (live) {
    const Vec4& r = live->breeze_rect;
    const std::size_t k = std::min<std::size_t>(live->runs.size(), kMaxLiveRuns);
    for (std::size_t i = 0; i < k; ++i) {
      DrawData* d = slot(kFirstRunSlot + static_cast<std::uint32_t>(i));
      d->live.viewProj = live->view_proj;
      // Stores reciprocals of the rectangle's last two components, which must not be zero; an
      // extent of 40 becomes 0.025.
      d->live.breeze = {r.x, r.y, 1.0f / r.z, 1.0f / r.w};
      d->live.shape = {static_cast<float>(live->runs[i].segments), live->runs[i].width, 0.0f, 0.0f};
    }
    in_use = std::max<std::uint32_t>(in_use, kFirstRunSlot + static_cast<std::uint32_t>(k));
  }
  for (std::size_t j = 0; j < picture_draws; ++j) {
    DrawData* d = slot(kFirstPictureSlot + static_cast<std::uint32_t>(j));
    d->map = pictures_.draws[j].map;
    d->clock = pictures_.draws[j].clock;
  }
  // Upload sends one unbroken prefix of slots, so unused slots before the pictures go along as
  // zeroes.
  if (picture_draws > 0) in_use = kFirstPictureSlot + static_cast<std::uint32_t>(picture_draws);

  upload(frame, u, in_use, encoder, queue);

  const std::uint32_t slot0[] = {static_cast<std::uint32_t>(layout_.slot(0))};
  for (std::uint32_t sheet = 0; sheet < 2; ++sheet) {
    const PictureSheet& s = pictures_.sheets[sheet];
    bool any = false;
    for (std::size_t j = 0; j < picture_draws; ++j) any = any || pictures_.draws[j].sheet == sheet;
    // A sheet without draws this frame gets no pass and keeps its earlier content.
    if (!any || !s.texture) continue;
    gpu::RenderPass pass = encoder.begin_render_pass(
        "cloud pictures", gpu::RenderPassDesc{{gpu::ColorAttachment{&s.view, nullptr}}});
    pass.set_pipeline(picture_pipeline_);
    pass.set_bind_group(1, meadow_group_);
    for (std::size_t j = 0; j < picture_draws; ++j) {
      const PictureDraw& draw = pictures_.draws[j];
      if (draw.sheet != sheet) continue;
      const std::uint32_t offset[] = {static_cast<std::uint32_t>(
          layout_.slot(kFirstPictureSlot + static_cast<std::uint32_t>(j)))};
      pass.set_bind_group(0, buffers_group_, offset);
      const ScissorRect& r = draw.scissor;
      // WebGPU rejects a scissor that leaves the attachment. On a sheet 512 wide, x 500 with width
      // 40 is cut to width 12.
      const std::uint32_t x = std::min(r.x, s.texture.width());
      const std::uint32_t y = std::min(r.y, s.texture.height());
      pass.set_scissor(x, y, std::min(r.width, s.texture.width() - x),
                       std::min(r.height, s.texture.height() - y));
      // The first instance selects the cloud record that the vertex stage reads.
      pass.draw(4, 1, 0, static_cast<std::uint32_t>(draw.cloud));
    }
    pass.end();
  }

  // The maps must be finished before the scene passes sample them. The breeze is redrawn in each
  // live frame, the press map only when its key changed.
  if (live) {
    auto map_pass = [&](const char* label, const gpu::TextureView& view,
                        const gpu::RenderPipeline& pipeline) {
      gpu::RenderPass pass =
          encoder.begin_render_pass(label, gpu::RenderPassDesc{{gpu::ColorAttachment{&view, nullptr}}});
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, buffers_group_, slot0);
      pass.set_bind_group(1, meadow_group_);
      pass.draw(3);
      pass.end();
    };
    map_pass("breeze", breeze_view_, breeze_pipeline_);
    report_.breeze = true;
    if (press_redraw) {
      map_pass("press", press_view_, press_pipeline_);
      report_.press = true;
    }
  }

  if (live && rows) {
    const BandPipelines& b = *band_set_;
    // The entries follow the order of the PipelineSet enumerators, by which draw_scene looks them
    // up.
    const PipelineSet band_set{{&b.sky, &b.grid, &b.cloud, &b.cloud_blit, &b.sheep,
                                &b.sprite_ground, &b.sprite_stack, &b.blades}};
    // Only the resolved colour is kept; the samples and depth are discarded after the pass. Depth
    // starts at 1, the far end, so the first Less test can pass.
    gpu::RenderPassDesc desc{
        {gpu::ColorAttachment{&band_->samples_view, &band_->resolved_view, gpu::LoadOp::Clear,
                              gpu::StoreOp::Discard, gpu::Color{0, 0, 0, 1}}},
        gpu::DepthAttachment{&band_->depth_view, gpu::LoadOp::Clear, gpu::StoreOp::Discard, 1.0f}};
    gpu::RenderPass pass = encoder.begin_render_pass("frame.band", desc);
    // Row r of the band textures is row top + r of the frame.
    pass.set_viewport(0.0f, -static_cast<float>(rows->top), static_cast<float>(W),
                      static_cast<float>(H));
    bind_groups(pass, 0, derived_band_group_);
    draw_scene(pass, band_set, frame.order, counts, rows->top, rows->bottom,
               std::span<const LiveRun>(live->runs));
    pass.end();
  }

  // Both sprite entries share one pipeline, as there is no depth to test here, and the null blade
  // entry makes draw_scene skip live blades.
  const PipelineSet frame_set{{&pipelines_.sky, &pipelines_.grid, &pipelines_.cloud,
                               &pipelines_.cloud_blit, &pipelines_.sheep, &pipelines_.sprite,
                               &pipelines_.sprite, nullptr}};
  gpu::RenderPass pass = encoder.begin_render_pass(
      "frame", gpu::RenderPassDesc{{gpu::ColorAttachment{&target, nullptr, gpu::LoadOp::Clear,
                                                         gpu::StoreOp::Store, gpu::Color{0, 0, 0, 1}}}});
  bind_groups(pass, 0, derived_group_);
  if (!rows) {
    draw_scene(pass, frame_set, frame.order, counts, 0, H, std::nullopt);
    report_.scenes += 1;
  } else {
    // Either part may be empty when the band touches an edge of the frame. With 1080 rows and a
    // band from 300 to 700, the scenes cover 300 rows above and 380 below.
    if (rows->top > 0) {
      // Needed because clouds, sheep and sprites are not trimmed to the rows and would spill into
      // the band.
      pass.set_scissor(0, 0, W, rows->top);
      draw_scene(pass, frame_set, frame.order, counts, 0, rows->top, std::nullopt);
      report_.scenes += 1;
    }
    if (rows->bottom < H) {
      pass.set_scissor(0, rows->bottom, W, H - rows->bottom);
      draw_scene(pass, frame_set, frame.order, counts, rows->bottom, H, std::nullopt);
      report_.scenes += 1;
    }
    // The band pipeline has no blend, so one triangle, cut to the band's rows by the scissor,
    // replaces them with the resolved texture bound in derived_group_.
    pass.set_scissor(0, rows->top, W, rows->bottom - rows->top);
    pass.set_pipeline(pipelines_.band);
    pass.set_bind_group(0, buffers_group_, slot0);
    pass.draw(3);
  }
  pass.end();
  undrawn_ = false;
  return {};
}

}  // namespace grazeling_render
