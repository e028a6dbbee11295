/*
 * Binds the main window's state and drawing to a Win32 window on the UI thread. main_window_proc
 * turns messages into calls on the state; draw_frame steps it, makes the GPU view if there is
 * none, and presents. Frames start in main_window_tick, which the host calls, in WM_PAINT, or,
 * while Windows runs a move, size or menu loop, in a timer and WM_SIZE. The state sits in one cell
 * that create_or_restore fills and WM_DESTROY empties. Win32 calls can re-enter the procedure
 * while the state is in use; with_state then skips the work.
 */
#include "app/win/ui/main_window_win.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "app/presentation/presentation.h"
#include "app/win/host/proxy_geometry.h"
#include "app/win/ui/app_icon.h"
#include "app/win/ui/main_window.h"
#include "app/win/ui/main_window_frame.h"
#include "app/win/ui/text_drawing_win.h"
#include "app/win/ui/ui_utilities_win.h"
#include "core/log.h"

namespace grazeling::win::ui {

namespace {

constexpr std::string_view kLogTarget = "grazeling::win::ui::main_window";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr UINT kIconResourceVersion = 0x30000;
// Declared here: older SDK headers lack them.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmWindowCornerPreference = 33;
constexpr DWORD kDwmSystemBackdropType = 38;
constexpr int kCornerRound = 2;
constexpr int kBackdropMainWindow = 2;
constexpr double kFallbackFontSize = 13.0;
constexpr double kFallbackRaise = 60.0;
constexpr COLORREF kFallbackColour = 0xB3B3B3;

double window_scale(HWND window) { return dip_scale(GetDpiForWindow(window)); }

ClientArea client_area(HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  return {{rc.right - rc.left, rc.bottom - rc.top}, window_scale(window)};
}

// The message's point in DIPs of the client area.
struct DipPoint {
  double x, y;
};
DipPoint dip_point(LPARAM lparam, double scale) {
  // The macros read signed values. While the mouse is captured, a point left of or above the
  // client is negative, and LOWORD would turn -5 into 65531.
  return {GET_X_LPARAM(lparam) / scale, GET_Y_LPARAM(lparam) / scale};
}

HICON app_icon(int size) {
  const auto image = app_icon_image(size);
  if (!image) return nullptr;
  return CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image->data())),
                                  static_cast<DWORD>(image->size()), TRUE, kIconResourceVersion,
                                  size, size, LR_DEFAULTCOLOR);
}

void register_class() {
  // The class keeps its icons for the process's life.
  static HICON big = app_icon(32);
  static HICON small = app_icon(16);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = main_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = big;
  wc.hIconSm = small;
  wc.lpszClassName = kMainWindowClass;
  RegisterClassExW(&wc);  // fails harmlessly when the class exists from an earlier opening
}

std::optional<SceneSize> scene_size(const MainWindowSnapshot& snapshot) {
  if (!snapshot.desktop_scene) return std::nullopt;
  return SceneSize{snapshot.desktop_scene->width, snapshot.desktop_scene->height};
}

std::uint64_t unix_millis() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The view made when a frame finds none: a surface on the window, configured for the
// preview, with the view's GPU objects around it.
void set_up_view(MainWindowState& state, HWND window, const ClientArea& client, double now) {
  if (state.view || !state.snapshot.desktop_scene) return;
  if (now < state.retry_at) return;
  // Moved on before the attempt, so each early return below waits kRetryDelayS instead of trying
  // again at every frame; success sets it back to 0. While it is set, fallback_line shows the
  // retry text.
  state.retry_at = now + kRetryDelayS;
  const host::DesktopScene& scene = *state.snapshot.desktop_scene;
  if (!scene.gpu || !scene.plate) return;
  auto surface = scene.gpu->instance().create_surface({window, GetModuleHandleW(nullptr)});
  if (!surface) {
    grazeling_core::log::error(kLogTarget, "main window: no surface ({})", surface.error().message());
    return;
  }
  // A minimised window has a 0 × 0 client, and a surface needs at least one pixel each way.
  const auto width = static_cast<std::uint32_t>(std::max(client.pixels.width, 1));
  const auto height = static_cast<std::uint32_t>(std::max(client.pixels.height, 1));
  auto configuration = presentation::configure_surface(*scene.gpu, *surface,
                                                       presentation::SurfaceRole::Preview, width, height);
  if (!configuration) return;
  auto view = make_view(scene, std::move(*surface), *configuration);
  if (!view) {
    grazeling_core::log::error(kLogTarget, "main window: no surface ({})", view.error());
    return;
  }
  state.retry_at = 0.0;
  install_view(state, std::move(*view), now, unix_millis());
}

void draw_frame(MainWindowState& state, HWND window) {
  const double now = now_seconds();
  const double dt = take_frame_step(state, now);
  const ClientArea client = client_area(window);
  set_up_view(state, window, client, now);
  advance_view(state, client, dt);
  if (!state.view) {
    // The WM_PAINT this brings finds no view and draws the fallback line.
    InvalidateRect(window, nullptr, TRUE);
    return;
  }
  MainWindowView& view = *state.view;
  gpu::SurfaceTexture frame = view.surface->current_texture(view.gpu->device());
  switch (frame.status) {
    case gpu::SurfaceTextureStatus::Good:
    case gpu::SurfaceTextureStatus::Suboptimal:
      break;
    case gpu::SurfaceTextureStatus::Timeout:
      // A timeout costs this one frame; the view stays.
      return;
    default:
      // Any other status drops the whole view. retry_at went back to 0 when the view was made, so
      // a new one need not wait.
      state.view.reset();  // made again by the next frame
      return;
  }
  if (encode_view_frame(state, client, frame.texture, now)) state.view->surface->present();
}

// Runs `f` on the window's state; false (nothing run) without one or while it is in use.
template <class F>
bool with_state(F&& f) {
  // Windows can send a message from inside a call that `f` makes, and the procedure then lands
  // here again with the state half changed. Refusing keeps the two apart, so a caller needs an
  // answer for the case that `f` does not run.
  auto& cell = main_window_cell();
  if (cell.borrowed()) return false;
  return cell.with([&](std::optional<MainWindowState>& slot) {
    if (!slot) return false;
    f(*slot);
    return true;
  });
}

PixelSize frame_insets(UINT dpi) {
  RECT rc{};
  AdjustWindowRectExForDpi(&rc, kStyle, FALSE, 0, std::max(dpi, 96u));
  return {rc.right - rc.left, rc.bottom - rc.top};
}

void on_paint(HWND window) {
  bool drawn = false;
  std::string line;
  bool fallback = false;
  // The state is held just long enough to draw a frame or copy the line; the GDI painting below
  // runs after its release.
  with_state([&](MainWindowState& state) {
    if (state.view) {
      draw_frame(state, window);
      drawn = true;
    } else {
      line = fallback_line(state);
      fallback = true;
    }
  });
  if (drawn) {
    // BeginPaint is not called on this path, so the region is validated by hand; otherwise Windows
    // would go on sending WM_PAINT.
    ValidateRect(window, nullptr);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  if (fallback) {
    paint_fallback(dc, client, line, window_scale(window));
  } else {
    // Reached without a state or while it is in use: the client is painted black, because
    // WM_ERASEBKGND leaves it untouched.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(window, &ps);
}

}  // namespace

void paint_fallback(HDC dc, const RECT& client, const std::string& line, double scale) {
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A negative height asks for a character height rather than a cell height: at scale 2.0 it is
  // -26.
  HFONT font = CreateFontW(-host::saturating_i32(kFallbackFontSize * scale), 0, 0, 0, FW_MEDIUM,
                           FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kFallbackColour);
  RECT area = client;
  // The text is centred in what is left, so cutting 60 DIPs off the bottom raises it by 30.
  area.bottom -= host::saturating_i32(kFallbackRaise * scale);
  const std::wstring text = to_wide(line);
  DrawTextW(dc, text.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // A font must be out of the DC before it is deleted, so the old one goes back first.
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
}

void create_or_restore(MainWindowSnapshot snapshot, std::shared_ptr<UiText> text) {
  if (HWND existing = main_window_hwnd()) {
    if (IsIconic(existing)) ShowWindow(existing, SW_RESTORE);
    SetForegroundWindow(existing);
    return;
  }
  // main_window_hwnd also gives null while the state is in use; without this check a second window
  // could be made next to the first.
  if (main_window_cell().borrowed()) return;
  register_class();
  const double aspect = view_aspect(scene_size(snapshot));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const PixelRect work{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
  const UINT dpi = std::max(GetDpiForSystem(), 96u);
  const CreationSize size = creation_client_size(work, dpi, aspect);
  RECT rc{0, 0, size.client_pixels.width, size.client_pixels.height};
  // Goes from client to window size: with a frame of 16 × 39, a client of 1120 × 630 needs 1136 ×
  // 669, which in a 1920 × 1080 work area starts at (392, 205).
  AdjustWindowRectExForDpi(&rc, kStyle, FALSE, 0, dpi);
  const PixelSize window_size{rc.right - rc.left, rc.bottom - rc.top};
  const PixelPoint origin = centred_origin(work, window_size);
  // The style lacks WS_VISIBLE, so the window stays hidden until its state is in the cell.
  // Messages sent during creation find no state, and with_state skips them.
  HWND window = CreateWindowExW(0, kMainWindowClass, L"Grazeling", kStyle, origin.x, origin.y,
                                window_size.width, window_size.height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    grazeling_core::log::error(kLogTarget, "main window: could not create it");
    return;
  }
  const BOOL dark = TRUE;
  DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
  const int corner = kCornerRound;
  DwmSetWindowAttribute(window, kDwmWindowCornerPreference, &corner, sizeof(corner));
  const int backdrop = kBackdropMainWindow;
  DwmSetWindowAttribute(window, kDwmSystemBackdropType, &backdrop, sizeof(backdrop));

  MainWindowState state;
  state.snapshot = std::move(snapshot);
  state.text = text_drawing(std::move(text));
  state.hwnd = window;
  state.last_interaction = now_seconds();
  state.visible = true;
  main_window_cell().with([&](std::optional<MainWindowState>& slot) { slot = std::move(state); });
  ShowWindow(window, SW_SHOW);
  // Sends WM_PAINT at once; no view exists yet, so it shows the fallback line.
  UpdateWindow(window);
  SetForegroundWindow(window);
}

HWND main_window_hwnd() {
  HWND window = nullptr;
  auto& cell = main_window_cell();
  // Null means either no window or a state in use; a caller cannot tell the two apart from this
  // alone.
  if (cell.borrowed()) return nullptr;
  cell.with([&](std::optional<MainWindowState>& slot) {
    if (slot) window = static_cast<HWND>(slot->hwnd);
  });
  return window;
}

std::optional<std::uint64_t> main_window_frames_drawn() {
  std::optional<std::uint64_t> frames;
  with_state([&](MainWindowState& state) { frames = state.frames_drawn; });
  return frames;
}

// A snapshot given while the state is in use is dropped; main_window_state_free tells beforehand.
void refresh_main_window(MainWindowSnapshot snapshot) {
  with_state([&](MainWindowState& state) { refresh_snapshot(state, std::move(snapshot)); });
}

void destroy_main_window() {
  // The cell is released by the time DestroyWindow sends WM_DESTROY, which must be able to empty
  // it.
  if (HWND window = main_window_hwnd()) DestroyWindow(window);
}

bool main_window_state_free() { return !main_window_cell().borrowed(); }

void repaint_main_window_fallback() {
  with_state([](MainWindowState& state) {
    if (!state.view) InvalidateRect(static_cast<HWND>(state.hwnd), nullptr, TRUE);
  });
}

void touch_main_window_bar() {
  with_state([](MainWindowState& state) {
    state.bar_text.reset();
    state.last_interaction = now_seconds();
  });
}

std::vector<MainWindowAction> take_main_window_actions() {
  std::vector<MainWindowAction> actions;
  with_state([&](MainWindowState& state) { actions = std::exchange(state.pending_actions, {}); });
  return actions;
}

void sync_main_view(const grazeling_core::Roster& roster) {
  with_state([&](MainWindowState& state) { sync_view_members(state, roster); });
}

std::optional<double> main_window_tick(double now) {
  std::optional<double> next;
  with_state([&](MainWindowState& state) {
    HWND window = static_cast<HWND>(state.hwnd);
    const auto due = next_frame_deadline(state, now, IsIconic(window));
    if (due && *due <= now + kFrameDueSlackS) draw_frame(state, window);
    // Drawing moved last_frame, so the deadline is worked out afresh with the current time. The
    // host gets none when the window is minimised or gone, or its state is in use.
    next = next_frame_deadline(state, now_seconds(), IsIconic(window));
  });
  return next;
}

void install_main_window_tick(host::HostController& host) {
  // The callback holds no window; after a close it finds no state and gives none, so it need not
  // be removed.
  host.set_ui_callback(host::FrameDueCallback([](double now) { return main_window_tick(now); }));
}

std::expected<void, DWORD> post_close(HWND window) {
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) return std::unexpected(GetLastError());
  return {};
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY: {
      std::optional<MainWindowState> state;
      auto& cell = main_window_cell();
      if (!cell.borrowed()) {
        cell.with([&](std::optional<MainWindowState>& slot) {
          // Taken out of the cell first and ended afterwards, when the cell is free and already
          // empty. A window whose handle the state does not carry leaves it alone.
          if (slot && slot->hwnd == window) state = std::exchange(slot, std::nullopt);
        });
      }
      if (state) end_main_window(std::move(*state));
      return 0;
    }
    case WM_SIZE:
      with_state([&](MainWindowState& state) {
        on_resize(state, client_area(window).pixels);
        state.visible = wparam != SIZE_MINIMIZED;
        // Windows runs its own message loop while a border is dragged, so the new size is drawn
        // here and not left to main_window_tick.
        if (state.in_modal_loop) draw_frame(state, window);
      });
      return 0;
    case WM_PAINT:
      on_paint(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased; on_paint covers the whole client, and an erase before it
      // would flicker.
      return 1;
    case WM_SETCURSOR:
      // pointer_move chooses the cursor inside the client; the default handling would put the
      // class's arrow back on each move. Borders keep the default sizing cursors.
      if (LOWORD(lparam) == HTCLIENT) return 1;
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The limit is for the whole window with its frame: 990 × 556 pixels at scale 1.5. It is
      // worked out without the state, as the message already comes during creation.
      const PixelSize min = min_track_size(window_scale(window));
      info->ptMinTrackSize = {min.width, min.height};
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_RETURN) {
        with_state([](MainWindowState& state) { push_back_to_desktop(state); });
      } else if (wparam == VK_ESCAPE) {
        with_state([](MainWindowState& state) { dismiss_ring(state, now_seconds()); });
      } else if (wparam == 'W' && GetKeyState(VK_CONTROL) < 0) {
        (void)post_close(window);
      }
      return 0;
    case WM_TIMER:
      if (wparam != IDT_MODAL_REDRAW) break;
      with_state([&](MainWindowState& state) {
        const double now = now_seconds();
        const auto due = next_frame_deadline(state, now, IsIconic(window));
        // The timer fires about 60 times a second, but the deadline decides: a quiet balanced
        // window still draws about 30.
        if (due && *due <= now + kModalRedrawSlackS) draw_frame(state, window);
      });
      return 0;
    case WM_MOUSEMOVE: {
      PointerMove move;
      const bool handled = with_state([&](MainWindowState& state) {
        const ClientArea client = client_area(window);
        const DipPoint p = dip_point(lparam, client.scale);
        move = pointer_move(state, client, p.x, p.y, (wparam & MK_LBUTTON) != 0, now_seconds());
      });
      if (!handled) return 0;
      if (move.track_leave) {
        // One WM_MOUSELEAVE uses the request up, after which pointer_left lets the next move ask
        // again.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
      }
      if (move.set_cursor) SetCursor(LoadCursorW(nullptr, move.hand ? IDC_HAND : IDC_ARROW));
      if (move.wake) wake_ui();
      return 0;
    }
    case WM_LBUTTONDOWN:
      with_state([&](MainWindowState& state) {
        const ClientArea client = client_area(window);
        const DipPoint p = dip_point(lparam, client.scale);
        // With the capture, the release arrives even when the button comes up outside the window.
        SetCapture(window);
        pointer_press(state, client, p.x, p.y, now_seconds());
      });
      wake_ui();
      return 0;
    case WM_LBUTTONUP:
      with_state([&](MainWindowState& state) {
        const ClientArea client = client_area(window);
        const DipPoint p = dip_point(lparam, client.scale);
        // The WM_CAPTURECHANGED this sends finds the state in use and does nothing.
        ReleaseCapture();
        // If the capture went first, outside with_state, capture_lost would clear the button press
        // and this release would click nothing.
        pointer_release(state, client, p.x, p.y, now_seconds());
      });
      wake_ui();
      return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      with_state([](MainWindowState& state) { state.in_modal_loop = true; });
      SetTimer(window, IDT_MODAL_REDRAW, 16, nullptr);
      return 0;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      with_state([](MainWindowState& state) { state.in_modal_loop = false; });
      KillTimer(window, IDT_MODAL_REDRAW);
      return 0;
    case WM_SIZING: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      // 16:9 holds if the state is missing or in use.
      double aspect = view_aspect(std::nullopt);
      with_state([&](MainWindowState& state) { aspect = view_aspect(scene_size(state.snapshot)); });
      const PixelRect kept = keep_aspect({rect->left, rect->top, rect->right, rect->bottom},
                                         static_cast<std::uint32_t>(wparam),
                                         frame_insets(GetDpiForWindow(window)), aspect);
      *rect = {kept.left, kept.top, kept.right, kept.bottom};
      return TRUE;
    }
    case WM_CAPTURECHANGED:
      with_state([&](MainWindowState& state) {
        POINT cursor{};
        // The message carries no position, so the cursor is asked for and brought to client
        // pixels, then to DIPs.
        GetCursorPos(&cursor);
        ScreenToClient(window, &cursor);
        const ClientArea client = client_area(window);
        capture_lost(state, client, cursor.x / client.scale, cursor.y / client.scale, now_seconds());
      });
      return 0;
    case WM_MOUSELEAVE:
      with_state([](MainWindowState& state) { pointer_left(state); });
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Stays outside with_state, or the WM_SIZE it sends would find the state in use and be
      // skipped.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      with_state([&](MainWindowState& state) { on_resize(state, client_area(window).pixels); });
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace grazeling::win::ui
