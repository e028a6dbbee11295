#pragma once
// The tray icon's record and its platform-free choices: which embedded image fits the
// small-icon size, and the tooltip and balloon texts cut to the shell's limits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/win/host/messages.h"

namespace grazeling::win::ui {

inline constexpr std::uint32_t WM_TRAY_CALLBACK = host::kWmApp + 0x52;
inline constexpr std::uint32_t kTrayIconId = 1;

// Units before the shell's terminating zero.
inline constexpr std::size_t kTooltipUnits = 127;
inline constexpr std::size_t kBalloonTitleUnits = 63;
inline constexpr std::size_t kBalloonTextUnits = 255;

struct TrayIcon {
  // The icon handle; when owned, its deleter destroys it with the last reference.
  std::shared_ptr<void> icon;
  bool owns_icon = false;
  host::WindowHandle window = nullptr;
  bool added = false;
};

// The DPI a query gave, a failure (0) and anything below 97 counting as 96.
std::uint32_t tray_dpi(std::uint32_t queried);

// The side of the embedded image for a small-icon width: the smallest of 16, 24, 32, 48, 64,
// 128 and 256 that is at least `size` (256 above 128).
std::uint32_t tray_image_side(int size);

// At most `units` UTF-16 units, never ending inside a surrogate pair.
std::u16string cut_utf16(std::u16string text, std::size_t units);

// "Grazeling", a line feed and the status line, cut to the tooltip's limit.
std::u16string tray_tooltip(std::string_view status_line);

}  // namespace grazeling::win::ui
