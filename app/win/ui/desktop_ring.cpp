#include "app/win/ui/desktop_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/glass/text_layer.h"
#include "app/win/host/proxy_geometry.h"

namespace grazeling::win::ui {

namespace {

using host::saturating_i32;
using ring_layout::DropRing;

constexpr double kRadiusShare = 1.05;
constexpr double kDropReach = 28.8;
constexpr double kNaturalShare = 2.0 * 0.19;
constexpr double kVerticalReach = 34.0;
constexpr double kNaturalReach = 40.0;
constexpr double kMargin = 12.0;
constexpr double kHalfLabelWidth = 30.0;
constexpr double kHalfLabelHeight = 12.5;
constexpr std::int32_t kStep = 32;
constexpr float kLabelScaleTolerance = 0.001f;
constexpr double kDropMerge = 10.0;

// Ring space, y up.
struct Span {
  double left, bottom, right, top;
  void widen(double l, double b, double r, double t) {
    left = std::min(left, l);
    bottom = std::min(bottom, b);
    right = std::max(right, r);
    top = std::max(top, t);
  }
};

Span ring_span(const DropRing& ring) {
  const double e = kRadiusShare * ring.radius + kDropReach + kNaturalShare * ring.natural_radius;
  const double cx = ring.centre_x, cy = ring.centre_y;
  Span span{cx - e, cy - e - kVerticalReach, cx + e, cy + e + kVerticalReach};
  for (const auto& centre : ring.label_centres) {
    const auto box = std::find_if(ring.label_boxes.begin(), ring.label_boxes.end(),
                                  [&](const auto& b) { return b.slot == centre.slot; });
    const double hw = box != ring.label_boxes.end() ? box->width / 2 : kHalfLabelWidth;
    const double hh = box != ring.label_boxes.end() ? box->height / 2 : kHalfLabelHeight;
    const double lx = cx + centre.x, ly = cy - centre.y;
    span.widen(lx - hw, ly - hh, lx + hw, ly + hh);
  }
  span.widen(ring.natural_x - kNaturalReach, ring.natural_y - kNaturalReach,
             ring.natural_x + kNaturalReach, ring.natural_y + kNaturalReach);
  return {span.left - kMargin, span.bottom - kMargin, span.right + kMargin, span.top + kMargin};
}

// Raised to at least one step and to a whole number of steps.
std::int32_t stepped(std::int64_t size) {
  const std::int64_t steps = std::max<std::int64_t>((size + kStep - 1) / kStep, 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(steps * kStep, 0x7fffffe0));
}

std::uint32_t side(double v) {
  if (std::isnan(v)) return 1;
  return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, 4294967294.0)) + 1;
}

}  // namespace

double ring_scale(const std::optional<RingWindowConfig>& config) {
  return config ? std::max(static_cast<double>(config->scale), 0.5) : 1.0;
}

std::optional<PixelRect> ring_bounds(const ring_layout::RingLayout& layout,
                                     const std::optional<RingWindowConfig>& config) {
  const double s = ring_scale(config);
  const double h = config ? config->view_height : 0.0;
  std::optional<PixelRect> joined;
  const auto add = [&](const DropRing& ring) {
    const Span span = ring_span(ring);
    const PixelRect r{saturating_i32(std::floor(s * span.left)), saturating_i32(std::floor(s * (h - span.top))),
                      saturating_i32(std::ceil(s * span.right)), saturating_i32(std::ceil(s * (h - span.bottom)))};
    if (!joined) {
      joined = r;
    } else {
      joined = PixelRect{std::min(joined->left, r.left), std::min(joined->top, r.top),
                         std::max(joined->right, r.right), std::max(joined->bottom, r.bottom)};
    }
  };
  for (const auto& ring : layout.leaving) add(ring);
  if (layout.current) add(*layout.current);
  if (!joined) return std::nullopt;
  const std::int32_t width = stepped(std::int64_t{joined->right} - joined->left);
  const std::int32_t height = stepped(std::int64_t{joined->bottom} - joined->top);
  joined->right = saturating_i32(static_cast<double>(joined->left) + width);
  joined->bottom = saturating_i32(static_cast<double>(joined->top) + height);
  return joined;
}

glass::Region backdrop_source(const PixelRect& bounds, float scale) {
  const double s = std::max(static_cast<double>(scale), 0.01);
  const double width = (static_cast<double>(bounds.right) - bounds.left) * s;
  const double height = (static_cast<double>(bounds.bottom) - bounds.top) * s;
  return {saturating_i32(std::floor(bounds.left * s)), saturating_i32(std::floor(bounds.top * s)),
          side(width), side(height)};
}

bool labels_stale(float cached_scale, float scale) {
  return !(std::abs(scale - cached_scale) <= kLabelScaleTolerance);
}

RingGlass ring_window_glass(const ring_layout::RingLayout& layout,
                            const std::optional<RingWindowConfig>& config, const PixelRect& bounds) {
  return gather_ring_glass(layout, {ring_scale(config), config ? config->view_height : 0.0,
                                    static_cast<double>(bounds.left), static_cast<double>(bounds.top)});
}

void fill_label_cache(LabelCache& cache, const RingGlass& glass, const TextDrawing& text,
                      double scale, gpu::Device& device, gpu::Queue& queue) {
  for (const auto& label : glass.labels) {
    if (cache.contains(label.slot)) continue;
    const auto pixels = slot_name_pixels(text, label.slot, scale);
    if (!pixels) continue;
    auto layer = glass::make_text_layer(device, queue, pixels->width, pixels->height, pixels->bytes);
    if (layer) cache.emplace(label.slot, std::move(*layer));
  }
}

void encode_ring_glass(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                       glass::GlassOverlay& overlay, const gpu::TextureView& target,
                       std::uint32_t width, std::uint32_t height, double scale,
                       const RingGlass& glass, const LabelCache& labels,
                       const glass::BackdropSet* backdrop) {
  const std::optional<std::size_t> behind =
      backdrop != nullptr && backdrop->valid() ? std::optional<std::size_t>(0) : std::nullopt;
  std::vector<glass::GlassElement> elements;
  for (auto& group : glass::chunk_drops(glass.drops)) {
    elements.push_back({behind, 1.0f, glass::GlassDrops{std::move(group), static_cast<float>(kDropMerge * scale)}});
  }
  for (const auto& label : glass.labels) {
    const auto found = labels.find(label.slot);
    if (found == labels.end()) continue;
    elements.push_back({behind, label.alpha, glass::GlassLabel{label.rect, centred_layer(found->second, label.rect)}});
  }
  std::span<const glass::BackdropSet> sets;
  if (behind) sets = std::span(backdrop, 1);
  overlay.draw(device, queue, encoder, target, width, height, static_cast<float>(scale), sets,
               elements, true);
}

}  // namespace grazeling::win::ui
