/*
 * Connects start-up and the application window to the parts that do the work. The window and ring
 * functions pass straight through, while app_tick and refresh_run_value add the conditions for
 * acting.
 */
#include "app/win/ui/app_seams.h"

#include "app/win/host/controller.h"
#include "app/win/ui/desktop_ring_win.h"
#include "app/win/ui/main_window_win.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/app_state_ops.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/start_at_signin.h"
#include "app/win/ui/start_at_signin_win.h"
#include "app/win/ui/ui_utilities_win.h"

namespace grazeling::win::ui {

void app_tick() {
  const HWND main = main_window_handle();
  // The null test matters: GetForegroundWindow can return null too, which would equal a missing
  // main window.
  if (main && GetForegroundWindow() == main && start_at_signin_due()) offer_start_at_signin(false);
  update_presence(idle_seconds());
}

void refresh_run_value() {
  // An absent value stays absent, so merely starting the program does not turn on start at
  // sign-in.
  if (run_value_present(read_run_value())) (void)set_start_at_signin(true);
}

HWND main_window_handle() { return main_window_hwnd(); }

void close_main_window() { destroy_main_window(); }

void install_main_window_frame(host::HostController& host) { install_main_window_tick(host); }

void install_desktop_ring(host::HostController& host,
                          const std::shared_ptr<grazeling_render::GpuContext>& gpu, HWND window) {
  host.set_ring_window(std::make_shared<DesktopRing>(gpu, window));
}

}  // namespace grazeling::win::ui
