#pragma once
// The hand cursors as Windows cursors, built once per thread.
#include <windows.h>

#include "app/win/host/cursors.h"

namespace grazeling::win::host {

// The cursor for `shape` at the system cursor size: built on the first call of this thread and
// kept; the system hand cursor when building fails.
HCURSOR build_hand_cursor(const HandShape& shape);
HCURSOR hover_cursor();
HCURSOR grab_cursor();

}  // namespace grazeling::win::host
