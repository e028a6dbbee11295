/*
 * Packs and unpacks the 32-bit command words, looks up the names their arguments stand for, and
 * tidies codes and names typed by the user. A word is either a code with an argument or a whole
 * outfit, and decode_ui_command decides which by the low byte. The functions keep no state.
 */
#include "app/win/ui/ui_command.h"

#include <array>

#include "core/white_space.h"

namespace grazeling::win::ui {

namespace {
// The code SetLook would have by its place in the enumeration, 6 + 2.
constexpr std::uint8_t kLookCode = 8;
constexpr std::array<std::string_view, 3> kQualityNames = {"saver", "balanced", "smooth"};
constexpr std::array<std::string_view, 4> kSceneIds = {"golden", "first-snow", "meadow-dusk",
                                                        "snow-dusk"};

// Wool is in the top byte, the scarf in bit 16, the flower in the second byte and its flag in the
// low byte: 0x03010501 is wool 3, a scarf and flower 5.
grazeling_core::Outfit outfit_from_word(UiCommand word) {
  grazeling_core::Outfit outfit;
  outfit.wool = static_cast<std::uint8_t>(word >> 24);
  if ((word & 0xff) == 1) outfit.flower = static_cast<std::uint8_t>(word >> 8);
  outfit.scarf = ((word >> 16) & 1) != 0;
  return outfit;
}
}  // namespace

// The flag keeps flower 0 apart from no flower, since both leave the second byte at 0.
UiCommand look_command(const grazeling_core::Outfit& outfit) {
  return (outfit.flower ? 1u : 0u) | (static_cast<UiCommand>(outfit.flower.value_or(0)) << 8) |
         (static_cast<UiCommand>(outfit.scarf ? 1 : 0) << 16) |
         (static_cast<UiCommand>(outfit.wool) << 24);
}

std::optional<DecodedCommand> decode_ui_command(UiCommand word) {
  const auto code = static_cast<std::uint8_t>(word & 0xff);
  if (code < kFirstCommandCode || code == kLookCode) {
    return DecodedCommand{UiCommandKind::SetLook, static_cast<std::uint8_t>(word >> 8),
                          outfit_from_word(word)};
  }
  if (code >= kNoCommandCode) return std::nullopt;
  // Codes 2 to 22 remain here and give kinds 0 to 20, so the cast stays within the enumeration as
  // long as its order matches the codes.
  return DecodedCommand{static_cast<UiCommandKind>(code - kFirstCommandCode),
                        static_cast<std::uint8_t>(word >> 8), {}};
}

bool opens_panel_when_signed_in(UiCommandKind kind) {
  // Bit n of the mask stands for kind n: 0x137800 has bits 11 to 14, 16, 17 and 20 set. Reordering
  // the kinds means recomputing the mask.
  return ((kSignedInPanelMask >> static_cast<std::uint8_t>(kind)) & 1) != 0;
}

nlohmann::json look_json(UiCommand word) {
  const auto outfit = outfit_from_word(word);
  nlohmann::json look = nlohmann::json::object();
  look["wool"] = outfit.wool;
  if (outfit.flower) look["flower"] = *outfit.flower;
  look["scarf"] = outfit.scarf;
  return look;
}

std::optional<std::string_view> quality_name(std::uint8_t argument) {
  if (argument >= kQualityNames.size()) return std::nullopt;
  return kQualityNames[argument];
}

std::optional<std::string_view> scene_id_for(std::uint8_t argument) {
  if (argument >= kSceneIds.size()) return std::nullopt;
  return kSceneIds[argument];
}

// White space and hyphens may stand anywhere, so "12 34-56" gives "123456". Malformed UTF-8 or any
// other character rejects the whole text.
std::optional<std::string> clean_entered_code(std::string_view text) {
  std::string digits;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t n = grazeling_core::decode_utf8(text, at, c);
    if (n == 0) return std::nullopt;
    if (c != U'-' && !grazeling_core::is_white_space(c)) {
      if (c < U'0' || c > U'9') return std::nullopt;
      digits.push_back(static_cast<char>(c));
    }
    at += n;
  }
  // Counted after the separators are gone, so "12345-" has five digits and fails.
  if (digits.size() != 6) return std::nullopt;
  return digits;
}

std::optional<std::string> clean_entered_name(std::string_view text) {
  const auto trimmed = grazeling_core::trim_white_space(text);
  std::size_t at = 0;
  // The loop counts scalar values while the position moves in bytes, so the cut falls between
  // characters.
  for (std::size_t count = 0; at < trimmed.size() && count < kNameLimit; ++count) {
    char32_t c = 0;
    const std::size_t n = grazeling_core::decode_utf8(trimmed, at, c);
    if (n == 0) break;  // a malformed tail is dropped, never split
    at += n;
  }
  // Covers both an empty name and one whose very first bytes are malformed.
  if (at == 0) return std::nullopt;
  return std::string(trimmed.substr(0, at));
}

}  // namespace grazeling::win::ui
