#pragma once
// The interface's ports on Windows, and the tray tooltip's refresh that they share with
// start-up.
#include <memory>

#include "app/win/ui/ui_ports.h"

namespace grazeling::win::ui {

std::shared_ptr<UiPorts> windows_ui_ports();

// The tooltip from the host's status and "paused"; nothing while the record is in use.
void refresh_tray_tooltip();

}  // namespace grazeling::win::ui
