#pragma once
// The command words of the tray menu and of the start-at-sign-in question: the low byte is the
// command code, the second byte its argument. A low byte of 0 or 1 is the flower flag of a
// chosen outfit packed into the whole word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/mood.h"

namespace grazeling::win::ui {

using UiCommand = std::uint32_t;

// In code order, from code 2; SetLook sits at code 8's place.
enum class UiCommandKind : std::uint8_t {
  OpenWindow,
  TogglePause,
  ToggleInteraction,
  SetFrameRate,
  NewFlock,
  SetScene,
  SetLook,
  ToggleStartAtLogin,
  OpenKinfold,
  ShowAbout,
  Quit,
  StartPair,
  EnterCode,
  CopyCode,
  Unpair,
  SetMood,
  StartSharedPasture,
  InviteSomeone,
  Nudge,
  ChangeName,
  LeaveSharedPasture,
};

inline constexpr std::uint8_t kFirstCommandCode = 2;
// Menu entries without an action carry it; it is never run.
inline constexpr std::uint8_t kNoCommandCode = 23;
// The kinds (code - 2) that only open the account panel while signed in: the pair and pasture
// actions, which the panel handles with an account.
inline constexpr std::uint32_t kSignedInPanelMask = 0x137800;

struct DecodedCommand {
  UiCommandKind kind = UiCommandKind::OpenWindow;
  std::uint8_t argument = 0;  // the second byte
  grazeling_core::Outfit look;  // SetLook only
  friend bool operator==(const DecodedCommand&, const DecodedCommand&) = default;
};

constexpr UiCommand ui_command(UiCommandKind kind, std::uint8_t argument = 0) {
  return static_cast<UiCommand>(static_cast<std::uint8_t>(kind) + kFirstCommandCode) |
         (static_cast<UiCommand>(argument) << 8);
}
// The SetLook word of an outfit.
UiCommand look_command(const grazeling_core::Outfit& outfit);

// Nothing for codes 23 and above.
std::optional<DecodedCommand> decode_ui_command(UiCommand word);

// Whether, signed in to the account, the command opens the account panel instead.
bool opens_panel_when_signed_in(UiCommandKind kind);

// The stored "look" of a SetLook word: "wool", "flower" only when shown, "scarf".
nlohmann::json look_json(UiCommand word);

// The stored JSON text of "quality" for SetFrameRate's argument 0, 1, 2.
std::optional<std::string_view> quality_name(std::uint8_t argument);
// The scene id of SetScene's argument 0 to 3.
std::optional<std::string_view> scene_id_for(std::uint8_t argument);

// An entered pair or pasture code without white space and '-': six ASCII digits, or nothing.
std::optional<std::string> clean_entered_code(std::string_view text);

inline constexpr std::size_t kNameLimit = 24;
// An entered name trimmed of white space and cut to 24 scalar values; nothing when empty.
std::optional<std::string> clean_entered_name(std::string_view text);

inline constexpr std::string_view kVersion = "1.3.0";

}  // namespace grazeling::win::ui
