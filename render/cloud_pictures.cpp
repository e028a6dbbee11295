/*
 * Turns the list of calm clouds into slots on a sheet texture and a list of draws, without
 * recording any GPU work itself. draw_sheet measures every slot first, because the texture must
 * fit the whole column, then keeps or remakes the texture, and last appends draws and refills the
 * placements from the same slots. sheet_matches later reads those placements to tell whether the
 * sheet still fits the calm list. Both work on the shared CloudPictures, whose calm list must be
 * filled beforehand with indices into the current frame.
 */
#include "render/cloud_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "render/fatal.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;
constexpr std::string_view kLogTarget = "grazeling_render::compositor";
constexpr std::uint32_t kSlotMargin = 3;

// Negative or not a number gives 0; saturates at the top.
std::uint32_t to_u32(float v) {
  // The negated test also catches NaN, for which every comparison is false; casting NaN to an
  // integer would be undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Compares against the maximum minus b, which cannot wrap, before adding: 4294967294 and 3 give
// 4294967295 instead of 1.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max()
                                                            : a + b;
}

void check_sheet(std::uint32_t sheet) {
  if (sheet > 1) stop_program(kLogTarget, fmt::format("picture sheet {} does not exist", sheet));
}

// An index must lie inside both lists, since draw_sheet uses it for the cloud and for its key.
// sheet_matches has only keys and passes their count twice.
void check_calm(const CloudPictures& pictures, std::size_t clouds, std::size_t keys) {
  for (std::size_t m : pictures.calm) {
    if (m >= clouds || m >= keys) {
      stop_program(kLogTarget, fmt::format("calm cloud {} outside the frame's {} clouds", m,
                                           std::min(clouds, keys)));
    }
  }
}

struct Slot {
  std::uint32_t top = 0, width = 0, height = 0;
};

}  // namespace

float picture_texel_scale(const st::FrameUniforms& uniforms) {
  if (uniforms.sunScreen.w > 0.5f) return std::min(1024.0f / uniforms.viewport.y, 1.0f);
  return 1.0f;
}

std::expected<void, gpu::GpuError> draw_sheet(CloudPictures& pictures, gpu::Device& device,
                                              std::uint32_t sheet, float t_s,
                                              const st::FrameData& frame) {
  check_calm(pictures, frame.clouds.size(), frame.cloud_keys.size());
  const float k = picture_texel_scale(frame.uniforms);

  std::vector<Slot> slots;
  // Starting at 1 keeps the width above zero when no cloud is calm.
  std::uint32_t sheet_w = 1;
  std::uint32_t sheet_h = 0;
  for (std::size_t m : pictures.calm) {
    const grazeling_core::Vec4& rect = frame.clouds[m].rect;
    Slot slot;
    slot.top = sheet_h;
    // The slot starts one texel before the floored corner, so three extra texels cover that one,
    // the fraction lost by flooring and one beyond the far edge. At scale 1, x from 10.25 to
    // 110.75 gives 101 + 3 = 104 texels, covering 9 to 113.
    slot.width = saturating_add(to_u32(std::ceil((rect.z - rect.x) * k)), kSlotMargin);
    slot.height = saturating_add(to_u32(std::ceil((rect.w - rect.y) * k)), kSlotMargin);
    sheet_w = std::max(sheet_w, slot.width);
    sheet_h = saturating_add(sheet_h, slot.height);
    slots.push_back(slot);
  }

  check_sheet(sheet);
  PictureSheet& s = pictures.sheets[sheet];
  s.texel_scale = k;

  // Computed in 64 bits so that doubling cannot wrap.
  std::uint64_t tall_limit = 2ull * sheet_h + 256;
  bool keep = static_cast<bool>(s.texture) && s.texture.width() >= sheet_w &&
              s.texture.height() >= sheet_h && s.texture.height() <= tall_limit;
  if (!keep) {
    // Multiples of 64 wide and of 128 tall, with 128 to 255 rows to grow into, so that small
    // changes of the clouds keep the texture.
    std::uint64_t width = (std::uint64_t{sheet_w} + 63) / 64 * 64;
    std::uint64_t height = (std::uint64_t{sheet_h} + 255) & ~std::uint64_t{127};
    auto clamp32 = [](std::uint64_t v) {
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
    };
    // The old texture goes before the new one is made, and the generation rises even if creation
    // fails, because the old texture is gone either way. The new pair is stored only once both
    // exist, so a sheet never has a texture without a view.
    s.view.reset();
    s.texture.reset();
    s.placements.clear();
    pictures.generation += 1;
    auto texture = device.create_texture(
        "cloud pictures",
        gpu::TextureDesc{{clamp32(width), clamp32(height), 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                         gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment});
    if (!texture) return std::unexpected(texture.error());
    auto view = texture->create_view("cloud pictures");
    if (!view) return std::unexpected(view.error());
    s.texture = std::move(*texture);
    s.view = std::move(*view);
  }

  s.placements.clear();
  s.time = t_s;
  // Moves the frame's churn clock on to the sheet's time at 0.012 per second: clock 2 at 10 s
  // becomes 2.0012 for a sheet at 10.1 s.
  const float clock = frame.uniforms.time.y + (t_s - frame.uniforms.time.x) * 0.012f;
  // Uses the texture's real size, which can exceed the column's when an older texture was kept.
  const float map_z = 2.0f * k / static_cast<float>(s.texture.width());
  const float map_w = 2.0f * k / static_cast<float>(s.texture.height());
  for (std::size_t i = 0; i < pictures.calm.size(); ++i) {
    std::size_t m = pictures.calm[i];
    const st::CloudInstance& cloud = frame.clouds[m];
    const Slot& slot = slots[i];
    float u = std::floor(cloud.rect.x * k);
    float v = std::floor(cloud.rect.y * k);
    grazeling_core::Vec2 position{(u - 1.0f) / k, (v - 1.0f) / k};
    // Taking the slot's top, in screen pixels, off the position makes (point - map.xy) * k the
    // texel on the whole sheet rather than within the slot.
    float top = static_cast<float>(slot.top) / k;
    pictures.draws.push_back(PictureDraw{{0, slot.top, slot.width, slot.height},
                                         {position.x, position.y - top, map_z, map_w},
                                         {clock, 0.0f, 0.0f, 0.0f},
                                         sheet,
                                         m});
    s.placements[frame.cloud_keys[m].cloud] = PicturePlacement{
        frame.cloud_keys[m].key, position, {cloud.origin.x, cloud.origin.y}, {0.0f, top}};
  }
  return {};
}

bool sheet_matches(const CloudPictures& pictures, std::uint32_t sheet,
                   std::span<const st::CloudKey> keys) {
  check_sheet(sheet);
  check_calm(pictures, keys.size(), keys.size());
  const PictureSheet& s = pictures.sheets[sheet];
  // Equal counts rule out leftover clouds, so the loop need only look up the calm ones. Two calm
  // entries with the same cloud id share one placement and therefore never match.
  if (!s.texture || s.placements.size() != pictures.calm.size()) return false;
  for (std::size_t m : pictures.calm) {
    auto found = s.placements.find(keys[m].cloud);
    if (found == s.placements.end() || found->second.key != keys[m].key) return false;
  }
  return true;
}

}  // namespace grazeling_render
