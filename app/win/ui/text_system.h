#pragma once
// Measuring and rasterising the interface's texts with Direct2D, DirectWrite and WIC, into
// plain pixel buffers for the glass overlay. UI thread only; COM must be initialised on it.
#include <windows.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/win/ui/text.h"

struct ID2D1Factory;
struct IWICImagingFactory;

namespace grazeling::win::ui {

struct UiText {
  TextFamilies families;
  Microsoft::WRL::ComPtr<ID2D1Factory> d2d;
  Microsoft::WRL::ComPtr<IDWriteFactory> dwrite;
  Microsoft::WRL::ComPtr<IWICImagingFactory> wic;
};

// The calling thread's text system, made on its first call; null when it could not be made.
// A failed attempt is not repeated on that thread.
std::shared_ptr<UiText> new_text_system();
// Drops the thread's reference before COM goes (holders elsewhere keep theirs); it is not made
// again on this thread.
void release_text_system();

// A text format of the family for `size`, or null.
Microsoft::WRL::ComPtr<IDWriteTextFormat> make_text_format(const UiText& text, float size,
                                                           std::uint32_t weight, bool centred,
                                                           bool trim);

// Width (with trailing white space) and height of one line of semi-bold text, in DIPs.
TextSize measure_text(const UiText& text, std::string_view utf8, float size);

// The items drawn in order at `scale` pixels per DIP into a transparent image of width ×
// height pixels (each raised to 1); nothing when drawing could not finish. Items that cannot
// be laid out are left out.
std::optional<TextPixels> rasterise(const UiText& text, std::uint32_t width,
                                    std::uint32_t height, float scale,
                                    std::span<const TextItem> items);

}  // namespace grazeling::win::ui
