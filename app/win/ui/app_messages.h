#pragma once
// The application window's messages and the platform-free checks of its procedure: the
// sign-in hand-over record, the display power setting, the tray callback, and the ring
// pointer's point and phase.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/win/host/messages.h"
#include "app/win/ui/glue.h"

namespace grazeling::win::ui {

inline constexpr std::uint32_t WM_RING_POINTER = host::kWmApp + 0x53;
inline constexpr std::uint32_t WM_RING_OUTSIDE_CLICK = host::kWmApp + 0x54;
inline constexpr std::uint32_t WM_REQUEST_DONE = host::kWmApp + 0x55;
inline constexpr std::uintptr_t IDT_APP_TICK = 1985;
inline constexpr std::uint32_t kAppTickMs = 20000;
inline constexpr std::uintptr_t IDT_KINFOLD_POLL = 1986;

// "GRAZ" read as a big-endian number.
inline constexpr std::uint64_t kHandoverTag = 0x4752415A;
inline constexpr std::uint32_t kHandoverMaxBytes = 128;

// The hand-over's text when the record may be taken: present, the tag, at most 128 bytes of
// data that is there and is valid UTF-8.
std::optional<std::string> handover_text(bool has_record, std::uint64_t tag,
                                         std::uint32_t size, const void* data);

// GUID_CONSOLE_DISPLAY_STATE as its 16 bytes in memory order.
inline constexpr std::array<std::uint8_t, 16> kConsoleDisplayState = {
    0x56, 0x95, 0xe6, 0x6f, 0x4a, 0x70, 0xa0, 0x47,
    0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47};

// Whether the display is on after a power-setting change; nothing when the record is not
// the console display state's or carries no data.
std::optional<bool> display_on_from_setting(std::span<const std::uint8_t, 16> guid,
                                            std::uint32_t data_length,
                                            std::uint8_t first_byte);

enum class TrayAction : std::uint8_t { None, OpenWindow, ShowMenu };

// The action for a version-4 tray callback (the event in lParam's low word).
TrayAction tray_action(std::intptr_t lparam);

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Signed 16-bit x in the low word, y in the high word: the tray menu's anchor (from wParam)
// and the ring pointer (from lParam).
ScreenPoint signed_point(std::uint64_t packed);

// 1 down, 2 up, anything else a move (0).
std::uint8_t ring_phase(std::uintptr_t wparam);

}  // namespace grazeling::win::ui
