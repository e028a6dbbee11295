/*
 * Pins the frame decisions with fixed times and no window or GPU: the skip rule, the meaning of
 * each texture status, and the back-off. The back-off test feeds results into later calls, so its
 * steps must stay in order.
 */
#include "app/win/host/screen_frame.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

using grazeling_render::gpu::SurfaceTextureStatus;

TEST(ScreenFrame, FramesComeNoEarlierThanSixtyPercentOfTheirIntervalUnlessForced) {
  struct Case {
    const char* name;
    bool force;
    std::uint32_t pace;
    double now, not_before;
    bool quiet, skipped;
  };
  // Last frame at 10 s; at 30 fps 60 % of the interval is 0.02 s.
  const Case cases[] = {
      {"0.019 s after the last frame at 30 fps", false, 30, 10.019, 0.0, false, true},
      {"0.021 s after it", false, 30, 10.021, 0.0, false, false},
      {"forced", true, 30, 10.001, 99.0, true, false},
      {"a stopped pace never counts as early", false, 0, 10.001, 0.0, false, false},
      {"a quiet screen waits for its not-before time", false, 30, 10.5, 11.0, true, true},
      {"a busy screen does not", false, 30, 10.5, 11.0, false, false},
  };
  // The first two cases lie just either side of 0.02 s, so rounding at the exact limit cannot
  // decide them. The forced case is both early and quiet before 99 s, and is drawn all the same.
  for (const Case& c : cases) {
    EXPECT_EQ(frame_skipped(c.force, c.pace, c.now, 10.0, c.not_before, c.quiet), c.skipped)
        << c.name;
  }
}

TEST(ScreenFrame, TextureStatusesDrawSkipReconfigureOrLoseTheSurface) {
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Good), TextureOutcome::Draw);
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Suboptimal), TextureOutcome::Draw);
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Timeout), TextureOutcome::Skip);
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Outdated), TextureOutcome::Skip);
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Lost), TextureOutcome::Reconfigure);
  EXPECT_EQ(texture_outcome(SurfaceTextureStatus::Other), TextureOutcome::Lost);
}

TEST(ScreenFrame, SlowOrFailedTexturesBackOffAndAGoodFastOneResets) {
  // The first failure starts at 1 s, so the not-before time is 5 + 1 = 6.
  Backoff b = texture_backoff(0.0, 0.0, false, 0.01, 5.0);
  EXPECT_EQ(b.backoff, 1.0);
  EXPECT_EQ(b.not_before, 6.0);
  b = texture_backoff(b.backoff, b.not_before, true, 0.3, 7.0);  // good but slow
  EXPECT_EQ(b.backoff, 2.0);
  EXPECT_EQ(b.not_before, 9.0);
  // Doubling 8 would give 16, but the limit holds it at 15, and the not-before time becomes 1 + 15
  // = 16.
  b = texture_backoff(8.0, 0.0, false, 0.0, 1.0);
  EXPECT_EQ(b.backoff, 15.0);
  b = texture_backoff(b.backoff, b.not_before, true, 0.25, 20.0);
  EXPECT_EQ(b.backoff, 0.0);
  EXPECT_EQ(b.not_before, 16.0) << "a good frame leaves the last not-before time";
}

}  // namespace
}  // namespace grazeling::win::host
