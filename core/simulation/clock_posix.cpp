/*
 * Reads CLOCK_REALTIME and leaves the conversion, with its floor at 1970, to
 * seconds_from_unix_time.
 */
#include <time.h>

#include "core/simulation/clock.h"

namespace grazeling_core::simulation {

double SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return seconds_from_unix_time(ts.tv_sec, ts.tv_nsec);
}

}  // namespace grazeling_core::simulation
