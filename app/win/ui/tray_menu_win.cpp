/*
 * Answers a member's local time through the system's ICU calendar and shows the tray's popup menu.
 * show_tray_menu first builds the item list while it holds the application state, then lets the
 * state go, tracks the menu and maps the returned id back to a command word for run_command. A
 * failure on the way ends the call with no command run.
 */
#include "app/win/ui/tray_menu_win.h"

#include <windows.h>

#include "app/win/ui/app_icu_win.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/run_command.h"
#include "app/win/ui/start_at_signin.h"
#include "app/win/ui/start_at_signin_win.h"
#include "app/win/ui/tray_win.h"
#include "app/win/ui/ui_ports.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {
constexpr UINT kTrackFlags = TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON;
constexpr int kGregorian = 1;
constexpr int kHourOfDay = 11;
constexpr int kMinute = 12;
}  // namespace

std::optional<HourMinute> IcuZoneClock::local_time(std::string_view zone, double now_ms) {
  const auto& icu = icu_calendar();
  if (!icu) return std::nullopt;
  std::u16string wide;
  // wchar_t is 16 bits wide on Windows, so the cast carries the UTF-16 units over unchanged,
  // surrogates included.
  for (wchar_t unit : grazeling_core::win::wide_from_utf8(zone)) wide.push_back(static_cast<char16_t>(unit));
  int status = 0;
  auto* calendar = icu->open(wide.data(), static_cast<std::int32_t>(wide.size()), nullptr,
                             kGregorian, &status);
  // ICU reports warnings as negative status values and errors as positive ones, so only a value
  // above 0 counts as failure.
  if (!calendar || status > 0) {
    if (calendar) icu->close(calendar);
    return std::nullopt;
  }
  icu->set_millis(calendar, now_ms, &status);
  const int hour = icu->get(calendar, kHourOfDay, &status);
  const int minute = icu->get(calendar, kMinute, &status);
  icu->close(calendar);
  // One check covers the three calls above: ICU functions do nothing once the status they are
  // given holds an error.
  if (status > 0) return std::nullopt;
  return HourMinute{hour, minute};
}

void show_tray_menu(ScreenPoint anchor) {
  UiPorts* ports = ui_ports();
  if (!ports) return;
  std::vector<TrayMenuItem> items;
  IcuZoneClock zones;
  const bool built = app_state_cell().with([&](AppState& state) {
    const auto status = ports->host_status(state);
    const bool start_at_login = run_value_present(read_run_value());
    items = tray_menu(tray_menu_state(state, status.bake_progress, status.drawing, start_at_login,
                                      ports->wall_seconds(), &zones));
  });
  if (!built) return;

  HWND window = nullptr;
  // The state is held only to copy the window handle. TrackPopupMenuEx below dispatches messages
  // until the menu closes, and their handlers may need the state themselves.
  app_state_cell().with([&](AppState& state) { window = static_cast<HWND>(state.hwnd); });
  if (!window) return;
  std::vector<std::uint32_t> commands;
  const auto menu = build_popup_menu(items, commands);
  if (!menu) return;
  // The menu closes when the user clicks elsewhere only while our window is in front; the null
  // message afterwards lets a second right-click open it again at once.
  SetForegroundWindow(window);
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; a dismissed
  // menu gives 0, which maps to no command.
  const auto id = static_cast<std::uint32_t>(
      TrackPopupMenuEx(*menu, kTrackFlags, anchor.x, anchor.y, window, nullptr));
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(*menu);
  const auto command = command_for_menu_id(id, commands);
  if (command && (*command & 0xFF) != kNoCommandCode) run_command(*command);
}

}  // namespace grazeling::win::ui
