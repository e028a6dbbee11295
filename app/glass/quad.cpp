/*
 * Turns one glass element into the uniform record the shader reads, and supplies the drop grouping
 * and scissor arithmetic that go with it. build_quad starts from a zeroed record, fills in target,
 * kind and backdrop, then branches on the variant; a branch can decline, and the element then
 * yields no quad. Text layers are read only for their size, and no state is kept between calls. A
 * list of more than kMaxDrops drops has to go through chunk_drops first, because a single quad
 * takes only the leading ones.
 */
#include "app/glass/quad.h"

#include <algorithm>
#include <cmath>

namespace grazeling::glass {
namespace {

Vec4 as_vec(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Without a layer the position is dropped as well, so the whole vector is zero whatever x and y
// hold.
Vec4 as_vec(const LayerAt& t) {
  if (t.layer == nullptr) return {};
  return {t.x, t.y, static_cast<float>(t.layer->width), static_cast<float>(t.layer->height)};
}

Vec4 grown(const Rect& r, float by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

bool fill_drops(const GlassDrops& drops, const QuadTarget& target, Quad& q) {
  // With no drops the box below would stay at its infinite starting values.
  if (drops.drops.empty()) return false;
  // The record's arrays hold kMaxDrops entries, so later drops are neither copied nor allowed to
  // widen the box.
  const std::size_t count = std::min(drops.drops.size(), kMaxDrops);
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (std::size_t i = 0; i < count; ++i) {
    const DropRecord& d = drops.drops[i];
    q.drops[i] = {d.x, d.y, d.radius, d.opacity};
    q.drop_tint[i] = {srgb_to_linear(d.tint[0]), srgb_to_linear(d.tint[1]),
                      srgb_to_linear(d.tint[2]), d.tint_amount};
    q.drop_icon[i] = {static_cast<float>(d.icon), 0, 0, 0};
    left = std::min(left, d.x - d.radius);
    top = std::min(top, d.y - d.radius);
    right = std::max(right, d.x + d.radius);
    bottom = std::max(bottom, d.y + d.radius);
  }
  q.misc[1] = static_cast<std::uint32_t>(count);
  q.style.z = drops.merge > kMinMerge ? drops.merge : kMinMerge;
  // This takes the merge distance as given, not the floored one. Merge 20 at 1.5 pixels per DIP
  // gives 5 + 18 = 23 pixels on each side.
  const float grow = 0.25f * drops.merge + 12.0f * target.pixels_per_dip;
  q.rect = {left - grow, top - grow, right - left + 2 * grow, bottom - top + 2 * grow};
  return true;
}

}  // namespace

// The variant's alternatives stand in the order of the kinds' numbers.
static_assert(std::is_same_v<std::variant_alternative_t<0, GlassShape>, GlassDrops>);
static_assert(std::is_same_v<std::variant_alternative_t<1, GlassShape>, GlassLabel>);
static_assert(std::is_same_v<std::variant_alternative_t<2, GlassShape>, GlassBar>);
static_assert(std::is_same_v<std::variant_alternative_t<3, GlassShape>, GlassText>);
static_assert(std::is_same_v<std::variant_alternative_t<4, GlassShape>, GlassFade>);

// The cast holds only while the variant's order and the enum's numbers agree, so a new alternative
// needs its number in the same place.
GlassKind kind_of(const GlassShape& shape) {
  return static_cast<GlassKind>(shape.index());
}

float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::optional<Quad> build_quad(const GlassShape& shape, float alpha, const BackdropView* backdrop,
                               const QuadTarget& target) {
  // Fields a branch leaves alone must read as 0: valid.x then says there is no backdrop, and a
  // button width of 0 says there is no button.
  Quad q{};
  q.viewport = {target.width, target.height, target.pixels_per_dip, alpha};
  q.misc[0] = static_cast<std::uint32_t>(kind_of(shape));
  q.misc[2] = target.encode_srgb ? 1u : 0u;
  if (backdrop != nullptr && backdrop->valid) {
    q.backdrop = {backdrop->origin_x, backdrop->origin_y, backdrop->texels_per_pixel, 0.125f};
    q.valid = {static_cast<float>(backdrop->full_width), static_cast<float>(backdrop->full_height),
               static_cast<float>(backdrop->small_width),
               static_cast<float>(backdrop->small_height)};
  }
  if (const auto* drops = std::get_if<GlassDrops>(&shape)) {
    if (!fill_drops(*drops, target, q)) return std::nullopt;
  } else if (const auto* label = std::get_if<GlassLabel>(&shape)) {
    q.shape = as_vec(label->rect);
    // The drawn area reaches 9 DIP beyond the label on each side, while shape keeps the label's
    // own rectangle.
    q.rect = grown(label->rect, 9.0f * target.pixels_per_dip);
    q.text = as_vec(label->text);
  } else if (const auto* bar = std::get_if<GlassBar>(&shape)) {
    q.rect = q.shape = as_vec(bar->rect);
    q.style = {bar->corner_radius, bar->border_width, 0, 0};
    q.button = as_vec(bar->button);
    q.button_style = {bar->hover ? 1.0f : 0.0f, bar->pressed ? 1.0f : 0.0f, bar->button_radius, 0};
    q.text = as_vec(bar->text);
  } else if (const auto* text = std::get_if<GlassText>(&shape)) {
    if (text->text.layer == nullptr) return std::nullopt;
    q.rect = q.text = as_vec(text->text);
  } else {
    // Only a fade is dropped for its alpha; written this way the test also rejects NaN.
    if (!(alpha > 0.0f)) return std::nullopt;
    q.rect = {0, 0, target.width, target.height};
  }
  return q;
}

std::vector<std::vector<DropRecord>> chunk_drops(std::span<const DropRecord> drops) {
  std::vector<std::vector<DropRecord>> groups;
  for (std::size_t i = 0; i < drops.size(); i += kMaxDrops) {
    // The minimum keeps the last subspan inside the list: 13 drops start groups at 0, 6 and 12,
    // with sizes 6, 6 and 1.
    const auto group = drops.subspan(i, std::min(kMaxDrops, drops.size() - i));
    groups.emplace_back(group.begin(), group.end());
  }
  return groups;
}

std::optional<Scissor> scissor_for(const Vec4& rect, std::uint32_t target_width,
                                   std::uint32_t target_height) {
  // Clamping to 0 comes before the casts below, since converting a negative value to unsigned is
  // undefined. Edges round outwards, so partly covered pixels stay in: x 10.5 with width 30 runs
  // from 10 to 41, which is 31 pixels.
  const double x0 = std::floor(std::max<double>(rect.x, 0.0));
  const double y0 = std::floor(std::max<double>(rect.y, 0.0));
  const double x1 = std::ceil(std::min<double>(double{rect.x} + rect.z, target_width));
  const double y1 = std::ceil(std::min<double>(double{rect.y} + rect.w, target_height));
  // An off-target rectangle ends up with its end at or before its start, for example 120 to 100; a
  // NaN edge fails the comparison too.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Scissor{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                 static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
}

}  // namespace grazeling::glass
