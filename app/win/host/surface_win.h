#pragma once
// The meadow window on Windows: its class "GrazelingMeadow", its procedure, and the surface
// made on it.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>

#include "app/win/host/desktop.h"
#include "app/win/host/surface.h"
#include "render/gpu_context.h"

namespace grazeling::win::host {

// A borderless, disabled child of the attachment's parent covering the monitor, placed behind
// the icons (hidden until its first present), with a GPU surface configured for the wallpaper.
// Every failure after the window was made destroys it again.
std::expected<Surface, std::string> create_surface(grazeling_render::GpuContext* gpu,
                                                   const DesktopAttachment& attachment, ScreenRect monitor,
                                                   std::uint32_t render_width, std::uint32_t render_height,
                                                   PresentTarget target);

// How the windows of the screens are destroyed by their owners: only while they still exist.
void destroy_if_window(WindowHandle window);

// Paints nothing, never activates, lets every click through to the windows behind it, and
// reports its destruction.
LRESULT CALLBACK meadow_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace grazeling::win::host
