#pragma once
// The input proxy window "GrazelingGrab": a nearly invisible layered popup laid over the
// sheep or cloud under the pointer, which turns mouse messages into host events.
#include <windows.h>

#include <cstdint>

#include "app/win/host/desktop.h"
#include "app/win/host/proxy_geometry.h"

namespace grazeling::win::host {

// Registers the class once per process.
void register_proxy_class();
LRESULT CALLBACK proxy_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// A new hidden proxy owned by `owner` (alpha 1); null when it cannot be made.
HWND create_proxy_window(HWND owner);

// The proxy that holds the current stroke, if any (UI thread).
HWND captured_proxy();

// Whether the top-level window at the point is one of the desktop's windows or one of this
// program's desktop overlays (the ring, a proxy).
bool desktop_under_point(std::uint32_t own_process, std::int32_t x, std::int32_t y,
                         const DesktopAttachment* attachment);

}  // namespace grazeling::win::host
