#pragma once
// The system's side of the resting policy: the records of top-level windows, the power
// situation and the notification state.
#include <windows.h>

#include <optional>
#include <vector>

#include "app/win/host/coverage.h"

namespace grazeling::win::host {

// One top-level window's record, as far as the system answers. A hidden, minimised or tool
// window cannot cover, and its record holds no more than those three readings.
WindowRecord read_window_record(HWND window);

// The context of the covering-window enumeration.
struct CoveringContext {
  std::vector<ScreenRect> rects;
  std::int32_t min_size = 0;
  std::uint32_t own_process_id = 0;
};

// Enumeration callback: keeps the windows that cover the desktop. Always goes on.
BOOL CALLBACK collect_covering_window(HWND window, LPARAM context);

// Every covering top-level window; a failed enumeration keeps what it collected.
std::vector<ScreenRect> collect_covering_windows(std::int32_t min_size,
                                                std::uint32_t own_process_id);

// Battery, battery saver and remote session; failed queries give false.
PowerReading read_power();

// The user-notification state, none when the query fails.
std::optional<int> notification_state();

}  // namespace grazeling::win::host
