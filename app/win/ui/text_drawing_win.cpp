/*
 * Adapts the free text functions to the TextDrawing interface: the factory wraps a shared text
 * system, and both calls hand their arguments on unchanged.
 */
#include "app/win/ui/text_drawing_win.h"

namespace grazeling::win::ui {

namespace {

class UiTextDrawing final : public TextDrawing {
 public:
  explicit UiTextDrawing(std::shared_ptr<UiText> text) : text_(std::move(text)) {}

  TextSize measure(std::string_view utf8, float size) const override {
    return measure_text(*text_, utf8, size);
  }
  std::optional<TextPixels> rasterise(std::uint32_t width, std::uint32_t height, float scale,
                                      std::span<const TextItem> items) const override {
    // Without the qualifier, the name would find this member instead of the free function.
    return ui::rasterise(*text_, width, height, scale, items);
  }

 private:
  // Shared, so the system outlives release_text_system while this object exists.
  std::shared_ptr<UiText> text_;
};

}  // namespace

std::shared_ptr<TextDrawing> text_drawing(std::shared_ptr<UiText> text) {
  if (!text) return nullptr;
  return std::make_shared<UiTextDrawing>(std::move(text));
}

}  // namespace grazeling::win::ui
