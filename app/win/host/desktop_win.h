#pragma once
// The desktop's real window tree.
#include "app/win/host/desktop.h"

namespace grazeling::win::host {

// FindWindowExW, EnumWindows, GetParent, SetParent, SetWindowPos and friends.
WindowTree& system_window_tree();

}  // namespace grazeling::win::host
