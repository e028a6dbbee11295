#pragma once
// The interface's texts for the GPU-drawn glass: what to draw, what comes back, and the
// choices that do not need the system's text stack (font families, fallback sizes, layout
// widths). The Direct2D and DirectWrite side is in text_system.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling::win::ui {

// One text to draw into an image. Positions and sizes are in DIPs.
struct TextItem {
  std::string text;  // UTF-8
  bool trim = false;  // cut to max_width with a trailing ellipsis
  float max_width = 0.0f;
  // Straight (not premultiplied) sRGB red, green, blue, alpha.
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float size = 13.0f;
  std::uint32_t weight = 400;  // 400 regular, 600 semi-bold
  float x = 0.0f;
  float y = 0.0f;
  bool centred = false;  // centred in its layout width, else leading
};

// Premultiplied BGRA, 8 bits a channel, rows of width × 4 bytes, top row first.
struct TextPixels {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline constexpr std::wstring_view kVariableTextFamily = L"Segoe UI Variable Text";
inline constexpr std::wstring_view kVariableDisplayFamily = L"Segoe UI Variable Display";
inline constexpr std::wstring_view kPlainFamily = L"Segoe UI";
// Sizes from this one up are display sizes.
inline constexpr float kDisplaySizeDips = 16.0f;

struct TextFamilies {
  std::wstring text_family;     // below kDisplaySizeDips
  std::wstring display_family;  // from kDisplaySizeDips up
};

// The variable families when the system has "Segoe UI Variable Text", else "Segoe UI" for both.
TextFamilies text_families(bool has_variable_text);
const std::wstring& family_for_size(const TextFamilies& families, float size);

struct TextSize {
  float width = 0.0f;
  float height = 0.0f;
};
// The size given when no text format can be made: 0.55 × size per Unicode scalar value wide,
// 1.3 × size high.
TextSize fallback_text_size(std::string_view text, float size);
// The height given when a layout or its metrics fail: no width, 1.3 × size high.
TextSize failed_layout_size(float size);

// False for a trimmed item without room, which shows nothing. Some DirectWrite versions still
// draw its first letter, so such an item is not laid out at all.
bool has_room(const TextItem& item);

// The width an item is laid out in on an image `image_width_dips` wide: its max_width when
// trimmed, else the room right of its x, at least 1.
float layout_width(const TextItem& item, float image_width_dips);

}  // namespace grazeling::win::ui
