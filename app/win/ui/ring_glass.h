#pragma once
// The ring of drops as glass: each slot's look and name, and the drop and label records
// gathered from a view's rings. The main window and the desktop ring window share all of it,
// so a drop looks the same in both.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/glass/quad.h"
#include "app/ring_layout/drop_ring.h"
#include "app/ring_layout/ring_placement.h"
#include "app/win/ui/text.h"

namespace grazeling::win::ui {

class TextDrawing;

using ring_layout::RingSlot;

struct SlotLook {
  glass::DropIcon icon = glass::DropIcon::Cloud;
  std::array<float, 3> tint{};  // sRGB
  float lit = 0.0f;             // how much a full highlight tints the drop
  double base_radius = 0.0;     // DIPs at scale 1
};

// The look of slots 0..5; slot 6 and above read as the clouds slot (callers never draw them).
const SlotLook& slot_look(RingSlot slot);

// "Back to the Clouds" for the clouds slot, else the mood's title, in the UI language.
std::string slot_name(RingSlot slot);

// The slot's name measured at 12.5; without a text system 7.5 per character by 15.
ring_layout::LabelSize ring_label_size(const TextDrawing* text, RingSlot slot);

inline constexpr float kSlotNameSize = 12.5f;
inline constexpr std::size_t kMaxRingDrops = 12;
inline constexpr double kDefaultLabelWidth = 60.0;
inline constexpr double kDefaultLabelHeight = 25.0;

// Ring space (y up, DIPs or logical pixels) to target pixels: x · scale - offset_x and
// (view_height - y) · scale - offset_y.
struct RingToPixels {
  double scale = 1.0;
  double view_height = 0.0;
  double offset_x = 0.0;
  double offset_y = 0.0;
};

struct RingLabel {
  RingSlot slot = ring_layout::kNoSlot;
  glass::Rect rect;  // target pixels
  float alpha = 0.0f;
};

struct RingGlass {
  std::vector<glass::DropRecord> drops;
  std::vector<RingLabel> labels;
};

// The slot's name in white at 12.5, semi-bold, 2 DIPs in from the corner of an image 4 DIPs
// larger than the name, at `scale` pixels per DIP.
std::optional<TextPixels> slot_name_pixels(const TextDrawing& text, RingSlot slot, double scale);

// A name layer placed at the centre of its label, on whole pixels.
glass::LayerAt centred_layer(const glass::TextLayer& layer, const glass::Rect& label);

// The leaving rings' drops first, then the current ring's, in slot order: a drop under half a
// pixel is left out, slot 6 ends a ring's list, at most 12 in all. A drop drawn whose label
// spring is above 0.01 and whose ring places its label brings a label.
RingGlass gather_ring_glass(const ring_layout::RingLayout& layout, const RingToPixels& to_pixels);

}  // namespace grazeling::win::ui
