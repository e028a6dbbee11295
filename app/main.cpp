// The program's entry. The C runtime has finished its start-up when it calls wWinMain; the
// logger comes first so that everything after it can report.
#include <windows.h>

#include "app/logging.h"
#include "app/win/ui/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  grazeling::logging::setup_logging();
  grazeling::win::ui::run_app();
  return 0;
}
