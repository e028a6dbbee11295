/*
 * Bakes a plate on the GPU in many small submissions sized to a time budget. Each step() encodes
 * the piece of work named by the current position, waits for it, then moves the position and
 * adapts the number of blades in the next slice to the measured time. The stages run in a fixed
 * order: light map bands, shadow cascades, live blades, scene passes that are accumulated, resolve
 * bands, mips. create() builds the GPU objects the steps share, and finish() moves the results
 * out, so it comes last. Positions, quotas and progress are computed by free functions that need
 * no device.
 */
#include "render/baker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/bake_uniforms.h"
#include "render/live_blades.h"
#include "render/plate_textures.h"
#include "render/shader_modules.h"

namespace grazeling_render {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kDefaultBudget{60};

// Rounds up and never gives 0, because a slice of 0 blades would not advance: 0 gives 1, 5 gives
// 2, 8 gives 2. The sum is made in 64 bits so that totals near 2^32 do not wrap.
std::uint32_t ceil_quarter(std::uint32_t total) {
  return std::max<std::uint32_t>(static_cast<std::uint32_t>((std::uint64_t{total} + 3) / 4), 1u);
}

// The span points into the record, so a temporary may be passed only if its bytes are used within
// the same full expression.
template <class T>
std::span<const std::byte> bytes_of(const T& record) {
  return std::as_bytes(std::span(&record, 1));
}

}  // namespace

// Accepts decimal digits with one optional plus in front. A missing value or other text, such as
// "+", "-5" or "60ms", gives the default, while "0" is taken as a budget of zero.
std::chrono::milliseconds bake_budget(const std::optional<std::string>& value) {
  if (!value) return kDefaultBudget;
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultBudget;
  std::uint64_t ms = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultBudget;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Asks before multiplying whether ms * 10 + digit would pass the 64-bit maximum. Such a number
    // gives the default, whereas one that fits but is longer than kLongestBudget is cut to that
    // limit below.
    if (ms > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultBudget;
    ms = ms * 10 + digit;
  }
  // A step of more than an hour is no budget anyone means, and the quota's arithmetic in
  // nanoseconds (three budgets at once) must not overflow.
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(std::min<std::uint64_t>(ms, kLongestBudget.count())));
}

// A band holds about 2^20 pixels: width 1920 gives 1048576 / 1920 = 546 rows, and width 100000
// gives 10, raised to 16. Zero sizes count as 1, which keeps the division valid.
std::uint32_t resolve_band_rows(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = std::max(width, 1u);
  const std::uint32_t h = std::max(height, 1u);
  // Must return before the clamp, whose lower bound of 16 may not exceed its upper bound h.
  if (h < 16) return h;
  return std::clamp<std::uint32_t>(1048576u / w, 16u, h);
}

// Steers the time of a submission towards the budget. With 60 ms, a full slice under 30 ms doubles
// the quota, one over 90 ms shrinks it, and the range between leaves it alone, so the quota does
// not swing at each small change.
std::uint32_t adapted_quota(std::uint32_t quota, std::uint32_t total, std::uint32_t work,
                            std::chrono::nanoseconds elapsed, std::chrono::nanoseconds budget) {
  // A step without blades, or a last slice shorter than the quota, says nothing about how long a
  // full slice takes.
  if (work == 0 || work < quota) return quota;
  // The larger of 1024 blades and 1/256 of the total, but never more than there are: a total of
  // 1000000 gives 3906, a total of 500 gives 500. This keeps a slow device from cutting a pass
  // into ever smaller slices.
  const std::uint32_t floor = std::min(total, std::max(1024u, total >> 8));
  if (elapsed * 2 > budget * 3) {
    const double scaled = static_cast<double>(quota) *
                          std::chrono::duration<double>(budget).count() /
                          std::chrono::duration<double>(elapsed).count();
    const double clamped = std::clamp(scaled, 0.0, 4294967295.0);
    const auto shrunk = static_cast<std::uint32_t>(clamped);
    // One slow step takes the quota down to an eighth at most: 80000 blades in 1200 ms against 60
    // ms scale to 4000, but the result is 10000.
    return std::max({shrunk, quota >> 3, floor});
  }
  if (elapsed * 2 < budget) {
    // Doubled in 64 bits, since a quota above 2^31 would wrap and come out small.
    const std::uint64_t doubled = std::min<std::uint64_t>(std::uint64_t{quota} * 2, 0xFFFFFFFFu);
    return std::min(total, static_cast<std::uint32_t>(doubled));
  }
  return quota;
}

// Divides the bake into passes + 5 units: one for the light map, three for the shadow cascades,
// one for each scene pass and one for the resolve. With 64 passes there are 69 units, so halfway
// through the scene pass with index 10 the result is (10 + 4 + 0.5) / 69, about 0.21.
float bake_progress(const BakePosition& at, std::uint32_t passes, std::uint32_t total,
                    std::uint32_t band_rows, std::uint32_t height) {
  // p = 0 renders one pass too, and counts as one.
  const double p = std::max(passes, 1u);
  const double units = p + 5.0;
  const double blades = total == 0 ? 1.0 : static_cast<double>(total);
  // Mips and Done keep this value and report 1, so a progress of 1 does not yet mean that the bake
  // is done.
  double done = units;
  switch (at.stage) {
    case BakeStage::LightMap: done = at.sub / 16.0; break;
    case BakeStage::Shadows: done = at.sub + 1.0 + at.index / blades; break;
    case BakeStage::LiveBlades: done = 4.0; break;
    case BakeStage::Scene: done = at.pass + 4.0 + at.sub / blades; break;
    case BakeStage::Resolve:
      done = p + 4.0 + static_cast<double>(band_rows) * at.sub / std::max(height, 1u);
      break;
    case BakeStage::Mips:
    case BakeStage::Done: break;
  }
  return static_cast<float>(std::min(done / units, 1.0));
}

// Half the plate's size, rounded up, with three levels at most: 1921 x 1080 gives 961 x 540, whose
// full chain of 10 levels is cut to 3, and 2 x 2 gives 1 x 1 with one level. The third level is
// what the mips stage copies into the field texture.
FieldSize plate_aux_size(std::uint32_t plate_width, std::uint32_t plate_height) {
  const std::uint32_t w = (plate_width + 1) >> 1, h = (plate_height + 1) >> 1;
  const auto levels = static_cast<std::uint32_t>(std::bit_width(std::max({w, h, 1u})));
  return {w, h, std::min(levels, 3u)};
}

// Returns the blade after the last one of the slice. In the shadow stage `sub` names the cascade
// and `index` the first blade; in the scene stage `sub` itself is the first blade. The 64-bit sum
// keeps start plus quota from wrapping before it is cut to the total.
std::uint32_t slice_end(const BakePosition& at, std::uint32_t quota, const BakeShape& shape) {
  const std::uint32_t start = at.stage == BakeStage::Shadows ? at.index : at.sub;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(shape.total, std::uint64_t{start} + quota));
}

// Works out where the bake goes after the step at `at`. It needs the quota that encode() cut the
// slice with, or blades would be left out or drawn twice. With 10 blades, 2 passes and a quota of
// 4, the scene stage visits blades 0, 4 and 8 of pass 0, then the same of pass 1, then the resolve
// follows.
BakePosition next_position(const BakePosition& at, std::uint32_t quota, const BakeShape& shape) {
  switch (at.stage) {
    case BakeStage::LightMap:
      return at.sub + 1 < kLightMapBands ? BakePosition{BakeStage::LightMap, at.sub + 1}
                                         : BakePosition{BakeStage::Shadows, 0, 0};
    case BakeStage::Shadows:
      if (std::uint64_t{at.index} + quota < shape.total) {
        return {BakeStage::Shadows, at.sub, slice_end(at, quota, shape)};
      }
      return at.sub + 1 >= kShadowCascades ? BakePosition{BakeStage::LiveBlades}
                                           : BakePosition{BakeStage::Shadows, at.sub + 1, 0};
    // The shape is not looked at here, so step_live_blades() may pass an empty one.
    case BakeStage::LiveBlades:
      return {BakeStage::Scene, 0, 0, 0};
    case BakeStage::Scene: {
      const std::uint32_t end = slice_end(at, quota, shape);
      if (end < shape.total) return {BakeStage::Scene, end, 0, at.pass};
      // The pass count is compared only after a pass has ended, so a count of 0 still renders pass
      // 0, as bake_progress() assumes.
      return at.pass + 1 < shape.passes ? BakePosition{BakeStage::Scene, 0, 0, at.pass + 1}
                                         : BakePosition{BakeStage::Resolve, 0};
    }
    case BakeStage::Resolve:
      // Height 1080 in bands of 546 rows takes two steps: after band 0, 546 is below 1080 and band
      // 1 follows; after that, 1092 is not.
      return (std::uint64_t{at.sub} + 1) * shape.band_rows < shape.height
                 ? BakePosition{BakeStage::Resolve, at.sub + 1}
                 : BakePosition{BakeStage::Mips};
    case BakeStage::Mips:
    case BakeStage::Done:
      break;
  }
  return {BakeStage::Done};
}

// Finds the rows of the blade fan that overlap the live zone, as a half-open range from first to
// end. Without a live zone the range is empty; the negated comparison also sends a NaN that way.
FanRows live_fan_rows(const BakeUniforms& u) {
  if (!(u.live.w > 0.0f)) return {};
  const float rn = u.dist.w, d0 = u.dist.x, rf = u.dist.y;
  // The radial mass out to r: the inverse of the blades' placement.
  auto mass = [&](float r) {
    // Grows with r squared up to d0 and in a straight line beyond, and both branches agree at d0.
    // With rn = 1, d0 = 3 and rf = 7 the whole is 4 + 12 = 16, and r = 5 gives 4 + 6 = 10, so
    // 10/16 of the rows lie within 5.
    return r < d0 ? (r * r - rn * rn) / 2.0f : (d0 * d0 - rn * rn) / 2.0f + d0 * (r - d0);
  };
  const float all = (d0 * d0 - rn * rn) / 2.0f + d0 * (rf - d0);
  const float rows = static_cast<float>(BakeGrid::kBladeRows);
  // Both ends are rounded outwards and moved one row further, which leaves a margin for blades at
  // the border. The limits are applied while the values are floats, because converting a negative
  // float to unsigned is undefined.
  const float first = std::max(std::floor(rows * mass(u.live.x) / all) - 1.0f, 0.0f);
  const float end = std::clamp(std::ceil(rows * mass(u.live.w) / all) + 1.0f, 0.0f, rows);
  // Keeps end from falling below first, so that end - first cannot wrap in unsigned arithmetic.
  return {static_cast<std::uint32_t>(first), std::max(static_cast<std::uint32_t>(end),
                                                      static_cast<std::uint32_t>(first))};
}

// Counts the records the live stage has room for: the rows of the live zone times the blades in a
// row. The result is 0 when there is no live zone.
std::uint32_t live_blade_capacity(const PlateSpec& plate_spec,
                                  const grazeling_core::scene::ScenePreset& preset) {
  // step_live_blades() passes a spec that is already raised, so its row count agrees with this one
  // only as long as raising twice changes nothing more.
  const PlateSpec raised = raised_spec(plate_spec);
  const grazeling_core::scene::SceneLook look =
      grazeling_core::scene::scene_look(plate_aspect(raised), preset);
  const FanRows rows = live_fan_rows(bake_uniforms(raised, preset, look, true, 0));
  const std::uint64_t n = std::uint64_t{rows.end - rows.first} * bake_grid(raised).blade_columns;
  // Keeps the byte size within 32 bits: at 40 bytes a record, no more than 107374182 records.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu / kLiveBladeBytes));
}

std::expected<std::vector<std::byte>, std::string> map_read_buffer(gpu::Device& device,
                                                                   gpu::Buffer& buffer) {
  (void)device;  // the buffer maps and waits through the device it was made on
  if (auto mapped = buffer.map(gpu::MapMode::Read); !mapped) {
    return std::unexpected(mapped.error().message());
  }
  const std::span<const std::byte> range = buffer.const_mapped_range(0, gpu::kWholeSize);
  // Copied before unmap(), since the mapped range may not be read afterwards.
  std::vector<std::byte> bytes(range.begin(), range.end());
  buffer.unmap();
  return bytes;
}

// Fails with the first GPU error, so a Baker that is returned has the resources its steps rely on.
// The spec, preset and look are set before make_resources(), which reads them for texture sizes
// and uniforms.
std::expected<Baker, gpu::GpuError> Baker::create(
    std::shared_ptr<GpuContext> gpu, const PlateSpec& plate_spec,
    const grazeling_core::scene::ScenePreset& preset,
    const grazeling_core::lang::EnvironmentReader& environment) {
  Baker b;
  b.gpu_ = std::move(gpu);
  b.spec_ = raised_spec(plate_spec);
  b.preset_ = preset;
  b.look_ = grazeling_core::scene::scene_look(plate_aspect(b.spec_), preset);
  const BakeGrid grid = bake_grid(b.spec_);
  b.blade_columns_ = grid.blade_columns;
  // The grid counts in 64 bits while positions and draws use 32, so larger counts are held at the
  // maximum instead of wrapping.
  b.flowers_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(grid.flowers(), 0xFFFFFFFFu));
  b.total_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(grid.total_blades(), 0xFFFFFFFFu));
  if (auto made = b.make_resources(); !made) return std::unexpected(made.error());
  b.band_rows_ = resolve_band_rows(b.spec_.width, b.spec_.height);
  // The speed of the device is not known yet, so the bake starts with a quarter of the blades and
  // lets the measured times correct it.
  b.quota_ = ceil_quarter(b.total_);
  // An empty reader is treated like an unset variable.
  b.budget_ = bake_budget(environment ? environment("GRAZELING_BAKE_TARGET_MS") : std::nullopt);
  const ResolveUniforms resolve = resolve_uniforms(b.spec_, preset, b.look_);
  // Written once: the resolve bands share these values, and no later step changes the buffer.
  b.gpu_->queue().write_buffer(b.resolve_, 0, bytes_of(resolve));
  return b;
}

// Creates things in the order of their dependencies: textures, then their views, then pipelines
// and buffers, and last the bind groups that tie them together. It stops at the first failure, and
// create() then drops the half-built baker.
std::expected<void, gpu::GpuError> Baker::make_resources() {
  gpu::Device& device = gpu_->device();
  const std::uint32_t w = spec_.width, h = spec_.height;
  const auto sampled = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
  auto texture = [&](std::string_view label, std::uint32_t tw, std::uint32_t th,
                     gpu::TextureFormat format, gpu::TextureUsage usage, std::uint32_t levels,
                     gpu::Texture& slot) -> std::expected<void, gpu::GpuError> {
    gpu::TextureDesc desc{{tw, th, 1}, format, usage};
    desc.mip_level_count = levels;
    auto made = device.create_texture(label, desc);
    if (!made) return std::unexpected(made.error());
    slot = std::move(*made);
    return {};
  };
  auto view = [](const gpu::Texture& t, std::string_view label, gpu::TextureView& slot,
                 std::uint32_t levels = gpu::kAllLevels) -> std::expected<void, gpu::GpuError> {
    gpu::TextureViewDesc desc;
    desc.mip_level_count = levels;
    auto made = t.create_view(label, desc);
    if (!made) return std::unexpected(made.error());
    slot = std::move(*made);
    return {};
  };
// Leaves make_resources() with the error if the expression failed. The do-while makes it one
// statement, and the macro is undefined again at the end of the function.
#define GRAZELING_BAKE_TRY(expr)                            \
  do {                                                      \
    if (auto done_ = (expr); !done_) return std::unexpected(done_.error()); \
  } while (false)
  GRAZELING_BAKE_TRY(texture("bake.passColor", w, h, gpu::TextureFormat::Rgba16Float, sampled, 1, pass_color_));
  GRAZELING_BAKE_TRY(texture("bake.passAux", w, h, gpu::TextureFormat::Rgba16Float, sampled, 1, pass_aux_));
  GRAZELING_BAKE_TRY(texture("bake.depth", w, h, gpu::TextureFormat::Depth32Float,
                             gpu::TextureUsage::RenderAttachment, 1, depth_));
  GRAZELING_BAKE_TRY(texture("bake.accum", w, h, gpu::TextureFormat::Rgba16Float, sampled, 1, accum_));
  {
    auto plate = create_plate_texture(*gpu_, w, h);
    if (!plate) return std::unexpected(plate.error());
    plate_ = std::move(*plate);
    auto field = create_field_texture(*gpu_, w, h);
    if (!field) return std::unexpected(field.error());
    field_ = std::move(*field);
  }
  const FieldSize aux = plate_aux_size(w, h);
  // Needs CopySrc besides the usual usages because its level 2 is later copied into the field
  // texture.
  GRAZELING_BAKE_TRY(texture("plate.aux", aux.width, aux.height, gpu::TextureFormat::Rgba16Float,
                             gpu::TextureUsage::CopySrc | sampled, aux.mip_levels, aux_));
  for (std::uint32_t c = 0; c < kShadowCascades; ++c) {
    const std::string label = "bake.shadow" + std::to_string(c);
    GRAZELING_BAKE_TRY(texture(label, kShadowMapSize, kShadowMapSize, gpu::TextureFormat::Depth16Unorm,
                               sampled, 1, shadow_[c]));
    GRAZELING_BAKE_TRY(view(shadow_[c], label, shadow_views_[c]));
  }
  GRAZELING_BAKE_TRY(texture("bake.lightMap", kLightMapWidth, kLightMapHeight,
                             gpu::TextureFormat::Rg16Float, sampled, 1, light_map_));
  GRAZELING_BAKE_TRY(view(pass_color_, "bake.passColor", pass_color_view_));
  GRAZELING_BAKE_TRY(view(pass_aux_, "bake.passAux", pass_aux_view_));
  GRAZELING_BAKE_TRY(view(depth_, "bake.depth", depth_view_));
  GRAZELING_BAKE_TRY(view(accum_, "bake.accum", accum_view_));
  // Restricted to level 0 because it serves as a render target when passes are accumulated, and a
  // target covers a single level. The lower levels are filled in the mips stage.
  GRAZELING_BAKE_TRY(view(aux_, "plate.aux", aux_level0_view_, 1));
  GRAZELING_BAKE_TRY(view(light_map_, "bake.lightMap", light_map_view_));

  auto bake_module = make_shader_module(*gpu_, "bake", kBakeModules);
  if (!bake_module) return std::unexpected(bake_module.error());
  bake_module_ = std::move(*bake_module);
  auto live_module = make_shader_module(*gpu_, "live_bake", kLiveBakeModules);
  if (!live_module) return std::unexpected(live_module.error());
  live_module_ = std::move(*live_module);
  auto passes = BakePasses::create(device, bake_module_);
  if (!passes) return std::unexpected(passes.error());
  passes_.emplace(std::move(*passes));

  auto kernel = LiveKernel::create(device, live_module_);
  if (!kernel) return std::unexpected(kernel.error());
  live_kernel_.emplace(std::move(*kernel));

  // The buffer starts with the values of pass 0 because the light map, shadow and live stages read
  // it before the first scene slice writes it.
  const BakeUniforms first = bake_uniforms(spec_, preset_, look_, true, 0);
  auto uniforms = device.create_buffer_with_data(
      "bake.uniforms", gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, bytes_of(first));
  if (!uniforms) return std::unexpected(uniforms.error());
  uniforms_ = std::move(*uniforms);
  auto resolve = device.create_buffer(
      "bake.resolve", gpu::BufferDesc{kResolveUniformsBufferBytes,
                                      gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  if (!resolve) return std::unexpected(resolve.error());
  resolve_ = std::move(*resolve);

  const BakePasses& p = *passes_;
  auto group = [](std::expected<gpu::BindGroup, gpu::GpuError> made,
                  gpu::BindGroup& slot) -> std::expected<void, gpu::GpuError> {
    if (!made) return std::unexpected(made.error());
    slot = std::move(*made);
    return {};
  };
  // Written out for three cascades. A larger kShadowCascades would need more entries here, or the
  // rest of the pointers would be null.
  const std::array<const gpu::TextureView*, kShadowCascades> shadow_views = {
      &shadow_views_[0], &shadow_views_[1], &shadow_views_[2]};
  GRAZELING_BAKE_TRY(group(p.scene_group(device, uniforms_, shadow_views, light_map_view_), scene_group_));
  GRAZELING_BAKE_TRY(group(p.u_group(device, uniforms_), u_group_));
  GRAZELING_BAKE_TRY(group(p.accum_group(device, "bake.accumColor", pass_color_view_), accum_color_group_));
  GRAZELING_BAKE_TRY(group(p.accum_group(device, "bake.accumAux", pass_aux_view_), accum_aux_group_));
  GRAZELING_BAKE_TRY(group(p.resolve_group(device, accum_view_, aux_level0_view_, resolve_), resolve_group_));
  GRAZELING_BAKE_TRY(group(live_kernel_->uniforms_group(device, uniforms_, shadow_views,
                                                       p.comparison_sampler()),
                           live0_group_));
  for (std::uint32_t c = 0; c < kShadowCascades; ++c) {
    // One buffer per cascade, filled at creation and never written again, which is why it has no
    // CopyDst usage.
    auto buffer = device.create_buffer_with_data("bake.shadowPass", gpu::BufferUsage::Uniform,
                                                 bytes_of(shadow_pass(c)));
    if (!buffer) return std::unexpected(buffer.error());
    shadow_pass_[c] = std::move(*buffer);
    GRAZELING_BAKE_TRY(group(p.shadow_pass_group(device, shadow_pass_[c]), shadow_pass_groups_[c]));
  }
#undef GRAZELING_BAKE_TRY
  auto mips = MipChain::create(device, bake_module_);
  if (!mips) return std::unexpected(mips.error());
  mips_.emplace(std::move(*mips));
  return {};
}

float Baker::progress() const {
  return bake_progress(at_, spec_.passes, total_, band_rows_, spec_.height);
}

// Consumes the encoder and blocks until the queue is idle. The time includes finishing and
// submitting the commands, not just the GPU's work, and only a submission that succeeded is added
// to the counters.
std::expected<std::chrono::nanoseconds, std::string> Baker::submit_and_wait(
    gpu::CommandEncoder encoder) {
  const Clock::time_point start = Clock::now();
  auto commands = encoder.finish("bake");
  if (!commands) return std::unexpected(commands.error().message());
  if (auto submitted = gpu_->queue().submit(std::move(*commands)); !submitted) {
    return std::unexpected(submitted.error().message());
  }
  // Without a time-out, as the GPU layer waits; work of other threads on the shared queue
  // only lengthens the measured time.
  if (auto waited = gpu_->queue().wait_idle(); !waited) {
    return std::unexpected(waited.error().message());
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  total_wait_ += elapsed;
  ++submissions_;
  return elapsed;
}

// Records the commands of one step and leaves the position as it is. `work` becomes the number of
// blades in the slice; other stages leave it at the caller's 0, which tells adapted_quota() not to
// draw conclusions from their time.
std::expected<void, std::string> Baker::encode(gpu::CommandEncoder& encoder, std::uint32_t& work) {
  const BakePasses& p = *passes_;
  gpu::Device& device = gpu_->device();
  const BakeShape shape{total_, spec_.passes, band_rows_, spec_.height};
  switch (at_.stage) {
    case BakeStage::LightMap:
      p.encode_light_map_band(encoder, light_map_view_, kLightMapWidth, kLightMapHeight, u_group_,
                              at_.sub);
      break;
    case BakeStage::Shadows: {
      const std::uint32_t end = slice_end(at_, quota_, shape);
      p.encode_shadow_slice(encoder, shadow_views_[at_.sub], u_group_, shadow_pass_groups_[at_.sub],
                            at_.index, end);
      work = end - at_.index;
      break;
    }
    case BakeStage::Scene: {
      const std::uint32_t end = slice_end(at_, quota_, shape);
      // The uniforms depend on the pass and not on the slice, so the first slice writes them and
      // the others reuse them. No earlier submission can still be reading the buffer, because each
      // step waits for its own.
      if (at_.sub == 0) {
        const BakeUniforms u = bake_uniforms(spec_, preset_, look_, true, at_.pass);
        gpu_->queue().write_buffer(uniforms_, 0, bytes_of(u));
      }
      p.encode_scene_slice(encoder, SceneTargets{&pass_color_view_, &pass_aux_view_, &depth_view_},
                           scene_group_, SceneSlice{at_.sub, end, total_, flowers_});
      work = end - at_.sub;
      // A pass is added to the accumulation only when its last slice is drawn; doing so earlier
      // would mix in an incomplete picture. With no blades at all the condition holds at once, so
      // the empty pass still counts.
      if (end >= total_) {
        p.accumulate(encoder, at_.pass, accum_view_, accum_color_group_);
        p.accumulate(encoder, at_.pass, aux_level0_view_, accum_aux_group_);
      }
      break;
    }
    case BakeStage::Resolve: {
      auto plate_view = plate_.create_view("plate");
      if (!plate_view) return std::unexpected(plate_view.error().message());
      p.encode_resolve_band(encoder, *plate_view, resolve_group_, at_.sub, band_rows_,
                            spec_.width, spec_.height);
      break;
    }
    case BakeStage::Mips:
      // The order matters: the levels of aux are generated first, then level 2 is copied into
      // level 0 of the field, then the field's own levels are made from that.
      if (auto made = mips_->generate(device, encoder, aux_, 0, aux_.mip_level_count()); !made) {
        return std::unexpected(made.error().message());
      }
      // A tiny plate has fewer than three aux levels and thus no level 2 to copy; the field is
      // then not written here.
      if (aux_.mip_level_count() >= 3) {
        encoder.copy_texture_to_texture(gpu::TextureCopy{&aux_, 2}, gpu::TextureCopy{&field_, 0},
                                        gpu::Extent3D{field_.width(), field_.height(), 1});
        if (auto made = generate_field_mips(*mips_, device, encoder, field_); !made) {
          return std::unexpected(made.error().message());
        }
      }
      break;
    case BakeStage::LiveBlades:
    case BakeStage::Done:
      break;
  }
  return {};
}

// Does one bounded piece of work and blocks until the GPU has finished it. After an error neither
// the position nor the quota has moved, and a call after Done does nothing.
std::expected<void, std::string> Baker::step() {
  if (at_.stage == BakeStage::Done) return {};
  if (at_.stage == BakeStage::LiveBlades) return step_live_blades();
  gpu::CommandEncoder encoder = gpu_->device().create_command_encoder("bake");
  std::uint32_t work = 0;
  if (auto encoded = encode(encoder, work); !encoded) return encoded;
  auto elapsed = submit_and_wait(std::move(encoder));
  if (!elapsed) return std::unexpected(elapsed.error());
  // The position moves with the quota the step was cut with.
  const BakePosition next =
      next_position(at_, quota_, BakeShape{total_, spec_.passes, band_rows_, spec_.height});
  quota_ = adapted_quota(quota_, total_, work, *elapsed, budget_);
  at_ = next;
  return {};
}

// Has the live kernel write its records into a storage buffer, copies them to a second buffer that
// can be mapped, and builds the live set from the bytes read back. Two buffers are needed because
// a mappable one may serve only as a copy target. The chunks share one submission, whose time does
// not affect the quota.
std::expected<void, std::string> Baker::step_live_blades() {
  gpu::Device& device = gpu_->device();
  const BakeUniforms u = bake_uniforms(spec_, preset_, look_, true, 0);
  const FanRows rows = live_fan_rows(u);
  const std::uint32_t n = live_blade_capacity(spec_, preset_);
  // With no candidates, live_ stays empty and the stage passes without a submission.
  if (n > 0) {
    const std::uint64_t bytes = std::uint64_t{n} * kLiveBladeBytes;
    auto raw = device.create_buffer("bake.liveRaw", gpu::BufferDesc{bytes, gpu::BufferUsage::Storage |
                                                                               gpu::BufferUsage::CopySrc});
    if (!raw) return std::unexpected(raw.error().message());
    auto read = device.create_buffer("bake.liveRead", gpu::BufferDesc{bytes, gpu::BufferUsage::MapRead |
                                                                                gpu::BufferUsage::CopyDst});
    if (!read) return std::unexpected(read.error().message());
    gpu::CommandEncoder encoder = device.create_command_encoder("bake");
    for (std::uint32_t s = 0; s < n; s += kLiveChunkBlades) {
      const std::uint32_t count = std::min(n - s, kLiveChunkBlades);
      // The first value counts blades over the whole fan, the last counts from the start of the
      // live rows. With 100 columns, first row 20 and s = 50, they are 2050 and 50.
      const LiveRange range{{static_cast<float>(blade_columns_ * rows.first + s),
                             static_cast<float>(count), static_cast<float>(blade_columns_),
                             static_cast<float>(s)},
                            preset_.grade};
      if (auto encoded = live_kernel_->encode(device, encoder, live0_group_, *raw, range); !encoded) {
        return std::unexpected(encoded.error().message());
      }
    }
    encoder.copy_buffer_to_buffer(*raw, 0, *read, 0, bytes);
    auto waited = submit_and_wait(std::move(encoder));
    if (!waited) return std::unexpected(waited.error());
    auto records = map_read_buffer(device, *read);
    if (!records) return std::unexpected(records.error());
    live_ = build_live_blade_set(device, keep_live_records(*records, n), spec_, preset_);
  }
  // The quota was tuned on shadow slices, which say little about the cost of scene slices. If fast
  // shadows had raised it to the total, the scene would start with a quarter again; a smaller
  // quota is kept.
  quota_ = std::min(quota_, ceil_quarter(total_));
  at_ = next_position(at_, quota_, BakeShape{});
  return {};
}

// To be called once the bake is done, and only once, as it empties the baker. Both views are made
// before anything is moved, so a failure leaves the textures where they were.
std::expected<BakedPlate, std::string> Baker::finish() && {
  BakedPlate out;
  auto plate_view = plate_.create_view("plate");
  if (!plate_view) return std::unexpected(plate_view.error().message());
  auto field_view = field_.create_view("plate.field");
  if (!field_view) return std::unexpected(field_view.error().message());
  out.plate = std::move(plate_);
  out.plate_view = std::move(*plate_view);
  out.field = std::move(field_);
  out.field_view = std::move(*field_view);
  out.live = std::move(live_);
  return out;
}

}  // namespace grazeling_render
