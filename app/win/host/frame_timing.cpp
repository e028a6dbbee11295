/*
 * Converts a composition reading from counter units to seconds and stores it only if its period is
 * plausible; read_at records the attempt either way.
 */
#include "app/win/host/frame_timing.h"

#include "app/win/host/util.h"

namespace grazeling::win::host {

void apply_timing(FrameTiming& timing, double now, std::optional<CompositionTiming> reading) {
  timing.read_at = now;
  if (!reading || reading->refresh_period == 0) return;
  double period = counter_seconds(static_cast<std::int64_t>(reading->refresh_period),
                                  reading->frequency);
  if (period < 0.002 || period > 0.05) return;
  // Period and blank change together, so they stem from the same reading.
  timing.period = period;
  timing.vblank = counter_seconds(static_cast<std::int64_t>(reading->vblank), reading->frequency);
}

}  // namespace grazeling::win::host
