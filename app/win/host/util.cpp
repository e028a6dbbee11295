/*
 * Converts a counter reading to seconds: 15,000,000 at 10,000,000 per second gives 1.5.
 */
#include "app/win/host/util.h"

#include <algorithm>

namespace grazeling::win::host {

double counter_seconds(std::int64_t count, std::int64_t frequency) {
  return static_cast<double>(count) / static_cast<double>(std::max<std::int64_t>(frequency, 1));
}

}  // namespace grazeling::win::host
