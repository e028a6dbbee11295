/*
 * Checks the frame timing rules with fixed numbers instead of a real clock or display. Most cases
 * start from drawn_screen, whose last frame lies at 10.0 s, and change one field at a time, so the
 * order of the assignments within a test matters. A timing with vblank 0 switches the snapping
 * off, which lets the interval be checked by itself.
 */
#include "app/win/host/frame_schedule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace grazeling::win::host {
namespace {

// The screen is not settled, so it runs at the active rate until a test says otherwise.
FrameSchedule drawn_screen(std::uint32_t ambient, std::uint32_t active) {
  FrameSchedule s;
  s.revealed = true;
  s.has_surface = true;
  s.run_state = run_state::Running{ambient, active};
  s.last_frame = 10.0;
  return s;
}

TEST(NextFrameTime, WholeRefreshPeriodsAfterTheLastFrame) {
  struct Case {
    const char* name;
    double period;
    std::uint32_t rate;
    double periods;
  };
  const Case cases[] = {
      {"60 Hz at 30 fps", 1.0 / 60, 30, 2},
      {"144 Hz at 60 fps: 2.4 gives 2", 1.0 / 144, 60, 2},
      {"144 Hz at 20 fps: 7.2 gives 7", 1.0 / 144, 20, 7},
      {"60 Hz at 60 fps", 1.0 / 60, 60, 1},
      {"faster than the display still waits one period", 1.0 / 60, 240, 1},
  };
  for (const Case& c : cases) {
    // Both rates are equal, so the case does not depend on which of them is chosen.
    const FrameSchedule s = drawn_screen(c.rate, c.rate);
    const auto next = next_frame_time(s, FrameTiming{c.period, 0.0});
    ASSERT_TRUE(next) << c.name;
    EXPECT_NEAR(*next, 10.0 + c.periods * c.period, 1e-12) << c.name << ": vblank 0 does not snap";
  }
}

TEST(NextFrameTime, SnapsToTheNearestVblankLate) {
  const FrameSchedule s = drawn_screen(30, 30);
  const double period = 1.0 / 60;
  const double vblank = 9.004;  // phase 0.004 s
  const auto next = next_frame_time(s, FrameTiming{period, vblank});
  ASSERT_TRUE(next);
  // With these numbers (10.0333 - 9.004) * 60 is 61.76, which rounds to 62, so the frame is due at
  // about 10.0381 s.
  const double k = std::round((10.0 + 2 * period - vblank) / period);
  EXPECT_NEAR(*next, vblank + k * period + 0.0008, 1e-12);
  // Rounding can leave the remainder just above 0 or just below a whole period, and both mean the
  // frame is aligned.
  const double phase = std::fmod(*next - vblank - 0.0008, period);
  EXPECT_TRUE(phase < 1e-9 || period - phase < 1e-9);
}

TEST(NextFrameTime, RatesAndLimits) {
  FrameSchedule s = drawn_screen(30, 60);
  EXPECT_EQ(frame_rate(s), 60u);
  s.settled = true;
  EXPECT_EQ(frame_rate(s), 60u) << "recent interaction keeps the active rate";
  s.active_passed = true;
  EXPECT_EQ(frame_rate(s), 30u);
  s.has_rings = true;
  EXPECT_EQ(frame_rate(s), 60u);
  // The ring is still set here, but only Running looks at it.
  s.run_state = run_state::Trickle{};
  EXPECT_EQ(frame_rate(s), 12u);
  s.run_state = run_state::Stopped{};
  EXPECT_FALSE(next_frame_time(s, FrameTiming{1.0 / 60, 0.0}));
  // Running with a rate of 0 must give no time, as Stopped does, rather than divide by zero.
  s = drawn_screen(0, 0);
  EXPECT_FALSE(next_frame_time(s, FrameTiming{1.0 / 60, 0.0})) << "rate 0";
  s = drawn_screen(30, 60);
  s.revealed = false;
  EXPECT_FALSE(next_frame_time(s, FrameTiming{1.0 / 60, 0.0}));
  s = drawn_screen(30, 60);
  s.has_surface = false;
  EXPECT_FALSE(next_frame_time(s, FrameTiming{1.0 / 60, 0.0}));
}

TEST(NextFrameTime, BackOffAndFade) {
  FrameSchedule s = drawn_screen(60, 60);
  s.not_before = 12.0;
  EXPECT_NEAR(*next_frame_time(s, FrameTiming{1.0 / 60, 0.0}), 10.0 + 1.0 / 60, 1e-12) << "not quiet";
  s.quiet = true;
  EXPECT_DOUBLE_EQ(*next_frame_time(s, FrameTiming{1.0 / 60, 0.0}), 12.0);
  // The back-off to 12.0 is still in force, so this also shows that the fade's end overrides it.
  s.fade_until = 10.005;
  EXPECT_DOUBLE_EQ(*next_frame_time(s, FrameTiming{1.0 / 60, 0.0}), 10.005) << "the fade's end is on time";
  EXPECT_DOUBLE_EQ(next_backoff(0.0, false), 1.0);
  EXPECT_DOUBLE_EQ(next_backoff(4.0, false), 8.0);
  EXPECT_DOUBLE_EQ(next_backoff(8.0, false), 15.0);
  EXPECT_DOUBLE_EQ(next_backoff(15.0, false), 15.0);
  EXPECT_DOUBLE_EQ(next_backoff(15.0, true), 0.0);
}

TEST(ScreenFrame, NoFrameBeforeSixtyPercentOfTheInterval) {
  // At 30 fps the limit is 0.6 / 30 = 0.02 s, and the two samples lie 0.1 ms on either side of it.
  EXPECT_TRUE(frame_too_early(30, 10.0 + 0.0199, 10.0));
  EXPECT_FALSE(frame_too_early(30, 10.0 + 0.0201, 10.0));
  EXPECT_FALSE(frame_too_early(0, 10.0, 10.0)) << "no pace, no limit";
}

TEST(ScreenFrame, MeadowSteps) {
  // The gap of 1 s is cut to 0.25 s, and 30 * 0.25 = 7.5 rounds up to 8 steps.
  const MeadowStep asleep = meadow_step(5.0, 6.0);
  EXPECT_DOUBLE_EQ(asleep.dt, 0.25);
  EXPECT_EQ(asleep.count, 8u);
  EXPECT_DOUBLE_EQ(asleep.dt / asleep.count, 1.0 / 32);
  const MeadowStep first = meadow_step(0.0, 6.0);
  EXPECT_DOUBLE_EQ(first.dt, 1.0 / 60);
  EXPECT_EQ(first.count, 1u);
  // A clock that runs backwards gives an empty step, never a negative one.
  const MeadowStep backwards = meadow_step(6.0, 5.0);
  EXPECT_DOUBLE_EQ(backwards.dt, 0.0);
  EXPECT_EQ(backwards.count, 1u);
  EXPECT_EQ(meadow_step(6.0, 6.1).count, 3u);
}

}  // namespace
}  // namespace grazeling::win::host
