/*
 * Converts platform time readings to seconds since 1970 and hands out one shared system clock. The
 * conversions take plain integers, so they need no system call.
 */
#include "core/simulation/clock.h"

namespace grazeling_core::simulation {

namespace {
constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
constexpr std::uint64_t kNanosecondsPerTick = 100ull;
}  // namespace

double seconds_from_filetime_ticks(std::uint64_t ticks) {
  // Tested before the subtraction, which is unsigned and would wrap to a huge value.
  if (ticks < kTicksFrom1601To1970) return 0.0;
  const std::uint64_t since_1970 = ticks - kTicksFrom1601To1970;
  // Split in integers first: a present-day count of about 1.7e16 ticks is beyond 2^53, where a
  // double stops holding every integer.
  const std::uint64_t whole = since_1970 / kTicksPerSecond;
  const std::uint64_t nanos = (since_1970 % kTicksPerSecond) * kNanosecondsPerTick;
  return static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
}

double seconds_from_unix_time(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0) return 0.0;
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

std::shared_ptr<const Clock> system_clock() {
  // Built on the first call; the language makes this initialisation thread-safe.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace grazeling_core::simulation
