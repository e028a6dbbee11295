/*
 * Creates the input proxy window and turns its mouse messages into host events. A stroke starts at
 * button down, which records the window in captured and takes the mouse capture; it ends at button
 * up, on loss of the capture or with the window, and each of these clears captured.
 * desktop_under_point works apart from the strokes and judges whichever window lies at a point.
 */
#include "app/win/host/proxy_win.h"

#include <windowsx.h>

#include <mutex>

#include "app/win/host/cursors_win.h"
#include "app/win/host/events.h"
#include "app/win/host/events_win.h"

namespace grazeling::win::host {
namespace {

constexpr wchar_t kProxyClass[] = L"GrazelingGrab";
// One value per thread: captured_proxy answers for strokes on the calling thread and gives null
// elsewhere.
thread_local HWND captured = nullptr;

ScreenPoint screen_point(HWND window, LPARAM lparam) {
  // These macros keep the sign. While captured, the pointer can be left of the window, and -30
  // must not become 65506.
  POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ::ClientToScreen(window, &p);
  return {p.x, p.y};
}

}  // namespace

HWND captured_proxy() { return captured; }

void register_proxy_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = proxy_window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kProxyClass;
    ::RegisterClassExW(&wc);
  });
}

HWND create_proxy_window(HWND owner) {
  register_proxy_class();
  HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, kProxyClass,
                                  L"", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  // Alpha 1 of 255 is next to invisible but still receives the mouse; at alpha 0 clicks would fall
  // through to the window below.
  if (window != nullptr) ::SetLayeredWindowAttributes(window, 0, 1, LWA_ALPHA);
  return window;
}

LRESULT CALLBACK proxy_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR:
      ::SetCursor(window == captured ? grab_cursor() : hover_cursor());
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      // Just above the icons and below every other window, whatever asks to move it.
      if ((pos->flags & SWP_NOZORDER) == 0) pos->hwndInsertAfter = HWND_BOTTOM;
      break;
    }
    case WM_LBUTTONDOWN:
      // Windows sends no WM_SETCURSOR while the mouse is captured, so the grab cursor is set here
      // directly.
      captured = window;
      ::SetCapture(window);
      ::SetCursor(grab_cursor());
      push_host_event(event::GrabDown{window, screen_point(window, lparam)});
      return 0;
    case WM_MOUSEMOVE:
      push_host_event(event::GrabMove{window, window == captured, screen_point(window, lparam)});
      return 0;
    case WM_LBUTTONUP: {
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with captured still
      // set, an ordinary release would also report GrabLost. After a real loss taken is null, so
      // no GrabUp follows.
      HWND taken = std::exchange(captured, nullptr);
      if (::GetCapture() == window) ::ReleaseCapture();
      if (taken == window) push_host_event(event::GrabUp{window, screen_point(window, lparam)});
      return 0;
    }
    case WM_RBUTTONDOWN:
      push_host_event(event::GrabRightClick{window});
      return 0;
    case WM_CAPTURECHANGED:
      if (window == captured) {
        captured = nullptr;
        push_host_event(event::GrabLost{window});
      }
      return 0;
    case WM_NCDESTROY:
      if (window == captured) captured = nullptr;
      push_host_event(event::WindowDestroyed{window});
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

bool desktop_under_point(std::uint32_t own_process, std::int32_t x, std::int32_t y,
                         const DesktopAttachment* attachment) {
  if (attachment == nullptr) return false;
  HWND at = ::WindowFromPoint(POINT{x, y});
  // The point may hit a child window, such as the icon list, so its top-level window is compared.
  HWND root = at != nullptr ? ::GetAncestor(at, GA_ROOT) : nullptr;
  if (root == nullptr) return false;
  if (root == attachment->progman || root == attachment->icons_host || root == attachment->parent) {
    return true;
  }
  DWORD process = 0;
  ::GetWindowThreadProcessId(root, &process);
  // Class names are not unique across processes, so a matching name counts only in this program's
  // own windows.
  if (process != own_process) return false;
  std::string name = window_class_name(root);
  return name == "Grazeling.DesktopRing" || name == "GrazelingGrab";
}

}  // namespace grazeling::win::host
