#pragma once
// The hidden application window "Grazeling.App": the UI's mailbox. Its procedure translates
// each message into a call on the part that owns the work; the calls sit in one table so
// that start-up installs the real ones and tests install recording ones.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/win/ui/app_messages.h"
#include "net/account.h"

namespace grazeling::win::ui {

inline constexpr wchar_t kAppWindowClass[] = L"Grazeling.App";

struct AppWindowHandlers {
  std::function<void()> open_main_window;
  std::function<void()> pump_ui_events;
  // A sign-in link that parsed, with its own verifier.
  std::function<void(std::shared_ptr<grazeling_net::account::Handoff>)> browser_sign_in;
  std::function<void(ScreenPoint)> show_tray_menu;
  std::function<void()> end_session;
  // Timer 1985: the start-at-sign-in offer check and the presence update.
  std::function<void()> app_tick;
  std::function<void()> account_poll;
  std::function<void()> suspend;
  std::function<void()> resume;
  std::function<void(bool on)> display;
  std::function<void(bool locked)> lock;
  // With the state free: the host event RingPointer and a run of the host.
  std::function<void(std::uint8_t phase, ScreenPoint point)> ring_pointer;
  std::function<void()> request_done;
};

// The UI thread's table.
AppWindowHandlers& app_window_handlers();

LRESULT CALLBACK app_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the class (a failure shows only as a failed creation) and creates the window:
// tool window, title "Grazeling", no style bits, no size, no parent. Tests of the procedure
// alone pass a class of their own, so a second instance never finds their window.
HWND create_app_window(const wchar_t* class_name = kAppWindowClass);

}  // namespace grazeling::win::ui
