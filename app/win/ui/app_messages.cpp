/*
 * Turns raw message parameters into plain values. Each function depends on its arguments alone, so
 * the window procedure's decisions can be tested without a window. Unrecognised input gives
 * nothing, TrayAction::None or phase 0 rather than an error.
 */
#include "app/win/ui/app_messages.h"

#include <algorithm>
#include <string_view>

#include "core/lang/environment.h"

namespace grazeling::win::ui {

namespace {
constexpr std::uint16_t NIN_SELECT = 0x400;
constexpr std::uint16_t NIN_KEYSELECT = 0x401;
constexpr std::uint16_t NIN_BALLOONUSERCLICK = 0x405;
constexpr std::uint16_t WM_CONTEXTMENU = 0x7B;
}  // namespace

std::optional<std::string> handover_text(bool has_record, std::uint64_t tag,
                                         std::uint32_t size, const void* data) {
  // The size is checked before the copy, so no more than kHandoverMaxBytes are read. Null data is
  // refused even for size 0.
  if (!has_record || tag != kHandoverTag || size > kHandoverMaxBytes || data == nullptr) {
    return std::nullopt;
  }
  std::string text(static_cast<const char*>(data), size);
  if (!grazeling_core::lang::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<bool> display_on_from_setting(std::span<const std::uint8_t, 16> guid,
                                            std::uint32_t data_length,
                                            std::uint8_t first_byte) {
  if (!std::ranges::equal(guid, kConsoleDisplayState) || data_length == 0) return std::nullopt;
  return first_byte != 0;
}

TrayAction tray_action(std::intptr_t lparam) {
  // The high word carries other data and must be masked off: 0x00010400 is still NIN_SELECT.
  switch (static_cast<std::uint16_t>(lparam & 0xFFFF)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case NIN_BALLOONUSERCLICK:
      return TrayAction::OpenWindow;
    case WM_CONTEXTMENU:
      return TrayAction::ShowMenu;
    default:
      return TrayAction::None;
  }
}

ScreenPoint signed_point(std::uint64_t packed) {
  // The 16-bit casts keep the sign, which screens left of or above the primary one need: 0xFFF6
  // becomes -10, not 65526.
  return {static_cast<std::int16_t>(packed & 0xFFFF),
          static_cast<std::int16_t>((packed >> 16) & 0xFFFF)};
}

std::uint8_t ring_phase(std::uintptr_t wparam) {
  return wparam == 1 ? 1 : wparam == 2 ? 2 : 0;
}

}  // namespace grazeling::win::ui
