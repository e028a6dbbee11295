#pragma once
// Measuring and rasterising the interface's texts, as the glass windows use them: behind an
// interface, so that their frames are drawn and tested without the system's text stack. The
// program's one implementation sits over the UI thread's text system (text_drawing_win.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/win/ui/text.h"

namespace grazeling::win::ui {

class TextDrawing {
 public:
  virtual ~TextDrawing() = default;
  // Width and height of one line of semi-bold text, in DIPs.
  virtual TextSize measure(std::string_view utf8, float size) const = 0;
  // The items drawn at `scale` pixels per DIP into a transparent image; nothing on failure.
  virtual std::optional<TextPixels> rasterise(std::uint32_t width, std::uint32_t height,
                                              float scale,
                                              std::span<const TextItem> items) const = 0;
};

}  // namespace grazeling::win::ui
