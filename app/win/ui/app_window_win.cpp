/*
 * Turns the messages of the app's hidden window into calls on a table of handlers. The two message
 * numbers registered at run time are compared first, and a switch then handles the fixed ones.
 * Handlers that change what the UI shows are often followed by a pump of the UI events, so the
 * change is taken up at once. The state is borrowed briefly and released before a handler runs,
 * because handlers borrow it themselves.
 */
#include "app/win/ui/app_window_win.h"

#include <wtsapi32.h>

#include <cstring>
#include <span>

#include "app/win/ui/app_state.h"
#include "app/win/ui/tray_win.h"

namespace grazeling::win::ui {

namespace {

// An empty entry is skipped, so messages may arrive before the table is filled, and a test may set
// just the entries it needs.
template <class F, class... Args>
void call(const F& f, Args&&... args) {
  if (f) f(std::forward<Args>(args)...);
}

// -1 when the state is borrowed or absent, so that neither can match.
struct RegisteredMessages {
  UINT taskbar_created = static_cast<UINT>(-1);
  UINT show_window = static_cast<UINT>(-1);
};

// Runs for each message, including those sent during creation, when no state exists. It returns a
// copy, so the borrow has ended before any handler is called.
RegisteredMessages registered_messages() {
  RegisteredMessages ids;
  // 0 is what a failed registration gives: it must not match WM_NULL.
  app_state_cell().with([&](AppState& state) {
    if (state.taskbar_created != 0) ids.taskbar_created = state.taskbar_created;
    if (state.show_window != 0) ids.show_window = state.show_window;
  });
  return ids;
}

// The record belongs to the sender and is valid only during this message. The answer is 1 when a
// link parsed and was passed on, otherwise 0; a null record is turned into zeros and refused by
// handover_text.
LRESULT handle_copy_data(LPARAM lparam) {
  const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  const auto text = handover_text(record != nullptr, record ? record->dwData : 0,
                                  record ? record->cbData : 0, record ? record->lpData : nullptr);
  if (!text) return 0;
  auto link = grazeling_net::account::parse_signin_callback(*text);
  if (!link) return 0;
  call(app_window_handlers().browser_sign_in, std::move(link));
  return 1;
}

// The GUID is copied to plain bytes for the comparison, and Data[0] is read only when the length
// is not 0. Any other setting yields no value and calls nothing.
void handle_power_setting(LPARAM lparam) {
  if (lparam == 0) return;
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
  std::array<std::uint8_t, 16> guid{};
  std::memcpy(guid.data(), &setting->PowerSetting, guid.size());
  const auto on = display_on_from_setting(guid, setting->DataLength,
                                          setting->DataLength ? setting->Data[0] : 0);
  if (!on) return;
  call(app_window_handlers().display, *on);
  call(app_window_handlers().pump_ui_events);
}

}  // namespace

AppWindowHandlers& app_window_handlers() {
  // One table per thread: a caller on another thread would get an empty one of its own.
  thread_local AppWindowHandlers handlers;
  return handlers;
}

LRESULT CALLBACK app_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto& h = app_window_handlers();
  const auto ids = registered_messages();
  // These numbers are known only at run time, so they cannot be case labels.
  if (message == ids.taskbar_created) {
    app_state_cell().with([](AppState& state) { add_tray_icon(state.tray); });
    return 0;
  }
  if (message == ids.show_window) {
    call(h.open_main_window);
    return 0;
  }
  switch (message) {
    case WM_QUERYENDSESSION:
      return 1;
    case WM_ENDSESSION:
      // A wparam of 0 means the session is not ending after all, and the app keeps running.
      if (wparam != 0) call(h.end_session);
      return 0;
    case WM_COPYDATA:
      return handle_copy_data(lparam);
    case WM_TIMER:
      if (wparam == IDT_APP_TICK) {
        call(h.app_tick);
        call(h.pump_ui_events);
        return 0;
      }
      if (wparam == IDT_KINFOLD_POLL) {
        call(h.account_poll);
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) {
        call(h.suspend);
      } else if (wparam == PBT_APMRESUMEAUTOMATIC) {
        // The pump is last, so that it can deal with what the poll and the resumed links have
        // produced.
        call(h.account_poll);
        call(h.resume);
        call(h.pump_ui_events);
      } else if (wparam == PBT_POWERSETTINGCHANGE) {
        handle_power_setting(lparam);
      }
      return 1;
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOCK || wparam == WTS_SESSION_UNLOCK) {
        call(h.lock, wparam == WTS_SESSION_LOCK);
        call(h.pump_ui_events);
      }
      return 0;
    case WM_UI_EVENT:
      call(h.pump_ui_events);
      return 0;
    case WM_TRAY_CALLBACK:
      switch (tray_action(lparam)) {
        case TrayAction::OpenWindow:
          call(h.open_main_window);
          break;
        case TrayAction::ShowMenu:
          call(h.show_tray_menu, signed_point(static_cast<std::uint64_t>(wparam)));
          break;
        case TrayAction::None:
          break;
      }
      return 0;
    case WM_RING_POINTER:
      // The handler needs to borrow the state. While it is borrowed, as in a nested message loop,
      // or absent, the event is dropped and not queued.
      if (app_state_cell().free()) {
        call(h.ring_pointer, ring_phase(wparam), signed_point(static_cast<std::uint64_t>(lparam)));
      }
      return 0;
    case WM_RING_OUTSIDE_CLICK:
      // An outside click travels as phase 3 with the point 0,0.
      if (app_state_cell().free()) call(h.ring_pointer, std::uint8_t{3}, ScreenPoint{});
      return 0;
    case WM_REQUEST_DONE:
      call(h.request_done);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND create_app_window(const wchar_t* class_name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = app_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  // The result is not checked: a second registration fails, yet the class is there and the
  // creation below succeeds.
  RegisterClassExW(&wc);
  // With no parent this is a top-level window, which broadcasts such as TaskbarCreated reach; a
  // message-only window would miss them.
  return CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"Grazeling", 0, 0, 0, 0, 0, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace grazeling::win::ui
