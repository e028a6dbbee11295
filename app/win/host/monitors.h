#pragma once
// The monitors a screen is made for, and the sizes a screen derives from its monitor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/win/host/events.h"

namespace grazeling::win::host {

struct MonitorInfo {
  std::string device;  // e.g. "\\.\DISPLAY1"
  WindowHandle handle = nullptr;  // the HMONITOR
  ScreenRect monitor;
  ScreenRect work;
  std::uint32_t dpi = 96;  // at least 48
  bool primary = false;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// The DPI a monitor is taken at: a failed query reads as 96, anything below 48 as 48.
std::uint32_t monitor_dpi(std::optional<std::uint32_t> queried);

// Drops monitors with an empty rectangle; sorts the rest stably, the primary first, then by
// left edge, then by top edge.
std::vector<MonitorInfo> arrange_monitors(std::vector<MonitorInfo> monitors);

// "{device}:{left},{top} {width}x{height}@{dpi}": a screen is kept while its monitor's key
// stays the same.
std::string monitor_key(const MonitorInfo& monitor);

struct ScreenSizes {
  float scale = 1.0f;  // max(dpi / 96, 0.5)
  float logical_width = 0.0f, logical_height = 0.0f;
  std::uint32_t render_width = 1, render_height = 1;  // the long side at most 3840
  float pixels_per_unit = 1.0f;
};
ScreenSizes screen_sizes(const MonitorInfo& monitor);

// "{w}x{h}-{scene}": the plate a screen of this render size and scene is drawn over.
std::string plate_key(std::uint32_t render_width, std::uint32_t render_height,
                      std::string_view scene_id);

enum class PresentTarget : std::uint8_t { Visual, Hwnd };
// Hwnd when GRAZELING_PRESENT is "hwnd" in any ASCII letter case, else Visual.
PresentTarget present_target_from(std::optional<std::string_view> value);

}  // namespace grazeling::win::host
