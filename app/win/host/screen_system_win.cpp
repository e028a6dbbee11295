/*
 * Carries out the ScreenSystem operations with Win32 calls, mostly by handing them to the surface
 * and proxy functions of this namespace. Windows it creates go back to the caller inside owners
 * that destroy them, while the show, hide and repaint calls work on handles they merely borrow.
 * The object has no data members, so the single shared instance carries no state between calls.
 */
#include "app/win/host/screen_system_win.h"

#include <windows.h>

#include "app/win/host/proxy_win.h"
#include "app/win/host/surface_win.h"
#include "core/log.h"

namespace grazeling::win::host {
namespace {

HWND hwnd(WindowHandle w) { return static_cast<HWND>(w); }

class Win32ScreenSystem final : public ScreenSystem {
 public:
  std::uint32_t process_id() const override { return ::GetCurrentProcessId(); }
  bool is_window(WindowHandle window) const override { return window != nullptr && ::IsWindow(hwnd(window)); }

  std::expected<Surface, std::string> create_surface(grazeling_render::GpuContext* gpu,
                                                     const DesktopAttachment& attachment, ScreenRect monitor,
                                                     std::uint32_t render_width, std::uint32_t render_height,
                                                     PresentTarget target) override {
    // The host:: qualifier is needed: an unqualified name would find this member function first
    // and hide the free function.
    return host::create_surface(gpu, attachment, monitor, render_width, render_height, target);
  }

  std::expected<std::unique_ptr<grazeling_render::Compositor>, std::string> create_compositor(
      std::shared_ptr<grazeling_render::GpuContext> gpu, grazeling_render::gpu::TextureFormat format) override {
    // Tested before the pointer is moved on, so a missing GPU comes back as an ordinary error
    // text.
    if (!gpu) return std::unexpected(std::string("no GPU"));
    auto made = grazeling_render::Compositor::create(std::move(gpu), format);
    if (!made) return std::unexpected(made.error().message());
    return std::move(*made);
  }

  OwnedWindow create_proxy(WindowHandle owner) override {
    HWND window = create_proxy_window(hwnd(owner));
    // The owner gets destroy_if_window, so releasing it after the window has already gone does
    // nothing. A failed creation gives an empty owner.
    return window != nullptr ? OwnedWindow(window, destroy_if_window) : OwnedWindow();
  }

  void show_proxy(WindowHandle proxy, ScreenRect r) override {
    ::SetWindowPos(hwnd(proxy), HWND_BOTTOM, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }

  void hide_proxy(WindowHandle proxy) override {
    // Capture is given up before hiding, and only if this proxy holds it, so a hidden window does
    // not go on receiving the mouse and another window's capture is left alone.
    if (proxy != nullptr && ::GetCapture() == hwnd(proxy)) ::ReleaseCapture();
    ::ShowWindow(hwnd(proxy), SW_HIDE);
  }

  bool desktop_under_point(std::uint32_t own_process, ScreenPoint point,
                           const DesktopAttachment* attachment) override {
    return host::desktop_under_point(own_process, point.x, point.y, attachment);
  }

  void set_arrow_cursor() override { ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW)); }

  // The zeros for position and size are ignored because of the NOMOVE and NOSIZE flags; the call
  // only makes the window visible, without activating it or changing its place in the stacking
  // order.
  void show_meadow_window(WindowHandle window) override {
    ::SetWindowPos(static_cast<HWND>(window), nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  void repaint_wallpaper(const DesktopAttachment& attachment) override {
    ::RedrawWindow(hwnd(attachment.parent), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    if (attachment.has_worker && attachment.worker != nullptr) {
      ::RedrawWindow(hwnd(attachment.worker), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  }
};

}  // namespace

ScreenSystem& system_screen_system() {
  // Built on the first call, with initialization that is thread-safe in C++, and kept until the
  // process ends, so the reference stays valid for callers.
  static Win32ScreenSystem system;
  return system;
}

}  // namespace grazeling::win::host
