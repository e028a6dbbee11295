/*
 * Turns the system's display monitors into MonitorInfo records. enumerate_monitors hands the
 * address of its local vector through EnumDisplayMonitors to enum_monitor, which fills it before
 * that call returns, and the arranged list goes to the caller.
 */
#include "app/win/host/monitors_win.h"

#include <shellscalingapi.h>

#include <string>

#include "core/win/wide.h"

namespace grazeling::win::host {
namespace {

ScreenRect screen_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

BOOL CALLBACK enum_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW that the extended structure with the device name is meant;
  // without it the call fails.
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
  UINT dpi_x = 0, dpi_y = 0;
  // Stays empty when the query fails, so monitor_dpi picks 96 instead of raising a 0 to 48.
  std::optional<std::uint32_t> dpi;
  if (SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi = dpi_x;
  MonitorInfo entry;
  // Up to the first NUL; ill-formed UTF-16 becomes U+FFFD.
  entry.device = grazeling_core::win::utf8_from_wide_lossy(
      std::wstring_view(info.szDevice, ::wcsnlen(info.szDevice, CCHDEVICENAME)));
  entry.handle = monitor;
  entry.monitor = screen_rect(info.rcMonitor);
  entry.work = screen_rect(info.rcWork);
  entry.dpi = monitor_dpi(dpi);
  entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  reinterpret_cast<std::vector<MonitorInfo>*>(data)->push_back(std::move(entry));
  return TRUE;
}

std::vector<MonitorInfo> enumerate_monitors() {
  std::vector<MonitorInfo> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, enum_monitor, reinterpret_cast<LPARAM>(&monitors));
  return arrange_monitors(std::move(monitors));
}

}  // namespace grazeling::win::host
