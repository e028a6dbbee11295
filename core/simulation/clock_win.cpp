/*
 * Reads the precise system time as a FILETIME and converts its ticks to seconds.
 */
#include <windows.h>

#include "core/simulation/clock.h"

namespace grazeling_core::simulation {

double SystemClock::now() const {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return seconds_from_filetime_ticks(ticks);
}

}  // namespace grazeling_core::simulation
