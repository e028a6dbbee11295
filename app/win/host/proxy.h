#pragma once
// Where a screen's input proxy window goes: laid over the sheep or cloud under the pointer on
// the open desktop, moved only when its place or state changes, hidden otherwise.
#include "app/win/host/screen_host.h"

namespace grazeling::win::host {

// Shows, moves, hides, creates or destroys the screen's proxy; leaves it alone while the
// meadow has a press, stroke or hold, or the screen has a ring.
void place_input_proxy(Screen& screen, FrameContext& context, double now);

// A Shown proxy becomes Hidden: the capture is released when it holds it, and it is hidden.
void hide_proxy(Screen& screen, ScreenSystem& system);

// Destroys the proxy window, if any; the proxy becomes Absent.
void drop_proxy(Screen& screen);

}  // namespace grazeling::win::host
