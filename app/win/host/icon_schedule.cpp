/*
 * Keeps at most one scan in flight: start_due opens it, and on_result or start_failed closes it.
 * Requests made meanwhile merge into one flag.
 */
#include "app/win/host/icon_schedule.h"

#include <algorithm>

namespace grazeling::win::host {

void IconScanSchedule::request(double due_at) {
  icons_requested = true;
  retrying = false;
  icons_due = icons_due ? std::min(*icons_due, due_at) : due_at;
}

std::optional<std::uint64_t> IconScanSchedule::start_due(double now) {
  // Cleared even while a scan runs; the request flag survives, and on_result sets a new time for
  // it.
  icons_due.reset();
  if (!icons_requested || icons_in_flight) return std::nullopt;
  icons_requested = false;
  retrying = false;
  icons_in_flight = true;
  scan_started_at = now;
  return ++icons_generation;
}

bool IconScanSchedule::on_result(std::uint64_t generation, bool failed, double now) {
  if (generation != icons_generation) return false;
  icons_in_flight = false;
  // A request already waiting is not marked as a retry, so due_at does not hold it back.
  if (failed && !icons_requested) {
    icons_requested = true;
    retrying = true;
  }
  if (icons_requested) {
    double retry = now + kIconRetryDelayS;
    icons_due = icons_due ? std::min(*icons_due, retry) : retry;
  }
  return true;
}

std::optional<double> IconScanSchedule::due_at(bool drawing) const {
  if (retrying && !drawing) return std::nullopt;
  return icons_due;
}

}  // namespace grazeling::win::host
