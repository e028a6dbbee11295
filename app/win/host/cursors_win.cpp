/*
 * Turns the drawn hand pixels into Windows cursors and keeps them per thread. A first request
 * draws the shape, wraps it in a colour bitmap with a mask and stores the handle; later ones only
 * look it up. The cache goes by the address of the shape, so a shape must stay in place and
 * unchanged while its thread uses it.
 */
#include "app/win/host/cursors_win.h"

#include <cstring>
#include <map>

namespace grazeling::win::host {
namespace {

HCURSOR make_cursor(const HandShape& shape) {
  int size = cursor_size(::GetSystemMetricsForDpi(SM_CXCURSOR, ::GetDpiForSystem()));
  std::vector<std::uint32_t> pixels = hand_cursor_pixels(size, shape);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  // CreateIconIndirect requires a mask even though the colour bitmap has its own alpha channel.
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  HCURSOR cursor = nullptr;
  if (colour != nullptr && mask != nullptr && bits != nullptr) {
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
    HotSpot hot = hand_hot_spot(size);
    // FALSE asks for a cursor; for an icon the hot spot would be ignored.
    ICONINFO info{FALSE, static_cast<DWORD>(hot.x), static_cast<DWORD>(hot.y), mask, colour};
    cursor = ::CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies both bitmaps, so they are released here whether or not it succeeded.
  if (colour != nullptr) ::DeleteObject(colour);
  if (mask != nullptr) ::DeleteObject(mask);
  return cursor != nullptr ? cursor : ::LoadCursorW(nullptr, IDC_HAND);
}

}  // namespace

HCURSOR build_hand_cursor(const HandShape& shape) {
  thread_local std::map<const HandShape*, HCURSOR> cells;
  auto [it, fresh] = cells.try_emplace(&shape, nullptr);
  // The fallback cursor is stored as well, so a failed build is not tried again on this thread.
  if (fresh) it->second = make_cursor(shape);
  // The map keeps the handle for later calls, so callers must not destroy it.
  return it->second;
}

HCURSOR hover_cursor() { return build_hand_cursor(kHoverHand); }
HCURSOR grab_cursor() { return build_hand_cursor(kGrabHand); }

}  // namespace grazeling::win::host
