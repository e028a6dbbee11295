#include "app/win/host/frame_timing.h"

namespace grazeling::win::host {

// No compositor to ask here: the reading is always missing.
void refresh_timing(FrameTiming& timing, double now) { apply_timing(timing, now, std::nullopt); }

}  // namespace grazeling::win::host
