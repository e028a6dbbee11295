#include "app/win/ui/app.h"

#include <cstdlib>

#include "core/log.h"

namespace grazeling::win::ui {

// The application (command line, single instance, windows, host, tray, message loop) is not in
// this build yet: say so and end with a failure code rather than pretend to have run.
void run_app() {
  grazeling_core::log::error("grazeling::win::ui::app", "the application is not built yet");
  grazeling_core::log::flush();
  std::exit(EXIT_FAILURE);
}

}  // namespace grazeling::win::ui
