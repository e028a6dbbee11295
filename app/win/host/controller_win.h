#pragma once
// The desktop host on Windows: the hidden listener window "GrazelingHostListener", the
// high-resolution wake timer, the stop event and the pacer thread "grazeling-pacer" that turns
// timer expiries into WM_PACER_TICK, and the system side of the controller.
#include <windows.h>

#include <atomic>
#include <memory>

#include "app/settings/prefs_store.h"
#include "app/win/host/controller.h"

namespace grazeling::win::host {

// The controller with its listener window, GPU, timer and pacer; none when any of them cannot
// be had (the window is destroyed again then).
std::shared_ptr<HostController> create_host_controller(std::shared_ptr<settings::PrefsStore> prefs);

// The listener window procedure.
LRESULT CALLBACK listener_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the pump of the UI thread's controller, if it still exists.
void pump_from_window();

struct PacerArgs {
  std::shared_ptr<std::atomic<bool>> tick_pending;
  HANDLE timer = nullptr;
  HANDLE stop = nullptr;
  HWND listener = nullptr;
};
// The pacer thread's loop: one WM_PACER_TICK per expiry, absorbed while one is pending; ends
// when the stop event is set or the wait fails.
void pacer_main(const PacerArgs& args);

}  // namespace grazeling::win::host
