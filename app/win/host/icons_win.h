#pragma once
// The desktop icon scan: the rectangles of the desktop's icons, read through the Shell on a
// short-lived thread "grazeling-icons" and handed back as one IconRects worker message.
#include <windows.h>

#include <cstdint>

namespace grazeling::win::host {

struct DesktopIconScan {
  // The thread body: sends exactly one IconRects with the generation. A missing or hidden
  // icon view gives an empty list; a Shell failure (logged at debug level) a failure.
  static void run(HWND icon_view, std::uint64_t generation);
};

// Starts the scan's thread, detached; false when it cannot be started.
bool spawn_icon_scan(HWND icon_view, std::uint64_t generation);

}  // namespace grazeling::win::host
