#pragma once
// The screens' windows on Windows: meadow windows, proxy windows, the cursor.
#include "app/win/host/screen_host.h"

namespace grazeling::win::host {

ScreenSystem& system_screen_system();

}  // namespace grazeling::win::host
