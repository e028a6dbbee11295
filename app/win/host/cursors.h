#pragma once
// The two hand cursors of the input proxy, drawn at run time from capsules in a 32 × 32
// design grid: an open hand while hovering, a closed one while holding.
#include <array>
#include <cstdint>
#include <vector>

namespace grazeling::win::host {

struct Capsule {
  float ax, ay, bx, by, radius;
};
using HandShape = std::array<Capsule, 7>;

extern const HandShape kHoverHand;  // open
extern const HandShape kGrabHand;   // closed

// The cursor's side for a system cursor width: clamped to 32..256.
int cursor_size(int system_width);

// N × N pixels, rows top-down, each 0xAARRGGBB with straight alpha: a light grey hand inside a
// black outline.
std::vector<std::uint32_t> hand_cursor_pixels(int size, const HandShape& shape);

struct HotSpot {
  int x = 0, y = 0;
  friend bool operator==(HotSpot, HotSpot) = default;
};
// (15.5, 14.5) design units, scaled and truncated.
HotSpot hand_hot_spot(int size);

}  // namespace grazeling::win::host
