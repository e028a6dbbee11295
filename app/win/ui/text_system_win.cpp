/*
 * Turns UTF-8 texts into sizes and premultiplied pixels. A thread's first request creates the
 * Direct2D, DirectWrite and WIC factories and picks the font families; later requests share that
 * result. Measuring and rasterising both go from a text format to a layout, so they agree on
 * family and wrapping. Rasterising then draws the layouts through a Direct2D target into a WIC
 * bitmap and copies its bytes out. COM has to be initialised before the first request, because a
 * failure is remembered for the thread.
 */
#include "app/win/ui/text_system.h"

#include <d2d1.h>
#include <wincodec.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/win/wide.h"
#include "render/fatal.h"

namespace grazeling::win::ui {

using Microsoft::WRL::ComPtr;

namespace {

constexpr std::string_view kTarget = "grazeling::win::ui::text";

// DirectWrite counts text in 32-bit lengths; a longer text is a fault of the caller.
UINT32 checked_length(const std::wstring& wide) {
  if (wide.size() > std::numeric_limits<UINT32>::max()) {
    grazeling_render::stop_program(kTarget, "text longer than 2^32 - 1 UTF-16 units");
  }
  return static_cast<UINT32>(wide.size());
}

bool has_family(IDWriteFactory& dwrite, std::wstring_view family) {
  ComPtr<IDWriteFontCollection> fonts;
  // A failed lookup counts as the family being absent, which leads to the plain family.
  if (FAILED(dwrite.GetSystemFontCollection(&fonts, FALSE)) || !fonts) return false;
  UINT32 index = 0;
  BOOL exists = FALSE;
  const std::wstring name(family);
  if (FAILED(fonts->FindFamilyName(name.c_str(), &index, &exists))) return false;
  return exists != FALSE;
}

std::shared_ptr<UiText> make_text_system() {
  auto text = std::make_shared<UiText>();
  D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory),
                               &options, reinterpret_cast<void**>(text->d2d.GetAddressOf())))) {
    return nullptr;
  }
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(text->dwrite.GetAddressOf())))) {
    return nullptr;
  }
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(text->wic.GetAddressOf())))) {
    return nullptr;
  }
  // This comes last because the lookup runs on the DirectWrite factory made above.
  text->families = text_families(has_family(*text->dwrite.Get(), kVariableTextFamily));
  return text;
}

}  // namespace

namespace {
thread_local bool tried = false;
thread_local std::shared_ptr<UiText> made;
}  // namespace

std::shared_ptr<UiText> new_text_system() {
  if (!tried) {
    // Set before the attempt, so a null result is kept and returned by later calls too.
    tried = true;
    made = make_text_system();
  }
  return made;
}

// The flag `tried` stays set, so a later new_text_system call on this thread returns null instead
// of building new factories.
void release_text_system() { made.reset(); }

ComPtr<IDWriteTextFormat> make_text_format(const UiText& text, float size, std::uint32_t weight,
                                           bool centred, bool trim) {
  ComPtr<IDWriteTextFormat> format;
  const std::wstring& family = family_for_size(text.families, size);
  if (FAILED(text.dwrite->CreateTextFormat(
          family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(weight),
          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, size, L"", &format))) {
    return nullptr;
  }
  // Without wrapping a text stays on one line and runs past its layout width, which is what gives
  // the trimming below something to cut.
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  format->SetTextAlignment(centred ? DWRITE_TEXT_ALIGNMENT_CENTER : DWRITE_TEXT_ALIGNMENT_LEADING);
  if (trim) {
    // A format without the ellipsis still draws, only uncut: failures are let pass.
    ComPtr<IDWriteInlineObject> ellipsis;
    // The sign is created from the format itself, so the ellipsis matches the font and size of the
    // text it ends.
    if (SUCCEEDED(text.dwrite->CreateEllipsisTrimmingSign(format.Get(), &ellipsis))) {
      DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
      format->SetTrimming(&trimming, ellipsis.Get());
    }
  }
  return format;
}

TextSize measure_text(const UiText& text, std::string_view utf8, float size) {
  // Weight 600 is fixed here, so the result does not fit an item drawn at another weight. Trimming
  // is off so that the full width is reported.
  ComPtr<IDWriteTextFormat> format = make_text_format(text, size, 600, false, false);
  if (!format) return fallback_text_size(utf8, size);
  const std::wstring wide = grazeling_core::win::wide_from_utf8(utf8);
  ComPtr<IDWriteTextLayout> layout;
  // The box does not limit the result: lines do not wrap, and the metrics describe the text, not
  // the box.
  if (FAILED(text.dwrite->CreateTextLayout(wide.c_str(), checked_length(wide), format.Get(),
                                           10000.0f, 1000.0f, &layout))) {
    return failed_layout_size(size);
  }
  DWRITE_TEXT_METRICS metrics{};
  if (FAILED(layout->GetMetrics(&metrics))) return failed_layout_size(size);
  return {metrics.widthIncludingTrailingWhitespace, metrics.height};
}

std::optional<TextPixels> rasterise(const UiText& text, std::uint32_t width,
                                    std::uint32_t height, float scale,
                                    std::span<const TextItem> items) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  ComPtr<IWICBitmap> bitmap;
  // The bitmap's format has to match the pixel format of the render target below: BGRA, 8 bits a
  // channel, premultiplied.
  if (FAILED(text.wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA,
                                    WICBitmapCacheOnLoad, &bitmap))) {
    return std::nullopt;
  }
  // Direct2D maps one DIP to one pixel at 96 dpi. Scale 1.5 gives 144 dpi, so an item at x 20
  // starts at pixel 30 without its coordinates being changed here.
  const float dpi = 96.0f * scale;
  const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), dpi, dpi);
  ComPtr<ID2D1RenderTarget> target;
  if (FAILED(text.d2d->CreateWicBitmapRenderTarget(bitmap.Get(), &properties, &target))) {
    return std::nullopt;
  }
  // ClearType needs an opaque background, since it has a separate coverage for each colour
  // channel. Greyscale coverage fits the single alpha of a transparent image.
  target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  target->BeginDraw();
  target->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
  // Layouts work in DIPs, so the pixel size is divided back: 240 pixels at scale 1.5 are 160 DIPs.
  const float width_dips = static_cast<float>(width) / scale;
  const float height_dips = static_cast<float>(height) / scale;
  for (const TextItem& item : items) {
    if (!has_room(item)) continue;
    ComPtr<IDWriteTextFormat> format =
        make_text_format(text, item.size, item.weight, item.centred, item.trim);
    // An item that fails is skipped rather than ending the function, so the other items are still
    // drawn and EndDraw still closes the BeginDraw above.
    if (!format) continue;
    const std::wstring wide = grazeling_core::win::wide_from_utf8(item.text);
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(text.dwrite->CreateTextLayout(wide.c_str(), checked_length(wide), format.Get(),
                                             layout_width(item, width_dips), height_dips,
                                             &layout))) {
      continue;
    }
    ComPtr<ID2D1SolidColorBrush> brush;
    // The brush takes the straight colour as it is; Direct2D premultiplies it when blending into
    // the target.
    const D2D1_COLOR_F colour{item.colour[0], item.colour[1], item.colour[2], item.colour[3]};
    if (FAILED(target->CreateSolidColorBrush(colour, &brush))) continue;
    target->DrawTextLayout(D2D1::Point2F(item.x, item.y), layout.Get(), brush.Get(),
                           D2D1_DRAW_TEXT_OPTIONS_NONE);
  }
  // The drawing calls return no result of their own; their errors surface here. The pixels are
  // read after this, once drawing has been flushed to the bitmap.
  if (FAILED(target->EndDraw())) return std::nullopt;

  TextPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.bytes.resize(std::size_t{width} * 4 * height);
  // The null rectangle means the whole bitmap. A stride of width × 4 leaves no padding between
  // rows, so 240 × 60 pixels fill 57,600 bytes.
  if (FAILED(bitmap->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.bytes.size()),
                                pixels.bytes.data()))) {
    return std::nullopt;
  }
  return pixels;
}

}  // namespace grazeling::win::ui
