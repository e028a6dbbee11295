/*
 * Turns the spring positions of a ring layout into flat draw records: a glass drop per slot big
 * enough to see and, where its label is showing, a rectangle for the name. gather_ring_glass
 * passes the leaving rings and then the current one to gather_ring, which appends to one shared
 * RingGlass, so the drop cap counts across rings. Names take a separate path: slot_name gives the
 * text, ring_label_size measures it, slot_name_pixels rasterises it and centred_layer sets the
 * resulting layer over a label's rectangle.
 */
#include "app/win/ui/ring_glass.h"

#include <algorithm>
#include <cmath>

#include "app/win/ui/text_drawing.h"
#include "core/lang/lang.h"
#include "core/mood.h"

namespace grazeling::win::ui {

namespace {

using glass::DropIcon;
using ring_layout::DropRing;

// Indexed by slot number, so the order of rows is the order of slots and the clouds row must stay
// last.
constexpr std::array<SlotLook, 6> kSlotLooks{{
    {DropIcon::Leaf, {0.62f, 0.86f, 0.55f}, 0.34f, 21.0},
    {DropIcon::Sun, {1.0f, 0.80f, 0.36f}, 0.34f, 21.0},
    {DropIcon::Heart, {1.0f, 0.55f, 0.68f}, 0.34f, 21.0},
    {DropIcon::Moon, {0.66f, 0.66f, 1.0f}, 0.34f, 21.0},
    {DropIcon::Bolt, {0.5f, 0.82f, 1.0f}, 0.34f, 21.0},
    {DropIcon::Cloud, {0.86f, 0.93f, 1.0f}, 0.22f, 24.0},
}};

constexpr double kMinDropRadiusPx = 0.5;
constexpr double kMinLabelValue = 0.01;

// A spring position may lie outside 0 to 1; 1.4 becomes 1.
float unit(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// "回到云上" is 12 bytes but counts as 4, so the width estimate follows characters, not bytes.
std::size_t scalar_values(std::string_view text) {
  // Every byte that does not continue a UTF-8 sequence starts one.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void gather_ring(const DropRing& ring, const RingToPixels& to, RingGlass& out) {
  const double s = to.scale;
  for (const auto& drop : ring.group.drops) {
    // Ends this ring instead of skipping one drop: a valid slot listed after kNoSlot is not drawn
    // either.
    if (drop.slot >= ring_layout::kNoSlot) return;
    if (out.drops.size() >= kMaxRingDrops) return;
    const SlotLook& look = slot_look(drop.slot);
    const double radius = drop.scale.position * look.base_radius * s;
    // The negated test also skips a NaN radius. A drop skipped here brings no label.
    if (!(radius >= kMinDropRadiusPx)) continue;
    glass::DropRecord record;
    record.x = static_cast<float>((ring.centre_x + drop.x.position) * s - to.offset_x);
    // The ring centre is y up but the drop's offset points down, hence the subtraction before the
    // flip. With view height 400, centre 100, offset 5 and scale 2, y is (400 - 95) × 2 = 610.
    record.y = static_cast<float>((to.view_height - (ring.centre_y - drop.y.position)) * s - to.offset_y);
    record.radius = static_cast<float>(radius);
    record.opacity = unit(drop.opacity.position);
    record.tint = look.tint;
    record.tint_amount = unit(drop.highlight.position) * look.lit;
    record.icon = static_cast<std::uint32_t>(look.icon);
    out.drops.push_back(record);

    const double label = drop.label.position;
    // The drop is already recorded by now, so a missing label never removes its drop.
    if (!(label > kMinLabelValue)) continue;
    const auto centre = std::find_if(ring.label_centres.begin(), ring.label_centres.end(),
                                     [&](const auto& c) { return c.slot == drop.slot; });
    if (centre == ring.label_centres.end()) continue;
    const auto box = std::find_if(ring.label_boxes.begin(), ring.label_boxes.end(),
                                  [&](const auto& b) { return b.slot == drop.slot; });
    // A missing box only means the default size, while a missing centre above means no label.
    const double w = (box != ring.label_boxes.end() ? box->width : kDefaultLabelWidth) * s;
    const double h = (box != ring.label_boxes.end() ? box->height : kDefaultLabelHeight) * s;
    const double cx = (ring.centre_x + centre->x) * s - to.offset_x;
    const double cy = (to.view_height - (ring.centre_y - centre->y)) * s - to.offset_y;
    out.labels.push_back({drop.slot,
                          {static_cast<float>(cx - w / 2), static_cast<float>(cy - h / 2),
                           static_cast<float>(w), static_cast<float>(h)},
                          unit(label)});
  }
}

}  // namespace

const SlotLook& slot_look(RingSlot slot) {
  return kSlotLooks[std::min<std::size_t>(slot, ring_layout::kCloudsSlot)];
}

std::string slot_name(RingSlot slot) {
  if (slot >= ring_layout::kCloudsSlot) {
    return grazeling_core::lang::tr("回到云上", "Back to the Clouds");
  }
  // The cast relies on slots below the clouds slot having the same numbers as the moods.
  return grazeling_core::lang::mood_title(static_cast<grazeling_core::Mood>(slot));
}

ring_layout::LabelSize ring_label_size(const TextDrawing* text, RingSlot slot) {
  const std::string name = slot_name(slot);
  if (text == nullptr) return {7.5 * static_cast<double>(scalar_values(name)), 15.0};
  const TextSize size = text->measure(name, kSlotNameSize);
  return {size.width, size.height};
}

std::optional<TextPixels> slot_name_pixels(const TextDrawing& text, RingSlot slot, double scale) {
  constexpr double kPad = 2.0;
  const auto pixels = [](double v) {
    // Clamped before the cast, because converting a double outside the range of uint32 is
    // undefined. Rounding up keeps a last partial pixel.
    return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, 4294967295.0));
  };
  TextItem item;
  item.text = slot_name(slot);
  item.size = kSlotNameSize;
  item.weight = 600;
  item.x = static_cast<float>(kPad);
  item.y = static_cast<float>(kPad);
  const TextSize size = text.measure(item.text, kSlotNameSize);
  return text.rasterise(pixels((size.width + 2 * kPad) * scale), pixels((size.height + 2 * kPad) * scale),
                        static_cast<float>(scale), std::span(&item, 1));
}

glass::LayerAt centred_layer(const glass::TextLayer& layer, const glass::Rect& label) {
  // A layer 47 wide over a label 60 wide at x 140 lands at 146.5, rounded to 147.
  return {&layer, std::round(label.x + (label.width - static_cast<float>(layer.width)) / 2),
          std::round(label.y + (label.height - static_cast<float>(layer.height)) / 2)};
}

RingGlass gather_ring_glass(const ring_layout::RingLayout& layout, const RingToPixels& to_pixels) {
  RingGlass out;
  // Leaving rings go first and so claim room under the cap first: after six of their drops, a
  // current ring of seven loses its last.
  for (const auto& ring : layout.leaving) gather_ring(ring, to_pixels, out);
  if (layout.current) gather_ring(*layout.current, to_pixels, out);
  return out;
}

}  // namespace grazeling::win::ui
