#pragma once
// The main window as the measurement's preview check opens and watches it.
#include <memory>

#include "app/win/host/ci_preview.h"
#include "app/win/host/controller.h"

namespace grazeling::win::ui {

// Opens the main window over the host's desktop scene with the thread's text system and hands
// its frame deadlines to the controller; the window goes with the returned object. None when
// no window could be made.
std::unique_ptr<host::PreviewWindow> open_preview_window(host::HostController& host);

}  // namespace grazeling::win::ui
