/*
 * Turns raw monitor data into what the host draws with: an ordered list, sizes and text keys.
 * arrange_monitors drops empty monitors and fixes the order, screen_sizes derives logical and
 * render sizes, and the two key functions name a monitor's layout and a plate's size and scene.
 * Nothing here calls the system, so equal input gives equal results.
 */
#include "app/win/host/monitors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace grazeling::win::host {
namespace {

constexpr double kMaxRenderSide = 3840.0;

std::uint32_t saturating_u32(double value) {
  // Written as a negation so that NaN gives 0 too; converting NaN or an out-of-range value to an
  // integer is undefined.
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t monitor_dpi(std::optional<std::uint32_t> queried) {
  // An unknown DPI counts as 96, and the floor of 48 matches the smallest scale of 0.5.
  return std::max<std::uint32_t>(queried.value_or(96), 48);
}

std::vector<MonitorInfo> arrange_monitors(std::vector<MonitorInfo> monitors) {
  std::erase_if(monitors, [](const MonitorInfo& m) {
    return m.monitor.left >= m.monitor.right || m.monitor.top >= m.monitor.bottom;
  });
  // Primary first, then left to right, then top to bottom; the stable sort keeps the incoming
  // order of monitors that tie.
  std::ranges::stable_sort(monitors, [](const MonitorInfo& a, const MonitorInfo& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.monitor.left != b.monitor.left) return a.monitor.left < b.monitor.left;
    return a.monitor.top < b.monitor.top;
  });
  return monitors;
}

std::string monitor_key(const MonitorInfo& m) {
  // Widened before subtracting, so far-apart edges do not overflow.
  return fmt::format("{}:{},{} {}x{}@{}", m.device, m.monitor.left, m.monitor.top,
                     static_cast<std::int64_t>(m.monitor.right) - m.monitor.left,
                     static_cast<std::int64_t>(m.monitor.bottom) - m.monitor.top, m.dpi);
}

ScreenSizes screen_sizes(const MonitorInfo& m) {
  double width = std::max<double>(static_cast<double>(m.monitor.right) - m.monitor.left, 1.0);
  double height = std::max<double>(static_cast<double>(m.monitor.bottom) - m.monitor.top, 1.0);
  ScreenSizes s;
  s.scale = std::max(static_cast<float>(m.dpi) / 96.0f, 0.5f);
  s.logical_width = static_cast<float>(width) / s.scale;
  s.logical_height = static_cast<float>(height) / s.scale;
  // Shrinks the longer side to 3840 and never enlarges. A 7680x4320 monitor at 192 DPI gets k =
  // 0.5, a render size of 3840x2160, a logical size of 3840x2160 and 1 pixel per unit.
  double k = std::min(kMaxRenderSide / std::max(width, height), 1.0);
  s.render_width = std::max<std::uint32_t>(saturating_u32(std::round(width * k)), 1);
  // A very thin monitor could round to 0 here, so at least one pixel is kept.
  s.render_height = std::max<std::uint32_t>(saturating_u32(std::round(height * k)), 1);
  s.pixels_per_unit = static_cast<float>(s.render_width) / s.logical_width;
  return s;
}

std::string plate_key(std::uint32_t render_width, std::uint32_t render_height,
                      std::string_view scene_id) {
  return fmt::format("{}x{}-{}", render_width, render_height, scene_id);
}

// Only "hwnd", in either case, selects Hwnd; unknown text falls back to Visual like a missing
// value.
PresentTarget present_target_from(std::optional<std::string_view> value) {
  if (!value) return PresentTarget::Visual;
  std::string lowered(*value);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered == "hwnd" ? PresentTarget::Hwnd : PresentTarget::Visual;
}

}  // namespace grazeling::win::host
