/*
 * Measuring and rasterising take a text's width from the same scalar count, so a layout built on
 * the measured sizes matches the boxes that get filled. Both calls are const yet leave a record in
 * mutable members, which a test reads back directly.
 */
#pragma once
// A text system for tests of the glass windows: every scalar value is 7 DIPs wide and a line
// 16 high; rasterising fills each item's line box with its colour (premultiplied), so a test
// can see where texts land without fonts.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/win/ui/text_drawing.h"

namespace grazeling::win::ui::testing_support {

class FakeTextDrawing final : public TextDrawing {
 public:
  static constexpr float kCharWidth = 7.0f;
  static constexpr float kLineHeight = 16.0f;

  TextSize measure(std::string_view utf8, float) const override {
    measured.emplace_back(utf8);
    return {kCharWidth * static_cast<float>(scalars(utf8)), kLineHeight};
  }
  std::optional<TextPixels> rasterise(std::uint32_t width, std::uint32_t height, float scale,
                                      std::span<const TextItem> items) const override {
    ++rasterised;
    // Checked after the counter goes up, so a call that is told to fail still counts as one.
    if (fail) return std::nullopt;
    TextPixels out{std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0), width, height};
    for (const auto& item : items) {
      float w = kCharWidth * static_cast<float>(scalars(item.text));
      // Only trimmed items stop at max_width; others fill their full width even where that is
      // wider.
      if (item.trim) w = std::min(w, item.max_width);
      // The box is rounded outwards to whole pixels: one character at x = 1 and scale 1.5 spans
      // 1.5 to 12, so columns 1 to 11 are filled.
      const int x0 = static_cast<int>(std::floor(item.x * scale));
      const int y0 = static_cast<int>(std::floor(item.y * scale));
      const int x1 = static_cast<int>(std::ceil((item.x + w) * scale));
      const int y1 = static_cast<int>(std::ceil((item.y + kLineHeight) * scale));
      // Clamping to the picture keeps an item that is partly or wholly outside from writing beyond
      // the bytes.
      for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(height)); ++y) {
        for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(width)); ++x) {
          std::uint8_t* p = &out.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
          const float a = item.colour[3];
          // Colours come red first and are stored blue first. Red at alpha 0.5 gives 0, 0, 128,
          // 128. A later item overwrites an earlier one without blending.
          p[0] = static_cast<std::uint8_t>(std::lround(item.colour[2] * a * 255.0f));
          p[1] = static_cast<std::uint8_t>(std::lround(item.colour[1] * a * 255.0f));
          p[2] = static_cast<std::uint8_t>(std::lround(item.colour[0] * a * 255.0f));
          p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
      }
    }
    return out;
  }

  bool fail = false;
  mutable int rasterised = 0;
  mutable std::vector<std::string> measured;

 private:
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" is one
  // scalar and 7 DIPs wide.
  static std::size_t scalars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }
};

}  // namespace grazeling::win::ui::testing_support
