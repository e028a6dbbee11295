#pragma once
// The order in which the application comes down when its message loop ends, and the end of a
// Windows session, over the few system steps they take.
#include "app/win/ui/app_state.h"

namespace grazeling::win::ui {

class ShutdownSteps {
 public:
  virtual ~ShutdownSteps() = default;
  virtual void destroy_main_window() = 0;  // when it is open
  virtual void stop_host(AppState& state) = 0;  // Stop, then the pump
  virtual void remove_tray(TrayIcon& tray) = 0;
  virtual void close_mutex() = 0;
  virtual void release_text() = 0;  // with the last reference to the settings
  virtual void uninitialise_com() = 0;
};

// The pair link (at most 800 ms), the pasture's record published asleep and its link (at most
// 1.5 s), the host stopped, the tray icon removed: shared by shutdown and the session's end.
void stop_links_and_host(AppState& state, ShutdownSteps& steps);

// Main window, the state out of its cell, links, host, tray, the controller with its last
// reference, the controllers, the mutex, the text system, COM. The application window is
// never destroyed here.
void shutdown_app(ShutdownSteps& steps);

}  // namespace grazeling::win::ui
