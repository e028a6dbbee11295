#pragma once
// Where the input proxy window goes: over the hovered sheep or cloud, a little larger, in the
// monitor's pixels.
#include <cstdint>
#include <optional>

#include "app/win/host/events.h"

namespace grazeling::win::host {

enum class ProxyState : std::uint8_t { Hidden = 0, Shown = 1, Absent = 2 };

// A box in meadow view units (left, top, right, bottom).
struct ViewBox {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The box grown by 4 units each side, times the scale, rounded outwards, moved to the monitor
// and clamped to it; none when nothing of it is left on the monitor.
std::optional<ScreenRect> proxy_rect(ViewBox box, float scale, ScreenRect monitor);

// floor or ceiling to i32, saturating; not a number as 0.
std::int32_t saturating_i32(double value);

}  // namespace grazeling::win::host
