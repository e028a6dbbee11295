#pragma once
// What the start-up and the application window call in the timer duties, the Run value, the
// main window and the desktop ring: one small header, so neither includes those parts whole.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/win/ui/app_messages.h"
#include "app/win/ui/links.h"
#include "net/account.h"

namespace grazeling::settings {
class SettingsStore;
}  // namespace grazeling::settings
namespace grazeling_render {
struct GpuContext;
}  // namespace grazeling_render
namespace grazeling::win::host {
class HostController;
}  // namespace grazeling::win::host

namespace grazeling::win::ui {

// Timer 1985: the start-at-sign-in offer while the main window is in front and no account
// request is in flight, then the presence update from idle_seconds.
void app_tick();
// Start-up: a Run value that is there is written again with the current program path.
void refresh_run_value();

// The main window (while one exists), its frame deadline and the desktop ring.
HWND main_window_handle();
void close_main_window();
void install_main_window_frame(host::HostController& host);
void install_desktop_ring(host::HostController& host,
                          const std::shared_ptr<grazeling_render::GpuContext>& gpu, HWND window);

}  // namespace grazeling::win::ui
