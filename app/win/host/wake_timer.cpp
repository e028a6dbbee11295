/*
 * Reduces the deadlines to one, compares it with the armed wake, and converts the result to timer
 * units.
 */
#include "app/win/host/wake_timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace grazeling::win::host {

std::optional<double> earliest(std::span<const std::optional<double>> deadlines) {
  std::optional<double> best;
  for (const std::optional<double>& d : deadlines) {
    if (d && (!best || *d < *best)) best = *d;
  }
  return best;
}

WakeDecision decide_wake(std::optional<double> armed, std::optional<double> earliest, double now) {
  if (!earliest) {
    return armed ? WakeDecision{WakeDecision::Kind::Cancel} : WakeDecision{};
  }
  double wake = std::max(now + kMinWakeAheadS, *earliest);
  // Armed for 10.0 with a new wake of 10.0001, the timer is left alone.
  if (armed && std::abs(*armed - wake) < kRearmToleranceS) return {};
  return {WakeDecision::Kind::Arm, wake};
}

std::int64_t due_time_100ns(double wake, double now) {
  double units = std::max(0.0, wake - now) * 10'000'000.0;
  if (std::isnan(units)) units = 0.0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  // As a double, kMax rounds up to 2^63, which no longer fits the integer, hence >= here.
  std::int64_t due = units >= kMax ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(std::llround(units));
  // A wake already past gives 0, raised to 1 so the negated value stays relative.
  return std::max<std::int64_t>(due, 1);
}

}  // namespace grazeling::win::host
