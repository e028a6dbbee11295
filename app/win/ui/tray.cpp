/*
 * Turns raw values into ones a tray icon can use: a DPI, an image side, and a tooltip that fits
 * its limit in UTF-16 units.
 */
#include "app/win/ui/tray.h"

#include <array>

#include "core/lang/environment.h"

namespace grazeling::win::ui {

namespace {
// Must stay ascending, because the first side that fits is returned.
constexpr std::array<std::uint32_t, 7> kImageSides = {16, 24, 32, 48, 64, 128, 256};
}  // namespace

std::uint32_t tray_dpi(std::uint32_t queried) { return queried < 97 ? 96 : queried; }

std::uint32_t tray_image_side(int size) {
  for (auto side : kImageSides) {
    // Compared as signed, so a zero or negative size gives 16; 20 gives 24.
    if (size <= static_cast<int>(side)) return side;
  }
  return kImageSides.back();
}

std::u16string cut_utf16(std::u16string text, std::size_t units) {
  if (text.size() <= units) return text;
  std::size_t end = units;
  // A high surrogate as the last kept unit would lose its partner.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  text.resize(end);
  return text;
}

std::u16string tray_tooltip(std::string_view status_line) {
  std::u16string tip = u"Grazeling\n";
  // The first line uses 10 of the 127 units, leaving 117 for the status.
  tip += grazeling_core::lang::utf16_from_utf8(status_line);
  return cut_utf16(std::move(tip), kTooltipUnits);
}

}  // namespace grazeling::win::ui
