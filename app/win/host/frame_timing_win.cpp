/*
 * Asks the Desktop Window Manager for its timing and passes the result, or its absence, to
 * apply_timing.
 */
#include <windows.h>
#include <dwmapi.h>

#include "app/win/host/frame_timing.h"

namespace grazeling::win::host {

void refresh_timing(FrameTiming& timing, double now) {
  DWM_TIMING_INFO info{};
  info.cbSize = sizeof(info);
  LARGE_INTEGER frequency{};
  // Stays empty unless both queries succeed, since counter values mean nothing without their
  // frequency.
  std::optional<CompositionTiming> reading;
  if (SUCCEEDED(::DwmGetCompositionTimingInfo(nullptr, &info)) &&
      ::QueryPerformanceFrequency(&frequency)) {
    reading = CompositionTiming{info.qpcRefreshPeriod, info.qpcVBlank, frequency.QuadPart};
  }
  apply_timing(timing, now, reading);
}

}  // namespace grazeling::win::host
