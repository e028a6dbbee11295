/*
 * Checks which readings apply_timing accepts, and that refresh_timing leaves a usable record on
 * whatever platform the test runs.
 */
#include "app/win/host/frame_timing.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

TEST(FrameTimingTest, AcceptsPeriodsFromTwoToFiftyMilliseconds) {
  struct Case {
    const char* name;
    std::optional<CompositionTiming> reading;
    double period, vblank;
  };
  // At a frequency of 1000000 the counter values are microseconds, so 6944 is 6.944 ms. Refused
  // readings must leave the defaults of 1/60 s and vblank 0.
  const Case cases[] = {
      {"144 Hz", CompositionTiming{6944, 500000, 1000000}, 0.006944, 0.5},
      {"1 ms is ignored", CompositionTiming{1000, 500000, 1000000}, 1.0 / 60, 0.0},
      {"100 ms is ignored", CompositionTiming{100000, 500000, 1000000}, 1.0 / 60, 0.0},
      {"0 Hz (no rate) is ignored", CompositionTiming{0, 500000, 1000000}, 1.0 / 60, 0.0},
      {"a failed query is ignored", std::nullopt, 1.0 / 60, 0.0},
  };
  for (const Case& c : cases) {
    FrameTiming timing;
    apply_timing(timing, 5.0, c.reading);
    EXPECT_DOUBLE_EQ(timing.period, c.period) << c.name;
    EXPECT_DOUBLE_EQ(timing.vblank, c.vblank) << c.name;
    EXPECT_DOUBLE_EQ(timing.read_at, 5.0) << c.name;
  }
}

// The bounds hold whether or not the system delivers a reading, because the default of 1/60 s lies
// between them too.
TEST(FrameTimingTest, TheRefreshedRecordKeepsAGoodPeriod) {
  FrameTiming timing;
  refresh_timing(timing, 7.0);
  EXPECT_DOUBLE_EQ(timing.read_at, 7.0);
  EXPECT_GE(timing.period, 0.002);
  EXPECT_LE(timing.period, 0.05);
}

}  // namespace
}  // namespace grazeling::win::host
