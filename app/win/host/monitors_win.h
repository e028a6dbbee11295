#pragma once
// The monitors Windows reports, arranged for the screens.
#include <windows.h>

#include <vector>

#include "app/win/host/monitors.h"

namespace grazeling::win::host {

// EnumDisplayMonitors over the whole virtual screen, through enum_monitor, then
// arrange_monitors.
std::vector<MonitorInfo> enumerate_monitors();

// Appends one MonitorInfo to the vector behind `data`; skips a monitor whose information
// cannot be read. Always continues.
BOOL CALLBACK enum_monitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

}  // namespace grazeling::win::host
