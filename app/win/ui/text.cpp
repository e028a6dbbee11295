#include "app/win/ui/text.h"

#include <algorithm>
#include <cstddef>

namespace grazeling::win::ui {

TextFamilies text_families(bool has_variable_text) {
  if (has_variable_text) {
    return {std::wstring(kVariableTextFamily), std::wstring(kVariableDisplayFamily)};
  }
  return {std::wstring(kPlainFamily), std::wstring(kPlainFamily)};
}

const std::wstring& family_for_size(const TextFamilies& families, float size) {
  return size >= kDisplaySizeDips ? families.display_family : families.text_family;
}

TextSize fallback_text_size(std::string_view text, float size) {
  // Every byte that does not continue a sequence starts one scalar value.
  const auto scalars = static_cast<float>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx, so the two bytes C3 A9 count once: at size 10
    // they give width 5.5 and height 13.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  return {scalars * size * 0.55f, size * 1.3f};
}

TextSize failed_layout_size(float size) { return {0.0f, size * 1.3f}; }

bool has_room(const TextItem& item) { return !item.trim || item.max_width > 0.0f; }

float layout_width(const TextItem& item, float image_width_dips) {
  if (item.trim) return item.max_width;
  // An untrimmed item at x 500 on a 100 DIP image would get -400 without the floor.
  return std::max(image_width_dips - item.x, 1.0f);
}

}  // namespace grazeling::win::ui
