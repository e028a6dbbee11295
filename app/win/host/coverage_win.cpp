/*
 * Reads windows, power and the notification state from Windows into the plain values that the
 * coverage policy judges. For a scan, EnumWindows passes each top-level window to the callback,
 * which builds its record, asks covers_desktop and adds the rectangle to the context that the
 * caller owns. Failed queries are not reported as errors: they leave a default or an empty
 * optional, and the policy decides what that means.
 */
#include "app/win/host/coverage_win.h"

#include <dwmapi.h>
#include <shellapi.h>

namespace grazeling::win::host {
namespace {

// Room for 63 characters and the terminator; GetClassNameW cuts longer names short.
constexpr int kClassNameUnits = 64;

// The frame bounds come first because GetWindowRect also counts the invisible resize borders,
// which would make a window seem to cover more than it does.
std::optional<ScreenRect> window_rect(HWND window) {
  RECT r{};
  if (SUCCEEDED(::DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof(r))) ||
      ::GetWindowRect(window, &r))
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  return std::nullopt;
}

}  // namespace

WindowRecord read_window_record(HWND window) {
  WindowRecord record;
  record.visible = ::IsWindowVisible(window) != FALSE;
  record.minimised = ::IsIconic(window) != FALSE;
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  record.tool_window = (ex_style & WS_EX_TOOLWINDOW) != 0;
  record.layered = (ex_style & WS_EX_LAYERED) != 0;
  record.click_through = (ex_style & WS_EX_TRANSPARENT) != 0;
  // Most top-level windows are hidden ones and end the test here; the rest of the record
  // would cost a round of queries each, every second while the meadow rests.
  if (!record.visible || record.minimised || record.tool_window) return record;
  // The call fails for windows drawn through UpdateLayeredWindow. Their look then stays empty, and
  // the policy takes them as not covering.
  if (record.layered) {
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    if (::GetLayeredWindowAttributes(window, &key, &alpha, &flags))
      record.layered_look = LayeredLook{(flags & LWA_COLORKEY) != 0, (flags & LWA_ALPHA) != 0, alpha};
  }
  // Windows on another virtual desktop, for example, are cloaked while IsWindowVisible still
  // reports them as visible.
  DWORD cloaked = 0;
  record.cloaked =
      SUCCEEDED(::DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) &&
      cloaked != 0;
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  record.process_id = process;
  wchar_t name[kClassNameUnits] = {};
  const int length = ::GetClassNameW(window, name, kClassNameUnits);
  // Both character types have 16 bits on Windows, so the units carry over one to one. On failure
  // the name stays empty.
  if (length > 0) record.class_name.assign(name, name + length);
  record.rect = window_rect(window);
  return record;
}

BOOL CALLBACK collect_covering_window(HWND window, LPARAM context) {
  auto& ctx = *reinterpret_cast<CoveringContext*>(context);
  const WindowRecord record = read_window_record(window);
  // Reading the rectangle is valid only after this test, since covers_desktop refuses a record
  // without one.
  if (covers_desktop(record, ctx.min_size, ctx.own_process_id)) ctx.rects.push_back(*record.rect);
  return TRUE;
}

std::vector<ScreenRect> collect_covering_windows(std::int32_t min_size,
                                                std::uint32_t own_process_id) {
  CoveringContext context;
  context.rects.reserve(64);
  context.min_size = min_size;
  context.own_process_id = own_process_id;
  ::EnumWindows(collect_covering_window, reinterpret_cast<LPARAM>(&context));
  // A member is not moved implicitly on return; without the move the list would be copied.
  return std::move(context.rects);
}

PowerReading read_power() {
  PowerReading reading;
  SYSTEM_POWER_STATUS status{};
  if (::GetSystemPowerStatus(&status)) {
    // Only 0 means running on battery. The unknown status 255 therefore counts as mains.
    reading.on_battery = status.ACLineStatus == 0;
    // SystemStatusFlag (named Reserved1 in older headers): 1 while battery saver is on.
    reading.battery_saver = status.Reserved1 == 1;
  }
  reading.remote_session = ::GetSystemMetrics(SM_REMOTESESSION) != 0;
  return reading;
}

std::optional<int> notification_state() {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (FAILED(::SHQueryUserNotificationState(&state))) return std::nullopt;
  return static_cast<int>(state);
}

}  // namespace grazeling::win::host
