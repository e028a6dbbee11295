/*
 * Checks the time conversions on fixed inputs and both clocks through now(). The expected
 * fractions, 0.5 and 0.25, are exact in binary, so equality can be used instead of a tolerance.
 */
#include "core/simulation/clock.h"

#include <gtest/gtest.h>

namespace grazeling_core::simulation {
namespace {

TEST(Clock, FiletimeTicksToSeconds) {
  constexpr std::uint64_t kEpoch = 116444736000000000ull;
  struct Case {
    const char* name;
    std::uint64_t ticks;
    double want;
  };
  // One tick before the epoch guards against unsigned wrap-around. In the last row 2500000 ticks
  // of 100 ns make the extra 0.25 s.
  const Case cases[] = {
      {"1970-01-01 00:00:01.5", kEpoch + 15000000ull, 1.5},
      {"the epoch itself", kEpoch, 0.0},
      {"one tick before the epoch", kEpoch - 1, 0.0},
      {"1601", 0, 0.0},
      {"2024-01-01 00:00:00.25", kEpoch + 1704067200ull * 10000000ull + 2500000ull, 1704067200.25},
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_from_filetime_ticks(c.ticks), c.want) << c.name;
}

TEST(Clock, UnixTimeToSeconds) {
  EXPECT_EQ(seconds_from_unix_time(1, 500000000), 1.5);
  EXPECT_EQ(seconds_from_unix_time(0, 0), 0.0);
  // The sign of the seconds decides alone: this is one nanosecond before 1970 and still gives 0.
  EXPECT_EQ(seconds_from_unix_time(-1, 999999999), 0.0);
}

TEST(Clock, SystemClockIsTheWallTime) {
  const double now = system_clock()->now();
  EXPECT_GT(now, 1.6e9);  // after September 2020
  EXPECT_LT(now, 4.1e9);  // before 2100
  // The second reading is taken later but may be equal, hence LE; setting the system time back
  // between the two would fail this.
  EXPECT_LE(now, SystemClock{}.now());
}

TEST(Clock, FixedClockSaysWhatItIsTold) {
  FixedClock clock(100.0);
  EXPECT_EQ(clock.now(), 100.0);
  clock.advance(0.5);
  EXPECT_EQ(clock.now(), 100.5);
  clock.set(3.0);
  EXPECT_EQ(clock.now(), 3.0);
}

}  // namespace
}  // namespace grazeling_core::simulation
